/*
 * Unpacks archives built in memory, in this process, onto a test machine's drive C: or onto a host
 * folder, and checks the files, folders, attributes, times and messages that result. The fixture
 * writes the archive bytes to a temporary file, opens it as a zip handle, reads its entries, plans
 * the unpacking and then carries out the plan, with output and errors collected in two streams.
 * Entry builders and a sorted tree listing let each test state a whole expected result.
 * Table-driven tests cover overwrite modes and two entries that map to one file; single tests
 * cover attributes, times, messages, host folders, refused entry kinds, file/folder clashes and
 * damaged data.
 */
#include "archive_bytes.h"
#include "archivers/archive_entries.h"
#include "archivers/exit_codes.h"
#include "archivers/unzip_placement.h"
#include "archivers/unzip_plan.h"
#include "archivers/zip_handle.h"
#include "platform/file_attributes.h"
#include "support/test_machine.h"

#include <ctime>
#include <deque>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace vantrel::archivers;
using namespace vantrel::platform;
using ::testing::HasSubstr;
using vantrel::fuzz::RawEntry;
using vantrel::testing::readBytes;
using vantrel::testing::TempDir;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;
using Names = std::vector<std::string>;

namespace {

// The default external attributes put a Unix regular-file mode, 0100644, in the upper 16 bits and
// leave the lower DOS attribute bits at zero.
RawEntry file(std::string name, std::string content, std::uint32_t external = 0100644u << 16)
{
    RawEntry entry;
    entry.name = std::move(name);
    entry.content = std::move(content);
    entry.externalAttributes = external;
    return entry;
}

// The upper bits hold directory mode 040755, and the lower bits hold the Directory flag plus any
// DOS bits the caller passes, such as Hidden or System.
RawEntry folder(std::string name, std::uint32_t dosAttributes = 0)
{
    RawEntry entry;
    entry.name = std::move(name);
    entry.content.clear();
    entry.externalAttributes = 040755u << 16 | attributes::Directory | dosAttributes;
    return entry;
}

// Paths are relative and use forward slashes. Real folders get a trailing slash, and the list is
// sorted so that comparisons do not depend on iteration order; for example, C: holding only
// temp/first.ini gives {"temp/", "temp/first.ini"}.
Names treeOf(const fs::path& top)
{
    Names names;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        std::string name = entry.path().lexically_relative(top).generic_string();
        if (entry.is_directory() && !entry.is_symlink())
            name += '/';
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An archive unpacked in this process, through the plan and its carrying out.
class Unpacking : public ::testing::Test {
protected:
    int unpack(const std::vector<RawEntry>& entries, Overwrite overwrite, ReplaceQuestion ask = {}, bool quiet = true,
               const std::string& exdir = "C:\\", bool junkPaths = false)
    {
        return unpackBytes(vantrel::fuzz::archiveBytes(entries), overwrite, std::move(ask), quiet, exdir, junkPaths);
    }

    // A plan code above Warning is returned before carryOut runs, so nothing is written. Warning
    // or less goes on, and carryOut's code is returned.
    int unpackBytes(const std::string& bytes, Overwrite overwrite, ReplaceQuestion ask = {}, bool quiet = true,
                    const std::string& exdir = "C:\\", bool junkPaths = false)
    {
        const fs::path archive = dir.path() / "a.zip";
        writeBytes(archive, bytes);
        const UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
        int code = 0;
        int hostError = 0;
        const ZipHandle zip = openForReading(fd.get(), bytes.size(), code, hostError);
        EXPECT_TRUE(zip) << libzipMessage(code, hostError);
        const auto list = readEntries(zip.get(), fd.get());
        UnpackPlan plan = planUnpacking(m.machine(), list, "a.zip", exdir, {overwrite, junkPaths, std::move(ask)}, err);
        if (plan.code > unzip_exit::Warning)
            return plan.code;
        return carryOut(plan, list, {fd.get(), bytes.size()}, quiet, out, err);
    }

    // Holds the drive C: that the default exdir "C:\" unpacks onto.
    TestMachine m;
    // Holds a.zip, which is rewritten on each call.
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
};

struct OverwriteCase {
    const char* name;
    Overwrite overwrite;
    std::vector<ReplaceAnswer> answers;
    const char* firstAfter;
    const char* secondAfter;
    std::size_t questions;
};

class ExistingFiles : public Unpacking, public ::testing::WithParamInterface<OverwriteCase> {};

// Two files already exist and the archive brings three entries. The third entry is always new, so
// it never causes a question; only first.ini and second.ini can be asked about.
TEST_P(ExistingFiles, AreReplacedOrKeptAsTold)
{
    const auto& c = GetParam();
    m.put("temp/first.ini", "old first");
    m.put("temp/second.ini", "old second");
    std::deque<ReplaceAnswer> answers(c.answers.begin(), c.answers.end());
    std::vector<std::string> asked;
    // Answers are handed out in table order, one for each question, and each path asked about is
    // recorded for the checks below.
    const auto ask = [&](const std::string& dosPath) {
        asked.push_back(dosPath);
        const ReplaceAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    };

    // "TEMP/FIRST.INI" matches the existing temp/first.ini regardless of case. The question and
    // the write therefore use the existing name, and no second file is created.
    EXPECT_EQ(unpack({file("TEMP/FIRST.INI", "new first"), file("temp/second.ini", "new second"),
                      file("temp/third.ini", "new third")},
                     c.overwrite, ask),
              0)
        << err.str();

    EXPECT_EQ(readBytes(m.driveC() / "temp" / "first.ini"), c.firstAfter);
    EXPECT_EQ(readBytes(m.driveC() / "temp" / "second.ini"), c.secondAfter);
    EXPECT_EQ(readBytes(m.driveC() / "temp" / "third.ini"), "new third") << "a new file is always written";
    EXPECT_EQ(treeOf(m.driveC()), (Names {"temp/", "temp/first.ini", "temp/second.ini", "temp/third.ini"}))
        << "an entry of other case goes into the file that is there";
    EXPECT_EQ(asked.size(), c.questions);
    if (!asked.empty()) {
        EXPECT_EQ(asked.front(), "C:\\temp\\first.ini");
    }
}

// In AskYesThenNo, Yes replaces first.ini and No keeps second.ini, giving 2 questions. In AskAll
// and AskNone, the first answer covers the remaining clashes, so only 1 question is asked.
INSTANTIATE_TEST_SUITE_P(
    Table, ExistingFiles,
    ::testing::Values(OverwriteCase {"Always", Overwrite::Always, {}, "new first", "new second", 0},
                      OverwriteCase {"Never", Overwrite::Never, {}, "old first", "old second", 0},
                      OverwriteCase {"AskYesThenNo",
                                     Overwrite::Ask,
                                     {ReplaceAnswer::Yes, ReplaceAnswer::No},
                                     "new first",
                                     "old second",
                                     2},
                      OverwriteCase {"AskAll", Overwrite::Ask, {ReplaceAnswer::All}, "new first", "new second", 1},
                      OverwriteCase {"AskNone", Overwrite::Ask, {ReplaceAnswer::None}, "old first", "old second", 1}),
    [](const auto& c) { return std::string(c.param.name); });

// Two entries that give one file (names of other case, or junked paths):
// the later one replaces the earlier where files are replaced, else the
// first stays.
struct TwiceCase {
    const char* name;
    Overwrite overwrite;
    bool junkPaths;
    const char* kept;
};

class OneFileTwice : public Unpacking, public ::testing::WithParamInterface<TwiceCase> {};

// With junked paths, "a/WIN.INI" and "b/win.ini" both become WIN.INI at the top. Without junked
// paths, "a/WIN.INI" and "a/win.ini" differ only in case. In both setups the first entry's
// spelling stays, and the overwrite mode decides the content.
TEST_P(OneFileTwice, IsWrittenAsUnzipWritesThemInTurn)
{
    const auto& c = GetParam();
    EXPECT_EQ(unpack({file("a/WIN.INI", "first"), file(c.junkPaths ? "b/win.ini" : "a/win.ini", "second")}, c.overwrite,
                     {}, true, "C:\\", c.junkPaths),
              0)
        << err.str();
    EXPECT_EQ(treeOf(m.driveC()), (c.junkPaths ? Names {"WIN.INI"} : Names {"a/", "a/WIN.INI"}));
    EXPECT_EQ(readBytes(m.driveC() / (c.junkPaths ? "WIN.INI" : "a/WIN.INI")), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Table, OneFileTwice,
                         ::testing::Values(TwiceCase {"ReplacedOtherCase", Overwrite::Always, false, "second"},
                                           TwiceCase {"KeptOtherCase", Overwrite::Never, false, "first"},
                                           TwiceCase {"ReplacedJunked", Overwrite::Always, true, "second"},
                                           TwiceCase {"KeptJunked", Overwrite::Never, true, "first"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Unpacking, AFileGetsTheAttributesAndTheTimeItsEntryStores)
{
    // Mode 0444 has no write bits, so the file reads back as ReadOnly even though only Hidden and
    // System are set among the DOS bits.
    RawEntry msdos = file("MSDOS.SYS", "[Paths]", 0100444u << 16 | attributes::Hidden | attributes::System);
    RawEntry plain = file("plain.txt", "plain");
    EXPECT_EQ(unpack({msdos, plain}, Overwrite::Always), 0) << err.str();

    EXPECT_EQ(readHostAttributes(m.driveC() / "MSDOS.SYS"),
              attributes::ReadOnly | attributes::Hidden | attributes::System);
    EXPECT_EQ(readHostAttributes(m.driveC() / "plain.txt"), attributes::Normal);
    // The entries hold the DOS date 1980-01-01 00:00, in local time.
    std::tm stored {};
    stored.tm_year = 80;
    stored.tm_mday = 1;
    stored.tm_isdst = -1;
    struct stat st {};
    ASSERT_EQ(::stat((m.driveC() / "plain.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, std::mktime(&stored));
}

// The existing WINDOWS folder keeps its Archive bit and gains Hidden but not ReadOnly. The newly
// made Secret folder gets only System besides Directory.
TEST_F(Unpacking, AFolderEntryAddsItsHiddenAndSystemBitsButNeverReadOnly)
{
    fs::create_directories(m.driveC() / "WINDOWS");
    writeHostAttributes(m.driveC() / "WINDOWS", attributes::Archive);
    EXPECT_EQ(unpack({folder("WINDOWS/", attributes::Hidden | attributes::ReadOnly),
                      folder("WINDOWS/Secret/", attributes::System), file("WINDOWS/Secret/a.url", "a")},
                     Overwrite::Always),
              0)
        << err.str();

    EXPECT_EQ(readHostAttributes(m.driveC() / "WINDOWS"),
              attributes::Directory | attributes::Hidden | attributes::Archive);
    EXPECT_EQ(readHostAttributes(m.driveC() / "WINDOWS" / "Secret"), attributes::Directory | attributes::System);
    EXPECT_EQ(readBytes(m.driveC() / "WINDOWS" / "Secret" / "a.url"), "a");
}

// Because "windows" already exists, the entry's "WINDOWS" resolves to it without a "creating"
// line. Only the two missing folders are announced, parents first, and then the file is announced.
TEST_F(Unpacking, SaysWhatItCreatesAndWritesUnlessQuiet)
{
    m.put("windows/keep.ini");

    EXPECT_EQ(unpack({file("WINDOWS/Favorites/Links/Site.url", "site")}, Overwrite::Always, {}, false), 0);

    EXPECT_EQ(out.str(), "   creating: C:\\windows\\Favorites\\\n"
                         "   creating: C:\\windows\\Favorites\\Links\\\n"
                         "  inflating: C:\\windows\\Favorites\\Links\\Site.url\n");
}

// Below a host folder, names are not matched regardless of case. "WINDOWS" is made beside the
// existing "windows", and old.url stays where it was.
TEST_F(Unpacking, PlacesBelowAHostFolderAsItIs)
{
    TempDir host;
    writeBytes(host.path() / "windows" / "old.url", "old");

    EXPECT_EQ(unpack({file("WINDOWS/Favorites/Site.url", "site")}, Overwrite::Always, {}, true, host.path().string()),
              0)
        << err.str();

    EXPECT_EQ(readBytes(host.path() / "WINDOWS" / "Favorites" / "Site.url"), "site");
    EXPECT_EQ(readBytes(host.path() / "windows" / "old.url"), "old");
}

TEST_F(Unpacking, MakesNoLinkNorAnythingElseThatIsNoFileOrFolder)
{
    TempDir elsewhere;
    writeBytes(elsewhere.path() / "secret.txt", "secret");
    // Mode 0120777 marks a symbolic link whose content is its target path, and 010644 marks a
    // FIFO. Both are refused with a Warning and named in err, while plain.txt is still written and
    // the target file is left as it was.
    RawEntry link = file("link.txt", (elsewhere.path() / "secret.txt").string(), 0120777u << 16);
    RawEntry fifo = file("fifo", "", 010644u << 16);

    EXPECT_EQ(unpack({link, fifo, file("plain.txt", "plain")}, Overwrite::Always), unzip_exit::Warning);

    EXPECT_EQ(treeOf(m.driveC()), Names {"plain.txt"});
    EXPECT_EQ(readBytes(elsewhere.path() / "secret.txt"), "secret");
    EXPECT_THAT(err.str(), HasSubstr("link.txt"));
    EXPECT_THAT(err.str(), HasSubstr("fifo"));
}

// The file Links blocks the folder "links", and the folder news.url blocks the file "News.url".
// Both are kept and reported under their existing C: names; the unrelated other.url is still
// written, and the result is a Warning.
TEST_F(Unpacking, KeepsAFileWhereAFolderShouldGoAndAFolderWhereAFileShouldGo)
{
    m.put("Links", "a file");
    m.put("news.url/inside.txt", "a folder");

    EXPECT_EQ(unpack({file("links/Site.url", "site"), file("News.url", "news"), file("other.url", "other")},
                     Overwrite::Always),
              unzip_exit::Warning);

    EXPECT_EQ(readBytes(m.driveC() / "Links"), "a file");
    EXPECT_EQ(readBytes(m.driveC() / "news.url" / "inside.txt"), "a folder");
    EXPECT_EQ(readBytes(m.driveC() / "other.url"), "other");
    EXPECT_THAT(err.str(), HasSubstr("C:\\Links"));
    EXPECT_THAT(err.str(), HasSubstr("C:\\news.url"));
}

// An entry whose data is damaged: nothing of the archive is placed, and the
// folders made for it are gone again.
TEST_F(Unpacking, DamagedDataPlacesNothing)
{
    // keep.txt is listed first in the archive, but it must still hold "old" after the run, because
    // nothing is placed when any entry fails.
    m.put("temp/keep.txt", "old");
    std::string bytes = vantrel::fuzz::archiveBytes(
        {file("temp/keep.txt", "new one"), file("new/a.txt", "fine"), file("new/deep/b.txt", "damaged data")});
    // The content appears literally in the bytes, so changing its first byte makes the stored data
    // of b.txt no longer match its entry.
    bytes[bytes.find("damaged data")] = 'D';

    EXPECT_EQ(unpackBytes(bytes, Overwrite::Always), unzip_exit::Error);

    EXPECT_EQ(treeOf(m.driveC()), (Names {"temp/", "temp/keep.txt"}));
    EXPECT_EQ(readBytes(m.driveC() / "temp" / "keep.txt"), "old");
    EXPECT_THAT(err.str(), HasSubstr("b.txt"));
}

} // namespace
