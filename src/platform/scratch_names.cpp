/*
 * Recognises by name the files left by interrupted runs and removes them from an open folder.
 * NewFile work files are unlinked, and the fault layer's .vtcut- folders are emptied recursively
 * and then removed. namesIn lists a folder through a descriptor of its own, so the caller's
 * descriptor stays open. removeScratch checks each entry's type without following links before it
 * deletes anything.
 */
#include "platform/scratch_names.h"

#include "platform/beneath.h"
#include "platform/mutations.h"

#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::platform {

namespace {

constexpr std::string_view kScratchTag = ".vtmp-";
constexpr std::size_t kSuffixLength = 6;
constexpr std::string_view kCutTrash = ".vtcut-";

void removeTree(int dir, const std::string& name)
{
    // Unlinking as a file covers plain entries. A folder makes that call fail, and then its
    // contents are removed depth first before the folder itself. An entry that is already gone
    // counts as done.
    if (mutations::unlinkAt(dir, name.c_str(), 0) == 0 || errno == ENOENT)
        return;
    const UniqueFd folder(openEntry(dir, name, O_RDONLY | O_DIRECTORY));
    if (folder) {
        for (const auto& entry : namesIn(folder.get()))
            removeTree(folder.get(), entry);
    }
    mutations::unlinkAt(dir, name.c_str(), AT_REMOVEDIR);
}

} // namespace

bool isNewFileScratch(std::string_view name)
{
    const auto tag = name.rfind(kScratchTag);
    // tag < 2 demands a leading dot and at least one name character before the tag:
    // ".a.vtmp-Ab3x9Z" passes, ".vtmp-Ab3x9Z" does not. rfind means only the last tag in the name
    // is judged.
    if (name.size() < 2 || name.front() != '.' || tag == std::string_view::npos || tag < 2)
        return false;
    const std::string_view suffix = name.substr(tag + kScratchTag.size());
    if (suffix.size() != kSuffixLength)
        return false;
    for (const char c : suffix) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0)
            return false;
    }
    return true;
}

bool isCutTrash(std::string_view name)
{
    // The bare tag with no digits is refused: ".vtcut-4711" passes, ".vtcut-4711a" does not.
    if (!name.starts_with(kCutTrash) || name.size() == kCutTrash.size())
        return false;
    for (const char c : name.substr(kCutTrash.size())) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0)
            return false;
    }
    return true;
}

std::vector<std::string> namesIn(int dir)
{
    std::vector<std::string> names;
    // A separate descriptor is opened because closedir closes the one that fdopendir took, which
    // leaves dir to the caller.
    const int readable = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return names;
    DIR* stream = ::fdopendir(readable);
    if (stream == nullptr) {
        ::close(readable);
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(stream);
    return names;
}

std::vector<std::string> removeScratch(int dir)
{
    std::vector<std::string> removed;
    for (const auto& name : namesIn(dir)) {
        struct stat st {};
        // With AT_SYMLINK_NOFOLLOW, a link never counts as a folder, so a link named .vtcut-N is
        // left alone rather than followed into its target.
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (isNewFileScratch(name) && !S_ISDIR(st.st_mode)) {
            if (mutations::unlinkAt(dir, name.c_str(), 0) == 0)
                removed.push_back(name);
        } else if (isCutTrash(name) && S_ISDIR(st.st_mode)) {
            removeTree(dir, name);
            removed.push_back(name);
        }
    }
    return removed;
}

} // namespace vantrel::platform
