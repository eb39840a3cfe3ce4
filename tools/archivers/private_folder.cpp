/*
 * Makes a private folder under a parent with mkdtemp, named by the scratch pattern with this
 * process's id, and removes it with all its contents when the object is destroyed.
 * removeScratchLeftovers removes such folders from earlier runs whose owning process no longer
 * runs unzip.exe. Removal first opens every real subfolder to its owner, so read-only folders an
 * archive made do not stop it.
 */
#include "archivers/private_folder.h"

#include "leftovers/owned_scratch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vantrel::archivers {

namespace {

constexpr std::string_view kProgram = "unzip.exe";

// An archive can hold read-only folders; they must not keep their contents
// from being removed. Links are never followed.
void removeFolder(const fs::path& folder)
{
    std::error_code ec;
    ::chmod(folder.c_str(), S_IRWXU);
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Links are skipped, so a link to a folder elsewhere never has that folder's mode changed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ::chmod(it->path().c_str(), S_IRWXU);
    }
    fs::remove_all(folder, ec);
}

} // namespace

PrivateFolder::PrivateFolder(const fs::path& parent)
{
    std::string pattern = (parent / tools::scratchPattern(kScratchTag, ::getpid())).string();
    // mkdtemp fills in the trailing XXXXXX in place, so pattern then holds the name of the folder
    // it made.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder in " + parent.string() + ": " + std::strerror(errno));
    path_ = pattern;
}

PrivateFolder::~PrivateFolder() { removeFolder(path_); }

std::vector<fs::path> removeScratchLeftovers(const fs::path& parent)
{
    std::vector<fs::path> removed;
    std::error_code ec;
    for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto scratch = tools::parseScratchName(name, kScratchTag);
        // Only whole scratch names with nothing before the tag are taken.
        if (!scratch || !scratch->before.empty())
            continue;
        struct stat st {};
        // lstat sees a link as a link, so a link that leads to a folder is not taken.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // A folder whose owner still runs unzip.exe belongs to a live run and is kept.
        if (tools::ownerLives(scratch->owner, kProgram))
            continue;
        removeFolder(it->path());
        removed.push_back(it->path());
    }
    return removed;
}

} // namespace vantrel::archivers
