#include "mainwindow/window_archiver_runner.h"

#include "services/hidden_process_runner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <poll.h>

namespace vantrel::mainwindow {

namespace {

// The runner's wait between two polls, spent in an event loop so the window
// keeps answering; it ends after `time` or as soon as the child does.
void waitHandlingEvents(int childEnded, std::chrono::milliseconds time)
{
    QEventLoop loop;
    bool over = false;
    const auto end = [&] {
        over = true;
        loop.quit();
    };
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, end);
    std::optional<QSocketNotifier> ended;
    if (childEnded >= 0) {
        ended.emplace(static_cast<qintptr>(childEnded), QSocketNotifier::Read);
        QObject::connect(&*ended, &QSocketNotifier::activated, &loop, end);
    }
    timer.start(time);
    loop.exec();
    if (!over) {
        // No loop runs once the program is quitting: wait without one, so
        // the polls keep their pace.
        pollfd child {childEnded, POLLIN, 0};
        ::poll(&child, childEnded >= 0 ? 1 : 0, std::max(0, timer.remainingTime()));
    }
}

} // namespace

platform::DWORD WindowArchiverRunner::Shell32Bit(const std::string& jobToDo)
{
    services::RunnerHooks hooks;
    hooks.handleEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    hooks.waitForChild = waitHandlingEvents;
    hooks.advanceBars = advanceBars_;
    return services::runHiddenAndWait(services_, jobToDo, hooks);
}

} // namespace vantrel::mainwindow
