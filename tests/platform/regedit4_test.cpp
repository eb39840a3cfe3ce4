/*
 * Tests for parseRegedit4 and formatRegedit4, which turn REGEDIT4 text into a RegistryKey tree
 * under a named root and back. The sample covers quoted strings with escapes, dword, hex(2), hex
 * data continued onto a second line and a default value; reading it checks lookup without regard
 * to case and the bytes each form yields. Writing is checked by a round trip that must reproduce
 * its own output, by a table of text values that must keep their exact bytes, and by line length
 * for long hex. Broken inputs must throw Regedit4Error naming the line at fault.
 */
#include "platform/regedit4.h"

#include <gtest/gtest.h>

using namespace vantrel::platform;

namespace {

// Callers build the string with an explicit length, so a trailing NUL that a text value stores is
// kept in the bytes.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The Blob line ends with a backslash, so its hex data goes on in the next line.
const char* const kSample = "REGEDIT4\r\n"
                            "\r\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n"
                            "\"ProductName\"=\"Microsoft Windows 95\"\r\n"
                            "\"SystemRoot\"=\"C:\\\\WINDOWS\"\r\n"
                            "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
                            "\"Answer\"=dword:0000002a\r\n"
                            "\"Path\"=hex(2):25,77,69,6e,64,69,72,25,00\r\n"
                            "\"Blob\"=hex:01,02,\\\r\n"
                            "  03,ff\r\n"
                            "@=\"default\"\r\n"
                            "\r\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce]\r\n"
                            "\r\n";

TEST(Regedit4, ReadsEveryValueForm)
{
    const auto root = parseRegedit4(kSample, "HKEY_LOCAL_MACHINE");
    RegistryKey* key = root->find({"software", "MICROSOFT", "Windows", "CurrentVersion"});
    ASSERT_NE(key, nullptr);
    // A quoted string is stored with one NUL added: the 20 characters of the product name give 21
    // bytes.
    EXPECT_EQ(key->findValue("productname")->data, bytes(std::string("Microsoft Windows 95\0", 21)));
    // The doubled backslash in the file becomes one backslash in the data.
    EXPECT_EQ(key->findValue("SystemRoot")->data, bytes(std::string("C:\\WINDOWS\0", 11)));
    EXPECT_EQ(key->findValue("Quote")->data, bytes(std::string("say \"hi\"\0", 9)));
    EXPECT_EQ(key->findValue("Answer")->type, reg_type::Dword);
    // dword:0000002a is stored little-endian as 2a 00 00 00.
    EXPECT_EQ(key->findValue("Answer")->data, (std::vector<std::uint8_t> {0x2a, 0, 0, 0}));
    EXPECT_EQ(key->findValue("Path")->type, reg_type::ExpandSz);
    EXPECT_EQ(key->findValue("Blob")->type, reg_type::Binary);
    // The continued line's 03,ff is joined to 01,02.
    EXPECT_EQ(key->findValue("Blob")->data, (std::vector<std::uint8_t> {1, 2, 3, 0xff}));
    // The empty name finds the value written as @.
    EXPECT_EQ(key->findValue("")->data, bytes(std::string("default\0", 8)));
    EXPECT_NE(key->findSubkey("runonce"), nullptr);
}

TEST(Regedit4, WritesWhatItReadsByteForByte)
{
    const auto root = parseRegedit4(kSample, "HKEY_LOCAL_MACHINE");
    const std::string written = formatRegedit4(*root);
    const auto again = parseRegedit4(written, "HKEY_LOCAL_MACHINE");
    // Output must be stable: formatting a reparse of it gives the same text.
    EXPECT_EQ(formatRegedit4(*again), written);
    // The Software key, which has no section in the sample, gets its own section because every key
    // on the path is written in tree order.
    EXPECT_TRUE(written.starts_with("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"));
    EXPECT_NE(written.find("\"SystemRoot\"=\"C:\\\\WINDOWS\"\r\n"), std::string::npos);
    EXPECT_NE(written.find("\"Answer\"=dword:0000002a\r\n"), std::string::npos);
    EXPECT_NE(written.find("\"Quote\"=\"say \\\"hi\\\"\"\r\n"), std::string::npos);
    // The first LF must directly follow the first CR.
    EXPECT_EQ(written.find('\n', 0), written.find("\r\n", 0) + 1) << "CR LF line ends";
}

// name labels the test, data is the stored bytes, and line is the text expected in the written
// file.
struct TextBytesCase {
    const char* name;
    std::string data;
    const char* line;
};

class TextValueBytes : public ::testing::TestWithParam<TextBytesCase> {};

// A text value keeps its exact bytes: only one string and one NUL is written
// as "text"; anything else goes out as hex(1) and reads back the same.
TEST_P(TextValueBytes, SurviveAWriteAndARead)
{
    const auto& c = GetParam();
    RegistryKey root("HKEY_CURRENT_USER");
    // Every case is stored as Sz; after a write and a read the type must still be Sz even when the
    // line was written as hex(1).
    root.subkey("Software").setValue({"V", reg_type::Sz, bytes(c.data)});
    const std::string written = formatRegedit4(root);
    EXPECT_NE(written.find(c.line), std::string::npos) << written;
    const auto again = parseRegedit4(written, "HKEY_CURRENT_USER");
    const auto* value = again->find({"Software"})->findValue("V");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, reg_type::Sz);
    EXPECT_EQ(value->data, bytes(c.data));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextValueBytes,
    ::testing::Values(TextBytesCase {"WithNul", std::string("C:\\WINDOWS\0", 11), "\"V\"=\"C:\\\\WINDOWS\"\r\n"},
                      TextBytesCase {"EmptyWithNul", std::string("\0", 1), "\"V\"=\"\"\r\n"},
                      TextBytesCase {"SizeZero", std::string(), "\"V\"=hex(1):\r\n"},
                      TextBytesCase {"WithoutNul", std::string("abc"), "\"V\"=hex(1):61,62,63\r\n"},
                      TextBytesCase {"NulInside", std::string("a\0b\0", 4), "\"V\"=hex(1):61,00,62,00\r\n"},
                      TextBytesCase {"LineBreakInside", std::string("a\r\nb\0", 5), "\"V\"=hex(1):61,0d,0a,62,00\r\n"},
                      TextBytesCase {"Ansi", std::string("M\xfcller\0", 7), "\"V\"=\"M\xfcller\"\r\n"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Regedit4, LongHexDataRunsOnOverLines)
{
    RegistryKey root("HKEY_LOCAL_MACHINE");
    // Bytes 0 to 99 take three characters each in hex, about 300 in all, so the value must wrap.
    std::vector<std::uint8_t> data(100);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    root.subkey("Software").setValue({"Big", reg_type::Binary, data});
    const std::string written = formatRegedit4(root);
    std::size_t longest = 0;
    // Measures each line between CR LF pairs, not counting the CR LF itself.
    for (std::size_t start = 0, end; (end = written.find("\r\n", start)) != std::string::npos; start = end + 2)
        longest = std::max(longest, end - start);
    EXPECT_LE(longest, 80u);
    EXPECT_EQ(parseRegedit4(written, "HKEY_LOCAL_MACHINE")->find({"Software"})->findValue("Big")->data, data);
}

TEST(Regedit4, NamesInTheAnsiCodePageBecomeUtf8)
{
    // Key and value names given in ANSI bytes are held in UTF-8 in the tree and written back in
    // ANSI.
    const auto root = parseRegedit4("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\M\xfcller]\r\n\"Gr\xf6\xdf"
                                    "e\"=\"x\"\r\n",
                                    "HKEY_CURRENT_USER");
    RegistryKey* key = root->find({"Software", "M\u00fcller"});
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key->findValue("Gr\u00f6\u00dfe"), nullptr);
    EXPECT_NE(formatRegedit4(*root).find("[HKEY_CURRENT_USER\\Software\\M\xfcller]"), std::string::npos);
}

TEST(Regedit4, AcceptsLfLineEndsAndComments)
{
    const auto root
        = parseRegedit4("REGEDIT4\n; exported by hand\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n", "HKEY_CURRENT_USER");
    EXPECT_EQ(root->find({"A"})->findValue("x")->data, (std::vector<std::uint8_t> {1, 0, 0, 0}));
}

struct BrokenCase {
    const char* name;
    const char* text;
    // The 1-based line the error must name.
    int line;
};

class BrokenHive : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenHive, NamesTheLine)
{
    try {
        parseRegedit4(GetParam().text, "HKEY_LOCAL_MACHINE");
        FAIL() << "parsed a broken file";
    } catch (const Regedit4Error& e) {
        EXPECT_EQ(e.line(), GetParam().line) << e.what();
        // The message must start with the same number as "line N: ".
        EXPECT_TRUE(std::string(e.what()).starts_with("line " + std::to_string(GetParam().line) + ": "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenHive,
    ::testing::Values(BrokenCase {"Empty", "", 1}, BrokenCase {"NoHeader", "[HKEY_LOCAL_MACHINE\\A]\r\n", 1},
                      BrokenCase {"Version5", "Windows Registry Editor Version 5.00\r\n", 1},
                      BrokenCase {"ValueBeforeKey", "REGEDIT4\r\n\r\n\"x\"=\"y\"\r\n", 3},
                      BrokenCase {"OtherRoot", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n", 2},
                      BrokenCase {"UnclosedKey", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A\r\n", 2},
                      BrokenCase {"UnclosedQuote", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=\"abc\r\n", 3},
                      BrokenCase {"BadDword", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=dword:12345678a\r\n", 3},
                      BrokenCase {"BadHex", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=hex:zz\r\n", 3},
                      BrokenCase {"Deletion", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=-\r\n", 3},
                      BrokenCase {"NoEquals", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\" \"y\"\r\n", 3},
                      BrokenCase {"Garbage", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\r\nsome text\r\n", 4},
                      BrokenCase {"HexRunsOff", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=hex:01,\\\r\n", 3}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
