#include "archivers/entry_attributes.h"
#include "platform/file_attributes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::archivers;
using namespace vantrel::platform;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

constexpr std::uint8_t kUnix = 3;
constexpr std::uint8_t kMsDos = 0;

CentralRecord record(std::string name, std::uint8_t system, std::uint8_t dosAttributes = 0)
{
    CentralRecord r;
    r.name = std::move(name);
    r.system = system;
    r.externalAttributes = dosAttributes;
    return r;
}

struct NameCase {
    const char* name;
    const char* stored;
    std::uint8_t system;
    bool junkPaths;
    std::optional<std::string> extracted;
};

class ExtractedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExtractedName, IsWhereTheHostUnzipPutsTheEntry)
{
    const auto& c = GetParam();
    EXPECT_EQ(extractedName(record(c.stored, c.system), c.junkPaths), c.extracted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtractedName,
    ::testing::Values(NameCase {"Path", "temp/vantrel/win.ini", kUnix, false, "temp/vantrel/win.ini"},
                      NameCase {"PathJunked", "temp/vantrel/win.ini", kUnix, true, "win.ini"},
                      NameCase {"TopLevelJunked", "MSDOS.SYS", kUnix, true, "MSDOS.SYS"},
                      NameCase {"Folder", "WINDOWS/Favorites/", kUnix, false, "WINDOWS/Favorites/"},
                      NameCase {"FolderJunked", "WINDOWS/Favorites/", kUnix, true, std::nullopt},
                      NameCase {"MsDosBackslashes", "WINDOWS\\win.ini", kMsDos, false, "WINDOWS/win.ini"},
                      NameCase {"MsDosBackslashesJunked", "WINDOWS\\win.ini", kMsDos, true, "win.ini"},
                      NameCase {"MsDosFolderWithBackslash", "WINDOWS\\", kMsDos, true, std::nullopt},
                      NameCase {"MsDosBackslashBesideASlash", "a/b\\c", kMsDos, false, "a/b\\c"},
                      NameCase {"UnixBackslashStaysInTheName", "a\\b", kUnix, false, "a\\b"}),
    [](const auto& c) { return std::string(c.param.name); });

struct SameNameCase {
    const char* name;
    bool junkPaths;
    bool firstWins;
    std::map<std::string, std::uint8_t> expected;
};

class StoredAttributesByName : public ::testing::TestWithParam<SameNameCase> {};

TEST_P(StoredAttributesByName, FollowTheRecordWhoseFileTheHostKept)
{
    const auto& c = GetParam();
    const std::vector<CentralRecord> records {record("one/x.txt", kUnix, 0x02), record("two/x.txt", kUnix, 0x04),
                                              record("one/", kUnix, 0x12)};
    EXPECT_EQ(storedAttributesByName(records, c.junkPaths, c.firstWins), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoredAttributesByName,
    ::testing::Values(
        SameNameCase {"Paths", false, false, {{"one/x.txt", 0x02}, {"two/x.txt", 0x04}, {"one/", 0x12}}},
        SameNameCase {"JunkedLastReplaces", true, false, {{"x.txt", 0x04}}},
        SameNameCase {"JunkedFirstStays", true, true, {{"x.txt", 0x02}}}),
    [](const auto& c) { return std::string(c.param.name); });

struct AddCase {
    const char* name;
    bool folder;
    unsigned before;
    std::uint8_t stored;
    unsigned after;
};

class AddStoredAttributes : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddStoredAttributes, SetsWhatTheRecordSaysAndClearsNothing)
{
    const auto& c = GetParam();
    TempDir dir;
    const fs::path placed = dir.path() / "placed";
    if (c.folder)
        fs::create_directory(placed);
    else
        writeBytes(placed, "x");
    writeHostAttributes(placed, c.before);

    addStoredAttributes(placed, c.stored);

    EXPECT_EQ(readHostAttributes(placed), c.after | (c.folder ? attributes::Directory : 0u));
}

using namespace attributes;

INSTANTIATE_TEST_SUITE_P(
    Table, AddStoredAttributes,
    ::testing::Values(AddCase {"EveryBit", false, Normal, 0x27, ReadOnly | Hidden | System | Archive},
                      AddCase {"NothingStored", false, Normal, 0x00, Normal},
                      AddCase {"ModesReadOnlyStaysWithNothingStored", false, ReadOnly, 0x00, ReadOnly},
                      AddCase {"ModesReadOnlyStaysBesideHidden", false, ReadOnly, 0x02, ReadOnly | Hidden},
                      AddCase {"BitsAlreadyThereStay", false, Archive, 0x04, Archive | System},
                      AddCase {"DirectoryBitOfAFileIgnored", false, Normal, 0x10, Normal},
                      AddCase {"FolderTakesNoReadOnly", true, Normal, 0x13, Hidden},
                      AddCase {"FolderKeepsItsOwnBits", true, Hidden, 0x10, Hidden},
                      AddCase {"FolderGetsSystemAndArchive", true, Normal, 0x34, System | Archive}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
