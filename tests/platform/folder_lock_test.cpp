#include "platform/folder_lock.h"
#include "support/lock_holder.h"
#include "kit/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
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
    OtherHolder other(file);
    EXPECT_TRUE(other.held()) << "a child started while the lock was held keeps it";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
