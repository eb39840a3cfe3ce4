#pragma once

#include <string>
#include <vector>

namespace vantrel::catalogue {

// The user file list: at most 21 full paths, kept in alphabetical order by
// the list itself (letter case aside), the same path possibly twice.
class UserFileList {
public:
    static constexpr std::size_t kLimit = 21;

    // Inserts at its alphabetical place (after equal entries); the index.
    std::size_t add(std::string path);
    void removeAt(std::size_t index);
    void clear() { entries_.clear(); }

    const std::vector<std::string>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool isFull() const { return entries_.size() >= kLimit; }

private:
    std::vector<std::string> entries_;
};

} // namespace vantrel::catalogue
