#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::archivers {

// An archive whose directory cannot be taken: damaged, cut short, no zip
// archive at all, or one stored on several disks. The message says which.
class ArchiveFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry of a zip archive's central directory, as libzip reads it (zip64
// included).
struct CentralRecord {
    std::string name;                     // as stored: '/' between components, folders end in '/'
    std::uint8_t system = 0;              // the system that stored it (0 MS-DOS, 3 Unix)
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::time_t modified = 0;             // the stored DOS time, as libzip takes it
    std::uint32_t externalAttributes = 0; // low byte: the MS-DOS attributes; high 16 bits: a Unix mode

    std::uint8_t dosAttributes() const { return static_cast<std::uint8_t>(externalAttributes & 0xFF); }
    bool operator==(const CentralRecord&) const = default;
};

inline constexpr std::uint8_t kMadeOnMsDos = 0;

// The entries of an archive, in stored order. Throws ArchiveFormatError, or
// std::runtime_error when the file cannot be read.
std::vector<CentralRecord> readCentralDirectory(const std::filesystem::path& archive);

// Where a record of the central directory lies in the file, for the few
// bytes that are changed in place.
struct RecordPlace {
    std::uint64_t position = 0;    // where the record begins
    std::uint64_t localHeader = 0; // where the entry's local header begins
    std::uint16_t flags = 0;       // the general purpose bits; 11: the name is UTF-8
};

// The places of an archive's records, in stored order, found by following
// its end record (the zip64 one where there is one); they must name the
// entries libzip reads, one for one, or the archive is refused as
// readCentralDirectory refuses it.
std::vector<RecordPlace> locateRecords(const std::filesystem::path& archive);

// The low byte of the external attributes a record is to get; none leaves it.
using DosAttributesOf = std::function<std::optional<std::uint8_t>(const CentralRecord&)>;

// Sets the DOS attributes of records in place: no checksum covers them, so
// only those bytes change, and the archive keeps its modification time (zip
// -o gave it its newest entry's). A rewrite by libzip would copy every
// entry's data. The whole directory is read first, so a damaged archive is
// left as it was. The number of records changed; throws as
// readCentralDirectory does.
std::size_t setDosAttributes(const std::filesystem::path& archive, const DosAttributesOf& attributesOf);

// The general purpose bit that says a name is UTF-8 (as Info-ZIP's -UN=UTF8
// and the Windows archivers set it).
inline constexpr std::uint16_t kUtf8NameFlag = 0x0800;

// Whether a stored name needs the UTF-8 mark: it holds bytes beyond ASCII,
// and they are well-formed UTF-8.
bool needsUtf8Mark(std::string_view name);

// Marks every record whose name needs it as UTF-8, in the central directory
// and in the entry's local header, so that an unzip in any locale shows the
// name as it is. Only those bits change (no checksum covers them), and the
// archive keeps its modification time. The number of records marked; throws
// as readCentralDirectory does, or ArchiveFormatError for a record whose
// local header is not where it says.
std::size_t markUtf8Names(const std::filesystem::path& archive);

} // namespace vantrel::archivers
