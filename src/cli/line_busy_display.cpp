#include "cli/line_busy_display.h"

#include "services/hidden_process_runner.h"

namespace vantrel::cli {

platform::DWORD LineBusyDisplay::Shell32Bit(const std::string& jobToDo)
{
    // No window to keep answering: the runner waits for the child's end.
    return services::runHiddenAndWait(services_, jobToDo, services::RunnerHooks {});
}

} // namespace vantrel::cli
