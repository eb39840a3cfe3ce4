#pragma once

#include "archivers/central_directory.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::archivers {

// The low byte of an entry's external attributes as the DOS zip stores it
// for a file with these attributes: read-only, hidden, system, directory,
// archive.
std::uint8_t storedDosAttributes(unsigned attributes);

// The name below the extraction folder that the host unzip gives a record's
// entry: the stored name, or with junked paths its last component (a folder
// then makes nothing). A name from MS-DOS without a '/' has its backslashes
// taken as separators, as the host unzip takes them.
std::optional<std::string> extractedName(const CentralRecord& record, bool junkPaths);

// The stored DOS attributes for each extracted name. Where two records give
// one name, the file is the one the host unzip wrote last, or first when it
// replaces nothing.
std::map<std::string, std::uint8_t> storedAttributesByName(const std::vector<CentralRecord>& records, bool junkPaths,
                                                           bool firstWins);

// Adds the attributes a record stores to those a placed file or folder has,
// and clears none: an entry from a zip that never set hidden or system keeps
// what its Unix mode gave it, read-only included. A folder takes no
// read-only, which on the host would keep everything out of it. Throws
// DosError.
void addStoredAttributes(const std::filesystem::path& placed, std::uint8_t stored);

} // namespace vantrel::archivers
