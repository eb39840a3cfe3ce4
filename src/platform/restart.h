#pragma once

#include "platform/registry_types.h"

#include <filesystem>
#include <optional>

namespace vantrel::platform {

namespace exit_windows {
inline constexpr unsigned Logoff = 0;
inline constexpr unsigned Shutdown = 1;
inline constexpr unsigned Reboot = 2;
inline constexpr unsigned Force = 4;
inline constexpr unsigned Poweroff = 8;
} // namespace exit_windows

// The stand-in for ExitWindowsEx. It returns at once. With the reboot flag,
// a watcher waits until this program has ended and then starts the machine
// again as `vantrel-machine boot` does, writing what happened to boot.log in
// the machine root; closing the program's windows is the program's own
// business. False when no restart can be arranged (no machine named in
// VANTREL_MACHINE, or no vantrel-machine beside the program or on PATH).
bool ExitWindowsEx(unsigned flags, unsigned reserved);

// The machine tool that carries out a restart: beside the program, else on
// PATH.
std::optional<std::filesystem::path> findMachineTool(const std::filesystem::path& programFolder);

// Starts the watcher: `machineTool boot --after <waitFor>` in a session of
// its own, its output appended to <machineRoot>/boot.log.
bool arrangeRestart(const std::filesystem::path& machineRoot, const std::filesystem::path& machineTool, DWORD waitFor);

} // namespace vantrel::platform
