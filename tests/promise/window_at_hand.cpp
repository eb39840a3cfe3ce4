/*
 * Builds the main window over a SafeUnderTest's services and catalogue for one step: restarts and
 * terminations are only counted, every pause returns at once, help topics are dropped, and the
 * step fails if the window cannot be made active.
 */
#include "promise/window_at_hand.h"

#include "mainwindow/main_window.h"
#include "services/help_service.h"
#include "support/tab_focus.h"

#include <rapidcheck.h>

namespace vantrel::promise {

class WindowAtHand::NoHelp final : public services::HelpService {
public:
    void showTopic(int) override {}
};

WindowAtHand::WindowAtHand(SafeUnderTest& sut)
    : help_(std::make_unique<NoHelp>())
{
    mainwindow::MainWindowHooks hooks;
    hooks.programFolder = sut.fixture().programFolder();
    hooks.terminate = [this] { ++terminated_; };
    // Counts the request and returns true without restarting anything.
    hooks.exitWindows = [this](unsigned, unsigned) {
        ++restartsAsked_;
        return true;
    };
    // Windows takes its time to close the program: the step is over first.
    hooks.shutdownDelay = std::chrono::minutes(10);
    // Both pauses return at once, so a restore or a save in a step never waits on the clock.
    hooks.restorePause = [](std::chrono::microseconds) {};
    window_ = std::make_unique<mainwindow::MainWindow>(sut.services(), sut.program(), *help_, hooks);
    window_->saveProcess().setPause([](std::chrono::microseconds) {});
    window_->showCatalogue();
    window_->show();
    if (const auto problem = testing::activate(*window_))
        RC_FAIL(*problem);
}

WindowAtHand::~WindowAtHand() = default;

} // namespace vantrel::promise
