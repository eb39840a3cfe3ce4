#pragma once

#include "platform/file_attributes.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// A time as both output forms show it: ISO 8601 in local time with its
// offset from UTC, "1997-09-08T14:30:00+02:00".
std::string isoTime(std::time_t time);

// A slot's MM-DD-YYYY date text as "1997-09-08"; nothing for a text that is
// no date (the "00-00-0000" of a rebuilt settings file).
std::optional<std::string> isoDate(std::string_view dateText);

// The columns a UTF-8 text takes on a terminal: a character one, a
// combining mark none, a wide East Asian character two.
std::size_t displayWidth(std::string_view utf8);

// `text` with blanks after it up to `width` columns.
std::string paddedToWidth(std::string text, std::size_t width);

// A text from a file or an archive made safe to print on a terminal:
// control characters, C1 controls and bytes that are no UTF-8 become
// "\xNN"; tabs stay.
std::string printable(std::string_view text);

// The attributes a restore puts back, and so the ones compared.
inline constexpr unsigned kComparedAttributes
    = platform::attributes::ReadOnly | platform::attributes::Hidden | platform::attributes::System;

// The names of the compared attributes set in `attributes`: "read-only",
// "hidden", "system".
std::vector<std::string> attributeNames(unsigned attributes);

// The text rule of `diff --content`: a version is text when it is at most
// this long and holds no NUL byte, as diff itself tells binary files.
inline constexpr std::size_t kTextLimit = 1u << 20;
bool looksLikeText(std::string_view bytes);

// A file's bytes (Windows-1252, CR LF) as UTF-8 lines ending in LF.
std::string textForDiff(std::string_view bytes);

// A unified diff of two texts from Debian's diff -u, run without a shell on
// two private temporary files; `savedLabel` and `currentLabel` head it.
// Empty when the texts are equal; nothing when diff could not be run.
std::optional<std::string> unifiedDiff(const std::string& saved, const std::string& current,
                                       const std::string& savedLabel, const std::string& currentLabel);

} // namespace vantrel::cli
