#include "catalogue/user_file_list.h"

#include "platform/utf8.h"

#include <algorithm>

namespace vantrel::catalogue {

namespace {

// Sort weights: every sign below every digit, every digit below every
// letter, and what Windows-1252 lacks last, each in code order.
constexpr char32_t kDigits = 0x110000;
constexpr char32_t kLetters = kDigits + 0x10;
constexpr char32_t kOthers = kLetters + 0x100;

char32_t letter(char c) { return kLetters + static_cast<char32_t>(c); }

// The plain letters a letter of Windows-1252 sorts as, lower case; empty
// for a character that is no letter.
std::string_view baseLetters(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return std::string_view("abcdefghijklmnopqrstuvwxyz").substr(c - 'a', 1);
    if (c >= 'A' && c <= 'Z')
        return std::string_view("abcdefghijklmnopqrstuvwxyz").substr(c - 'A', 1);
    // U+00C0 to U+00FF, the letters of the upper half; "" for × and ÷.
    static constexpr std::string_view upperHalf[64]
        = {"a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
           "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
           "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
           "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};
    if (c >= 0xC0 && c <= 0xFF)
        return upperHalf[c - 0xC0];
    switch (c) {
    case 0x0160:
    case 0x0161: return "s"; // S caron
    case 0x017D:
    case 0x017E: return "z"; // Z caron
    case 0x0152:
    case 0x0153: return "oe"; // OE
    case 0x0178: return "y";  // Y diaeresis
    case 0x0192: return "f";  // f hook
    default: return {};
    }
}

// The characters of the code page's upper half that are not letters.
bool inCodePage(char32_t c)
{
    if (c < 0x100)
        return true;
    switch (c) {
    case 0x20AC:
    case 0x201A:
    case 0x201E:
    case 0x2026:
    case 0x2020:
    case 0x2021:
    case 0x02C6:
    case 0x2030:
    case 0x2039:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x2022:
    case 0x2013:
    case 0x2014:
    case 0x02DC:
    case 0x2122:
    case 0x203A: return true;
    default: return false;
    }
}

std::vector<char32_t> sortWeights(std::string_view text)
{
    std::vector<char32_t> weights;
    weights.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = platform::decodeUtf8(text, pos);
        if (const auto base = baseLetters(c); !base.empty()) {
            for (const char b : base)
                weights.push_back(letter(b));
        } else if (c >= '0' && c <= '9') {
            weights.push_back(kDigits + (c - '0'));
        } else if (inCodePage(c)) {
            weights.push_back(c);
        } else {
            weights.push_back(kOthers + c);
        }
    }
    return weights;
}

} // namespace

bool listBoxBefore(std::string_view a, std::string_view b)
{
    const auto wa = sortWeights(a);
    const auto wb = sortWeights(b);
    if (wa != wb)
        return std::lexicographical_compare(wa.begin(), wa.end(), wb.begin(), wb.end());
    return a < b;
}

std::size_t UserFileList::add(std::string path)
{
    const auto at
        = std::upper_bound(entries_.begin(), entries_.end(), path,
                           [](const std::string& p, const std::string& entry) { return listBoxBefore(p, entry); });
    const auto index = static_cast<std::size_t>(at - entries_.begin());
    entries_.insert(at, std::move(path));
    return index;
}

void UserFileList::removeAt(std::size_t index)
{
    if (index < entries_.size())
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

} // namespace vantrel::catalogue
