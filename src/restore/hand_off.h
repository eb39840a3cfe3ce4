#pragma once

#include "platform/restart.h"

#include <functional>
#include <string_view>
#include <vector>

namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::restore {

// What a restore leaves for the next start of Windows: the [rename] entries
// of WININIT.INI, the RunOnce value that starts kestrun, and the restart.
// The restore marker is written by Catalogue::WriteSettings.

inline constexpr std::string_view kWininitProgram = "Wininit.exe";
inline constexpr std::string_view kWininitFile = "Wininit.ini";
inline constexpr std::string_view kWininitWorkFile = "Wininit.in1";
inline constexpr std::string_view kRenameSection = "[rename]";

inline constexpr std::string_view kRunOnceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr std::string_view kRunOnceValue = "Kestrun";
inline constexpr std::string_view kFinaliserProgram = "kestrun";

inline constexpr unsigned kRestartFlags = platform::exit_windows::Shutdown | platform::exit_windows::Reboot;

// Whether Wininit.exe lies in the Windows directory `windowsDirectory`, a
// drive path of the machine. Without it nothing would ever carry the
// entries out: the user is told, `termProg` ends the program and the result
// is false. Changes nothing.
bool CheckWininit(services::ProgramServices& services, std::string_view windowsDirectory,
                  const std::function<void()>& termProg);

// Writes one entry for each of `items` (numbers of Windows-directory items,
// taken in the table's order) into the [rename] section of WININIT.INI in
// `windowsDirectory`: after every line naming that section of an existing
// file (through WININIT.IN1, which then takes its place), at the end of a
// file that has no such section (behind a "[rename]" line), or into a new
// file. `removals` (DOS paths) follow the entries as "NUL=" lines, which
// delete the file. The first failing file step throws its DosError and
// leaves the files as far as it got; the waiting file is never cut.
void WriteWininit(services::ProgramServices& services, std::string_view windowsDirectory, const std::vector<int>& items,
                  const std::vector<std::string>& removals = {});

// Makes the program directory current, then has Windows run kestrun from
// it once at the next start. The registry steps report nothing.
void WriteRunOnce(services::ProgramServices& services);

using ExitWindowsFunction = std::function<bool(unsigned flags, unsigned reserved)>;

// Asks Windows to restart; whether it will is not looked at.
void ShutDown(const ExitWindowsFunction& exitWindows = platform::ExitWindowsEx);

} // namespace vantrel::restore
