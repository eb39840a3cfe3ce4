/*
 * Runs an archiver command line hidden and polls it until it ends. Between looks, the caller's
 * hooks keep the window and the progress bars moving.
 */
#include "services/hidden_process_runner.h"

#include "platform/process.h"
#include "services/program_services.h"

#include <thread>

namespace vantrel::services {

namespace {

void waitBetweenPolls(const platform::ProcessHandle& child, const RunnerHooks& hooks)
{
    // The first hook that is set decides the wait. With no hook set, a child that could be opened
    // is waited on directly, so its end cuts the wait short; otherwise the runner sleeps the full
    // interval.
    if (hooks.waitForChild)
        hooks.waitForChild(child.endNotifier(), kPollInterval);
    else if (hooks.sleep)
        hooks.sleep(kPollInterval);
    else if (child.valid())
        child.waitForEnd(kPollInterval);
    else
        std::this_thread::sleep_for(kPollInterval);
}

} // namespace

platform::DWORD runHiddenAndWait(const ProgramServices& services, std::string_view jobToDo, const RunnerHooks& hooks)
{
    const platform::DWORD processId
        = platform::startProgram(services.machine, jobToDo, platform::WindowMode::Hidden, services.programFolder);
    const platform::ProcessHandle child = platform::ProcessHandle::open(processId);
    platform::DWORD status = 0; // stays 0 when the child cannot be opened
    do {
        if (hooks.handleEvents)
            hooks.handleEvents();
        waitBetweenPolls(child, hooks);
        if (hooks.advanceBars)
            hooks.advanceBars();
        // Read after the wait, so an end that cut it short is seen now.
        child.exitCode(status);
    } while (status == platform::kStillActive);
    // The status holds the last value exitCode wrote, and the loop leaves only once that value is
    // something other than kStillActive.
    return status;
}

} // namespace vantrel::services
