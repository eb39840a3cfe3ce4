#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::catalogue {

// Whether `a` sorts before `b` in a sorted Windows list box: signs before
// digits before letters, a letter with its accents and in either case
// together with the plain letter (ä with a, Æ as ae, ß as ss), over the
// letters of Windows-1252; texts that tie there go by their bytes.
bool listBoxBefore(std::string_view a, std::string_view b);

// The user file list: at most 21 full paths, kept in the order a sorted
// list box keeps them, the same path possibly twice.
class UserFileList {
public:
    static constexpr std::size_t kLimit = 21;

    // Inserts at its sorted place (after equal entries); the index.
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
