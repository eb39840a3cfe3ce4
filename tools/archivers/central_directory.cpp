#include "archivers/central_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vantrel::archivers {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kRecordSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kRecordSize = 46;
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::size_t kExternalAttributesAt = 38;
constexpr std::size_t kFlagsAt = 8;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kLocalFlagsAt = 6;
// In a 16 or 32-bit field: the real value is in a zip64 record.
constexpr std::uint16_t kZip64Count = 0xFFFF;
constexpr std::uint32_t kZip64Offset = 0xFFFFFFFF;

std::uint16_t le16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t le32(std::string_view bytes, std::size_t at)
{
    return le16(bytes, at) | static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}

void writeAt(int fd, std::string_view bytes, std::uint64_t offset, const fs::path& archive)
{
    ssize_t written;
    do {
        written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    } while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write " + archive.string() + ": " + std::strerror(errno));
}

[[noreturn]] void hostFailure(const std::string& what, const fs::path& archive)
{
    throw std::runtime_error(what + " " + archive.string() + ": " + std::strerror(errno));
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

class Reader {
public:
    Reader(int fd, const fs::path& archive)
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

    std::vector<CentralRecord> records()
    {
        if (size_ < kEndSize)
            throw ArchiveFormatError("only " + std::to_string(size_) + " bytes: cut short, or no zip archive");
        const auto tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kEndSize + kLongestComment));
        const std::uint64_t tailStart = size_ - tailSize;
        const std::string tail = readAt(tailStart, tailSize);
        const std::size_t endInTail = endRecordIn(tail);
        const std::uint64_t end = tailStart + endInTail;
        const std::string_view record = std::string_view(tail).substr(endInTail, kEndSize);

        const std::uint16_t disk = le16(record, 4);
        const std::uint16_t directoryDisk = le16(record, 6);
        const std::uint16_t onThisDisk = le16(record, 8);
        const std::uint16_t count = le16(record, 10);
        const std::uint32_t directorySize = le32(record, 12);
        const std::uint32_t directoryOffset = le32(record, 16);
        const bool zip64Locator =
            end >= kZip64LocatorSize && le32(readAt(end - kZip64LocatorSize, 4), 0) == kZip64LocatorSignature;
        if (zip64Locator || disk == kZip64Count || count == kZip64Count || directorySize == kZip64Offset
            || directoryOffset == kZip64Offset)
            throw ArchiveFormatError("a zip64 archive, which is not supported");
        if (disk != 0 || directoryDisk != 0 || onThisDisk != count)
            throw ArchiveFormatError("the archive spans several disks, which is not supported");
        if (std::uint64_t {directoryOffset} + directorySize > end)
            throw ArchiveFormatError("the central directory (" + std::to_string(directorySize) + " bytes at offset "
                                     + std::to_string(directoryOffset)
                                     + ") runs past its end record: cut short or damaged");
        return parseDirectory(readAt(directoryOffset, directorySize), directoryOffset, count);
    }

private:
    // The last signature is the end record, as the host unzip takes it; a
    // comment that hides it would have the two read different archives.
    static std::size_t endRecordIn(std::string_view tail)
    {
        for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
            if (le32(tail, at) != kEndSignature)
                continue;
            if (at + kEndSize + le16(tail, at + 20) != tail.size())
                throw ArchiveFormatError("the end of central directory record does not reach to the end of the "
                                         "file: cut short, or a comment holds its signature");
            return at;
        }
        throw ArchiveFormatError("no end of central directory record: cut short, or no zip archive");
    }

    static std::vector<CentralRecord> parseDirectory(std::string_view directory, std::uint64_t offset,
                                                     std::uint16_t count)
    {
        std::vector<CentralRecord> records;
        records.reserve(count);
        std::size_t at = 0;
        for (std::size_t index = 1; index <= count; ++index) {
            const std::string where =
                "central directory record " + std::to_string(index) + " at offset " + std::to_string(offset + at);
            if (directory.size() - at < kRecordSize)
                throw ArchiveFormatError(where + " is cut short");
            if (le32(directory, at) != kRecordSignature)
                throw ArchiveFormatError(where + " has a wrong signature");
            const std::size_t nameLength = le16(directory, at + 28);
            const std::size_t length = kRecordSize + nameLength + le16(directory, at + 30) + le16(directory, at + 32);
            if (directory.size() - at < length)
                throw ArchiveFormatError(where + " is cut short");

            CentralRecord record;
            record.name = std::string(directory.substr(at + kRecordSize, nameLength));
            record.madeBy = le16(directory, at + 4);
            record.dosTime = le16(directory, at + 12);
            record.dosDate = le16(directory, at + 14);
            record.crc = le32(directory, at + 16);
            record.compressedSize = le32(directory, at + 20);
            record.size = le32(directory, at + 24);
            record.externalAttributes = le32(directory, at + kExternalAttributesAt);
            record.localHeader = le32(directory, at + 42);
            record.position = offset + at;
            record.flags = le16(directory, at + kFlagsAt);
            if (record.compressedSize == kZip64Offset || record.size == kZip64Offset
                || record.localHeader == kZip64Offset)
                throw ArchiveFormatError(where + " is a zip64 entry, which is not supported");
            records.push_back(std::move(record));
            at += length;
        }
        return records;
    }

public:
    std::string readAt(std::uint64_t offset, std::size_t size) const
    {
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

// Keeps a file's modification time across changes to a few of its bytes.
class KeptTime {
public:
    KeptTime(int fd, const fs::path& archive)
        : fd_(fd)
    {
        if (::fstat(fd_, &before_) != 0)
            hostFailure("cannot read", archive);
        archive_ = archive;
    }
    void restore() const
    {
        const struct timespec times[2] = {before_.st_atim, before_.st_mtim};
        if (::futimens(fd_, times) != 0)
            hostFailure("cannot keep the time of", archive_);
    }

private:
    int fd_;
    struct stat before_ {};
    fs::path archive_;
};

} // namespace

std::vector<CentralRecord> readCentralDirectory(const fs::path& archive)
{
    const Descriptor fd(archive, O_RDONLY);
    return Reader(fd.get(), archive).records();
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
    const Descriptor fd(archive, O_RDWR);
    Reader reader(fd.get(), archive);
    const auto records = reader.records();
    const KeptTime time(fd.get(), archive);

    // Every local header is checked before a byte is written.
    std::vector<std::pair<const CentralRecord*, std::uint16_t>> marked;
    for (const auto& record : records) {
        if ((record.flags & kUtf8NameFlag) != 0 || !needsUtf8Mark(record.name))
            continue;
        const std::string local = reader.readAt(record.localHeader, kLocalFlagsAt + 2);
        if (le32(local, 0) != kLocalSignature)
            throw ArchiveFormatError("the local header of " + record.name + " is not at offset "
                                     + std::to_string(record.localHeader));
        marked.emplace_back(&record, le16(local, kLocalFlagsAt));
    }
    const auto bytesOf = [](std::uint16_t value) {
        return std::string {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    };
    for (const auto& [record, localFlags] : marked) {
        writeAt(fd.get(), bytesOf(static_cast<std::uint16_t>(localFlags | kUtf8NameFlag)), record->localHeader + kLocalFlagsAt,
                archive);
        writeAt(fd.get(), bytesOf(static_cast<std::uint16_t>(record->flags | kUtf8NameFlag)),
                record->position + kFlagsAt, archive);
    }
    if (!marked.empty())
        time.restore();
    return marked.size();
}

std::size_t setDosAttributes(const fs::path& archive, const DosAttributesOf& attributesOf)
{
    const Descriptor fd(archive, O_RDWR);
    const auto records = Reader(fd.get(), archive).records();
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0)
        hostFailure("cannot read", archive);

    std::size_t changed = 0;
    for (const auto& record : records) {
        const auto wanted = attributesOf(record);
        if (!wanted || *wanted == record.dosAttributes())
            continue;
        const char byte = static_cast<char>(*wanted);
        ssize_t written;
        do {
            written = ::pwrite(fd.get(), &byte, 1, static_cast<off_t>(record.position + kExternalAttributesAt));
        } while (written < 0 && errno == EINTR);
        if (written != 1)
            hostFailure("cannot write", archive);
        ++changed;
    }
    if (changed > 0) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        if (::futimens(fd.get(), times) != 0)
            hostFailure("cannot keep the time of", archive);
    }
    return changed;
}

} // namespace vantrel::archivers
