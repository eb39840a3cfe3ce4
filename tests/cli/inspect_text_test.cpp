#include "cli/inspect_text.h"

#include <gtest/gtest.h>

using namespace vantrel::cli;

namespace {

struct PrintCase {
    const char* name;
    std::string text;
    std::string shown;
};

class Printable : public ::testing::TestWithParam<PrintCase> {};

// Texts from files and archives reach a terminal only without what it would obey.
TEST_P(Printable, EscapesWhatATerminalObeys)
{
    EXPECT_EQ(printable(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Printable,
    ::testing::Values(PrintCase {"Plain", "C:\\WINDOWS\\win.ini", "C:\\WINDOWS\\win.ini"},
                      PrintCase {"TabStays", "a\tb", "a\tb"},
                      PrintCase {"Escape", "a\x1b[2Jb", "a\\x1b[2Jb"},
                      PrintCase {"LineBreaks", "a\r\nb", "a\\x0d\\x0ab"},
                      PrintCase {"Delete", "a\x7f", "a\\x7f"},
                      PrintCase {"Umlaut", "B\xc3\xbc" "cher", "B\xc3\xbc" "cher"},
                      PrintCase {"C1Control", "a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
                      PrintCase {"NoUtf8", "a\xff\xe4", "a\\xff\\xe4"},
                      PrintCase {"CutSequence", "a\xe2\x82", "a\\xe2\\x82"},
                      PrintCase {"FourBytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(IsoDate, TurnsSlotDatesAround)
{
    EXPECT_EQ(isoDate("09-08-1997"), "1997-09-08");
    EXPECT_EQ(isoDate("12-31-2026"), "2026-12-31");
    for (const char* none : {"00-00-0000", "13-01-1997", "09-32-1997", "9-8-1997", "", "09/08/1997", "ab-cd-efgh"})
        EXPECT_EQ(isoDate(none), std::nullopt) << none;
}

TEST(TextRule, NoNulAndNotTooLong)
{
    EXPECT_TRUE(looksLikeText("[boot]\r\nshell=Explorer.exe\r\n"));
    EXPECT_TRUE(looksLikeText(std::string(kTextLimit, 'x')));
    EXPECT_FALSE(looksLikeText(std::string(kTextLimit + 1, 'x')));
    EXPECT_FALSE(looksLikeText(std::string("CREG\0\0", 6)));
}

TEST(TextForDiff, IsUtf8WithLineFeeds)
{
    EXPECT_EQ(textForDiff("B\xfc" "cher\r\nzwei\r\n"), "B\xc3\xbc" "cher\nzwei\n");
    EXPECT_EQ(textForDiff("lone\rcarriage\n"), "lone\rcarriage\n");
}

TEST(UnifiedDiff, ComesFromDiffWithTheLabels)
{
    const auto diff = unifiedDiff("a\nb\nc\n", "a\nB\nc\n", "saved", "current");
    ASSERT_TRUE(diff.has_value());
    EXPECT_EQ(*diff, "--- saved\n+++ current\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n");
    EXPECT_EQ(unifiedDiff("same\n", "same\n", "saved", "current"), std::string());
}

} // namespace
