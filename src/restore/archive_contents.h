#pragma once

#include "platform/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <zip.h>

namespace vantrel::restore {

// The directory of a zip archive, read before anything of it is unpacked:
// what it holds decides whether and where it may be unpacked.

struct ArchiveEntry {
    std::string name; // as stored: drive-relative, "/" between folders
    bool folder = false;
    bool link = false;          // a symbolic link, which unzip would make as one
    unsigned dosAttributes = 0; // read-only, hidden, system and archive as stored with it
    // The names other readers might take instead (the plain name field,
    // a Unicode path field), and whether readers take the entry two ways
    // or one of them would place it off the drive.
    std::vector<std::string> readAs;
    bool contested = false;
};

// One file an archive must hold whole: its own name, as unzip -j places it,
// and the size it must have when that is known.
struct ExpectedFile {
    std::string name;
    std::optional<std::uint64_t> size;
};

// Why the archive open for reading on `archive` does not hold each of
// `files` whole, in a few words that follow the archive's name ("lacks
// win.ini", "holds win.ini damaged: CRC error"); nothing when it does. Each
// file is the last entry of its own name, read to its end with libzip,
// which checks its CRC there; then its size must be the one the directory
// gives and, when known, the expected one. With `everyEntry`, every other
// file entry must read whole as well.
std::optional<std::string> archiveFault(platform::UniqueFd archive, const std::vector<ExpectedFile>& files,
                                        bool everyEntry = false);

// The entries of the archive open for reading on `archive`, in stored
// order, with every name the archivers' reader sees; nothing when it is no
// zip archive, its directory is damaged or readers do not read it alike.
std::optional<std::vector<ArchiveEntry>> readArchiveDirectory(platform::UniqueFd archive);
// libzip's reader on the archive open for reading on `fd`, which stays
// the caller's; nothing, with libzip's error in `code`, when it is no
// readable archive.
zip_t* openArchiveOn(int fd, int& code);
// The entries for an archive opened so from the descriptor `fd`.
std::optional<std::vector<ArchiveEntry>> readOpenArchiveDirectory(zip_t* archive, int fd);

// Whether a file entry's own name (the part after its last "/") is `name`,
// compared without regard to case, as unzip -j places it.
bool holdsFileNamed(const std::vector<ArchiveEntry>& entries, std::string_view name);

// The first entry that would not land below `folder` (a DOS path such as
// "C:\WINDOWS\Favorites") when the archive is unpacked at the root of its
// drive: a name outside it, an absolute one, one that climbs with "..",
// one holding a "\" or ":" that unzip would read otherwise, or a link.
// Nothing when every entry stays inside.
std::optional<std::string> entryOutside(const std::vector<ArchiveEntry>& entries, std::string_view folder);

} // namespace vantrel::restore
