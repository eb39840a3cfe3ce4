#pragma once

#include <string_view>

namespace vantrel::services {

// Where the programs keep their files on the machine. vantrel, kestrun and
// the machine tool all take them from here; the tools that link nothing but
// the platform include this header alone.

// The program folder that installing fills and the launcher starts from.
inline constexpr std::string_view kProgramDirectory = "C:\\progs\\vantrel1_0";

// Where a save gathers the files it packs and a restore unpacks them; kestrun
// empties it after the next start.
inline constexpr std::string_view kStagingFolder = "C:\\temp\\vantrel";

// The marker a restore leaves in the program folder for kestrun, at the
// next start.
inline constexpr std::string_view kRestoreMarker = "Restore.ini";

} // namespace vantrel::services
