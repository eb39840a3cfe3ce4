/*
 * Matches file names against DOS wildcard patterns without regard to case. globMatch decodes both
 * texts from UTF-8, folds them and handles '*' and '?'; matchesDosPattern adds the rules for
 * patterns ending in ".*" or ".".
 */
#include "platform/dos_pattern.h"

#include "platform/case_fold.h"
#include "platform/utf8.h"

#include <vector>

namespace vantrel::platform {

namespace {

std::vector<char32_t> foldedCharacters(std::string_view text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        out.push_back(foldCase(decodeUtf8(text, pos)));
    return out;
}

// Plain glob matching with one level of backtracking on the last '*'.
bool globMatch(std::string_view name, std::string_view pattern)
{
    const auto n = foldedCharacters(name);
    const auto p = foldedCharacters(pattern);
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (i < n.size()) {
        if (j < p.size() && (p[j] == U'?' || p[j] == n[i])) {
            ++i;
            ++j;
        } else if (j < p.size() && p[j] == U'*') {
            // Remembers the star and where the name stood, so a later mismatch can retry with the
            // star taking one more character.
            starAt = j++;
            resumeAt = i;
        } else if (starAt != std::string_view::npos) {
            // Tracing "abcc" against "a*c": the first c ends the pattern with a c left over, so
            // the star takes one more and the last c matches.
            j = starAt + 1;
            i = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest of the name.
    while (j < p.size() && p[j] == U'*')
        ++j;
    return j == p.size();
}

} // namespace

bool hasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool matchesDosPattern(std::string_view name, std::string_view pattern)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    const bool nameHasDot = name.find('.') != std::string_view::npos;
    if (pattern.size() >= 2 && pattern.ends_with(".*")) {
        if (globMatch(name, pattern))
            return true;
        // "readme" fails "readme.*" itself, so the pattern without ".*" is tried, for names
        // without a dot only.
        return !nameHasDot && globMatch(name, pattern.substr(0, pattern.size() - 2));
    }
    if (pattern.size() >= 2 && pattern.ends_with('.') && pattern != "..") {
        return !nameHasDot && globMatch(name, pattern.substr(0, pattern.size() - 1));
    }
    return globMatch(name, pattern);
}

} // namespace vantrel::platform
