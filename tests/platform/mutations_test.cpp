#include "support/run_program.h"
#include "kit/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using namespace vantrel::testing;

namespace {

const fs::path kProbe = fs::path(VANTREL_MUTATION_PROBE);

// The folder's files by name and content after a run of the probe.
std::map<std::string, std::string> runProbe(const std::optional<std::string>& crashAt, int& exitCode,
                                            const fs::path& log = {})
{
    TempDir dir;
    writeBytes(dir.path() / "old.txt", "old");
    writeBytes(dir.path() / "kept.txt", "kept");
    const ScopedEnv crash("VANTREL_CRASH_AT", crashAt);
    const ScopedEnv logged("VANTREL_CRASH_LOG", log.empty() ? std::nullopt : std::optional<std::string>(log.string()));
    exitCode = runProgram(kProbe, {dir.path().string()}).exitCode;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files[entry.path().filename().string()] = entry.is_regular_file() ? readBytes(entry.path()) : "<folder>";
    return files;
}

using Files = std::map<std::string, std::string>;

TEST(Mutations, TheLogNamesEveryStepOfTheRun)
{
    TempDir dir;
    int code = -1;
    const Files done = runProbe(std::nullopt, code, dir.path() / "steps");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(done, (Files {{"durable.txt", "durable"},
                            {"volatile.txt", "volatile"},
                            {"moved.txt", "kept"},
                            {"late.txt", "late"}}));
    const std::string steps = readBytes(dir.path() / "steps");
    EXPECT_THAT(steps, ::testing::HasSubstr("mutation-probe create .durable.txt.vtmp-"));
    EXPECT_THAT(steps, ::testing::HasSubstr("mutation-probe rename durable.txt"));
    EXPECT_THAT(steps, ::testing::HasSubstr("mutation-probe unlink old.txt"));
    EXPECT_EQ(std::count(steps.begin(), steps.end(), '\n'), 11) << steps;
}

TEST(Mutations, StepsCanCountFromANamedStep)
{
    // The unlink of old.txt is the first step counted; the rename of kept.txt
    // the second.
    int code = -1;
    const Files left = runProbe("mutation-probe:2@old.txt", code);
    EXPECT_EQ(code, 128 + 9);
    EXPECT_EQ(left, (Files {{"durable.txt", "durable"}, {"volatile.txt", "volatile"}, {"kept.txt", "kept"}}));
}

// The count may start at any of several names, and at a later match of
// them than the first.
TEST(Mutations, StepsCanCountFromOneOfSeveralNamesOrALaterMatch)
{
    const struct {
        const char* crashAt;
        Files left;
    } cases[] = {
        // The unlink of old.txt comes before the rename to moved.txt.
        {"mutation-probe:1@moved.txt|old.txt",
         {{"durable.txt", "durable"}, {"volatile.txt", "volatile"}, {"old.txt", "old"}, {"kept.txt", "kept"}}},
        {"mutation-probe:2@moved.txt|old.txt", {{"durable.txt", "durable"}, {"volatile.txt", "volatile"}, {"kept.txt", "kept"}}},
        // The work files' names begin with '.': durable's, volatile's, late's.
        {"mutation-probe:1@.*2", {{"durable.txt", "durable"}, {"old.txt", "old"}, {"kept.txt", "kept"}}},
        {"mutation-probe:1@.*3", {{"durable.txt", "durable"}, {"volatile.txt", "volatile"}, {"moved.txt", "kept"}}},
        {"mutation-probe:1@.late|moved.txt*2",
         {{"durable.txt", "durable"}, {"volatile.txt", "volatile"}, {"moved.txt", "kept"}}},
    };
    for (const auto& c : cases) {
        int code = -1;
        const Files left = runProbe(c.crashAt, code);
        EXPECT_EQ(code, 128 + 9) << c.crashAt;
        EXPECT_EQ(left, c.left) << c.crashAt;
    }
}

TEST(Mutations, AKillEndsTheProgramJustBeforeItsStep)
{
    // Step 9 is the flush of the folder after the rename of kept.txt.
    int code = -1;
    const Files left = runProbe("mutation-probe:9", code);
    EXPECT_EQ(code, 128 + 9);
    EXPECT_EQ(left, (Files {{"durable.txt", "durable"}, {"volatile.txt", "volatile"}, {"moved.txt", "kept"}}));
    // Another program's name leaves this one alone.
    const Files untouched = runProbe("vantrel:1", code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(untouched.size(), 4u);
}

TEST(Mutations, APowerCutKeepsOnlyWhatWasFlushed)
{
    int code = -1;
    // Before the folder's flush: what was not flushed is gone, and what was
    // removed or renamed is back where it was.
    const Files beforeFlush = runProbe("mutation-probe:9:powercut", code);
    EXPECT_EQ(code, 128 + 9);
    EXPECT_EQ(beforeFlush, (Files {{"durable.txt", "durable"}, {"old.txt", "old"}, {"kept.txt", "kept"}}));
    // After it: the names up to the flush stay, but volatile.txt, named by a
    // flushed folder and never flushed itself, is there without its bytes;
    // the late file, in a folder not flushed since, is not there at all.
    const Files afterFlush = runProbe("mutation-probe:11:powercut", code);
    EXPECT_EQ(code, 128 + 9);
    EXPECT_EQ(afterFlush, (Files {{"durable.txt", "durable"}, {"volatile.txt", ""}, {"moved.txt", "kept"}}));
}

} // namespace
