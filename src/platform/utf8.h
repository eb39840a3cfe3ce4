#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

// Texts are UTF-8 in memory (the host's encoding); these helpers count and cut
// them by character where the system's rules speak of characters.

// Decodes the character at `pos` and moves `pos` past it. A byte that does not
// start a valid sequence decodes as itself (0x80..0xFF) and moves one byte.
char32_t decodeUtf8(std::string_view text, std::size_t& pos);

void appendUtf8(std::string& out, char32_t c);

std::size_t characterCount(std::string_view text);

// The text without its last character (a whole multi-byte sequence).
std::string_view dropLastCharacter(std::string_view text);

} // namespace vantrel::platform
