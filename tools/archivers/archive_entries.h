#pragma once

#include "archivers/entry_name.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>
#include <zip.h>

namespace vantrel::archivers {

// One entry of an archive that unzip.exe unpacks.
struct ArchiveEntry {
    zip_uint64_t index = 0;
    EntryNames names;
    std::uint8_t system = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t size = 0;
    // From the extended timestamp field where there is one, else the DOS time.
    std::time_t modified = 0;
    // Why libzip cannot give the entry's data (encrypted, a method it lacks).
    std::optional<std::string> unreadable;
};

// The entries of the archive that libzip opened as `archive` from the open
// descriptor `fd`, each with the names both readers see: libzip's and the
// record's own bytes (read again without libzip). Where the two do not read
// the directory alike (another count, a name that is neither the plain one
// nor its Unicode path), the archive is refused: throws ArchiveFormatError.
std::vector<ArchiveEntry> readEntries(zip_t* archive, int fd);

} // namespace vantrel::archivers
