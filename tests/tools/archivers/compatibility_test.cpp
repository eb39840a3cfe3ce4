// The archives of zip.exe against other readers, and the archives of
// Info-ZIP's zip against unzip.exe.
#include "archive_patch.h"
#include "archiver_programs.h"
#include "archivers/central_directory.h"
#include "archivers/entry_attributes.h"
#include "platform/file_attributes.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <zip.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using namespace vantrel::platform::attributes;
using vantrel::archivers::CentralRecord;
using vantrel::archivers::readCentralDirectory;
using vantrel::archivers::readRawDirectory;
using vantrel::testing::ArchiverPrograms;
using vantrel::testing::ProgramResult;
using vantrel::testing::readBytes;
using vantrel::testing::runProgram;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;
using Names = std::vector<std::string>;

namespace {

// Gives the same bytes for the same seed, so each run and each test sees identical files. Each
// byte is the low byte of one 64-bit engine output, so the result barely compresses and is the
// data that should end up stored.
std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937_64 engine(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(engine());
    return bytes;
}

// Builds text that compresses well: repeatedly picks one of the seven entries with engine() % 7,
// adds a space, and cuts the result to exactly `size` bytes. For example, size 10 might give "run=
// load" cut mid-word. A size of 0 gives an empty string.
std::string text(std::size_t size, unsigned seed)
{
    std::mt19937 engine(seed);
    static const char* words[] = {"[boot]", "shell=Explorer.exe", "device=", "C:\\WINDOWS", "load=", "run=", "\r\n"};
    std::string out;
    while (out.size() < size)
        out += std::string(words[engine() % 7]) + ' ';
    out.resize(size);
    return out;
}

// The literal is split because a hex escape takes every hex digit that follows it, and the next
// letter 'c' would otherwise join the escape.
const std::string kBooks = "B\xC3\xBC"
                           "cher";
const std::string kCafe = "Caf\xC3\xA9";

// What a reader makes of an archive: each entry's name, DOS attributes,
// Unix mode and size, in stored order.
struct Seen {
    std::string name;
    unsigned dos = 0;
    unsigned mode = 0;
    std::uint64_t size = 0;
    bool operator==(const Seen&) const = default;
};

// gtest calls this to print a Seen in a failed comparison; the mode appears in octal, as Unix
// modes are usually read.
void PrintTo(const Seen& s, std::ostream* out) { *out << s.name << " dos " << s.dos << " mode " << std::oct << s.mode; }

// Reads through readCentralDirectory. The Unix mode is the upper 16 bits of the external
// attributes, so 0x81A40020 gives mode 0x81A4, which is 0100644.
std::vector<Seen> libzipView(const fs::path& archive)
{
    std::vector<Seen> seen;
    for (const auto& r : readCentralDirectory(archive))
        seen.push_back({r.name, r.dosAttributes(), r.externalAttributes >> 16, r.size});
    return seen;
}

// Every file entry's bytes as libzip gives them, opened with its checks of
// each local header against the directory: name -> bytes.
std::map<std::string, std::string> libzipContents(const fs::path& archive)
{
    std::map<std::string, std::string> contents;
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency when it opens it, so a mismatched
    // local header makes the open or the read fail here.
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(zip, nullptr) << "libzip refuses " << archive << ": " << error;
    // The expectation above has already failed, so an empty map just leaves the caller's loop with
    // nothing to compare.
    if (zip == nullptr)
        return contents;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        // Directory entries have no bytes to compare.
        if (name.ends_with('/'))
            continue;
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        EXPECT_NE(file, nullptr) << name << ": " << zip_strerror(zip);
        if (file == nullptr)
            continue;
        std::string bytes;
        char buffer[65536];
        zip_int64_t got = 0;
        // zip_fread returns 0 at the end and -1 on error, so the loop stops either way; the check
        // after it tells the two apart.
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<std::size_t>(got));
        EXPECT_EQ(got, 0) << name << ": " << zip_file_strerror(file);
        // libzip checks the CRC and size when the file is closed, so a bad entry is reported by
        // zip_fclose rather than by the reads.
        EXPECT_EQ(zip_fclose(file), 0) << name << ": the checksum or the size does not match";
        contents[name] = std::move(bytes);
    }
    // Read-only use, so the archive is closed without writing anything.
    zip_discard(zip);
    return contents;
}

// Info-ZIP's zipinfo, with names in UTF-8 whatever the archive marks.
std::vector<Seen> infoZipView(const fs::path& archive)
{
    // Forces a UTF-8 locale so unzip prints non-ASCII names as UTF-8 bytes, matching the names
    // read from the directory.
    const ScopedEnv locale("LC_ALL", "C.UTF-8");
    const auto unzip = findOnPath("unzip").value();
    // -Z1 lists one name per line, in stored order. The -Zv run below gives per-entry details in
    // the same order.
    const ProgramResult names = runProgram(unzip, {"-Z1", archive.string()});
    const ProgramResult info = runProgram(unzip, {"-Zv", archive.string()});
    EXPECT_EQ(names.exitCode, 0) << names.err;
    EXPECT_EQ(info.exitCode, 0) << info.err;
    std::vector<Seen> seen;
    std::istringstream nameLines(names.out);
    for (std::string line; std::getline(nameLines, line);)
        seen.push_back({line});
    std::istringstream lines(info.out);
    // Each label has its own counter, so the k-th occurrence of a label fills the k-th name. The
    // `< seen.size()` guards stop extra matches from writing past the list.
    std::size_t dos = 0;
    std::size_t mode = 0;
    std::size_t size = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto field = [&](const std::string& label) {
            const auto at = line.find(label);
            return at == std::string::npos ? std::string() : line.substr(at + label.size());
        };
        if (const auto v = field("MS-DOS file attributes ("); !v.empty() && dos < seen.size())
            seen[dos++].dos = static_cast<unsigned>(std::stoul(v.substr(0, 2), nullptr, 16));
        if (const auto v = field("Unix file attributes ("); !v.empty() && mode < seen.size())
            seen[mode++].mode = static_cast<unsigned>(std::stoul(v.substr(0, v.find(' ')), nullptr, 8));
        if (const auto v = field("uncompressed size:"); !v.empty() && size < seen.size())
            seen[size++].size = std::stoull(v.substr(v.find_first_not_of(' ')));
    }
    return seen;
}

// A row of zip.exe's table: what lies on C:, the command line, and the
// stored names of the files it packs, each under C: at that name (or at
// `folder` + name, with junked paths).
struct PackCase {
    const char* name;
    // Builds the files for this row on the fixture's machine before the command runs.
    std::function<void(ArchiverPrograms& fixture)> make;
    // The command line passed to run(); it writes `archive` into the programs folder.
    const char* zipLine;
    const char* archive;
    const char* junkedFrom = nullptr; // the folder below C: of junked names
};

class ZipExeArchives : public ArchiverPrograms, public ::testing::WithParamInterface<PackCase> {
protected:
    // Maps a stored name to the file it came from. A trailing '/' marks a directory entry and is
    // dropped so the path names the folder itself. With junked paths, "win.ini" and junkedFrom
    // "temp/vantrel" give driveC/temp/vantrel/win.ini.
    fs::path fileOf(const std::string& stored) const
    {
        const auto& c = GetParam();
        std::string name = stored;
        if (!name.empty() && name.back() == '/')
            name.pop_back();
        return c.junkedFrom ? m.driveC() / c.junkedFrom / name : m.driveC() / name;
    }

    fs::path pack(const std::string& workers)
    {
        // The worker count applies only while the command runs; the guard restores the environment
        // when pack returns.
        const ScopedEnv chosen("VANTREL_ARCHIVER_WORKERS", workers);
        const fs::path archive = programs / GetParam().archive;
        // Removing any earlier archive makes the command build a new one rather than update
        // whatever is left there.
        fs::remove(archive);
        const ProgramResult r = run(GetParam().zipLine);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const fs::path kept = programs / ("workers-" + workers + ".vtz");
        // The rename keys the archive by worker count, so a second pack call with another count
        // leaves the first archive in place for comparison.
        fs::rename(archive, kept);
        return kept;
    }
};

TEST_P(ZipExeArchives, ReadAsTheyWereMadeByInfoZipAndLibzip)
{
    GetParam().make(*this);
    // Packs with two workers.
    const fs::path archive = pack("2");

    // Whole, by Info-ZIP's test of every entry.
    const ProgramResult tested = runProgram(findOnPath("unzip").value(), {"-tqq", archive.string()});
    EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;

    // Both readers see each file as it is on the machine.
    const auto seen = libzipView(archive);
    // Both readers must agree on every name, attribute, mode and size, in stored order.
    EXPECT_EQ(infoZipView(archive), seen);
    // Without this, the loop below could pass on an archive with no entries.
    ASSERT_FALSE(seen.empty());
    for (const auto& entry : seen) {
        const fs::path file = fileOf(entry.name);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << entry.name;
        const unsigned attrs = readHostAttributes(file);
        EXPECT_EQ(entry.dos, vantrel::archivers::storedDosAttributes(attrs)) << entry.name;
        // Only the low 16 bits of st_mode fit in the upper half of the external attributes, so
        // only those are compared.
        EXPECT_EQ(entry.mode, st.st_mode & 0xFFFF) << entry.name;
        // Sizes are compared for regular files only; directory entries are checked by attributes
        // and mode.
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(entry.size, static_cast<std::uint64_t>(st.st_size)) << entry.name;
        }
    }
    // Names beyond ASCII carry the UTF-8 bit, the others not.
    for (const auto& record : readRawDirectory(archive))
        EXPECT_EQ((record.flags & 0x0800) != 0, vantrel::archivers::needsUtf8Mark(record.name)) << record.name;

    // libzip, checking each local header against the directory, gives
    // back every byte.
    for (const auto& [name, bytes] : libzipContents(archive))
        EXPECT_EQ(bytes, readBytes(fileOf(name))) << name;

    // Info-ZIP's unzip gives back every byte.
    TempDir out;
    // Same locale as infoZipView, so the extracted paths have the same bytes as entry.name.
    const ScopedEnv locale("LC_ALL", "C.UTF-8");
    const ProgramResult unpacked
        = runProgram(findOnPath("unzip").value(), {"-qo", archive.string(), "-d", out.path().string()});
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
    for (const auto& entry : seen) {
        if (!entry.name.ends_with('/')) {
            EXPECT_EQ(readBytes(out.path() / entry.name), readBytes(fileOf(entry.name))) << entry.name;
        }
    }
}

// However many workers deflate, the archive holds the same entries in the
// same order, each the same bytes.
TEST_P(ZipExeArchives, AreTheSameWithOneWorkerOrMany)
{
    GetParam().make(*this);
    // Packs the same tree twice, with one worker and with five; pack keeps both archives under
    // different names.
    const fs::path one = pack("1");
    const fs::path many = pack("5");
    // Compares only name, CRC, sizes, method and external attributes, in directory order. Equal
    // compressed sizes mean the deflated output is the same length, but offsets and timestamps are
    // not compared.
    const auto described = [](const fs::path& archive) {
        std::vector<std::tuple<std::string, std::uint32_t, std::uint64_t, std::uint64_t, std::uint16_t, std::uint32_t>>
            entries;
        for (const auto& r : readCentralDirectory(archive))
            entries.emplace_back(r.name, r.crc, r.size, r.compressedSize, r.method, r.externalAttributes);
        return entries;
    };
    EXPECT_EQ(described(one), described(many));
}

// Puts files under temp/vantrel with several attribute combinations, an empty file and a non-ASCII
// name. It then adds `bigFiles` pairs of 3 MB files, one text and one random, with seeds 10+i and
// 20+i so each file differs.
void stagingFolder(ArchiverPrograms& f, std::size_t bigFiles)
{
    auto& m = f.machine();
    writeHostAttributes(m.put("temp/vantrel/MSDOS.SYS", "[Paths]\r\nWinDir=C:\\WINDOWS\r\n"),
                        ReadOnly | Hidden | System);
    writeHostAttributes(m.put("temp/vantrel/SYSTEM.DAT", randomBytes(300000, 1)), Hidden | System | Archive);
    m.put("temp/vantrel/win.ini", text(20000, 2));
    m.put("temp/vantrel/empty.txt", "");
    writeHostAttributes(m.put("temp/vantrel/CONFIG.SYS", "DEVICE=HIMEM.SYS\r\n"), ReadOnly);
    m.put("temp/vantrel/" + kBooks + ".txt", "books");
    for (std::size_t i = 0; i < bigFiles; ++i) {
        m.put("temp/vantrel/Letter " + std::to_string(i) + ".txt", text(3'000'000, 10 + static_cast<unsigned>(i)));
        m.put("temp/vantrel/Scan " + std::to_string(i) + ".jpg", randomBytes(3'000'000, 20 + static_cast<unsigned>(i)));
    }
}

// Builds a nested tree: a non-ASCII name, files and a folder with attributes, an empty folder that
// only a directory entry can carry, and 300 small files in one folder.
void favorites(ArchiverPrograms& f)
{
    auto& m = f.machine();
    m.put("WINDOWS/Favorites/News.url", "[InternetShortcut]\r\nURL=http://news/\r\n");
    m.put("WINDOWS/Favorites/Links/" + kCafe + ".url", "[InternetShortcut]\r\n");
    writeHostAttributes(m.put("WINDOWS/Favorites/Links/desktop.ini", "[.ShellClassInfo]"), Hidden | System);
    writeHostAttributes(m.put("WINDOWS/Favorites/Channels/old.url", "old"), ReadOnly | Archive);
    fs::create_directories(m.driveC() / "WINDOWS" / "Favorites" / "Empty");
    m.put("WINDOWS/Favorites/Secret/inside.url", "inside");
    // The folder exists only after the put above creates it, so its Hidden attribute is set
    // afterwards.
    writeHostAttributes(m.driveC() / "WINDOWS" / "Favorites" / "Secret", Hidden);
    for (int i = 0; i < 300; ++i)
        m.put("WINDOWS/Favorites/Many/Site " + std::to_string(i) + ".url",
              "[InternetShortcut]\r\nURL=http://" + std::to_string(i));
}

// Each row's `name` becomes the test name suffix. The PathsJunked row passes junkedFrom because -j
// stores bare file names.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipExeArchives,
    ::testing::Values(PackCase {"StagingFolder", [](ArchiverPrograms& f) { stagingFolder(f, 0); },
                                R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)", "Config1.vtz"},
                      PackCase {"StagingFolderOfSeveralWorkArchives", [](ArchiverPrograms& f) { stagingFolder(f, 3); },
                                R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)", "Config1.vtz"},
                      PackCase {"FavoritesWithHiddenFiles", favorites,
                                R"(zip.exe -qurS Config1f.vtz C:\WINDOWS\Favorites)", "Config1f.vtz"},
                      PackCase {"PathsJunked", [](ArchiverPrograms& f) { stagingFolder(f, 0); },
                                R"(zip.exe -qjS Flat.vtz c:\temp\vantrel\*.*)", "Flat.vtz", "temp/vantrel"}),
    [](const auto& c) { return std::string(c.param.name); });

// Bytes that do not pack are stored, everything else deflated, whether the
// archive reads a file itself (one worker) or takes it from a worker's
// archive: each entry has the method that keeps it smallest, and both the
// host's unzip and unzip.exe give back every byte.
struct MethodCase {
    const char* file;
    std::function<std::string()> bytes;
    // The method that the central directory entry must record for this file.
    std::uint16_t method; // 0 stored, 8 deflated
};

// Random data is expected stored and text deflated. Each half-and-half file has 2 MB of text, so
// deflating still makes it smaller whichever half comes first. The empty file is expected stored,
// at size 0.
const MethodCase kMethodCases[] = {
    {"letter.txt", [] { return text(3'000'000, 1); }, 8},
    {"scan.jpg", [] { return randomBytes(3'000'000, 2); }, 0},
    {"scan then notes.dat", [] { return randomBytes(2'000'000, 3) + text(2'000'000, 4); }, 8},
    {"notes then scan.dat", [] { return text(2'000'000, 5) + randomBytes(2'000'000, 6); }, 8},
    {"small.ini", [] { return text(5000, 7); }, 8},
    {"empty.txt", [] { return std::string(); }, 0},
};

// The parameter is the worker count, given as the environment variable's string.
class ZipExeMethods : public ArchiverPrograms, public ::testing::WithParamInterface<const char*> {};

TEST_P(ZipExeMethods, StoreWhatDoesNotPackAndDeflateTheRest)
{
    // Set before run() so zip.exe sees it.
    const ScopedEnv workers("VANTREL_ARCHIVER_WORKERS", GetParam());
    std::map<std::string, std::string> files;
    for (const auto& c : kMethodCases)
        files[c.file] = c.bytes();
    for (const auto& [name, bytes] : files)
        m.put("temp/vantrel/" + name, bytes);

    const ProgramResult r = run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)");

    ASSERT_EQ(r.exitCode, 0) << r.err;
    const fs::path archive = programs / "Config1.vtz";
    std::map<std::string, CentralRecord> records;
    for (const auto& record : readCentralDirectory(archive))
        records[fs::path(record.name).filename().string()] = record;
    for (const auto& c : kMethodCases) {
        ASSERT_TRUE(records.contains(c.file)) << c.file;
        const CentralRecord& record = records.at(c.file);
        EXPECT_EQ(record.method, c.method) << c.file;
        EXPECT_EQ(record.size, files.at(c.file).size()) << c.file;
        if (c.method == 0) {
            // A stored entry's compressed size equals its size; a deflated one must be strictly
            // smaller, which is what makes deflate the right choice.
            EXPECT_EQ(record.compressedSize, record.size) << c.file;
        } else {
            EXPECT_LT(record.compressedSize, record.size) << c.file;
        }
    }
    const ProgramResult tested = runProgram(findOnPath("unzip").value(), {"-tqq", archive.string()});
    EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
    // The originals are deleted so the files compared below can only have come from unzip.exe.
    fs::remove_all(m.driveC() / "temp");
    const ProgramResult unpacked = run(R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)");
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(readBytes(m.driveC() / "temp" / "vantrel" / name), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(Workers, ZipExeMethods, ::testing::Values("1", "2"),
                         [](const auto& c) { return std::string(c.param) + "Workers"; });

// With few descriptors, stored files the archive cannot hold open go
// through the workers' archives, still stored.
TEST_F(ArchiverPrograms, StoredFilesBeyondTheOpenOnesGoThroughWorkArchivesStored)
{
    // 100 random files of 300,000 bytes, with seeds 100 to 199, so each file is stored.
    constexpr int kFiles = 100;
    for (int i = 0; i < kFiles; ++i)
        m.put("temp/vantrel/scan " + std::to_string(i) + ".jpg", randomBytes(300'000, 100 + static_cast<unsigned>(i)));
    const ScopedEnv workers("VANTREL_ARCHIVER_WORKERS", "2");

    // prlimit caps open descriptors at 200, both soft and hard, for zip.exe alone. The bounded run
    // stops it after 60 seconds.
    const auto r
        = vantrel::testing::runBounded(findOnPath("prlimit").value(),
                                       {"--nofile=200:200", (vantrel::testing::programFolder() / "zip.exe").string(),
                                        "-gqouS", "Config1.vtz", R"(c:\temp\vantrel\*.*)"},
                                       programs, std::chrono::seconds(60));

    ASSERT_EQ(r.exitCode, 0) << r.err;
    const fs::path archive = programs / "Config1.vtz";
    const auto records = readCentralDirectory(archive);
    // Every file must still appear once, and every record must be stored with equal sizes.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kFiles));
    for (const auto& record : records) {
        EXPECT_EQ(record.method, 0) << record.name;
        EXPECT_EQ(record.compressedSize, record.size) << record.name;
    }
    const ProgramResult tested = runProgram(findOnPath("unzip").value(), {"-tqq", archive.string()});
    EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
}

// More entries than a plain end record counts: the archive gets zip64's,
// and both readers take it.
TEST_F(ArchiverPrograms, AnArchiveOfMoreThan65535EntriesIsZip64)
{
    // 65600 entries is more than 65535, the most a 16-bit entry count can hold, so the archive has
    // to use zip64's end records.
    constexpr int kEntries = 65600;
    const fs::path folder = m.driveC() / "temp" / "vantrel";
    fs::create_directories(folder);
    // Empty files named by number keep the archive small while giving enough entries.
    for (int i = 0; i < kEntries; ++i)
        writeBytes(folder / std::to_string(i), "");

    const ProgramResult r = run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)");

    ASSERT_EQ(r.exitCode, 0) << r.err;
    const fs::path archive = programs / "Config1.vtz";
    EXPECT_TRUE(vantrel::testing::isZip64(archive));
    EXPECT_EQ(readCentralDirectory(archive).size(), static_cast<std::size_t>(kEntries));
    const ProgramResult tested = runProgram(findOnPath("unzip").value(), {"-tqq", archive.string()});
    EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
}

// A file past 4 GB needs zip64 fields in its own records: made by zip.exe,
// whole for Info-ZIP's unzip, and given back by unzip.exe byte for byte.
// It writes about 9 GB and takes minutes: run with VANTREL_LARGE_TESTS=1.
TEST_F(ArchiverPrograms, AFileLargerThan4GbGoesThroughZip64Records)
{
    const char* wanted = std::getenv("VANTREL_LARGE_TESTS");
    if (wanted == nullptr || std::string(wanted) != "1")
        GTEST_SKIP() << "a file past 4 GB takes minutes; set VANTREL_LARGE_TESTS=1 to run it";
    // 4 GiB plus 12345, which is 4294979641 bytes, past what a 32-bit size field holds.
    constexpr std::uintmax_t kSize = (std::uintmax_t {4} << 30) + 12345;
    // Needs room for three times the file's size; below that the test is skipped rather than
    // failed.
    if (fs::space(m.driveC()).available < 3 * kSize)
        GTEST_SKIP() << "not enough room in " << m.driveC();
    // Mostly a hole, with bytes at its start, past 4 GB and at its end.
    const fs::path big = m.put("temp/vantrel/big.dat", "start");
    {
        // Opening with both in and out keeps the existing "start" instead of truncating the file.
        // Seeking past the end and writing leaves zeros in between.
        std::fstream out(big, std::ios::in | std::ios::out | std::ios::binary);
        // Offset 2^32 + 7 is 4294967303, beyond any 32-bit offset.
        out.seekp(static_cast<std::streamoff>((std::uintmax_t {1} << 32) + 7));
        out << "past four gigabytes";
        // Writing "end" at kSize - 3 makes the file end at exactly kSize bytes.
        out.seekp(static_cast<std::streamoff>(kSize - 3));
        out << "end";
    }
    const auto checksum = [](const fs::path& file) {
        // sha256sum prints the 64 hex digits of the hash first, then the file name.
        return runProgram(findOnPath("sha256sum").value(), {file.string()}).out.substr(0, 64);
    };
    const std::string before = checksum(big);

    const ProgramResult packed = run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)");
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    const fs::path archive = programs / "Config1.vtz";
    EXPECT_EQ(runProgram(findOnPath("unzip").value(), {"-tqq", archive.string()}).exitCode, 0);
    // The original is removed so the size and hash checked below belong to the file unzip.exe
    // wrote.
    fs::remove_all(m.driveC() / "temp");
    const ProgramResult unpacked = run(R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)");
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;

    EXPECT_EQ(fs::file_size(big), kSize);
    EXPECT_EQ(checksum(big), before);
}

// Archives of Info-ZIP's zip, made with its options from a tree on C:,
// come back through unzip.exe as the tree was.
struct InfoZipCase {
    const char* name;
    Names options;
};

class InfoZipArchives : public ArchiverPrograms, public ::testing::WithParamInterface<InfoZipCase> {
protected:
    // Puts compressible text, a non-ASCII name, an empty file, random data and a deeper folder
    // with a non-ASCII name, then makes News.url read-only with mode 0444.
    void SetUp() override
    {
        m.put("WINDOWS/Favorites/News.url", text(3000, 1));
        m.put("WINDOWS/Favorites/Links/" + kCafe + ".url", "[InternetShortcut]");
        m.put("WINDOWS/Favorites/Links/empty.url", "");
        m.put("WINDOWS/Favorites/Channels/scan.jpg", randomBytes(200000, 3));
        m.put("WINDOWS/Favorites/Channels/Deep/" + kBooks + ".url", "books");
        ::chmod((m.driveC() / "WINDOWS/Favorites/News.url").c_str(), 0444);
    }

    // Maps each regular file's path relative to `top`, with '/' separators, to its bytes. Empty
    // folders are left out.
    std::map<std::string, std::string> filesBelow(const fs::path& top) const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            if (entry.is_regular_file())
                files[entry.path().lexically_relative(top).generic_string()] = readBytes(entry.path());
        }
        return files;
    }
};

TEST_P(InfoZipArchives, UnpackAsTheTreeWas)
{
    const fs::path favorites = m.driveC() / "WINDOWS" / "Favorites";
    const auto before = filesBelow(favorites);
    Names arguments = GetParam().options;
    // -qr goes first and the case's options follow. Then come the archive and "WINDOWS", so with
    // C: as the working directory every stored name starts with WINDOWS/.
    arguments.insert(arguments.begin(), "-qr");
    arguments.push_back((programs / "Config1f.vtz").string());
    arguments.push_back("WINDOWS");
    const ScopedEnv locale("LC_ALL", "C.UTF-8");
    const ProgramResult packed = runProgram(findOnPath("zip").value(), arguments, m.driveC());
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    fs::permissions(favorites / "News.url", fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(m.driveC() / "WINDOWS");
    // Several workers, however many processors the machine has.
    const ScopedEnv workers("VANTREL_ARCHIVER_WORKERS", "3");

    // Extracts the whole tree back under C:, overwriting without asking.
    const ProgramResult r = run(R"(unzip.exe -o Config1f.vtz -dC:\)");

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesBelow(favorites), before);
    // The 0444 mode stored by zip must come back as the ReadOnly attribute alone.
    EXPECT_EQ(readHostAttributes(favorites / "News.url"), ReadOnly) << "the mode's read-only comes back";

    // -j drops the folders. The base names in this tree are all distinct, so the flattened map
    // below loses no file.
    const ProgramResult flat = run(R"(unzip.exe -jqo Config1f.vtz -d c:\temp\vantrel\)");
    EXPECT_EQ(flat.exitCode, 0) << flat.err;
    std::map<std::string, std::string> flattened;
    for (const auto& [name, bytes] : before)
        flattened[fs::path(name).filename().string()] = bytes;
    EXPECT_EQ(filesBelow(m.driveC() / "temp" / "vantrel"), flattened);
}

// Info-ZIP zip options: -0 stores, -9 deflates hardest, -fz forces zip64 records, -D leaves out
// directory entries, -X leaves out extra attribute fields, and -UN=UTF8 sets how non-ASCII names
// are handled.
INSTANTIATE_TEST_SUITE_P(Table, InfoZipArchives,
                         ::testing::Values(InfoZipCase {"Deflated", {}}, InfoZipCase {"Stored", {"-0"}},
                                           InfoZipCase {"Best", {"-9"}}, InfoZipCase {"Zip64", {"-fz"}},
                                           InfoZipCase {"Zip64Stored", {"-fz", "-0"}},
                                           InfoZipCase {"NoFolderEntries", {"-D"}},
                                           InfoZipCase {"NoExtraFields", {"-X"}},
                                           InfoZipCase {"NamesMarkedUtf8", {"-UN=UTF8"}}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
