#pragma once

// The exit codes of Info-ZIP's zip and unzip, which zip.exe and unzip.exe
// give with the same meanings.
namespace vantrel::archivers {

namespace zip_exit {
inline constexpr int Ok = 0;
inline constexpr int FormatError = 3; // the archive to add to is no zip archive
inline constexpr int OutOfMemory = 4;
inline constexpr int TempError = 10; // a work file could not be made or read
inline constexpr int ReadError = 11; // a file changed or failed while it was read
inline constexpr int NothingToDo = 12;
inline constexpr int WriteError = 14; // the archive could not be written (a full disk)
inline constexpr int CannotCreate = 15;
inline constexpr int Usage = 16;
// A file that was named or found could not be read (or was refused: a link
// off its drive, a FIFO, a device); the archive holds the rest.
inline constexpr int FileUnread = 18;
} // namespace zip_exit

namespace unzip_exit {
inline constexpr int Ok = 0;
inline constexpr int Warning = 1; // done, but something was skipped
inline constexpr int Error = 2;
inline constexpr int Severe = 3; // the archive is refused as a whole
inline constexpr int NotFound = 9;
inline constexpr int Usage = 10;
inline constexpr int DiskFull = 50;
} // namespace unzip_exit

} // namespace vantrel::archivers
