#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::fuzz {

// One entry of an archive written byte by byte, as no archiver would write
// it: any name, with or without the UTF-8 bit, and a Unicode path field
// that may say something else.
struct RawEntry {
    std::string name;                       // the bytes of the name field
    std::optional<std::string> unicodePath; // the text of a Unicode path field (0x7075)
    bool utf8Flag = false;                  // general purpose bit 11
    bool checksumMatches = true;            // the field's checksum is that of the name
    std::string content = "x";              // stored, not deflated
    std::uint32_t externalAttributes = 0100644u << 16;
};

// A whole zip archive of these entries, made on Unix, in the order given.
std::string archiveBytes(const std::vector<RawEntry>& entries);

// The entries an input of the entry_names target stands for: one a line,
// the first byte of a line its choices (bit 0 the UTF-8 bit, bit 1 a
// Unicode path field, bit 2 a wrong checksum in it), the rest the plain
// name, then after a tab the field's text.
std::vector<RawEntry> entriesOfInput(std::string_view input);

} // namespace vantrel::fuzz
