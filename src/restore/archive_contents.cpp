#include "restore/archive_contents.h"

#include "archivers/archive_entries.h"
#include "archivers/entry_name.h"
#include "platform/case_fold.h"
#include "platform/file_attributes.h"
#include "restore/zip_entry_kind.h"

#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <zip.h>

namespace vantrel::restore {

namespace {

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

std::string_view ownName(std::string_view name)
{
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// A stored name that unzip places where it says: relative, "/" between
// plain names, no "." or ".." and nothing a DOS or host path reads apart.
bool plainName(std::string_view name, bool folder)
{
    if (folder)
        name.remove_suffix(1);
    if (name.empty())
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        const std::string_view part
            = name.substr(start, end == std::string_view::npos ? name.size() - start : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    for (const char c : name) {
        if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

std::string libzipText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Why entry `index` does not read whole: libzip's word for a read or CRC
// error, or a size other than the directory's or the expected one.
std::optional<std::string> entryFault(zip_t* archive, zip_uint64_t index, std::string_view name,
                                      std::optional<std::uint64_t> expected)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        return "holds " + std::string(name) + " unreadable: " + zip_strerror(archive);
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr)
        return "holds " + std::string(name) + " unreadable: " + zip_strerror(archive);
    std::optional<std::string> fault;
    std::uint64_t bytes = 0;
    std::vector<char> buffer(64 * 1024);
    while (true) {
        // libzip compares the CRC once the last byte has been read.
        const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
        if (got < 0) {
            fault = "holds " + std::string(name) + " damaged: " + zip_file_strerror(file);
            break;
        }
        if (got == 0)
            break;
        bytes += static_cast<std::uint64_t>(got);
    }
    const int closed = zip_fclose(file);
    if (!fault && closed != 0)
        fault = "holds " + std::string(name) + " damaged: " + libzipText(closed);
    if (!fault && (stat.valid & ZIP_STAT_SIZE) != 0 && bytes != stat.size)
        fault = "holds " + std::string(name) + " cut short: " + std::to_string(bytes) + " of "
              + std::to_string(stat.size) + " bytes";
    if (!fault && expected && bytes != *expected)
        fault = "holds " + std::string(name) + " with " + std::to_string(bytes) + " bytes, not the "
              + std::to_string(*expected) + " staged";
    return fault;
}

} // namespace

namespace {

std::optional<std::vector<ArchiveEntry>> entriesOf(zip_t* opened);

// Every name a reader might take for each entry, as unzip.exe reads them:
// an entry that readers take two ways, or that one of them would place off
// the drive, is contested. False when the readers do not even agree on
// the directory, which makes the archive unreadable.
bool markContested(zip_t* archive, int fd, std::vector<ArchiveEntry>& entries)
{
    try {
        const auto read = archivers::readEntries(archive, fd);
        if (read.size() != entries.size())
            return false;
        for (std::size_t i = 0; i < read.size(); ++i) {
            const archivers::EntryNames& names = read[i].names;
            entries[i].readAs = {names.plain};
            if (names.unicodePath)
                entries[i].readAs.push_back(*names.unicodePath);
            entries[i].contested = archivers::placeOf(names, false).refusal.has_value();
        }
        return true;
    } catch (const std::exception& e) {
        return false;
    }
}

} // namespace
std::optional<std::string> archiveFault(platform::UniqueFd file, const std::vector<ExpectedFile>& files,
                                        bool everyEntry)
{
    if (!file)
        return std::string("is missing");
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(openArchiveOn(file.get(), code));
    if (!archive)
        return "cannot be read: " + libzipText(code);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0)
        return "cannot be read: " + std::string(zip_strerror(archive.get()));

    struct Stored {
        std::string name;
        bool file;
    };
    std::vector<Stored> stored;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* name = zip_get_name(archive.get(), i, ZIP_FL_ENC_GUESS);
        if (name == nullptr)
            return "cannot be read: " + std::string(zip_strerror(archive.get()));
        const std::string text = name;
        stored.push_back({text, !text.empty() && text.back() != '/' && !isSymbolicLinkEntry(archive.get(), i)});
    }

    std::vector<bool> read(stored.size(), false);
    for (const auto& expected : files) {
        // unzip -jo leaves the last entry of a name in place.
        std::optional<zip_uint64_t> found;
        for (zip_uint64_t i = 0; i < stored.size(); ++i) {
            if (stored[i].file && platform::equalsIgnoreCase(ownName(stored[i].name), expected.name))
                found = i;
        }
        if (!found)
            return "lacks " + expected.name;
        if (auto fault = entryFault(archive.get(), *found, expected.name, expected.size))
            return fault;
        read[*found] = true;
    }
    if (everyEntry) {
        for (zip_uint64_t i = 0; i < stored.size(); ++i) {
            if (!stored[i].file || read[i])
                continue;
            if (auto fault = entryFault(archive.get(), i, stored[i].name, std::nullopt))
                return fault;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<ArchiveEntry>> readArchiveDirectory(platform::UniqueFd file)
{
    if (!file)
        return std::nullopt;
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(openArchiveOn(file.get(), error));
    if (!archive)
        return std::nullopt;
    return readOpenArchiveDirectory(archive.get(), file.get());
}

zip_t* openArchiveOn(int fd, int& code)
{
    // libzip closes the descriptor it is given once it has the archive open;
    // a copy of its own leaves the caller's to the caller.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        code = ZIP_ER_OPEN;
        return nullptr;
    }
    zip_t* archive = zip_fdopen(own, ZIP_CHECKCONS, &code);
    if (archive == nullptr)
        ::close(own);
    return archive;
}

std::optional<std::vector<ArchiveEntry>> readOpenArchiveDirectory(zip_t* archive, int fd)
{
    auto entries = entriesOf(archive);
    if (entries && !markContested(archive, fd, *entries))
        return std::nullopt;
    return entries;
}

namespace {

std::optional<std::vector<ArchiveEntry>> entriesOf(zip_t* opened)
{
    zip_t* const archive = opened;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return std::nullopt;
    std::vector<ArchiveEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* name = zip_get_name(archive, i, ZIP_FL_ENC_GUESS);
        if (name == nullptr)
            return std::nullopt;
        ArchiveEntry entry;
        entry.name = name;
        entry.folder = !entry.name.empty() && entry.name.back() == '/';
        entry.link = isSymbolicLinkEntry(archive, i);
        // The archivers keep the DOS attributes in the low byte, whatever
        // system made the entry.
        zip_uint8_t system = 0;
        zip_uint32_t external = 0;
        if (zip_file_get_external_attributes(archive, i, 0, &system, &external) == 0)
            entry.dosAttributes = external & platform::attributes::Settable;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

bool holdsFileNamed(const std::vector<ArchiveEntry>& entries, std::string_view name)
{
    for (const auto& entry : entries) {
        if (!entry.folder && !entry.link && platform::equalsIgnoreCase(ownName(entry.name), name))
            return true;
    }
    return false;
}

std::optional<std::string> entryOutside(const std::vector<ArchiveEntry>& entries, std::string_view folder)
{
    // "C:\WINDOWS\Favorites" -> "windows/favorites/", as the names are stored.
    std::string below(folder.size() > 3 ? folder.substr(3) : std::string_view {});
    for (char& c : below) {
        if (c == '\\')
            c = '/';
    }
    while (!below.empty() && below.back() == '/')
        below.pop_back();
    // A drive root is no folder of its own: the archive would reach the whole drive.
    const bool rootFolder = below.empty();
    const std::string prefix = platform::foldedKey(below + "/");
    const auto inside = [&](const std::string& name, bool isFolder) {
        return plainName(name, isFolder) && platform::foldedKey(name).starts_with(prefix);
    };
    for (const auto& entry : entries) {
        if (rootFolder || entry.link || entry.contested || !inside(entry.name, entry.folder))
            return entry.name;
        // Another reader would place it by another of its names.
        for (const auto& name : entry.readAs) {
            if (!inside(name, entry.folder))
                return name;
        }
    }
    return std::nullopt;
}

bool isSymbolicLinkEntry(zip_t* archive, zip_uint64_t index)
{
    constexpr zip_uint32_t kFileTypeMask = 0170000;
    constexpr zip_uint32_t kSymbolicLink = 0120000;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kFileTypeMask) == kSymbolicLink;
}

} // namespace vantrel::restore
