#include "catalogue/user_file_list.h"

#include "platform/case_fold.h"

#include <algorithm>

namespace vantrel::catalogue {

std::size_t UserFileList::add(std::string path)
{
    const std::string key = platform::foldedKey(path);
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), key, [](const std::string& k, const std::string& entry) {
        return k < platform::foldedKey(entry);
    });
    const auto index = static_cast<std::size_t>(at - entries_.begin());
    entries_.insert(at, std::move(path));
    return index;
}

void UserFileList::removeAt(std::size_t index)
{
    if (index < entries_.size())
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

} // namespace vantrel::catalogue
