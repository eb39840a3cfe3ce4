#include "inspect_fixture.h"

#include "support/run_program.h"

#include <gmock/gmock.h>

using namespace vantrel;
using namespace vantrel::testing::inspect_tests;
using vantrel::testing::readBytes;
using vantrel::testing::writeBytes;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vantrel::testing::runProgram;

namespace {

// Bytes zip cannot make smaller, so it stores them as they are: a flipped
// byte reaches the CRC check unchanged.
std::string noise(std::size_t size)
{
    // The state starts from a fixed seed, so every run gets the same bytes.
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        // Linear congruential step modulo 2^32. Only the top byte is kept because the low bits of
        // such a generator repeat in short cycles, which would make the data compressible.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Flips one byte in the middle of an entry's stored data.
void flipByteOf(const fs::path& archive, const std::string& entry)
{
    std::string bytes = readBytes(archive);
    // The first match is taken as the entry's local header name. The check below fails the test if
    // the name is absent.
    const auto name = bytes.find(entry); // the local header comes first
    ASSERT_NE(name, std::string::npos);
    // In a zip local header the two bytes just before the file name are the little-endian length
    // of the extra field, and the stored data starts right after the name and that extra field.
    const auto extra = static_cast<unsigned char>(bytes[name - 2]) | static_cast<unsigned char>(bytes[name - 1]) << 8;
    const std::size_t data = name + entry.size() + extra;
    // Offset 100 lies inside the 4096 noise bytes, which are stored as they are. XOR with 0x5a
    // always changes the byte, so the CRC check over the entry must fail.
    bytes[data + 100] = static_cast<char>(bytes[data + 100] ^ 0x5a);
    writeBytes(archive, bytes);
}

class Verify : public Inspect {
protected:
    void SetUp() override
    {
        // This file is what the FlippedByte case damages; its size keeps offset 100 inside the
        // entry's data.
        fixture.machine().put("My Documents/noise.bin", noise(4096));
        state().userFiles.add("C:\\My Documents\\Todo.txt");
        state().userFiles.add("C:\\My Documents\\noise.bin");
        // With the favorites item set, the save also writes Config1f.vtz, which the favorites
        // cases remove or alter.
        state().saveItems[catalogue::kFavoritesItem - 1] = 1;
        saveSlot(1, "Office97");
    }
};

TEST_F(Verify, AWholeConfigurationPasses)
{
    // The snapshot taken before and compared after shows that verify unpacks nothing onto the
    // machine.
    const auto before = snapshot();
    const Outcome plain = verify(1);
    EXPECT_EQ(plain.exitCode, cli::kExitDone);
    EXPECT_EQ(plain.err, "");
    const auto lines = plain.outLines();
    ASSERT_EQ(lines.size(), 3u) << plain.out;
    EXPECT_EQ(lines[0], "Config1.vtz: 13 entries read whole");
    EXPECT_THAT(lines[1], StartsWith("Config1f.vtz: "));
    EXPECT_EQ(lines[2], "Configuration 1 is whole");

    const Outcome json = verify(1, true);
    EXPECT_EQ(json.exitCode, cli::kExitDone);
    // A whole slot gives exactly slot, whole and an empty faults array.
    EXPECT_EQ(json.json(), (nlohmann::json {{"slot", 1}, {"whole", true}, {"faults", nlohmann::json::array()}}));
    EXPECT_EQ(snapshot(), before) << "nothing is unpacked onto the machine";
}

// Each kind of damage is one line on the error stream, and the same line in
// the json document's faults.
struct DamageCase {
    const char* name;
    // Changes the saved world before verify runs. It gets the fixture itself, so it can reach
    // program paths and the machine.
    std::function<void(InspectWorld&)> damage;
    // Checks the single fault line. A function is used because some lines end in the archive
    // reader's own wording and can only be checked by prefix or substring.
    std::function<void(const std::string&)> checkFault;
};

class VerifyDamage : public Verify, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(VerifyDamage, IsOneFaultLine)
{
    const auto& c = GetParam();
    c.damage(*this);
    const Outcome plain = verify(1);
    EXPECT_EQ(plain.exitCode, cli::kExitFault);
    EXPECT_EQ(plain.out, "");
    const auto lines = plain.errLines();
    ASSERT_EQ(lines.size(), 1u) << plain.err;
    c.checkFault(lines[0]);

    const Outcome json = verify(1, true);
    EXPECT_EQ(json.exitCode, cli::kExitFault);
    // In the json form the faults go into the document, so the error stream stays empty even
    // though the exit code is a fault.
    EXPECT_EQ(json.err, "");
    const auto document = json.json();
    EXPECT_EQ(document["whole"], false);
    // The json faults must hold exactly the line the text form wrote to the error stream.
    EXPECT_EQ(document["faults"], nlohmann::json::array({lines[0]}));
}

// Lets exact-match cases be written as one call beside the prefix checks.
void equals(const std::string& line, const std::string& expected) { EXPECT_EQ(line, expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, VerifyDamage,
    ::testing::Values(
        DamageCase {"FlippedByte",
                    [](InspectWorld& w) { flipByteOf(w.program("Config1.vtz"), "Temp/vantrel/noise.bin"); },
                    [](const std::string& line) {
                        // Only the prefix and "CRC" are fixed; the rest of the line is the
                        // reader's message.
                        EXPECT_THAT(line, StartsWith("Config1.vtz: Temp/vantrel/noise.bin: "));
                        EXPECT_THAT(line, HasSubstr("CRC"));
                    }},
        DamageCase {"Truncated",
                    [](InspectWorld& w) {
                        const std::string bytes = readBytes(w.program("Config1.vtz"));
                        // Keeping only the first half cuts off the end of the archive, so the file
                        // cannot be opened as an archive at all.
                        writeBytes(w.program("Config1.vtz"), bytes.substr(0, bytes.size() / 2));
                    },
                    [](const std::string& line) { EXPECT_THAT(line, StartsWith("Config1.vtz cannot be read: ")); }},
        DamageCase {"EntryMissing",
                    [](InspectWorld& w) {
                        // zip -qd deletes one entry in place. The fault names the item by its
                        // caption, Win.ini, not by its path in the archive.
                        const auto removed = runProgram("/usr/bin/zip", {"-qd", w.program("Config1.vtz").string(),
                                                                         "Temp/vantrel/win.ini"});
                        ASSERT_EQ(removed.exitCode, 0) << removed.err;
                    },
                    [](const std::string& line) { equals(line, "Config1.vtz lacks Win.ini"); }},
        DamageCase {"UserFileMissing",
                    [](InspectWorld& w) {
                        // Deleting a user file's entry makes verify name it by its Windows path,
                        // not by its path in the archive.
                        const auto removed = runProgram("/usr/bin/zip", {"-qd", w.program("Config1.vtz").string(),
                                                                         "Temp/vantrel/Todo.txt"});
                        ASSERT_EQ(removed.exitCode, 0) << removed.err;
                    },
                    [](const std::string& line) { equals(line, "Config1.vtz lacks C:\\My Documents\\Todo.txt"); }},
        DamageCase {"ArchiveGone", [](InspectWorld& w) { fs::remove(w.program("Config1.vtz")); },
                    [](const std::string& line) { equals(line, "Config1.vtz is missing"); }},
        DamageCase {"FavoritesArchiveGone", [](InspectWorld& w) { fs::remove(w.program("Config1f.vtz")); },
                    [](const std::string& line) { equals(line, "Config1f.vtz is missing"); }},
        DamageCase {"FavoritesOutsideTheirFolder",
                    [](InspectWorld& w) {
                        // The file is added to the favorites archive outside the favorites folder,
                        // so verify must reject it by where it lies.
                        w.fixture.machine().put("evil.bat", "format c:");
                        const auto added
                            = runProgram("/usr/bin/zip", {"-q", w.program("Config1f.vtz").string(), "evil.bat"}, w.c());
                        ASSERT_EQ(added.exitCode, 0) << added.err;
                    },
                    [](const std::string& line) {
                        equals(line, "Config1f.vtz holds evil.bat outside C:\\WINDOWS\\Favorites");
                    }},
        DamageCase {"ManifestDamaged", [](InspectWorld& w) { w.setManifestLine(1, 2, "/etc"); },
                    [](const std::string& line) {
                        // A damaged manifest is reported with the same line show gives, here for a
                        // Windows directory that is no folder on this machine.
                        equals(line, "Config1.ini is damaged: The Windows directory is no folder on this machine");
                    }}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(Inspect, VerifyOfAFreeSlotIsAFault)
{
    // Slot 5 was never saved in this fixture, so verify refuses it like show does.
    const Outcome outcome = verify(5);
    EXPECT_EQ(outcome.exitCode, cli::kExitFault);
    EXPECT_EQ(outcome.err, "Configuration 5 is not saved\n");
}

// A save of nothing has no archive, and one of the favorites alone none
// either: neither is a fault.
TEST_F(Inspect, VerifyOfAConfigurationWithoutArchivePasses)
{
    // Slot 2 saves no items at all, and slot 3 saves only the favorites. Neither save writes the
    // main archive.
    state().saveItems.fill(0);
    saveSlot(2, "Nothing");
    state().saveItems[catalogue::kFavoritesItem - 1] = 1;
    saveSlot(3, "FavsOnly");
    ASSERT_FALSE(fs::exists(program("Config2.vtz")));
    ASSERT_FALSE(fs::exists(program("Config3.vtz")));
    for (const int slot : {2, 3}) {
        const Outcome outcome = verify(slot);
        EXPECT_EQ(outcome.exitCode, cli::kExitDone) << outcome.err;
        // The last line is the verdict whatever archive lines come before it.
        EXPECT_EQ(outcome.outLines().back(), "Configuration " + std::to_string(slot) + " is whole");
    }
}

// Several faults at once: each its own line.
TEST_F(Verify, EveryFaultIsReported)
{
    // Two faults at once: damage inside the main archive and a missing favorites archive.
    flipByteOf(program("Config1.vtz"), "Temp/vantrel/noise.bin");
    fs::remove(program("Config1f.vtz"));
    const Outcome outcome = verify(1);
    EXPECT_EQ(outcome.exitCode, cli::kExitFault);
    const auto lines = outcome.errLines();
    // Both faults are reported, one per line. The main archive's line comes first, then the
    // favorites archive's.
    ASSERT_EQ(lines.size(), 2u) << outcome.err;
    EXPECT_THAT(lines[0], StartsWith("Config1.vtz: Temp/vantrel/noise.bin: "));
    EXPECT_EQ(lines[1], "Config1f.vtz is missing");
}

} // namespace
