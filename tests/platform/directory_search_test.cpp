/*
 * Tests the directory search that lists host folder entries for DOS patterns: findFirst gives a
 * result object or nullptr, and next steps through the further matches. Matching ignores case,
 * entries keep their on-disk names, no 8.3 alias is given, and a filter can narrow the results to
 * plain files.
 */
#include "platform/file_attributes.h"
#include "platform/hosted_directory_search.h"
#include "support/test_machine.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::TestMachine;

namespace {

class HostedSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.put("WINDOWS/WIN.INI");
        m.put("WINDOWS/System.ini");
        m.put("WINDOWS/SYSTEM.DAT");
        m.put("WINDOWS/notes");
        // A folder named like an .ini file checks that patterns match folders too and that
        // PlainFilesOnly drops them.
        fs::create_directories(m.driveC() / "WINDOWS" / "Favorites.ini.d");
        m.files().setAttributes("C:\\WINDOWS\\SYSTEM.DAT", attributes::Hidden | attributes::System);
        m.put("Restore.ini");
    }

    // Gathers every long name that findFirst and next yield and sorts them, since host folders
    // list entries in no fixed order; an empty vector means findFirst found nothing.
    std::vector<std::string> names(std::string_view pattern, SearchFilter filter = SearchFilter::AnyEntry)
    {
        std::vector<std::string> found;
        if (auto results = search.findFirst(pattern, filter)) {
            do {
                found.push_back(results->current().longName);
                EXPECT_EQ(results->current().alias, "") << "the host keeps no 8.3 aliases";
            } while (results->next());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    TestMachine m;
    // Declared after m so that m is built before the search takes its machine.
    HostedDirectorySearch search {m.machine()};
};

TEST_F(HostedSearch, MatchesPatternsWithoutRegardToCase)
{
    EXPECT_EQ(names("C:\\windows\\*.INI"), (std::vector<std::string> {"System.ini", "WIN.INI"}));
    // *.ini.* needs .ini followed by another dot, which only the folder name has.
    EXPECT_EQ(names("C:\\windows\\*.ini.*"), std::vector<std::string> {"Favorites.ini.d"});
    EXPECT_EQ(names("C:\\WINDOWS\\*.*"),
              (std::vector<std::string> {"Favorites.ini.d", "SYSTEM.DAT", "System.ini", "WIN.INI", "notes"}));
    EXPECT_EQ(names("C:\\WINDOWS\\s*"), (std::vector<std::string> {"SYSTEM.DAT", "System.ini"}));
}

TEST_F(HostedSearch, APlainNameGivesTheEntrysOwnName)
{
    EXPECT_EQ(names("c:\\windows"), std::vector<std::string> {"WINDOWS"});
    EXPECT_EQ(names("C:\\WINDOWS\\win.ini"), std::vector<std::string> {"WIN.INI"});
    const auto found = search.findFirst("C:\\WINDOWS\\SYSTEM.DAT");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->current().attributes, attributes::Hidden | attributes::System);
}

TEST_F(HostedSearch, PlainFilesOnlyLeavesOutFoldersHiddenAndSystem)
{
    EXPECT_EQ(names("C:\\WINDOWS\\*.*", SearchFilter::PlainFilesOnly),
              (std::vector<std::string> {"System.ini", "WIN.INI", "notes"}));
    EXPECT_EQ(names("C:\\WINDOWS\\SYSTEM.DAT", SearchFilter::PlainFilesOnly), std::vector<std::string> {});
    EXPECT_EQ(names("C:\\WINDOWS", SearchFilter::PlainFilesOnly), std::vector<std::string> {});
    // A relative name is searched in the current directory, here C:\.
    EXPECT_EQ(names("Restore.ini", SearchFilter::PlainFilesOnly), std::vector<std::string> {"Restore.ini"});
}

TEST_F(HostedSearch, FindsNothingWhereWindowsFindsNothing)
{
    // A trailing backslash, a bare root, the . and .. entries, and a missing folder, drive or file
    // all give nullptr rather than an empty result.
    for (const char* path : {"C:\\WINDOWS\\*.bak", "C:\\WINDOWS\\", "C:\\", "C:\\NoFolder\\*.*", "Q:\\*.*",
                             "C:\\WINDOWS\\.", "C:\\WINDOWS\\..", "C:\\missing.txt"}) {
        EXPECT_EQ(search.findFirst(path), nullptr) << path;
    }
}

TEST_F(HostedSearch, RelativeNamesSearchTheCurrentDirectory)
{
    m.machine().changeDirectory("C:\\WINDOWS");
    EXPECT_EQ(names("*.ini"), (std::vector<std::string> {"System.ini", "WIN.INI"}));
    // C:win.ini is relative to C:'s current directory.
    EXPECT_EQ(names("C:win.ini"), std::vector<std::string> {"WIN.INI"});
}

TEST_F(HostedSearch, FindsInALargeFolder)
{
    const fs::path big = m.driveC() / "big";
    fs::create_directories(big);
    for (int i = 0; i < 3000; ++i)
        vantrel::testing::writeBytes(big / ("file" + std::to_string(i) + ".txt"), "");
    EXPECT_EQ(names("C:\\BIG\\FILE2999.TXT"), std::vector<std::string> {"file2999.txt"});
    EXPECT_EQ(names("C:\\big\\file29??.txt").size(), 100u);
}

} // namespace
