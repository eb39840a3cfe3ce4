/*
 * Converts between the REGEDIT4 text export and a RegistryKey tree. parseRegedit4 splits the ANSI
 * text into numbered lines and requires the header before any other content. Each [path] line then
 * becomes the current key under the given root, and each name=data line goes to parseValue, after
 * any backslash-continued hex lines are joined. formatRegedit4 walks the tree depth first, writing
 * the header, then one bracketed section per key with its values, all with CR LF line ends;
 * formatValue picks the quoted, dword or hex form for each value. Names and paths are converted
 * between UTF-8 and ANSI here, while text value bytes stay ANSI as stored, and every parse fault
 * throws Regedit4Error with the number of the line where the faulty entry starts.
 */
#include "platform/regedit4.h"

#include "platform/ansi_code_page.h"
#include "platform/case_fold.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace vantrel::platform {

namespace {

constexpr std::string_view kHeader = "REGEDIT4";

// One input line without its line end, keeping its 1-based number so errors still name the right
// line after continuation lines are consumed.
struct Line {
    int number;
    std::string_view text;
};

std::vector<Line> splitLines(std::string_view text)
{
    std::vector<Line> lines;
    int number = 1;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back({number++, line});
        start = next;
    }
    return lines;
}

// Strips only spaces and tabs at both ends; splitLines has already removed the CR.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a non-hex character; callers test for >= 0.
    return -1;
}

// Reads a quoted text starting at s[pos] == '"'; leaves pos after the closing
// quote. Returns the raw ANSI bytes with \\ and \" unescaped.
std::string readQuoted(std::string_view s, std::size_t& pos, int line)
{
    std::string out;
    ++pos;
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c == '"')
            return out;
        if (c == '\\' && pos < s.size() && (s[pos] == '\\' || s[pos] == '"')) {
            out += s[pos++];
            continue;
        }
        out += c;
    }
    throw Regedit4Error(line, "a quoted text has no closing quote");
}

// Parses a comma list such as "0a, ff,1". At most two digits are read per item, so "1" gives 0x01,
// while "123" reads 0x12 and then throws because '3' is not a comma. A blank list gives no bytes,
// and a trailing comma is accepted because the loop then reaches the end and breaks.
std::vector<std::uint8_t> parseHexBytes(std::string_view list, int line)
{
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    while (true) {
        while (pos < list.size() && (list[pos] == ' ' || list[pos] == '\t'))
            ++pos;
        if (pos == list.size())
            break;
        int value = 0;
        int digits = 0;
        while (pos < list.size() && hexDigit(list[pos]) >= 0 && digits < 2) {
            value = value * 16 + hexDigit(list[pos++]);
            ++digits;
        }
        if (digits == 0)
            throw Regedit4Error(line, "hex data must be two-digit bytes separated by commas");
        bytes.push_back(static_cast<std::uint8_t>(value));
        while (pos < list.size() && (list[pos] == ' ' || list[pos] == '\t'))
            ++pos;
        if (pos == list.size())
            break;
        if (list[pos] != ',')
            throw Regedit4Error(line, "hex data must be two-digit bytes separated by commas");
        ++pos;
    }
    return bytes;
}

// Chooses the value form by its leading text: a quote, "dword:", "hex:" or "hex(", in that order;
// anything else throws.
RegistryValueRecord parseValue(std::string name, std::string_view data, int line)
{
    RegistryValueRecord value;
    value.name = std::move(name);
    if (!data.empty() && data.front() == '"') {
        std::size_t pos = 0;
        const std::string text = readQuoted(data, pos, line);
        // The quoted form must be the whole data; only blanks may follow the closing quote.
        if (!trimmed(data.substr(pos)).empty())
            throw Regedit4Error(line, "unexpected text after the closing quote");
        // Text values are stored as their ANSI bytes plus a terminating NUL, the shape isPlainText
        // looks for when writing back.
        value.type = reg_type::Sz;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return value;
    }
    if (data.starts_with("dword:")) {
        const std::string_view digits = trimmed(data.substr(6));
        std::uint32_t number = 0;
        // Parses the digits as hex into 32 bits. from_chars fails on overflow, and the size check
        // also rejects nine or more digits even when the value fits, such as "000000001".
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
        if (digits.empty() || digits.size() > 8 || ec != std::errc() || end != digits.data() + digits.size())
            throw Regedit4Error(line, "dword: must be followed by up to eight hex digits");
        value.type = reg_type::Dword;
        // Stores the number little-endian: dword:0000012c is 300, giving bytes 2c 01 00 00.
        for (int i = 0; i < 4; ++i)
            value.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        return value;
    }
    if (data.starts_with("hex:")) {
        value.type = reg_type::Binary;
        value.data = parseHexBytes(data.substr(4), line);
        return value;
    }
    if (data.starts_with("hex(")) {
        // The type number lies between "hex(" and the first "):". Without that marker, digits
        // stays empty and the check below throws before close is used.
        const auto close = data.find("):");
        const std::string_view digits
            = close == std::string_view::npos ? std::string_view {} : data.substr(4, close - 4);
        std::uint32_t type = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), type, 16);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            throw Regedit4Error(line, "hex(N): needs a hex type number");
        // Any hex type number is kept as is, so a value of an unknown type reads back with the
        // same type.
        value.type = type;
        value.data = parseHexBytes(data.substr(close + 2), line);
        return value;
    }
    throw Regedit4Error(line, "a value must be \"text\", dword:, hex: or hex(N):");
}

// Inverse of readQuoted: puts a backslash before each backslash and each quote.
std::string escaped(std::string_view ansi)
{
    std::string out;
    for (const char c : ansi) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// True when the bytes can be written as a quoted string: they end in one NUL and hold no byte
// below 0x20 before it. An empty vector, or "ab" without its NUL, is not plain.
bool isPlainText(const std::vector<std::uint8_t>& data)
{
    if (data.empty() || data.back() != 0)
        return false;
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        if (data[i] < 0x20)
            return false; // a NUL inside, or a line break that would split the line
    }
    return true;
}

// Writes the bytes as two-digit hex separated by commas. After a comma, once the column passes 75,
// the line continues with a backslash, CR LF and two spaces, and counting restarts at 2. With the
// prefix "hex:" (column 4), each byte adds 3 columns, so the first break comes after the 24th byte
// (4+24*3=76).
void appendHex(std::string& out, std::string_view prefix, const std::vector<std::uint8_t>& data)
{
    out += prefix;
    std::size_t column = prefix.size();
    char item[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", data[i]);
        out += item;
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
            if (column > 75) {
                out += "\\\r\n  ";
                column = 2;
            }
        }
    }
}

void formatValue(std::string& out, const RegistryValueRecord& value)
{
    // The default value (empty name) is written as @; any other name is converted to ANSI and
    // escaped.
    std::string prefix = value.name.empty() ? "@=" : "\"" + escaped(utf8ToAnsi(value.name)) + "\"=";
    // A text value whose bytes are not plain falls through to the last branch and is written as
    // hex with its type number.
    if (value.type == reg_type::Sz && isPlainText(value.data)) {
        // Leaves out the final NUL, which the reader adds back.
        const std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1);
        out += prefix + "\"" + escaped(text) + "\"";
    } else if (value.type == reg_type::Dword && value.data.size() == 4) {
        const std::uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16)
                                   | (static_cast<std::uint32_t>(value.data[3]) << 24);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08x", number);
        out += prefix + "dword:" + digits;
    } else if (value.type == reg_type::Binary) {
        appendHex(out, prefix + "hex:", value.data);
    } else {
        char type[16];
        std::snprintf(type, sizeof type, "%x", value.type);
        appendHex(out, prefix + "hex(" + type + "):", value.data);
    }
    out += "\r\n";
}

// Writes this key's section, then each subkey's section with its path joined by a backslash, depth
// first. The root gets a section only when it holds values, so a tree holding only subkeys starts
// with its first child.
void formatKey(std::string& out, const RegistryKey& key, const std::string& path, bool isRoot)
{
    if (!isRoot || !key.values().empty()) {
        out += "[" + utf8ToAnsi(path) + "]\r\n";
        for (const auto& value : key.values())
            formatValue(out, value);
        out += "\r\n";
    }
    for (const auto& sub : key.subkeys())
        formatKey(out, *sub, path + "\\" + sub->name(), false);
}

} // namespace

// Returns a tree whose root is named rootName. Blank lines and lines starting with ';' are skipped
// everywhere, including before the header.
std::unique_ptr<RegistryKey> parseRegedit4(std::string_view ansiText, std::string_view rootName)
{
    auto root = std::make_unique<RegistryKey>(std::string(rootName));
    const auto lines = splitLines(ansiText);
    bool sawHeader = false;
    RegistryKey* current = nullptr;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = lines[i].number;
        const std::string_view text = trimmed(lines[i].text);
        if (text.empty() || text.front() == ';')
            continue;
        if (!sawHeader) {
            if (text != kHeader)
                throw Regedit4Error(number, "the file does not begin with REGEDIT4");
            sawHeader = true;
            continue;
        }
        if (text.front() == '[') {
            if (text.back() != ']')
                throw Regedit4Error(number, "a key line must end with ]");
            // Removes the brackets and converts the path to UTF-8 before splitting. Its first part
            // must name the root, compared without case, so [hkey_local_machine\Software] is
            // accepted for HKEY_LOCAL_MACHINE.
            const std::string path = ansiToUtf8(text.substr(1, text.size() - 2));
            auto parts = splitKeyPath(path);
            if (parts.empty() || !equalsIgnoreCase(parts.front(), rootName))
                throw Regedit4Error(number, "the key is not under " + std::string(rootName));
            // Each key line restarts the walk from the root, so sections need not appear in tree
            // order.
            current = root.get();
            for (std::size_t p = 1; p < parts.size(); ++p)
                current = &current->subkey(parts[p]);
            continue;
        }
        if (current == nullptr)
            throw Regedit4Error(number, "a value stands before the first key");

        std::size_t pos = 0;
        std::string name;
        if (text.front() == '@') {
            pos = 1;
        } else if (text.front() == '"') {
            name = ansiToUtf8(readQuoted(text, pos, number));
        } else {
            throw Regedit4Error(number, "expected a key in [ ], or a value \"name\"=...");
        }
        std::string_view rest = trimmed(text.substr(pos));
        if (rest.empty() || rest.front() != '=')
            throw Regedit4Error(number, "expected = after the value name");
        rest = trimmed(rest.substr(1));

        // Hex data may run on over lines that end with a backslash.
        std::string joined;
        // Only hex forms may continue. The trailing backslash and any further ones are removed,
        // then the following lines are trimmed and appended until one does not end in a backslash.
        // Continuation lines are not checked for comments, and errors keep the number of the
        // value's first line.
        if (rest.starts_with("hex") && rest.back() == '\\') {
            joined.assign(rest.substr(0, rest.size() - 1));
            while (!joined.empty() && joined.back() == '\\')
                joined.pop_back();
            for (;;) {
                if (i + 1 >= lines.size())
                    throw Regedit4Error(number, "hex data continues past the end of the file");
                const std::string_view more = trimmed(lines[++i].text);
                if (!more.empty() && more.back() == '\\') {
                    joined += more.substr(0, more.size() - 1);
                    continue;
                }
                joined += more;
                break;
            }
            rest = joined;
        }
        // The default value reaches setValue with an empty name.
        current->setValue(parseValue(std::move(name), rest, number));
    }
    if (!sawHeader)
        throw Regedit4Error(lines.empty() ? 1 : lines.back().number, "the file does not begin with REGEDIT4");
    return root;
}

// Reuses formatValue and cuts the CR LF it appends, which are always its last two characters.
std::string formatRegedit4Value(const RegistryValueRecord& value)
{
    std::string line;
    formatValue(line, value);
    line.resize(line.size() - 2);
    return line;
}

// The header comes first, then a blank line, then the sections.
std::string formatRegedit4(const RegistryKey& root)
{
    std::string out = std::string(kHeader) + "\r\n\r\n";
    formatKey(out, root, root.name(), true);
    return out;
}

} // namespace vantrel::platform
