// The program folder's lock as the user meets it: only a lock another copy
// holds is a matter of waiting; a lock file that cannot be opened says why
// and what would mend it.
#include "services/program_lock.h"
#include "support/lock_holder.h"
#include "support/program_fixture.h"
#include "support/rerun_test.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vantrel::platform::FolderLock;
using vantrel::services::DefaultButton;
using vantrel::services::MessageBoxRequest;
using vantrel::services::MessageButtons;
using vantrel::services::MessageIcon;
using vantrel::services::ProgramLock;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// What a case needs beyond an ordinary user's rights.
enum class Needs {
    // No extra rights: the case runs as whoever runs the test.
    Nothing,
    OrdinaryUser, // root would open any file
    Mount,        // a read-only file system
};

// One refusal row: prepare spoils the program folder after any mount and lock holder are in place,
// cause is matched on the line that names the lock file, and remedy is matched anywhere in the
// box.
struct LockCase {
    const char* name;
    Needs needs;
    std::function<void(const fs::path& programFolder)> prepare;
    FolderLock::Outcome outcome;
    const char* cause;  // the host's words, on the line with the lock file
    const char* remedy; // what the box says to do
};

class LockRefused : public ::testing::TestWithParam<LockCase> {
protected:
    // The mount is detached first so that the permission reset reaches the fixture's own folder;
    // owner_all is restored even when no row changed it, and errors are ignored.
    ~LockRefused() override
    {
        if (mounted_)
            ::umount2(fixture.programFolder().c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::permissions(fixture.programFolder(), fs::perms::owner_all, ignored);
    }

    // A read-only file system in the program folder's place.
    void mountReadOnly()
    {
        // A 64k tmpfs is mounted read-only over the folder; mounted_ records success so the
        // destructor unmounts only what was actually mounted.
        mounted_ = ::mount("tmpfs", fixture.programFolder().c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        ASSERT_TRUE(mounted_) << "mount: " << std::strerror(errno);
    }

    vantrel::testing::ProgramFixture fixture;
    bool mounted_ = false;
};

TEST_P(LockRefused, SaysWhyAndChangesNothing)
{
    const auto& c = GetParam();
    // Rows needing other rights rerun the test in a child process: root drops to an ordinary user,
    // and a non-root user enters a namespace where it is root so it can mount. The parent only
    // checks the child's exit code and that it ran, and skips when no rerun is possible.
    std::optional<vantrel::testing::TestRerun> rerun;
    if (c.needs == Needs::OrdinaryUser && ::geteuid() == 0)
        rerun = vantrel::testing::rerunAsOrdinaryUser();
    if (c.needs == Needs::Mount && ::geteuid() != 0)
        rerun = vantrel::testing::rerunAsNamespaceRoot();
    if (rerun) {
        if (!rerun->available)
            GTEST_SKIP() << rerun->why;
        EXPECT_EQ(rerun->exitCode, 0) << rerun->output;
        EXPECT_TRUE(rerun->ran) << rerun->output;
        return;
    }
    // The setup order is the read-only mount, then a holder of the lock file for a Busy row, then
    // the row's own preparation.
    if (c.needs == Needs::Mount)
        mountReadOnly();
    std::optional<vantrel::testing::LockHolder> other;
    if (c.outcome == FolderLock::Outcome::Busy)
        other.emplace(fixture.programFolder() / "vantrel.lck");
    if (c.prepare)
        c.prepare(fixture.programFolder());

    {
        // The inner scope ends this lock before the quiet one below is made.
        const ProgramLock lock(fixture.services());
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(lock.outcome(), c.outcome);
    }
    ASSERT_EQ(fixture.boxes().asked().size(), 1u);
    const MessageBoxRequest& box = fixture.boxes().asked().front();
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(box.title, "Vantrel");
    // Busy is the only refusal that is a matter of waiting, so it gets the busy text with an
    // exclamation icon and no cause or remedy.
    if (c.outcome == FolderLock::Outcome::Busy) {
        EXPECT_EQ(box.text, vantrel::services::programBusyText());
        EXPECT_EQ(box.icon, MessageIcon::Exclamation);
        return;
    }
    EXPECT_EQ(box.icon, MessageIcon::Critical);
    EXPECT_THAT(box.text, ::testing::StartsWith("The program folder cannot be locked !\r"));
    // The lock file is named by its path as the host machine shows it, followed by the host's
    // error text and a line break.
    EXPECT_THAT(box.text, HasSubstr(std::string("\rC:\\progs\\vantrel1_0\\vantrel.lck: ") + c.cause + "\r"));
    EXPECT_THAT(box.text, HasSubstr(c.remedy));
    EXPECT_THAT(box.text, Not(HasSubstr("try again when it has finished"))) << "nobody else is at work";

    // Quiet, for the close box: the same refusal, nothing shown.
    fixture.boxes().clear();
    // The second argument makes the lock quiet: the outcome is the same, but no box is added.
    const ProgramLock quiet(fixture.services(), true);
    EXPECT_EQ(quiet.outcome(), c.outcome);
    EXPECT_TRUE(fixture.boxes().asked().empty());
}

// The last lambda turns each row's name into the name of its test.
INSTANTIATE_TEST_SUITE_P(
    Table, LockRefused,
    ::testing::Values(LockCase {"AnotherCopyHoldsIt", Needs::Nothing, nullptr, FolderLock::Outcome::Busy, "", ""},
                      LockCase {"TheLockFileIsNotWritable", Needs::OrdinaryUser,
                                [](const fs::path& folder) {
                                    // An empty lock file that can be read but not written.
                                    vantrel::testing::writeBytes(folder / "vantrel.lck", "");
                                    fs::permissions(folder / "vantrel.lck",
                                                    fs::perms::owner_read | fs::perms::group_read);
                                },
                                FolderLock::Outcome::Unopened, "Permission denied", "writable for you"},
                      LockCase {"TheFolderIsNotWritable", Needs::OrdinaryUser,
                                [](const fs::path& folder) {
                                    // The owner may list and enter the folder but not create in
                                    // it, so the lock file cannot be made there.
                                    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
                                },
                                FolderLock::Outcome::Unopened, "Permission denied", "writable for you"},
                      LockCase {"AReadOnlyFileSystem", Needs::Mount, nullptr, FolderLock::Outcome::Unopened,
                                "Read-only file system", "lies on a read-only file system"},
                      LockCase {"TheLockFileIsAFolder", Needs::Nothing,
                                [](const fs::path& folder) { fs::create_directory(folder / "vantrel.lck"); },
                                FolderLock::Outcome::Unopened, "Is a directory", "Mend the program folder"}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
