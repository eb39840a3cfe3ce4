/*
 * Tests the registry access helpers over a Registry stored as .reg files in a temporary folder.
 * Before each test the RegistryAccess fixture writes kHive as the local-machine file and opens
 * kKey, and it closes the key afterwards. Parameterised suites read every stored value, write
 * values of several types and compare the file text, and check how a text loses its terminating
 * NUL. Further tests cover a key that cannot be opened, the access rights granted, the sizes
 * written, creating the RunOnce key and setting its value, and a current-user file that cannot be
 * parsed.
 */
#include "services/registry_access.h"
#include "kit/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::services;
using vantrel::platform::HKEY_CURRENT_USER;
using vantrel::platform::HKEY_LOCAL_MACHINE;
using vantrel::platform::kNullKey;
using vantrel::platform::Registry;
using vantrel::testing::readBytes;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

// The key that kHive fills under HKEY_LOCAL_MACHINE and that the fixture opens.
constexpr const char* kKey = "Software\\Test";

// A hive whose values are stored in every way the registry access rules
// speak of.
constexpr const char* kHive = "REGEDIT4\r\n"
                              "\r\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Test]\r\n"
                              "\"WithNul\"=\"C:\\\\WINDOWS\"\r\n"
                              "\"EmptyWithNul\"=\"\"\r\n"
                              "\"SizeZero\"=hex(1):\r\n"
                              "\"NoNul\"=hex(1):61,62,63\r\n"
                              "\"Ansi\"=\"M\xfcller\"\r\n"
                              "\"Expand\"=hex(2):25,57,49,4e,44,49,52,25,00\r\n"
                              "\"Binary\"=hex:01,02\r\n"
                              "\"Number\"=dword:0000002a\r\n"
                              "\"AllBits\"=dword:ffffffff\r\n"
                              "\"ShortNumber\"=hex(4):01,02\r\n"
                              "\"LongNumber\"=hex(4):01,02,03,04,05\r\n"
                              "\r\n";

// A holder value that no read case stores, so a row can tell a read that left the holder alone
// from one that wrote into it.
const RegistryValue kUntouched("untouched");

class RegistryAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hive is written before the key is opened so that the open finds kHive's key; the
        // assert ends the test if it does not.
        writeBytes(dir.path() / "hklm.reg", kHive);
        key = OpenRegistryKey(registry, HKEY_LOCAL_MACHINE, kKey);
        ASSERT_NE(key, kNullKey);
    }
    void TearDown() override { registry.closeKey(key); }

    TempDir dir;
    // Declared after dir, so dir's path already exists when the Registry is built.
    Registry registry {dir.path()};
    HKEY key = kNullKey;
};

// status is the code ReadRegistryValue returns, and result is what the holder holds afterwards.
struct ReadCase {
    const char* name;
    LONG status;
    RegistryValue result;
};

class ReadingValues : public RegistryAccess, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadingValues, FollowTheAccessRules)
{
    RegistryValue holder = kUntouched;
    EXPECT_EQ(ReadRegistryValue(registry, key, GetParam().name, holder), GetParam().status);
    EXPECT_EQ(holder, GetParam().result);
}

// Text values keep their stored bytes, including a single trailing NUL ("C:\WINDOWS" plus NUL is
// 11 bytes). ffffffff reads as the signed value -1, and the two bytes 01,02 read low byte first
// give 0x0201. Types 2 and 3 return -1, a five-byte number returns 234 and a missing name returns
// 2, and in all of these the holder is left untouched.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadingValues,
    ::testing::Values(ReadCase {"WithNul", 0,
                                RegistryValue(std::string("C:\\WINDOWS\0", 11))},        // exactly one trailing NUL
                      ReadCase {"EmptyWithNul", 0, RegistryValue(std::string("\0", 1))}, // a single NUL
                      ReadCase {"SizeZero", 0, RegistryValue(std::string())},            // an empty text
                      ReadCase {"NoNul", 0, RegistryValue("abc")},
                      ReadCase {"Ansi", 0, RegistryValue(std::string("M\u00fcller\0", 8))}, // ANSI becomes UTF-8
                      ReadCase {"Expand", -1, kUntouched},                                  // type 2
                      ReadCase {"Binary", -1, kUntouched},                                  // type 3
                      ReadCase {"Number", 0, RegistryValue(42)},
                      ReadCase {"AllBits", 0, RegistryValue(-1)}, // signed 32-bit
                      ReadCase {"ShortNumber", 0, RegistryValue(0x0201)},
                      ReadCase {"LongNumber", 234, kUntouched}, // does not fit: holder kept
                      ReadCase {"Missing", 2, kUntouched}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(RegistryAccess, AKeyThatCannotBeOpenedGivesTheNullHandle)
{
    // A key the hive does not hold gives kNullKey, and reading through kNullKey fails without
    // touching the holder.
    EXPECT_EQ(OpenRegistryKey(registry, HKEY_LOCAL_MACHINE, "Software\\Maveron Software\\Vantrel\\1.0"), kNullKey);
    RegistryValue holder = kUntouched;
    EXPECT_NE(ReadRegistryValue(registry, kNullKey, "Company", holder), 0);
    EXPECT_EQ(holder, kUntouched);
    registry.closeKey(kNullKey); // harmless
}

TEST_F(RegistryAccess, OpensWithExactlyTheAccessRights3F) { EXPECT_EQ(registry.grantedAccess(key), 0x3Fu); }

// fileLine is searched for in the hive's text after the write; when it is empty, the test instead
// checks that the quoted name appears nowhere.
struct WriteCase {
    const char* name;
    DWORD type;
    RegistryValue value;
    const char* fileLine; // empty: nothing is stored
};

class WritingValues : public RegistryAccess, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WritingValues, StoreTheBytesTheRulesGive)
{
    const auto& c = GetParam();
    // Every row returns 0, including the types that store nothing.
    EXPECT_EQ(WriteRegistryValue(registry, key, c.name, c.type, c.value), 0);
    const std::string file = readBytes(dir.path() / "hklm.reg");
    if (std::string_view(c.fileLine).empty()) {
        EXPECT_EQ(file.find(std::string("\"") + c.name + "\""), std::string::npos) << file;
    } else {
        EXPECT_NE(file.find(c.fileLine), std::string::npos) << file;
    }
}

// Type 1 stores text, turning a number into its digits and the UTF-8 ü into the file's ANSI byte.
// Type 4 stores a dword, reading text with blanks around it as a number, so " 12 " becomes
// 0000000c. Types 3 and 2 store nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, WritingValues,
    ::testing::Values(WriteCase {"Text", 1, RegistryValue("C:\\progs"), "\"Text\"=\"C:\\\\progs\"\r\n"},
                      WriteCase {"Empty", 1, RegistryValue(""), "\"Empty\"=\"\"\r\n"}, // one byte: the NUL
                      WriteCase {"NumberAsText", 1, RegistryValue(7), "\"NumberAsText\"=\"7\"\r\n"},
                      WriteCase {"Umlaut", 1, RegistryValue("M\u00fcller"), "\"Umlaut\"=\"M\xfcller\"\r\n"},
                      WriteCase {"Dword", 4, RegistryValue(42), "\"Dword\"=dword:0000002a\r\n"},
                      WriteCase {"Negative", 4, RegistryValue(-1), "\"Negative\"=dword:ffffffff\r\n"},
                      WriteCase {"DwordFromText", 4, RegistryValue(" 12 "), "\"DwordFromText\"=dword:0000000c\r\n"},
                      WriteCase {"OtherType", 3, RegistryValue("x"), ""},
                      WriteCase {"TypeTwo", 2, RegistryValue("x"), ""}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(RegistryAccess, WrittenValuesHaveTheRightSizes)
{
    WriteRegistryValue(registry, key, "Empty", 1, RegistryValue(""));
    WriteRegistryValue(registry, key, "Umlaut", 1, RegistryValue("M\u00fcller"));
    WriteRegistryValue(registry, key, "Number", 4, RegistryValue(5));
    // queryValue with null type and data pointers fills in only the size.
    const auto sizeOf = [&](const char* name) {
        DWORD size = 0;
        registry.queryValue(key, name, nullptr, nullptr, &size);
        return size;
    };
    EXPECT_EQ(sizeOf("Empty"), 1u);
    EXPECT_EQ(sizeOf("Umlaut"), 7u) << "six ANSI bytes and the NUL";
    EXPECT_EQ(sizeOf("Number"), 4u);
}

TEST_F(RegistryAccess, ATextThatIsNoNumberIsNotWrittenAsOne)
{
    // A failed conversion leaves no value behind, so reading it back gives 2, the same code as the
    // Missing row.
    EXPECT_NE(WriteRegistryValue(registry, key, "Bad", 4, RegistryValue("twelve")), 0);
    RegistryValue holder = kUntouched;
    EXPECT_EQ(ReadRegistryValue(registry, key, "Bad", holder), 2);
}

TEST_F(RegistryAccess, TheRunOnceWriteCreatesTheKeyThenSetsTheValue)
{
    const char* runOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    CreateRegistryKey(registry, runOnce, HKEY_LOCAL_MACHINE);
    SetLocalMachineValue(registry, runOnce, "Kestrun", RegistryValue("\"C:\\progs\\vantrel1_0\\kestrun\""), 1);
    // Both calls close the handles they open, so only the fixture's key remains open.
    EXPECT_EQ(registry.openHandleCount(), 1u) << "only the fixture's own handle stays open";

    const HKEY handle = OpenRegistryKey(registry, HKEY_LOCAL_MACHINE, runOnce);
    RegistryValue holder;
    EXPECT_EQ(ReadRegistryValue(registry, handle, "Kestrun", holder), 0);
    // The text comes back with its NUL: 29 characters including both quotes, plus one, makes 30
    // bytes.
    EXPECT_EQ(holder, RegistryValue(std::string("\"C:\\progs\\vantrel1_0\\kestrun\"\0", 30)));
    registry.closeKey(handle);

    // Creating it again merely opens it and keeps its values.
    CreateRegistryKey(registry, runOnce, HKEY_LOCAL_MACHINE);
    const HKEY again = OpenRegistryKey(registry, HKEY_LOCAL_MACHINE, runOnce);
    EXPECT_EQ(ReadRegistryValue(registry, again, "Kestrun", holder), 0);
    registry.closeKey(again);
}

TEST_F(RegistryAccess, SetLocalMachineValueDoesNotCreateTheKey)
{
    const std::string before = readBytes(dir.path() / "hklm.reg");
    // Without the key, the call leaves the file exactly as it was and keeps no handle open.
    SetLocalMachineValue(registry, "Software\\Missing", "Kestrun", RegistryValue("x"), 1);
    EXPECT_EQ(readBytes(dir.path() / "hklm.reg"), before);
    EXPECT_EQ(registry.openHandleCount(), 1u);
}

TEST_F(RegistryAccess, NothingIsReportedWhenTheRegistryCannotBeWritten)
{
    // With an unparsable current-user file, creating a key neither throws nor rewrites the file,
    // and opening any key there gives kNullKey.
    writeBytes(dir.path() / "hkcu.reg", "not a registry file");
    CreateRegistryKey(registry, "Software\\X", HKEY_CURRENT_USER); // must not throw
    EXPECT_EQ(readBytes(dir.path() / "hkcu.reg"), "not a registry file");
    EXPECT_EQ(OpenRegistryKey(registry, HKEY_CURRENT_USER, "Software"), kNullKey);
}

struct NulCase {
    const char* name;
    const char* kept;
};

class TextsWithoutNul : public RegistryAccess, public ::testing::WithParamInterface<NulCase> {};

// Only a terminating NUL goes: a text stored without one keeps its last
// letter.
TEST_P(TextsWithoutNul, LoseOnlyTheTerminatingNul)
{
    // The holder starts as an empty text, so a read that fails, as for Missing, leaves "" and
    // textWithoutNul gives "".
    RegistryValue holder("");
    ReadRegistryValue(registry, key, GetParam().name, holder);
    // Number and Missing both give an empty text.
    EXPECT_EQ(textWithoutNul(holder), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Table, TextsWithoutNul,
                         ::testing::Values(NulCase {"WithNul", "C:\\WINDOWS"}, NulCase {"NoNul", "abc"},
                                           NulCase {"EmptyWithNul", ""}, NulCase {"SizeZero", ""},
                                           NulCase {"Ansi", "M\u00fcller"}, NulCase {"Number", ""},
                                           NulCase {"Missing", ""}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
