#pragma once

#include <sys/types.h>

namespace vantrel::platform {

// A command run from a terminal or by a service manager can be interrupted
// (Ctrl+C, SIGTERM, a terminal that closes). Ending on the spot would leave
// an archiver running and its half-made archive behind. Instead the
// program notes the signal and ends the children it started; the operation
// then fails where it stands and removes what it made, as after any failed
// run of an archiver, and the caller exits with 128 + the signal.

// Takes SIGINT, SIGTERM and SIGHUP from here on. The window never calls it.
void catchInterruptions();

// The signal caught since catchInterruptions(); 0 for none.
int interruption();

// spawnProcess hands each child here while interruptions are caught, and
// the process table takes it back once it has ended, so that a signal ends
// only children still running.
void endOnInterruption(pid_t child);
void forgetOnInterruption(pid_t child);

} // namespace vantrel::platform
