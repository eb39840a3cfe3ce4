/*
 * Text helpers for the inspect commands: ISO 8601 times and slot dates, column counting and
 * padding over UTF-8, escaping of bytes that could steer a terminal, and unified diffs of saved
 * against current text. textForDiff prepares each side (code page to UTF-8, CRLF to LF).
 * unifiedDiff then writes both sides to private temporary files and runs the system diff into a
 * third. That third file is read back only when diff reports a difference. displayWidth and
 * printable share sequenceLength, which treats a byte that begins no complete sequence as one
 * stray byte.
 */
#include "cli/inspect_text.h"

#include "platform/ansi_code_page.h"
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace vantrel::cli {

namespace {

// A private temporary file (mode 0600), removed with this object.
class TemporaryFile {
public:
    TemporaryFile()
    {
        std::error_code error;
        // When no temporary directory can be found, /tmp is used.
        std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error)
            folder = "/tmp";
        std::string pattern = (folder / "vantrel-diff-XXXXXX").string();
        // mkstemp replaces the X's in place and creates the file; on failure fd_ stays negative
        // and path_ empty, which valid() reports.
        fd_ = ::mkstemp(pattern.data());
        if (fd_ >= 0)
            path_ = pattern;
    }
    ~TemporaryFile()
    {
        // Only a file this object made is closed and removed; a failed removal is ignored.
        if (fd_ >= 0) {
            ::close(fd_);
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    // Copies are refused so one descriptor is never closed, nor its file removed, twice.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    bool write(std::string_view bytes) const
    {
        // write may take only part of the bytes; the loop resumes after what was written and gives
        // up on an error or a zero count.
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    std::optional<std::string> readAll() const
    {
        // Opened anew by path, so reading starts at the beginning whatever offset the shared
        // descriptor has reached.
        std::ifstream in(path_, std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

std::optional<std::filesystem::path> diffProgram()
{
    // /usr/bin/diff is taken when it is a regular file; otherwise the search path decides, and
    // nullopt means no diff at all.
    const std::filesystem::path debian = "/usr/bin/diff";
    std::error_code error;
    if (std::filesystem::is_regular_file(debian, error))
        return debian;
    return platform::findOnPath("diff");
}

void escapeByte(std::string& out, unsigned char byte)
{
    // Each byte becomes four characters: 0x1b gives \x1b, high nibble first.
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
}

// The length of the UTF-8 sequence starting at `i`, 0 when it is none.
std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (byte < 0x80)
        return 1;
    // 0xc0 and 0xc1 could only begin overlong two-byte forms and leads above 0xf4 would pass
    // U+10FFFF, so these, like a stray continuation byte, are no sequence.
    if ((byte & 0xe0) == 0xc0 && byte >= 0xc2)
        length = 2;
    else if ((byte & 0xf0) == 0xe0)
        length = 3;
    else if ((byte & 0xf8) == 0xf0 && byte <= 0xf4)
        length = 4;
    else
        return 0;
    // A sequence cut off by the end of the text, or with a following byte not of the form
    // 10xxxxxx, counts as none.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

std::string isoTime(std::time_t time)
{
    std::tm local {};
    // A time localtime_r cannot convert gives an empty string.
    if (localtime_r(&time, &local) == nullptr)
        return {};
    char text[40];
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // The offset from UTC in the extended form, "+02:00": the same moment
    // reads the same under every TZ.
    const long offset = local.tm_gmtoff;
    // tm_gmtoff is seconds east of UTC; its absolute value in minutes splits into hours and
    // minutes, so -5400 gives 90 minutes and "-01:30".
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    length += static_cast<std::size_t>(std::snprintf(text + length, sizeof text - length, "%c%02ld:%02ld",
                                                     offset < 0 ? '-' : '+', minutes / 60, minutes % 60));
    return std::string(text, length);
}

// Turns the slot table's MM-DD-YYYY into YYYY-MM-DD; the year's digits are only checked to be
// digits, and the day against 1 to 31 whatever the month.
std::optional<std::string> isoDate(std::string_view dateText)
{
    if (dateText.size() != 10 || dateText[2] != '-' || dateText[5] != '-')
        return std::nullopt;
    for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u}) {
        if (dateText[i] < '0' || dateText[i] > '9')
            return std::nullopt;
    }
    const int month = (dateText[0] - '0') * 10 + (dateText[1] - '0');
    const int day = (dateText[3] - '0') * 10 + (dateText[4] - '0');
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    return std::string(dateText.substr(6, 4)) + "-" + std::string(dateText.substr(0, 2)) + "-"
         + std::string(dateText.substr(3, 2));
}

namespace {

unsigned columnsOf(char32_t c)
{
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kZero[]
        = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
           {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};
    static constexpr Range kWide[]
        = {{0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},  {0x4E00, 0x9FFF},
           {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},  {0xFF00, 0xFF60},
           {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
    // kZero is checked first, so a code point listed there takes no column; then kWide gives two,
    // and anything else one.
    for (const auto& range : kZero) {
        if (c >= range.first && c <= range.last)
            return 0;
    }
    for (const auto& range : kWide) {
        if (c >= range.first && c <= range.last)
            return 2;
    }
    return 1;
}

} // namespace

std::size_t displayWidth(std::string_view utf8)
{
    std::size_t width = 0;
    std::size_t i = 0;
    // Each well-formed sequence is decoded to its code point and measured by columnsOf; a stray
    // byte counts as one column.
    while (i < utf8.size()) {
        const std::size_t length = sequenceLength(utf8, i);
        if (length == 0) {
            ++width; // a stray byte, one column as whatever shows it
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead's payload mask is 0xFF >> (length + 1): 0x1f for two bytes, 0x0f for three,
        // 0x07 for four; each continuation byte adds six more bits.
        char32_t c = length == 1 ? lead : lead & (0xFFu >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        width += columnsOf(c);
        i += length;
    }
    return width;
}

std::string paddedToWidth(std::string text, std::size_t width)
{
    // Text already at or past the width comes back unchanged; nothing is cut.
    const std::size_t taken = displayWidth(text);
    if (taken < width)
        text.append(width - taken, ' ');
    return text;
}

// ASCII controls other than tab, DEL, stray bytes and C1 controls become \xNN escapes; all other
// well-formed UTF-8 is copied as it is.
std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            escapeByte(out, byte);
            ++i;
        } else if (length == 1) {
            if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
                escapeByte(out, byte);
            else
                out += static_cast<char>(byte);
            ++i;
        } else if (length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            // A C1 control (U+0080 to U+009F) some terminals obey.
            escapeByte(out, byte);
            escapeByte(out, static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

bool looksLikeText(std::string_view bytes)
{
    // Text here means at most kTextLimit bytes and no NUL; the encoding is not checked.
    return bytes.size() <= kTextLimit && bytes.find('\0') == std::string_view::npos;
}

std::string textForDiff(std::string_view bytes)
{
    // The bytes are read as the ANSI code page, then each CR directly before LF is dropped, so
    // line ends compare alike; a lone CR stays.
    const std::string utf8 = platform::ansiToUtf8(bytes);
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        text += utf8[i];
    }
    return text;
}

std::optional<std::string> unifiedDiff(const std::string& saved, const std::string& current,
                                       const std::string& savedLabel, const std::string& currentLabel)
{
    // Equal texts give an empty diff without running anything, while nullopt means no diff could
    // be made.
    if (saved == current)
        return std::string();
    const auto program = diffProgram();
    if (!program)
        return std::nullopt;
    const TemporaryFile before;
    const TemporaryFile after;
    const TemporaryFile output;
    // A temporary file that could not be made or fully written gives nullopt; all three files are
    // removed on return either way.
    if (!before.valid() || !after.valid() || !output.valid() || !before.write(saved) || !after.write(current))
        return std::nullopt;
    platform::SpawnRequest request;
    request.program = *program;
    // "--" keeps a path that begins with "-" from being taken for an option, and the labels
    // replace the temporary paths in the headers.
    request.arguments
        = {"-u", "--label", savedLabel, "--label", currentLabel, "--", before.path().string(), after.path().string()};
    request.output = output.fd();
    // diff runs with LC_ALL=C.
    request.environment = {"LC_ALL=C"};
    platform::DWORD status = 2;
    try {
        status = platform::runAndWait(request);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // 1: the texts differ, which they do; anything else is diff's trouble.
    if (status != 1)
        return std::nullopt;
    // A failed read-back gives nullopt too.
    return output.readAll();
}

// Names come in the order read-only, hidden, system; other bits are ignored, and none set gives an
// empty list.
std::vector<std::string> attributeNames(unsigned attributes)
{
    std::vector<std::string> names;
    if (attributes & platform::attributes::ReadOnly)
        names.emplace_back("read-only");
    if (attributes & platform::attributes::Hidden)
        names.emplace_back("hidden");
    if (attributes & platform::attributes::System)
        names.emplace_back("system");
    return names;
}

} // namespace vantrel::cli
