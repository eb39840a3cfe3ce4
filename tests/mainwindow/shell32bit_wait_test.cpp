#include "main_window_fixture.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

using namespace vantrel;
using namespace vantrel::testing;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// The archiver's wait runs in the window's event loop: the end of the child
// is seen when it happens, and the window answers all along. The time limits
// leave a loaded machine slack, yet stay below one poll too many (a child of
// 30 ms noticed at the next poll holds the window for 200 ms).
TEST_F(MainWindowTest, Shell32BitReturnsWhenTheChildEndsAndAnswersAllAlong)
{
    ASSERT_TRUE(open());
    const struct {
        const char* job;
        int fewestSteps, mostSteps;
        milliseconds longest;
    } cases[] {{"sleep 0.03", 1, 1, milliseconds(190)}, {"sleep 0.65", 6, 9, milliseconds(900)}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.job);
        window->setProgress1(0);
        window->setProgress2(0);
        std::vector<Clock::time_point> ticks {Clock::now()};
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
        ticker.start(20);
        window->Shell32Bit(test.job);
        ticker.stop();
        ticks.push_back(Clock::now());

        EXPECT_LT(ticks.back() - ticks.front(), test.longest);
        EXPECT_GE(window->saveTab()->saveProgress->value(), test.fewestSteps);
        EXPECT_LE(window->saveTab()->saveProgress->value(), test.mostSteps);
        EXPECT_EQ(window->restoreTab()->restoreProgress->value(), window->saveTab()->saveProgress->value());
        Clock::duration gap {};
        for (std::size_t i = 1; i < ticks.size(); ++i)
            gap = std::max(gap, ticks[i] - ticks[i - 1]);
        EXPECT_LE(gap, milliseconds(250)) << "a timer of the window ran throughout the wait";
    }
}

// Closing the main window quits the application while a save may still wait
// for its archiver; no event loop runs from then on, and the wait must keep
// its pace instead of racing through polls.
TEST_F(MainWindowTest, Shell32BitKeepsItsPaceWhileTheProgramQuits)
{
    ASSERT_TRUE(open());
    window->setProgress1(0);
    QCoreApplication::exit(0);
    const auto started = Clock::now();
    window->Shell32Bit("sleep 0.35");
    const auto took = Clock::now() - started;
    // Lets event loops run again for the tests that follow.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    EXPECT_GE(took, milliseconds(350));
    EXPECT_LT(took, milliseconds(800));
    EXPECT_GE(window->saveTab()->saveProgress->value(), 3);
    EXPECT_LE(window->saveTab()->saveProgress->value(), 6);
}

} // namespace
