/*
 * Tests GetFirstSection and ShortPathNames, which turns a long path into its short form one
 * component at a time. Each component is looked up with the directory search under the short path
 * built so far, and the entry's alias is appended, or its long name when it has none. A malformed
 * path or a missing entry gives an empty result, and a faulty entry or a failing search also shows
 * one box titled after the failing procedure. The fake search records every query and can be made
 * to fail; the hosted search runs against a TestMachine whose entries have no aliases.
 */
#include "platform/file_attributes.h"
#include "platform/hosted_directory_search.h"
#include "services/short_names.h"
#include "support/fake_directory_search.h"
#include "kit/scripted_message_boxes.h"
#include "support/test_machine.h"

#include <gtest/gtest.h>

using namespace vantrel::services;
using vantrel::platform::FoundEntry;
using vantrel::testing::FakeDirectorySearch;
using vantrel::testing::ScriptedMessageBoxes;
using vantrel::testing::TestMachine;

namespace {

struct SectionCase {
    const char* text;
    const char* delimiter;
    const char* expected;
};

class FirstSection : public ::testing::TestWithParam<SectionCase> {};

// The result is the text before the first delimiter, or all of it when the delimiter is absent;
// the delimiter may be several characters, as ", " shows.
TEST_P(FirstSection, CutsAtTheFirstDelimiter)
{
    EXPECT_EQ(GetFirstSection(GetParam().text, GetParam().delimiter), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FirstSection,
                         ::testing::Values(SectionCase {"bookmark.htm", "\\", "bookmark.htm"},
                                           SectionCase {"Netscape\\bookmark.htm", "\\", "Netscape"},
                                           SectionCase {"\\WINDOWS", "\\", ""}, SectionCase {"", "\\", ""},
                                           SectionCase {"a, b, c", ", ", "a"}));

struct ConversionCase {
    const char* input;
    const char* expected;
};

// The disk of the conversion table: WINDOWS with no separate short name,
// Program Files with the alias PROGRA~1, Netscape and bookmark.htm below it.
class ShortNamesWithAliases : public ::testing::TestWithParam<ConversionCase> {
protected:
    // Entries are filed under the folder they are found in, and the folder below Program Files is
    // filed under C:\PROGRA~1 because lookups go through the short names found so far.
    void SetUp() override
    {
        search.add("C:", {"WINDOWS", "", vantrel::platform::attributes::Directory});
        search.add("C:", {"Program Files", "PROGRA~1", vantrel::platform::attributes::Directory});
        search.add("C:\\PROGRA~1", {"Netscape", "", vantrel::platform::attributes::Directory});
        search.add("C:\\PROGRA~1\\Netscape", {"bookmark.htm", "", 0});
        search.add("C:\\WINDOWS", {"SYSTEM.INI", "", 0});
        search.add("C:\\WINDOWS", {"WIN.INI", "", 0});
    }
    FakeDirectorySearch search;
    ScriptedMessageBoxes boxes;
    ShortPathNames names {search, boxes};
};

// No row shows a box: a malformed path or a missing entry gives "" silently.
TEST_P(ShortNamesWithAliases, ConvertEachComponent)
{
    EXPECT_EQ(names.GetShortNameFromLongName(GetParam().input), GetParam().expected) << GetParam().input;
    EXPECT_TRUE(boxes.asked().empty());
}

// For "C:\Program Files\Netscape\bookmark.htm", C: is kept, Program Files is found under C: with
// the alias PROGRA~1, the next folder is found under C:\PROGRA~1, and the file under that. A path
// without a drive and separator, a doubled separator or a missing entry gives "". The drive keeps
// its case, each found component takes the entry's spelling, and a wildcard takes the first match.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortNamesWithAliases,
    ::testing::Values(
        ConversionCase {"", ""}, ConversionCase {"C:", ""}, ConversionCase {"WINDOWS", ""},
        ConversionCase {"C:\\", "C:"}, ConversionCase {"C:\\WINDOWS", "C:\\WINDOWS"},
        ConversionCase {"C:\\WINDOWS\\", "C:\\WINDOWS"}, ConversionCase {"c:\\windows", "c:\\WINDOWS"},
        ConversionCase {"C:\\Program Files\\Netscape\\bookmark.htm", "C:\\PROGRA~1\\Netscape\\bookmark.htm"},
        ConversionCase {"C:\\Program Files\\Missing\\bookmark.htm", ""},
        ConversionCase {"C:\\WINDOWS\\*.ini", "C:\\WINDOWS\\SYSTEM.INI"}, ConversionCase {"C:\\\\WINDOWS", ""},
        // "/" separates as "\" does; the result has "\" alone.
        ConversionCase {"C:\\WINDOWS/WIN.INI", "C:\\WINDOWS\\WIN.INI"},
        ConversionCase {"C:/Program Files/Netscape/bookmark.htm", "C:\\PROGRA~1\\Netscape\\bookmark.htm"},
        ConversionCase {"C:\\Program Files/Netscape\\bookmark.htm", "C:\\PROGRA~1\\Netscape\\bookmark.htm"},
        ConversionCase {"C:/WINDOWS/", "C:\\WINDOWS"}, ConversionCase {"C:/", "C:"},
        ConversionCase {"C:\\/WINDOWS", ""}));

TEST_F(ShortNamesWithAliases, EitherSeparatorEndsAComponent)
{
    EXPECT_EQ(names.GetShortNameFromLongName("C:\\Program Files/Netscape"), "C:\\PROGRA~1\\Netscape");
    // The second query already goes through PROGRA~1, and the drive is never queried on its own.
    EXPECT_EQ(search.queries(), (std::vector<std::string> {"C:\\Program Files", "C:\\PROGRA~1\\Netscape"}));
}

TEST_F(ShortNamesWithAliases, LooksUpEachComponentThroughTheShortNamesSoFar)
{
    EXPECT_EQ(names.GetShortNameFromLongName("C:\\Program Files\\Missing\\bookmark.htm"), "");
    // Lookups stop at the first missing component, so bookmark.htm is never queried.
    EXPECT_EQ(search.queries(), (std::vector<std::string> {"C:\\Program Files", "C:\\PROGRA~1\\Missing"}));
}

TEST_F(ShortNamesWithAliases, TheDriveIsNeverLookedUpAndATrailingSeparatorCausesNoLookup)
{
    EXPECT_EQ(names.GetShortNameFromLongName("C:\\WINDOWS\\"), "C:\\WINDOWS");
    EXPECT_EQ(search.queries(), std::vector<std::string> {"C:\\WINDOWS"});
}

TEST_F(ShortNamesWithAliases, ASectionIsTheAliasOrTheLongName)
{
    // GetShortNameSection looks up one full path and returns only that entry's alias, its long
    // name when the alias is empty, or "" with no box when nothing is found.
    EXPECT_EQ(names.GetShortNameSection("C:\\Program Files"), "PROGRA~1");
    EXPECT_EQ(names.GetShortNameSection("C:\\WINDOWS"), "WINDOWS");
    EXPECT_EQ(names.GetShortNameSection("C:\\Nothing"), "");
}

TEST(ShortNameFailures, AnEntryTheDiskDoesNotReportNormallyShowsOneBox)
{
    FakeDirectorySearch search;
    ScriptedMessageBoxes boxes;
    search.add("C:", {std::string(300, 'x'), "", 0}); // no NUL inside the 260-character field
    ShortPathNames names(search, boxes);

    // The error is reported once, by GetShortNameSection with number 52, and the outer conversion
    // then returns "" without a box of its own.
    EXPECT_EQ(names.GetShortNameFromLongName("C:\\xxx*"), "");
    ASSERT_EQ(boxes.asked().size(), 1u) << "the outer conversion shows no second box";
    MessageBoxRequest expected;
    expected.text = "Error: 52, Bad file name or number";
    expected.title = "GetShortNameSection_Err";
    EXPECT_EQ(boxes.asked()[0], expected);
}

TEST(ShortNameFailures, AnOverlongAliasIsAFailureToo)
{
    FakeDirectorySearch search;
    ScriptedMessageBoxes boxes;
    // An alias longer than the search should report is refused like a bad entry, with one box
    // titled GetShortNameSection_Err.
    search.add("C:", {"Long Folder Name", "LONGFO~1.TOOLONG", 0});
    ShortPathNames names(search, boxes);
    EXPECT_EQ(names.GetShortNameSection("C:\\Long Folder Name"), "");
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].title, "GetShortNameSection_Err");
}

TEST(ShortNameFailures, AFailingSearchIsReportedWithItsNumber)
{
    FakeDirectorySearch search;
    ScriptedMessageBoxes boxes;
    // Every query fails with 57; the box pairs that number with its description and has an Ok
    // button and no icon.
    search.failWith(57);
    ShortPathNames names(search, boxes);
    EXPECT_EQ(names.GetShortNameFromLongName("C:\\WINDOWS\\win.ini"), "");
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].text, "Error: 57, Device I/O error");
    EXPECT_EQ(boxes.asked()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(boxes.asked()[0].icon, MessageIcon::None);
}

// The same rows on a real hosted machine, where no entry has an alias: each
// component comes back as the entry's stored long name.
class ShortNamesOnAHostedMachine : public ::testing::TestWithParam<ConversionCase> {
protected:
    // Only files are put, and the folders holding them exist as well, as the C:\WINDOWS rows show.
    void SetUp() override
    {
        m.put("WINDOWS/win.ini");
        m.put("Program Files/Netscape/bookmark.htm");
    }
    TestMachine m;
    // Declared after m, so the machine exists when the search is built on it.
    vantrel::platform::HostedDirectorySearch search {m.machine()};
    ScriptedMessageBoxes boxes;
    ShortPathNames names {search, boxes};
};

TEST_P(ShortNamesOnAHostedMachine, FallBackToTheLongNames)
{
    EXPECT_EQ(names.GetShortNameFromLongName(GetParam().input), GetParam().expected) << GetParam().input;
    EXPECT_TRUE(boxes.asked().empty());
}

// Names match regardless of case, and each component takes the stored spelling. A relative path
// keeps its first segment as written and searches the rest from the current directory, and an
// unknown drive gives "".
INSTANTIATE_TEST_SUITE_P(
    Table, ShortNamesOnAHostedMachine,
    ::testing::Values(
        ConversionCase {"", ""}, ConversionCase {"C:", ""}, ConversionCase {"WINDOWS", ""},
        ConversionCase {"C:\\", "C:"}, ConversionCase {"C:\\WINDOWS", "C:\\WINDOWS"},
        ConversionCase {"C:\\WINDOWS\\", "C:\\WINDOWS"}, ConversionCase {"c:\\windows", "c:\\WINDOWS"},
        ConversionCase {"C:\\Program Files\\Netscape\\bookmark.htm", "C:\\Program Files\\Netscape\\bookmark.htm"},
        ConversionCase {"c:\\PROGRAM FILES\\netscape\\BOOKMARK.HTM", "c:\\Program Files\\Netscape\\bookmark.htm"},
        ConversionCase {"C:\\Program Files\\Missing\\bookmark.htm", ""},
        ConversionCase {"C:\\WINDOWS\\*.ini", "C:\\WINDOWS\\win.ini"}, ConversionCase {"C:\\\\WINDOWS", ""},
        // Never the file the drive's root holds under the last name.
        ConversionCase {"C:\\WINDOWS/WIN.INI", "C:\\WINDOWS\\win.ini"},
        ConversionCase {"c:/windows/win.ini", "c:\\WINDOWS\\win.ini"},
        // A relative path: the first segment stays as written,
        // the rest is searched from the current directory.
        ConversionCase {"windows\\WIN.INI", "windows\\win.ini"}, ConversionCase {"windows/WIN.INI", "windows\\win.ini"},
        ConversionCase {"Q:\\WINDOWS", ""}));

} // namespace
