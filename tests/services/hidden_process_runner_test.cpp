#include "platform/dos_error.h"
#include "services/hidden_process_runner.h"
#include "support/error_number.h"
#include "support/program_fixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace vantrel;
using Clock = std::chrono::steady_clock;
using vantrel::testing::errorOf;
using vantrel::testing::ProgramFixture;

namespace {

// The runner with real sleeps, counting what happens in each poll.
class Runner : public ::testing::Test {
protected:
    platform::DWORD run(std::string_view job)
    {
        services::RunnerHooks hooks;
        hooks.handleEvents = [this] { ++events; };
        hooks.advanceBars = [this] { ++steps; };
        hooks.sleep = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); };
        const auto started = Clock::now();
        const platform::DWORD status = services::runHiddenAndWait(fixture.services(), job, hooks);
        took = Clock::now() - started;
        return status;
    }

    ProgramFixture fixture;
    int events = 0;
    int steps = 0;
    Clock::duration took {};
};

TEST_F(Runner, AChildThatEndsAtOnceTakesOneOrTwoPolls)
{
    run("true");
    EXPECT_GE(steps, 1);
    EXPECT_LE(steps, 2);
    EXPECT_EQ(events, steps) << "each poll handles the events";
    EXPECT_LT(took, std::chrono::milliseconds(400));
}

TEST_F(Runner, AChildOfAboutOneSecondMovesTheBarsAboutTenSteps)
{
    run("sleep 1");
    EXPECT_GE(steps, 9);
    EXPECT_LE(steps, 13);
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_LT(took, std::chrono::milliseconds(1600)) << "about 100 ms after the child ended";
}

TEST_F(Runner, ACommandThatCannotStartFailsBeforeAnyPoll)
{
    EXPECT_EQ(errorOf([&] { run("no-such-archiver.exe -q x"); }), 53);
    EXPECT_EQ(errorOf([&] { run("zip.exe \"unbalanced"); }), 5);
    EXPECT_EQ(steps, 0) << "no bar moves";
    EXPECT_EQ(events, 0);
}

TEST_F(Runner, GivesTheChildsExitStatus)
{
    // The caller tells a failed archiver from one that did its work.
    const struct {
        const char* job;
        platform::DWORD status;
    } cases[] {{"true", 0}, {"false", 1}, {"sh -c \"exit 9\"", 9}, {"sh -c \"sleep 0.2; exit 3\"", 3}};
    for (const auto& test : cases)
        EXPECT_EQ(run(test.job), test.status) << test.job;
}

TEST_F(Runner, TheChildWorksInTheCurrentDirectory)
{
    fixture.services().makeProgramDirectoryCurrent();
    run("sh -c \"echo here > marker.txt\"");
    EXPECT_TRUE(std::filesystem::exists(fixture.programFolder() / "marker.txt"));
}

} // namespace
