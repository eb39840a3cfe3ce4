/*
 * Tests zip.exe and unzip.exe as a command line would run them on a test machine `m`. Each test
 * lays out drive files with `m.put` and `writeHostAttributes`, calls `run` with a DOS-style
 * command line, and then checks the exit code, the output and the archive written under
 * `programs`. `ZipProgram` adds a favorites tree, the entry list that tree should give, and a
 * check that a run printed nothing. Parameter tables cover command lines that must only print
 * usage. The last tests check how names beyond ASCII are marked, stored and extracted under the C
 * locale.
 */
#include "archive_patch.h"
#include "archivers/central_directory.h"
#include "archivers/exit_codes.h"
#include "archiver_programs.h"
#include "platform/file_attributes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using ::testing::HasSubstr;
using vantrel::testing::ArchiverPrograms;
using vantrel::testing::ProgramResult;
using vantrel::testing::writeBytes;
using Names = std::vector<std::string>;

namespace {

// Fixture shared by the zip tests and by the `ZipUsage` table, so each of them starts from the
// same machine and the same `programs` folder.
class ZipProgram : public ArchiverPrograms {
protected:
    // A favorites folder with subfolders, an empty one and a hidden file.
    void putFavorites(const std::string& folder)
    {
        // `m.put` creates a file together with its folders, so these three lines alone give the
        // Links, Channels and Channels/Sub folders.
        m.put(folder + "/News.url");
        m.put(folder + "/Links/Site.url");
        m.put(folder + "/Channels/Sub/Deep.url");
        // Made with `create_directories` because `m.put` only ever makes files; the expected list
        // has an `Empty/` entry, so a folder with no files must still be packed.
        fs::create_directories(m.driveC() / folder / "Empty");
        // This file is hidden on the host, and `favoritesEntries` leaves it out, so a plain `-r`
        // run must skip hidden files.
        writeHostAttributes(m.put(folder + "/desktop.ini"), attributes::Hidden);
    }

    // Entry names have no drive letter, and folders end in '/'. The names are in byte order,
    // because `EXPECT_EQ` compares the vectors element by element with what `entriesOf` returns.
    static Names favoritesEntries(const std::string& folder)
    {
        return {folder + "/",
                folder + "/Channels/",
                folder + "/Channels/Sub/",
                folder + "/Channels/Sub/Deep.url",
                folder + "/Empty/",
                folder + "/Links/",
                folder + "/Links/Site.url",
                folder + "/News.url"};
    }

    // `-q` runs must write nothing at all; `r.err` is streamed with the exit-code failure so a
    // wrong code shows its cause.
    static void expectSilentSuccess(const ProgramResult& r)
    {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
};

// `win.ini` sits beside the packed folder and must stay out, so only the named folder is walked.
TEST_F(ZipProgram, QurPacksAFavoritesFolderWithoutDriveOrHiddenFiles)
{
    putFavorites("WINDOWS/Favorites");
    m.put("WINDOWS/win.ini");

    // The raw string keeps each backslash as a single character, exactly as a DOS command line
    // would pass it.
    const ProgramResult r = run(R"(zip.exe -qur Config1f.vtz C:\WINDOWS\Favorites)");

    expectSilentSuccess(r);
    EXPECT_EQ(entriesOf(programs / "Config1f.vtz"), favoritesEntries("WINDOWS/Favorites"));
}

// The quoted path with a blank must reach zip.exe as one argument; split at the blank it would
// name two folders that do not exist.
TEST_F(ZipProgram, QurPacksAQuotedFolderWithBlanksWhole)
{
    putFavorites("Program Files/My Favorites");
    m.put("Program Files/other.txt");

    const ProgramResult r = run(R"(zip.exe -qur Config1f.vtz "C:\Program Files\My Favorites")");

    expectSilentSuccess(r);
    EXPECT_EQ(entriesOf(programs / "Config1f.vtz"), favoritesEntries("Program Files/My Favorites"));
}

// With `*.*` and `-S`, hidden and system files in the folder are packed, but `sub/inner.txt` and
// the file outside the folder are not. The expected list puts upper-case names first because that
// is byte order.
TEST_F(ZipProgram, GqouSPacksEveryFileOfTheStagingFolderAndNoSubfolder)
{
    for (const char* name : {"win.ini", "README", "autoexec.bat"})
        m.put(std::string("temp/vantrel/") + name);
    writeHostAttributes(m.put("temp/vantrel/MSDOS.SYS"),
                        attributes::ReadOnly | attributes::Hidden | attributes::System);
    writeHostAttributes(m.put("temp/vantrel/hidden.txt"), attributes::Hidden);
    m.put("temp/vantrel/sub/inner.txt");
    m.put("temp/outside.txt");

    const ProgramResult r = run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)");

    expectSilentSuccess(r);
    EXPECT_EQ(entriesOf(programs / "Config1.vtz"),
              (Names {"temp/vantrel/MSDOS.SYS", "temp/vantrel/README", "temp/vantrel/autoexec.bat",
                      "temp/vantrel/hidden.txt", "temp/vantrel/win.ini"}));
}

// A `D:` file and a `C:` file go into one archive, each stored relative to its own drive root.
TEST_F(ZipProgram, FilesOnTwoDrivesLandInOneArchive)
{
    m.put("autoexec.bat");
    const fs::path d = m.addDrive('d');
    writeBytes(d / "data" / "notes.txt", "x");

    const ProgramResult r = run(R"(zip.exe -q Both.vtz C:\AUTOEXEC.BAT d:\data\notes.txt)");

    expectSilentSuccess(r);
    EXPECT_EQ(entriesOf(programs / "Both.vtz"), (Names {"autoexec.bat", "data/notes.txt"}));
}

// The first run packs both files. The second run uses `-u`, where `C:` has nothing newer, and must
// still refresh the changed file on `D:`.
TEST_F(ZipProgram, AnUpdateWithNothingNewOnOneDriveStillPacksTheOther)
{
    m.put("autoexec.bat", "unchanged");
    const fs::path d = m.addDrive('d');
    writeBytes(d / "data" / "notes.txt", "first");
    expectSilentSuccess(run(R"(zip.exe -q Both.vtz C:\AUTOEXEC.BAT d:\data\notes.txt)"));

    writeBytes(d / "data" / "notes.txt", "second and longer");
    // Moving the time an hour ahead makes the rewritten file plainly newer than its stored copy,
    // even if both writes fall within the same timestamp step.
    fs::last_write_time(d / "data" / "notes.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
    const ProgramResult r = run(R"(zip.exe -qu Both.vtz C:\AUTOEXEC.BAT d:\data\notes.txt)");

    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The host's own unzip reads the archive back, so the check does not rely on the emulated
    // tools.
    const auto unzip = vantrel::platform::findOnPath("unzip");
    const ProgramResult content
        = vantrel::testing::runProgram(unzip.value(), {"-p", (programs / "Both.vtz").string(), "data/notes.txt"});
    EXPECT_EQ(content.out, "second and longer") << "drive D: was packed although C: had nothing new";
}

// A name that matches nothing only gives a warning: the exit code stays 0 and the other names are
// still packed.
TEST_F(ZipProgram, WarnsOfANameThatMatchesNothingAndPacksTheRest)
{
    m.put("config.sys");

    const ProgramResult r = run(R"(zip.exe -q Some.vtz C:\nothere.txt C:\config.sys)");

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "zip warning: name not matched: C:\\nothere.txt\n");
    EXPECT_EQ(entriesOf(programs / "Some.vtz"), Names {"config.sys"});
}

// The folder exists but holds no file, so the pattern matches nothing. The test expects the
// NothingToDo code, the unmatched pattern on stderr, and no archive file at all.
TEST_F(ZipProgram, NothingToPackIsZipsNothingToDo)
{
    fs::create_directories(m.driveC() / "temp" / "vantrel");

    const ProgramResult r = run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)");

    EXPECT_EQ(r.exitCode, vantrel::archivers::zip_exit::NothingToDo);
    EXPECT_THAT(r.err, HasSubstr("name not matched: c:\\temp\\vantrel\\*.*"));
    EXPECT_FALSE(fs::exists(programs / "Config1.vtz"));
}

// One bad command line: `name` becomes the test's name suffix, and `line` is what `run` receives.
struct BadZipLine {
    const char* name;
    const char* line;
};

class ZipUsage : public ZipProgram, public ::testing::WithParamInterface<BadZipLine> {};

// `treeOf(programs)` must stay empty, so a usage error must not leave even a partly written
// archive or a scratch file behind.
TEST_P(ZipUsage, GivesTheUsageLineAndTouchesNothing)
{
    m.put("temp/vantrel/win.ini");
    const ProgramResult r = run(GetParam().line);
    EXPECT_EQ(r.exitCode, vantrel::archivers::zip_exit::Usage);
    EXPECT_THAT(r.err, HasSubstr("usage: zip.exe"));
    EXPECT_EQ(treeOf(programs), Names {});
}

// The name generator gives each case a readable suffix; gtest accepts only letters, digits and
// underscores there, which these names keep.
INSTANTIATE_TEST_SUITE_P(Table, ZipUsage,
                         ::testing::Values(BadZipLine {"UnknownOption",
                                                       R"(zip.exe -qx Config1.vtz c:\temp\vantrel\*.*)"},
                                           BadZipLine {"NameListFromInput", R"(zip.exe -@ Config1.vtz)"},
                                           BadZipLine {"NoArchive", "zip.exe -gqouS"}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace

namespace {

// Names beyond ASCII: zip.exe marks them as UTF-8 (general purpose bit 11,
// in the central directory and the local header), ASCII names stay as they
// are; an unzip in another locale then shows them as they are.
TEST_F(ZipProgram, MarksNamesBeyondAsciiAsUtf8)
{
    // Under the C locale, no tool can get the name's letters from the locale, so the UTF-8 mark is
    // the only thing that carries them.
    vantrel::testing::ScopedEnv locale("LC_ALL", "C");
    // The literal is split in two so that the `\xBC` escape stops there; otherwise the following
    // 'c', being a hex digit, would join the escape.
    m.put("temp/vantrel/B\xC3\xBC"
          "cher.txt",
          "books");
    m.put("temp/vantrel/plain.txt", "plain");

    expectSilentSuccess(run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)"));

    const fs::path archive = programs / "Config1.vtz";
    const auto records = vantrel::archivers::readRawDirectory(archive);
    ASSERT_EQ(records.size(), 2u);
    std::map<std::string, std::uint16_t> flags;
    const std::string bytes = vantrel::testing::readBytes(archive);
    for (const auto& record : records) {
        flags[record.name] = record.flags;
        // Each local header says the same as its record.
        const auto at = record.localHeader;
        // In the ZIP local file header, the general purpose flags come after the 4-byte signature
        // and the 2-byte "version needed", so they are at offsets 6 and 7, low byte first.
        const unsigned local
            = static_cast<unsigned char>(bytes[at + 6]) | static_cast<unsigned char>(bytes[at + 7]) << 8;
        // Bit 11 (0x0800) is the ZIP flag that marks a name as UTF-8; the local header and the
        // central record must agree on it.
        EXPECT_EQ(local & 0x0800, record.flags & 0x0800) << record.name;
    }
    EXPECT_EQ(flags.at("temp/vantrel/B\xC3\xBC"
                       "cher.txt")
                  & 0x0800,
              0x0800);
    EXPECT_EQ(flags.at("temp/vantrel/plain.txt") & 0x0800, 0);
    // `unzip -tqq` checks every entry quietly; exit code 0 means the archive reads back whole.
    EXPECT_EQ(vantrel::testing::runProgram(findOnPath("unzip").value(), {"-tqq", archive.string()}).exitCode, 0)
        << "the archive is whole";
    // `-Z1` lists only names. The test expects the host unzip, in the C locale, to show the marked
    // name with a `#U00fc` escape.
    const auto listed = vantrel::testing::runProgram(findOnPath("unzip").value(), {"-Z1", archive.string()});
    EXPECT_THAT(listed.out, HasSubstr("B#U00fccher.txt")) << "an unzip in the C locale knows the name's letters";
}

// unzip.exe reads marked names and the unmarked ones of older archives
// alike, whatever the locale it is started in.
class UnzipNames : public ArchiverPrograms, public ::testing::WithParamInterface<bool> {};

// `marked` picks between an archive that `markUtf8` flags afterwards and the unflagged one the
// host zip wrote, which stands for an older archive.
TEST_P(UnzipNames, BeyondAsciiComeOutAsTheyWereStored)
{
    const bool marked = GetParam();
    vantrel::testing::TempDir source;
    // The host zip runs inside `source`, so the archive stores the bare file name with no folder
    // part.
    writeBytes(source.path()
                   / "B\xC3\xBC"
                     "cher.txt",
               "books");
    const fs::path archive = programs / "Config1.vtz";
    ASSERT_EQ(vantrel::testing::runProgram(findOnPath("zip").value(),
                                           {"-q", archive.string(),
                                            "B\xC3\xBC"
                                            "cher.txt"},
                                           source.path())
                  .exitCode,
              0);
    if (marked)
        vantrel::testing::markUtf8(archive);
    // The C locale is set only after the host zip has run, so only the extraction runs without a
    // UTF-8 locale.
    vantrel::testing::ScopedEnv locale("LC_ALL", "C");

    // `-j` drops stored folders, `-o` overwrites without asking, and `-d` picks the target folder;
    // only the one file may then appear there.
    const ProgramResult r = run(R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)");

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(treeOf(m.driveC() / "temp" / "vantrel"), Names {"B\xC3\xBC"
                                                              "cher.txt"});
}

// Both archive kinds must come out with the same name.
INSTANTIATE_TEST_SUITE_P(Archives, UnzipNames, ::testing::Values(true, false),
                         [](const auto& c) { return std::string(c.param ? "Marked" : "Unmarked"); });

} // namespace
