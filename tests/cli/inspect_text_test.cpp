/*
 * Unit tests of the text helpers the inspect commands use. They cover escaping of control bytes
 * and invalid UTF-8, reading slot dates, deciding whether a file is text, normalising text for a
 * diff, making a unified diff, counting display columns and padding to them, and formatting a time
 * with its UTC offset. Most of the tests are parametrised tables whose name field becomes the test
 * name.
 */
#include "cli/inspect_text.h"
#include "kit/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

using namespace vantrel::cli;

namespace {

// One escaping case: the raw text and the exact string printable must return for it.
struct PrintCase {
    const char* name;
    std::string text;
    std::string shown;
};

class Printable : public ::testing::TestWithParam<PrintCase> {};

// Texts from files and archives reach a terminal only without what it would obey.
TEST_P(Printable, EscapesWhatATerminalObeys) { EXPECT_EQ(printable(GetParam().text), GetParam().shown); }

// Each escaped byte becomes \x with two lower-case hex digits, so "a\r\nb" becomes "a\\x0d\\x0ab".
// A tab and valid multi-byte letters stay as they are. A two-byte C1 control, a byte that is not
// UTF-8 and a cut-off sequence are escaped byte by byte.
INSTANTIATE_TEST_SUITE_P(Table, Printable,
                         ::testing::Values(PrintCase {"Plain", "C:\\WINDOWS\\win.ini", "C:\\WINDOWS\\win.ini"},
                                           PrintCase {"TabStays", "a\tb", "a\tb"},
                                           PrintCase {"Escape", "a\x1b[2Jb", "a\\x1b[2Jb"},
                                           PrintCase {"LineBreaks", "a\r\nb", "a\\x0d\\x0ab"},
                                           PrintCase {"Delete", "a\x7f", "a\\x7f"},
                                           PrintCase {"Umlaut",
                                                      "B\xc3\xbc"
                                                      "cher",
                                                      "B\xc3\xbc"
                                                      "cher"},
                                           PrintCase {"C1Control",
                                                      "a\xc2\x9b"
                                                      "2J",
                                                      "a\\xc2\\x9b2J"},
                                           PrintCase {"NoUtf8", "a\xff\xe4", "a\\xff\\xe4"},
                                           PrintCase {"CutSequence", "a\xe2\x82", "a\\xe2\\x82"},
                                           PrintCase {"FourBytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}),
                         [](const auto& c) { return std::string(c.param.name); });

// Dates are read as MM-DD-YYYY and turned around, so 09-08-1997 becomes 1997-09-08. An all-zero
// date, month 13, day 32, single digits, another separator, letters and an empty string all give
// nullopt.
TEST(IsoDate, TurnsSlotDatesAround)
{
    EXPECT_EQ(isoDate("09-08-1997"), "1997-09-08");
    EXPECT_EQ(isoDate("12-31-2026"), "2026-12-31");
    for (const char* none : {"00-00-0000", "13-01-1997", "09-32-1997", "9-8-1997", "", "09/08/1997", "ab-cd-efgh"})
        EXPECT_EQ(isoDate(none), std::nullopt) << none;
}

// Exactly kTextLimit bytes still counts as text and one more byte does not. A NUL byte anywhere
// also rules the input out.
TEST(TextRule, NoNulAndNotTooLong)
{
    EXPECT_TRUE(looksLikeText("[boot]\r\nshell=Explorer.exe\r\n"));
    EXPECT_TRUE(looksLikeText(std::string(kTextLimit, 'x')));
    EXPECT_FALSE(looksLikeText(std::string(kTextLimit + 1, 'x')));
    EXPECT_FALSE(looksLikeText(std::string("CREG\0\0", 6)));
}

// A Windows-1252 byte is re-encoded as its UTF-8 pair and each CRLF becomes LF. A lone carriage
// return is left alone.
TEST(TextForDiff, IsUtf8WithLineFeeds)
{
    EXPECT_EQ(textForDiff("B\xfc"
                          "cher\r\nzwei\r\n"),
              "B\xc3\xbc"
              "cher\nzwei\n");
    EXPECT_EQ(textForDiff("lone\rcarriage\n"), "lone\rcarriage\n");
}

// The two labels appear in the --- and +++ header lines. Identical inputs give an empty string,
// which is a value and not nullopt.
TEST(UnifiedDiff, ComesFromDiffWithTheLabels)
{
    const auto diff = unifiedDiff("a\nb\nc\n", "a\nB\nc\n", "saved", "current");
    ASSERT_TRUE(diff.has_value());
    EXPECT_EQ(*diff, "--- saved\n+++ current\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n");
    EXPECT_EQ(unifiedDiff("same\n", "same\n", "saved", "current"), std::string());
}

} // namespace

namespace {

// One width case: the text and the number of terminal columns it takes.
struct WidthCase {
    const char* name;
    std::string text;
    std::size_t columns;
};

class DisplayWidth : public ::testing::TestWithParam<WidthCase> {};

// Columns are padded by what a terminal shows, not by bytes.
TEST_P(DisplayWidth, CountsColumnsNotBytes)
{
    EXPECT_EQ(displayWidth(GetParam().text), GetParam().columns);
    // Padding to 12 columns never shortens the text: the 13-column case stays at 13, and anything
    // shorter grows to exactly 12.
    EXPECT_EQ(displayWidth(paddedToWidth(GetParam().text, 12)), std::max<std::size_t>(12, GetParam().columns));
}

// Each multi-byte sign counts as one column, each wide character as two, and a combining mark as
// none. A stray non-UTF-8 byte counts as one column, which gives "a\xff" two.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayWidth,
    ::testing::Values(WidthCase {"Ascii", "Office97", 8}, WidthCase {"Latin", "Caf\xc3\xa9 B\xc3\xbcro", 9},
                      WidthCase {"Windows1252Signs", "\xe2\x82\xac\xe2\x80\x9cx\xe2\x80\x9d", 4},
                      WidthCase {"CombiningMark", "e\xcc\x81", 1}, WidthCase {"Wide", "\xe6\x97\xa5\xe6\x9c\xac", 4},
                      WidthCase {"StrayByte", "a\xff", 2}, WidthCase {"LongerThanThePad", "ThirteenChars", 13}),
    [](const auto& c) { return std::string(c.param.name); });

// Every time carries its offset from UTC, so that it names one moment.
TEST(IsoTime, CarriesTheOffsetOfItsZone)
{
    struct Zone {
        const char* tz;
        const char* shown;
    };
    // In a POSIX TZ string the offset sign is inverted: "XET-2" is two hours east, shown as
    // +02:00, and "XNT+3:30" is shown as -03:30. The UTC0 row fixes the instant at 12:30 UTC.
    for (const Zone zone : {Zone {"UTC0", "1997-09-08T12:30:00+00:00"}, Zone {"XET-2", "1997-09-08T14:30:00+02:00"},
                            Zone {"XNT+3:30", "1997-09-08T09:00:00-03:30"}}) {
        // The C library reads TZ only when tzset is called, so tzset has to follow each change of
        // the variable before isoTime will use the new zone.
        const vantrel::testing::ScopedEnv tz("TZ", std::string(zone.tz));
        ::tzset();
        // The same instant must give a different clock time and offset in each zone.
        EXPECT_EQ(isoTime(873721800), zone.shown) << zone.tz;
    }
    ::tzset();
}

} // namespace
