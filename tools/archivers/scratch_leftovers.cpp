/*
 * Finds and removes the scratch that killed zip.exe and unzip.exe runs left in a folder. ownerOf
 * parses a name against both tags and records the program that owns it. removeScratchLeftovers
 * reads the folder in sorted order and keeps only plain files named after an entry, or folders of
 * the earlier unzip form. It skips any whose owner still runs, and removes the rest by descriptor.
 * The path overload opens the folder and turns the names into paths.
 */
#include "archivers/scratch_leftovers.h"

#include "archivers/sorted_entries.h"
#include "leftovers/owned_scratch.h"
#include "platform/mutations.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vantrel::archivers {

namespace {

struct Owned {
    tools::ScratchName scratch;
    std::string_view program;
};

std::optional<Owned> ownerOf(std::string_view name)
{
    // The zip tag is tried first, and only when something comes before it. Every other name is
    // tried against the unzip tag.
    if (const auto zip = tools::parseScratchName(name, kZipScratchTag); zip && !zip->before.empty())
        return Owned {*zip, "zip.exe"};
    if (const auto unzip = tools::parseScratchName(name, kUnzipScratchTag))
        return Owned {*unzip, "unzip.exe"};
    return std::nullopt;
}

// A folder and all in it, by descriptor: links are removed, never followed,
// and a read-only folder an archive made keeps nothing from going.
void removeFolder(int parent, const std::string& name)
{
    // O_NOFOLLOW keeps a link in a folder's place from being opened, so nothing it leads to is
    // touched.
    const platform::UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder) {
        // Opening the folder to its owner lets its entries be listed and removed even if an
        // archive made it read-only.
        platform::mutations::changeMode(folder.get(), S_IRWXU);
        for (const auto& entry : sortedEntries(folder.get())) {
            struct stat st {};
            if (::fstatat(folder.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                removeFolder(folder.get(), entry);
            else
                platform::mutations::unlinkAt(folder.get(), entry.c_str(), 0);
        }
    }
    // The folder itself goes last, once its entries are gone.
    platform::mutations::unlinkAt(parent, name.c_str(), AT_REMOVEDIR);
}

} // namespace

bool isScratchName(std::string_view name) { return ownerOf(name).has_value(); }

std::vector<std::string> removeScratchLeftovers(int dir)
{
    std::vector<std::string> removed;
    for (const auto& name : sortedEntries(dir)) {
        const auto owned = ownerOf(name);
        if (!owned)
            continue;
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool folder = S_ISDIR(st.st_mode);
        // Files beside their entry, named after it with a leading dot;
        // folders only as the older unzip.exe made them.
        const std::string_view before = owned->scratch.before;
        // A before of "." alone names no entry, so at least one more character is needed.
        const bool file = S_ISREG(st.st_mode) && before.size() > 1 && before.front() == '.';
        if (!file && !(folder && before.empty()))
            continue;
        // A live owner running the same program means a run still at work, so its scratch stays.
        if (tools::ownerLives(owned->scratch.owner, owned->program))
            continue;
        if (folder)
            removeFolder(dir, name);
        else if (platform::mutations::unlinkAt(dir, name.c_str(), 0) != 0)
            continue;
        removed.push_back(name);
    }
    return removed;
}

std::vector<fs::path> removeScratchLeftovers(const fs::path& parent)
{
    std::vector<fs::path> removed;
    const platform::UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return removed;
    for (const auto& name : removeScratchLeftovers(dir.get()))
        removed.push_back(parent / name);
    return removed;
}

} // namespace vantrel::archivers
