/*
 * Translates between host attributes and the zip external-attribute word, and encodes the
 * modification-time extra field. The Unix mode sits in the high 16 bits and DOS attributes in the
 * low byte. Reading back uses the high half only for entries made on Unix, for read-only and for
 * the file type.
 */
#include "archivers/entry_attributes.h"

#include "archivers/central_directory.h"
#include "platform/file_attributes.h"

#include <sys/stat.h>

namespace attributes = vantrel::platform::attributes;

namespace vantrel::archivers {

namespace {

// Bit 0 of the field's flags byte: a 4-byte modification time follows.
constexpr unsigned kModifiedTimeFlag = 0x01;

} // namespace

std::uint8_t storedDosAttributes(unsigned attrs)
{
    return static_cast<std::uint8_t>(attrs & (attributes::Settable | attributes::Directory));
}

std::uint32_t externalAttributes(unsigned mode, unsigned dosAttributes)
{
    // The mode fills bits 16 to 31: mode 0100644 (0x81A4) gives 0x81A4 in the high half, with the
    // masked DOS bits below.
    return static_cast<std::uint32_t>(mode & 0xFFFF) << 16 | storedDosAttributes(dosAttributes);
}

unsigned unpackedAttributes(std::uint8_t system, std::uint32_t external, bool folder)
{
    unsigned attrs = external & attributes::Settable;
    const unsigned mode = external >> 16;
    // A mode of 0 means none was stored, so no read-only is inferred from it.
    if (system == kMadeOnUnix && mode != 0 && (mode & S_IWUSR) == 0)
        attrs |= attributes::ReadOnly;
    if (folder)
        attrs &= ~attributes::ReadOnly;
    return attrs;
}

EntryKind entryKind(std::uint8_t system, std::uint32_t external)
{
    if (system != kMadeOnUnix)
        return EntryKind::FileOrFolder;
    // A type of 0 (no mode stored) is treated as a regular file or folder.
    const unsigned type = (external >> 16) & S_IFMT;
    if (type == 0 || type == S_IFREG || type == S_IFDIR)
        return EntryKind::FileOrFolder;
    return type == S_IFLNK ? EntryKind::Link : EntryKind::Special;
}

std::string timesField(std::time_t modified)
{
    // The time is cut to 32 bits and stored little-endian after the flags byte.
    const auto seconds = static_cast<std::uint32_t>(modified);
    return {static_cast<char>(kModifiedTimeFlag), static_cast<char>(seconds & 0xFF),
            static_cast<char>((seconds >> 8) & 0xFF), static_cast<char>((seconds >> 16) & 0xFF),
            static_cast<char>(seconds >> 24)};
}

std::optional<std::time_t> modifiedTimeOf(std::string_view field)
{
    if (field.size() < 5 || (static_cast<unsigned char>(field[0]) & kModifiedTimeFlag) == 0)
        return std::nullopt;
    std::uint32_t seconds = 0;
    // Rebuilds the little-endian seconds from bytes 1 to 4, last byte first.
    for (int i = 3; i >= 0; --i)
        seconds = seconds << 8 | static_cast<unsigned char>(field[1 + static_cast<std::size_t>(i)]);
    // The field holds a signed 32-bit count of seconds.
    return static_cast<std::time_t>(static_cast<std::int32_t>(seconds));
}

} // namespace vantrel::archivers
