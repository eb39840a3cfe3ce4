/*
 * Lists a folder's names, other than "." and "..", in sorted byte order. The listing reads through
 * a fresh descriptor, so the caller's descriptor, an O_PATH one included, stays open and unmoved.
 * Failure gives an empty list.
 */
#include "archivers/sorted_entries.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace vantrel::archivers {

std::vector<std::string> sortedEntries(int dir)
{
    std::vector<std::string> names;
    // Opening "." relative to dir gives a readable descriptor even when dir itself cannot be read
    // from.
    const int readable = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return names;
    // Once fdopendir succeeds, the stream owns the descriptor, and closedir closes it.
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
    // Sorting makes the order the same on every run, whatever order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vantrel::archivers
