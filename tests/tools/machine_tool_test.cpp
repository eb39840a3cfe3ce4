/*
 * Drives the machine tool in process through runMachineTool and captures its exit code, standard
 * output and standard error; the last two tests run the built vantrel-machine program as a child
 * process instead. Each MachineTool test gets a fresh temporary folder, and the machine variable
 * points at its machine subfolder. No test creates that subfolder beforehand. The tests cover
 * create, path, reg and install, usage errors that exit with 2 and write nothing, and install
 * --if-newer choosing by the vantrel.ver stamp. They also cover installs into machines whose
 * program folders hold symbolic links or FIFOs, and parseProgramVersion on its own.
 */
#include "machine/machine_tool.h"
#include "services/program_version.h"
#include "platform/machine_root.h"
#include "support/run_program.h"
#include "kit/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vantrel::testing::readBytes;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

// Result of one in-process run. The tests read code 0 as success, 1 as a command that failed and 2
// as a usage error.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

class MachineTool : public ::testing::Test {
protected:
    // Each call uses fresh string streams, so it sees only its own output. The program path passed
    // last lies inside the temporary folder, and nothing in these tests creates it.
    ToolRun tool(std::vector<std::string> args)
    {
        std::ostringstream out;
        std::ostringstream err;
        const int code = vantrel::tools::runMachineTool(args, out, err, dir.path() / "bin" / "vantrel-machine");
        return {code, out.str(), err.str()};
    }

    // Counts newline characters. A message that is one full line counts 1, so the tests use this
    // to demand an error of exactly one line.
    std::size_t lines(const std::string& text)
    {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    // Members are built in declaration order: root needs dir's path and the environment entry
    // needs root, so this order must stay.
    TempDir dir;
    fs::path root = dir.path() / "machine";
    // Names root as the machine for tool runs that give no folder of their own.
    ScopedEnv machine {vantrel::platform::kMachineVariable, root.string()};
};

// A second create must fail with a single line and leave a file written into the machine
// untouched. A create given an explicit folder works apart from the variable's machine.
TEST_F(MachineTool, CreatesAMachineOnceAndNeverOverwritesIt)
{
    const ToolRun created = tool({"create"});
    EXPECT_EQ(created.code, 0) << created.err;
    EXPECT_THAT(created.out, HasSubstr(root.string()));
    EXPECT_TRUE(fs::exists(root / "hklm.reg"));

    // A user's file marks the machine, so the second create can be shown to replace nothing.
    writeBytes(root / "drive_c" / "AUTOEXEC.BAT", "mine");
    const ToolRun again = tool({"create"});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(lines(again.err), 1u) << again.err;
    EXPECT_THAT(again.err, HasSubstr("not overwriting"));
    EXPECT_EQ(readBytes(root / "drive_c" / "AUTOEXEC.BAT"), "mine");

    // An explicit folder is used instead of the variable's machine and gets its own hives.
    const ToolRun elsewhere = tool({"create", (dir.path() / "second").string()});
    EXPECT_EQ(elsewhere.code, 0) << elsewhere.err;
    EXPECT_TRUE(fs::exists(dir.path() / "second" / "hkcu.reg"));
}

TEST_F(MachineTool, PrintsTheHostPathOfADosPath)
{
    ASSERT_EQ(tool({"create"}).code, 0);
    const ToolRun run = tool({"path", "c:\\windows\\WIN.INI"});
    EXPECT_EQ(run.code, 0) << run.err;
    // Case is folded to the names the machine holds: c:\windows\WIN.INI comes out as
    // dosdevices/c:/WINDOWS/WIN.INI, with the drive folder in lower case.
    EXPECT_EQ(run.out, (root / "dosdevices" / "c:" / "WINDOWS" / "WIN.INI").string() + "\n");

    // A fresh machine has no Q: drive. The tool therefore exits 1 with a one-line error carrying
    // that message.
    const ToolRun missingDrive = tool({"path", "Q:\\x"});
    EXPECT_EQ(missingDrive.code, 1);
    EXPECT_EQ(lines(missingDrive.err), 1u);
    EXPECT_THAT(missingDrive.err, HasSubstr("Error 68: Device unavailable"));
}

// Without a create first, path fails and must not make the machine folder as a side effect.
TEST_F(MachineTool, NamedMachineMustExist)
{
    const ToolRun run = tool({"path", "C:\\"});
    EXPECT_EQ(run.code, 1);
    EXPECT_THAT(run.err, HasSubstr("no hosted machine at"));
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(MachineTool, QueriesAndSetsRegistryValues)
{
    ASSERT_EQ(tool({"create"}).code, 0);
    // A query on a key prints the key name, then its values and subkeys indented by four spaces,
    // with subkeys in brackets.
    const ToolRun all = tool({"reg", "query", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion"});
    EXPECT_EQ(all.code, 0) << all.err;
    EXPECT_THAT(all.out, StartsWith("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\n"));
    EXPECT_THAT(all.out, HasSubstr("    \"ProductName\"=\"Microsoft Windows 95\"\n"));
    EXPECT_THAT(all.out, HasSubstr("    [RunOnce]\n"));

    // The lower-case root, key and value names still find SystemRoot. It prints with its stored
    // case and its backslash doubled.
    const ToolRun one = tool({"reg", "query", "hklm\\software\\microsoft\\windows\\currentversion", "systemroot"});
    EXPECT_EQ(one.out, "\"SystemRoot\"=\"C:\\\\WINDOWS\"\n");

    // Each case sets value V from a type and a text and gives the expected query line. For
    // example, 0x2a as REG_DWORD shows as dword:0000002a, and -1 shows as ffffffff, its 32-bit
    // two's complement.
    struct SetCase {
        const char* type;
        const char* data;
        const char* shown;
    } cases[] = {
        {"REG_SZ", "C:\\progs\\M\u00fcller", "\"V\"=\"C:\\\\progs\\\\M\u00fcller\"\n"},
        {"REG_DWORD", "0x2a", "\"V\"=dword:0000002a\n"},
        {"REG_DWORD", "-1", "\"V\"=dword:ffffffff\n"},
        {"REG_EXPAND_SZ", "%windir%", "\"V\"=hex(2):25,77,69,6e,64,69,72,25,00\n"},
        {"REG_BINARY", "01,02,ff", "\"V\"=hex:01,02,ff\n"},
    };
    // Each set is followed at once by a query, so a wrong result shows under its own type.
    for (const auto& c : cases) {
        const ToolRun set = tool({"reg", "set", "HKCU\\Software\\Vantrel Test", "V", c.type, c.data});
        EXPECT_EQ(set.code, 0) << c.type << ": " << set.err;
        EXPECT_EQ(tool({"reg", "query", "HKCU\\Software\\Vantrel Test", "V"}).out, c.shown) << c.type;
    }
    // The hive on disk gets CR LF line ends and the full root name, although the commands said
    // HKCU.
    EXPECT_THAT(readBytes(root / "hkcu.reg"), HasSubstr("[HKEY_CURRENT_USER\\Software\\Vantrel Test]\r\n"));

    // Deleting a value leaves its key. Deleting the key then removes it, and a later query fails
    // with 'not found'.
    EXPECT_EQ(tool({"reg", "delete", "HKCU\\Software\\Vantrel Test", "V"}).code, 0);
    EXPECT_EQ(tool({"reg", "query", "HKCU\\Software\\Vantrel Test", "V"}).code, 1);
    EXPECT_EQ(tool({"reg", "delete", "HKCU\\Software\\Vantrel Test"}).code, 0);
    const ToolRun gone = tool({"reg", "query", "HKCU\\Software\\Vantrel Test"});
    EXPECT_EQ(gone.code, 1);
    EXPECT_THAT(gone.err, HasSubstr("not found"));
}

TEST_F(MachineTool, ABrokenHiveIsNamedWithItsLineAndLeftAlone)
{
    ASSERT_EQ(tool({"create"}).code, 0);
    // The string on the fourth line is never closed, so the hive cannot be read.
    const std::string broken = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\"x\"=\"unclosed\r\n";
    writeBytes(root / "hklm.reg", broken);
    const ToolRun query = tool({"reg", "query", "HKLM\\Software"});
    EXPECT_EQ(query.code, 1);
    EXPECT_EQ(lines(query.err), 1u);
    // The error names the hive file and the line, and is one line long.
    EXPECT_THAT(query.err, HasSubstr("hklm.reg line 4: "));
    const ToolRun set = tool({"reg", "set", "HKLM\\Software", "y", "REG_SZ", "z"});
    EXPECT_EQ(set.code, 1);
    // The failed set must leave the broken hive byte for byte as it was, not rewrite it.
    EXPECT_EQ(readBytes(root / "hklm.reg"), broken);
}

// Arguments for one bad call and a part of the complaint it must print.
struct UsageCase {
    std::vector<std::string> args;
    const char* complaint;
};

class BadArguments : public MachineTool, public ::testing::WithParamInterface<UsageCase> {};

// Every bad call exits 2, prints the usage to standard error and nothing to standard output, and
// never creates the machine folder.
TEST_P(BadArguments, GiveAUsageLineAndExitTwo)
{
    const ToolRun run = tool(GetParam().args);
    EXPECT_EQ(run.code, 2);
    EXPECT_THAT(run.err, HasSubstr(GetParam().complaint));
    EXPECT_THAT(run.err, HasSubstr("usage: vantrel-machine"));
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(fs::exists(root)) << "bad arguments touch no machine";
}

// A host path, an empty string and a string holding a newline are all refused as DOS paths.
// HKEY_CLASSES_ROOT is refused as a KEY root. REG_QWORD is an unknown type. Data that cannot be
// read as its type 'does not fit'. A bare root cannot be deleted. install takes one folder, with
// or without --if-newer.
INSTANTIATE_TEST_SUITE_P(
    Table, BadArguments,
    ::testing::Values(UsageCase {{}, "a command is missing"}, UsageCase {{"boil"}, "unknown command: boil"},
                      UsageCase {{"create", "a", "b"}, "too many arguments"},
                      UsageCase {{"path"}, "a DOS path is missing"},
                      UsageCase {{"path", "a", "b"}, "too many arguments"},
                      UsageCase {{"path", "/etc/passwd"}, "not a DOS path (C:\\WINDOWS\\WIN.INI is one): /etc/passwd"},
                      UsageCase {{"path", ""}, "not a DOS path"}, UsageCase {{"path", "C:\\\nx"}, "not a DOS path"},
                      UsageCase {{"reg"}, "a reg command is missing"},
                      UsageCase {{"reg", "list", "HKLM"}, "unknown reg command"},
                      UsageCase {{"reg", "query"}, "wrong number of arguments"},
                      UsageCase {{"reg", "set", "HKLM\\Software", "x", "REG_SZ"}, "wrong number of arguments"},
                      UsageCase {{"reg", "query", "HKEY_CLASSES_ROOT\\x"}, "KEY must begin with"},
                      UsageCase {{"reg", "set", "HKLM\\Software", "x", "REG_QWORD", "1"}, "unknown type"},
                      UsageCase {{"reg", "set", "HKLM\\Software", "x", "REG_DWORD", "ten"}, "does not fit"},
                      UsageCase {{"reg", "set", "HKLM\\Software", "x", "REG_BINARY", "0g"}, "does not fit"},
                      UsageCase {{"reg", "delete", "HKLM"}, "a whole root cannot be deleted"},
                      UsageCase {{"install", "a", "b"}, "too many arguments"},
                      UsageCase {{"install", "--if-newer", "a", "b"}, "too many arguments"}));

// --help on the tool and on each command prints the usage to standard output with exit 0. None of
// these calls may create the machine.
TEST_F(MachineTool, EveryCommandHasHelp)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {{"--help"},
                                                                                       {"create", "--help"},
                                                                                       {"path", "--help"},
                                                                                       {"reg", "--help"},
                                                                                       {"reg", "query", "--help"},
                                                                                       {"install", "--help"}}) {
        const ToolRun run = tool(args);
        EXPECT_EQ(run.code, 0) << args.front();
        EXPECT_THAT(run.out, StartsWith("usage: vantrel-machine")) << args.front();
    }
    EXPECT_FALSE(fs::exists(root));
}

// install copies the build's program files into C:\progs\vantrel1_0 and Wininit.exe into
// C:\WINDOWS, and reports each file by its DOS path.
TEST_F(MachineTool, InstallsTheProgramsThatAreThere)
{
    ASSERT_EQ(tool({"create"}).code, 0);
    const fs::path build = dir.path() / "build";
    writeBytes(build / "zip.exe", "zip");
    writeBytes(build / "unzip.exe", "unzip");
    writeBytes(build / "Readme.txt", "readme");
    writeBytes(build / "Wininit.exe", "wininit");
    const ToolRun run = tool({"install", build.string()});
    EXPECT_EQ(run.code, 0) << run.err;
    const fs::path folder = root / "drive_c" / "progs" / "vantrel1_0";
    EXPECT_EQ(readBytes(folder / "zip.exe"), "zip");
    EXPECT_EQ(readBytes(folder / "Readme.txt"), "readme");
    // The build had no file named vantrel, so none may appear.
    EXPECT_FALSE(fs::exists(folder / "vantrel"));
    EXPECT_EQ(readBytes(root / "drive_c" / "WINDOWS" / "Wininit.exe"), "wininit");
    EXPECT_THAT(run.out, HasSubstr("installed C:\\progs\\vantrel1_0\\zip.exe\n"));

    // Nothing creates this folder, so the case covers a missing build folder as well as an empty
    // one.
    const ToolRun nothing = tool({"install", (dir.path() / "empty").string()});
    EXPECT_EQ(nothing.code, 1);
    EXPECT_THAT(nothing.err, HasSubstr("no program files"));
}

// A machine from elsewhere may hold links and FIFOs where the programs go:
// nothing is written outside the machine, and nothing holds the install.
struct HostileInstall {
    // Case name, also used as the test name.
    const char* name;
    // Lays out the program folder before the install. The folder argument is C:\progs\vantrel1_0
    // on the host; the outside argument is a host folder beside the machine.
    void (*plant)(const fs::path& folder, const fs::path& outside);
    // True when the install must go ahead; false when it must be refused with 'leads off the
    // drive'.
    bool installs;
};

class InstallIntoAHostileMachine : public MachineTool, public ::testing::WithParamInterface<HostileInstall> {};

TEST_P(InstallIntoAHostileMachine, WritesNothingOutsideAndNeverHangs)
{
    ASSERT_EQ(tool({"create"}).code, 0);
    const fs::path folder = root / "drive_c" / "progs" / "vantrel1_0";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    writeBytes(outside / "Readme.txt", "the host's own readme");
    // The outside folder holds an executable vantrel script, so following a link to it would start
    // a host program.
    writeBytes(outside / "vantrel", "#!/bin/sh\necho host program\n");
    fs::permissions(outside / "vantrel", fs::perms::owner_all, fs::perm_options::add);
    // Creates progs so that plant can link, replace or fill the program folder inside it.
    fs::create_directories(folder.parent_path());
    GetParam().plant(folder, outside);
    const fs::path build = dir.path() / "build";
    writeBytes(build / "vantrel", "new vantrel");
    writeBytes(build / "Readme.txt", "new readme");
    // The build's stamp is 1.0 build 2.
    writeBytes(build / "vantrel.ver", "[Vantrel]\r\nVersion=1.0\r\nBuild=2\r\n");

    // In the last two cases --if-newer meets a machine stamp that is a FIFO or a file of over a
    // megabyte. Opening a FIFO for reading blocks until a writer comes, yet the test expects the
    // run to finish.
    const ToolRun run = tool({"install", "--if-newer", build.string()});
    // Checked in every case: the host files keep their bytes and no stamp lands outside.
    EXPECT_EQ(readBytes(outside / "Readme.txt"), "the host's own readme");
    EXPECT_EQ(readBytes(outside / "vantrel"), "#!/bin/sh\necho host program\n");
    EXPECT_FALSE(fs::exists(outside / "vantrel.ver"));
    // Where the program files were links to host files, the install must write the new bytes into
    // the folder while the host files stay as they were.
    if (GetParam().installs) {
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(readBytes(folder / "Readme.txt"), "new readme");
    } else {
        EXPECT_EQ(run.code, 1);
        EXPECT_THAT(run.err, HasSubstr("leads off the drive"));
    }
    // The launcher's start: never the host's program behind a link.
    if (!GetParam().installs) {
        // With the program folder leading off the drive, run must not start outside/vantrel
        // through the link; it reports that Vantrel is not installed.
        const ToolRun started = tool({"run", "--", "--version"});
        EXPECT_EQ(started.code, 1);
        EXPECT_THAT(started.err, HasSubstr("Vantrel is not installed on the machine"));
    }
}

// In the first two cases the program folder, or progs itself, is a link out of the drive, and the
// install is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallIntoAHostileMachine,
    ::testing::Values(HostileInstall {"ProgramFolderLinksToAHostFolder",
                                      [](const fs::path& folder, const fs::path& outside) {
                                          fs::create_directory_symlink(outside, folder);
                                      },
                                      false},
                      HostileInstall {"ProgsLinksToAHostFolder",
                                      [](const fs::path& folder, const fs::path& outside) {
                                          // fs::remove deletes only an empty folder, which progs
                                          // is here, so the link can take its name.
                                          fs::remove(folder.parent_path());
                                          // A real vantrel1_0 below the link target makes the
                                          // program folder path resolve to a host folder.
                                          fs::create_directories(outside / "vantrel1_0");
                                          fs::create_directory_symlink(outside, folder.parent_path());
                                      },
                                      false},
                      HostileInstall {"ProgramsAreLinksToHostFiles",
                                      [](const fs::path& folder, const fs::path& outside) {
                                          fs::create_directories(folder);
                                          fs::create_symlink(outside / "Readme.txt", folder / "Readme.txt");
                                          fs::create_symlink(outside / "vantrel", folder / "vantrel");
                                      },
                                      true},
                      HostileInstall {"StampIsAFifo",
                                      [](const fs::path& folder, const fs::path&) {
                                          fs::create_directories(folder);
                                          writeBytes(folder / "vantrel", "old");
                                          // On failure, ASSERT only returns from this lambda, and
                                          // the test goes on.
                                          ASSERT_EQ(::mkfifo((folder / "vantrel.ver").c_str(), 0644), 0);
                                      },
                                      true},
                      HostileInstall {"StampIsAHugeFile",
                                      [](const fs::path& folder, const fs::path&) {
                                          fs::create_directories(folder);
                                          writeBytes(folder / "vantrel", "old");
                                          // The first lines give 9.0 build 9, which is newer than
                                          // the build's 1.0 build 2. The case still expects an
                                          // install, so this stamp does not count as a newer
                                          // version. 1 << 20 adds 1048576 filler bytes.
                                          writeBytes(folder / "vantrel.ver",
                                                     "Version=9.0\nBuild=9\n" + std::string(1 << 20, '#'));
                                      },
                                      true}),
    [](const auto& c) { return std::string(c.param.name); });

// Builds a stamp in the form these tests give vantrel.ver files: a [Vantrel] section with CR LF
// line ends.
std::string stamp(const char* version, const char* build)
{
    return std::string("[Vantrel]\r\nVersion=") + version + "\r\nBuild=" + build + "\r\n";
}

TEST(ProgramVersion, ReadsTheStampAndOrdersByVersionThenBuild)
{
    using vantrel::services::parseProgramVersion;
    const auto v1 = parseProgramVersion(stamp("1.0", "20261213183241"));
    ASSERT_TRUE(v1);
    // text joins the version and the build with ' build '.
    EXPECT_EQ(v1->text, "1.0 build 20261213183241");
    // Numbers, not text: 1.10 is after 1.9, build 10 after build 9.
    EXPECT_LT(*parseProgramVersion(stamp("1.9", "5")), *parseProgramVersion(stamp("1.10", "1")));
    EXPECT_LT(*parseProgramVersion(stamp("1.0", "9")), *parseProgramVersion(stamp("1.0", "10")));
    // Key order and the section header do not matter, and LF ends read like CR LF.
    EXPECT_EQ(*parseProgramVersion("Build=7\nVersion=2.1\n"), *parseProgramVersion(stamp("2.1", "7")));
    // Refused: empty input, a missing or empty Build, a version with a non-digit, an empty part or
    // no digits, and a negative build.
    for (const char* broken : {"", "[Vantrel]\r\nVersion=1.0\r\n", "Version=1.0\nBuild=\n", "Version=1.x\nBuild=3\n",
                               "Version=1..0\nBuild=3\n", "Version=1.0\nBuild=-3\n", "Version=\nBuild=3\n"})
        EXPECT_FALSE(parseProgramVersion(broken)) << broken;
}

struct UpdateCase {
    const char* name;
    std::optional<std::string> machineStamp; // nothing: the machine has no stamp
    // nothing: the build folder has no stamp.
    std::optional<std::string> folderStamp;
    // Whether the machine already holds vantrel in its program folder.
    bool machineHasPrograms;
    // Whether the install is expected to copy the build.
    bool copies;
};

class InstallIfNewer : public MachineTool, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(InstallIfNewer, CopiesOnlyWhatIsNewerAndKeepsTheUsersFiles)
{
    const UpdateCase& c = GetParam();
    ASSERT_EQ(tool({"create"}).code, 0);
    const fs::path folder = root / "drive_c" / "progs" / "vantrel1_0";
    const fs::path windows = root / "drive_c" / "WINDOWS";
    const fs::path build = dir.path() / "build";
    writeBytes(build / "vantrel", "new vantrel");
    writeBytes(build / "kestrun", "new kestrun");
    writeBytes(build / "Wininit.exe", "new wininit");
    if (c.folderStamp)
        writeBytes(build / "vantrel.ver", *c.folderStamp);
    if (c.machineHasPrograms)
        writeBytes(folder / "vantrel", "old vantrel");
    // kestrun is always on the machine, so its bytes show whether a copy happened.
    writeBytes(folder / "kestrun", "old kestrun");
    if (c.machineStamp)
        writeBytes(folder / "vantrel.ver", *c.machineStamp);
    writeBytes(windows / "Wininit.exe", "old wininit");
    // What the user's work left in the program folder.
    const std::vector<std::pair<std::string, std::string>> own {{"vantrel.ini", "[Config]\r\nConfig1=mine\r\n"},
                                                                {"Config1.vtz", std::string("PK\3\4\0\xff", 6)},
                                                                {"Config1.ini", "manifest"},
                                                                {"Config1f.vtz", "favorites"},
                                                                {"Restore.ini", "marker"}};
    for (const auto& [name, bytes] : own)
        writeBytes(folder / name, bytes);

    const ToolRun run = tool({"install", "--if-newer", build.string()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The expected stamp is the build's when copying and the build has one; otherwise it is
    // whatever the machine had, and empty when there is none. In ProgramMissingNoStamps a copy
    // happens with no stamp on either side, so no vantrel.ver may appear.
    const std::string expectedStamp = c.copies && c.folderStamp ? *c.folderStamp : c.machineStamp.value_or("");
    EXPECT_EQ(fs::exists(folder / "vantrel.ver") ? readBytes(folder / "vantrel.ver") : "", expectedStamp);
    EXPECT_EQ(readBytes(folder / "kestrun"), c.copies ? "new kestrun" : "old kestrun");
    EXPECT_EQ(readBytes(windows / "Wininit.exe"), c.copies ? "new wininit" : "old wininit");
    if (c.copies)
        EXPECT_EQ(readBytes(folder / "vantrel"), "new vantrel");
    else
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr("installed"))) << run.out;
    for (const auto& [name, bytes] : own)
        EXPECT_EQ(readBytes(folder / name), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallIfNewer,
    ::testing::Values(UpdateCase {"NewerBuild", stamp("1.0", "100"), stamp("1.0", "200"), true, true},
                      UpdateCase {"NewerVersion", stamp("1.0", "900"), stamp("1.1", "100"), true, true},
                      UpdateCase {"SameBuild", stamp("1.0", "100"), stamp("1.0", "100"), true, false},
                      UpdateCase {"OlderBuild", stamp("1.0", "200"), stamp("1.0", "100"), true, false},
                      UpdateCase {"OlderVersion", stamp("2.0", "1"), stamp("1.9", "999"), true, false},
                      UpdateCase {"MachineWithoutStamp", std::nullopt, stamp("1.0", "1"), true, true},
                      UpdateCase {"MachineWithBrokenStamp", std::string("junk"), stamp("1.0", "1"), true, true},
                      UpdateCase {"FolderWithoutStamp", stamp("1.0", "1"), std::nullopt, true, false},
                      UpdateCase {"ProgramMissing", stamp("9.0", "1"), stamp("1.0", "1"), false, true},
                      UpdateCase {"ProgramMissingNoStamps", std::nullopt, std::nullopt, false, true}),
    [](const auto& c) { return std::string(c.param.name); });

// Runs the built vantrel-machine as a child process, with the machine variable naming a pc folder
// inside a new temporary folder.
TEST(MachineToolProgram, RunsAsACommand)
{
    TempDir dir;
    ScopedEnv machine(vantrel::platform::kMachineVariable, (dir.path() / "pc").string());
    const fs::path program = vantrel::testing::programFolder() / "vantrel-machine";

    const auto created = vantrel::testing::runProgram(program, {"create"});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    const auto path = vantrel::testing::runProgram(program, {"path", "C:\\AUTOEXEC.BAT"}, dir.path());
    EXPECT_EQ(path.exitCode, 0);
    EXPECT_EQ(path.out, (dir.path() / "pc" / "dosdevices" / "c:" / "AUTOEXEC.BAT").string() + "\n");
    // An unknown command exits 2 with the usage text.
    const auto bad = vantrel::testing::runProgram(program, {"frobnicate"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_THAT(bad.err, HasSubstr("usage:"));
}

TEST(MachineToolProgram, ResolvesRelativePathsInTheFolderItRunsIn)
{
    TempDir dir;
    ScopedEnv machine(vantrel::platform::kMachineVariable, (dir.path() / "pc").string());
    const fs::path program = vantrel::testing::programFolder() / "vantrel-machine";
    ASSERT_EQ(vantrel::testing::runProgram(program, {"create"}).exitCode, 0);
    const fs::path windows = dir.path() / "pc" / "drive_c" / "WINDOWS";
    // From inside drive_c/WINDOWS, a relative win.ini resolves against that folder. From the
    // temporary folder, which lies outside the machine, windows\win.ini resolves from C:\.
    const auto inside = vantrel::testing::runProgram(program, {"path", "win.ini"}, windows);
    EXPECT_EQ(inside.out, (dir.path() / "pc" / "dosdevices" / "c:" / "WINDOWS" / "WIN.INI").string() + "\n");
    const auto outside = vantrel::testing::runProgram(program, {"path", "windows\\win.ini"}, dir.path());
    EXPECT_EQ(outside.out, (dir.path() / "pc" / "dosdevices" / "c:" / "WINDOWS" / "WIN.INI").string() + "\n");
}

} // namespace
