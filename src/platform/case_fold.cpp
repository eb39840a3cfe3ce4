/*
 * Folds text to one case for case-insensitive comparison. foldCase maps one code point,
 * equalsIgnoreCase and foldedKey decode UTF-8 through it one character at a time, and lowerCase
 * changes only ASCII bytes.
 */
#include "platform/case_fold.h"

#include "platform/utf8.h"

namespace vantrel::platform {

char32_t foldCase(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    // Latin-1 capitals 0xC0 to 0xDE lie 0x20 below their small letters (0xC9 É gives 0xE9 é);
    // 0xD7, the multiplication sign, has no small form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    switch (c) {
    case 0x0160: return 0x0161; // S caron
    case 0x0152: return 0x0153; // OE
    case 0x017D: return 0x017E; // Z caron
    case 0x0178: return 0x00FF; // Y diaeresis
    default: return c;
    }
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (foldCase(decodeUtf8(a, i)) != foldCase(decodeUtf8(b, j)))
            return false;
    }
    // Both texts must be used up, so "ab" against "abc" gives false.
    return i == a.size() && j == b.size();
}

std::string foldedKey(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        appendUtf8(out, foldCase(decodeUtf8(text, pos)));
    return out;
}

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace vantrel::platform
