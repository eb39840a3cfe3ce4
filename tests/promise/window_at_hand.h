#pragma once

#include "promise/safe_under_test.h"

#include <memory>

namespace vantrel::mainwindow {
class MainWindow;
}

namespace vantrel::promise {

// The main window over the program of a SafeUnderTest for one step, as the
// user has it in front of them: shown, active, over the program's catalogue
// and services, its boxes answered as the step scripts them. A restart of
// Windows is counted, never carried out; the window goes with the step.
class WindowAtHand {
public:
    explicit WindowAtHand(SafeUnderTest& sut);
    ~WindowAtHand();
    WindowAtHand(const WindowAtHand&) = delete;
    WindowAtHand& operator=(const WindowAtHand&) = delete;

    mainwindow::MainWindow& window() { return *window_; }
    int restartsAsked() const { return restartsAsked_; }
    int terminated() const { return terminated_; }

private:
    class NoHelp;
    std::unique_ptr<NoHelp> help_;
    std::unique_ptr<mainwindow::MainWindow> window_;
    int restartsAsked_ = 0;
    int terminated_ = 0;
};

} // namespace vantrel::promise
