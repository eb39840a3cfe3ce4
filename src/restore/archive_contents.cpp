#include "restore/archive_contents.h"

#include "platform/case_fold.h"
#include "platform/file_attributes.h"
#include "restore/zip_entry_kind.h"

#include <memory>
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
        const std::string_view part = name.substr(start, end == std::string_view::npos ? name.size() - start : end - start);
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

} // namespace

namespace {

std::optional<std::vector<ArchiveEntry>> entriesOf(zip_t* opened);

} // namespace

std::optional<std::vector<ArchiveEntry>> readArchiveDirectory(const std::filesystem::path& hostPath)
{
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(hostPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive)
        return std::nullopt;
    return entriesOf(archive.get());
}

std::optional<std::vector<ArchiveEntry>> readArchiveDirectory(platform::UniqueFd file)
{
    if (!file)
        return std::nullopt;
    int error = 0;
    // libzip takes the descriptor over only when it opens the archive.
    std::unique_ptr<zip_t, ZipCloser> archive(zip_fdopen(file.get(), ZIP_CHECKCONS, &error));
    if (!archive)
        return std::nullopt;
    file.release();
    return entriesOf(archive.get());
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
    for (const auto& entry : entries) {
        if (rootFolder || entry.link || !plainName(entry.name, entry.folder)
            || !platform::foldedKey(entry.name).starts_with(prefix))
            return entry.name;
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
