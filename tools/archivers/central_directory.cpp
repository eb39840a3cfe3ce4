#include "archivers/central_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;

namespace vantrel::archivers {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kRecordSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kRecordSize = 46;
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::size_t kExternalAttributesAt = 38;
constexpr std::size_t kFlagsAt = 8;
constexpr std::size_t kLocalFlagsAt = 6;
constexpr std::uint16_t kZip64ExtraField = 0x0001;
// In a 32-bit field: the real value is in the record's zip64 extra field.
constexpr std::uint32_t kInZip64Field = 0xFFFFFFFF;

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

[[noreturn]] void hostFailure(const std::string& what, const fs::path& archive)
{
    throw std::runtime_error(what + " " + archive.string() + ": " + std::strerror(errno));
}

void writeAt(int fd, std::string_view bytes, std::uint64_t offset, const fs::path& archive)
{
    ssize_t written;
    do {
        written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    } while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(bytes.size()))
        hostFailure("cannot write", archive);
}

class Descriptor {
public:
    Descriptor(const fs::path& archive, int flags)
        : fd_(::open(archive.c_str(), flags | O_CLOEXEC))
    {
        if (fd_ < 0)
            hostFailure("cannot open", archive);
    }
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

std::string libzipMessage(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

Archive openArchive(const fs::path& archive)
{
    int code = ZIP_ER_OK;
    zip_t* opened = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    if (opened)
        return {opened, &zip_discard};
    // libzip answers some damage with the codes of a file it cannot read
    // (offsets past the end give a failed seek, even "No such file"): only
    // a file that is not there or cannot be opened is a read error.
    std::error_code error;
    const bool readable = fs::is_regular_file(archive, error) && ::access(archive.c_str(), R_OK) == 0;
    if (!readable || code == ZIP_ER_MEMORY)
        throw std::runtime_error("cannot read " + archive.string() + ": " + libzipMessage(code));
    throw ArchiveFormatError(libzipMessage(code));
}

// Reads parts of the file the records lie in.
class Bytes {
public:
    Bytes(int fd, const fs::path& archive)
        : fd_(fd)
        , archive_(archive)
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            hostFailure("cannot read", archive_);
        if (!S_ISREG(st.st_mode))
            throw ArchiveFormatError("not a file");
        size_ = static_cast<std::uint64_t>(st.st_size);
    }

    std::uint64_t size() const { return size_; }

    std::string at(std::uint64_t offset, std::size_t size) const
    {
        if (offset > size_ || size > size_ - offset)
            throw ArchiveFormatError("a record lies past the end of the file: cut short or damaged");
        std::string bytes(size, '\0');
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                hostFailure("cannot read", archive_);
            if (got == 0)
                throw ArchiveFormatError("cut short while being read");
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    }

private:
    int fd_;
    const fs::path& archive_;
    std::uint64_t size_ = 0;
};

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

// The directory an archive's end record points to: the last signature in
// the tail is the end record, as the host unzip takes it.
Directory directoryOf(const Bytes& file)
{
    if (file.size() < kEndSize)
        throw ArchiveFormatError("only " + std::to_string(file.size()) + " bytes: cut short, or no zip archive");
    const auto tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kEndSize + kLongestComment));
    const std::uint64_t tailStart = file.size() - tailSize;
    const std::string tail = file.at(tailStart, tailSize);
    std::size_t at = tail.size() - kEndSize + 1;
    while (at-- > 0 && le32(tail, at) != kEndSignature) {
    }
    if (at == std::string::npos || at + kEndSize + le16(tail, at + 20) != tail.size())
        throw ArchiveFormatError("no end of central directory record at the end of the file");
    const std::uint64_t end = tailStart + at;
    Directory directory {le32(tail, at + 16), le32(tail, at + 12), le16(tail, at + 10)};
    if (end >= kZip64LocatorSize) {
        const std::string locator = file.at(end - kZip64LocatorSize, kZip64LocatorSize);
        if (le32(locator, 0) == kZip64LocatorSignature) {
            const std::string zip64 = file.at(le64(locator, 8), kZip64EndSize);
            if (le32(zip64, 0) != kZip64EndSignature)
                throw ArchiveFormatError("the zip64 end record is not where its locator says");
            directory = {le64(zip64, 48), le64(zip64, 40), le64(zip64, 32)};
        }
    }
    return directory;
}

// Where the local header of a record begins: its own field, or the zip64
// extra field after the sizes that do not fit theirs.
std::uint64_t localHeaderOf(std::string_view record, std::size_t nameLength, std::size_t extraLength)
{
    const std::uint32_t offset = le32(record, 42);
    if (offset != kInZip64Field)
        return offset;
    std::string_view extra = record.substr(kRecordSize + nameLength, extraLength);
    while (extra.size() >= 4) {
        const std::uint16_t id = le16(extra, 0);
        const std::size_t length = std::min<std::size_t>(le16(extra, 2), extra.size() - 4);
        if (id == kZip64ExtraField) {
            std::size_t skip = 0;
            skip += le32(record, 24) == kInZip64Field ? 8 : 0;
            skip += le32(record, 20) == kInZip64Field ? 8 : 0;
            if (length >= skip + 8)
                return le64(extra, 4 + skip);
            break;
        }
        extra.remove_prefix(4 + length);
    }
    throw ArchiveFormatError("a zip64 record holds no local header offset");
}

// The records' places, checked against the entries libzip read.
std::vector<RecordPlace> placesOf(const Bytes& file, const std::vector<CentralRecord>& entries)
{
    const Directory directory = directoryOf(file);
    if (directory.count != entries.size())
        throw ArchiveFormatError("the end record counts " + std::to_string(directory.count) + " entries, not "
                                 + std::to_string(entries.size()));
    const std::string bytes = file.at(directory.offset, static_cast<std::size_t>(directory.size));
    const std::string_view records(bytes);
    std::vector<RecordPlace> places;
    places.reserve(entries.size());
    std::size_t at = 0;
    for (const auto& entry : entries) {
        const std::string where = "central directory record " + std::to_string(places.size() + 1) + " at offset "
            + std::to_string(directory.offset + at);
        if (records.size() - at < kRecordSize || le32(records, at) != kRecordSignature)
            throw ArchiveFormatError(where + " is not where the end record says");
        const std::size_t nameLength = le16(records, at + 28);
        const std::size_t extraLength = le16(records, at + 30);
        const std::size_t length = kRecordSize + nameLength + extraLength + le16(records, at + 32);
        if (records.size() - at < length)
            throw ArchiveFormatError(where + " is cut short");
        const std::string_view record = records.substr(at, length);
        if (record.substr(kRecordSize, nameLength) != entry.name)
            throw ArchiveFormatError(where + " does not name " + entry.name);
        places.push_back({directory.offset + at, localHeaderOf(record, nameLength, extraLength),
                          le16(record, kFlagsAt)});
        at += length;
    }
    return places;
}

// Keeps a file's modification time across changes to a few of its bytes.
class KeptTime {
public:
    KeptTime(int fd, const fs::path& archive)
        : fd_(fd)
        , archive_(archive)
    {
        if (::fstat(fd_, &before_) != 0)
            hostFailure("cannot read", archive_);
    }
    void restore() const
    {
        const struct timespec times[2] = {before_.st_atim, before_.st_mtim};
        if (::futimens(fd_, times) != 0)
            hostFailure("cannot keep the time of", archive_);
    }

private:
    int fd_;
    fs::path archive_;
    struct stat before_ {};
};

} // namespace

std::vector<CentralRecord> readCentralDirectory(const fs::path& archive)
{
    const Archive zip = openArchive(archive);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    std::vector<CentralRecord> records;
    records.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_stat_index(zip.get(), index, ZIP_FL_ENC_RAW, &stat) != 0
            || zip_file_get_external_attributes(zip.get(), index, 0, &system, &attributes) != 0)
            throw ArchiveFormatError("entry " + std::to_string(index + 1) + ": "
                                     + zip_error_strerror(zip_get_error(zip.get())));
        CentralRecord record;
        record.name = stat.name ? stat.name : "";
        record.system = system;
        record.crc = stat.crc;
        record.compressedSize = stat.comp_size;
        record.size = stat.size;
        record.modified = stat.mtime;
        record.externalAttributes = attributes;
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<RecordPlace> locateRecords(const fs::path& archive)
{
    const auto entries = readCentralDirectory(archive);
    const Descriptor fd(archive, O_RDONLY);
    return placesOf(Bytes(fd.get(), archive), entries);
}

bool needsUtf8Mark(std::string_view name)
{
    bool beyondAscii = false;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        beyondAscii = true;
        std::size_t length;
        char32_t code;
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
        if (name.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return beyondAscii;
}

std::size_t markUtf8Names(const fs::path& archive)
{
    const auto entries = readCentralDirectory(archive);
    const Descriptor fd(archive, O_RDWR);
    const Bytes file(fd.get(), archive);
    const auto places = placesOf(file, entries);
    const KeptTime time(fd.get(), archive);

    // Every local header is checked before a byte is written.
    std::vector<std::pair<const RecordPlace*, std::uint16_t>> marked;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RecordPlace& place = places[i];
        if ((place.flags & kUtf8NameFlag) != 0 || !needsUtf8Mark(entries[i].name))
            continue;
        const std::string local = file.at(place.localHeader, kLocalFlagsAt + 2);
        if (le32(local, 0) != kLocalSignature)
            throw ArchiveFormatError("the local header of " + entries[i].name + " is not at offset "
                                     + std::to_string(place.localHeader));
        marked.emplace_back(&place, le16(local, kLocalFlagsAt));
    }
    const auto bytesOf = [](std::uint16_t value) {
        return std::string {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    };
    for (const auto& [place, localFlags] : marked) {
        writeAt(fd.get(), bytesOf(static_cast<std::uint16_t>(localFlags | kUtf8NameFlag)),
                place->localHeader + kLocalFlagsAt, archive);
        writeAt(fd.get(), bytesOf(static_cast<std::uint16_t>(place->flags | kUtf8NameFlag)),
                place->position + kFlagsAt, archive);
    }
    if (!marked.empty())
        time.restore();
    return marked.size();
}

std::size_t setDosAttributes(const fs::path& archive, const DosAttributesOf& attributesOf)
{
    const auto entries = readCentralDirectory(archive);
    const Descriptor fd(archive, O_RDWR);
    const auto places = placesOf(Bytes(fd.get(), archive), entries);
    const KeptTime time(fd.get(), archive);

    std::size_t changed = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto wanted = attributesOf(entries[i]);
        if (!wanted || *wanted == entries[i].dosAttributes())
            continue;
        writeAt(fd.get(), std::string(1, static_cast<char>(*wanted)), places[i].position + kExternalAttributesAt,
                archive);
        ++changed;
    }
    if (changed > 0)
        time.restore();
    return changed;
}

} // namespace vantrel::archivers
