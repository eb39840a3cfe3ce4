#include "services/hidden_process_runner.h"

#include "platform/process.h"
#include "services/program_services.h"

namespace vantrel::services {

platform::DWORD runHiddenAndWait(const ProgramServices& services, std::string_view jobToDo, const RunnerHooks& hooks)
{
    const platform::DWORD processId =
        platform::startProgram(services.machine, jobToDo, platform::WindowMode::Hidden, services.programFolder);
    const platform::ProcessHandle child = platform::ProcessHandle::open(processId);
    platform::DWORD status = 0; // stays 0 when the child cannot be opened
    do {
        child.exitCode(status);
        if (hooks.handleEvents)
            hooks.handleEvents();
        if (hooks.sleep)
            hooks.sleep(kPollInterval);
        if (hooks.advanceBars)
            hooks.advanceBars();
    } while (status == platform::kStillActive);
    return status;
}

} // namespace vantrel::services
