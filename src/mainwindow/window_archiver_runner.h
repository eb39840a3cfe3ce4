#pragma once

#include "services/busy_display.h"

#include <functional>

namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::mainwindow {

// Runs the archivers for the window: hidden, waited for in an event loop so
// that the window keeps answering, moving the bars at each poll.
class WindowArchiverRunner final : public services::ArchiverRunner {
public:
    WindowArchiverRunner(const services::ProgramServices& services, std::function<void()> advanceBars)
        : services_(services)
        , advanceBars_(std::move(advanceBars))
    {
    }

    platform::DWORD Shell32Bit(const std::string& jobToDo) override;

private:
    const services::ProgramServices& services_;
    std::function<void()> advanceBars_;
};

} // namespace vantrel::mainwindow
