/*
 * Tests starting host programs from a machine command line, watching them through ProcessHandle,
 * and findProgram's search for a program file. Each Processes test starts a child with
 * startProgram, opens its pid with ProcessHandle::open, then reads the exit code by polling, by a
 * timed wait or through the end notifier. children() snapshots the host's child list before and
 * after, so a test can check that no zombie or stray child stays. The probe child writes a
 * name=value report file that report() reads back to check streams, descriptors, working directory
 * and arguments. ProgramLookup puts one tool in four folders and removes them in turn to check the
 * search order.
 */
#include "platform/dos_error.h"
#include "platform/process.h"
#include "support/error_number.h"
#include "support/run_program.h"
#include "kit/temp_dir.h"
#include "support/test_machine.h"

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::childProbe;
using vantrel::testing::errorOf;
using vantrel::testing::readBytes;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TempDir;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;
using Clock = std::chrono::steady_clock;

namespace {

// Resolves a descriptor of this process to the target its /proc link names, so it can be compared
// with the probe's report of the same descriptor number.
std::string linkOf(int fd) { return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string(); }

// The children of this process, as the host lists them.
std::set<pid_t> children()
{
    std::set<pid_t> result;
    // A child is listed under the thread that created it, so the union of every thread's children
    // file is the whole set.
    DIR* tasks = ::opendir("/proc/self/task");
    while (const dirent* task = ::readdir(tasks)) {
        // Skips the "." and ".." entries of the task folder.
        if (task->d_name[0] == '.')
            continue;
        std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
        pid_t pid = 0;
        while (list >> pid)
            result.insert(pid);
    }
    ::closedir(tasks);
    return result;
}

// Asks the handle for the exit code every 20 ms until it is no longer kStillActive or limit runs
// out, counting each ask in polls. It returns the last code read, so a child still running at the
// deadline yields kStillActive. A one-second child gets about 50 polls, which is why a later test
// expects more than 10.
DWORD pollUntilEnded(const ProcessHandle& handle, std::chrono::milliseconds limit, int& polls)
{
    const auto end = Clock::now() + limit;
    DWORD code = 0;
    polls = 0;
    while (Clock::now() < end) {
        // A failed read fails the test but the loop still goes on until the deadline.
        EXPECT_TRUE(handle.exitCode(code));
        ++polls;
        if (code != kStillActive)
            return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return code;
}

class Processes : public ::testing::Test {
protected:
    DWORD start(std::string_view line, WindowMode mode = WindowMode::Hidden)
    {
        return startProgram(m.machine(), line, mode, {});
    }
    // A fresh machine for each test; its current directory becomes the child's working directory,
    // as the hidden-child test checks.
    TestMachine m;
};

TEST_F(Processes, AChildThatEndsAtOnceGivesItsExitCode)
{
    // Taken before the start, so the comparison after the handle's scope shows the exited child
    // was reaped.
    const auto before = children();
    const DWORD pid = start("sh -c \"exit 3\"");
    {
        const ProcessHandle handle = ProcessHandle::open(pid);
        ASSERT_TRUE(handle.valid());
        int polls = 0;
        EXPECT_EQ(pollUntilEnded(handle, std::chrono::seconds(5), polls), 3u);
        // A second read after the end must give the same code again, not fail.
        DWORD again = 0;
        EXPECT_TRUE(handle.exitCode(again));
        EXPECT_EQ(again, 3u) << "the exit code stays readable through the handle";
    }
    EXPECT_EQ(children(), before) << "no zombie is left once the exit was read and the handle closed";
}

TEST_F(Processes, AChildThatRunsIsStillActiveUntilItEnds)
{
    // The clock starts before the child does, so the measured time includes its start-up; a
    // one-second sleep must take between 0.9 and 3 seconds.
    const auto started = Clock::now();
    const ProcessHandle handle = ProcessHandle::open(start("sleep 1"));
    DWORD code = 0;
    // Read at once after the start, the one-second sleep is still running.
    ASSERT_TRUE(handle.exitCode(code));
    EXPECT_EQ(code, kStillActive);
    int polls = 0;
    EXPECT_EQ(pollUntilEnded(handle, std::chrono::seconds(5), polls), 0u);
    const auto took = Clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_GT(polls, 10) << "it was polled while it ran";
}

TEST_F(Processes, ACommandThatCannotStartIsAnErrorAndLeavesNothing)
{
    const auto before = children();
    // The first three lines name programs that cannot be found and give one error number; the
    // unclosed quote and the all-blank line give another. None of them may leave a child behind.
    EXPECT_EQ(errorOf([&] { start("no-such-program-anywhere -x"); }), 53);
    EXPECT_EQ(errorOf([&] { start("C:\\progs\\missing.exe"); }), 53);
    EXPECT_EQ(errorOf([&] { start("Q:\\zip.exe"); }), 53);
    EXPECT_EQ(errorOf([&] { start("zip.exe \"C:\\open quote"); }), 5);
    EXPECT_EQ(errorOf([&] { start("   "); }), 5);
    EXPECT_EQ(children(), before);
}

// The probe's report as name -> value.
std::map<std::string, std::string> report(const fs::path& file)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(readBytes(file));
    for (std::string line; std::getline(lines, line);)
        values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return values;
}

TEST_F(Processes, AHiddenChildHasNullStreamsAndNoneOfOurDescriptors)
{
    // Opened without O_CLOEXEC, so only the start itself can keep it from the child; the child's
    // fds list must show just 0, 1 and 2.
    const int leak = ::open("/dev/null", O_RDONLY); // deliberately inheritable
    ASSERT_GE(leak, 3);
    m.put("WINDOWS/keep");
    // Making C:\WINDOWS current lets the child's working directory be checked against that folder.
    m.machine().changeDirectory("C:\\WINDOWS");
    const fs::path out = m.driveC() / "probe.txt";
    const ProcessHandle handle = ProcessHandle::open(start(childProbe().string() + " " + out.string()));
    // The report file is complete only once the child has ended, so the wait comes before reading
    // it.
    EXPECT_EQ(handle.wait(), 0u);
    ::close(leak);
    const auto values = report(out);
    EXPECT_EQ(values.at("fd0"), "/dev/null");
    EXPECT_EQ(values.at("fd1"), "/dev/null");
    EXPECT_EQ(values.at("fd2"), "/dev/null");
    EXPECT_EQ(values.at("fds"), "0,1,2,") << "no descriptor of ours reaches the child";
    // canonical resolves any link in the drive's path, so both sides name the same folder.
    EXPECT_EQ(fs::path(values.at("cwd")), fs::canonical(m.driveC() / "WINDOWS"))
        << "the child works in the machine's current directory";
    EXPECT_EQ(values.at("qt"), "offscreen") << "a hidden Qt program shows no window";
}

TEST_F(Processes, ANormalChildKeepsOurStreams)
{
    const fs::path out = m.driveC() / "probe.txt";
    const ProcessHandle handle
        = ProcessHandle::open(start(childProbe().string() + " " + out.string(), WindowMode::Normal));
    EXPECT_EQ(handle.wait(), 0u);
    // In Normal mode the child's standard error is the same file this test process has on
    // descriptor 2.
    EXPECT_EQ(report(out).at("fd2"), linkOf(2));
}

TEST_F(Processes, ArgumentsArriveUnchanged)
{
    const fs::path out = m.driveC() / "probe.txt";
    const ProcessHandle handle = ProcessHandle::open(
        start(childProbe().string() + " " + out.string() + " -qur \"C:\\My Favorites\" \"\" a\\\"b c:\\temp\\*.*"));
    EXPECT_EQ(handle.wait(), 0u);
    EXPECT_EQ(report(out).at("args"), "-qur|C:\\My Favorites||a\"b|c:\\temp\\*.*|");
}

TEST_F(Processes, TheExitCodeComesThrough)
{
    // The child inherits PROBE_EXIT and exits with that code; ScopedEnv undoes the setting when
    // the test ends.
    ScopedEnv code("PROBE_EXIT", "12");
    const ProcessHandle handle = ProcessHandle::open(start(childProbe().string() + " " + (m.driveC() / "p").string()));
    EXPECT_EQ(handle.wait(), 12u);
}

TEST_F(Processes, OnlyChildrenCanBeOpened)
{
    // The parent of this test process is no child of ours, and pid 0 is none either, so both opens
    // are refused.
    EXPECT_FALSE(ProcessHandle::open(static_cast<DWORD>(::getppid())).valid());
    EXPECT_FALSE(ProcessHandle::open(0).valid());
    const ProcessHandle none;
    DWORD code = 7;
    EXPECT_FALSE(none.exitCode(code));
    // A failed exitCode leaves the output value as it was.
    EXPECT_EQ(code, 7u);
}

TEST_F(Processes, AChildLeftRunningIsReapedLater)
{
    const DWORD pid = start("sleep 0.2");
    // Closing the handle while sleep 0.2 runs leaves nobody waiting for it; after 500 ms it has
    // ended, and the next handle's release must reap it, so its /proc entry is gone.
    ProcessHandle::open(pid).close(); // given up while it runs
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ProcessHandle::open(start("true")).wait(); // any later release reaps
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << "no zombie stays behind";
}

TEST_F(Processes, AWaitWithATimeEndsWhenTheChildDoesOrWhenTheTimeIsUp)
{
    using std::chrono::milliseconds;
    const ProcessHandle handle = ProcessHandle::open(start("sleep 0.3"));
    ASSERT_TRUE(handle.valid());
    auto started = Clock::now();
    // The 100 ms wait must run in full against a 300 ms child and report that it has not ended.
    EXPECT_FALSE(handle.waitForEnd(milliseconds(100))) << "the child still runs";
    EXPECT_GE(Clock::now() - started, milliseconds(100)) << "the whole time was waited";
    EXPECT_TRUE(handle.waitForEnd(std::chrono::seconds(5)));
    EXPECT_LT(Clock::now() - started, milliseconds(900)) << "the end cut the wait short";
    DWORD code = 7;
    EXPECT_TRUE(handle.exitCode(code));
    EXPECT_EQ(code, 0u);

    started = Clock::now();
    // Once the child has ended and been reaped, a further wait returns at once with true.
    EXPECT_TRUE(handle.waitForEnd(std::chrono::seconds(5))) << "a child that has ended needs no wait";
    EXPECT_LT(Clock::now() - started, milliseconds(50));
    EXPECT_FALSE(ProcessHandle().waitForEnd(milliseconds(10)));
}

TEST_F(Processes, TheEndNotifierIsReadableOnceTheChildEndsAndGoesWithIt)
{
    const auto before = children();
    int fd = -1;
    {
        const ProcessHandle handle = ProcessHandle::open(start("sleep 0.2"));
        fd = handle.endNotifier();
        ASSERT_GE(fd, 0);
        // FD_CLOEXEC keeps the notifier out of later children.
        EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "no child inherits it";
        pollfd end {fd, POLLIN, 0};
        EXPECT_EQ(::poll(&end, 1, 0), 0) << "not readable while the child runs";
        EXPECT_EQ(::poll(&end, 1, 5000), 1);
        EXPECT_TRUE(handle.waitForEnd(std::chrono::milliseconds(0)));
        // The notifier stays readable after the reap, so a poll loop may see it again.
        EXPECT_EQ(::poll(&end, 1, 0), 1) << "it stays readable after the child was reaped";
    }
    EXPECT_EQ(children(), before);
    std::error_code error;
    // After the handle closes, the number may have been reused for another file, so the test only
    // checks it no longer names a pidfd.
    EXPECT_NE(fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string(), "anon_inode:[pidfd]")
        << "closed with the last handle";
    EXPECT_EQ(ProcessHandle().endNotifier(), -1);
}

class ProgramLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same tool name goes into the program's own folder, C:\progs, C:\WINDOWS and the
        // first PATH folder, with C:\progs as the current directory.
        program = makeTool(programFolder.path(), "tool");
        current = makeTool(m.driveC() / "progs", "tool");
        windows = makeTool(m.driveC() / "WINDOWS", "tool");
        onPath = makeTool(pathFolder.path(), "tool");
        m.machine().changeDirectory("C:\\progs");
    }

    static fs::path makeTool(const fs::path& folder, const std::string& name)
    {
        writeBytes(folder / name, "#!/bin/sh\n");
        ::chmod((folder / name).c_str(), 0755);
        return folder / name;
    }

    // Passes programFolder as the program's own folder, the first place searched.
    std::optional<fs::path> find(std::string_view name) { return findProgram(m.machine(), name, programFolder.path()); }

    TestMachine m;
    TempDir programFolder;
    TempDir pathFolder;
    // Declared after pathFolder so that folder exists when PATH is built; pathFolder comes first
    // in PATH.
    ScopedEnv path {"PATH", pathFolder.path().string() + ":/usr/bin:/bin"};
    fs::path program, current, windows, onPath;
};

TEST_F(ProgramLookup, LooksWhereWindows95Looks)
{
    // Each removal uncovers the next place searched: own folder, current directory, WINDOWS, then
    // PATH; with none left the result is nullopt.
    EXPECT_EQ(find("tool"), program);
    fs::remove(program);
    // The found path is spelled through root()/dosdevices/c:, not through driveC().
    EXPECT_EQ(find("tool"), m.root() / "dosdevices" / "c:" / "progs" / "tool");
    fs::remove(current);
    EXPECT_EQ(find("tool"), m.root() / "dosdevices" / "c:" / "WINDOWS" / "tool");
    fs::remove(windows);
    EXPECT_EQ(find("tool"), onPath);
    fs::remove(onPath);
    EXPECT_EQ(find("tool"), std::nullopt);
}

TEST_F(ProgramLookup, FindsByDosNameAndAddsExe)
{
    makeTool(programFolder.path(), "zip.exe");
    // Matching ignores case, and a bare name also finds the file with .exe added.
    EXPECT_EQ(find("ZIP.EXE"), programFolder.path() / "zip.exe");
    EXPECT_EQ(find("zip"), programFolder.path() / "zip.exe");
    EXPECT_EQ(find("C:\\WINDOWS\\TOOL"), m.root() / "dosdevices" / "c:" / "WINDOWS" / "tool");
    // The relative path is taken from the current directory C:\progs, and folder names match
    // without regard to case.
    EXPECT_EQ(find("..\\windows\\tool"), m.root() / "dosdevices" / "c:" / "WINDOWS" / "tool");
    writeBytes(m.driveC() / "WINDOWS" / "notes.txt", "not a program");
    // A file without execute bits and a folder are both rejected.
    EXPECT_EQ(find("C:\\WINDOWS\\notes.txt"), std::nullopt);
    EXPECT_EQ(find("C:\\WINDOWS"), std::nullopt);
}

} // namespace
