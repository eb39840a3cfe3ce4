#include "archivers/zip_expansion.h"
#include "platform/file_attributes.h"
#include "support/test_machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace vantrel::archivers;
using namespace vantrel::platform;
using ::testing::HasSubstr;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;
using Names = std::vector<std::string>;

namespace {

// C:\temp\vantrel as the save leaves it, and a favorites folder.
class Expansion : public ::testing::Test {
protected:
    Expansion()
    {
        for (const char* name : {"WIN.INI", "system.ini", "README", "autoexec.bat"})
            m.put(std::string("temp/vantrel/") + name);
        writeHostAttributes(m.put("temp/vantrel/MSDOS.SYS"),
                            attributes::ReadOnly | attributes::Hidden | attributes::System);
        writeHostAttributes(m.put("temp/vantrel/hidden.txt"), attributes::Hidden);
        m.put("temp/vantrel/sub/inner.txt");

        m.put("WINDOWS/Favorites/News.url");
        m.put("WINDOWS/Favorites/Links/Site.url");
        writeHostAttributes(m.put("WINDOWS/Favorites/desktop.ini"), attributes::Hidden);
        m.put("WINDOWS/Favorites/Secret/inside.url");
        writeHostAttributes(m.driveC() / "WINDOWS" / "Favorites" / "Secret", attributes::Hidden);
        fs::create_directories(m.driveC() / "WINDOWS" / "Favorites" / "Empty");
    }

    std::vector<DriveNames> expand(const Names& args, ExpansionRules rules)
    {
        return expandZipArguments(m.machine(), args, rules, warnings);
    }

    fs::path c() const { return m.root() / "dosdevices" / "c:"; }

    TestMachine m;
    std::ostringstream warnings;
};

struct ExpansionCase {
    const char* name;
    Names args;
    ExpansionRules rules;
    Names expected; // on drive C:
};

class ExpandsAsDos : public Expansion, public ::testing::WithParamInterface<ExpansionCase> {};

TEST_P(ExpandsAsDos, OnDriveC)
{
    const auto& c = GetParam();
    const auto drives = expand(c.args, c.rules);
    EXPECT_EQ(warnings.str(), "");
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].root, this->c());
    EXPECT_EQ(drives[0].names, c.expected);
}

constexpr ExpansionRules kPlain {};
constexpr ExpansionRules kSystem {.recurse = false, .systemFiles = true};
constexpr ExpansionRules kRecurse {.recurse = true, .systemFiles = false};
constexpr ExpansionRules kBoth {.recurse = true, .systemFiles = true};

INSTANTIATE_TEST_SUITE_P(
    Table, ExpandsAsDos,
    ::testing::Values(
        ExpansionCase {"StarDotStarTakesPlainFilesOnly",
                       {"c:\\temp\\vantrel\\*.*"},
                       kPlain,
                       {"temp/vantrel/README", "temp/vantrel/WIN.INI", "temp/vantrel/autoexec.bat",
                        "temp/vantrel/system.ini"}},
        ExpansionCase {"StarDotStarWithSystemFilesTakesHiddenAndSystemToo",
                       {"c:\\temp\\vantrel\\*.*"},
                       kSystem,
                       {"temp/vantrel/MSDOS.SYS", "temp/vantrel/README", "temp/vantrel/WIN.INI",
                        "temp/vantrel/autoexec.bat", "temp/vantrel/hidden.txt", "temp/vantrel/system.ini"}},
        ExpansionCase {"PatternIgnoresCase",
                       {"C:\\TEMP\\VANTREL\\*.ini"},
                       kPlain,
                       {"temp/vantrel/WIN.INI", "temp/vantrel/system.ini"}},
        ExpansionCase {"TrailingDotTakesNamesWithoutOne", {"c:\\temp\\vantrel\\*."}, kPlain, {"temp/vantrel/README"}},
        ExpansionCase {"QuestionMarkIsOneCharacter", {"c:\\temp\\vantrel\\win.in?"}, kPlain, {"temp/vantrel/WIN.INI"}},
        ExpansionCase {"WildcardWithRecurseTakesFolders",
                       {"c:\\temp\\vantrel\\s*"},
                       kRecurse,
                       {"temp/vantrel/sub", "temp/vantrel/sub/inner.txt", "temp/vantrel/system.ini"}},
        ExpansionCase {"NamedHiddenFileIsTaken", {"C:\\temp\\vantrel\\msdos.sys"}, kPlain, {"temp/vantrel/MSDOS.SYS"}},
        ExpansionCase {"FolderWithoutRecurseIsItsEntryOnly", {"C:\\WINDOWS\\Favorites"}, kPlain, {"WINDOWS/Favorites"}},
        ExpansionCase {"FolderWithRecurseLeavesHiddenEntriesOut",
                       {"C:\\windows\\favorites"},
                       kRecurse,
                       {"WINDOWS/Favorites", "WINDOWS/Favorites/Empty", "WINDOWS/Favorites/Links",
                        "WINDOWS/Favorites/Links/Site.url", "WINDOWS/Favorites/News.url"}},
        ExpansionCase {"FolderWithRecurseAndSystemFilesTakesAll",
                       {"C:\\WINDOWS\\Favorites\\"},
                       kBoth,
                       {"WINDOWS/Favorites", "WINDOWS/Favorites/Empty", "WINDOWS/Favorites/Links",
                        "WINDOWS/Favorites/Links/Site.url", "WINDOWS/Favorites/News.url",
                        "WINDOWS/Favorites/Secret", "WINDOWS/Favorites/Secret/inside.url",
                        "WINDOWS/Favorites/desktop.ini"}},
        ExpansionCase {"DriveRootHasNoEntryOfItsOwn",
                       {"C:\\WINDOWS\\Favorites\\..\\..\\"},
                       kRecurse,
                       {"WINDOWS", "WINDOWS/Favorites", "WINDOWS/Favorites/Empty", "WINDOWS/Favorites/Links",
                        "WINDOWS/Favorites/Links/Site.url", "WINDOWS/Favorites/News.url", "temp", "temp/vantrel",
                        "temp/vantrel/README", "temp/vantrel/WIN.INI", "temp/vantrel/autoexec.bat",
                        "temp/vantrel/sub", "temp/vantrel/sub/inner.txt", "temp/vantrel/system.ini"}},
        ExpansionCase {"ANameTwiceIsListedOnce",
                       {"c:\\temp\\vantrel\\win.ini", "C:\\TEMP\\vantrel\\*.ini"},
                       kPlain,
                       {"temp/vantrel/WIN.INI", "temp/vantrel/system.ini"}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(Expansion, RelativeNamesStartInTheCurrentFolderButKeepTheirPathFromTheRoot)
{
    m.machine().changeDirectory("C:\\temp");
    const auto drives = expand({"vantrel\\win.ini"}, kPlain);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].names, Names {"temp/vantrel/WIN.INI"});
}

TEST_F(Expansion, EachDriveGetsItsOwnListInTheOrderNamed)
{
    const fs::path d = m.addDrive('d');
    writeBytes(d / "data" / "notes.txt", "x");
    const auto drives = expand({"D:\\DATA\\*.*", "C:\\autoexec.bat", "c:\\temp\\vantrel\\readme"}, kPlain);
    EXPECT_EQ(drives, (std::vector<DriveNames> {{m.root() / "dosdevices" / "d:", {"data/notes.txt"}},
                                                {c(), {"temp/vantrel/README"}}}));
    EXPECT_EQ(warnings.str(), "zip warning: name not matched: C:\\autoexec.bat\n");
}

TEST_F(Expansion, WarnsOfEveryArgumentThatMatchesNothing)
{
    const auto drives =
        expand({"c:\\temp\\vantrel\\*.doc", "C:\\nowhere\\*.*", "Q:\\x.txt", "c:\\temp\\vantrel\\sub\\"}, kPlain);
    EXPECT_EQ(drives, (std::vector<DriveNames> {{c(), {"temp/vantrel/sub"}}}));
    EXPECT_EQ(warnings.str(), "zip warning: name not matched: c:\\temp\\vantrel\\*.doc\n"
                              "zip warning: name not matched: C:\\nowhere\\*.*\n"
                              "zip warning: name not matched: Q:\\x.txt\n");
}

TEST_F(Expansion, LeavesOutANameWithALineBreakWithAWarning)
{
    m.put("temp/vantrel/two\nlines.txt");
    m.put("temp/vantrel/return\r");
    const auto drives = expand({"c:\\temp\\vantrel\\*.txt", "c:\\temp\\vantrel\\ret*"}, kPlain);
    EXPECT_EQ(drives, std::vector<DriveNames> {});
    EXPECT_THAT(warnings.str(), HasSubstr("two\nlines.txt"));
    EXPECT_THAT(warnings.str(), HasSubstr("return\r"));
}

TEST_F(Expansion, AFolderLinkBackUpTheTreeStopsWhereItWouldComeRound)
{
    fs::create_directory_symlink("..", m.driveC() / "WINDOWS" / "Favorites" / "Links" / "Up");
    const auto drives = expand({"C:\\WINDOWS\\Favorites\\Links"}, kRecurse);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].names, (Names {"WINDOWS/Favorites/Links", "WINDOWS/Favorites/Links/Site.url",
                                       "WINDOWS/Favorites/Links/Up", "WINDOWS/Favorites/Links/Up/Empty",
                                       "WINDOWS/Favorites/Links/Up/News.url"}));
}

} // namespace
