/*
 * Tests FolderLock, a lock on a file that a process takes to keep other processes out. OtherHolder
 * takes the same lock from another process, so the tests see the lock as the rest of the system
 * does. Within one process the lock can be taken again, and it stays until the outermost holder
 * ends. A time limit lets the lock wait for another holder to let go, a child started while it is
 * held does not keep it, and a lock file that is a link or a fifo is refused with the host error.
 */
#include "platform/folder_lock.h"
#include "support/lock_holder.h"
#include "kit/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using vantrel::platform::FolderLock;
using vantrel::testing::TempDir;
using OtherHolder = vantrel::testing::LockHolder;

namespace {

TEST(FolderLock, OneProcessAtATime)
{
    TempDir dir;
    const auto file = dir.path() / "vantrel.lck";
    OtherHolder other(file);
    ASSERT_TRUE(other.held());
    // While the other process holds the lock, this one reports not held.
    EXPECT_FALSE(FolderLock(file).held());
    other.end(); // the lock goes with the process, however it ends
    EXPECT_TRUE(FolderLock(file).held());
}

TEST(FolderLock, TheHolderTakesItAgainAndKeepsItUntilTheOutermostEnds)
{
    TempDir dir;
    const auto file = dir.path() / "vantrel.lck";
    {
        FolderLock outer(file);
        ASSERT_TRUE(outer.held());
        {
            FolderLock inner(file);
            // The same process takes it again even while outer holds it.
            EXPECT_TRUE(inner.held());
        }
        OtherHolder other(file);
        EXPECT_FALSE(other.held()) << "the inner holder's end let the lock go";
    }
    OtherHolder after(file);
    EXPECT_TRUE(after.held());
}

TEST(FolderLock, ChildrenDoNotInheritIt)
{
    TempDir dir;
    const auto file = dir.path() / "vantrel.lck";
    pid_t child = -1;
    {
        FolderLock lock(file);
        ASSERT_TRUE(lock.held());
        // Until its exec the child shares the parent's open files: the pipe's
        // end goes at the exec, and only then is the child what is tested.
        int execed[2];
        ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
        child = ::fork();
        if (child == 0) {
            ::execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(execed[1]);
        char byte = 0;
        (void)!::read(execed[0], &byte, 1); // end of file once the child has exec'd
        ::close(execed[0]);
    }
    // By now the parent has let the lock go while the child still runs sleep, so another holder
    // getting it shows the child kept nothing.
    OtherHolder other(file);
    EXPECT_TRUE(other.held()) << "a child started while the lock was held keeps it";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(FolderLock, WaitsForAnotherHolderOnlyAsLongAsItMay)
{
    TempDir dir;
    const auto file = dir.path() / "vantrel.lck";
    OtherHolder other(file);
    ASSERT_TRUE(other.held());
    const auto started = std::chrono::steady_clock::now();
    // Busy after the full 300 ms, and not sooner, shows the lock waited out its whole limit.
    const FolderLock refused(file, std::chrono::milliseconds(300));
    EXPECT_EQ(refused.outcome(), FolderLock::Outcome::Busy);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));

    // Let go while it waits: it has the lock then, long before its limit.
    std::thread ending([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.end();
    });
    const auto waited = std::chrono::steady_clock::now();
    // The thread ends the other holder after 200 ms, so this wait ends early; the 10 second bound
    // leaves room for a slow machine while staying far under the 30 second limit.
    const FolderLock taken(file, std::chrono::seconds(30));
    ending.join();
    EXPECT_TRUE(taken.held());
    EXPECT_LT(std::chrono::steady_clock::now() - waited, std::chrono::seconds(10));
}

// A lock file that is something else is not followed nor waited for: the
// lock is refused with the cause, and nothing is made where a link points.
struct OddLockFile {
    const char* name;
    void (*plant)(const std::filesystem::path& file, const std::filesystem::path& elsewhere);
    int cause;
};

class OddLockFiles : public ::testing::TestWithParam<OddLockFile> {};

TEST_P(OddLockFiles, AreRefusedWithTheirCause)
{
    TempDir dir;
    const auto file = dir.path() / "vantrel.lck";
    const auto elsewhere = dir.path() / "elsewhere";
    // plant puts a link or a fifo where the lock file goes; elsewhere is only a place the link may
    // point to.
    GetParam().plant(file, elsewhere);
    const FolderLock lock(file, std::chrono::seconds(5));
    EXPECT_EQ(lock.outcome(), FolderLock::Outcome::Unopened);
    EXPECT_EQ(lock.hostError(), GetParam().cause);
    // A lock that followed the dangling link would have made the file the link names.
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "made"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, OddLockFiles,
    ::testing::Values(OddLockFile {"DanglingLink",
                                   [](const std::filesystem::path& file, const std::filesystem::path& elsewhere) {
                                       // The link points into a folder that does not exist, and
                                       // the lock is expected to fail with ELOOP.
                                       std::filesystem::create_symlink(elsewhere / "made", file);
                                   },
                                   ELOOP},
                      OddLockFile {"Fifo",
                                   [](const std::filesystem::path& file, const std::filesystem::path&) {
                                       // A fifo is expected to be refused with EINVAL rather than
                                       // opened and waited on.
                                       ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
                                   },
                                   EINVAL}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FolderLock, IsOneLockWhicheverWayTheFolderIsReached)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "programs");
    std::filesystem::create_directory_symlink(dir.path() / "programs", dir.path() / "shortcut");
    const FolderLock byName(dir.path() / "programs" / "vantrel.lck");
    ASSERT_TRUE(byName.held());
    // O_PATH opens the folder through the symlink only as a handle, for the constructor that takes
    // a folder and a name.
    const int folder = ::open((dir.path() / "shortcut").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    {
        // Reached through the symlink, the lock is still found to be the one byName holds.
        const FolderLock again(folder, "vantrel.lck", "C:\\progs\\vantrel1_0\\vantrel.lck");
        EXPECT_TRUE(again.held()) << "the process holds it already";
    }
    ::close(folder);
    OtherHolder other(dir.path() / "programs" / "vantrel.lck");
    EXPECT_FALSE(other.held()) << "the inner holder's end let the lock go";
}

} // namespace
