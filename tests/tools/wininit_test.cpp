/*
 * Tests runWininit against a TestMachine. It carries out the [rename] lines of the WININIT.INI in
 * a given Windows folder: each target is replaced by moving its source there, or deleted for a NUL
 * entry. The INI is then kept as WININIT.BAK, so it never runs twice. Exit 0 means every line was
 * done. Exit 1 means some line failed or was refused while the rest went on. Exit 2 means the
 * Windows folder led out of the machine. Further tests cover attributes, name case, entries
 * leading off the machine through host paths or links, moves across file systems, and scratch
 * files left by killed runs.
 */
#include "platform/file_attributes.h"
#include "platform/machine_root.h"
#include "support/run_program.h"
#include "support/test_machine.h"
#include "wininit/wininit.h"
#include "named_process.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using ::testing::HasSubstr;
using vantrel::testing::readBytes;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TestMachine;

namespace {

struct Outcome {
    int code;
    std::string err;
};

class Wininit : public ::testing::Test {
protected:
    // The staged copies differ in case from the targets (Win.ini against WIN.INI), so the tests
    // can show which name survives.
    void SetUp() override
    {
        m.put("WINDOWS/SYSTEM.INI", "old system");
        m.put("WINDOWS/WIN.INI", "old win");
        m.put("temp/vantrel/system.ini", "new system");
        m.put("temp/vantrel/Win.ini", "new win");
        m.put("WINDOWS/TEMP/X.TMP", "junk");
    }

    // Writes the INI, then runs on C:\WINDOWS with standard error captured.
    Outcome run(std::string_view ini)
    {
        m.put("WINDOWS/WININIT.INI", ini);
        std::ostringstream err;
        const int code = vantrel::tools::runWininit(m.machine(), "C:\\WINDOWS", err);
        return {code, err.str()};
    }

public:
    // Public so the check functions of the table cases, which receive a Wininit&, can call them.
    std::string file(std::string_view relative) { return readBytes(m.driveC() / relative); }
    bool there(std::string_view relative) { return fs::exists(m.driveC() / relative); }

protected:
    TestMachine m;
};

TEST_F(Wininit, ReplacesEachTargetByItsStagedCopy)
{
    const Outcome out = run("[rename]\r\n"
                            "C:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n"
                            "C:\\WINDOWS\\Win.ini=C:\\temp\\vantrel\\Win.ini\r\n");
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_EQ(file("WINDOWS/SYSTEM.INI"), "new system");
    EXPECT_EQ(file("WINDOWS/WIN.INI"), "new win") << "the existing name is kept, whatever its case";
    EXPECT_FALSE(there("WINDOWS/Win.ini"));
    EXPECT_FALSE(there("temp/vantrel/system.ini")) << "the source is moved, not copied";
    EXPECT_FALSE(there("WINDOWS/WININIT.INI"));
    // The backup holds the INI's bytes unchanged.
    EXPECT_EQ(file("WINDOWS/WININIT.BAK"), "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n"
                                           "C:\\WINDOWS\\Win.ini=C:\\temp\\vantrel\\Win.ini\r\n");
}

struct EntryCase {
    const char* name;
    const char* ini;
    int code;
    const char* message; // on standard error; "" for none
    // Runs after the common checks to test the files each case touches.
    std::function<void(Wininit&)> check;
};

class WininitEntries : public Wininit, public ::testing::WithParamInterface<EntryCase> {};

// Every case, the empty and failing ones included, must consume WININIT.INI and leave WININIT.BAK.
TEST_P(WininitEntries, AreCarriedOutAsWindowsDoes)
{
    const auto& c = GetParam();
    const Outcome out = run(c.ini);
    EXPECT_EQ(out.code, c.code) << out.err;
    if (std::string_view(c.message).empty()) {
        EXPECT_EQ(out.err, "");
    } else {
        EXPECT_THAT(out.err, HasSubstr(c.message));
    }
    EXPECT_FALSE(there("WINDOWS/WININIT.INI")) << "a processed file never runs twice";
    EXPECT_TRUE(there("WINDOWS/WININIT.BAK"));
    c.check(*this);
}

// A missing source exits 0 with only a note. A folder target, a missing folder and a missing drive
// exit 1 and leave the source staged. In Damaged, the garbage line, a bare '=' and the unclosed
// '[rename' header all stay outside any rename section, so nothing moves.
INSTANTIATE_TEST_SUITE_P(
    Table, WininitEntries,
    ::testing::Values(
        EntryCase {"NulDeletes", "[rename]\r\nNUL=C:\\WINDOWS\\TEMP\\X.TMP\r\n", 0, "",
                   [](Wininit& w) { EXPECT_FALSE(w.there("WINDOWS/TEMP/X.TMP")); }},
        EntryCase {"MissingSourceLeavesTarget", "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\gone.ini\r\n",
                   0, "C:\\temp\\vantrel\\gone.ini is not there",
                   [](Wininit& w) { EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "old system"); }},
        EntryCase {"SectionInOtherCase",
                   "[Rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n[RENAME]\r\n"
                   "NUL=C:\\WINDOWS\\TEMP\\X.TMP\r\n",
                   0, "",
                   [](Wininit& w) {
                       EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "new system");
                       EXPECT_FALSE(w.there("WINDOWS/TEMP/X.TMP"));
                   }},
        EntryCase {"BlanksAroundTheEntry",
                   "[rename]\r\n  C:\\WINDOWS\\system.ini = C:\\temp\\vantrel\\system.ini  \r\n", 0, "",
                   [](Wininit& w) { EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "new system"); }},
        EntryCase {"LfLineEnds", "[rename]\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\n", 0, "",
                   [](Wininit& w) { EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "new system"); }},
        EntryCase {"EmptyFile", "", 0, "", [](Wininit& w) { EXPECT_EQ(w.file("WINDOWS/WININIT.BAK"), ""); }},
        EntryCase {"NoRenameSection", "[CombineVxDs]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n", 1,
                   "section [CombineVxDs] is not carried out",
                   [](Wininit& w) { EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "old system"); }},
        EntryCase {"LineNotUnderstood", "[rename]\r\nthis is no entry\r\nNUL=C:\\WINDOWS\\TEMP\\X.TMP\r\n", 1,
                   "line 2: not understood, left alone: this is no entry",
                   [](Wininit& w) { EXPECT_FALSE(w.there("WINDOWS/TEMP/X.TMP")) << "the other lines are still done"; }},
        EntryCase {"Damaged", "\x01\x02garbage\xff\r\n=\r\n[rename\r\n", 1, "line 1: not in a [rename] section",
                   [](Wininit& w) {
                       EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "old system");
                       EXPECT_EQ(w.file("temp/vantrel/system.ini"), "new system");
                   }},
        EntryCase {"TargetIsAFolder", "[rename]\r\nC:\\WINDOWS\\TEMP=C:\\temp\\vantrel\\system.ini\r\n", 1,
                   "is a folder", [](Wininit& w) { EXPECT_EQ(w.file("temp/vantrel/system.ini"), "new system"); }},
        EntryCase {"TargetFolderMissing", "[rename]\r\nC:\\NOWHERE\\system.ini=C:\\temp\\vantrel\\system.ini\r\n", 1,
                   "Error 76", [](Wininit& w) { EXPECT_EQ(w.file("temp/vantrel/system.ini"), "new system"); }},
        EntryCase {"MissingDrive", "[rename]\r\nQ:\\system.ini=C:\\temp\\vantrel\\system.ini\r\n", 1, "Error 68",
                   [](Wininit& w) { EXPECT_EQ(w.file("temp/vantrel/system.ini"), "new system"); }},
        EntryCase {"CommentsAndEmptyLines", "; written by setup\r\n\r\n[rename]\r\n\r\n; nothing else\r\n", 0, "",
                   [](Wininit&) {}}),
    [](const auto& c) { return std::string(c.param.name); });

// The file moved into place brings its own attributes, System included, rather than keeping the
// target's ReadOnly and Hidden.
TEST_F(Wininit, KeepsTheAttributesOfTheMovedFile)
{
    m.put("temp/vantrel/user.dat", "new hive");
    m.files().setAttributes("C:\\temp\\vantrel\\user.dat",
                            attributes::ReadOnly | attributes::Hidden | attributes::System);
    m.put("WINDOWS/USER.DAT", "old hive");
    m.files().setAttributes("C:\\WINDOWS\\USER.DAT", attributes::ReadOnly | attributes::Hidden);
    const Outcome out = run("[rename]\r\nC:\\WINDOWS\\user.dat=C:\\temp\\vantrel\\user.dat\r\n");
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_EQ(file("WINDOWS/USER.DAT"), "new hive");
    EXPECT_EQ(m.files().attributes("C:\\WINDOWS\\USER.DAT"),
              attributes::ReadOnly | attributes::Hidden | attributes::System);
}

// An old backup in lower case is overwritten under its own name, so no second WININIT.BAK appears
// beside it.
TEST_F(Wininit, ReplacesAnOldBackup)
{
    m.put("WINDOWS/wininit.bak", "from last time");
    const Outcome out = run("[rename]\r\n");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(file("WINDOWS/wininit.bak"), "[rename]\r\n");
    EXPECT_FALSE(there("WINDOWS/WININIT.BAK")) << "no second backup differing only in case";
}

// Without a WININIT.INI the run does nothing: exit 0, no output, no backup, targets untouched.
TEST_F(Wininit, DoesNothingWithoutWininitIni)
{
    std::ostringstream err;
    EXPECT_EQ(vantrel::tools::runWininit(m.machine(), "C:\\WINDOWS", err), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(there("WINDOWS/WININIT.BAK"));
    EXPECT_EQ(file("WINDOWS/SYSTEM.INI"), "old system");
}

// The built Wininit.exe is copied into C:\WINDOWS and run with '/' given as its folder. The test
// expects the INI beside the program to be found and carried out.
TEST(WininitProgram, WorksOnTheWindowsDirectoryItLiesIn)
{
    TestMachine m(TestMachine::Content::Template);
    ScopedEnv machine(kMachineVariable, m.root().string());
    const fs::path windows = m.driveC() / "WINDOWS";
    fs::copy_file(vantrel::testing::programFolder() / "Wininit.exe", windows / "Wininit.exe");
    m.put("temp/vantrel/win.ini", "[windows]\r\nload=restored\r\n");
    m.put("WINDOWS/Wininit.ini", "[rename]\r\nC:\\WINDOWS\\Win.ini=C:\\temp\\vantrel\\win.ini\r\n");

    const auto result = vantrel::testing::runProgram(windows / "Wininit.exe", {}, "/");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readBytes(windows / "WIN.INI"), "[windows]\r\nload=restored\r\n");
    EXPECT_TRUE(fs::exists(windows / "WININIT.BAK"));
}

} // namespace

namespace {

// Lines that name places outside the machine: host paths (here a folder of
// the test, never a system folder), relative paths, and drive paths that
// leave their drive through a link. None of them is carried out; the
// other lines still are.
struct EscapeCase {
    const char* name;
    const char* line; // {out} stands for the outside folder
    // The reason expected after 'refused, ' in the message.
    const char* why;
};

class WininitEscapes : public Wininit, public ::testing::WithParamInterface<EscapeCase> {
protected:
    // linked is a folder link from C: to the outside folder, and WINDOWS\evil.ini a file link to a
    // host file; both are reachable by drive paths.
    void SetUp() override
    {
        Wininit::SetUp();
        vantrel::testing::writeBytes(outside.path() / "victim.txt", "host file");
        vantrel::testing::writeBytes(outside.path() / "secret.txt", "host secret");
        fs::create_directory_symlink(outside.path(), m.driveC() / "linked");
        fs::create_symlink(outside.path() / "victim.txt", m.driveC() / "WINDOWS" / "evil.ini");
    }

    // Names and bytes of the outside folder, compared before and after the run.
    std::map<std::string, std::string> outsideFiles() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(outside.path()))
            files[entry.path().filename().string()] = readBytes(entry.path());
        return files;
    }

    vantrel::testing::TempDir outside;
};

TEST_P(WininitEscapes, AreRefusedAndNothingOutsideTheMachineChanges)
{
    const auto& c = GetParam();
    std::string line = c.line;
    // Replaces every {out}; 5 is its length.
    for (auto at = line.find("{out}"); at != std::string::npos; at = line.find("{out}"))
        line.replace(at, 5, outside.path().string());
    const auto before = outsideFiles();

    // The NUL line after the refused one shows that a refusal does not stop the rest.
    const Outcome out = run("[rename]\r\n" + line + "\r\nNUL=C:\\WINDOWS\\TEMP\\X.TMP\r\n");

    EXPECT_EQ(out.code, 1);
    EXPECT_THAT(out.err, HasSubstr("line 2: " + line + ": refused, " + c.why)) << out.err;
    EXPECT_EQ(outsideFiles(), before);
    EXPECT_EQ(file("WINDOWS/SYSTEM.INI"), "old system");
    EXPECT_EQ(file("temp/vantrel/system.ini"), "new system");
    // The link itself must survive as well as its target.
    EXPECT_TRUE(fs::is_symlink(m.driveC() / "WINDOWS" / "evil.ini"));
    EXPECT_FALSE(there("WINDOWS/TEMP/X.TMP")) << "the lines on the machine are still carried out";
    EXPECT_TRUE(there("WINDOWS/WININIT.BAK"));
}

constexpr const char* kNoPlace = "it names no place on the machine's drives";
constexpr const char* kThroughLink = "it leads out of drive C: through a link";

// A DOS-looking path with a host folder in front still names no drive place, and so does a
// relative target. Case and slash kind do not matter: C:\LINKED and c:/linked both reach the link.
INSTANTIATE_TEST_SUITE_P(
    Table, WininitEscapes,
    ::testing::Values(
        EscapeCase {"HostTarget", "{out}/victim.txt=C:\\temp\\vantrel\\system.ini", kNoPlace},
        EscapeCase {"HostSource", "C:\\WINDOWS\\system.ini={out}/secret.txt", kNoPlace},
        EscapeCase {"HostDelete", "NUL={out}/victim.txt", kNoPlace},
        EscapeCase {"HostFolderOfADrivePath", "{out}\\victim.txt=C:\\temp\\vantrel\\system.ini", kNoPlace},
        EscapeCase {"RelativeTarget", "WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini", kNoPlace},
        EscapeCase {"TargetThroughALinkedFolder", "C:\\linked\\victim.txt=C:\\temp\\vantrel\\system.ini", kThroughLink},
        EscapeCase {"SourceThroughALinkedFolder", "C:\\WINDOWS\\system.ini=C:\\LINKED\\secret.txt", kThroughLink},
        EscapeCase {"DeleteThroughALinkedFolder", "NUL=c:/linked/victim.txt", kThroughLink},
        EscapeCase {"TargetThatIsALinkOut", "C:\\WINDOWS\\evil.ini=C:\\temp\\vantrel\\system.ini", kThroughLink},
        EscapeCase {"DeleteOfALinkOut", "NUL=C:\\WINDOWS\\EVIL.INI", kThroughLink}),
    [](const auto& c) { return std::string(c.param.name); });

// The Windows folder handed to runWininit may itself lead out, as the linked C:\WINOUT or as a
// host path. Either way the run exits 2, the outside INI stays, no backup appears and its NUL line
// is not carried out.
TEST_F(Wininit, LeavesAWininitIniOutsideTheMachineAlone)
{
    vantrel::testing::TempDir outside;
    vantrel::testing::writeBytes(outside.path() / "WININIT.INI", "[rename]\r\nNUL=C:\\WINDOWS\\TEMP\\X.TMP\r\n");
    fs::create_directory_symlink(outside.path(), m.driveC() / "WINOUT");

    for (const std::string& folder : {std::string("C:\\WINOUT"), outside.path().string()}) {
        std::ostringstream err;
        EXPECT_EQ(vantrel::tools::runWininit(m.machine(), folder, err), 2) << folder;
        EXPECT_THAT(err.str(), HasSubstr("is left alone")) << folder;
    }
    EXPECT_TRUE(fs::exists(outside.path() / "WININIT.INI"));
    EXPECT_FALSE(fs::exists(outside.path() / "WININIT.BAK"));
    EXPECT_TRUE(there("WINDOWS/TEMP/X.TMP"));
}

// A move to another file system is a copy under a scratch name beside the
// target; it keeps the attributes and leaves no scratch behind.
TEST_F(Wininit, MovesAcrossFileSystemsWithoutLeavingScratch)
{
    vantrel::testing::TempDir shm;
    std::error_code ec;
    // /dev/shm is used when present, to put drive D on another file system than the machine; the
    // second temporary folder stands in otherwise.
    const fs::path other = fs::exists("/dev/shm", ec) ? fs::path("/dev/shm") : shm.path();
    // The process id keeps concurrent test processes from sharing one folder.
    const fs::path drive = other / ("vantrel-wininit-" + std::to_string(::getpid()));
    fs::create_directories(drive);
    m.addDrive('d', drive);
    vantrel::testing::writeBytes(drive / "USER.DAT", "hive from d");
    writeHostAttributes(drive / "USER.DAT", attributes::Hidden | attributes::System);
    m.put("WINDOWS/USER.DAT", "old hive");

    const Outcome out = run("[rename]\r\nC:\\WINDOWS\\user.dat=D:\\user.dat\r\n");
    // Removed before the checks, so a failing expectation still leaves nothing in /dev/shm.
    fs::remove_all(drive);

    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_EQ(file("WINDOWS/USER.DAT"), "hive from d");
    EXPECT_EQ(m.files().attributes("C:\\WINDOWS\\USER.DAT") & 0x06u, attributes::Hidden | attributes::System);
    // No name in WINDOWS may still hold .vtmp once the move is done.
    for (const auto& entry : fs::directory_iterator(m.driveC() / "WINDOWS"))
        EXPECT_EQ(entry.path().filename().string().find(".vtmp"), std::string::npos) << entry.path();
}

// What a killed run left: scratch copies named with its process id, beside
// the targets. The next run removes those whose process is gone, and
// nothing else.
struct LeftoverCase {
    const char* name;
    const char* folder; // below C:
    // Ended is a reaped process id, LiveWininit a live process named Wininit.exe, LiveOtherProgram
    // a live process under another name, and NoOwner a name carrying no id.
    enum Owner { Ended, LiveWininit, LiveOtherProgram, NoOwner } owner;
    const char* form; // {pid} stands for the owner's id
    // Whether the next run must delete the file.
    bool removed;
};

class WininitLeftovers : public Wininit, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(WininitLeftovers, AreRemovedByTheNextRunWhenTheirProcessIsGone)
{
    const auto& c = GetParam();
    // Holds a live owner until the test ends, when NamedProcess kills and reaps it.
    std::optional<vantrel::testing::NamedProcess> live;
    // Stays 0 for NoOwner, whose form has no {pid}.
    pid_t owner = 0;
    switch (c.owner) {
    case LeftoverCase::Ended: owner = vantrel::testing::endedProcessId(); break;
    case LeftoverCase::LiveWininit:
        live.emplace("Wininit.exe", "30");
        owner = live->pid();
        break;
    case LeftoverCase::LiveOtherProgram:
        live.emplace("sleep", "30");
        owner = live->pid();
        break;
    case LeftoverCase::NoOwner: break;
    }
    std::string name = c.form;
    if (const auto at = name.find("{pid}"); at != std::string::npos)
        name.replace(at, 5, std::to_string(owner));
    const fs::path leftover = m.put(std::string(c.folder) + "/" + name, std::string(4096, 'h'));
    // The INI names C:\temp\other, so leftovers there are in reach; the move itself must still
    // succeed.
    m.put("temp/other/system.ini", "old other");

    const Outcome out = run("[rename]\r\nC:\\temp\\other\\system.ini=C:\\temp\\vantrel\\system.ini\r\n");

    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_EQ(fs::exists(leftover), !c.removed) << leftover;
    if (c.removed) {
        std::string folder = c.folder;
        // The removal note uses DOS form, so slashes become backslashes.
        std::replace(folder.begin(), folder.end(), '/', '\\');
        EXPECT_THAT(out.err, HasSubstr("removed C:\\" + folder + "\\" + name));
    }
    EXPECT_EQ(file("temp/other/system.ini"), "new system");
}

// A leftover is removed only when all of these hold: its name starts with a dot, carries wininit
// and an ended id, and has the full tail; and it lies in the Windows folder or in a folder the INI
// names. A live Wininit.exe keeps its file, but an id now held by another program does not. A
// missing dot, a tail cut to four characters, no wininit-id part or an unnamed folder all keep the
// file.
INSTANTIATE_TEST_SUITE_P(
    Table, WininitLeftovers,
    ::testing::Values(
        LeftoverCase {"EndedRunInTheWindowsFolder", "WINDOWS", LeftoverCase::Ended,
                      ".USER.DAT.vtmp-wininit-{pid}-a1B2c3", true},
        LeftoverCase {"EndedRunBesideATarget", "temp/other", LeftoverCase::Ended,
                      ".system.ini.vtmp-wininit-{pid}-Zz9yX8", true},
        LeftoverCase {"RunThatStillWorks", "WINDOWS", LeftoverCase::LiveWininit, ".USER.DAT.vtmp-wininit-{pid}-a1B2c3",
                      false},
        LeftoverCase {"IdTakenByAnotherProgram", "WINDOWS", LeftoverCase::LiveOtherProgram,
                      ".USER.DAT.vtmp-wininit-{pid}-a1B2c3", true},
        LeftoverCase {"AnotherWritersScratch", "WINDOWS", LeftoverCase::NoOwner, ".USER.DAT.vtmp-a1B2c3", false},
        LeftoverCase {"NotAScratchName", "WINDOWS", LeftoverCase::Ended, "USER.DAT.vtmp-wininit-{pid}-a1B2c3", false},
        LeftoverCase {"ScratchNameCutShort", "WINDOWS", LeftoverCase::Ended, ".USER.DAT.vtmp-wininit-{pid}-a1B2",
                      false},
        LeftoverCase {"FolderNotNamedInWininitIni", "temp/unnamed", LeftoverCase::Ended,
                      ".system.ini.vtmp-wininit-{pid}-a1B2c3", false}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
