/*
 * Runs the test machine's unzip.exe and zip.exe on DOS command lines and checks their exit codes,
 * output, the tree left on drive C: and any scratch files left behind. The UnzipProgram fixture
 * builds archives in two ways: pack uses the host's zip on real files, and packRaw patches entry
 * names into the archive bytes, so names the host zip would refuse to store can be tested.
 * scratchLeft walks the whole drive for names that isScratchName accepts. Parameterised suites
 * cover extraction into a staging folder or a drive root, archives with entries outside the
 * target, broken archives, bad command lines, cleanup of scratch left by killed runs, and a time
 * bound for many entries.
 */
#include "archivers/exit_codes.h"
#include "archivers/scratch_leftovers.h"
#include "archiver_programs.h"
#include "../named_process.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <optional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using ::testing::HasSubstr;
using vantrel::testing::ArchiverPrograms;
using vantrel::testing::ProgramResult;
using vantrel::testing::readBytes;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;
using Names = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, std::string>>; // stored name, content

namespace {

// Counts newline characters only, so a last line without '\n' is not counted: "a\nb" gives 1 and
// "a\n" also gives 1. Tests use it to require an exact number of error lines.
std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Adds archive building and a drive-wide scratch search to ArchiverPrograms. Archives are written
// to programs / archive, and the command lines below name them without a folder.
class UnzipProgram : public ArchiverPrograms {
protected:
    // Packs files under their stored names with the host zip.
    void pack(const std::string& archive, const Entries& entries, const Names& emptyFolders = {})
    {
        // Entries are written into a temporary folder, and zip runs from there, so each is stored
        // under the relative name given, such as temp/vantrel/win.ini.
        TempDir source;
        Names names;
        for (const auto& [name, content] : entries) {
            writeBytes(source.path() / name, content);
            names.push_back(name);
        }
        // An empty folder is stored only if it exists on disk. Its name goes to zip as the caller
        // wrote it, trailing slash included, as in "WINDOWS/Favorites/Empty/".
        for (const auto& folder : emptyFolders) {
            fs::create_directories(source.path() / folder);
            names.push_back(folder);
        }
        packFrom(source.path(), archive, names);
    }

    // An archive holding names the host zip would never store (absolute,
    // "..", a drive): packed under stand-ins of the same length, which are
    // then written over in the local and the central header.
    void packRaw(const std::string& archive, const Names& names)
    {
        TempDir source;
        Names standIns;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The placeholder name has the same length as the wanted one, so writing over it
            // changes no length field or offset in the archive. Its first letter, 'A' plus the
            // index, makes each one distinct, so each search below hits only its own entry.
            std::string standIn(names[i].size(), 'Z');
            standIn[0] = static_cast<char>('A' + i);
            writeBytes(source.path() / standIn, "content");
            standIns.push_back(standIn);
        }
        packFrom(source.path(), archive, standIns);
        // The archive is patched as raw bytes. Each entry's name appears once in its local header
        // and once in the central directory.
        std::string bytes = readBytes(programs / archive);
        for (std::size_t i = 0; i < names.size(); ++i) {
            int replaced = 0;
            // The search resumes at the replaced position. The bytes there now spell the new name,
            // so the same hit is not found again.
            for (auto at = bytes.find(standIns[i]); at != std::string::npos; at = bytes.find(standIns[i], at)) {
                bytes.replace(at, names[i].size(), names[i]);
                ++replaced;
            }
            // Exactly two hits are required. Fewer means a header was not found; more means the
            // name also matched bytes that are not a name field, which the patch would corrupt.
            ASSERT_EQ(replaced, 2) << names[i];
        }
        writeBytes(programs / archive, bytes);
    }

    // Scratch files anywhere on the drive.
    std::vector<std::string> scratchLeft() const
    {
        Names left;
        // Walks all of drive C: recursively, so scratch left in any folder is reported by its full
        // host path, not only scratch in the target folder.
        for (const auto& entry : fs::recursive_directory_iterator(m.driveC())) {
            if (vantrel::archivers::isScratchName(entry.path().filename().string()))
                left.push_back(entry.path().string());
        }
        return left;
    }

private:
    void packFrom(const fs::path& source, const std::string& archive, Names names)
    {
        // The options and the archive path are put in front of the names: -q for quiet and -0 to
        // store entries without compression.
        names.insert(names.begin(), {"-q", "-0", (programs / archive).string()});
        // If findOnPath finds no zip, .value() throws, so the test fails instead of packing
        // nothing.
        const ProgramResult packed = vantrel::testing::runProgram(findOnPath("zip").value(), names, source);
        // An ASSERT in a void helper returns only from the helper. The calling test goes on, but
        // it is already marked failed.
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
    }
};

TEST_F(UnzipProgram, JqoWritesEveryFileStraightIntoTheStagingFolder)
{
    pack("Config1.vtz",
         {{"temp/vantrel/win.ini", "new win"}, {"WINDOWS/SYSTEM.INI", "new system"}, {"MSDOS.SYS", "msdos"}});
    // The old file has upper-case spelling while the archive stores win.ini, so a case-blind match
    // is needed to avoid two files.
    m.put("temp/vantrel/WIN.INI", "old win");

    const ProgramResult r = run(R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)");

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(treeOf(m.driveC() / "temp" / "vantrel"), (Names {"MSDOS.SYS", "SYSTEM.INI", "WIN.INI"}))
        << "the existing file of other case is replaced, not doubled";
    EXPECT_EQ(readBytes(m.driveC() / "temp" / "vantrel" / "WIN.INI"), "new win");
    EXPECT_EQ(readBytes(m.driveC() / "temp" / "vantrel" / "SYSTEM.INI"), "new system");
    EXPECT_EQ(scratchLeft(), Names {});
}

// With -d naming a folder that does not exist, the run creates it. The file keeps the archive's
// spelling, win.ini.
TEST_F(UnzipProgram, JqoMakesAMissingStagingFolder)
{
    pack("Config1.vtz", {{"temp/vantrel/win.ini", "win"}});

    const ProgramResult r = run(R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)");

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(treeOf(m.driveC() / "temp"), (Names {"vantrel/", "vantrel/win.ini"}));
}

// Shared archive for the drive-root tests: two files in nested folders plus one empty folder,
// extracted with their folders kept. The parameter is the -d form, either glued to the path or
// separate.
class UnzipToDriveRoot : public UnzipProgram, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        pack("Config1f.vtz",
             {{"WINDOWS/Favorites/Links/Site.url", "new site"}, {"WINDOWS/Favorites/Channels/Deep.url", "deep"}},
             {"WINDOWS/Favorites/Empty/"});
    }
};

TEST_P(UnzipToDriveRoot, PutsEntriesIntoTheExistingFolderOfOtherCase)
{
    // The drive already holds the folders in lower case while the archive stores
    // WINDOWS/Favorites, so the run must reuse them. keep.url checks that files the archive does
    // not name survive.
    m.put("windows/favorites/Links/Site.url", "old site");
    m.put("windows/favorites/keep.url", "keep");

    const ProgramResult r = run(std::string("unzip.exe -o Config1f.vtz ") + GetParam());

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The output names the folders as they exist on the drive, lower-case windows\favorites with
    // DOS separators, not the archive's spelling.
    EXPECT_THAT(r.out, HasSubstr("  inflating: C:\\windows\\favorites\\Links\\Site.url\n"));
    EXPECT_THAT(r.out, HasSubstr("  inflating: C:\\windows\\favorites\\Channels\\Deep.url\n"));
    EXPECT_EQ(treeOf(m.driveC() / "windows"),
              (Names {"favorites/", "favorites/Channels/", "favorites/Channels/Deep.url", "favorites/Empty/",
                      "favorites/Links/", "favorites/Links/Site.url", "favorites/keep.url"}));
    EXPECT_FALSE(fs::exists(m.driveC() / "WINDOWS")) << "no second folder differing only in case";
    EXPECT_EQ(readBytes(m.driveC() / "windows" / "favorites" / "Links" / "Site.url"), "new site");
    EXPECT_EQ(scratchLeft(), Names {});
}

// With nothing on the drive, every folder is created in the archive's own spelling,
// WINDOWS/Favorites, including the empty one.
TEST_P(UnzipToDriveRoot, RebuildsAFolderThatIsGone)
{
    const ProgramResult r = run(std::string("unzip.exe -o Config1f.vtz ") + GetParam());

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(treeOf(m.driveC() / "WINDOWS"),
              (Names {"Favorites/", "Favorites/Channels/", "Favorites/Channels/Deep.url", "Favorites/Empty/",
                      "Favorites/Links/", "Favorites/Links/Site.url"}));
}

INSTANTIATE_TEST_SUITE_P(FolderForms, UnzipToDriveRoot, ::testing::Values(R"(-dC:\)", R"(-d C:\)"),
                         [](const auto& c) { return c.index == 0 ? std::string("Glued") : std::string("Separate"); });

// One archive the run must refuse. It holds the test name, the command line to run and the entries
// that must each be reported. A good.txt entry is added next to them, so the refusal must cover
// the whole archive.
struct RefusedArchive {
    const char* name;
    const char* commandLine;
    Names badEntries;
};

class UnzipRefuses : public UnzipProgram, public ::testing::WithParamInterface<RefusedArchive> {};

// Every bad entry gives exactly one stderr line naming it, the exit code is Severe, and the drive
// tree stays as it was, so good.txt is not written either.
TEST_P(UnzipRefuses, AnArchiveWithAnEntryOutsideTheTargetAndWritesNothing)
{
    const auto& c = GetParam();
    Names names = c.badEntries;
    names.emplace_back("good.txt");
    packRaw("Bad.vtz", names);
    // The tree is taken after packing, so only changes made by the run count.
    const Names before = treeOf(m.driveC());

    const ProgramResult r = run(c.commandLine);

    EXPECT_EQ(r.exitCode, vantrel::archivers::unzip_exit::Severe);
    EXPECT_EQ(lineCount(r.err), c.badEntries.size()) << r.err;
    for (const auto& bad : c.badEntries)
        EXPECT_THAT(r.err, HasSubstr(bad));
    EXPECT_EQ(treeOf(m.driveC()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnzipRefuses,
    ::testing::Values(
        RefusedArchive {"DotDot", R"(unzip.exe -o Bad.vtz -dC:\temp\target)", {"../evil.txt"}},
        RefusedArchive {"DotDotBelowAFolder", R"(unzip.exe -o Bad.vtz -dC:\temp\target)", {"a/../../evil.txt"}},
        RefusedArchive {"DotDotWithBackslashes", R"(unzip.exe -o Bad.vtz -dC:\temp\target)", {"a\\..\\..\\evil.txt"}},
        RefusedArchive {"Absolute", R"(unzip.exe -o Bad.vtz -dC:\temp\target)", {"/tmp/evil.txt"}},
        RefusedArchive {"AbsoluteWithBackslash", R"(unzip.exe -o Bad.vtz -dC:\temp\target)", {"\\tmp\\evil.txt"}},
        RefusedArchive {"Drive", R"(unzip.exe -o Bad.vtz -dC:\temp\target)", {"C:/evil.txt"}},
        RefusedArchive {"TwoBadEntries", R"(unzip.exe -o Bad.vtz -dC:\temp\target)", {"../one.txt", "/two.txt"}},
        RefusedArchive {"JunkedDotDot", R"(unzip.exe -jqo Bad.vtz -d c:\temp\target\)", {"sub/.."}},
        RefusedArchive {"JunkedEmptyName", R"(unzip.exe -jqo Bad.vtz -d c:\temp\target\)", {"sub\\"}}),
    [](const auto& c) { return std::string(c.param.name); });

// Neither program runs a host archiver: a zip or unzip on PATH that would
// log its runs is never started.
class NoHostArchiver : public UnzipProgram, public ::testing::WithParamInterface<const char*> {};

// Scripts named zip and unzip that append their command line to runs.log are placed first on PATH.
// If either program started one, the log would exist. When PATH is unset, /usr/bin:/bin is
// searched after them.
TEST_P(NoHostArchiver, IsStarted)
{
    TempDir bin;
    const fs::path log = bin.path() / "runs.log";
    for (const char* name : {"zip", "unzip"}) {
        writeBytes(bin.path() / name, "#!/bin/sh\necho \"$0 $*\" >> '" + log.string() + "'\nexit 0\n");
        // Owner execute permission is added so PATH lookup can start the scripts.
        fs::permissions(bin.path() / name, fs::perms::owner_exec, fs::perm_options::add);
    }
    pack("Config1.vtz", {{"temp/vantrel/win.ini", "win"}, {"MSDOS.SYS", "msdos"}});
    m.put("temp/vantrel/system.ini", "system");
    const char* path = std::getenv("PATH");
    vantrel::testing::ScopedEnv searched("PATH", bin.path().string() + ":" + (path ? path : "/usr/bin:/bin"));

    const ProgramResult r = run(GetParam());

    EXPECT_EQ(r.exitCode, 0) << r.err;
    // If the log exists, the message shows its contents, naming each host run that happened.
    EXPECT_FALSE(fs::exists(log)) << readBytes(log);
}

// Both unzip forms and the zip line are checked. The cases are named Line0 to Line2 by index.
INSTANTIATE_TEST_SUITE_P(Table, NoHostArchiver,
                         ::testing::Values(R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)",
                                           R"(unzip.exe -o Config1.vtz -dC:\)",
                                           R"(zip.exe -gqouS Config2.vtz c:\temp\vantrel\*.*)"),
                         [](const auto& c) { return "Line" + std::to_string(c.index); });

// make builds the file at archive, given wholeArchive, a valid archive to copy from or cut.
// exitCode is what the run must return.
struct BrokenArchive {
    const char* name;
    std::function<void(const fs::path& archive, const fs::path& wholeArchive)> make;
    int exitCode;
};

class UnzipBroken : public UnzipProgram, public ::testing::WithParamInterface<BrokenArchive> {};

// Whole.vtz holds one stored 4000-byte entry, so a 200-byte prefix ends well inside the entry's
// data. It is built first so make can cut it or prefix it.
TEST_P(UnzipBroken, GivesOneLineAndCreatesNothing)
{
    pack("Whole.vtz", {{"temp/vantrel/win.ini", std::string(4000, 'w')}});
    // For the Missing case, make does nothing, so Config1.vtz is absent.
    GetParam().make(programs / "Config1.vtz", programs / "Whole.vtz");
    const Names before = treeOf(m.driveC());

    const ProgramResult r = run(R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)");

    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    // Exactly one stderr line, and it must name the archive.
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Config1.vtz"));
    EXPECT_EQ(treeOf(m.driveC()), before);
}

// Missing, plain text, a cut-off archive, a folder and a fifo all expect 9. A run that opened the
// fifo for reading would wait for a writer, so that case only finishes if the path is rejected
// without reading it.
INSTANTIATE_TEST_SUITE_P(
    Table, UnzipBroken,
    ::testing::Values(
        BrokenArchive {"Missing", [](const fs::path&, const fs::path&) {}, 9},
        BrokenArchive {"NoArchiveAtAll",
                       [](const fs::path& a, const fs::path&) { writeBytes(a, "just some text\r\n"); }, 9},
        BrokenArchive {"CutShort",
                       [](const fs::path& a, const fs::path& whole) { writeBytes(a, readBytes(whole).substr(0, 200)); },
                       9},
        BrokenArchive {"AFolder", [](const fs::path& a, const fs::path&) { fs::create_directory(a); }, 9},
        BrokenArchive {"AFifo", [](const fs::path& a, const fs::path&) { ::mkfifo(a.c_str(), 0600); }, 9},
        // A self-extractor's stub before the archive: its offsets no longer
        // say where its records are, and libzip, the one reader, refuses it.
        BrokenArchive {"BytesInFront",
                       [](const fs::path& a, const fs::path& whole) {
                           writeBytes(a, "MZ stub of a self-extractor" + readBytes(whole));
                       },
                       vantrel::archivers::unzip_exit::NotFound}),
    [](const auto& c) { return std::string(c.param.name); });

struct BadUnzipLine {
    const char* name;
    const char* line;
};

class UnzipUsage : public UnzipProgram, public ::testing::WithParamInterface<BadUnzipLine> {};

// The archive exists, so the failure comes from the command line itself: the usage text on stderr,
// exit Usage, and an unchanged drive.
TEST_P(UnzipUsage, GivesTheUsageLineAndWritesNothing)
{
    pack("Config1.vtz", {{"win.ini", "win"}});
    const Names before = treeOf(m.driveC());
    const ProgramResult r = run(GetParam().line);
    EXPECT_EQ(r.exitCode, vantrel::archivers::unzip_exit::Usage);
    EXPECT_THAT(r.err, HasSubstr("usage: unzip.exe"));
    EXPECT_EQ(treeOf(m.driveC()), before);
}

// Covers an unknown option x, the -Z1 listing mode, -d with no folder, member names after the
// archive, and no archive at all.
INSTANTIATE_TEST_SUITE_P(Table, UnzipUsage,
                         ::testing::Values(BadUnzipLine {"UnknownOption",
                                                         R"(unzip.exe -jqx Config1.vtz -d c:\temp\vantrel\)"},
                                           BadUnzipLine {"ZipInfoMode", "unzip.exe -Z1 Config1.vtz"},
                                           BadUnzipLine {"FolderMissing", "unzip.exe -o Config1.vtz -d"},
                                           BadUnzipLine {"MemberNames", "unzip.exe -o Config1.vtz win.ini"},
                                           BadUnzipLine {"NoArchive", "unzip.exe -o"}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace

namespace {

// What killed runs left: scratch files beside the files they were writing,
// named after them with the tag of the program and its process id, and the
// folders an older unzip.exe extracted into at a drive's root. A run removes
// those in the folders it works in whose process is gone, and nothing that
// is not named so, nor what a link leads to.
struct ScratchCase {
    const char* name;
    // Who holds the id written into the name: a process that has ended, a live process named
    // unzip.exe or zip.exe, a live process of another program, or no id in the name at all.
    enum Owner { Ended, LiveUnzip, LiveZip, LiveOtherProgram, NoOwner } owner;
    // What is placed: a file, a folder holding a half-extracted tree, or a link to a host folder
    // outside the drive.
    enum Kind { File, Folder, LinkOut } kind;
    const char* where; // below C:
    const char* form;  // {pid} stands for the owner's id
    const char* commandLine;
    // Whether the run must have deleted the item.
    bool removed;
};

// Each case runs one of these two lines. The zip cases place their scratch in progs/vantrel1_0,
// next to Config2.vtz.
constexpr const char* kUnzipLine = R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)";
constexpr const char* kZipLine = R"(zip.exe -gqouS Config2.vtz c:\temp\vantrel\*.*)";

class Scratch : public UnzipProgram, public ::testing::WithParamInterface<ScratchCase> {};

// A live owner keeps running through the run. The name is built from form, placed below C:, and
// must be gone after the run exactly when removed is set. A host file outside the drive must stay
// unchanged in every case.
TEST_P(Scratch, LeftByKilledRunsIsRemovedByTheNextRun)
{
    const auto& c = GetParam();
    std::optional<vantrel::testing::NamedProcess> live;
    pid_t owner = 0;
    switch (c.owner) {
    // An id with no running process, as a killed run leaves behind.
    case ScratchCase::Ended: owner = vantrel::testing::endedProcessId(); break;
    case ScratchCase::LiveUnzip:
        live.emplace("unzip.exe", "30");
        owner = live->pid();
        break;
    case ScratchCase::LiveZip:
        live.emplace("zip.exe", "30");
        owner = live->pid();
        break;
    case ScratchCase::LiveOtherProgram:
        // The id is in use, but by a program other than unzip.exe or zip.exe, so the scratch still
        // counts as abandoned.
        live.emplace("sleep", "30");
        owner = live->pid();
        break;
    // owner stays 0, and the form holds no {pid} to replace.
    case ScratchCase::NoOwner: break;
    }
    std::string name = c.form;
    // Only the first {pid} is replaced, and 5 is its length. With id 4321,
    // .win.ini.unzip-{pid}-aB3dE6 becomes .win.ini.unzip-4321-aB3dE6.
    if (const auto at = name.find("{pid}"); at != std::string::npos)
        name.replace(at, 5, std::to_string(owner));
    // A host folder with one file, reachable only through the LinkOut case's link. A removal that
    // followed the link would delete keep.txt.
    TempDir outside;
    writeBytes(outside.path() / "keep.txt", "host file");
    const fs::path scratch = m.driveC() / c.where / name;
    fs::create_directories(scratch.parent_path());
    switch (c.kind) {
    case ScratchCase::File: writeBytes(scratch, std::string(10000, 'h')); break;
    case ScratchCase::Folder: writeBytes(scratch / "WINDOWS" / "Favorites" / "half.url", "half"); break;
    // The link itself carries the scratch name, so only the link may be judged. What it leads to
    // must not be touched.
    case ScratchCase::LinkOut: fs::create_directory_symlink(outside.path(), scratch); break;
    }
    pack("Config1.vtz", {{"temp/vantrel/win.ini", "win"}});
    m.put("temp/vantrel/system.ini", "system");

    const ProgramResult r = run(c.commandLine);

    EXPECT_EQ(r.exitCode, 0) << r.err;
    // symlink_status looks at the name itself without following a link, so a kept link counts as
    // existing.
    EXPECT_EQ(fs::exists(fs::symlink_status(scratch)), !c.removed) << scratch;
    EXPECT_EQ(readBytes(outside.path() / "keep.txt"), "host file");
}

// NamedAlmostSo lacks the leading dot and WithoutAnId lacks the id, so both are kept.
// OfAnArchiveWhoseIdUnzipTook is removed although a live unzip.exe holds the id, because the name
// carries zip's tag.
INSTANTIATE_TEST_SUITE_P(
    Table, Scratch,
    ::testing::Values(ScratchCase {"BesideAFileOfARunThatEnded", ScratchCase::Ended, ScratchCase::File, "temp/vantrel",
                                   ".win.ini.unzip-{pid}-aB3dE6", kUnzipLine, true},
                      ScratchCase {"BesideAFileOfARunThatStillWorks", ScratchCase::LiveUnzip, ScratchCase::File,
                                   "temp/vantrel", ".win.ini.unzip-{pid}-aB3dE6", kUnzipLine, false},
                      ScratchCase {"WhoseIdAnotherProgramTook", ScratchCase::LiveOtherProgram, ScratchCase::File,
                                   "temp/vantrel", ".win.ini.unzip-{pid}-aB3dE6", kUnzipLine, true},
                      ScratchCase {"OnTheWayToTheTarget", ScratchCase::Ended, ScratchCase::File, "temp",
                                   ".old.txt.unzip-{pid}-aB3dE6", kUnzipLine, true},
                      ScratchCase {"AnOlderFolderAtTheDriveRoot", ScratchCase::Ended, ScratchCase::Folder, "",
                                   ".unzip-{pid}-aB3dE6", kUnzipLine, true},
                      ScratchCase {"AnOlderFolderOfARunThatStillWorks", ScratchCase::LiveUnzip, ScratchCase::Folder, "",
                                   ".unzip-{pid}-aB3dE6", kUnzipLine, false},
                      ScratchCase {"WithoutAnId", ScratchCase::NoOwner, ScratchCase::File, "temp/vantrel",
                                   ".win.ini.unzip-aB3dE6", kUnzipLine, false},
                      ScratchCase {"NamedAlmostSo", ScratchCase::Ended, ScratchCase::File, "temp/vantrel",
                                   "win.ini.unzip-{pid}-aB3dE6", kUnzipLine, false},
                      ScratchCase {"ThatIsALinkOut", ScratchCase::Ended, ScratchCase::LinkOut, "temp/vantrel",
                                   ".win.ini.unzip-{pid}-aB3dE6", kUnzipLine, false},
                      ScratchCase {"OfAnArchiveOfARunThatEnded", ScratchCase::Ended, ScratchCase::File,
                                   "progs/vantrel1_0", ".Config2.vtz.zip-{pid}-aB3dE6", kZipLine, true},
                      ScratchCase {"OfAnArchiveOfARunThatStillWorks", ScratchCase::LiveZip, ScratchCase::File,
                                   "progs/vantrel1_0", ".Config2.vtz.zip-{pid}-aB3dE6", kZipLine, false},
                      ScratchCase {"OfAnArchiveWhoseIdUnzipTook", ScratchCase::LiveUnzip, ScratchCase::File,
                                   "progs/vantrel1_0", ".Config2.vtz.zip-{pid}-aB3dE6", kZipLine, true}),
    [](const auto& c) { return std::string(c.param.name); });

// Many entries into one folder: each target folder is read once, so the
// time grows with the entries, not with their square. The bound is a few
// times what the host's unzip alone takes.
TEST_F(UnzipProgram, ManyEntriesTakeTimeInProportionToThem)
{
    // Enough that reading the folder once per entry would show many times
    // over, few enough that a busy disk does not hold the run up for minutes.
    constexpr int kEntries = 5000;
    // Builds 5000 files in one folder, WINDOWS/Favorites/Links, and packs the whole tree
    // recursively, uncompressed.
    TempDir source;
    const fs::path links = source.path() / "WINDOWS" / "Favorites" / "Links";
    fs::create_directories(links);
    for (int i = 0; i < kEntries; ++i)
        writeBytes(links / ("Site " + std::to_string(i) + ".url"), "[InternetShortcut]");
    ASSERT_EQ(vantrel::testing::runProgram(findOnPath("zip").value(),
                                           {"-q", "-r", "-0", (programs / "Config1f.vtz").string(), "WINDOWS"},
                                           source.path())
                  .exitCode,
              0);
    // An existing folder in lower case, so every entry must be matched to it without regard to
    // case. All 5001 files end up there.
    m.put("windows/favorites/links/old.url", "old");

    // The host's unzip into an empty temporary folder measures a baseline time on this machine and
    // disk.
    TempDir bare;
    const auto bareStart = std::chrono::steady_clock::now();
    ASSERT_EQ(vantrel::testing::runProgram(findOnPath("unzip").value(),
                                           {"-qo", (programs / "Config1f.vtz").string(), "-d", bare.path().string()})
                  .exitCode,
              0);
    const auto bareTime = std::chrono::steady_clock::now() - bareStart;

    const auto start = std::chrono::steady_clock::now();
    const ProgramResult r = run(R"(unzip.exe -qo Config1f.vtz -dC:\)");
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The bound is five times the baseline but never under three seconds, so a very fast baseline
    // does not make the test fail by chance. A 400 ms baseline gives 3 s; a 1 s baseline gives 5
    // s.
    const auto bound = std::max<std::chrono::steady_clock::duration>(5 * bareTime, std::chrono::seconds(3));
    EXPECT_LT(took, bound) << "unzip.exe took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                           << " ms, the host's unzip "
                           << std::chrono::duration_cast<std::chrono::milliseconds>(bareTime).count() << " ms";
    const fs::path placed = m.driveC() / "windows" / "favorites" / "links";
    // kEntries + 1 also counts old.url, which was put there before the run.
    EXPECT_EQ(std::distance(fs::directory_iterator(placed), fs::directory_iterator()), kEntries + 1)
        << "every entry went into the existing folder of other case";
    EXPECT_EQ(scratchLeft(), Names {});
}

} // namespace
