/*
 * Reads the version stamp by scanning its lines for Version= and Build=. It splits the version at
 * its dots into numbers and appends the build number, so comparing the number lists orders stamps
 * by version first and build second. The stamp fails to parse when any part is not a whole decimal
 * number.
 */
#include "services/program_version.h"

#include <charconv>
#include <fstream>

namespace vantrel::services {

namespace {

// Accepts only text that is not empty and that from_chars reads to its end: "", "1a" and a value
// that overflows are each refused.
bool appendNumber(std::string_view text, std::vector<unsigned long long>& numbers)
{
    unsigned long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return false;
    numbers.push_back(value);
    return true;
}

} // namespace

std::optional<ProgramVersion> parseProgramVersion(std::string_view contents)
{
    std::string_view version;
    std::string_view build;
    // When a line comes more than once, the last one wins; a trailing CR is cut off so CRLF files
    // parse, and other lines such as the section header are skipped.
    while (!contents.empty()) {
        const std::size_t end = contents.find('\n');
        std::string_view line = contents.substr(0, end);
        contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.starts_with("Version="))
            version = line.substr(8);
        else if (line.starts_with("Build="))
            build = line.substr(6);
    }
    ProgramVersion result;
    // With "1.0" and build "20261213183241" the numbers become {1, 0, 20261213183241}. "1..0"
    // fails on its empty part, and a missing Version line fails at once.
    for (std::string_view rest = version;;) {
        const std::size_t dot = rest.find('.');
        if (!appendNumber(rest.substr(0, dot), result.numbers))
            return std::nullopt;
        if (dot == std::string_view::npos)
            break;
        rest = rest.substr(dot + 1);
    }
    if (!appendNumber(build, result.numbers))
        return std::nullopt;
    result.text = std::string(version) + " build " + std::string(build);
    return result;
}

std::optional<ProgramVersion> readProgramVersion(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // A stamp is a few lines; anything long is not one.
    std::string contents(4096, '\0');
    // Reads at most 4096 bytes; gcount then shrinks the buffer to what was read, so a short file
    // leaves no trailing zeros.
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    contents.resize(static_cast<std::size_t>(in.gcount()));
    return parseProgramVersion(contents);
}

} // namespace vantrel::services
