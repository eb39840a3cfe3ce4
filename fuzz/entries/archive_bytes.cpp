/*
 * Builds zip archives byte by byte for the entry names target, and turns its inputs into entries.
 * entriesOfInput reads each line into a RawEntry. archiveBytes writes each entry's local header,
 * name, extra field and stored content, and collects a matching directory record that points back
 * at the header's offset. It then appends the directory and a closing record. Every number goes
 * out little-endian through put16 and put32.
 */
#include "archive_bytes.h"

#include <string_view>
#include <zlib.h>

namespace vantrel::fuzz {

namespace {

// Appends the low two bytes, low byte first: 0x1234 gives 0x34 then 0x12. Any higher bits are
// dropped.
void put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::uint32_t crcOf(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string extraOf(const RawEntry& entry)
{
    std::string extra;
    if (!entry.unicodePath)
        return extra;
    std::string field(1, '\x01');
    // The checksum is the CRC of the plain name, with its lowest bit flipped when checksumMatches
    // is false so that it cannot match.
    put32(field, crcOf(entry.name) ^ (entry.checksumMatches ? 0u : 1u));
    field += *entry.unicodePath;
    put16(extra, 0x7075);
    // The length leaves out the 4-byte id and length: unicodePath "b" gives 1 + 4 + 1 = 6, which
    // makes a 10-byte extra field.
    put16(extra, static_cast<std::uint32_t>(field.size()));
    return extra + field;
}

} // namespace

std::string archiveBytes(const std::vector<RawEntry>& entries)
{
    std::string out;
    std::string directory;
    for (const auto& entry : entries) {
        const std::string extra = extraOf(entry);
        const std::uint32_t flags = entry.utf8Flag ? 0x0800 : 0;
        const std::uint32_t crc = crcOf(entry.content);
        const auto size = static_cast<std::uint32_t>(entry.content.size());
        // Where this entry's local header starts; its directory record stores this offset.
        const auto offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        for (const std::uint32_t value : {20u, flags, 0u, 0u, 0x21u})
            put16(out, value); // version, flags, stored, time, date
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(entry.name.size()));
        put16(out, static_cast<std::uint32_t>(extra.size()));
        out += entry.name + extra + entry.content;

        put32(directory, 0x02014b50);
        for (const std::uint32_t value : {0x031Eu, 20u, flags, 0u, 0u, 0x21u})
            put16(directory, value); // made by Unix, version, flags, stored, time, date
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(entry.name.size()));
        put16(directory, static_cast<std::uint32_t>(extra.size()));
        for (int i = 0; i < 3; ++i)
            put16(directory, 0); // comment, disk, internal attributes
        put32(directory, entry.externalAttributes);
        put32(directory, offset);
        directory += entry.name + extra;
    }
    // The directory begins right after the last entry's content, and the closing record gives this
    // offset and the directory's size.
    const auto directoryAt = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryAt);
    put16(out, 0);
    return out;
}

std::vector<RawEntry> entriesOfInput(std::string_view input)
{
    std::vector<RawEntry> entries;
    // Reads at most 64 entries. Empty lines are skipped, and a final line without a newline still
    // counts.
    while (!input.empty() && entries.size() < 64) {
        const auto end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.empty())
            continue;
        const auto choices = static_cast<unsigned char>(line.front());
        line.remove_prefix(1);
        RawEntry entry;
        entry.utf8Flag = (choices & 1) != 0;
        // Without a tab the whole line is the name. For "\x03a\tb", the choices byte 3 gives name
        // "a", the UTF-8 bit, and a Unicode path "b" whose checksum matches; with bit 1 set and no
        // tab, the path is empty rather than absent.
        const auto tab = line.find('\t');
        // Long enough for any name a drive holds, short enough for its field.
        entry.name = std::string(line.substr(0, tab)).substr(0, 4096);
        if ((choices & 2) != 0)
            entry.unicodePath
                = tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1)).substr(0, 4096);
        entry.checksumMatches = (choices & 4) == 0;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace vantrel::fuzz
