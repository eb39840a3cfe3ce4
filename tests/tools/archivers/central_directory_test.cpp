/*
 * Tests the two central-directory readers: readCentralDirectory, which goes through libzip, and
 * readRawDirectory, the second reading. Both run on archives the host zip makes from a small tree,
 * then altered byte by byte. Little-endian helpers rewrite end-record fields and append comments.
 * ReadsTheDirectory checks names, order and DOS bytes against the host's zipinfo, and checks that
 * both readers agree. RefusesTheDirectory checks that each kind of damage is refused with the
 * expected message; a missing file must instead give a plain runtime_error naming it.
 */
#include "archive_bytes.h"
#include "archivers/central_directory.h"
#include "platform/process.h"
#include "support/run_program.h"
#include "kit/temp_dir.h"

#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace vantrel::archivers;
using ::testing::HasSubstr;
using vantrel::testing::ProgramResult;
using vantrel::testing::readBytes;
using vantrel::testing::runProgram;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;
using Names = std::vector<std::string>;

namespace {

const Names kPackedNames {"a.txt", "b.txt", "sub/", "sub/c.txt"};

// The bytes of an archive that the host zip makes with `options` of a small
// tree: a file, a read-only file, a folder with a larger file.
std::string packed(const Names& options, const Names& names = kPackedNames)
{
    TempDir source;
    writeBytes(source.path() / "a.txt", "first");
    // b.txt is made read-only just below, so its entry's mode differs from a.txt's.
    writeBytes(source.path() / "b.txt", "read-only");
    ::chmod((source.path() / "b.txt").c_str(), 0444);
    writeBytes(source.path() / "sub" / "c.txt", std::string(5000, 'c'));
    TempDir out;
    Names arguments {"-q"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The names are relative to source, the working directory, so they are stored as a.txt,
    // sub/c.txt and so on.
    arguments.push_back((out.path() / "made.zip").string());
    arguments.insert(arguments.end(), names.begin(), names.end());
    const ProgramResult made = runProgram(vantrel::platform::findOnPath("zip").value(), arguments, source.path());
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return readBytes(out.path() / "made.zip");
}

std::uint16_t le16(const std::string& bytes, std::size_t at)
{
    // Low byte first: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void putLe16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// The host zip writes no comment, so its end record is the last 22 bytes.
std::size_t endRecord(const std::string& archive) { return archive.size() - 22; }

std::string withComment(std::string archive, const std::string& comment)
{
    // Offset 20 of the end record holds the comment length. The comment is appended after it, so
    // the end record no longer makes up the last 22 bytes.
    putLe16(archive, endRecord(archive) + 20, static_cast<std::uint16_t>(comment.size()));
    return archive + comment;
}

// The MS-DOS attribute byte of each entry, in stored order, as the host's
// zipinfo reads them.
std::vector<unsigned> dosBytesPerZipinfo(const fs::path& archive)
{
    // unzip -Zv lists each entry verbosely; the entry's DOS byte is the two hex digits right after
    // the label.
    const ProgramResult info = runProgram(vantrel::platform::findOnPath("unzip").value(), {"-Zv", archive.string()});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    std::vector<unsigned> bytes;
    std::istringstream lines(info.out);
    const std::string label = "MS-DOS file attributes (";
    for (std::string line; std::getline(lines, line);) {
        // Lines without the label are skipped, so the vector gets one byte per entry for which
        // zipinfo prints that line.
        if (const auto at = line.find(label); at != std::string::npos)
            bytes.push_back(static_cast<unsigned>(std::stoul(line.substr(at + label.size(), 2), nullptr, 16)));
    }
    return bytes;
}

struct ReadableArchive {
    const char* name;
    std::function<std::string()> make;
    Names entries;
};

class ReadsTheDirectory : public ::testing::TestWithParam<ReadableArchive> {
protected:
    TempDir dir;
    fs::path archive = dir.path() / "test.zip";
};

TEST_P(ReadsTheDirectory, WithEachEntryInStoredOrder)
{
    writeBytes(archive, GetParam().make());

    const auto records = readCentralDirectory(archive);

    Names names;
    std::vector<unsigned> dosBytes;
    for (const auto& record : records) {
        names.push_back(record.name);
        dosBytes.push_back(record.dosAttributes());
    }
    EXPECT_EQ(names, GetParam().entries);
    // An archive with no entries gives zipinfo nothing to compare, so this check runs only when
    // records were found.
    if (!records.empty()) {
        EXPECT_EQ(dosBytes, dosBytesPerZipinfo(archive));
    }
}

// The second reading, without libzip, finds the same records: each name,
// its attributes, and a local header where the record says.
TEST_P(ReadsTheDirectory, AsTheSecondReadingDoes)
{
    writeBytes(archive, GetParam().make());
    const std::string bytes = readBytes(archive);

    const auto records = readCentralDirectory(archive);
    const auto raw = readRawDirectory(archive);

    ASSERT_EQ(raw.size(), records.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Where a Unicode path field names the entry, libzip's name must equal it; otherwise it
        // must equal the plain name.
        EXPECT_EQ(raw[i].unicodePath.value_or(raw[i].name), records[i].name);
        EXPECT_EQ(raw[i].externalAttributes, records[i].externalAttributes) << records[i].name;
        EXPECT_EQ(raw[i].system, records[i].system) << records[i].name;
        // Keeps the four signature bytes inside the file before they are compared.
        ASSERT_LT(raw[i].localHeader + 4, bytes.size());
        EXPECT_EQ(bytes.substr(raw[i].localHeader, 4), std::string("PK\x03\x04", 4)) << records[i].name;
        EXPECT_EQ(bytes.substr(raw[i].position, 4), std::string("PK\x01\x02", 4)) << records[i].name;
    }
}

// An end signature with fewer than 22 bytes after it cannot start an end record. The longest
// comment the 16-bit length allows, the zip64 forms and the stored form all read as the same tree.
// A bare end record reads as no entries.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadsTheDirectory,
    ::testing::Values(
        ReadableArchive {"OneEntry", [] { return packed({}, {"a.txt"}); }, {"a.txt"}},
        ReadableArchive {"SeveralEntriesAndAFolder", [] { return packed({}); }, kPackedNames},
        ReadableArchive {"Stored", [] { return packed({"-0"}); }, kPackedNames},
        ReadableArchive {"ArchiveComment", [] { return withComment(packed({}), "Vantrel configuration 1"); },
                         kPackedNames},
        ReadableArchive {"CommentHoldingAnEndSignature",
                         [] {
                             // Too near the end to be an end record.
                             return withComment(packed({}), std::string("before PK\x05\x06 after", 17));
                         },
                         kPackedNames},
        ReadableArchive {"LongestComment", [] { return withComment(packed({}), std::string(0xFFFF, '#')); },
                         kPackedNames},
        ReadableArchive {"Zip64", [] { return packed({"-fz"}); }, kPackedNames},
        ReadableArchive {"Zip64Stored",
                         [] {
                             return packed({"-fz", "-0"});
                         },
                         kPackedNames},
        ReadableArchive {"NoEntries", [] { return std::string("PK\x05\x06", 4) + std::string(18, '\0'); }, {}},
        // A Unicode path field names the entry for the readers that honour
        // it, where its checksum is that of the plain name.
        ReadableArchive {"UnicodePathField",
                         [] {
                             // The plain name is plain.txt, while the field carries the UTF-8
                             // name, which is what must be read.
                             return vantrel::fuzz::archiveBytes({{"plain.txt", "B\xC3\xBC"
                                                                               "cher.txt"}});
                         },
                         {"B\xC3\xBC"
                          "cher.txt"}},
        ReadableArchive {"UnicodePathFieldOfAnotherName",
                         [] {
                             // With checksumMatches false the field does not count, so the plain
                             // name stands.
                             vantrel::fuzz::RawEntry entry {"plain.txt", "other.txt"};
                             entry.checksumMatches = false;
                             return vantrel::fuzz::archiveBytes({entry});
                         },
                         {"plain.txt"}}),
    [](const auto& c) { return std::string(c.param.name); });

struct DamagedArchive {
    const char* name;
    std::function<std::string(std::string whole)> damage;
    const char* fault; // as libzip says it; none where libzip reads it but its records are not in place
};

class RefusesTheDirectory : public ::testing::TestWithParam<DamagedArchive> {
protected:
    TempDir dir;
    fs::path archive = dir.path() / "test.zip";
};

// libzip refuses it and says why; where libzip reads it but the records
// are not where the end record says, the second reading refuses it, so
// that unzip.exe, which takes both, refuses it either way.
TEST_P(RefusesTheDirectory, SayingWhy)
{
    // Each damage starts from a freshly packed tree.
    writeBytes(archive, GetParam().damage(packed({})));

    if (GetParam().fault) {
        try {
            readCentralDirectory(archive);
            ADD_FAILURE() << "read";
        } catch (const ArchiveFormatError& e) {
            EXPECT_THAT(e.what(), HasSubstr(GetParam().fault));
        }
    } else {
        EXPECT_THROW(readRawDirectory(archive), ArchiveFormatError);
    }
}

std::string firstRecordBroken(std::string whole)
{
    // Only the first byte of the signature is overwritten, enough to break it.
    whole[whole.find("PK\x01\x02")] = 'X';
    return whole;
}

std::string secondRecordBroken(std::string whole)
{
    // The second search starts 4 bytes past the first record's signature, so it finds the next
    // record's.
    whole[whole.find("PK\x01\x02", whole.find("PK\x01\x02") + 4)] = 'X';
    return whole;
}

std::string endField(std::string whole, std::size_t field, std::uint16_t value)
{
    // field is an offset into the end record; value is written there as 16 bits, low byte first.
    putLe16(whole, endRecord(whole) + field, value);
    return whole;
}

// End-record fields used: 4 the disk number, 8 and 10 the record counts, 16 the low half of the
// directory's offset, moved 100 bytes on. In a central record, offset 28 is the name length, set
// to 0x4000 so the name runs past the directory. Cutting 4 bytes of the 9-byte comment leaves a
// length that overruns the file. A fake end signature placed nearer the end than the real one is
// the case where only the second reading refuses.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusesTheDirectory,
    ::testing::Values(
        DamagedArchive {"EmptyFile", [](std::string) { return std::string(); }, "Not a zip archive"},
        DamagedArchive {"NoArchiveAtAll", [](std::string) { return std::string(100, 'x'); }, "Not a zip archive"},
        DamagedArchive {"CutInHalf", [](std::string w) { return w.substr(0, w.size() / 2); }, "Not a zip archive"},
        DamagedArchive {"CutInTheEndRecord", [](std::string w) { return w.substr(0, w.size() - 3); },
                        "Not a zip archive"},
        DamagedArchive {"CutInTheComment",
                        [](std::string w) {
                            const std::string commented = withComment(w, "a comment");
                            return commented.substr(0, commented.size() - 4);
                        },
                        "Zip archive inconsistent"},
        DamagedArchive {"CommentHidingTheEndRecord",
                        [](std::string w) {
                            return withComment(w, std::string("before PK\x05\x06", 11) + std::string(40, '-'));
                        },
                        nullptr},
        DamagedArchive {"WrongSignatureOfTheFirstRecord", firstRecordBroken, "Not a zip archive"},
        DamagedArchive {"WrongSignatureOfALaterRecord", secondRecordBroken, "Not a zip archive"},
        DamagedArchive {"DirectoryPastItsEnd",
                        [](std::string w) {
                            return endField(w, 16, static_cast<std::uint16_t>(le16(w, endRecord(w) + 16) + 100));
                        },
                        "Zip archive inconsistent"},
        DamagedArchive {"MoreRecordsCountedThanThere",
                        [](std::string w) {
                            const auto count = static_cast<std::uint16_t>(le16(w, endRecord(w) + 10) + 1);
                            return endField(endField(w, 8, count), 10, count);
                        },
                        "Zip archive inconsistent"},
        DamagedArchive {"RecordRunningPastTheDirectory",
                        [](std::string w) {
                            const auto last = w.rfind("PK\x01\x02");
                            putLe16(w, last + 28, 0x4000);
                            return w;
                        },
                        "Zip archive inconsistent"},
        DamagedArchive {"SeveralDisks", [](std::string w) { return endField(w, 4, 1); }, "Multi-disk"},
        DamagedArchive {"Zip64LocatorWithoutMarkedFields",
                        [](std::string w) {
                            return w.insert(endRecord(w), std::string("PK\x06\x07", 4) + std::string(16, '\0'));
                        },
                        "Zip archive inconsistent"}),
    [](const auto& c) { return std::string(c.param.name); });

// A missing file must come back as a plain runtime_error that names it, never as
// ArchiveFormatError, which would report it as damaged.
TEST(CentralDirectory, AMissingArchiveIsNoFormatFault)
{
    TempDir dir;
    try {
        readCentralDirectory(dir.path() / "missing.zip");
        ADD_FAILURE() << "read";
    } catch (const ArchiveFormatError&) {
        ADD_FAILURE() << "reported as damaged";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("missing.zip"));
    }
}

} // namespace
