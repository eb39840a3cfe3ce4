#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::archivers {

// The low byte of an entry's external attributes as the DOS zip stores it
// for a file with these attributes: read-only, hidden, system, directory,
// archive.
std::uint8_t storedDosAttributes(unsigned attributes);

// The external attributes zip.exe stores: the Unix mode in the high half
// (so that Info-ZIP's unzip gives the file its permissions back) and the
// DOS attributes in the low byte.
std::uint32_t externalAttributes(unsigned mode, unsigned dosAttributes);

// The DOS attributes a file or folder unpacked from an entry gets: the
// read-only, hidden, system and archive bits of the low byte, and read-only
// too where an entry from Unix has a mode without the owner's write
// permission. A folder never takes read-only, which on the host would keep
// everything out of it.
unsigned unpackedAttributes(std::uint8_t system, std::uint32_t external, bool folder);

// What an entry is, by the Unix mode an entry from Unix stores: unzip.exe
// makes files and folders only, never a link, a FIFO or a device.
enum class EntryKind { FileOrFolder, Link, Special };
EntryKind entryKind(std::uint8_t system, std::uint32_t external);

// The data of an extended timestamp field ("UT", 0x5455) with a
// modification time, as zip.exe writes it in both headers; Info-ZIP's unzip
// takes the time from it, exact to the second and free of time zones.
std::string timesField(std::time_t modified);

// The modification time an extended timestamp field gives, if it has one.
std::optional<std::time_t> modifiedTimeOf(std::string_view field);

} // namespace vantrel::archivers
