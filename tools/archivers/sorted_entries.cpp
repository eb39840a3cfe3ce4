#include "archivers/sorted_entries.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace vantrel::archivers {

std::vector<std::string> sortedEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vantrel::archivers
