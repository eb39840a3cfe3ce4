/*
 * Finds the entry of a host folder for a DOS name, trying the exact spelling with lstat first and
 * scanning the folder for a case-insensitive match only when that spelling is missing.
 */
#include "platform/host_entry_lookup.h"

#include "platform/case_fold.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace vantrel::platform {

std::optional<std::string> lookUpEntry(const std::filesystem::path& directory, std::string_view name)
{
    struct stat st {};
    if (::lstat((directory / std::string(name)).c_str(), &st) == 0)
        return std::string(name);
    if (errno != ENOENT)
        return std::nullopt;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr)
        return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..")
            continue;
        // Keeping the smallest in byte order means "README" wins over "Readme" whatever order
        // readdir returns them in.
        if (equalsIgnoreCase(candidate, name) && (!best || candidate < *best))
            best = std::string(candidate);
    }
    ::closedir(dir);
    return best;
}

} // namespace vantrel::platform
