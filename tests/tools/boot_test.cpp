/*
 * Tests starting a machine: `bootMachine` runs Wininit.exe on a waiting WININIT.INI, then runs
 * each RunOnce value of HKLM once and deletes it. The `Boot` fixture builds a template machine
 * whose root is exported through `kMachineVariable`. It installs Wininit.exe, a staged
 * `system.ini` for WININIT.INI to move into place, and a script that appends a word to
 * `order.txt`, so the order of runs can be read back. Further cases cover the program-folder lock,
 * runs of Wininit.exe that were killed, commands from outside the machine, leftover scratch files,
 * a broken registry, and the restart hand-off. The `vantrel-machine boot` command is also checked
 * for its argument rules and its `--after` wait.
 */
#include "machine/boot.h"
#include "named_process.h"
#include "platform/machine_root.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/restart.h"
#include "support/lock_holder.h"
#include "support/rerun_test.h"
#include "support/run_program.h"
#include "support/test_machine.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using ::testing::HasSubstr;
using vantrel::testing::programFolder;
using vantrel::testing::readBytes;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;

namespace {

// Registry path of the RunOnce key under HKEY_LOCAL_MACHINE, shared by `runOnce`, `runOnceNames`
// and the test that queries it.
constexpr const char* kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

class Boot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this copy, boot reports a missing Wininit.exe, as
        // `SaysSoWhenWininitExeIsMissing` checks.
        fs::copy_file(programFolder() / "Wininit.exe", windows() / "Wininit.exe");
        // The staged copy that the `[rename]` lines move over `C:\WINDOWS\system.ini`; its
        // `restored=1` line shows whether the move took place.
        m.put("temp/vantrel/system.ini", "[boot]\r\nshell=Explorer.exe\r\nrestored=1\r\n");
        // A program of the machine that the RunOnce values below run.
        const fs::path append = m.put("progs/append", "#!/bin/sh\necho \"$1\" >> order.txt\n");
        // Adds execute rights so the script can be started directly as a program.
        fs::permissions(append, fs::perms::owner_all, fs::perm_options::add);
    }

    fs::path windows() const { return m.driveC() / "WINDOWS"; }

    // Creates the RunOnce key if needed and stores one REG_SZ value; values are kept in the order
    // they are written.
    void runOnce(const std::string& name, const std::string& command)
    {
        Registry registry(m.root());
        HKEY key = kNullKey;
        ASSERT_EQ(registry.createKey(HKEY_LOCAL_MACHINE, kRunOnce, 0x3F, key), reg_status::Success);
        // The stored string includes its terminating NUL, and the size passed counts it.
        std::string data = command + '\0';
        ASSERT_EQ(registry.setValue(key, name, reg_type::Sz, reinterpret_cast<const std::uint8_t*>(data.data()),
                                    static_cast<DWORD>(data.size())),
                  reg_status::Success);
        registry.closeKey(key);
    }

    // Lists the value names in enumeration order. The placeholder name for a missing key makes an
    // expected empty list fail unless the key still exists with no values.
    std::vector<std::string> runOnceNames()
    {
        Registry registry(m.root());
        HKEY key = kNullKey;
        std::vector<std::string> names;
        if (registry.openKey(HKEY_LOCAL_MACHINE, kRunOnce, 0x3F, key) != reg_status::Success)
            return {"<no RunOnce key>"};
        RegistryValueRecord value;
        // Enumeration stops at the first index that does not return Success.
        for (DWORD i = 0; registry.enumValue(key, i, value) == reg_status::Success; ++i)
            names.push_back(value.name);
        registry.closeKey(key);
        return names;
    }

    struct Outcome {
        int code;
        std::string out;
        std::string err;
    };
    // Runs the boot in this process and captures both of its streams, so tests can check the
    // messages as well as the exit code.
    Outcome boot()
    {
        std::ostringstream out;
        std::ostringstream err;
        const int code = vantrel::tools::bootMachine(m.root(), out, err);
        return {code, out.str(), err.str()};
    }

    // A command line that appends a word to C:\WINDOWS\order.txt.
    static std::string appendWord(const std::string& word) { return "C:\\progs\\append " + word; }

    // `m` is declared before `machine`, so the root exists by the time the variable is set to it
    // for this process and for every program it starts.
    TestMachine m {TestMachine::Content::Template};
    ScopedEnv machine {kMachineVariable, m.root().string()};
};

TEST_F(Boot, RunsWininitThenEachRunOnceValueOnceInStoredOrder)
{
    m.put("WINDOWS/WININIT.INI", "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n");
    // "Second" is written before "First"; `order.txt` must then read "second" first, which shows
    // that values run in stored order, not name order.
    runOnce("Second", appendWord("second"));
    runOnce("First", appendWord("first"));
    const Outcome out = boot();
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_EQ(readBytes(windows() / "SYSTEM.INI"), "[boot]\r\nshell=Explorer.exe\r\nrestored=1\r\n");
    // The processed WININIT.INI is kept as WININIT.BAK.
    EXPECT_TRUE(fs::exists(windows() / "WININIT.BAK"));
    EXPECT_EQ(readBytes(windows() / "order.txt"), "second\nfirst\n");
    EXPECT_EQ(runOnceNames(), std::vector<std::string> {});
    EXPECT_THAT(out.out, HasSubstr("Running C:\\WINDOWS\\Wininit.exe"));

    // Once means once: the next start runs nothing again.
    const Outcome again = boot();
    EXPECT_EQ(again.code, 0);
    // The values were deleted, so the second boot appends nothing more.
    EXPECT_EQ(readBytes(windows() / "order.txt"), "second\nfirst\n");
}

// Wininit.exe empties the staging folder that a save or a restore works
// in: it waits while another program holds the program folder's lock, and
// once the wait is over without the lock it leaves everything for the
// next start.
struct HeldLockCase {
    const char* name;
    bool letGo; // the holder ends while boot waits
};

// Parameter table for a held program-folder lock; each row says whether the holder lets go during
// the wait.
class BootWithTheLockHeld : public Boot, public ::testing::WithParamInterface<HeldLockCase> {};

// A `LockHolder` keeps `vantrel.lck` in the program folder taken. The wait allowed by the
// environment is 20 s when the holder ends after 300 ms, and 300 ms when it never ends during the
// boot.
TEST_P(BootWithTheLockHeld, RunsWininitOnlyOnceTheLockIsFree)
{
    const std::string waiting = "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n";
    m.put("WINDOWS/WININIT.INI", waiting);
    const std::string before = readBytes(windows() / "SYSTEM.INI");
    fs::create_directories(m.driveC() / "progs" / "vantrel1_0");
    vantrel::testing::LockHolder holder(m.driveC() / "progs" / "vantrel1_0" / "vantrel.lck");
    ASSERT_TRUE(holder.held());
    const ScopedEnv wait("VANTREL_START_LOCK_WAIT_MS", GetParam().letGo ? "20000" : "300");
    std::thread ending;
    if (GetParam().letGo)
        ending = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            holder.end();
        });
    const Outcome out = boot();
    // The thread holds `holder` by reference, so it must be joined before the checks and before
    // `holder` is destroyed. A thread still joinable at its destruction would also end the
    // process.
    if (ending.joinable())
        ending.join();
    if (GetParam().letGo) {
        EXPECT_EQ(out.code, 0) << out.err;
        EXPECT_EQ(readBytes(windows() / "SYSTEM.INI"), "[boot]\r\nshell=Explorer.exe\r\nrestored=1\r\n");
        EXPECT_FALSE(fs::exists(windows() / "WININIT.INI"));
    } else {
        // After the wait runs out, boot exits with 1 and changes nothing: SYSTEM.INI, WININIT.INI
        // and the staged copy all stay as they were.
        EXPECT_EQ(out.code, 1);
        EXPECT_THAT(out.err, HasSubstr("boot: Wininit.exe waits for the next start: another Vantrel kept working on "
                                       "C:\\progs\\vantrel1_0"));
        EXPECT_EQ(readBytes(windows() / "SYSTEM.INI"), before);
        EXPECT_EQ(readBytes(windows() / "WININIT.INI"), waiting);
        EXPECT_TRUE(fs::exists(m.driveC() / "temp" / "vantrel" / "system.ini"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BootWithTheLockHeld,
                         ::testing::Values(HeldLockCase {"HolderEndsWhileItWaits", true},
                                           HeldLockCase {"HolderStaysPastTheWait", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Wininit.exe cut short leaves WININIT.INI: the start runs it again, and
// what the first run did not get to is carried out before RunOnce runs
// kestrun, which would otherwise find staged copies nobody moves.
TEST_F(Boot, RunsWininitAgainWhileWininitIniRemains)
{
    m.put("temp/vantrel/win.ini", "[windows]\r\nrestored=1\r\n");
    m.put("WINDOWS/WININIT.INI", "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n"
                                 "C:\\WINDOWS\\win.ini=C:\\temp\\vantrel\\win.ini\r\n");
    runOnce("After", appendWord("after"));
    // Every run is killed before its second change of a file.
    const ScopedEnv crash("VANTREL_CRASH_AT", std::string("Wininit.exe:2"));
    const Outcome out = boot();
    EXPECT_EQ(readBytes(windows() / "SYSTEM.INI"), "[boot]\r\nshell=Explorer.exe\r\nrestored=1\r\n");
    EXPECT_EQ(readBytes(windows() / "WIN.INI"), "[windows]\r\nrestored=1\r\n") << out.out << out.err;
    EXPECT_FALSE(fs::exists(windows() / "WININIT.INI"));
    EXPECT_EQ(readBytes(windows() / "order.txt"), "after\n");
}

TEST_F(Boot, DeletesAValueBeforeItsCommandRuns)
{
    // The checking program is copied onto drive C, because boot starts only programs found on the
    // machine.
    fs::copy_file(programFolder() / "vantrel-machine", m.driveC() / "progs" / "vantrel-machine");
    // The command asks for its own RunOnce value. Exit code 1 shows that the value had been
    // deleted before the command started.
    runOnce("Check", std::string("C:\\progs\\vantrel-machine reg query HKLM\\") + kRunOnce + " Check");
    const Outcome out = boot();
    EXPECT_THAT(out.out, HasSubstr("RunOnce \"Check\" ended with exit code 1"))
        << "the command no longer found its own value";
}

// A missing program gives Error 53 and an unbalanced quote gives Error 5. Neither stops the values
// after them, and boot still ends with code 1.
TEST_F(Boot, GoesOnPastACommandThatCannotStart)
{
    runOnce("Broken", "C:\\progs\\missing\\kestrun");
    runOnce("Unbalanced", "\"C:\\progs\\kestrun");
    runOnce("Works", appendWord("works"));
    const Outcome out = boot();
    EXPECT_EQ(out.code, 1);
    EXPECT_THAT(out.err, HasSubstr("RunOnce \"Broken\" cannot be started: Error 53"));
    EXPECT_THAT(out.err, HasSubstr("RunOnce \"Unbalanced\" cannot be started: Error 5"));
    EXPECT_EQ(readBytes(windows() / "order.txt"), "works\n");
    // Failed values are deleted too, so the key ends up empty.
    EXPECT_EQ(runOnceNames(), std::vector<std::string> {}) << "a broken value does not come back at every start";
}

// The next start runs only programs of the machine: a value naming a host
// program, one found only on the host's PATH, or a machine path that leads
// off its drive through a link is told of, dropped and not run.
TEST_F(Boot, RunsNoProgramFromOutsideTheMachine)
{
    vantrel::testing::TempDir outside;
    const fs::path victim = outside.path() / "made";
    const fs::path hostScript = outside.path() / "script";
    writeBytes(hostScript, "#!/bin/sh\ntouch " + victim.string() + "\n");
    fs::permissions(hostScript, fs::perms::owner_all, fs::perm_options::add);
    // The link makes `C:\outside` lead into the host temp folder, so a path that looks like a
    // machine path leaves the drive.
    fs::create_directory_symlink(outside.path(), m.driveC() / "outside");
    runOnce("HostPath", "/usr/bin/touch " + victim.string());
    runOnce("Shell", "sh -c \"touch " + victim.string() + "\"");
    runOnce("OnPath", "touch " + victim.string());
    runOnce("ThroughALink", "C:\\outside\\script");
    runOnce("Works", appendWord("works"));
    const Outcome out = boot();
    EXPECT_EQ(out.code, 1);
    EXPECT_THAT(out.err, HasSubstr("RunOnce \"HostPath\" names no program on the machine's drives"));
    // A bare name is looked for in the Windows directory only, never on the
    // host's PATH.
    for (const char* name : {"Shell", "OnPath", "ThroughALink"})
        EXPECT_THAT(out.err, HasSubstr(std::string("RunOnce \"") + name + "\" cannot be started: Error 53"));
    EXPECT_FALSE(fs::exists(victim)) << "a host program ran at the machine's start";
    EXPECT_EQ(readBytes(windows() / "order.txt"), "works\n");
    EXPECT_EQ(runOnceNames(), std::vector<std::string> {});
}

// SystemRoot is set first to a host folder and then to a drive the machine lacks. Each time the
// boot must refuse to use it and leave both AUTOEXEC.BAT and the outside WININIT.INI alone.
TEST_F(Boot, RefusesASystemRootOffTheMachine)
{
    vantrel::testing::TempDir outside;
    // In WININIT.INI, a `NUL=` line deletes the named file, so an `AUTOEXEC.BAT` still present
    // shows that this outside file was never carried out.
    writeBytes(outside.path() / "WININIT.INI", "[rename]\r\nNUL=C:\\AUTOEXEC.BAT\r\n");
    fs::copy_file(programFolder() / "Wininit.exe", outside.path() / "Wininit.exe");
    for (const std::string& systemRoot : {outside.path().string(), std::string("Q:\\WINDOWS")}) {
        Registry registry(m.root());
        HKEY key = kNullKey;
        ASSERT_EQ(registry.createKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0x3F, key),
                  reg_status::Success);
        const std::string data = systemRoot + '\0';
        ASSERT_EQ(registry.setValue(key, "SystemRoot", reg_type::Sz, reinterpret_cast<const std::uint8_t*>(data.data()),
                                    static_cast<DWORD>(data.size())),
                  reg_status::Success);
        registry.closeKey(key);
        const Outcome out = boot();
        EXPECT_EQ(out.code, 1) << systemRoot;
        EXPECT_THAT(out.err, HasSubstr("(SystemRoot) is no folder on the machine's drives")) << systemRoot;
        EXPECT_TRUE(fs::exists(m.driveC() / "AUTOEXEC.BAT")) << systemRoot;
        EXPECT_TRUE(fs::exists(outside.path() / "WININIT.INI")) << systemRoot;
    }
}

// With Wininit.exe gone, WININIT.INI stays for the next start, yet RunOnce still runs and boot
// exits with 1.
TEST_F(Boot, SaysSoWhenWininitExeIsMissing)
{
    fs::remove(windows() / "Wininit.exe");
    m.put("WINDOWS/WININIT.INI", "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n");
    runOnce("Works", appendWord("works"));
    const Outcome out = boot();
    EXPECT_EQ(out.code, 1);
    EXPECT_THAT(out.err, HasSubstr("WININIT.INI waits in C:\\WINDOWS, but Wininit.exe is not there"));
    EXPECT_TRUE(fs::exists(windows() / "WININIT.INI")) << "it waits for the next start";
    EXPECT_EQ(readBytes(windows() / "order.txt"), "works\n");
}

TEST_F(Boot, ReportsABrokenRegistryAndChangesNothing)
{
    writeBytes(m.root() / "hklm.reg", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\"x\"=dword:zz\r\n");
    const Outcome out = boot();
    EXPECT_EQ(out.code, 1);
    EXPECT_THAT(out.err, HasSubstr("hklm.reg line 3"));
    EXPECT_EQ(readBytes(m.root() / "hklm.reg"), "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\"x\"=dword:zz\r\n");
}

// Scratch names carry the process id of the tool run that made them. `gone` is an id that no
// longer runs and `unzipStillRunning` is a live unzip.exe, so only the dead run's leftovers go.
TEST_F(Boot, RemovesWhatKilledToolRunsLeftAndOnlyThat)
{
    const pid_t gone = vantrel::testing::endedProcessId();
    vantrel::testing::NamedProcess unzipStillRunning("unzip.exe", "30");
    const std::string dead = std::to_string(gone);
    const fs::path unzipLeft
        = m.put(".unzip-" + dead + "-Ab12Cd/WINDOWS/Favorites/big.url").parent_path().parent_path().parent_path();
    const fs::path unzipLive = m.put(".unzip-" + std::to_string(unzipStillRunning.pid()) + "-Ab12Cd/x").parent_path();
    const fs::path wininitLeft = m.put("WINDOWS/.USER.DAT.vtmp-wininit-" + dead + "-Ab12Cd");
    // This name has no `wininit-<pid>` part, so no tool run claims it.
    const fs::path otherScratch = m.put("WINDOWS/.USER.DAT.vtmp-Ab12Cd");

    const Outcome out = boot();

    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_FALSE(fs::exists(unzipLeft));
    EXPECT_FALSE(fs::exists(wininitLeft));
    EXPECT_TRUE(fs::exists(unzipLive)) << "a run that still works keeps its folder";
    EXPECT_TRUE(fs::exists(otherScratch)) << "another writer's scratch is not the tools'";
    EXPECT_THAT(out.out, HasSubstr("Removed C:\\.unzip-" + dead + "-Ab12Cd, left by unzip.exe"));
    EXPECT_THAT(out.out,
                HasSubstr("Removed C:\\WINDOWS\\.USER.DAT.vtmp-wininit-" + dead + "-Ab12Cd, left by Wininit.exe"));
}

// Waits until a file holds `text`; false after `limit`.
bool waitForText(const fs::path& file, std::string_view text, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        if (fs::exists(file, ec) && readBytes(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The whole hand-off: a program writes WININIT.INI and a RunOnce value,
// asks for the restart and ends; the machine then starts again by itself.
TEST_F(Boot, ARestartRequestBootsTheMachineOnceTheProgramHasEnded)
{
    m.put("WINDOWS/WININIT.INI", "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n");
    runOnce("Kestrun", appendWord("finalised"));

    // The program that asks for the restart: a child that lives a moment.
    vantrel::testing::NamedProcess program("vantrel", "0.6");
    ASSERT_TRUE(arrangeRestart(m.root(), programFolder() / "vantrel-machine", static_cast<DWORD>(program.pid())));

    // 200 ms is well within the requester's life, so both the file and the value must still be
    // untouched here.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(readBytes(windows() / "SYSTEM.INI").find("restored"), std::string::npos)
        << "nothing starts while the program still runs";
    EXPECT_EQ(runOnceNames(), std::vector<std::string> {"Kestrun"});

    program.wait();
    ASSERT_TRUE(waitForText(m.root() / "boot.log", "The machine has started.", std::chrono::seconds(20)))
        << (fs::exists(m.root() / "boot.log") ? readBytes(m.root() / "boot.log") : "no boot.log");
    const std::string log = readBytes(m.root() / "boot.log");
    EXPECT_THAT(log, HasSubstr("--- restart at "));
    EXPECT_THAT(log, HasSubstr("RunOnce \"Kestrun\""));
    EXPECT_EQ(readBytes(windows() / "SYSTEM.INI"), "[boot]\r\nshell=Explorer.exe\r\nrestored=1\r\n");
    EXPECT_EQ(readBytes(windows() / "order.txt"), "finalised\n");
    EXPECT_EQ(runOnceNames(), std::vector<std::string> {});
}

// The program a restart waits for: vantrel (or kestrun) of this user, and
// only as long as the time allows. Anything else is refused at once, and
// the machine does not start.
struct AfterCase {
    const char* name;
    enum Requester { ForeignUser, NotVantrel, Init, RunsOn, EndsSoon } requester;
    std::vector<std::string> options; // after --after PID
    int code;
    const char* message;
    bool started;
};

class BootAfter : public Boot, public ::testing::WithParamInterface<AfterCase> {};

// Runs `vantrel-machine boot --after PID` under `timeout` and checks that boot waits only for a
// Vantrel program of the same user, and only within the time allowed.
TEST_P(BootAfter, WaitsOnlyForAVantrelProgramOfThisUserAndNotForever)
{
    const auto& c = GetParam();
    // Without root, no process of another user can be made here, so the case reruns as root of a
    // user namespace and is skipped if that is not possible.
    if (c.requester == AfterCase::ForeignUser && ::geteuid() != 0) {
        // Another user exists for an ordinary one in a user namespace with
        // the subordinate ids: the case runs again there.
        const auto run = vantrel::testing::rerunAsNamespaceRoot(true);
        if (!run.available)
            GTEST_SKIP() << run.why;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.ran) << run.output;
        return;
    }
    runOnce("Kestrun", appendWord("finalised"));
    std::optional<vantrel::testing::NamedProcess> program;
    // The Init row keeps this starting value of 1 as the PID to wait for.
    pid_t pid = 1;
    switch (c.requester) {
    // The third argument starts the process under a different user id.
    case AfterCase::ForeignUser: program.emplace("vantrel", "30", 65534); break;
    case AfterCase::NotVantrel: program.emplace("sleep", "30"); break;
    case AfterCase::Init: break;
    case AfterCase::RunsOn: program.emplace("vantrel", "30"); break;
    case AfterCase::EndsSoon: program.emplace("kestrun", "0.5"); break;
    }
    if (program)
        pid = program->pid();
    // `timeout` ends a hung boot after 30 s and kills it 5 s later; the time check below must
    // still see less than 5 s.
    std::vector<std::string> arguments {"--kill-after=5", "30",      (programFolder() / "vantrel-machine").string(),
                                        "boot",           "--after", std::to_string(pid)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const auto started = std::chrono::steady_clock::now();
    const auto result = vantrel::testing::runProgram("/usr/bin/timeout", arguments);
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(result.exitCode, c.code) << result.out << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_LT(took, std::chrono::seconds(5)) << "no wait beyond what was allowed";
    // The value is gone, and `order.txt` exists, only when the boot really ran.
    EXPECT_EQ(runOnceNames().empty(), c.started);
    EXPECT_EQ(fs::exists(windows() / "order.txt"), c.started);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BootAfter,
    ::testing::Values(
        AfterCase {"ProcessOfAnotherUser", AfterCase::ForeignUser, {}, 1, "belongs to another user", false},
        AfterCase {"ProgramThatIsNotVantrel", AfterCase::NotVantrel, {}, 1, "is no Vantrel program (sleep)", false},
        AfterCase {"TheInitProcess", AfterCase::Init, {}, 1, "the machine does not start", false},
        AfterCase {"VantrelThatDoesNotEnd", AfterCase::RunsOn, {"--timeout", "1"}, 1, "has not ended after 1 s", false},
        AfterCase {"KestrunThatEndsInTime", AfterCase::EndsSoon, {"--timeout", "3"}, 0, "", true}),
    [](const auto& c) { return std::string(c.param.name); });

// Boot refuses `--timeout` without `--after`, a missing, zero or negative timeout, and a repeated
// `--after`, each with exit code 2 and the usage line.
TEST(BootCommand, TakesATimeOutOnlyWithAProcess)
{
    vantrel::testing::TempDir dir;
    ScopedEnv machine(kMachineVariable, (dir.path() / "pc").string());
    const fs::path tool = programFolder() / "vantrel-machine";
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>> {{"boot", "--timeout", "5"},
                                                {"boot", "--after", "7", "--timeout"},
                                                {"boot", "--after", "7", "--timeout", "0"},
                                                {"boot", "--after", "7", "--timeout", "-3"},
                                                {"boot", "--after", "7", "--after", "8"}}) {
        const auto result = vantrel::testing::runProgram(tool, bad);
        EXPECT_EQ(result.exitCode, 2) << bad.back();
        EXPECT_THAT(result.err, HasSubstr("usage: vantrel-machine boot"));
    }
}

// A reboot needs a machine to restart, so without the machine variable it fails; a plain shutdown
// succeeds, since it needs no next start.
TEST(ExitWindows, ArrangesNothingWithoutAMachineOrForASwitchOff)
{
    ScopedEnv none(kMachineVariable, std::nullopt);
    EXPECT_FALSE(ExitWindowsEx(exit_windows::Shutdown | exit_windows::Reboot, 0));
    EXPECT_TRUE(ExitWindowsEx(exit_windows::Shutdown, 0)) << "switching off needs no next start";
}

// The program's own folder is tried first, then PATH; when neither holds the tool, the result is
// `nullopt`.
TEST(ExitWindows, FindsTheMachineToolBesideTheProgramOrOnPath)
{
    EXPECT_EQ(findMachineTool(programFolder()), programFolder() / "vantrel-machine");
    ScopedEnv path("PATH", programFolder().string());
    EXPECT_EQ(findMachineTool("/nonexistent"), programFolder() / "vantrel-machine");
    ScopedEnv empty("PATH", "/nonexistent");
    EXPECT_EQ(findMachineTool("/nonexistent"), std::nullopt);
}

// A stray word, a missing PID, a PID that is not a number, and PID 0 are all usage errors. A plain
// `boot` on a freshly created machine succeeds.
TEST(BootCommand, TakesOnlyAProcessToWaitFor)
{
    vantrel::testing::TempDir dir;
    ScopedEnv machine(kMachineVariable, (dir.path() / "pc").string());
    const fs::path tool = programFolder() / "vantrel-machine";
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>> {{"boot", "now"},
                                                                                      {"boot", "--after"},
                                                                                      {"boot", "--after", "x1"},
                                                                                      {"boot", "--after", "0"}}) {
        const auto result = vantrel::testing::runProgram(tool, bad);
        EXPECT_EQ(result.exitCode, 2) << bad.back();
        EXPECT_THAT(result.err, HasSubstr("usage: vantrel-machine boot"));
    }
    ASSERT_EQ(vantrel::testing::runProgram(tool, {"create"}).exitCode, 0);
    const auto booted = vantrel::testing::runProgram(tool, {"boot"});
    EXPECT_EQ(booted.exitCode, 0) << booted.err;
    EXPECT_THAT(booted.out, HasSubstr("The machine has started."));
}

} // namespace
