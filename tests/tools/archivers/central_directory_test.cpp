#include "archivers/central_directory.h"
#include "platform/process.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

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
    writeBytes(source.path() / "b.txt", "read-only");
    ::chmod((source.path() / "b.txt").c_str(), 0444);
    writeBytes(source.path() / "sub" / "c.txt", std::string(5000, 'c'));
    TempDir out;
    Names arguments {"-q"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back((out.path() / "made.zip").string());
    arguments.insert(arguments.end(), names.begin(), names.end());
    const ProgramResult made = runProgram(vantrel::platform::findOnPath("zip").value(), arguments, source.path());
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return readBytes(out.path() / "made.zip");
}

std::uint16_t le16(const std::string& bytes, std::size_t at)
{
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
    putLe16(archive, endRecord(archive) + 20, static_cast<std::uint16_t>(comment.size()));
    return archive + comment;
}

// The MS-DOS attribute byte of each entry, in stored order, as the host's
// zipinfo reads them.
std::vector<unsigned> dosBytesPerZipinfo(const fs::path& archive)
{
    const ProgramResult info =
        runProgram(vantrel::platform::findOnPath("unzip").value(), {"-Zv", archive.string()});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    std::vector<unsigned> bytes;
    std::istringstream lines(info.out);
    const std::string label = "MS-DOS file attributes (";
    for (std::string line; std::getline(lines, line);) {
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
    if (!records.empty()) {
        EXPECT_EQ(dosBytes, dosBytesPerZipinfo(archive));
    }
}

TEST_P(ReadsTheDirectory, AndSetsTheChosenAttributeBytesOnly)
{
    writeBytes(archive, GetParam().make());
    const std::string before = readBytes(archive);
    const auto records = readCentralDirectory(archive);
    const auto places = locateRecords(archive);
    ASSERT_EQ(places.size(), records.size());
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(archive, longAgo);
    // Every other record gets read-only, hidden, system and archive.
    std::set<std::string> chosen;
    std::vector<unsigned> expected;
    std::vector<std::uint64_t> changedAt;
    for (std::size_t i = 0; i < records.size(); ++i) {
        expected.push_back(i % 2 == 0 ? 0x27u : records[i].dosAttributes());
        if (i % 2 == 0) {
            chosen.insert(records[i].name);
            changedAt.push_back(places[i].position + 38);
        }
    }

    const std::size_t changed = setDosAttributes(archive, [&](const CentralRecord& r) -> std::optional<std::uint8_t> {
        return chosen.contains(r.name) ? std::optional<std::uint8_t>(0x27) : std::nullopt;
    });

    EXPECT_EQ(changed, changedAt.size());
    const std::string after = readBytes(archive);
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::uint64_t> differAt;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i])
            differAt.push_back(i);
    }
    EXPECT_EQ(differAt, changedAt);
    EXPECT_EQ(fs::last_write_time(archive), longAgo);
    if (!records.empty()) {
        EXPECT_EQ(dosBytesPerZipinfo(archive), expected);
        const ProgramResult tested =
            runProgram(vantrel::platform::findOnPath("unzip").value(), {"-tq", archive.string()});
        EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
    }
}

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
        ReadableArchive {"Zip64Stored", [] { return packed({"-fz", "-0"}); }, kPackedNames},
        ReadableArchive {"NoEntries", [] { return std::string("PK\x05\x06", 4) + std::string(18, '\0'); }, {}}),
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

TEST_P(RefusesTheDirectory, SayingWhyAndChangingNothing)
{
    writeBytes(archive, GetParam().damage(packed({})));
    const std::string before = readBytes(archive);

    if (GetParam().fault) {
        try {
            readCentralDirectory(archive);
            ADD_FAILURE() << "read";
        } catch (const ArchiveFormatError& e) {
            EXPECT_THAT(e.what(), HasSubstr(GetParam().fault));
        }
    }
    bool asked = false;
    EXPECT_THROW(setDosAttributes(archive,
                                  [&](const CentralRecord&) {
                                      asked = true;
                                      return std::optional<std::uint8_t>(0x27);
                                  }),
                 ArchiveFormatError);
    EXPECT_FALSE(asked) << "no record is offered before the whole directory is read";
    EXPECT_EQ(readBytes(archive), before);
}

std::string firstRecordBroken(std::string whole)
{
    whole[whole.find("PK\x01\x02")] = 'X';
    return whole;
}

std::string secondRecordBroken(std::string whole)
{
    whole[whole.find("PK\x01\x02", whole.find("PK\x01\x02") + 4)] = 'X';
    return whole;
}

std::string endField(std::string whole, std::size_t field, std::uint16_t value)
{
    putLe16(whole, endRecord(whole) + field, value);
    return whole;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusesTheDirectory,
    ::testing::Values(
        DamagedArchive {"EmptyFile", [](std::string) { return std::string(); }, "Not a zip archive"},
        DamagedArchive {"NoArchiveAtAll", [](std::string) { return std::string(100, 'x'); },
                        "Not a zip archive"},
        DamagedArchive {"CutInHalf", [](std::string w) { return w.substr(0, w.size() / 2); },
                        "Not a zip archive"},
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
