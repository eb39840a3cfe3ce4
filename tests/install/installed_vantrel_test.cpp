// The installed tree as a user gets it: `cmake --install` into a temporary
// prefix, the vantrel command started from there against new machines, and
// the Debian package with its desktop files and manual pages.
#include "install_support.h"
#include "kit/temp_dir.h"
#include "support/operation_runs.h"
#include "support/process_group.h"
#include "support/run_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using vantrel::testing::buildPackage;
using vantrel::testing::onPath;
using vantrel::testing::pngSize;
using vantrel::testing::ProcessGroup;
using vantrel::testing::readBytes;
using vantrel::testing::requireTool;
using vantrel::testing::runProgram;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

const fs::path kBuild = VANTREL_BUILD_DIR;
// A path relative to the install prefix; it is joined under the temporary prefix and under each
// stub copy, and the package test puts it under "./usr/" too, so the package's files are expected
// below /usr.
const fs::path kProgramDir = VANTREL_INSTALL_PROGRAMDIR; // below the prefix

// The program files the machine gets in C:\progs\vantrel1_0.
const std::vector<std::string> kMachineFiles {"vantrel",     "kestrun",    "zip.exe",    "unzip.exe",
                                              "vantrel.HLP", "Readme.txt", "vantrel.ver"};

// A process of this user whose executable is `program`.
bool runningFrom(const fs::path& program)
{
    // Errors go into error codes instead of exceptions, so an unreadable /proc or a program that
    // does not exist gives false and not a throw.
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(program, ec);
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries of /proc are processes; entries such as self or cpuinfo are
        // skipped here.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        // The exe link of another user's process cannot be read, so linkError drops it; a readable
        // link holds the absolute path of the running file, which is why the wanted path is made
        // canonical before comparing.
        if (fs::read_symlink(entry.path() / "exe", linkError) == wanted && !linkError)
            return true;
    }
    return false;
}

// Polls every 20 ms until the condition holds or the limit has passed. The condition is checked at
// least once even with a zero limit, and the default 30 s limit allows about 1500 polls.
template <class Condition> bool waitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    // steady_clock, so a change of the wall clock neither shortens nor stretches the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Builds the text of a vantrel.ver stamp with CRLF line ends; stampText("1.0", "101") gives
// "[Vantrel]\r\nVersion=1.0\r\nBuild=101\r\n".
std::string stampText(const char* version, const char* build)
{
    return std::string("[Vantrel]\r\nVersion=") + version + "\r\nBuild=" + build + "\r\n";
}

// An installed tree in a temporary prefix, one per test program.
class InstalledTree : public ::testing::Test {
protected:
    // A failure here fails every test of the suite: GoogleTest would only
    // skip them, and a skipped test is easily taken for a passed one.
    static void SetUpTestSuite()
    {
        // GoogleTest runs this before the first test of every suite that uses the fixture, the
        // derived parameterised ones included, and TearDownTestSuite after that suite's last test,
        // so prefixDir_ is set for every test in between.
        prefixDir_ = new TempDir;
        try {
            // The scratch folder lies in the same temporary directory as the prefix, so deleting
            // prefixDir_ takes both away.
            vantrel::testing::installBuild(prefix(), prefixDir_->path() / "scratch");
        } catch (const std::exception& e) {
            installFailure_ = e.what();
        }
    }
    static void TearDownTestSuite()
    {
        delete prefixDir_;
        prefixDir_ = nullptr;
    }
    // An assertion in SetUp ends the test before its body runs, and its output carries the stored
    // install message.
    void SetUp() override { ASSERT_EQ(installFailure_, "") << "cmake --install failed"; }

    // The prefix ends in "usr", so the installed tree has the same shape as the package's /usr.
    static fs::path prefix() { return prefixDir_->path() / "usr"; }
    static fs::path launcher() { return prefix() / "bin" / "vantrel"; }
    static fs::path programs() { return prefix() / kProgramDir; }

    // A copy of the installed tree whose vantrel is a script that reports
    // how it was started, stamped as `stamp`: for what the launcher does
    // around the program, without a window.
    fs::path stubTree(const std::string& stamp)
    {
        // The copy lies in the test's own folder, so each test changes a fresh tree; copy_symlinks
        // copies links as links, so relative links inside the tree keep resolving inside the copy.
        const fs::path copy = dir.path() / "stub" / "usr";
        fs::create_directories(copy);
        fs::copy(prefix(), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const fs::path program = copy / kProgramDir / "vantrel";
        fs::remove(program);
        // The script prints four lines: $0, its working folder, VANTREL_MACHINE and the
        // vantrel-machine that PATH finds. It then prints each argument in brackets, so empty
        // arguments and ones with spaces stay visible, and it exits with 3, which the tests read
        // as "the stub ran".
        writeBytes(program, "#!/bin/sh\n"
                            "printf '%s\\n' \"$0\" \"$PWD\" \"$VANTREL_MACHINE\" \"$(command -v vantrel-machine)\"\n"
                            "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                            "exit 3\n");
        // Without the execute bit the launcher could not start the script.
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        // The stamp is what the launcher compares with the machine's vantrel.ver when it decides
        // whether to update.
        writeBytes(copy / kProgramDir / "vantrel.ver", stamp);
        return copy;
    }

    // Members are initialised in declaration order, so machine, programFolder and the
    // VANTREL_MACHINE setting can each build on the member above them.
    TempDir dir;
    fs::path machine = dir.path() / "machine";
    // The machine's C:\progs\vantrel1_0, where the files of kMachineFiles are copied.
    fs::path programFolder = machine / "drive_c" / "progs" / "vantrel1_0";
    ScopedEnv named {"VANTREL_MACHINE", machine.string()};
    // Qt's offscreen platform lets the window start without a display; tests that need no display
    // at all unset it again.
    ScopedEnv offscreen {"QT_QPA_PLATFORM", "offscreen"};
    ScopedEnv noSplash {"VANTREL_SPLASH_MS", "0"};

private:
    static TempDir* prefixDir_;
    static std::string installFailure_;
};

TempDir* InstalledTree::prefixDir_ = nullptr;
std::string InstalledTree::installFailure_;

TEST_F(InstalledTree, FirstStartCreatesTheMachineInstallsTheProgramsAndRunsVantrelFromIt)
{
    // The default machine: the one a first start may make.
    ScopedEnv unnamed("VANTREL_MACHINE", std::nullopt);
    // The default machine then lies under the test's folder, at the path the next line builds.
    ScopedEnv data("XDG_DATA_HOME", dir.path().string());
    const fs::path machine = dir.path() / "vantrel" / "machine";
    const fs::path programFolder = machine / "drive_c" / "progs" / "vantrel1_0";
    ASSERT_FALSE(fs::exists(machine));
    const fs::path program = programFolder / "vantrel";
    {
        // The launcher's output goes to launcher.log, which the assertions print when they fail.
        ProcessGroup vantrel(launcher(), {}, {}, dir.path() / "launcher.log");
        // Loading the main window writes the settings file of a first start.
        const bool up = waitFor([&] { return runningFrom(program) && fs::exists(programFolder / "vantrel.ini"); });
        // The pause and the second check catch a program that starts and then exits at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const bool stillUp = runningFrom(program);
        // The group is ended before the assertions, which return from the test when they fail, so
        // it is stopped on both paths.
        vantrel.killGroup();
        ASSERT_TRUE(up) << readBytes(dir.path() / "launcher.log");
        EXPECT_TRUE(stillUp) << readBytes(dir.path() / "launcher.log");
    }
    EXPECT_TRUE(fs::is_directory(machine / "dosdevices"));
    EXPECT_TRUE(fs::exists(machine / "hklm.reg"));
    EXPECT_THAT(readBytes(dir.path() / "launcher.log"),
                HasSubstr("vantrel: created the hosted machine " + machine.string() + "\n"));
    // Each program file in the machine must match the installed one byte for byte.
    for (const auto& name : kMachineFiles)
        EXPECT_EQ(readBytes(programFolder / name), readBytes(programs() / name)) << name;
    // Wininit.exe goes to the machine's WINDOWS folder, not to the program folder.
    EXPECT_EQ(readBytes(machine / "drive_c" / "WINDOWS" / "Wininit.exe"), readBytes(programs() / "Wininit.exe"));
    // The tool stays in the installed folder; the machine's restart finds it on PATH.
    EXPECT_FALSE(fs::exists(programFolder / "vantrel-machine"));
}

TEST_F(InstalledTree, PassesItsArgumentsToTheProgramInTheMachineAndNothingElseOnItsOutput)
{
    const fs::path tree = stubTree(stampText("1.0", "1"));
    // A relative machine folder is taken from where the command starts.
    ScopedEnv relative("VANTREL_MACHINE", "pcs/one");
    ASSERT_EQ(runProgram(tree / "bin" / "vantrel-machine", {"create"}, dir.path()).exitCode, 0);
    // An empty argument, "*" and "--" must arrive unchanged, with no shell expansion and no option
    // parsing on the way.
    const auto run = runProgram(tree / "bin" / "vantrel", {"list", "--json", "two words", "", "*", "--"}, dir.path());
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.err, "");
    const fs::path folder = dir.path() / "pcs" / "one" / "drive_c" / "progs" / "vantrel1_0";
    std::istringstream lines(run.out);
    std::string self, cwd, machineNamed, tool;
    std::getline(lines, self);
    std::getline(lines, cwd);
    std::getline(lines, machineNamed);
    std::getline(lines, tool);
    // $0 being the machine's copy shows that the launcher ran the program from inside the machine,
    // with that folder as its working folder.
    EXPECT_EQ(fs::path(self), folder / "vantrel");
    EXPECT_EQ(fs::path(cwd), folder);
    // The relative setting reaches the program as an absolute path.
    EXPECT_EQ(fs::path(machineNamed), dir.path() / "pcs" / "one");
    // A restart runs vantrel-machine boot: the installed one is found first.
    EXPECT_EQ(fs::weakly_canonical(tool), fs::weakly_canonical(tree / kProgramDir / "vantrel-machine"));
    // What is left after the four header lines is the arguments, one bracketed line each; the
    // empty argument shows as "[]".
    std::string rest((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, "[list]\n[--json]\n[two words]\n[]\n[*]\n[--]\n");
}

TEST_F(InstalledTree, ACommandLineAnswersAsTheProgramInTheMachineDoesWithoutADisplay)
{
    // With no display and no Qt platform set, any command that tried to open a window would fail.
    ScopedEnv noDisplay("DISPLAY", std::nullopt);
    ScopedEnv noPlatform("QT_QPA_PLATFORM", std::nullopt);
    ASSERT_EQ(runProgram(prefix() / "bin" / "vantrel-machine", {"create"}).exitCode, 0);
    const fs::path program = programFolder / "vantrel";
    const std::vector<std::vector<std::string>> commands {{"list"},
                                                          {"list", "--json"},
                                                          {"show", "1"},
                                                          {"--help"},
                                                          {"frobnicate"}};
    // Each command runs once through the launcher and once straight from the machine's copy; the
    // exit code, standard output and standard error must match exactly.
    for (const auto& args : commands) {
        const auto launched = runProgram(launcher(), args, dir.path());
        const auto direct = runProgram(program, args, dir.path());
        EXPECT_EQ(launched.exitCode, direct.exitCode) << args.front();
        EXPECT_EQ(launched.out, direct.out) << args.front();
        EXPECT_EQ(launched.err, direct.err) << args.front();
    }
    const auto list = runProgram(launcher(), {"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    // The list must contain a line that begins with "5 ".
    EXPECT_THAT(list.out, HasSubstr("\n5 "));
    EXPECT_EQ(runProgram(launcher(), {"frobnicate"}).exitCode, 2);
}

TEST_F(InstalledTree, ARestartAskedForByVantrelStartsTheMachineAgain)
{
    // Only the installed tool can carry out the restart.
    ScopedEnv path("PATH", "/usr/bin:/bin");
    ASSERT_FALSE(onPath("vantrel-machine")) << "a vantrel-machine is installed on this system";
    ASSERT_EQ(runProgram(prefix() / "bin" / "vantrel-machine", {"create"}).exitCode, 0);
    // Saving configuration 1 first gives the restore something to restore; the restore then asks
    // for the restart.
    const auto save = runProgram(launcher(), {"save", "1", "Before", "--yes"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const auto restore = runProgram(launcher(), {"restore", "1", "--yes"});
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    // The program ends at once after asking: the restart must not take it
    // for a stranger on its way out.
    const fs::path log = machine / "boot.log";
    // Waits up to the default 30 s for the machine's boot.log to report a finished start.
    const bool started = waitFor(
        [&] { return fs::exists(log) && readBytes(log).find("The machine has started.") != std::string::npos; });
    EXPECT_TRUE(started) << (fs::exists(log) ? readBytes(log) : "no boot.log");
    EXPECT_THAT(readBytes(log), HasSubstr("--- restart at "));
    // After the restart the machine's WINDOWS folder holds no WININIT.INI.
    EXPECT_FALSE(fs::exists(machine / "drive_c" / "WINDOWS" / "WININIT.INI"));
}

struct Location {
    const char* name;
    std::optional<std::string> xdgDataHome; // below the test's folder, or as it is when not absolute
    // When true, xdgDataHome is joined under the test's folder; when false it is set as written,
    // which leaves it relative.
    bool xdgAbsolute;
    // The expected machine path, relative to the test's folder.
    const char* machineBelowTest;
};

class DefaultMachine : public InstalledTree, public ::testing::WithParamInterface<Location> {};

TEST_P(DefaultMachine, IsCreatedWhereTheOtherVantrelProgramsLookForIt)
{
    const Location& c = GetParam();
    const fs::path tree = stubTree(stampText("1.0", "1"));
    ScopedEnv unnamed("VANTREL_MACHINE", std::nullopt);
    ScopedEnv home("HOME", (dir.path() / "home").string());
    // The three cases in order: unset, absolute under the test's folder, or the relative text as
    // written. For example, RelativeDataHomeIsIgnored sets XDG_DATA_HOME=data and expects the
    // machine under HOME/.local/share.
    ScopedEnv data("XDG_DATA_HOME", !c.xdgDataHome  ? std::nullopt
                                    : c.xdgAbsolute ? std::optional((dir.path() / *c.xdgDataHome).string())
                                                    : c.xdgDataHome);
    // Without arguments the stub is started, and only after the launcher has made the default
    // machine.
    const auto run = runProgram(tree / "bin" / "vantrel", {}, dir.path());
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const fs::path expected = dir.path() / c.machineBelowTest;
    // The stub's third line is VANTREL_MACHINE, so the program was given the default machine's
    // path.
    EXPECT_THAT(run.out, HasSubstr("\n" + expected.string() + "\n"));
    EXPECT_EQ(run.err, "vantrel: created the hosted machine " + expected.string() + "\n");
    EXPECT_TRUE(fs::is_directory(expected / "dosdevices"));
    EXPECT_TRUE(fs::exists(expected / "drive_c" / "progs" / "vantrel1_0" / "vantrel"));
}

// The lambda turns each row's name into the test name.
INSTANTIATE_TEST_SUITE_P(Table, DefaultMachine,
                         ::testing::Values(Location {"DataHome", std::string("data"), true, "data/vantrel/machine"},
                                           Location {"NoDataHome", std::nullopt, false,
                                                     "home/.local/share/vantrel/machine"},
                                           Location {"RelativeDataHomeIsIgnored", std::string("data"), false,
                                                     "home/.local/share/vantrel/machine"}),
                         [](const auto& c) { return std::string(c.param.name); });

struct UpdateCase {
    const char* name;
    std::string machineStamp;
    std::string installedStamp;
    // Whether the launcher is expected to replace the machine's copy with the installed one.
    bool updates;
};

class SecondStart : public InstalledTree, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(SecondStart, UpdatesAnOlderCopyOnlyAndKeepsTheUsersFilesByteForByte)
{
    const UpdateCase& c = GetParam();
    const fs::path tree = stubTree(c.installedStamp);
    const fs::path tool = tree / "bin" / "vantrel-machine";
    ASSERT_EQ(runProgram(tool, {"create"}).exitCode, 0);
    // The install puts the stub tree's files into the machine; the lines below then turn the
    // machine's copy back into an "old" one.
    ASSERT_EQ(runProgram(tool, {"install"}).exitCode, 0);
    // The machine's copy as a program that says it is the old one.
    fs::remove(programFolder / "vantrel");
    // The machine's vantrel becomes a script that prints one line and exits 0, so the output shows
    // which copy ran.
    writeBytes(programFolder / "vantrel", "#!/bin/sh\necho the machine\\'s vantrel\n");
    fs::permissions(programFolder / "vantrel", fs::perms::owner_all);
    // A text that differs from the installed kestrun, so the test can see whether the copy was
    // refreshed.
    writeBytes(programFolder / "kestrun", "the machine's kestrun");
    writeBytes(programFolder / "vantrel.ver", c.machineStamp);
    // The user's own files. Config1.vtz is given an explicit length of 11 because its literal
    // holds a NUL byte, which would otherwise end the string after 4 bytes.
    const std::vector<std::pair<std::string, std::string>> own {{"vantrel.ini",
                                                                 "[Config]\r\nConfig1=Mine,12-01-2026\r\n"},
                                                                {"Config1.vtz", std::string("PK\3\4\0\xff rest", 11)},
                                                                {"Config1f.vtz", "favorites"},
                                                                {"Config1.ini", "[Items]\r\n"},
                                                                {"Restore.ini", "[Restore]\r\nConfig=1\r\n"}};
    for (const auto& [name, bytes] : own)
        writeBytes(programFolder / name, bytes);

    const auto run = runProgram(tree / "bin" / "vantrel", {"list"});
    EXPECT_EQ(run.err, "");
    // The user's files stay byte for byte the same, whether or not an update happens.
    for (const auto& [name, bytes] : own)
        EXPECT_EQ(readBytes(programFolder / name), bytes) << name;
    EXPECT_EQ(readBytes(programFolder / "vantrel.ver"), c.updates ? c.installedStamp : c.machineStamp);
    EXPECT_EQ(readBytes(programFolder / "kestrun"),
              c.updates ? readBytes(tree / kProgramDir / "kestrun") : "the machine's kestrun");
    // After an update the stub runs and exits 3; without one, the machine's script runs and exits
    // 0.
    if (c.updates) {
        EXPECT_EQ(run.exitCode, 3) << "the installed program runs";
        EXPECT_THAT(run.out, HasSubstr("[list]"));
    } else {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "the machine's vantrel\n");
    }
}

// --version is answered by the package's own copy, which reads the
// machine's stamp: an install first would make the two the same.
TEST_F(InstalledTree, VersionInstallsNothing)
{
    // The installed build is 101 and the machine gets build 100, so an ordinary start would update
    // the machine.
    const fs::path tree = stubTree(stampText("1.0", "101"));
    const fs::path tool = tree / "bin" / "vantrel-machine";
    ASSERT_EQ(runProgram(tool, {"create"}).exitCode, 0);
    ASSERT_EQ(runProgram(tool, {"install"}).exitCode, 0);
    writeBytes(programFolder / "vantrel.ver", stampText("1.0", "100"));
    // A snapshot of the whole machine, which must be unchanged after the --version run.
    const auto before = vantrel::testing::treeOf(machine);

    const auto run = runProgram(tree / "bin" / "vantrel", {"--version"});
    EXPECT_EQ(run.exitCode, 3) << "the package's copy runs";
    // The stub's first line is its $0, the copy that actually ran.
    const fs::path started = run.out.substr(0, run.out.find('\n'));
    EXPECT_TRUE(fs::equivalent(started, tree / kProgramDir / "vantrel")) << started;
    EXPECT_THAT(run.out, HasSubstr("[--version]"));
    EXPECT_EQ(vantrel::testing::treeOf(machine), before);
}

// The README's quick start, typed as written into bash by a new user with
// the installed commands on PATH and no machine yet: each command succeeds,
// the first diff sees the change and the last one sees none.
TEST_F(InstalledTree, TheReadmesQuickStartWorksAsWritten)
{
    const std::string readme = readBytes(fs::path(VANTREL_SOURCE_DIR) / "README.md");
    const auto section = readme.find("## Quick start");
    ASSERT_NE(section, std::string::npos);
    // Takes the first sh code block after the Quick start heading; the 6 skipped characters are
    // the length of the "```sh\n" opener.
    const auto begin = readme.find("```sh\n", section);
    ASSERT_NE(begin, std::string::npos);
    const auto end = readme.find("```", begin + 6);
    const std::string typed = readme.substr(begin + 6, end - begin - 6);

    TempDir home;
    const ScopedEnv unnamed("VANTREL_MACHINE", std::nullopt);
    const ScopedEnv homeFolder("HOME", home.path().string());
    const ScopedEnv dataHome("XDG_DATA_HOME", std::nullopt);
    // The installed bin folder comes first on PATH, so the README's commands resolve to the
    // installed tree.
    const ScopedEnv path("PATH", (prefix() / "bin").string() + ":" + std::getenv("PATH"));
    // bash -e stops at the first failing command, and -x traces each command to standard error,
    // which keeps the traces out of run.out.
    const auto run = runProgram("/bin/bash", {"-e", "-x", "-c", typed}, home.path());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string winIni = "C:\\WINDOWS\\win.ini";
    const auto first = run.out.find(winIni);
    ASSERT_NE(first, std::string::npos) << run.out;
    // The line holding the first mention of win.ini must begin with "changed"; if that line is the
    // first line of the output, rfind of '\n' gives npos and npos + 1 wraps to 0, which still
    // matches.
    EXPECT_EQ(run.out.rfind("changed", first), run.out.rfind('\n', first) + 1) << run.out;
    const auto last = run.out.rfind(winIni);
    // Likewise, the line of the last mention must begin with "same".
    EXPECT_EQ(run.out.rfind("same", last), run.out.rfind('\n', last) + 1) << run.out;
    // Nothing but WIN.INI changed, and only before the restore.
    std::size_t changedLines = 0;
    // Counts the occurrences of "\nchanged", that is, every line after the first that begins with
    // "changed".
    for (std::size_t at = run.out.find("\nchanged"); at != std::string::npos; at = run.out.find("\nchanged", at + 1))
        ++changedLines;
    EXPECT_EQ(changedLines, 1u) << run.out;
}

// The version decides before the build number: NewerVersion updates a machine at 1.0 build 999 to
// 1.1 build 1, while OlderVersion keeps 2.0 build 1 against 1.0 build 500. An equal stamp updates
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, SecondStart,
    ::testing::Values(UpdateCase {"NewerBuild", stampText("1.0", "100"), stampText("1.0", "101"), true},
                      UpdateCase {"NewerVersion", stampText("1.0", "999"), stampText("1.1", "1"), true},
                      UpdateCase {"SameBuild", stampText("1.0", "100"), stampText("1.0", "100"), false},
                      UpdateCase {"OlderBuild", stampText("1.0", "101"), stampText("1.0", "100"), false},
                      UpdateCase {"OlderVersion", stampText("2.0", "1"), stampText("1.0", "500"), false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(InstalledTree, SaysWhyWhenTheMachineCannotBeMade)
{
    // XDG_DATA_HOME points at a plain file, so no machine folder can be created below it.
    writeBytes(dir.path() / "file", "not a folder");
    ScopedEnv unnamed("VANTREL_MACHINE", std::nullopt);
    ScopedEnv blocked("XDG_DATA_HOME", (dir.path() / "file").string());
    // A save with the default machine is the one case that would create a machine, so the attempt
    // is made and fails.
    const auto run = runProgram(launcher(), {"save", "1", "First"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, ::testing::StartsWith("vantrel: "));
    EXPECT_THAT(run.err, HasSubstr((dir.path() / "file").string()));

    // A launcher without its programs beside it.
    fs::create_directories(dir.path() / "alone" / "bin");
    // The copied launcher has no program folder beside it.
    fs::copy_file(launcher(), dir.path() / "alone" / "bin" / "vantrel");
    const auto alone = runProgram(dir.path() / "alone" / "bin" / "vantrel", {});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_THAT(alone.err, HasSubstr("the programs are missing"));
}

// Only the default machine is ever made, and only by a start of the window
// or of a save; a typo leaves no machine behind.
struct CreationCase {
    const char* name;
    // True keeps the fixture's VANTREL_MACHINE, whose folder the fixture never creates; false
    // unsets it, so the default machine applies.
    bool named;
    std::vector<std::string> arguments;
    int code;
    const char* line; // on standard error
    bool creates;
};

class MachineCreation : public InstalledTree, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(MachineCreation, OnlyTheDefaultMachineForTheWindowOrASave)
{
    const auto& c = GetParam();
    ScopedEnv noDisplay("DISPLAY", std::nullopt);
    ScopedEnv noPlatform("QT_QPA_PLATFORM", std::nullopt);
    ScopedEnv home("HOME", (dir.path() / "home").string());
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    // With XDG_DATA_HOME unset, the default machine lies under HOME/.local/share.
    const fs::path defaultMachine = dir.path() / "home" / ".local" / "share" / "vantrel" / "machine";
    // An optional, so the override exists only in unnamed cases and lasts until the end of the
    // test.
    std::optional<ScopedEnv> unnamed;
    if (!c.named)
        unnamed.emplace("VANTREL_MACHINE", std::nullopt);
    const fs::path wanted = c.named ? machine : defaultMachine;

    const auto run = runProgram(launcher(), c.arguments, dir.path());
    EXPECT_EQ(run.exitCode, c.code) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.line));
    // Whether the expected machine exists must agree with the row's creates flag.
    EXPECT_EQ(fs::exists(wanted), c.creates) << run.err;
    if (c.creates)
        EXPECT_THAT(run.err, HasSubstr("vantrel: created the hosted machine " + wanted.string() + "\n"));
    else if (std::string(c.line).find("hosted machine") != std::string::npos)
        EXPECT_THAT(run.err, HasSubstr("vantrel-machine create " + wanted.string())) << "says how to make one";
    // The location the row does not use must stay absent as well.
    EXPECT_FALSE(fs::exists(c.named ? defaultMachine : machine)) << "no other machine either";
}

INSTANTIATE_TEST_SUITE_P(
    Table, MachineCreation,
    ::testing::Values(
        CreationCase {"NamedForTheWindow", true, {}, 4, "no hosted machine at ", false},
        CreationCase {"NamedForASave", true, {"save", "1", "First"}, 4, "no hosted machine at ", false},
        CreationCase {"NamedForAList", true, {"list"}, 4, "no hosted machine at ", false},
        CreationCase {"DefaultForAList", false, {"list"}, 4, "there is no hosted machine at ", false},
        CreationCase {"DefaultForHelp", false, {"--help"}, 0, "", false},
        CreationCase {"DefaultForASavesHelp", false, {"save", "--help"}, 0, "", false},
        CreationCase {"DefaultForAnUnknownCommand", false, {"frobnicate"}, 2, "unknown command: frobnicate", false},
        CreationCase {"DefaultForASave", false, {"save", "1", "First"}, 0, "", true},
        CreationCase {
            "DefaultForTheWindowWithoutADisplay", false, {}, 1, "vantrel: no display to show the window on", false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(InstalledTree, DesktopEntryIconsAndMetainfoAreValidAndFitTogether)
{
    const fs::path share = prefix() / "share";
    const fs::path entry = share / "applications" / "io.github.vantrel.Vantrel.desktop";
    const auto desktop = runProgram(requireTool("desktop-file-validate"), {entry.string()});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.out << desktop.err;
    // Text containing "error" fails the check even when the validator exits with 0.
    EXPECT_THAT(desktop.out + desktop.err, Not(HasSubstr("error")));
    const std::string text = readBytes(entry);
    // Exec names the command without a path, so bin must hold vantrel, as the next check asserts.
    EXPECT_THAT(text, HasSubstr("\nExec=vantrel\n"));
    // The icon is named after the application, as the desktop entry is.
    EXPECT_THAT(text, HasSubstr("\nIcon=io.github.vantrel.Vantrel\n"));
    EXPECT_TRUE(fs::exists(prefix() / "bin" / "vantrel"));

    // Each hicolor size folder, such as 48x48, must hold a PNG whose width and height equal that
    // size.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(share / "icons" / "hicolor" / folder / "apps" / "io.github.vantrel.Vantrel.png"),
                  std::make_pair(size, size))
            << folder;
    }

    const fs::path metainfo = share / "metainfo" / "io.github.vantrel.Vantrel.metainfo.xml";
    // --no-net keeps the validation offline.
    const auto appstream = runProgram(requireTool("appstreamcli"), {"validate", "--no-net", metainfo.string()});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.out << appstream.err;
    const std::string component = readBytes(metainfo);
    EXPECT_THAT(component, HasSubstr("<launchable type=\"desktop-id\">io.github.vantrel.Vantrel.desktop<"));
    EXPECT_THAT(component, HasSubstr("<icon type=\"stock\">io.github.vantrel.Vantrel<"));
    // VANTREL_VERSION is pasted into the literal, so it must expand to a string literal.
    EXPECT_THAT(component, HasSubstr("<release version=\"" VANTREL_VERSION "\""));
    EXPECT_THAT(component, HasSubstr("<project_license>MIT</project_license>"));
    // The screenshot it names is the one the package ships.
    EXPECT_THAT(component, HasSubstr("/main-window.png</image>"));
    // The shipped screenshot must exceed 300 pixels in both width and height.
    const auto [width, height] = pngSize(share / "doc" / "vantrel" / "screenshots" / "main-window.png");
    EXPECT_GT(width, 300);
    EXPECT_GT(height, 300);
}

struct ManualPage {
    const char* page;
    std::vector<std::string> mentions;
};

class Manual : public InstalledTree, public ::testing::WithParamInterface<ManualPage> {};

TEST_P(Manual, RendersWithItsSectionsAndEveryCommand)
{
    const fs::path page = prefix() / "share" / "man" / "man1" / (std::string(GetParam().page) + ".1.gz");
    ASSERT_TRUE(fs::exists(page)) << "built when scdoc is installed";
    // A fixed width of 100 with no hyphenation or justification keeps words and single spaces as
    // written, so mentions such as "reg set KEY VALUE TYPE DATA" stay on one line.
    ScopedEnv width("MANWIDTH", "100");
    const auto man = runProgram(requireTool("man"), {"--no-hyphenation", "--no-justification", "-l", page.string()});
    EXPECT_EQ(man.exitCode, 0) << man.err;
    EXPECT_EQ(man.err, "");
    // Each section heading must appear as a line of its own.
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES"})
        EXPECT_THAT(man.out, HasSubstr(std::string("\n") + section + "\n")) << section;
    for (const auto& mention : GetParam().mentions)
        EXPECT_THAT(man.out, HasSubstr(mention)) << mention;
    // scdoc marks that it took as text: a placeholder inside a word.
    std::smatch leaked;
    // Matches a lowercase letter followed by an underscore, capitals and another underscore;
    // "Config_N_.vtz" would match at "g_N_".
    EXPECT_FALSE(std::regex_search(man.out, leaked, std::regex(R"([a-z]_[A-Z]+_)")))
        << leaked.str() << " in " << GetParam().page;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Manual,
    ::testing::Values(
        ManualPage {"vantrel-machine",
                    {"create [DIR]", "path DOSPATH", "reg query KEY [VALUE]", "reg set KEY VALUE TYPE DATA",
                     "reg delete KEY [VALUE]", "install [--if-newer] [FOLDER]", "--after PID", "--timeout SECONDS",
                     "VANTREL_MACHINE", "hklm.reg", "dosdevices"}},
        ManualPage {"vantrel",
                    {"list [--json]", "show N", "verify N", "diff N [--content]", "save N DESCRIPTION [--yes]",
                     "restore N --yes", "--only", "--user-files", "--no-restart", "rebuild", "VANTREL_MACHINE",
                     ".local/share/vantrel/machine", "ConfigN.vtz", "ConfigNf.vtz", "ConfigN.ini"}}),
    [](const auto& c) {
        // GoogleTest parameter names allow only letters, digits and underscores, so
        // "vantrel-machine" becomes "vantrelmachine".
        std::string name = c.param.page;
        std::erase(name, '-');
        return name;
    });

TEST(Package, HoldsTheInstalledTreeOwnedByRootWithItsDependencies)
{
    const fs::path dpkgDeb = requireTool("dpkg-deb");
    TempDir dir;
    const std::optional<fs::path> deb = buildPackage(dir.path());
    // Debian's file name is package_version_architecture.deb, so the name must start with
    // "vantrel_", the version and an underscore.
    EXPECT_THAT(deb->filename().string(), ::testing::StartsWith("vantrel_" VANTREL_VERSION "_"));

    // dpkg-deb -c lists the package like tar -tv: mode, owner/group, size, date and then the path,
    // with symlinks shown as "path -> target".
    const auto contents = runProgram(dpkgDeb, {"-c", deb->string()});
    ASSERT_EQ(contents.exitCode, 0);
    const std::string lib = "./usr/" + kProgramDir.string() + "/";
    // Each entry is looked for with a leading space and a trailing newline, so it must be the
    // whole path, or the whole link, at the end of its line.
    for (const std::string& file :
         std::vector<std::string> {"./usr/bin/vantrel",
                                   "./usr/bin/vantrel-machine -> ../lib/vantrel/vantrel-machine",
                                   lib + "vantrel",
                                   lib + "kestrun",
                                   lib + "zip.exe",
                                   lib + "unzip.exe",
                                   lib + "Wininit.exe",
                                   lib + "vantrel-machine",
                                   lib + "vantrel.HLP",
                                   lib + "Readme.txt",
                                   lib + "vantrel.ver",
                                   std::string("./usr/share/applications/io.github.vantrel.Vantrel.desktop"),
                                   std::string("./usr/share/metainfo/io.github.vantrel.Vantrel.metainfo.xml"),
                                   std::string("./usr/share/icons/hicolor/256x256/apps/io.github.vantrel.Vantrel.png"),
                                   std::string("./usr/share/man/man1/vantrel.1.gz"),
                                   std::string("./usr/share/man/man1/vantrel-machine.1.gz"),
                                   std::string("./usr/share/bash-completion/completions/vantrel"),
                                   std::string("./usr/share/bash-completion/completions/vantrel-machine -> vantrel"),
                                   std::string("./usr/share/doc/vantrel/copyright"),
                                   std::string("./usr/share/doc/vantrel/changelog.gz"),
                                   std::string("./usr/share/doc/vantrel/screenshots/main-window.png")})
        EXPECT_THAT(contents.out, HasSubstr(" " + file + "\n")) << file;
    std::istringstream lines(contents.out);
    for (std::string line; std::getline(lines, line);) {
        // Nothing of the tests or the build tools; root's, and nobody else may write.
        for (const char* stranger : {"test", "probe", "driver", "artwork", "fuzz", "gtest", "bench", "CMake"})
            EXPECT_THAT(line, Not(HasSubstr(stranger)));
        EXPECT_THAT(line, HasSubstr(" root/root "));
        // At least 10 characters, so that indexes 5 and 8 of the mode string exist.
        ASSERT_GE(line.size(), 10u);
        // In a mode such as "-rwxr-xr-x", index 5 is the group's write bit and index 8 is others'
        // write bit; links are skipped because they always show lrwxrwxrwx.
        if (line[0] != 'l') {
            EXPECT_EQ(line[5], '-') << line;
            EXPECT_EQ(line[8], '-') << line;
        }
    }

    // dpkg-deb -f prints the field's value followed by a newline, which the comparisons below
    // include.
    const auto field = [&](const char* name) {
        const auto run = runProgram(dpkgDeb, {"-f", deb->string(), name});
        return run.out;
    };
    EXPECT_EQ(field("Package"), "vantrel\n");
    EXPECT_EQ(field("Version"), VANTREL_VERSION "\n");
    EXPECT_EQ(field("Maintainer"), VANTREL_PACKAGE_MAINTAINER "\n");
    EXPECT_THAT(field("Maintainer"), Not(HasSubstr("@localhost")));
    EXPECT_THAT(field("Section"), Not(::testing::IsEmpty()));
    // The leading ", " lets the first dependency match too. A trailing comma requires the name to
    // end there with more entries after it, and a trailing space requires something after the
    // name, such as a version in parentheses.
    const std::string depends = ", " + field("Depends");
    for (const char* package : {", zip,", ", unzip,", ", libqt6widgets6 ", ", libzip4 ", ", qt6-qpa-plugins"})
        EXPECT_THAT(depends, HasSubstr(package));
    EXPECT_THAT(depends, Not(HasSubstr("xvfb")));
}

} // namespace
