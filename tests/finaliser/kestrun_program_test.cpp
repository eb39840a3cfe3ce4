// kestrun itself, run as the machine runs it: installed beside vantrel, on
// a machine named by VANTREL_MACHINE.
#include "finaliser_machine.h"
#include "kit/temp_dir.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "support/lock_holder.h"
#include "support/run_program.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;

namespace vantrel::finaliser {
namespace {

using testing::contentsOf;
using testing::FinaliserMachine;
using testing::kFilesOfEveryKind;
using testing::programFolder;
using testing::runProgram;
using testing::ScopedEnv;
using testing::TempDir;

// The RunOnce key below HKEY_LOCAL_MACHINE that KestrunAtBoot writes and reads.
constexpr const char* kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Runs a program, but ends it after a minute: a kestrun that never ends
// fails its test instead of holding up the whole run.
testing::ProgramResult runWithin(const fs::path& program, const std::vector<std::string>& arguments,
                                 const fs::path& workingDirectory = {})
{
    // timeout sends TERM after 60 seconds and KILL five seconds later; when it ends the program,
    // it reports its own exit code instead of kestrun's.
    std::vector<std::string> line {"--kill-after=5", "60", program.string()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return runProgram("/usr/bin/timeout", line, workingDirectory);
}

void install(const fs::path& folder)
{
    // Overwrites any earlier copy, so the test always runs the kestrun from programFolder().
    fs::copy_file(programFolder() / "kestrun", folder / "kestrun", fs::copy_options::overwrite_existing);
}

class KestrunProgram : public ::testing::Test {
protected:
    // m comes first so that machineRoot can take its root. Kestrun started by the test then finds
    // this machine through the variable, and QT_QPA_PLATFORM offscreen lets its notice run without
    // a display.
    explicit KestrunProgram(testing::TestMachine::Content content = testing::TestMachine::Content::Bare)
        : m(content)
        , machineRoot(platform::kMachineVariable, m.machine().root().string())
    {
        install(m.programFolder());
    }

    fs::path kestrun() const { return m.programFolder() / "kestrun"; }

    FinaliserMachine m;
    ScopedEnv machineRoot;
    ScopedEnv offscreen {"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(KestrunProgram, WithoutAMarkerEndsAtOnceAndTouchesNothing)
{
    m.stageFilesOfEveryKind();
    // A marker where it was started is not its own.
    TempDir startedIn;
    testing::writeBytes(startedIn.path() / "Restore.ini", "[Restore]\r\n");
    // Were it to show the notice, it would stay far longer than allowed below.
    ScopedEnv notice("KESTRUN_NOTICE_MS", "20000");

    const auto started = std::chrono::steady_clock::now();
    const testing::ProgramResult result = runWithin(kestrun(), {}, startedIn.path());
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // With KESTRUN_NOTICE_MS at 20000, a notice would take far longer than 10 seconds, so
    // finishing in time shows that none was shown.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(contentsOf(m.staging()), kFilesOfEveryKind);
    // Only kestrun itself may be in the program folder: no marker or other file is created.
    EXPECT_EQ(contentsOf(m.programFolder()), std::set<std::string> {"kestrun"});
    EXPECT_TRUE(fs::exists(startedIn.path() / "Restore.ini"));
}

TEST_F(KestrunProgram, AfterARestoreRemovesTheMarkerAndTheStagingFolder)
{
    m.writeMarker();
    m.stageFilesOfEveryKind();
    // Shortens the notice to 50 ms, so a whole run stays well under the five seconds checked
    // below.
    ScopedEnv notice("KESTRUN_NOTICE_MS", "50");

    const auto started = std::chrono::steady_clock::now();
    const testing::ProgramResult result = runWithin(kestrun(), {});
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_LT(took, std::chrono::seconds(5)) << "the notice was not shortened";
    EXPECT_FALSE(fs::exists(m.marker()));
    EXPECT_FALSE(fs::exists(m.staging()));
    EXPECT_TRUE(fs::is_directory(m.staging().parent_path())) << "C:\\temp itself is not kestrun's";
}

// A save at work in the program folder at the start (a timer's nightly
// save) holds its lock: kestrun waits for it, and when the wait is over
// first it leaves the marker and the staging folder for the next start.
struct HeldLock {
    const char* name;
    bool letGo;
};

// Takes its parameter through WithParamInterface and keeps KestrunProgram's setup of machine and
// environment.
class KestrunWithTheLockHeld : public KestrunProgram, public ::testing::WithParamInterface<HeldLock> {};

TEST_P(KestrunWithTheLockHeld, CleansUpOnlyOnceTheLockIsFree)
{
    m.writeMarker();
    m.stageFilesOfEveryKind();
    ScopedEnv notice("KESTRUN_NOTICE_MS", "50");
    // The letGo row lets kestrun wait up to 20 seconds while the holder lets go after 300 ms. The
    // other row waits only 300 ms, while the lock is held until the test ends.
    ScopedEnv wait("VANTREL_START_LOCK_WAIT_MS", GetParam().letGo ? "20000" : "300");
    testing::LockHolder holder(m.programFolder() / "vantrel.lck");
    ASSERT_TRUE(holder.held());
    std::thread ending;
    if (GetParam().letGo)
        ending = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            holder.end();
        });
    const testing::ProgramResult result = runWithin(kestrun(), {});
    // Joined before the checks, so the holder is released and the thread does not outlive the
    // objects it uses.
    if (ending.joinable())
        ending.join();
    if (GetParam().letGo) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_FALSE(fs::exists(m.marker()));
        EXPECT_FALSE(fs::exists(m.staging()));
    } else {
        // Giving up on the lock is expected to end with exit code 1 and the message on standard
        // error, with nothing cleaned up.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("another Vantrel kept working on the program folder; the restore is finished by "
                                  "the next start of Vantrel"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(fs::exists(m.marker()));
        EXPECT_EQ(contentsOf(m.staging()), kFilesOfEveryKind);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, KestrunWithTheLockHeld,
                         ::testing::Values(HeldLock {"HolderEndsWhileItWaits", true},
                                           HeldLock {"HolderStaysPastTheWait", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// At the start after a restart the display may be gone already (a virtual
// one that ended with vantrel): the notice then shows nowhere, and the
// restore is still finished.
TEST_F(KestrunProgram, WithoutADisplayStillFinishesTheRestore)
{
    m.writeMarker();
    m.stageFilesOfEveryKind();
    ScopedEnv notice("KESTRUN_NOTICE_MS", "50");
    // std::nullopt removes the variable. With no offscreen platform, no Wayland display and
    // DISPLAY naming a display, the test expects kestrun to find no display to show its notice on.
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    ScopedEnv display("DISPLAY", ":4711");
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);

    const testing::ProgramResult result = runWithin(kestrun(), {});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(fs::exists(m.marker()));
    EXPECT_FALSE(fs::exists(m.staging()));
}

TEST_F(KestrunProgram, SaysSoWhenTheStagingFolderLeadsOutOfTheMachine)
{
    TempDir outside;
    testing::writeBytes(outside.path() / "keep.txt", "host file");
    fs::create_directories(m.staging().parent_path());
    // The staging folder is a link to a host folder holding keep.txt, and no staged files are put
    // there.
    fs::create_directory_symlink(outside.path(), m.staging());
    m.writeMarker();
    ScopedEnv notice("KESTRUN_NOTICE_MS", "50");

    const testing::ProgramResult result = runWithin(kestrun(), {});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(fs::exists(m.marker()));
    // The host file has to survive unchanged, while the marker is still removed and the message
    // names the link.
    EXPECT_EQ(testing::readBytes(outside.path() / "keep.txt"), "host file");
    EXPECT_NE(result.err.find("leads outside drive C:"), std::string::npos) << result.err;
}

TEST(KestrunWithoutMachine, EndsQuietlyWithAnErrorAndLeavesTheMarker)
{
    TempDir folder;
    install(folder.path());
    testing::writeBytes(folder.path() / "Restore.ini", "[Restore]\r\n");
    // The machine variable names a folder that does not exist, beside a kestrun installed outside
    // any machine.
    ScopedEnv machineRoot(platform::kMachineVariable, (folder.path() / "no-machine").string());
    ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");

    const testing::ProgramResult result = runWithin(folder.path() / "kestrun", {});

    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(fs::exists(folder.path() / "Restore.ini"));
    EXPECT_FALSE(fs::exists(folder.path() / "no-machine")) << "only the default machine is created on demand";
}

// The start after a restore, as vantrel arranges it: RunOnce names kestrun.
class KestrunAtBoot : public KestrunProgram {
protected:
    // Starts from the Template content rather than the Bare one.
    KestrunAtBoot()
        : KestrunProgram(testing::TestMachine::Content::Template)
    {
    }

    // Because of ASSERT_*, a failure ends only this helper, not the test that calls it. The value
    // is a string whose size includes its closing NUL.
    void runOnce(const std::string& name, const std::string& command)
    {
        platform::Registry registry(m.machine().root());
        platform::HKEY key = platform::kNullKey;
        ASSERT_EQ(registry.createKey(platform::HKEY_LOCAL_MACHINE, kRunOnce, 0x3F, key), platform::reg_status::Success);
        const std::string data = command + '\0';
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        ASSERT_EQ(registry.setValue(key, name, platform::reg_type::Sz, bytes,
                                    static_cast<platform::DWORD>(data.size())),
                  platform::reg_status::Success);
        registry.closeKey(key);
    }

    // A missing key counts as a missing value. The value is queried without type or data buffers,
    // so success alone shows that it exists.
    bool runOnceHas(const std::string& name)
    {
        platform::Registry registry(m.machine().root());
        platform::HKEY key = platform::kNullKey;
        if (registry.openKey(platform::HKEY_LOCAL_MACHINE, kRunOnce, 0x3F, key) != platform::reg_status::Success)
            return false;
        platform::DWORD size = 0;
        const bool has = registry.queryValue(key, name, nullptr, nullptr, &size) == platform::reg_status::Success;
        registry.closeKey(key);
        return has;
    }
};

TEST_F(KestrunAtBoot, RunOnceStartFinishesTheRestore)
{
    // vantrel-machine is built beside kestrun. Its "boot" command is expected to run the RunOnce
    // command and remove that entry.
    const fs::path tool = programFolder() / "vantrel-machine";
    ASSERT_TRUE(fs::exists(tool)) << "build vantrel-machine too";
    m.writeMarker();
    m.stageFilesOfEveryKind();
    // The command is the quoted DOS path of kestrun in the program directory.
    runOnce("Kestrun", "\"C:\\progs\\vantrel1_0\\kestrun\"");
    ScopedEnv notice("KESTRUN_NOTICE_MS", "50");

    const testing::ProgramResult result = runWithin(tool, {"boot"});

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_FALSE(fs::exists(m.marker()));
    EXPECT_FALSE(fs::exists(m.staging()));
    EXPECT_FALSE(runOnceHas("Kestrun"));
}

} // namespace
} // namespace vantrel::finaliser
