/*
 * Converts between a Windows command line and its argument list. splitCommandLine skips leading
 * blanks and reads the program name by simpler rules, then reads each further argument by the
 * backslash and quote rules. joinCommandLine builds a line that the splitter turns back into the
 * same arguments, quoting only where needed.
 */
#include "platform/command_line.h"

#include "platform/dos_error.h"

namespace vantrel::platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

[[noreturn]] void openQuote(std::string_view commandLine)
{
    throw DosError(dos_errors::InvalidProcedureCall, "a quote is left open in: " + std::string(commandLine));
}

} // namespace

std::vector<std::string> splitCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    // A blank or empty line gives no arguments at all, not even an empty program name.
    if (i == line.size())
        return arguments;

    // The program name: quotes toggle, backslashes are plain characters.
    std::string program;
    bool quoted = false;
    for (; i < line.size() && (quoted || !isBlank(line[i])); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else
            program += line[i];
    }
    if (quoted)
        openQuote(line);
    arguments.push_back(std::move(program));

    for (;;) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        std::string argument;
        quoted = false;
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            // A run of backslashes counts only before a quote: 3 then a quote give one backslash
            // and a literal quote; 4 give two backslashes, and the quote is left for the next pass
            // to open or close a group.
            if (line[i] == '\\') {
                std::size_t backslashes = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                // Inside quotes, "" gives one literal quote and keeps the group open.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += line[i++];
        }
        if (quoted)
            openQuote(line);
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string joinCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (std::size_t n = 0; n < arguments.size(); ++n) {
        const std::string& argument = arguments[n];
        if (n > 0)
            line += ' ';
        // An empty argument must be quoted, or it would vanish on splitting.
        const bool needsQuotes = argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
        if (n == 0) {
            // The program name cannot escape a quote; it holds none.
            line += needsQuotes ? "\"" + argument + "\"" : argument;
            continue;
        }
        if (!needsQuotes) {
            line += argument;
            continue;
        }
        line += '"';
        std::size_t backslashes = 0;
        for (const char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                // Each backslash before a quote is doubled and one more escapes the quote, so a\"b
                // is written as a\\\"b and splits back to a\"b.
                line.append(2 * backslashes + 1, '\\');
                line += '"';
            } else {
                line.append(backslashes, '\\');
                line += c;
            }
            backslashes = 0;
        }
        // Trailing backslashes are doubled because the closing quote follows them; left single,
        // they would escape it.
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}

} // namespace vantrel::platform
