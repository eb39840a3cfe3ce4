// A save and a restore that meet a drive they cannot write stop at the first
// failure and name its cause and the place, as the host gives it: a full
// disk, a read-only file system, a folder the user may not write to. Never
// "Error Nr." alone, never a question about a file that is there, never a
// hand-off said to be missing where the cause is known.
#include "kit/temp_dir.h"
#include "platform/machine_root.h"
#include "support/machine_state.h"
#include "support/operation_runs.h"
#include "support/rerun_test.h"
#include "support/run_program.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace vantrel::testing {
namespace {

// Which command a case runs. A Restore case first saves configuration 1 and changes the protected
// files, so the restore would have files to write.
enum class Operation { Save, Restore };

// What stands in the way, and what it needs beyond an ordinary user.
enum class Obstacle {
    FullDisk,         // a small file system over C:\Temp, filled up (a mount)
    ReadOnlyTemp,     // a read-only file system over C:\Temp (a mount)
    DriveNotWritable, // drive C: and C:\Temp without write permission (root would write anyway)
};

// One row of the table. Each entry of lines must stand on standard error as a whole line indented
// by two spaces. The cause must follow ": " and end a line, so a message that names only the
// place, or only the cause, fails the case.
struct CauseCase {
    const char* name;
    Operation operation;
    Obstacle obstacle;
    std::vector<std::string> lines; // on standard error, each whole
    const char* cause;              // ends a line, after the place
};

// Lets googletest print a case by its name instead of its bytes.
void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.name; }

// The files read before and after the command, to show that it changed none of them.
const std::vector<std::string> kProtected = protectedFiles({});

class NamedCause : public ::testing::TestWithParam<CauseCase> {
protected:
    // Runs before the members are destroyed, so TempDir can then remove the tree. The mount is
    // detached lazily, so a handle still open does not keep it in place, and owner permissions
    // come back on drive C: and Temp. The error_code overload keeps a missing folder, after a
    // setup that failed early, from throwing out of a destructor.
    ~NamedCause() override
    {
        std::error_code ignored;
        if (mounted_)
            ::umount2(temp().c_str(), MNT_DETACH);
        for (const auto& folder : {driveC(), temp()})
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    fs::path machine() const { return dir.path() / "machine"; }
    fs::path driveC() const { return machine() / "drive_c"; }
    fs::path temp() const { return driveC() / "Temp"; }
    fs::path installed() const { return driveC() / "progs" / "vantrel1_0"; }

    // Runs the installed program under timeout: TERM after 60 seconds and KILL 5 seconds later. A
    // hung program then fails the case with timeout's own code instead of stalling the suite.
    ProgramResult vantrel(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> line {"--kill-after=5", "60", (installed() / "vantrel").string()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        return runProgram("/usr/bin/timeout", line);
    }

    // The machine variable is set only around install; create takes the folder as an argument. An
    // ASSERT here returns from this helper alone, hence the HasFatalFailure check after each call.
    void setUpMachine()
    {
        const fs::path tool = programFolder() / "vantrel-machine";
        ASSERT_EQ(runProgram(tool, {"create", machine().string()}).exitCode, 0);
        const ScopedEnv named(platform::kMachineVariable, machine().string());
        ASSERT_EQ(runProgram(tool, {"install"}).exitCode, 0);
    }

    void putObstacle(Obstacle obstacle)
    {
        // Temp must exist first, since it is the mount point or the folder whose write bits are
        // taken.
        fs::create_directories(temp());
        switch (obstacle) {
        case Obstacle::FullDisk: {
            // A tmpfs of 256k, so filling it takes at most 64 blocks of 4096 bytes.
            mounted_ = ::mount("tmpfs", temp().c_str(), "tmpfs", 0, "size=256k") == 0;
            ASSERT_TRUE(mounted_) << std::strerror(errno);
            // Filled to the last block.
            std::ofstream filler(temp() / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            // Writes until the stream fails, which on this tmpfs is the full disk. The filler file
            // stays behind, so the disk is still full when the command runs.
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
                ;
            break;
        }
        case Obstacle::ReadOnlyTemp:
            // Mounted read-only and empty, so the first folder made below C:\Temp fails.
            mounted_ = ::mount("tmpfs", temp().c_str(), "tmpfs", MS_RDONLY, "size=256k") == 0;
            ASSERT_TRUE(mounted_) << std::strerror(errno);
            break;
        case Obstacle::DriveNotWritable:
            // Write bits come off both folders. Root passes over mode bits, which is why this
            // obstacle is rerun as an ordinary user.
            fs::permissions(temp(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            fs::permissions(driveC(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            break;
        }
    }

    // HOME points to a fresh folder, and DISPLAY and the machine variable are cleared for the
    // fixture's life, so only what the test names reaches the programs.
    TempDir dir;
    TempDir home;
    ScopedEnv display {"DISPLAY", std::nullopt};
    ScopedEnv unnamed {platform::kMachineVariable, std::nullopt};
    ScopedEnv homeFolder {"HOME", home.path().string()};

private:
    // Set only by the mount obstacles, to tell the destructor there is a mount to undo.
    bool mounted_ = false;
};

TEST_P(NamedCause, StopsAtTheFirstFailureAndNamesIt)
{
    const auto& c = GetParam();
    // Each obstacle needs its own kind of user. A mount needs root, in a namespace if need be, and
    // missing write permission needs a user whose rights do not override it. When the current user
    // already fits, the case runs here with no rerun.
    std::optional<TestRerun> rerun;
    if (c.obstacle == Obstacle::DriveNotWritable && ::geteuid() == 0)
        rerun = rerunAsOrdinaryUser();
    if (c.obstacle != Obstacle::DriveNotWritable && ::geteuid() != 0)
        rerun = rerunAsNamespaceRoot();
    // In the outer run only the rerun's outcome is checked: it must have run and ended with 0.
    // Where no rerun can be made, the case is skipped.
    if (rerun) {
        if (!rerun->available)
            GTEST_SKIP() << rerun->why;
        EXPECT_EQ(rerun->exitCode, 0) << rerun->output;
        EXPECT_TRUE(rerun->ran) << rerun->output;
        return;
    }

    setUpMachine();
    if (::testing::Test::HasFatalFailure())
        return;
    // The settings file of a first start, to see that nothing changes it.
    ASSERT_EQ(vantrel({"rebuild"}).exitCode, 0);
    if (c.operation == Operation::Restore) {
        const auto saved = vantrel({"save", "1", "Good"});
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        changeFiles(driveC(), kProtected);
    }
    // Both snapshots are taken before the obstacle, while everything is readable. The same reads
    // at the end show that the command stopped before it wrote anything.
    const auto before = readFiles(driveC(), kProtected);
    const std::string settingsBefore = readBytes(installed() / "vantrel.ini");
    // Placed after the rebuild and the good save, so only the command under test meets it.
    putObstacle(c.obstacle);
    if (::testing::Test::HasFatalFailure())
        return;

    const auto result = c.operation == Operation::Save ? vantrel({"save", "1", "Other"})
                                                       : vantrel({"restore", "1", "--yes", "--no-restart"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    for (const auto& line : c.lines)
        EXPECT_THAT("\n" + result.err, HasSubstr("\n  " + line + "\n")) << result.err;
    EXPECT_THAT(result.err, HasSubstr(std::string(": ") + c.cause + "\n")) << result.err;
    EXPECT_THAT(result.err, Not(HasSubstr("Error Nr."))) << result.err;
    EXPECT_THAT(result.err, Not(HasSubstr("not found !"))) << "no question about files that are there";
    EXPECT_THAT(result.err, Not(HasSubstr("the next start lacks"))) << result.err;

    // Stopped before it changed anything.
    EXPECT_THAT(differences(readFiles(driveC(), kProtected), before), ::testing::IsEmpty());
    EXPECT_EQ(readBytes(installed() / "vantrel.ini"), settingsBefore);
    EXPECT_FALSE(fs::exists(installed() / "Restore.ini"));
    EXPECT_FALSE(fs::exists(driveC() / "WINDOWS" / "WININIT.INI"));
}

// Each operation meets each obstacle. A full disk stops the save at its space check and the
// restore where it unpacks. A read-only file system and a drive not writable stop both operations
// at the folder C:\temp\vantrel. The lambda names each test after its row, as in
// Table/NamedCause.StopsAtTheFirstFailureAndNamesIt/SaveOnAFullDisk.
INSTANTIATE_TEST_SUITE_P(Table, NamedCause,
                         ::testing::Values(CauseCase {"SaveOnAFullDisk",
                                                      Operation::Save,
                                                      Obstacle::FullDisk,
                                                      {"Not enough disk space !"},
                                                      "No space left on device"},
                                           CauseCase {"SaveOnAReadOnlyFileSystem",
                                                      Operation::Save,
                                                      Obstacle::ReadOnlyTemp,
                                                      {"The folder C:\\temp\\vantrel could not be made."},
                                                      "Read-only file system"},
                                           CauseCase {"SaveOnADriveNotWritable",
                                                      Operation::Save,
                                                      Obstacle::DriveNotWritable,
                                                      {"The folder C:\\temp\\vantrel could not be made."},
                                                      "Permission denied"},
                                           CauseCase {"RestoreOnAFullDisk",
                                                      Operation::Restore,
                                                      Obstacle::FullDisk,
                                                      {"The archive Config1.vtz could not be unpacked."},
                                                      "No space left on device"},
                                           CauseCase {"RestoreOnAReadOnlyFileSystem",
                                                      Operation::Restore,
                                                      Obstacle::ReadOnlyTemp,
                                                      {"The folder C:\\temp\\vantrel could not be prepared."},
                                                      "Read-only file system"},
                                           CauseCase {"RestoreOnADriveNotWritable",
                                                      Operation::Restore,
                                                      Obstacle::DriveNotWritable,
                                                      {"The folder C:\\temp\\vantrel could not be prepared."},
                                                      "Permission denied"}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace vantrel::testing
