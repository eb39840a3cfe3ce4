// A restore killed at random moments, archivers and all, up to its request
// to restart: whatever moment it dies at, every file of the machine is
// whole, the old one or the one saved in the configuration, and stays so
// after the next start has carried out what WININIT.INI holds; the settings
// file, the manifest, the restore marker and the registry load; nothing
// outside the machine was written; WININIT.INI entries never wait without
// the restore marker and the RunOnce value that clean up after them.
#include "platform/registry.h"
#include "restore/hand_off.h"
#include "run_once_value.h"
#include "services/registry_access.h"
#include "support/machine_state.h"
#include "support/operation_runs.h"
#include "support/run_program.h"

#include <cctype>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::testing;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr int kTrials = 30;
const std::vector<std::string> kUserFiles {"My Documents/Todo.txt", "My Documents/Budget 1997.csv"};

// The next start of the machine as far as the files go: Wininit.exe
// carries out WININIT.INI when one waits in the Windows directory.
void nextStart(const fs::path& machine)
{
    const fs::path windows = machine / "drive_c" / "WINDOWS";
    for (const auto& entry : fs::directory_iterator(windows)) {
        std::string name = entry.path().filename().string();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != "wininit.ini")
            continue;
        const auto ran = runProgram(windows / "Wininit.exe", {}, windows);
        EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
        return;
    }
}

// WININIT.INI entries wait only beside the restore marker and kestrun's
// RunOnce value: whatever the next start replaces, kestrun cleans up after.
std::vector<std::string> handOffFaults(const fs::path& machine)
{
    bool waiting = false;
    for (const auto& entry : fs::directory_iterator(machine / "drive_c" / "WINDOWS")) {
        std::string name = entry.path().filename().string();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        waiting = waiting || name == "wininit.ini";
    }
    if (!waiting)
        return {};
    std::vector<std::string> faults;
    if (!fs::exists(machine / "drive_c" / "progs" / "vantrel1_0" / "Restore.ini"))
        faults.push_back("WININIT.INI waits without the restore marker");
    if (vantrel::testing::runOnceKestrun(machine).empty())
        faults.push_back("WININIT.INI waits without the RunOnce value");
    return faults;
}

TEST(RestoreKill, LeavesEveryFileWholeWhereverTheRestoreDies)
{
    OperationRuns runs;
    // Larger files, so that a kill can land inside an unpacking or a copy.
    appendNoise(runs.baseDriveC() / "WINDOWS" / "SYSTEM.DAT", 768 * 1024);
    appendNoise(runs.baseDriveC() / "My Documents" / "Budget 1997.csv", 512 * 1024);
    const auto saved
        = runs.prepare({"save", "Saved", "C:\\My Documents\\Todo.txt", "C:\\My Documents\\Budget 1997.csv"});
    ASSERT_THAT(saved.output, HasSubstr("box: Configuration saved successfull"));
    const auto files = protectedFiles(kUserFiles);
    const FileContents asSaved = readFiles(runs.baseDriveC(), files);
    changeFiles(runs.baseDriveC(), files);
    const FileContents asChanged = readFiles(runs.baseDriveC(), files);
    const auto baseTree = treeOf(runs.base());

    const auto undisturbed = runs.run({"restore"});
    ASSERT_EQ(undisturbed.exitCode, 0) << undisturbed.output;
    ASSERT_THAT(undisturbed.output, HasSubstr("\nrestart\n"));
    nextStart(runs.copy());
    ASSERT_THAT(differences(readFiles(runs.copyDriveC(), files), asSaved), IsEmpty()) << "an undisturbed restore";

    KillSchedule schedule(undisturbed.took);
    SCOPED_TRACE(schedule.describe());
    for (int trial = 0; trial < kTrials; ++trial) {
        const auto delay = schedule.next();
        SCOPED_TRACE("trial " + std::to_string(trial) + ", killed after " + std::to_string(delay.count()) + " us");
        const std::string output = runs.runAndKill({"restore"}, delay);

        EXPECT_THAT(neitherBeforeNorAfter(readFiles(runs.copyDriveC(), files), asChanged, asSaved), IsEmpty());
        EXPECT_THAT(catalogueFaults(runs.copy()), IsEmpty());
        EXPECT_THAT(handOffFaults(runs.copy()), IsEmpty());
        nextStart(runs.copy());
        EXPECT_THAT(neitherBeforeNorAfter(readFiles(runs.copyDriveC(), files), asChanged, asSaved), IsEmpty())
            << "after the next start";
        EXPECT_THAT(runs.touchedOutside(), IsEmpty());
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "the driver printed:\n" << output;
            break;
        }
    }
    EXPECT_EQ(treeOf(runs.base()), baseTree) << "the runs worked on copies";
}

} // namespace
