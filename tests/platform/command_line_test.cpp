/*
 * Checks splitCommandLine against the Windows rules for splitting a command line. Blanks and tabs
 * separate words, and quotes group text and may sit inside a word. Backslashes are kept as they
 * are unless they come before a quote: 2n of them give n and then act on the quote, and 2n+1 give
 * n and a literal quote. In the program name a backslash before a quote is kept, as "C:\progs\"
 * shows. A quote left open is refused with DosError number 5, and joinCommandLine must build a
 * line that splits back into the same list.
 */
#include "platform/command_line.h"
#include "platform/dos_error.h"

#include <gtest/gtest.h>

using namespace vantrel::platform;
using Arguments = std::vector<std::string>;

namespace {

// A raw command line and the exact list of arguments it must split into.
struct SplitCase {
    const char* name;
    const char* line;
    Arguments arguments;
};

class CommandLineSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplitting, FollowsTheWindowsRules)
{
    EXPECT_EQ(splitCommandLine(GetParam().line), GetParam().arguments) << GetParam().line;
}

// For example, "x""y" inside quotes gives x"y, and a"b c"d gives the single word ab cd.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineSplitting,
    ::testing::Values(
        SplitCase {"FavoritesZip",
                   "zip.exe -qur Config1f.vtz C:\\WINDOWS\\Favorites",
                   {"zip.exe", "-qur", "Config1f.vtz", "C:\\WINDOWS\\Favorites"}},
        SplitCase {"StagingUnzip",
                   "unzip.exe -jqo Config1.vtz -d c:\\temp\\vantrel\\",
                   {"unzip.exe", "-jqo", "Config1.vtz", "-d", "c:\\temp\\vantrel\\"}},
        SplitCase {"AttachedFolder", "unzip.exe -o Config1f.vtz -dC:\\", {"unzip.exe", "-o", "Config1f.vtz", "-dC:\\"}},
        SplitCase {"QuotedProgram", "\"C:\\progs\\vantrel1_0\\kestrun\"", {"C:\\progs\\vantrel1_0\\kestrun"}},
        SplitCase {"ProgramWithBlank", "\"C:\\Program Files\\x.exe\" a b", {"C:\\Program Files\\x.exe", "a", "b"}},
        SplitCase {"ProgramBackslashBeforeQuote", "\"C:\\progs\\\" x", {"C:\\progs\\", "x"}},
        SplitCase {"QuotedBlank",
                   "zip.exe -qur a.vtz \"C:\\My Favorites\"",
                   {"zip.exe", "-qur", "a.vtz", "C:\\My Favorites"}},
        SplitCase {"EmptyArgument", "p a \"\" b", {"p", "a", "", "b"}},
        SplitCase {"EscapedQuote", "p \\\"b", {"p", "\"b"}},
        SplitCase {"TwoBackslashesThenQuote", "p \\\\\"b c\"", {"p", "\\b c"}},
        SplitCase {"ThreeBackslashesThenQuote", "p \\\\\\\"b", {"p", "\\\"b"}},
        SplitCase {"PlainBackslashesKept", "p b\\c d\\\\", {"p", "b\\c", "d\\\\"}},
        SplitCase {"DoubledQuoteInsideQuotes", "p \"x\"\"y\"", {"p", "x\"y"}},
        SplitCase {"QuotesInsideAWord", "p a\"b c\"d", {"p", "ab cd"}},
        SplitCase {"BlanksAndTabs", "  p \t a   b  ", {"p", "a", "b"}}, SplitCase {"Nothing", "   ", {}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(CommandLineSplitting, AnOpenQuoteIsRefused)
{
    // Every line ends inside an open quote; in the last one, the doubled quote adds a literal
    // quote and the quote is still open at the end.
    for (const char* line : {"zip.exe \"C:\\My Favorites", "\"C:\\progs\\kestrun", "p a\"b", "p \"x\"\"y"}) {
        try {
            splitCommandLine(line);
            ADD_FAILURE() << "accepted " << line;
        } catch (const DosError& e) {
            EXPECT_EQ(e.number(), 5) << line;
        }
    }
}

TEST(CommandLineJoining, SplitsBackIntoTheSameArguments)
{
    // Each list holds an empty argument, an embedded quote, a trailing backslash, a tab or a
    // trailing blank, and joinCommandLine must quote or escape each of these for the round trip to
    // hold.
    const std::vector<Arguments> cases = {
        {"zip.exe", "-qur", "Config1f.vtz", "C:\\Program Files\\My Favorites"},
        {"C:\\Program Files\\x.exe", "", "a\"b", "trailing\\", "both \\\"", "tab\there"},
        {"kestrun"},
        {"p", "\\\\server\\share\\", "ends with blank "},
    };
    for (const auto& arguments : cases)
        EXPECT_EQ(splitCommandLine(joinCommandLine(arguments)), arguments) << joinCommandLine(arguments);
}

} // namespace
