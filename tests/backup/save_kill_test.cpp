// A save killed at random moments, archivers and all: whatever moment it
// dies at, the machine's files are untouched, the settings file and the
// manifests are whole (the old ones or the new ones) and load, an archive
// that is there is whole, and nothing outside the machine was written.
#include "support/machine_state.h"
#include "support/operation_runs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::testing;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr int kTrials = 30;
const std::vector<std::string> kUserFiles {"My Documents/Todo.txt", "My Documents/Budget 1997.csv"};

TEST(SaveKill, LeavesEveryFileWholeWhereverTheSaveDies)
{
    OperationRuns runs;
    // Larger files, so that a kill can land inside a copy or a packing.
    appendNoise(runs.baseDriveC() / "WINDOWS" / "SYSTEM.DAT", 768 * 1024);
    appendNoise(runs.baseDriveC() / "My Documents" / "Budget 1997.csv", 512 * 1024);
    const std::vector<std::string> save {"save", "After", "C:\\My Documents\\Todo.txt",
                                         "C:\\My Documents\\Budget 1997.csv"};
    // An earlier configuration in slot 1, which each run saves over.
    const auto earlier = runs.prepare({"save", "Before", save[2], save[3]});
    ASSERT_THAT(earlier.output, HasSubstr("box: Configuration saved successfull"));
    const fs::path program = fs::path("progs") / "vantrel1_0";
    const auto files = protectedFiles(kUserFiles);
    const FileContents machineFiles = readFiles(runs.baseDriveC(), files);
    const FileContents catalogueBefore = readFiles(runs.baseDriveC() / program, {"vantrel.ini", "Config1.ini"});
    const auto baseTree = treeOf(runs.base());

    const auto undisturbed = runs.run(save);
    ASSERT_EQ(undisturbed.exitCode, 0) << undisturbed.output;
    ASSERT_THAT(undisturbed.output, HasSubstr("box: Configuration saved successfull"));
    const FileContents catalogueAfter = readFiles(runs.copyDriveC() / program, {"vantrel.ini", "Config1.ini"});
    ASSERT_NE(catalogueAfter, catalogueBefore);

    KillSchedule schedule(undisturbed.took);
    SCOPED_TRACE(schedule.describe());
    for (int trial = 0; trial < kTrials; ++trial) {
        const auto delay = schedule.next();
        SCOPED_TRACE("trial " + std::to_string(trial) + ", killed after " + std::to_string(delay.count()) + " us");
        const std::string output = runs.runAndKill(save, delay);

        EXPECT_THAT(differences(readFiles(runs.copyDriveC(), files), machineFiles), IsEmpty())
            << "a save only reads the machine's files";
        EXPECT_THAT(neitherBeforeNorAfter(readFiles(runs.copyDriveC() / program, {"vantrel.ini", "Config1.ini"}),
                                          catalogueBefore, catalogueAfter),
                    IsEmpty());
        EXPECT_THAT(catalogueFaults(runs.copy()), IsEmpty());
        for (const char* archive : {"Config1.vtz", "Config1f.vtz"}) {
            const fs::path path = runs.copyDriveC() / program / archive;
            if (fs::exists(path)) {
                EXPECT_TRUE(archiveIsWhole(path)) << archive;
            }
        }
        EXPECT_THAT(runs.touchedOutside(), IsEmpty());
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "the driver printed:\n" << output;
            break;
        }
    }
    EXPECT_EQ(treeOf(runs.base()), baseTree) << "the runs worked on copies";
}

} // namespace
