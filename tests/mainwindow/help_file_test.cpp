/*
 * Checks the help-file parser and loader at three levels. The file shipped beside the program must
 * parse, every link in it must name a topic, every topic must be reachable from topic 0, and its
 * bytes must hold no control characters apart from CR LF pairs. Small texts built by helpText go
 * through HelpFile::parse to fix what each text rule produces, how line ends are treated and which
 * error and line number each damaged text raises. The last group writes files into a temporary
 * folder and checks the exact messages HelpFile::load gives for good, missing, folder and damaged
 * files.
 */
#include "mainwindow/help_file.h"

#include "kit/temp_dir.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace vantrel::mainwindow {
namespace {

using Kind = HelpParagraph::Kind;

// A help file of the given lines after the signature, CR LF throughout.
std::string helpText(const std::vector<std::string>& lines)
{
    std::string text = "VANTREL HELP 1\r\n";
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// An empty optional link marks a span as plain text; link() below sets it to the target topic
// number.
HelpSpan plain(std::string text) { return {std::move(text), std::nullopt}; }
HelpSpan link(int topic, std::string text) { return {std::move(text), topic}; }

// ---- The help file the program ships ----

class ShippedHelpFile : public ::testing::Test {
protected:
    // Reads the file from the program's own folder, so these tests check the help file as it is
    // installed, not a copy made by the test.
    static std::filesystem::path path() { return testing::programFolder() / kHelpFileName; }
};

TEST_F(ShippedHelpFile, ParsesAndEveryLinkLeadsToATopic)
{
    // load throws HelpFileError on any damage, so a file that does not parse fails this test with
    // that exception.
    const HelpFile file = HelpFile::load(path());
    for (const auto& topic : file.topics()) {
        for (const auto& paragraph : topic.paragraphs) {
            for (const auto& span : paragraph.spans) {
                if (span.link) {
                    // find gives nullptr for a number that has no topic
                    // (TitleKeepsItsInnerBlanks... relies on the same), and the message names both
                    // ends of the broken link.
                    EXPECT_NE(file.find(*span.link), nullptr) << "topic " << topic.number << " links to " << *span.link;
                }
            }
        }
    }
}

TEST_F(ShippedHelpFile, EveryTopicIsReachableFromTheContents)
{
    const HelpFile file = HelpFile::load(path());
    // Topic 0 is marked reached before the walk, so a link back to the contents is not queued
    // again.
    std::set<int> reached {help_topics::kContents};
    std::vector<int> toVisit {help_topics::kContents};
    while (!toVisit.empty()) {
        const HelpTopic* topic = file.find(toVisit.back());
        toVisit.pop_back();
        for (const auto& paragraph : topic->paragraphs) {
            for (const auto& span : paragraph.spans) {
                // insert(...).second is true only the first time a number is seen, so each topic
                // is expanded once and cycles of links end the walk.
                if (span.link && reached.insert(*span.link).second)
                    toVisit.push_back(*span.link);
            }
        }
    }
    // Any topic that no chain of links from topic 0 leads to is reported by its number.
    for (const auto& topic : file.topics())
        EXPECT_TRUE(reached.contains(topic.number)) << "topic " << topic.number << " cannot be reached";
}

TEST_F(ShippedHelpFile, IsPlainTextWithCrLfLineEnds)
{
    const std::string bytes = testing::readBytes(path());
    ASSERT_FALSE(bytes.empty());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // An LF must follow a CR and a CR must precede an LF; any other byte below 0x20, or 0x7f,
        // fails. Bytes from 0x80 up pass, so the file may hold single-byte non-ASCII characters.
        // ASSERT stops at the first bad byte, giving one report instead of one per byte.
        if (byte == '\n')
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
        else if (byte == '\r')
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at byte " << i;
        else
            ASSERT_TRUE(byte >= 0x20 && byte != 0x7f) << "control character at byte " << i;
    }
}

// The parameter is a topic number taken from help_topics::kAll, each of which the program may ask
// the help window to show.
class ProgramTopic : public ShippedHelpFile, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramTopic, HasATitleAndTextAndIsLinkedFromTheContents)
{
    const HelpFile file = HelpFile::load(path());
    const HelpTopic* topic = file.find(GetParam());
    ASSERT_NE(topic, nullptr);
    EXPECT_FALSE(topic->title.empty());
    EXPECT_FALSE(topic->paragraphs.empty());
    // Topic 0 is the contents itself, so it is not required to link to itself.
    if (GetParam() == help_topics::kContents)
        return;
    bool linked = false;
    for (const auto& paragraph : file.contents().paragraphs)
        linked
            = linked || std::ranges::any_of(paragraph.spans, [&](const HelpSpan& s) { return s.link == GetParam(); });
    EXPECT_TRUE(linked);
}

INSTANTIATE_TEST_SUITE_P(HelpFile, ProgramTopic, ::testing::ValuesIn(help_topics::kAll),
                         [](const auto& c) { return "Topic" + std::to_string(c.param); });

// ---- What the text of a topic becomes ----

struct ParagraphCase {
    const char* name;
    // The lines go between "@topic 0 Contents" and a topic 1, so links to 1 resolve, and the next
    // directive ends the last paragraph of topic 0.
    std::vector<std::string> lines; // the body of topic 0; topic 1 follows
    std::vector<HelpParagraph> expected;
};

void PrintTo(const ParagraphCase& c, std::ostream* out) { *out << c.name; }

class HelpFileParagraphs : public ::testing::TestWithParam<ParagraphCase> {};

TEST_P(HelpFileParagraphs, Parse)
{
    std::vector<std::string> lines {"@topic 0 Contents"};
    lines.insert(lines.end(), GetParam().lines.begin(), GetParam().lines.end());
    // Without topic 1 the Link cases would fail the check that every link names an existing topic.
    lines.insert(lines.end(), {"@topic 1 Other", "Other text."});
    const HelpFile file = HelpFile::parse(helpText(lines));
    EXPECT_EQ(file.contents().paragraphs, GetParam().expected);
}

// Together the cases fix the text rules: lines are trimmed and joined by one blank, a blank line
// ends a paragraph, lines starting with ";" vanish even inside a paragraph, "= " makes a one-line
// heading, "* " starts an item that indented lines continue, a link may span lines and joins like
// text, and "{{" and "}}" stand for single braces.
INSTANTIATE_TEST_SUITE_P(
    HelpFile, HelpFileParagraphs,
    ::testing::Values(ParagraphCase {"LinesJoinIntoOneParagraph",
                                     {"First line", "  second line  "},
                                     {{Kind::Text, {plain("First line second line")}}}},
                      ParagraphCase {"BlankLineEndsAParagraph",
                                     {"One", "", "Two"},
                                     {{Kind::Text, {plain("One")}}, {Kind::Text, {plain("Two")}}}},
                      ParagraphCase {"RemarksAreSkipped",
                                     {"; a remark", "Text", "; another", "goes on"},
                                     {{Kind::Text, {plain("Text goes on")}}}},
                      ParagraphCase {"HeadingIsOneLine",
                                     {"= A heading", "Body text"},
                                     {{Kind::Heading, {plain("A heading")}}, {Kind::Text, {plain("Body text")}}}},
                      ParagraphCase {"IndentedLinesContinueAnItem",
                                     {"Intro", "* first", "  and more", "* second", "After"},
                                     {{Kind::Text, {plain("Intro")}},
                                      {Kind::Item, {plain("first and more")}},
                                      {Kind::Item, {plain("second")}},
                                      {Kind::Text, {plain("After")}}}},
                      ParagraphCase {"StarWithoutBlankIsText", {"*.ini files"}, {{Kind::Text, {plain("*.ini files")}}}},
                      ParagraphCase {"Link",
                                     {"See {1|the other topic} now."},
                                     {{Kind::Text, {plain("See "), link(1, "the other topic"), plain(" now.")}}}},
                      ParagraphCase {"LinkAcrossTwoLines",
                                     {"See {1|the", "other topic}."},
                                     {{Kind::Text, {plain("See "), link(1, "the other topic"), plain(".")}}}},
                      ParagraphCase {"LinkInAnItem", {"* {0|Contents}"}, {{Kind::Item, {link(0, "Contents")}}}},
                      ParagraphCase {"DoubledBracesAreBraces", {"a {{b}} c"}, {{Kind::Text, {plain("a {b} c")}}}},
                      ParagraphCase {"Windows1252BecomesUtf8",
                                     {"Caf\xe9 \x93quoted\x94"},
                                     {{Kind::Text, {plain("Caf\u00e9 \u201cquoted\u201d")}}}}),
    [](const auto& c) { return std::string(c.param.name); });

// ---- Topics, line ends and lookups ----

struct LineEndCase {
    const char* name;
    std::string lineEnd;
    // "\x1a" tests that a DOS end-of-file mark after the last line end is ignored; "More." tests a
    // last line with no line end.
    std::string tail; // after the last line end
};

void PrintTo(const LineEndCase& c, std::ostream* out) { *out << c.name; }

class HelpFileLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(HelpFileLineEnds, GiveTheSameTopics)
{
    const std::string& end = GetParam().lineEnd;
    // Counted lines: 1 signature, 2 "@topic 0", 3 "Hello", 4 "world", 5 blank, 6 "@topic 1031",
    // which is why the topic's line is expected to be 6 under every line end.
    const std::string text = "VANTREL HELP 1" + end + "@topic 0 Contents" + end + "Hello" + end + "world" + end + end
                           + "@topic 1031 Options" + end + "Choose." + end + GetParam().tail;
    const HelpFile file = HelpFile::parse(text);
    ASSERT_EQ(file.topics().size(), 2u);
    EXPECT_EQ(file.contents().title, "Contents");
    EXPECT_EQ(file.contents().paragraphs, (std::vector<HelpParagraph> {{Kind::Text, {plain("Hello world")}}}));
    ASSERT_NE(file.find(1031), nullptr);
    EXPECT_EQ(file.find(1031)->title, "Options");
    // A topic's line is the 1-based line of its @topic directive, the same count the error
    // messages use.
    EXPECT_EQ(file.find(1031)->line, 6);
}

INSTANTIATE_TEST_SUITE_P(HelpFile, HelpFileLineEnds,
                         ::testing::Values(LineEndCase {"CrLf", "\r\n", ""}, LineEndCase {"Lf", "\n", ""},
                                           LineEndCase {"DosEndOfFileMark", "\r\n", "\x1a"},
                                           LineEndCase {"NoEndOnTheLastLine", "\r\n", "More."}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(HelpFileTopics, TitleKeepsItsInnerBlanksAndTopicsKeepTheirOrder)
{
    // Extra blanks between the number and the title and at its end are dropped while the double
    // blank inside the title stays.
    const HelpFile file
        = HelpFile::parse(helpText({"@topic  1099   The  Restore dialog ", "x", "@topic 0 Contents", "y"}));
    ASSERT_EQ(file.topics().size(), 2u);
    // Topics stay in file order rather than being sorted by number, so 1099 comes before 0.
    EXPECT_EQ(file.topics()[0].number, 1099);
    EXPECT_EQ(file.topics()[0].title, "The  Restore dialog");
    EXPECT_EQ(file.topics()[1].number, 0);
    // Comparing addresses shows contents() returns the element inside topics(), not a copy.
    EXPECT_EQ(&file.contents(), &file.topics()[1]);
    EXPECT_EQ(file.find(1098), nullptr);
}

// ---- Damaged files: the error names the line ----

struct ErrorCase {
    const char* name;
    std::string text;
    // 0 means the error is not tied to a line, as for a file without topic 0.
    int line;
    const char* says;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class HelpFileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(HelpFileErrors, NameTheLine)
{
    try {
        HelpFile::parse(GetParam().text);
        // Reached only if parse returned instead of throwing.
        FAIL() << "parsed";
    } catch (const HelpFileError& error) {
        EXPECT_EQ(error.line(), GetParam().line);
        const std::string message = error.what();
        EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
        if (GetParam().line > 0) {
            EXPECT_EQ(message.rfind("line " + std::to_string(GetParam().line) + ": ", 0), 0u) << message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    HelpFile, HelpFileErrors,
    ::testing::Values(
        ErrorCase {"EmptyFile", "", 1, "does not start with"},
        ErrorCase {"OtherSignature", "VANTREL HELP 2\r\n@topic 0 C\r\nx\r\n", 1, "does not start with"},
        ErrorCase {"NoTopics", helpText({"; nothing", ""}), 3, "no topics"},
        ErrorCase {"TextBeforeTheFirstTopic", helpText({"", "Hello", "@topic 0 C", "x"}), 3, "outside a topic"},
        ErrorCase {"UnknownDirective", helpText({"@topic 0 C", "x", "@title Other"}), 4, "unknown line \"@title\""},
        ErrorCase {"TopicWithoutTitle", helpText({"@topic 0 C", "x", "@topic 5"}), 4, "a number and a title"},
        ErrorCase {"TopicWithoutNumber", helpText({"@topic"}), 2, "a number and a title"},
        ErrorCase {"TopicNumberNotANumber", helpText({"@topic 0 C", "x", "@topic 10x Title"}), 4,
                   "\"10x\" is not a number"},
        ErrorCase {"NegativeTopicNumber", helpText({"@topic -1 Title"}), 2, "is not a number"},
        ErrorCase {"TopicNumberTooHigh", helpText({"@topic 0 C", "x", "@topic 100000 Title"}), 4, "from 0 to 99999"},
        ErrorCase {"TopicTwice", helpText({"@topic 0 C", "x", "@topic 7 A", "y", "@topic 7 B", "z"}), 6,
                   "already on line 4"},
        ErrorCase {"TopicWithoutText",
                   helpText({"@topic 0 C", "x", "@topic 7 A", "; only a remark", "", "@topic 8 B", "y"}), 4,
                   "topic 7 has no text"},
        ErrorCase {"LastTopicWithoutText", helpText({"@topic 0 C", "x", "@topic 7 A"}), 4, "topic 7 has no text"},
        ErrorCase {"LinkWithoutClosingBrace", helpText({"@topic 0 C", "One line", "then {0|a link", "that never ends"}),
                   4, "no closing brace"},
        ErrorCase {"LinkWithoutBar", helpText({"@topic 0 C", "See {0 Contents}."}), 3, "a topic number and a |"},
        ErrorCase {"LinkTargetNotANumber", helpText({"@topic 0 C", "See {one|Contents}."}), 3,
                   "\"one\" is not a topic number"},
        ErrorCase {"LinkWithoutText", helpText({"@topic 0 C", "See {0| }."}), 3, "has no text"},
        ErrorCase {"BraceInsideALink", helpText({"@topic 0 C", "See {0|a {b}."}), 3, "cannot hold a brace"},
        ErrorCase {"LoneClosingBrace", helpText({"@topic 0 C", "first", "a } b"}), 4, "closing brace without a link"},
        ErrorCase {"LinkToAMissingTopic", helpText({"@topic 0 C", "x", "@topic 5 T", "", "see", "{77|nowhere}"}), 7,
                   "topic 77 names no topic"},
        ErrorCase {"ControlCharacter", helpText({"@topic 0 C", "bad\x01here"}), 3, "control character 0x01"},
        ErrorCase {"StrayCarriageReturn", "VANTREL HELP 1\r\n@topic 0 C\r\nx\ry\r\n", 3, "control character 0x0D"},
        ErrorCase {"EmptyHeading", helpText({"@topic 0 C", "x", "= "}), 4, "heading without text"},
        ErrorCase {"EmptyItem", helpText({"@topic 0 C", "* \t"}), 3, "item without text"},
        ErrorCase {"NoContents", helpText({"@topic 5 T", "x"}), 0, "no topic 0"}),
    [](const auto& c) { return std::string(c.param.name); });

// ---- Loading from disk ----

class HelpFileLoad : public ::testing::Test {
protected:
    testing::TempDir dir;
    // Only the path is set; each test decides what, if anything, exists there.
    std::filesystem::path path = dir.path() / kHelpFileName;
};

TEST_F(HelpFileLoad, ReadsTheFile)
{
    testing::writeBytes(path, helpText({"@topic 0 Contents", "Hello."}));
    EXPECT_EQ(HelpFile::load(path).contents().title, "Contents");
}

TEST_F(HelpFileLoad, MissingFileSaysSo)
{
    try {
        HelpFile::load(path);
        FAIL() << "loaded";
    } catch (const HelpFileError& error) {
        EXPECT_EQ(error.line(), 0);
        EXPECT_EQ(std::string(error.what()), "The help file " + path.string() + " cannot be read: File not found.");
    }
}

TEST_F(HelpFileLoad, FolderInsteadOfAFileCannotBeRead)
{
    // A folder at the help file's path makes the read fail without the path being missing.
    std::filesystem::create_directory(path);
    try {
        HelpFile::load(path);
        FAIL() << "loaded";
    } catch (const HelpFileError& error) {
        // Only the path and "cannot be read" are checked; the reason after them is left open.
        EXPECT_NE(std::string(error.what()).find(path.string() + " cannot be read"), std::string::npos) << error.what();
    }
}

TEST_F(HelpFileLoad, DamagedFileNamesTheFileAndTheLine)
{
    testing::writeBytes(path, helpText({"@topic 0 Contents", "{0|open"}));
    try {
        HelpFile::load(path);
        FAIL() << "loaded";
    } catch (const HelpFileError& error) {
        EXPECT_EQ(error.line(), 3);
        EXPECT_EQ(std::string(error.what()),
                  "The help file " + path.string() + " is damaged: line 3: a link has no closing brace.");
    }
}

} // namespace
} // namespace vantrel::mainwindow
