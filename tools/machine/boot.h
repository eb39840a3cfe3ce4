#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantrel::tools {

// Starts the machine at `root` as it starts after a restart: first what
// killed tool runs left goes (removeLeftovers), and a save or a restore of
// the Vantrel installed in C:\progs\vantrel1_0 that a crash cut short is
// finished or undone (a line on `out` says which); then, while WININIT.INI
// waits in the Windows directory, Wininit.exe from there (again when a run
// was cut short, at most three times); then each value under
// HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce, in stored order,
// deleted from the registry before its command line runs and waited for;
// last, a finished restore's record goes. Returns 0, or 1 when something
// could not be done (each such thing is one line on `err`).
int bootMachine(const std::filesystem::path& root, std::ostream& out, std::ostream& err);

// The programs of Vantrel that may ask for a restart.
inline constexpr std::string_view kRequestingPrograms[] = {"vantrel", "kestrun"};

// How long a restart waits by default for the program that asked for it.
inline constexpr std::chrono::seconds kDefaultRequestWait {60};

enum class RequestWait {
    Ended,    // the program has ended (or was gone already): the machine may start
    Refused,  // not a Vantrel program of this user: nothing to wait for
    TimedOut, // still running when the time was up
};

struct RequestWaitResult {
    RequestWait outcome = RequestWait::Ended;
    std::string why; // for Refused and TimedOut, one line
};

// Waits until the program that asked for a restart, process `pid`, has
// ended, all its threads and open files with it, so that nothing it writes
// on its way out (the settings, the restore marker) can come after the next
// start has begun. Only a process of this user running one of
// kRequestingPrograms is waited for, at most `limit`; any other is refused
// at once. A process that started after this one cannot be the one that
// asked (its id was taken again): the one that asked has ended.
RequestWaitResult waitForRequestingProgram(pid_t pid, std::chrono::milliseconds limit);

// Removes what killed runs of unzip.exe and Wininit.exe left on the
// machine's drives; each removal is one line on `out`.
void removeLeftovers(const std::filesystem::path& root, std::ostream& out);

} // namespace vantrel::tools
