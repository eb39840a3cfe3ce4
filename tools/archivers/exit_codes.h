#pragma once

// The exit codes of Info-ZIP's zip and unzip that these programs give
// themselves; every other code is the host program's own, passed on.
namespace vantrel::archivers {

namespace zip_exit {
inline constexpr int Ok = 0;
inline constexpr int NothingToDo = 12;
inline constexpr int CannotCreate = 15;
inline constexpr int Usage = 16;
// The host's: a named file could not be read, the archive holds the rest.
inline constexpr int FileUnread = 18;
} // namespace zip_exit

namespace unzip_exit {
inline constexpr int Ok = 0;
inline constexpr int Warning = 1; // done, but something was skipped
inline constexpr int Error = 2;
inline constexpr int Severe = 3;  // the archive is refused as a whole
inline constexpr int NotFound = 9;
inline constexpr int Usage = 10;
} // namespace unzip_exit

} // namespace vantrel::archivers
