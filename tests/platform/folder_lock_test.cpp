#include "platform/folder_lock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using vantrel::platform::FolderLock;
using vantrel::testing::TempDir;

namespace {

// Another program that holds the lock until it is killed: util-linux's
// flock, so that nothing of this process's own state comes along.
class OtherHolder {
public:
    explicit OtherHolder(const std::filesystem::path& file)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::dup2(ready[1], STDOUT_FILENO);
            ::close(ready[0]);
            // -o: flock alone holds the lock, so it goes the moment flock has ended.
            ::execl("/usr/bin/flock", "flock", "-n", "-o", file.c_str(), "-c", "echo y; exec sleep 60",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char answer = 0;
        held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~OtherHolder() { end(); }

    bool held() const { return held_; }
    void end()
    {
        if (pid_ <= 0)
            return;
        ::kill(-pid_, SIGKILL); // flock and the sleep it waits for
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

TEST(FolderLock, OneProcessAtATime)
{
    TempDir dir;
    const auto file = dir.path() / "vantrel.lck";
    OtherHolder other(file);
    ASSERT_TRUE(other.held());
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
        child = ::fork();
        if (child == 0) {
            ::execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    OtherHolder other(file);
    EXPECT_TRUE(other.held()) << "a child started while the lock was held keeps it";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
