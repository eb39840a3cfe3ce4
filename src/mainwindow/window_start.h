#pragma once

#include "mainwindow/main_window.h"
#include "mainwindow/splash_window.h"

#include <functional>
#include <memory>

namespace vantrel::mainwindow {

// The window's start: the splash shows, then the main window loads and
// opens. The main window is put together while the splash still shows
// (that reads nothing of the machine), so that when the time is up only
// its load and first paint stand between the splash and the window. The
// load, with its checks and boxes, still waits for the splash to go.
class WindowStart {
public:
    // For the benchmark: called at each stage of the start.
    struct Watch {
        std::function<void()> building; // the main window is about to be put together
        std::function<void()> built;    // it is put together
        std::function<void()> timeUp;   // the splash's time is up
        std::function<void()> loaded;   // the main window loaded and is about to show
    };

    WindowStart(services::ProgramServices& services, catalogue::Catalogue& catalogue, services::HelpService& help,
                MainWindowHooks hooks, int splashMilliseconds, Watch watch = {});

    // Shows the splash; the rest follows from the event loop.
    void begin();

    SplashWindow& splash() { return splash_; }
    // Nothing before it is put together.
    MainWindow* mainWindow() const { return form1_.get(); }

private:
    void build();
    void timeUp();

    services::ProgramServices& services_;
    catalogue::Catalogue& catalogue_;
    services::HelpService& help_;
    MainWindowHooks hooks_;
    Watch watch_;
    SplashWindow splash_;
    std::unique_ptr<MainWindow> form1_;
};

} // namespace vantrel::mainwindow
