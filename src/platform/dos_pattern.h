#pragma once

#include <string_view>

namespace vantrel::platform {

bool hasWildcards(std::string_view name);

// Matches a file name against a DOS pattern as Windows 95's directory search
// does: without regard to case, '*' any run of characters, '?' one character,
// "*.*" every name with or without a dot, a trailing ".*" also a name without
// a dot ("readme.*" matches "readme"), and a trailing "." only a name without
// one ("*." matches "readme" but not "readme.txt").
bool matchesDosPattern(std::string_view name, std::string_view pattern);

} // namespace vantrel::platform
