// The window's start: the main window is put together behind the splash,
// but nothing of the machine is read and no box is shown until the
// splash's time is up.
#include "main_window_fixture.h"
#include "mainwindow/window_start.h"

#include <QTest>
#include <filesystem>

namespace vantrel::testing {
namespace {

class WindowStartTest : public MainWindowTest {
protected:
    // What was so when the main window had been put together.
    struct AtBuild {
        bool splashVisible = false;
        bool windowVisible = true;
        std::size_t boxes = 0;
        bool settingsWritten = true;
    };
};

TEST_F(WindowStartTest, BuildsBehindTheSplashAndLoadsOnlyWhenItsTimeIsUp)
{
    struct Case {
        const char* name;
        bool components; // zip.exe there: the load passes its checks
    };
    for (const Case& c : {Case {"components there", true}, Case {"zip.exe missing", false}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settings());
        std::filesystem::remove(fixture.programFolder() / "zip.exe");
        if (c.components)
            writeBytes(fixture.programFolder() / "zip.exe", "zip");
        fixture.boxes().clear();
        terminated = 0;

        std::optional<mainwindow::WindowStart> start;
        AtBuild atBuild;
        int timeUps = 0;
        mainwindow::WindowStart::Watch watch;
        watch.built = [&] {
            atBuild = {start->splash().isVisible(), start->mainWindow()->isVisible(), boxes().size(),
                       std::filesystem::exists(settings())};
        };
        watch.timeUp = [&] { ++timeUps; };
        start.emplace(fixture.services(), catalogue, help, hooks(), 300, watch);
        start->begin();
        ASSERT_TRUE(QTest::qWaitFor([&] { return start->mainWindow() != nullptr; }, 5000));
        EXPECT_EQ(timeUps, 0) << "a 300 ms splash leaves time to put the window together";
        EXPECT_TRUE(atBuild.splashVisible);
        EXPECT_FALSE(atBuild.windowVisible);
        EXPECT_EQ(atBuild.boxes, 0u);
        EXPECT_FALSE(atBuild.settingsWritten) << "the settings are loaded only after the splash";

        ASSERT_TRUE(QTest::qWaitFor([&] { return timeUps == 1; }, 5000));
        EXPECT_FALSE(start->splash().isVisible());
        if (c.components) {
            EXPECT_TRUE(start->mainWindow()->isVisible());
            EXPECT_TRUE(std::filesystem::exists(settings()));
            EXPECT_EQ(terminated, 0);
        } else {
            EXPECT_FALSE(start->mainWindow()->isVisible());
            EXPECT_FALSE(boxes().empty()) << "the missing component is told after the splash";
            EXPECT_EQ(terminated, 1);
        }
    }
}

// A splash shorter than the making of the main window: the window is put
// together when the time is up, once.
TEST_F(WindowStartTest, ASplashOfNoTimeStillOpensTheWindowOnce)
{
    int built = 0;
    mainwindow::WindowStart::Watch watch;
    watch.built = [&] { ++built; };
    mainwindow::WindowStart start(fixture.services(), catalogue, help, hooks(), 0, watch);
    start.begin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return start.mainWindow() && start.mainWindow()->isVisible(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(start.splash().isVisible());
}

} // namespace
} // namespace vantrel::testing
