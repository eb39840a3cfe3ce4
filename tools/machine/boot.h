#pragma once

#include <filesystem>
#include <ostream>
#include <sys/types.h>

namespace vantrel::tools {

// Starts the machine at `root` as it starts after a restart: when
// WININIT.INI waits in the Windows directory, Wininit.exe from there; then
// each value under HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce,
// in stored order, deleted from the registry before its command line runs
// and waited for. Returns 0, or 1 when something could not be done (each
// such thing is one line on `err`).
int bootMachine(const std::filesystem::path& root, std::ostream& out, std::ostream& err);

// Blocks until process `pid` has ended (at once when there is none).
void waitForProcessEnd(pid_t pid);

} // namespace vantrel::tools
