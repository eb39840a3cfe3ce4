#pragma once

#include <string>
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

// `name` in `folder` (the program folder, the staging folder ...), named so
// that whatever directory is current does not matter. A host folder
// (outside the machine) takes its names after a slash; a drive root already
// ends in its separator.
inline std::string inFolder(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    const char separator = !path.empty() && path.front() == '/' ? '/' : '\\';
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += separator;
    return path + std::string(name);
}

} // namespace vantrel::services
