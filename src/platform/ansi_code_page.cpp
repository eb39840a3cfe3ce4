#include "platform/ansi_code_page.h"

#include "platform/utf8.h"

#include <array>

namespace vantrel::platform {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five bytes that
// it leaves undefined map to the C1 controls, as MultiByteToWideChar does.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

char32_t fromAnsi(unsigned char b)
{
    if (b >= 0x80 && b <= 0x9F)
        return kHighControls[b - 0x80];
    return b;
}

// Returns -1 when the character has no Windows-1252 form.
int toAnsi(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

} // namespace

std::string ansiToUtf8(std::string_view ansi)
{
    std::string out;
    out.reserve(ansi.size());
    for (const char ch : ansi)
        appendUtf8(out, fromAnsi(static_cast<unsigned char>(ch)));
    return out;
}

std::string utf8ToAnsi(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const int b = toAnsi(decodeUtf8(utf8, pos));
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

bool isAnsiRepresentable(std::string_view utf8)
{
    for (std::size_t pos = 0; pos < utf8.size();) {
        if (toAnsi(decodeUtf8(utf8, pos)) < 0)
            return false;
    }
    return true;
}

} // namespace vantrel::platform
