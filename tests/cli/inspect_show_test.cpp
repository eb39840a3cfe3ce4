/*
 * Tests of the show command on the Inspect fixture. Each test sets the fixture state, saves a
 * slot, then runs show in the text form and in the json form and compares lines or document
 * fields. The text form gives a header, one row per catalogue item with its number, caption, saved
 * state and file, then the favorites folder, the bookmark file and the user files, with "none"
 * where there is nothing. A table of cases covers each way a slot cannot be shown, and all of them
 * must fail the same way in both forms.
 */
#include "inspect_fixture.h"

#include <gmock/gmock.h>

using namespace vantrel;
using namespace vantrel::testing::inspect_tests;
using vantrel::testing::readBytes;
using vantrel::testing::writeBytes;
using ::testing::Contains;

namespace {

TEST_F(Inspect, ShowListsWhatTheManifestHolds)
{
    // Items are numbered from 1 but saveItems is indexed from 0, so each index is the number minus
    // one; these settings must come before saveSlot, which records the state as it stands.
    state().saveItems[catalogue::kBookmarkItem - 1] = 1;
    state().saveItems[catalogue::kFavoritesItem - 1] = 1;
    state().saveItems[3 - 1] = 0; // Control.ini
    state().userFiles.add("C:\\My Documents\\Todo.txt");
    saveSlot(3, "Office97");

    const Outcome plain = show(3);
    EXPECT_EQ(plain.exitCode, cli::kExitDone);
    EXPECT_EQ(plain.err, "");
    const auto lines = plain.outLines();
    // The checks below use fixed line positions, so any header or item row added before them
    // shifts every index that follows.
    ASSERT_GE(lines.size(), 21u) << plain.out;
    EXPECT_EQ(lines[0], "Configuration 3: Office97");
    EXPECT_EQ(lines[1], "Date: 1997-09-08");
    EXPECT_EQ(lines[2], "Windows directory: C:\\WINDOWS");
    EXPECT_EQ(lines[3], "Items:");
    EXPECT_EQ(lines[4], "   1  Autoexec.bat                      saved      C:\\autoexec.bat");
    // The saved column is 11 wide: "saved" is padded with six blanks and "not saved" with two, so
    // the file paths start in the same column.
    EXPECT_EQ(lines[6], "   3  Control.ini                       not saved  C:\\WINDOWS\\control.ini");
    EXPECT_EQ(lines[13], "  10  Netscape Navigator Bookmarks 3.x  saved      "
                         "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm");
    EXPECT_EQ(lines[14], "  11  Microsoft Internet Favorites 3.x  saved      C:\\WINDOWS\\Favorites");
    EXPECT_EQ(lines[17], "Favorites folder: C:\\WINDOWS\\Favorites");
    EXPECT_EQ(lines[18], "Bookmark file: C:\\Program Files\\Netscape\\Navigator\\bookmark.htm");
    EXPECT_EQ(lines[19], "User files:");
    EXPECT_EQ(lines[20], "  C:\\My Documents\\Todo.txt");

    const Outcome json = show(3, true);
    EXPECT_EQ(json.exitCode, cli::kExitDone);
    const auto document = json.json();
    EXPECT_EQ(document["slot"], 3);
    EXPECT_EQ(document["description"], "Office97");
    EXPECT_EQ(document["date"], "1997-09-08");
    EXPECT_EQ(document["windowsDirectory"], "C:\\WINDOWS");
    EXPECT_EQ(document["favoritesFolder"], "C:\\WINDOWS\\Favorites");
    EXPECT_EQ(document["bookmarkFile"], "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm");
    EXPECT_EQ(document["userFiles"], nlohmann::json::array({"C:\\My Documents\\Todo.txt"}));
    // The json items array holds every catalogue item, saved or not, so item number n is always at
    // index n - 1.
    ASSERT_EQ(document["items"].size(), catalogue::kItemCount);
    for (const auto& item : catalogue::itemTable()) {
        const auto& shown = document["items"][static_cast<std::size_t>(item.number - 1)];
        EXPECT_EQ(shown["number"], item.number);
        EXPECT_EQ(shown["name"], std::string(item.caption));
        // Each saved flag must match the saveItems value the slot was saved from, including the
        // item 3 that was switched off above.
        EXPECT_EQ(shown["saved"], state().saveItems[static_cast<std::size_t>(item.number - 1)] != 0) << item.caption;
    }
    EXPECT_EQ(document["items"][0]["file"], "C:\\autoexec.bat");
    EXPECT_EQ(document["items"][8]["file"], "C:\\WINDOWS\\win.ini");
}

// A slot saved without the favorites or bookmark items says "none" in text and null in json for
// each missing part.
TEST_F(Inspect, ShowOfAConfigurationWithoutBrowserItemsSaysNone)
{
    saveSlot(1, "Plain");
    const auto lines = show(1).outLines();
    EXPECT_THAT(lines, Contains("Favorites folder: none"));
    EXPECT_THAT(lines, Contains("Bookmark file: none"));
    EXPECT_THAT(lines, Contains("User files: none"));
    const auto document = show(1, true).json();
    EXPECT_TRUE(document["favoritesFolder"].is_null());
    EXPECT_TRUE(document["bookmarkFile"].is_null());
    // The favorites item is left unset before this save, so json reports it as not saved even
    // though the item still appears in the array.
    EXPECT_EQ(document["items"][catalogue::kFavoritesItem - 1]["saved"], false);
}

// What cannot be shown is one line on the error stream and exit 1, in both
// forms; nothing goes to the output.
struct UnreadableCase {
    const char* name;
    int slot;
    // A case for a slot other than 1 never touches the manifest, because only slot 1 is saved.
    std::size_t manifestLine; // 0: the manifest is deleted; otherwise replaced by `text`
    const char* text;
    // The exact error line without its newline; the test adds "\n" before comparing.
    const char* fault;
};

// Combines the Inspect fixture with the case table, so every case starts from a fresh fixture.
class ShowUnreadable : public Inspect, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(ShowUnreadable, IsOneLineAndExit1)
{
    const auto& c = GetParam();
    state().userFiles.add("C:\\My Documents\\Todo.txt");
    saveSlot(1, "Office97");
    // Slot 1 is the only slot saved. The FreeSlot case asks for slot 2, which stays free, and
    // setManifestLine changes only Config1.ini.
    if (c.slot == 1) {
        if (c.manifestLine == 0)
            fs::remove(program("Config1.ini"));
        else
            setManifestLine(1, c.manifestLine, c.text);
    }
    // The json form also reports on the error stream and prints no document, so both passes expect
    // the same exit code, output and error line.
    for (const bool json : {false, true}) {
        const Outcome outcome = show(c.slot, json);
        EXPECT_EQ(outcome.exitCode, cli::kExitFault);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, std::string(c.fault) + "\n");
    }
    // A failed show must open no dialog box.
    EXPECT_EQ(fixture.boxes().asked().size(), 0u) << "the command asks nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShowUnreadable,
    ::testing::Values(UnreadableCase {"FreeSlot", 2, 0, "", "Configuration 2 is not saved"},
                      UnreadableCase {"ManifestMissing", 1, 0, "", "Config1.ini is missing"},
                      UnreadableCase {"HostWindowsDirectory", 1, 2, "/etc",
                                      "Config1.ini is damaged: The Windows directory is no folder on this machine"},
                      UnreadableCase {"UserFileOnAnotherDrive", 1, 18, "Q:\\secret.txt",
                                      "Config1.ini is damaged: The user file on line 18 is no file on this machine"},
                      UnreadableCase {"ItemValueNoNumber", 1, 3, "yes",
                                      "Config1.ini is damaged: The entry for Autoexec.bat is not 0, 1 or 2"}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
