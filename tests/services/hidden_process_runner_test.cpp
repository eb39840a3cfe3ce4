/*
 * Tests runHiddenAndWait against real child processes. The Runner fixture builds RunnerHooks that
 * count each poll's event handling and bar advance, timestamp every event round, and choose which
 * wait runs between polls. Each test sets wait if it needs to, calls run with a shell job, and
 * then checks the step and event counts, the elapsed time in took, the gaps between event rounds,
 * and the returned exit status. The poll interval assumed throughout is about 100 ms, so a job's
 * length maps to a range of expected steps.
 */
#include "platform/dos_error.h"
#include "services/hidden_process_runner.h"
#include "support/error_number.h"
#include "support/program_fixture.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>

using namespace vantrel;
using Clock = std::chrono::steady_clock;
using vantrel::testing::errorOf;
using vantrel::testing::ProgramFixture;

namespace {

// The runner with real sleeps, counting what happens in each poll.
class Runner : public ::testing::Test {
protected:
    // The hooks are rebuilt on every call from the current wait field, but only eventTimes is
    // cleared here, not events, steps or notifiers, so a test that calls run more than once must
    // reset those itself, as the table test does.
    platform::DWORD run(std::string_view job)
    {
        services::RunnerHooks hooks;
        hooks.handleEvents = [this] {
            ++events;
            eventTimes.push_back(Clock::now());
        };
        hooks.advanceBars = [this] { ++steps; };
        // Wait::Runners sets neither sleep nor waitForChild, so the runner's own wait is used
        // between polls.
        switch (wait) {
        case Wait::PlainSleep:
            hooks.sleep = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); };
            break;
        case Wait::Runners: break;
        case Wait::WatchingTheChild:
            // As an event loop would: the notifier or the time, whichever first.
            hooks.waitForChild = [this](int childEnded, std::chrono::milliseconds time) {
                // The descriptor handed to the hook is recorded so the table test can check there
                // is one per poll and that none is negative.
                notifiers.push_back(childEnded);
                // poll returns when the descriptor becomes readable or the time runs out; its
                // result is ignored, so the hook only delays.
                pollfd end {childEnded, POLLIN, 0};
                ::poll(&end, 1, static_cast<int>(time.count()));
            };
            break;
        }
        // Cleared here so that longestGap measures only this run's rounds.
        eventTimes.clear();
        const auto started = Clock::now();
        const platform::DWORD status = services::runHiddenAndWait(fixture.services(), job, hooks);
        took = Clock::now() - started;
        return status;
    }

    // Which wait runs between two polls.
    enum class Wait { PlainSleep, Runners, WatchingTheChild };
    Wait wait = Wait::PlainSleep;

    // The longest time between two rounds of events.
    Clock::duration longestGap() const
    {
        Clock::duration longest {};
        for (std::size_t i = 1; i < eventTimes.size(); ++i)
            longest = std::max(longest, eventTimes[i] - eventTimes[i - 1]);
        return longest;
    }

    ProgramFixture fixture;
    std::vector<Clock::time_point> eventTimes;
    std::vector<int> notifiers;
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
    // A child that ends at once is seen within one or two polls, so 400 ms leaves slack over two
    // 100 ms intervals.
    EXPECT_LT(took, std::chrono::milliseconds(400));
}

TEST_F(Runner, AChildOfAboutOneSecondMovesTheBarsAboutTenSteps)
{
    run("sleep 1");
    // One second at one step per 100 ms gives about 10; the range 9 to 13 allows for the first
    // poll's timing and a loaded machine.
    EXPECT_GE(steps, 9);
    EXPECT_LE(steps, 13);
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_LT(took, std::chrono::milliseconds(1600)) << "about 100 ms after the child ended";
}

TEST_F(Runner, WakesWhenTheChildEndsAndStillPollsEveryHundredMilliseconds)
{
    using std::chrono::milliseconds;
    // The bar and event counts are those of one poll per 100 ms; the time
    // limits give a loaded machine slack, yet stay below a poll too many
    // (a child of 30 ms noticed at the next poll takes 200 ms).
    const struct {
        Wait wait;
        const char* job;
        int fewestSteps, mostSteps;
        milliseconds longest;
    } cases[] {
        {Wait::Runners, "sleep 0.03", 1, 1, milliseconds(190)},
        {Wait::Runners, "sleep 0.65", 6, 9, milliseconds(900)},
        {Wait::WatchingTheChild, "sleep 0.03", 1, 1, milliseconds(190)},
        {Wait::WatchingTheChild, "sleep 0.65", 6, 9, milliseconds(900)},
    };
    // The counters and notifiers are reset for every row because run clears only eventTimes.
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.job) + (test.wait == Wait::Runners ? ", the runner's wait" : ", a hook's wait"));
        wait = test.wait;
        steps = events = 0;
        notifiers.clear();
        EXPECT_EQ(run(test.job), 0u);
        EXPECT_GE(steps, test.fewestSteps);
        EXPECT_LE(steps, test.mostSteps);
        EXPECT_EQ(events, steps) << "each poll handles the events and moves the bars once";
        EXPECT_LT(took, test.longest);
        EXPECT_LE(longestGap(), milliseconds(250)) << "events every poll interval, with slack for a loaded machine";
        if (test.wait == Wait::WatchingTheChild) {
            // The hook runs once per poll, so it receives exactly as many descriptors as there
            // were steps.
            EXPECT_EQ(notifiers.size(), static_cast<std::size_t>(steps));
            for (const int notifier : notifiers)
                EXPECT_GE(notifier, 0) << "the hook is given the child's end to watch";
        }
    }
}

TEST_F(Runner, ACommandThatCannotStartFailsBeforeAnyPoll)
{
    // Both jobs fail before any child runs; errorOf yields the error number the call raises, and
    // the counters stay at zero across both calls.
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
    // The last row checks that the exit status survives a child that outlives a poll or two.
    for (const auto& test : cases)
        EXPECT_EQ(run(test.job), test.status) << test.job;
}

TEST_F(Runner, TheChildWorksInTheCurrentDirectory)
{
    // The marker must appear in the program folder, so the child runs in the directory made
    // current here.
    fixture.services().makeProgramDirectoryCurrent();
    run("sh -c \"echo here > marker.txt\"");
    EXPECT_TRUE(std::filesystem::exists(fixture.programFolder() / "marker.txt"));
}

} // namespace
