#include "platform/hosted_directory_search.h"

#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/file_attributes.h"
#include "platform/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <optional>

namespace fs = std::filesystem;

namespace vantrel::platform {

namespace {

bool admits(SearchFilter filter, unsigned attrs)
{
    if (filter == SearchFilter::AnyEntry)
        return true;
    return (attrs & (attributes::Directory | attributes::Hidden | attributes::System)) == 0;
}

// The entry `name` of the folder `folder` (names below the drive's root), its
// link followed only while it stays on the drive.
std::optional<FoundEntry> entryFor(int root, const std::string& folder, std::string name, SearchFilter filter)
{
    const std::string relative = folder.empty() ? name : folder + "/" + name;
    const UniqueFd fd(openBeneath(root, relative, O_PATH));
    if (!fd)
        return std::nullopt; // a dangling link, one that leaves the drive, or an entry that vanished
    try {
        const unsigned attrs = readDescriptorAttributes(fd.get(), name, relative);
        if (!admits(filter, attrs))
            return std::nullopt;
        return FoundEntry {std::move(name), {}, attrs};
    } catch (const DosError&) {
        return std::nullopt;
    }
}

class SingleResult final : public SearchResults {
public:
    explicit SingleResult(FoundEntry entry)
        : entry_(std::move(entry))
    {
    }
    const FoundEntry& current() const override { return entry_; }
    bool next() override { return false; }

private:
    FoundEntry entry_;
};

// Reads the folder lazily, in the host's order, as FindNextFile does.
class DirectoryStream final : public SearchResults {
public:
    DirectoryStream(DIR* dir, DrivePlace folder, std::string pattern, SearchFilter filter)
        : dir_(dir)
        , folder_(std::move(folder))
        , pattern_(std::move(pattern))
        , filter_(filter)
    {
    }
    ~DirectoryStream() override { ::closedir(dir_); }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    const FoundEntry& current() const override { return current_; }

    bool next() override
    {
        while (const dirent* entry = ::readdir(dir_)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == ".." || !matchesDosPattern(name, pattern_))
                continue;
            if (auto found = entryFor(folder_.root.get(), folder_.relative, std::string(name), filter_)) {
                current_ = std::move(*found);
                return true;
            }
        }
        return false;
    }

private:
    DIR* dir_;
    DrivePlace folder_;
    std::string pattern_;
    SearchFilter filter_;
    FoundEntry current_;
};

// Splits "C:\WINDOWS\*.ini" into the folder "C:\WINDOWS\" and the name
// "*.ini"; "C:x" into "C:" and "x"; "x" into "" (the current folder) and "x".
std::pair<std::string_view, std::string_view> splitFolder(std::string_view dosPath)
{
    const auto sep = dosPath.find_last_of("\\/");
    if (sep != std::string_view::npos)
        return {dosPath.substr(0, sep + 1), dosPath.substr(sep + 1)};
    if (dosPath.size() >= 2 && dosPath[1] == ':')
        return {dosPath.substr(0, 2), dosPath.substr(2)};
    return {std::string_view {}, dosPath};
}

} // namespace

HostedDirectorySearch::HostedDirectorySearch(const Machine& machine)
    : machine_(machine)
{
}

std::unique_ptr<SearchResults> HostedDirectorySearch::search(std::string_view dosPath, SearchFilter filter)
{
    const auto [folder, name] = splitFolder(dosPath);
    if (name.empty() || name == "." || name == "..")
        return nullptr;

    try {
        if (!hasWildcards(name)) {
            // A plain name needs no reading of a large folder: the place
            // matches its letter case.
            const DrivePlace place = machine_.place(dosPath);
            if (auto found = entryFor(place.root.get(), place.folder(), place.name(), filter))
                return std::make_unique<SingleResult>(std::move(*found));
            return nullptr;
        }
        DrivePlace place = machine_.place(folder);
        const int fd = openBeneath(place.root.get(), place.relative, O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return nullptr;
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return nullptr;
        }
        auto stream = std::make_unique<DirectoryStream>(dir, std::move(place), std::string(name), filter);
        if (!stream->next())
            return nullptr;
        return stream;
    } catch (const DosError&) {
        return nullptr;
    }
}

} // namespace vantrel::platform
