/*
 * Reads a zip archive's central directory in two independent ways: through libzip's stat calls,
 * and by parsing the file's bytes itself. On the byte path, Bytes makes bounded pread calls on the
 * descriptor. directoryOf uses it to find the end record, or the zip64 end record where a locator
 * precedes it, and learns the directory's offset, size and record count. readRawDirectory then
 * walks the records in order, splitting each into name, extra fields and comment, and takes the
 * local header offset and Unicode path from the extras. Malformed structure throws
 * ArchiveFormatError; failed system calls throw std::runtime_error.
 */
#include "archivers/central_directory.h"

#include "archivers/zip_handle.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace vantrel::archivers {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kRecordSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kRecordSize = 46;
// The end record's comment length is 16 bits, so the end record starts no more than 22 + 65535
// bytes before the end of the file.
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::uint16_t kZip64ExtraField = 0x0001;
// In a 32-bit field: the real value is in the record's zip64 extra field.
constexpr std::uint32_t kInZip64Field = 0xFFFFFFFF;
// No archive of the program needs a directory this large; a record that
// says so is damage, not something to read into memory.
constexpr std::uint64_t kLargestDirectory = std::uint64_t {1} << 30;

// Little-endian reads with no bounds check: the caller must hold at least 2, 4 or 8 bytes from at.
// For example, bytes 0x34 0x12 give 0x1234.
std::uint16_t le16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t le32(std::string_view bytes, std::size_t at)
{
    return le16(bytes, at) | static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}

std::uint64_t le64(std::string_view bytes, std::size_t at)
{
    return le32(bytes, at) | static_cast<std::uint64_t>(le32(bytes, at + 4)) << 32;
}

// Reads parts of the file the records lie in.
class Bytes {
public:
    // The size is taken once, here; at() checks every request against it, so a file that shrinks
    // afterwards shows up as a short read.
    explicit Bytes(int fd)
        : fd_(fd)
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            throw std::runtime_error(std::string("cannot read the archive: ") + std::strerror(errno));
        if (!S_ISREG(st.st_mode))
            throw ArchiveFormatError("not a file");
        size_ = static_cast<std::uint64_t>(st.st_size);
    }

    std::uint64_t size() const { return size_; }

    std::string at(std::uint64_t offset, std::uint64_t size) const
    {
        // The test is written as size > size_ - offset so that it cannot overflow: with size_ 100,
        // offset 90 and size 20, 20 > 10 refuses the read.
        if (offset > size_ || size > size_ - offset)
            throw ArchiveFormatError("a record lies past the end of the file: cut short or damaged");
        std::string bytes(static_cast<std::size_t>(size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got
                = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            // A read interrupted by a signal is retried, and pread may return fewer bytes than
            // asked, so the loop continues from done.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw std::runtime_error(std::string("cannot read the archive: ") + std::strerror(errno));
            // Zero bytes before the request is filled means the file ended earlier than fstat
            // said.
            if (got == 0)
                throw ArchiveFormatError("cut short while being read");
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

// The directory an archive's end record points to: the last signature in
// the tail is the end record.
Directory directoryOf(const Bytes& file)
{
    if (file.size() < kEndSize)
        throw ArchiveFormatError("only " + std::to_string(file.size()) + " bytes: cut short, or no zip archive");
    const auto tailSize = std::min<std::uint64_t>(file.size(), kEndSize + kLongestComment);
    const std::uint64_t tailStart = file.size() - tailSize;
    const std::string tail = file.at(tailStart, tailSize);
    // at starts one past the last place where a whole end record fits, and the loop tests each
    // earlier position in turn. The first match is therefore the signature nearest the end. If no
    // position matches, at wraps from 0 to npos.
    std::size_t at = tail.size() - kEndSize + 1;
    while (at-- > 0 && le32(tail, at) != kEndSignature) {}
    // A match is accepted only if the comment length at its offset 20 makes the record end exactly
    // at the file's end. Otherwise the signature bytes could come from inside a comment.
    if (at == std::string::npos || at + kEndSize + le16(tail, at + 20) != tail.size())
        throw ArchiveFormatError("no end of central directory record at the end of the file");
    const std::uint64_t end = tailStart + at;
    // The end record's 16- and 32-bit fields: directory offset at 16, size at 12, and total record
    // count at 10.
    Directory directory {le32(tail, at + 16), le32(tail, at + 12), le16(tail, at + 10)};
    // A zip64 locator, when present, sits directly before the end record. Its offset 8 holds where
    // the zip64 end record starts, and that record's 64-bit fields replace the shorter ones.
    if (end >= kZip64LocatorSize) {
        const std::string locator = file.at(end - kZip64LocatorSize, kZip64LocatorSize);
        if (le32(locator, 0) == kZip64LocatorSignature) {
            const std::string zip64 = file.at(le64(locator, 8), kZip64EndSize);
            if (le32(zip64, 0) != kZip64EndSignature)
                throw ArchiveFormatError("the zip64 end record is not where its locator says");
            directory = {le64(zip64, 48), le64(zip64, 40), le64(zip64, 32)};
        }
    }
    // This is checked before at() is asked for that many bytes, so a damaged size cannot make
    // readRawDirectory allocate it.
    if (directory.size > kLargestDirectory)
        throw ArchiveFormatError("the directory is said to take " + std::to_string(directory.size) + " bytes");
    return directory;
}

// The extra fields of a record, id and data, as far as they are whole.
std::vector<std::pair<std::uint16_t, std::string_view>> extraFields(std::string_view extra)
{
    std::vector<std::pair<std::uint16_t, std::string_view>> fields;
    // Each field is a 4-byte header of id and length, followed by the data. A field whose length
    // runs past the end stops the walk, and it and anything after it are dropped.
    while (extra.size() >= 4) {
        const std::uint16_t id = le16(extra, 0);
        const std::size_t length = le16(extra, 2);
        if (length > extra.size() - 4)
            break;
        fields.emplace_back(id, extra.substr(4, length));
        extra.remove_prefix(4 + length);
    }
    return fields;
}

// Where the local header of a record begins: its own field, or the zip64
// extra field after the sizes that do not fit theirs.
std::uint64_t localHeaderOf(std::string_view record, std::string_view extra)
{
    const std::uint32_t offset = le32(record, 42);
    if (offset != kInZip64Field)
        return offset;
    for (const auto& [id, data] : extraFields(extra)) {
        if (id != kZip64ExtraField)
            continue;
        // The zip64 extra field holds only the values whose 32-bit fields are saturated, in this
        // order: uncompressed size (record offset 24), compressed size (offset 20), then the
        // header offset. With both sizes saturated, skip is 16 and the data needs 24 bytes.
        std::size_t skip = 0;
        skip += le32(record, 24) == kInZip64Field ? 8 : 0;
        skip += le32(record, 20) == kInZip64Field ? 8 : 0;
        if (data.size() >= skip + 8)
            return le64(data, skip);
        break;
    }
    throw ArchiveFormatError("a zip64 record holds no local header offset");
}

bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        char32_t code;
        // Leads 0xC0 and 0xC1, continuation bytes, and anything above 0xF4 are refused at once,
        // since they can only start overlong, stray or out-of-range sequences.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Each length has a smallest code it may carry, so overlong forms fail: E0 80 80 decodes
        // to 0, which is below 0x800, and is refused. Surrogate codes D800 to DFFF and codes past
        // 10FFFF fail too.
        const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The name a Unicode path field gives, where a reader honours it: the
// first such field, version 1, carrying the checksum of the plain name and
// a UTF-8 text.
std::optional<std::string> unicodePathOf(std::string_view plainName, std::string_view extra)
{
    for (const auto& [id, data] : extraFields(extra)) {
        if (id != kUnicodePathField)
            continue;
        // Only the first Unicode path field counts. Its layout is version byte 1, then a 4-byte
        // CRC-32 of the plain name, then the text. A field with no text, another version, a stale
        // CRC or non-UTF-8 text yields no name rather than a look at later fields.
        if (data.size() <= 5 || data[0] != 1)
            return std::nullopt;
        const auto crc
            = ::crc32(0L, reinterpret_cast<const Bytef*>(plainName.data()), static_cast<uInt>(plainName.size()));
        const std::string_view text = data.substr(5);
        if (le32(data, 1) != crc || !isUtf8(text))
            return std::nullopt;
        return std::string(text);
    }
    return std::nullopt;
}

platform::UniqueFd openNamed(const fs::path& archive)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO; both callers check for a regular file
    // before reading.
    platform::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        throw std::runtime_error("cannot read " + archive.string() + ": " + std::strerror(errno));
    return fd;
}

} // namespace

std::vector<CentralRecord> readCentralDirectory(zip_t* archive)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<CentralRecord> records;
    // A negative count from libzip is treated as zero entries, so the vector and the loop stay
    // empty instead of casting it to a huge size.
    records.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(std::max<zip_int64_t>(count, 0)); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_stat_index(archive, index, 0, &stat) != 0
            || zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
            throw ArchiveFormatError("entry " + std::to_string(index + 1) + ": " + libzipMessage(archive));
        CentralRecord record;
        record.name = stat.name ? stat.name : "";
        record.system = system;
        record.crc = stat.crc;
        record.compressedSize = stat.comp_size;
        record.size = stat.size;
        record.method = stat.comp_method;
        record.modified = stat.mtime;
        record.externalAttributes = attributes;
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<CentralRecord> readCentralDirectory(const fs::path& archive)
{
    const platform::UniqueFd fd = openNamed(archive);
    struct stat st {};
    // fstat's size is passed to openForReading, so the descriptor must be a regular file whose
    // size is its length.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("cannot read " + archive.string() + ": no plain file");
    int code = 0;
    int hostError = 0;
    const ZipHandle zip = openForReading(fd.get(), static_cast<std::uint64_t>(st.st_size), code, hostError);
    if (!zip)
        throw ArchiveFormatError(libzipMessage(code, hostError));
    return readCentralDirectory(zip.get());
}

std::vector<RawRecord> readRawDirectory(int fd)
{
    const Bytes file(fd);
    const Directory directory = directoryOf(file);
    const std::string bytes = file.at(directory.offset, directory.size);
    const std::string_view records(bytes);
    std::vector<RawRecord> result;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < directory.count; ++i) {
        const std::string where = "central directory record " + std::to_string(i + 1) + " at offset "
                                + std::to_string(directory.offset + at);
        // at never exceeds records.size(), since each step adds only a length already checked to
        // fit, so the subtraction cannot wrap. Each record must start exactly where the previous
        // one ended.
        if (records.size() - at < kRecordSize || le32(records, at) != kRecordSignature)
            throw ArchiveFormatError(where + " is not where the end record says");
        const std::size_t nameLength = le16(records, at + 28);
        const std::size_t extraLength = le16(records, at + 30);
        // The 46 fixed bytes, then the name, extra and comment lengths read from offsets 28, 30
        // and 32.
        const std::size_t length = kRecordSize + nameLength + extraLength + le16(records, at + 32);
        if (records.size() - at < length)
            throw ArchiveFormatError(where + " is cut short");
        const std::string_view record = records.substr(at, length);
        const std::string_view name = record.substr(kRecordSize, nameLength);
        const std::string_view extra = record.substr(kRecordSize + nameLength, extraLength);
        RawRecord raw;
        raw.position = directory.offset + at;
        raw.localHeader = localHeaderOf(record, extra);
        raw.flags = le16(record, 8);
        // Byte 5 is the high byte of the version-made-by field, which names the host system.
        raw.system = static_cast<std::uint8_t>(record[5]);
        raw.externalAttributes = le32(record, 38);
        raw.name = std::string(name);
        raw.unicodePath = unicodePathOf(name, extra);
        result.push_back(std::move(raw));
        at += length;
    }
    return result;
}

std::vector<RawRecord> readRawDirectory(const fs::path& archive)
{
    const platform::UniqueFd fd = openNamed(archive);
    return readRawDirectory(fd.get());
}

// Names get the mark only when they hold a byte of 0x80 or above and also form valid UTF-8. Pure
// ASCII gets none, and neither do bytes that are not valid UTF-8.
bool needsUtf8Mark(std::string_view name)
{
    const bool beyondAscii
        = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return beyondAscii && isUtf8(name);
}

} // namespace vantrel::archivers
