#pragma once

#include "platform/registry_types.h"

#include <chrono>
#include <functional>
#include <string_view>

namespace vantrel::services {

struct ProgramServices;

// What the runner does between two looks at the child.
struct RunnerHooks {
    std::function<void()> handleEvents; // the window's pending events
    std::function<void()> advanceBars;  // one step on each progress bar
    // The wait between two looks: at most the given time, and over as soon as
    // `childEnded` becomes readable (the child has ended). -1 when there is no
    // child to watch; the wait then takes the whole time.
    std::function<void(int childEnded, std::chrono::milliseconds)> waitForChild;
    // A plain wait, for callers that keep their own time. Used when
    // waitForChild is not set; with neither, the runner itself waits for the
    // child's end or the time, whichever comes first.
    std::function<void(std::chrono::milliseconds)> sleep;
};

inline constexpr std::chrono::milliseconds kPollInterval {100};

// The waiting of Shell32Bit: starts the command line hidden (the archivers
// are looked for in the program folder first), then polls the child: the
// events are handled, the runner waits up to 100 ms or until the child ends,
// the bars advance and the child's exit status is read, until that status is
// no longer "still active". So each poll handles the events and moves the
// bars once, about ten polls a second, and the runner returns as soon as the
// child has ended rather than a poll later. At least one poll runs; a child
// that cannot be opened gives one poll. Gives the child's exit status, 0 for
// a child that could not be opened. Throws DosError, before any poll, when
// the command cannot be started.
platform::DWORD runHiddenAndWait(const ProgramServices& services, std::string_view jobToDo, const RunnerHooks& hooks);

} // namespace vantrel::services
