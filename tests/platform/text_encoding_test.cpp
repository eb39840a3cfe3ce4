/*
 * Tests for converting between UTF-8 and the Windows-1252 ANSI code page, cutting UTF-8 by
 * character, and comparing names without regard to case. Every byte from 1 to 255 must round-trip
 * through UTF-8, characters outside the code page become '?', and a byte that is not valid UTF-8
 * is taken as Latin-1. Case-insensitive equality must agree with foldedKey, while lowerCase
 * changes ASCII letters only.
 */
#include "platform/ansi_code_page.h"
#include "platform/case_fold.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

using namespace vantrel::platform;

namespace {

struct AnsiCase {
    const char* utf8;
    const char* ansi;
};

class AnsiConversion : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiConversion, ConvertsBothWays)
{
    const auto& c = GetParam();
    // Each case is checked in both directions.
    EXPECT_EQ(utf8ToAnsi(c.utf8), c.ansi);
    EXPECT_EQ(ansiToUtf8(c.ansi), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Windows1252, AnsiConversion,
                         ::testing::Values(AnsiCase {"C:\\WINDOWS", "C:\\WINDOWS"},
                                           AnsiCase {"Lindenstra\u00dfe", "Lindenstra\xdf"
                                                                          "e"},
                                           AnsiCase {"M\u00fcller", "M\xfcller"},
                                           AnsiCase {"\u20ac 5", "\x80 5"}, // euro sign
                                           AnsiCase {"\u0178", "\x9f"},     // Y diaeresis
                                           AnsiCase {"\u2122", "\x99"},     // trade mark
                                           AnsiCase {"\u0081", "\x81"},     // undefined byte
                                           AnsiCase {"\u00ff\u00a0", "\xff\xa0"}));

TEST(AnsiConversion, EveryByteRoundTrips)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(utf8ToAnsi(ansiToUtf8(all)), all);
}

TEST(AnsiConversion, CharactersWithoutAnAnsiFormBecomeQuestionMarks)
{
    // One '?' stands for each character, whether its UTF-8 form takes three bytes or four.
    EXPECT_EQ(utf8ToAnsi("a\u65e5b\U0001F600c"), "a?b?c");
    EXPECT_FALSE(isAnsiRepresentable("\u65e5"));
    EXPECT_TRUE(isAnsiRepresentable("Caf\u00e9 \u20ac"));
}

TEST(AnsiConversion, ABrokenUtf8ByteIsTakenAsLatin1)
{
    // A host name in Latin-1 rather than UTF-8 still reaches the ANSI side.
    EXPECT_EQ(utf8ToAnsi("caf\xe9"), "caf\xe9");
}

TEST(Utf8, CountsAndCutsByCharacter)
{
    // Characters of one, two, three and four bytes count one each.
    EXPECT_EQ(characterCount("a\u00e9\u20ac\U0001F600"), 4u);
    EXPECT_EQ(dropLastCharacter("Caf\u00e9"), "Caf");
    // A trailing NUL counts as a character and is dropped.
    EXPECT_EQ(dropLastCharacter(std::string("C:\\WINDOWS\0", 11)), "C:\\WINDOWS");
    EXPECT_EQ(dropLastCharacter(""), "");
    EXPECT_EQ(dropLastCharacter("x"), "");
}

struct CaseCase {
    const char* a;
    const char* b;
    bool equal;
};

class CaseInsensitiveNames : public ::testing::TestWithParam<CaseCase> {};

TEST_P(CaseInsensitiveNames, CompareAsWindows95Does)
{
    const auto& c = GetParam();
    EXPECT_EQ(equalsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    if (c.equal) {
        // foldedKey must give the same key for every pair that compares equal.
        EXPECT_EQ(foldedKey(c.a), foldedKey(c.b));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, CaseInsensitiveNames,
    ::testing::Values(CaseCase {"WINDOWS", "windows", true}, CaseCase {"Program Files", "PROGRAM FILES", true},
                      CaseCase {"M\u00fcller", "M\u00dcLLER", true}, CaseCase {"\u0152uvre", "\u0153uvre", true},
                      CaseCase {"\u00ff", "\u0178", true}, CaseCase {"stra\u00dfe", "STRASSE", false},
                      CaseCase {"win.ini", "win.in", false}, CaseCase {"", "", true},
                      CaseCase {"\u00d7", "\u00f7", false})); // times/divide are no letters

// The archivers' names and command lines take ASCII letters in lower case
// and nothing else: the bytes of any other character stay as they are, so
// a UTF-8 name is never cut apart.
TEST(LowerCase, FoldsAsciiLettersOnly)
{
    EXPECT_EQ(lowerCase("C:\\TEMP\\Vantrel\\WIN.INI"), "c:\\temp\\vantrel\\win.ini");
    EXPECT_EQ(lowerCase("M\u00dcLLER.TXT"), "m\u00dcller.txt");
    // Bytes above 0x7f and the ASCII neighbours of the letters stay as they are.
    EXPECT_EQ(lowerCase("\xc0\xdf@[`{"), "\xc0\xdf@[`{");
}

} // namespace
