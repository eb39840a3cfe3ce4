/*
 * Checks how a zip entry's stored attributes turn into DOS attributes and back, how a Unix mode
 * decides what kind of entry it is, and how the extended timestamp field round-trips. Two
 * parameterised tables drive unpackedAttributes and entryKind, one row per case. Two plain tests
 * pack values and unpack them again, so each direction is checked against the other.
 */
#include "archivers/central_directory.h"
#include "archivers/entry_attributes.h"
#include "platform/file_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vantrel::archivers;
using namespace vantrel::platform::attributes;

namespace {

// One row: the made-on system byte, the 32-bit external attributes as stored, whether the entry is
// a folder, and the DOS attributes unpackedAttributes must return.
struct UnpackedCase {
    const char* name;
    std::uint8_t system;
    std::uint32_t external;
    bool folder;
    unsigned expected;
};

class UnpackedAttributes : public ::testing::TestWithParam<UnpackedCase> {};

TEST_P(UnpackedAttributes, AreTheStoredBitsAndTheModesReadOnly)
{
    const auto& c = GetParam();
    // Trace of a row: 0100444u << 16 puts S_IFREG | 0444 into the high 16 bits. That mode has no
    // write bit, so a Unix entry gets ReadOnly and nothing else.
    EXPECT_EQ(unpackedAttributes(c.system, c.external, c.folder), c.expected);
}

// The rows fix these rules. DOS bits in the low half pass through, except Directory. A Unix mode
// only ever adds ReadOnly, and only when it lacks write permission. A mode on an MS-DOS entry is
// ignored. A folder loses ReadOnly even when it is stored.
INSTANTIATE_TEST_SUITE_P(
    Table, UnpackedAttributes,
    ::testing::Values(
        UnpackedCase {"DosBitsOfAnMsDosEntry", kMadeOnMsDos, ReadOnly | Hidden | System | Archive, false,
                      ReadOnly | Hidden | System | Archive},
        UnpackedCase {"TheFolderBitIsNoAttributeToSet", kMadeOnMsDos, Directory | Hidden, true, Hidden},
        UnpackedCase {"AUnixModeWithoutWriteIsReadOnly", kMadeOnUnix, 0100444u << 16, false, ReadOnly},
        UnpackedCase {"AUnixModeWithWriteAddsNothing", kMadeOnUnix, 0100644u << 16 | Hidden, false, Hidden},
        UnpackedCase {"AReadOnlyModeBesideOtherBits", kMadeOnUnix, 0100444u << 16 | Hidden, false, ReadOnly | Hidden},
        UnpackedCase {"NoModeAtAllIsNoReadOnly", kMadeOnUnix, System, false, System},
        UnpackedCase {"AModeOnAnMsDosEntryMeansNothing", kMadeOnMsDos, 0100444u << 16, false, Normal},
        UnpackedCase {"AFolderNeverTakesReadOnly", kMadeOnUnix, 040555u << 16 | ReadOnly | Directory | System, true,
                      System}),
    [](const auto& c) { return std::string(c.param.name); });

struct KindCase {
    const char* name;
    std::uint8_t system;
    // The bare mode, unshifted; the test moves it into the high half itself.
    unsigned mode;
    EntryKind expected;
};

class Kinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kinds, ComeFromTheModeOfAnEntryFromUnix)
{
    const auto& c = GetParam();
    // Shifting by 16 puts the mode where externalAttributes stores it, as StoredAttributes checks,
    // so S_IFLNK | 0777 becomes 0120777 << 16.
    EXPECT_EQ(entryKind(c.system, c.mode << 16), c.expected);
}

// Only a Unix-made entry with a link type is a Link, and FIFOs and character devices are Special.
// Regular files, folders and a zero mode are FileOrFolder, and an MS-DOS entry's high bits are
// never read as a type.
INSTANTIATE_TEST_SUITE_P(Table, Kinds,
                         ::testing::Values(KindCase {"File", kMadeOnUnix, S_IFREG | 0644, EntryKind::FileOrFolder},
                                           KindCase {"Folder", kMadeOnUnix, S_IFDIR | 0755, EntryKind::FileOrFolder},
                                           KindCase {"NoMode", kMadeOnUnix, 0, EntryKind::FileOrFolder},
                                           KindCase {"Link", kMadeOnUnix, S_IFLNK | 0777, EntryKind::Link},
                                           KindCase {"Fifo", kMadeOnUnix, S_IFIFO | 0644, EntryKind::Special},
                                           KindCase {"Device", kMadeOnUnix, S_IFCHR | 0644, EntryKind::Special},
                                           KindCase {"TheLinkBitsOfAnMsDosEntryMeanNothing", kMadeOnMsDos,
                                                     S_IFLNK | 0777, EntryKind::FileOrFolder}),
                         [](const auto& c) { return std::string(c.param.name); });

// What zip.exe stores is what unzip.exe gives back: the DOS bits, and the
// Unix mode beside them for other readers.
TEST(StoredAttributes, ComeBackAsTheyWent)
{
    for (const unsigned attrs : {Normal, ReadOnly, Hidden | System, ReadOnly | Hidden | System | Archive}) {
        // ReadOnly picks 0444 and every other set picks 0644, so Hidden | System packs as S_IFREG
        // | 0644.
        const unsigned mode = S_IFREG | ((attrs & ReadOnly) != 0 ? 0444 : 0644);
        const std::uint32_t external = externalAttributes(mode, attrs);
        // The mode must sit unchanged in the high 16 bits for readers that look only at the mode.
        EXPECT_EQ(external >> 16, mode);
        EXPECT_EQ(unpackedAttributes(kMadeOnUnix, external, false), attrs);
    }
}

// The extended timestamp field: written and read back to the second, a
// time before 1970 and one past 2038's signed limit as the field holds them.
TEST(TimesField, HoldsTheModificationTime)
{
    // Zero, a positive time, one day before 1970 and 2147483647, the largest signed 32-bit second,
    // must each come back exactly.
    for (const std::time_t t :
         {std::time_t {0}, std::time_t {981173166}, std::time_t {-86400}, std::time_t {2147483647}})
        EXPECT_EQ(modifiedTimeOf(timesField(t)), t);
    // Two malformed fields; each must give no time rather than a wrong one, as the stream messages
    // say.
    EXPECT_EQ(modifiedTimeOf(std::string("\x02\x01\x02\x03\x04", 5)), std::nullopt) << "no modification time in it";
    EXPECT_EQ(modifiedTimeOf(std::string("\x01\x01\x02", 3)), std::nullopt) << "cut short";
}

} // namespace
