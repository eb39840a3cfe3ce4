#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

// The machine's ANSI code page is Windows-1252. Text files and registry data
// hold it on disk; in memory every text is UTF-8.

std::string ansiToUtf8(std::string_view ansi);

// Characters that Windows-1252 cannot hold become '?', as Windows' own
// conversion does with its default character.
std::string utf8ToAnsi(std::string_view utf8);

// Whether every character of the text has a Windows-1252 form.
bool isAnsiRepresentable(std::string_view utf8);

} // namespace vantrel::platform
