/*
 * Tells whether an entry name would land outside the extraction folder. It splits the name at '/'
 * and '\' into components, keeping empty ones, and checks them.
 */
#include "archivers/entry_check.h"

#include <vector>

namespace vantrel::archivers {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Every component, empty ones too ("a//b", a trailing separator).
std::vector<std::string_view> components(std::string_view name)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // i runs up to size inclusive so the last component is pushed too: "a/" gives {"a", ""}.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name[i])) {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

} // namespace

std::optional<std::string> entryEscapes(std::string_view name, bool junkPaths)
{
    if (junkPaths) {
        // With junked paths a folder creates nothing, and a file's last component must name
        // something other than "." or "..".
        if (name.ends_with('/'))
            return std::nullopt;
        const std::string_view last = components(name).back();
        if (last.empty() || last == "." || last == "..")
            return "it names no file";
        return std::nullopt;
    }
    if (name.empty())
        return "it names no file";
    if (isSeparator(name.front()))
        return "it is an absolute name";
    // A letter and colon is refused even without a separator, so drive-relative names like "C:x"
    // are caught.
    if (name.size() >= 2 && name[1] == ':' && isLetter(name.front()))
        return "it names a drive";
    // Any ".." component is refused, even where the name would end inside again, as in "a/../b".
    for (const auto part : components(name)) {
        if (part == "..")
            return "it climbs out with \"..\"";
    }
    return std::nullopt;
}

} // namespace vantrel::archivers
