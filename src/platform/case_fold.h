#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

// Windows 95 compares file and registry key names without regard to case,
// by the upper case of its ANSI code page. These fold ASCII and the letters
// of Windows-1252; other characters compare as they are.

char32_t foldCase(char32_t c);

bool equalsIgnoreCase(std::string_view a, std::string_view b);

// The folded form of a text, usable as a map key.
std::string foldedKey(std::string_view text);

// ASCII letters in lower case, every other byte as it is: the archivers'
// command lines and the names they report take no other folding.
std::string lowerCase(std::string_view text);

} // namespace vantrel::platform
