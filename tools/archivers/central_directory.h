#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <zip.h>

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
    std::string name;        // libzip's: '/' between components, folders end in '/'
    std::uint8_t system = 0; // the system that stored it (0 MS-DOS, 3 Unix)
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint16_t method = 0;             // 0 stored, 8 deflated
    std::time_t modified = 0;             // the stored DOS time, as libzip takes it
    std::uint32_t externalAttributes = 0; // low byte: the MS-DOS attributes; high 16 bits: a Unix mode

    std::uint8_t dosAttributes() const { return static_cast<std::uint8_t>(externalAttributes & 0xFF); }
    bool operator==(const CentralRecord&) const = default;
};

inline constexpr std::uint8_t kMadeOnMsDos = 0;
inline constexpr std::uint8_t kMadeOnUnix = 3;

// The entries of an archive libzip opened, in stored order. Throws
// ArchiveFormatError.
std::vector<CentralRecord> readCentralDirectory(zip_t* archive);
// The same for an archive file named by the caller (a test's, a fuzz
// input's). Throws ArchiveFormatError, or std::runtime_error when the file
// cannot be read.
std::vector<CentralRecord> readCentralDirectory(const std::filesystem::path& archive);

// The general purpose bit that says a name is UTF-8 (as Info-ZIP's -UN=UTF8
// and the Windows archivers set it).
inline constexpr std::uint16_t kUtf8NameFlag = 0x0800;
// The extra field that carries a UTF-8 form of a name ("up"), and the one
// with the times in Unix form ("UT").
inline constexpr std::uint16_t kUnicodePathField = 0x7075;
inline constexpr std::uint16_t kTimesField = 0x5455;

// A record of the central directory as its bytes say, read without libzip:
// the second reader of every archive unzip.exe opens, so that a name that
// readers take two ways (the plain name, the Unicode path field) is seen.
struct RawRecord {
    std::uint64_t position = 0;    // where the record begins
    std::uint64_t localHeader = 0; // where the entry's local header begins
    std::uint16_t flags = 0;       // the general purpose bits
    std::uint8_t system = 0;
    std::uint32_t externalAttributes = 0;
    std::string name; // the bytes of the name field
    // The name of a Unicode path field (version 1) whose checksum is that of
    // the plain name and whose text is UTF-8: the name a reader that honours
    // the field takes.
    std::optional<std::string> unicodePath;
};

// The records of an archive file, found by following its end record (the
// zip64 one where there is one), in stored order. Throws
// ArchiveFormatError, or std::runtime_error when it cannot be read.
std::vector<RawRecord> readRawDirectory(int fd);
std::vector<RawRecord> readRawDirectory(const std::filesystem::path& archive);

// Whether a stored name needs the UTF-8 mark: it holds bytes beyond ASCII,
// and they are well-formed UTF-8.
bool needsUtf8Mark(std::string_view name);

} // namespace vantrel::archivers
