/*
 * Checks the reader that splits manifest text into fields, the writer that formats a number as a
 * field, and the two conversions from field to number. A FieldReader hands out one field per
 * read() call, and atEnd() reports when none is left; reading after that raises error number 62.
 * Each table pairs an input with the fields or value it must give. When `fault` is set, the number
 * it holds is instead the error number expected.
 */
#include "catalogue/field_syntax.h"
#include "platform/dos_error.h"
#include "support/error_number.h"

#include <gtest/gtest.h>

using namespace vantrel::catalogue;
using vantrel::testing::errorOf;

namespace {

struct ReadCase {
    const char* name;
    const char* text;
    std::vector<std::string> fields;
};

class FieldReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FieldReading, TakesOneFieldAtATime)
{
    FieldReader reader(GetParam().text);
    std::vector<std::string> fields;
    // Reading until atEnd means a final line end must not yield an extra empty field, as the
    // "Lines" case shows.
    while (!reader.atEnd())
        fields.push_back(reader.read());
    EXPECT_EQ(fields, GetParam().fields);
    EXPECT_EQ(errorOf([&] { reader.read(); }), 62) << "reading past the end is a fault";
}

// Blanks around an unquoted field are dropped and inner ones kept, and a comma or a line end
// closes a field. A quoted field runs to its closing quote and keeps its blanks. Text after that
// quote up to the next comma is thrown away, as "rest" shows. An unclosed quote takes everything
// to the end of the text, line ends included. A bare line feed ends a line as CR LF does.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldReading,
    ::testing::Values(ReadCase {"Lines", "available\r\n09-08-1997\r\n 0 \r\n", {"available", "09-08-1997", "0"}},
                      ReadCase {"BlanksAroundDropped", "   padded   \r\n", {"padded"}},
                      ReadCase {"InnerBlanksKept", "two words\r\n", {"two words"}},
                      ReadCase {"EmptyLineIsAField", "a\r\n\r\nb\r\n", {"a", "", "b"}},
                      ReadCase {"CommaEndsAField", "my,description\r\n", {"my", "description"}},
                      ReadCase {"QuotedRunsToTheQuote", "\"a, b\"rest,next\r\n", {"a, b", "next"}},
                      ReadCase {"QuotedKeepsBlanks", "\"  x  \"\r\n", {"  x  "}},
                      ReadCase {"NoLastLineEnd", "a\r\nb", {"a", "b"}},
                      ReadCase {"BareLineFeeds", "a\nb\n", {"a", "b"}},
                      ReadCase {"UnclosedQuoteRunsToTheEnd", "\"open\r\nmore", {"open\r\nmore"}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(FieldReading, AnEmptyFileHasNoField)
{
    // An empty text is at its end before any read, so the first read already raises 62.
    FieldReader reader("");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(errorOf([&] { reader.read(); }), 62);
}

TEST(FieldWriting, NumbersHaveASignPlaceAndATrailingBlank)
{
    // The sign takes one place, a blank for zero and positive numbers, and one blank follows the
    // digits: 1 gives " 1 " and -3 gives "-3 ".
    EXPECT_EQ(numberField(0), " 0 ");
    EXPECT_EQ(numberField(1), " 1 ");
    EXPECT_EQ(numberField(32767), " 32767 ");
    EXPECT_EQ(numberField(-3), "-3 ");
    EXPECT_EQ(numberField(-32768), "-32768 ");
}

struct NumberCase {
    const char* field;
    int value; // the number, or the error number when `fault`
    bool fault;
};

class Integer16Fields : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Integer16Fields, ReadAsTheProgramReadsThem)
{
    const auto& c = GetParam();
    if (c.fault) {
        EXPECT_EQ(errorOf([&] { toInteger16(c.field); }), c.value) << c.field;
    } else {
        EXPECT_EQ(toInteger16(c.field), c.value) << c.field;
    }
}

// The conversion is lenient. Text that is not a number gives 0, and so does an empty field. A
// number followed by other text gives its leading value, so "7 dwarfs" gives 7. A fraction rounds
// 2.5 down to 2 and 3.5 up to 4. Only a value outside -32768 to 32767 raises error 6.
INSTANTIATE_TEST_SUITE_P(Table, Integer16Fields,
                         ::testing::Values(NumberCase {"0", 0, false}, NumberCase {"-12", -12, false},
                                           NumberCase {"abc", 0, false}, NumberCase {"", 0, false},
                                           NumberCase {"7 dwarfs", 7, false}, NumberCase {"2.5", 2, false},
                                           NumberCase {"3.5", 4, false}, NumberCase {"32767", 32767, false},
                                           NumberCase {"-32768", -32768, false}, NumberCase {"32768", 6, true},
                                           NumberCase {"-40000", 6, true}));

class CheckBoxFields : public ::testing::TestWithParam<NumberCase> {};

TEST_P(CheckBoxFields, HoldAWholeNumberFromZeroToTwo)
{
    const auto& c = GetParam();
    if (c.fault) {
        EXPECT_EQ(errorOf([&] { toCheckBoxValue(c.field); }), c.value) << c.field;
    } else {
        EXPECT_EQ(toCheckBoxValue(c.field), c.value) << c.field;
    }
}

// The check-box conversion is strict: blanks around the number are allowed, but other text, an
// empty field or a fraction raises 13. A whole number outside 0 to 2 raises 380, even one too
// large for 16 bits.
INSTANTIATE_TEST_SUITE_P(Table, CheckBoxFields,
                         ::testing::Values(NumberCase {"0", 0, false}, NumberCase {"1", 1, false},
                                           NumberCase {"2", 2, false}, NumberCase {" 1 ", 1, false},
                                           NumberCase {"3", 380, true}, NumberCase {"-1", 380, true},
                                           NumberCase {"99999999999", 380, true}, NumberCase {"x", 13, true},
                                           NumberCase {"1x", 13, true}, NumberCase {"", 13, true},
                                           NumberCase {"1.0", 13, true}));

} // namespace
