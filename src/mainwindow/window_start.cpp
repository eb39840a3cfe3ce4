#include "mainwindow/window_start.h"

#include <QTimer>

namespace vantrel::mainwindow {

WindowStart::WindowStart(services::ProgramServices& services, catalogue::Catalogue& catalogue,
                         services::HelpService& help, MainWindowHooks hooks, int splashMilliseconds, Watch watch)
    : services_(services)
    , catalogue_(catalogue)
    , help_(help)
    , hooks_(std::move(hooks))
    , watch_(std::move(watch))
{
    splash_.timer()->setInterval(splashMilliseconds);
    QObject::connect(&splash_, &SplashWindow::timeUp, &splash_, [this] { timeUp(); });
}

void WindowStart::begin()
{
    splash_.show();
    // After the splash's first paint, so that the picture is up first. A
    // splash shorter than that finds the window still to be built.
    QTimer::singleShot(0, &splash_, [this] { build(); });
}

void WindowStart::build()
{
    if (form1_)
        return;
    if (watch_.building)
        watch_.building();
    form1_ = std::make_unique<MainWindow>(services_, catalogue_, help_, hooks_);
    if (watch_.built)
        watch_.built();
}

void WindowStart::timeUp()
{
    if (watch_.timeUp)
        watch_.timeUp();
    splash_.close();
    build();
    if (form1_->load()) {
        if (watch_.loaded)
            watch_.loaded();
        form1_->show();
    }
}

} // namespace vantrel::mainwindow
