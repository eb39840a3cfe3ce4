#pragma once

#include "platform/registry_types.h"

#include <chrono>
#include <functional>
#include <string_view>

namespace vantrel::services {

struct ProgramServices;

// What the runner does between two looks at the child.
struct RunnerHooks {
    std::function<void()> handleEvents;            // the window's pending events
    std::function<void()> advanceBars;             // one step on each progress bar
    std::function<void(std::chrono::milliseconds)> sleep;
};

inline constexpr std::chrono::milliseconds kPollInterval {100};

// The waiting of Shell32Bit: starts the command line hidden (the archivers
// are looked for in the program folder first), then polls the child every
// 100 ms: its exit status is read, the events are handled, the runner
// sleeps and the bars advance, until a status read is no longer "still
// active". At least one poll runs; a child that cannot be opened gives one
// poll. Gives the child's exit status, 0 for a child that could not be
// opened. Throws DosError, before any poll, when the command cannot be started.
platform::DWORD runHiddenAndWait(const ProgramServices& services, std::string_view jobToDo, const RunnerHooks& hooks);

} // namespace vantrel::services
