/*
 * Tests WriteManifest, which stores the selected slot as ConfigN.ini in the program folder, and
 * LoadManifest, which reads that file back into the restore part of CatalogueData. The file holds
 * the description, the Windows directory, thirteen item values, a favorites line, a bookmark line
 * and then the user file lines. Write tests cover the line format, disk names and aliases, the
 * choice of file, and failures that must leave the old file whole. Load tests cover what reaches
 * the dialog, the boxes shown for a missing, damaged or out-of-machine file, and what each answer
 * changes. A round trip and a rebuild of the settings tie writing and loading together.
 */
#include "catalogue/manifest.h"

#include "catalogue/catalogue.h"
#include "kit/temp_dir.h"
#include "platform/file_attributes.h"
#include "support/error_number.h"
#include "support/fake_directory_search.h"
#include "support/program_fixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::catalogue;
using vantrel::platform::FoundEntry;
using vantrel::services::DefaultButton;
using vantrel::services::MessageAnswer;
using vantrel::services::MessageBoxRequest;
using vantrel::services::MessageButtons;
using vantrel::services::MessageIcon;
using vantrel::testing::errorOf;
using vantrel::testing::FakeDirectorySearch;
using vantrel::testing::FaultyFileSystem;
using vantrel::testing::ProgramFixture;
using vantrel::testing::readBytes;
using vantrel::testing::writeBytes;

namespace {

using Values = std::array<int, kItemCount>;

// The notice a load shows with only an OK button and no icon, as for a saved browser item whose
// path line is empty.
MessageBoxRequest okBox(std::string text)
{
    return {std::move(text), MessageButtons::Ok, MessageIcon::None, DefaultButton::First, "Vantrel"};
}

// The question asked about an unusable manifest. The second button, No, is the default, so a box
// left unanswered declines.
MessageBoxRequest warning(std::string text)
{
    return {std::move(text), MessageButtons::YesNo, MessageIcon::Critical, DefaultButton::Second, "Warning"};
}

// Puts CR LF after every field, the last one included, as the writer ends each line.
std::string lines(const std::vector<std::string>& fields)
{
    std::string text;
    for (const auto& field : fields)
        text += field + "\r\n";
    return text;
}

const std::string kWindows = "C:\\WIN95";

// Items 10 and 11, the bookmark and the favorites, default to 0 and every other item to 1,
// matching what initialData saves.
const std::vector<std::string> kDefaultItems
    = {" 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 0 ", " 0 ", " 1 ", " 1 "};

// Replaces item lines by their 1-based number: {{5, " x "}} changes index 4.
std::vector<std::string> itemsWith(std::vector<std::pair<int, std::string>> changes,
                                   std::vector<std::string> items = kDefaultItems)
{
    for (auto& [number, value] : changes)
        items[static_cast<std::size_t>(number - 1)] = std::move(value);
    return items;
}

// A manifest: description, Windows directory, item lines, the two browser
// lines and the user file lines.
std::string manifest(const std::string& description, const std::vector<std::string>& items,
                     const std::string& favorites, const std::string& bookmark,
                     const std::vector<std::string>& userFiles = {})
{
    std::vector<std::string> fields {description, kWindows};
    fields.insert(fields.end(), items.begin(), items.end());
    fields.push_back(favorites);
    fields.push_back(bookmark);
    fields.insert(fields.end(), userFiles.begin(), userFiles.end());
    return lines(fields);
}

// std::stoi skips leading blanks and stops at the trailing one, so " 1 " gives 1.
Values valuesFrom(const std::vector<std::string>& items)
{
    Values values {};
    for (std::size_t i = 0; i < kItemCount; ++i)
        values[i] = std::stoi(items[i]);
    return values;
}

// A restore box is expected to be enabled exactly when its item value is nonzero.
std::array<bool, kItemCount> enabledFor(const Values& values)
{
    std::array<bool, kItemCount> enabled {};
    for (std::size_t i = 0; i < kItemCount; ++i)
        enabled[i] = values[i] != 0;
    return enabled;
}

// The item numbers are 1-based; these are their array indexes.
constexpr std::size_t kBookmark = kBookmarkItem - 1;
constexpr std::size_t kFavorites = kFavoritesItem - 1;

class Manifest : public ::testing::Test {
protected:
    Manifest()
    {
        state.windowsDirectory = kWindows;
        for (auto& slot : state.slots)
            slot.dateText = "09-08-1997";
    }

    fs::path manifestPath(int slotNumber) const
    {
        // Slot numbers here are 1-based, while selectedSlot is 0-based: selectedSlot 2 writes
        // Config3.ini.
        return fixture.programFolder() / ("Config" + std::to_string(slotNumber) + ".ini");
    }
    void putManifest(int slotNumber, std::string_view text) { writeBytes(manifestPath(slotNumber), text); }

    ProgramFixture fixture;
    CatalogueData state = initialData();
};

// --- writing -----------------------------------------------------------

TEST_F(Manifest, WritesSeventeenLinesWithoutUserFiles)
{
    state.slots[0].description = "Games";
    state.favoritesFolder = "C:\\WINDOWS\\Favorites";
    state.bookmarkFile = "C:\\Program Files\\Netscape\\bookmark.htm";
    state.saveItems[2] = 0; // Control.ini left out
    WriteManifest(fixture.services(), state);
    EXPECT_EQ(readBytes(manifestPath(1)),
              "Games\r\nC:\\WIN95\r\n"
              " 1 \r\n 1 \r\n 0 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 0 \r\n 0 \r\n"
              " 1 \r\n 1 \r\n"
              "None\r\nNone\r\n");
}

struct BrowserCase {
    const char* name;
    int favoritesValue;
    std::string favoritesFolder;
    int bookmarkValue;
    std::string bookmarkFile;
    bool enabled; // the Options tab's check boxes
    std::string line16;
    std::string line17;
};

void PrintTo(const BrowserCase& c, std::ostream* out) { *out << c.name; }

class BrowserLines : public Manifest, public ::testing::WithParamInterface<BrowserCase> {};

TEST_P(BrowserLines, FollowTheItemValue)
{
    const auto& c = GetParam();
    state.saveItems[kFavorites] = c.favoritesValue;
    state.saveItems[kBookmark] = c.bookmarkValue;
    state.saveItemEnabled[kFavorites] = c.enabled;
    state.saveItemEnabled[kBookmark] = c.enabled;
    state.favoritesFolder = c.favoritesFolder;
    state.bookmarkFile = c.bookmarkFile;
    WriteManifest(fixture.services(), state);
    // Maps an item value to the item line expected for it, since the table uses only 0 and 1.
    const auto line = [](int value) { return std::string(value != 0 ? " 1 " : " 0 "); };
    const std::string expected
        = manifest("available", itemsWith({{10, line(c.bookmarkValue)}, {11, line(c.favoritesValue)}}), c.line16,
                   c.line17);
    EXPECT_EQ(readBytes(manifestPath(1)), expected);
}

const std::string kFavoritesFolder = "C:\\WINDOWS\\Favorites";
const std::string kBookmarkFile = "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm";

// A browser line holds its path only when its item is saved, and "None" otherwise. A saved item
// with an empty path writes an empty line, not "None". A disabled check box does not change what
// is written.
INSTANTIATE_TEST_SUITE_P(
    Table, BrowserLines,
    ::testing::Values(
        BrowserCase {"NeitherSelected", 0, kFavoritesFolder, 0, kBookmarkFile, true, "None", "None"},
        BrowserCase {"FavoritesSelected", 1, kFavoritesFolder, 0, kBookmarkFile, true, kFavoritesFolder, "None"},
        BrowserCase {"BookmarkSelected", 0, kFavoritesFolder, 1, kBookmarkFile, true, "None", kBookmarkFile},
        BrowserCase {"BothSelected", 1, kFavoritesFolder, 1, kBookmarkFile, true, kFavoritesFolder, kBookmarkFile},
        BrowserCase {"SelectedWithoutPaths", 1, "", 1, "", true, "", ""},
        BrowserCase {"UnselectedWithoutPaths", 0, "", 0, "", true, "None", "None"},
        BrowserCase {"SelectedWhileDisabled", 1, kFavoritesFolder, 1, kBookmarkFile, false, kFavoritesFolder,
                     kBookmarkFile}),
    [](const auto& c) { return std::string(c.param.name); });

// Each user file is written as the disk spells it, not as it was added, but the drive letter keeps
// the case it was added with. The lines follow the list's case-blind order: program files, then
// gone, then NOTES. A file that no longer exists still takes its line, empty.
TEST_F(Manifest, UserFilesAreWrittenAsTheDiskNamesThemInListOrder)
{
    fixture.machine().put("Program Files/Texte/Brief an M\u00fcller.doc");
    fixture.machine().put("WINDOWS/notes.txt");
    state.userFiles.add("C:\\windows\\NOTES.TXT");
    state.userFiles.add("c:\\program files\\texte\\brief an m\u00fcller.doc");
    state.userFiles.add("C:\\WINDOWS\\gone.txt");
    WriteManifest(fixture.services(), state);
    EXPECT_EQ(readBytes(manifestPath(1)),
              manifest("available", kDefaultItems, "None", "None",
                       {"c:\\Program Files\\Texte\\Brief an M\xfcller.doc", "", "C:\\WINDOWS\\notes.txt"}))
        << "ANSI on disk; a file that is gone gives an empty line";
}

TEST_F(Manifest, UserFilesAreWrittenWithTheirAliases)
{
    // Aliases the host cannot give: a search that knows them, over the
    // machine's files.
    FakeDirectorySearch search;
    // Each entry gives a long name, its short alias (empty when there is none) and its attributes.
    // Where the alias is empty the long name stays in the written path, as for C:\Program.
    search.add("C:", {"Program Files", "PROGRA~1", vantrel::platform::attributes::Directory});
    search.add("C:", {"Program", "", vantrel::platform::attributes::Directory});
    search.add("C:\\PROGRA~1", {"Letter to Miller.doc", "LETTER~1.DOC", 0});
    search.add("C:\\Program", {"b.txt", "", 0});
    vantrel::services::HostedProgram program(fixture.machine().root(), fixture.programFolder());
    program.useSearch(search);
    auto& services = program.connect(fixture.boxes(), fixture.fileDialog());

    state.userFiles.add("C:\\Program\\b.txt");
    state.userFiles.add("C:\\Program Files\\Letter to Miller.doc");
    ASSERT_EQ(state.userFiles.entries()[0], "C:\\Program Files\\Letter to Miller.doc");
    WriteManifest(services, state);
    // The short forms would sort the other way round: the list's order stays.
    EXPECT_EQ(readBytes(manifestPath(1)), manifest("available", kDefaultItems, "None", "None",
                                                   {"C:\\PROGRA~1\\LETTER~1.DOC", "C:\\Program\\b.txt"}));
    // Finding the aliases asks the user nothing.
    EXPECT_TRUE(fixture.boxes().asked().empty());
}

TEST_F(Manifest, TheSelectedSlotNamesTheFile)
{
    state.slots[2].description = "Office";
    state.slots[0].description = "Games";
    state.selectedSlot = 2;
    // With the current directory moved to C:\, the file must still go to the program folder and
    // nowhere else.
    fixture.machine().files().changeDirectory("C:\\");
    WriteManifest(fixture.services(), state);
    EXPECT_TRUE(readBytes(manifestPath(3)).starts_with("Office\r\n"));
    for (int other : {1, 2, 4, 5})
        EXPECT_FALSE(fs::exists(manifestPath(other))) << other;
    EXPECT_FALSE(fs::exists(fixture.machine().driveC() / "Config3.ini"));
}

// prepare sets up a failure on the fixture before the write; error is the number WriteManifest
// must raise.
struct WriteFailureCase {
    const char* name;
    std::function<void(ProgramFixture&)> prepare;
    int error;
};

void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.name; }

class ManifestWriteFailure : public Manifest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(ManifestWriteFailure, ReachesTheCaller)
{
    GetParam().prepare(fixture);
    // This is empty when there is no old manifest, and then the check on its content is skipped.
    const std::string before = fs::exists(manifestPath(1)) ? readBytes(manifestPath(1)) : std::string();
    state.slots[0].description = "Games";
    EXPECT_EQ(errorOf([&] { WriteManifest(fixture.services(), state); }), GetParam().error);
    // The error reaches the caller as an error number; the writer shows no box of its own.
    EXPECT_TRUE(fixture.boxes().asked().empty());
    if (!before.empty()) {
        EXPECT_EQ(readBytes(manifestPath(1)), before) << "the old manifest stays whole";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ManifestWriteFailure,
    ::testing::Values(WriteFailureCase {"ReadOnlyManifest",
                                        [](ProgramFixture& f) {
                                            // Old content is written first so the test can check
                                            // that it survives the failed write.
                                            writeBytes(f.programFolder() / "Config1.ini", "Old\r\n");
                                            f.machine().files().setAttributes("C:\\progs\\vantrel1_0\\Config1.ini",
                                                                              vantrel::platform::attributes::ReadOnly);
                                        },
                                        75},
                      WriteFailureCase {"ProgramFolderMissing",
                                        [](ProgramFixture& f) { fs::remove_all(f.programFolder()); }, 76},
                      WriteFailureCase {"DiskFullWhenClosed",
                                        [](ProgramFixture& f) {
                                            writeBytes(f.programFolder() / "Config1.ini", "Old\r\n");
                                            // The fault strikes only when Config1.ini is closed,
                                            // after its text has been written, yet the old content
                                            // is still expected to survive.
                                            f.faults().fail(FaultyFileSystem::Operation::CloseTextFile, "Config1.ini",
                                                            61);
                                        },
                                        61}),
    [](const auto& c) { return std::string(c.param.name); });

// --- loading -----------------------------------------------------------

TEST_F(Manifest, LoadsTheSelectedSlotsManifest)
{
    putManifest(1, manifest("One", kDefaultItems, "None", "None"));
    putManifest(5, manifest("Five", kDefaultItems, "None", "None", {"C:\\FIVE.TXT"}));
    // selectedSlot 4 loads Config5.ini from the program folder. The Config5.ini in the current
    // directory and slot 0's description play no part.
    state.selectedSlot = 4;
    state.slots[0].description = "Games";
    fixture.machine().files().changeDirectory("C:\\");
    writeBytes(fixture.machine().driveC() / "Config5.ini", manifest("Wrong", kDefaultItems, "None", "None"));
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::Loaded);
    EXPECT_EQ(state.restore.description, "Five");
    EXPECT_EQ(state.restore.userFiles, std::vector<std::string> {"C:\\FIVE.TXT"});
}

// The configuration's own values go to the dialog's selection, for the
// restore it starts; the program keeps its own, which the settings file and
// every later save use.
TEST_F(Manifest, LoadFillsTheDialogAndKeepsTheProgramsOwnValues)
{
    const auto items = itemsWith({{1, " 0 "}, {4, "2"}, {10, " 1 "}, {11, " 1 "}});
    putManifest(2, manifest("Office", items, "C:\\WIN95\\Favoriten", "C:\\NETSCAPE\\bookmark.htm",
                            {"C:\\Z.TXT", "", "C:\\A.TXT", "C:\\M.TXT"}));
    state.selectedSlot = 1;
    state.slots[1].description = "Mine";
    // These are restore fields the load must replace, and the program's own paths it must leave
    // alone.
    state.restore.userFiles = {"C:\\OLD.TXT"};
    state.restore.userFileSelected = {true};
    state.restore.enabled.fill(true);
    state.windowsDirectory = "C:\\OLDWIN";
    state.favoritesFolder = "C:\\OLDWIN\\Favorites";
    state.bookmarkFile = "C:\\old\\bookmark.htm";
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::Loaded);
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_TRUE(state.restore.fromManifest);
    EXPECT_EQ(state.restore.description, "Office");
    EXPECT_EQ(state.restore.windowsDirectory, kWindows);
    EXPECT_EQ(state.restore.favoritesFolder, "C:\\WIN95\\Favoriten");
    EXPECT_EQ(state.restore.bookmarkFile, "C:\\NETSCAPE\\bookmark.htm");
    EXPECT_EQ(state.slots[1].description, "Mine");
    EXPECT_EQ(state.slots[1].dateText, "09-08-1997");
    EXPECT_EQ(state.windowsDirectory, "C:\\OLDWIN");
    EXPECT_EQ(state.favoritesFolder, "C:\\OLDWIN\\Favorites");
    EXPECT_EQ(state.bookmarkFile, "C:\\old\\bookmark.htm");
    EXPECT_EQ(state.restore.values, valuesFrom(items));
    EXPECT_EQ(state.restore.enabled, enabledFor(valuesFrom(items)));
    EXPECT_EQ(state.restore.userFiles, (std::vector<std::string> {"C:\\Z.TXT", "C:\\A.TXT", "C:\\M.TXT"}));
    // Every loaded user file starts unselected, whatever was selected before.
    EXPECT_EQ(state.restore.userFileSelected, std::vector<bool>(3, false));
}

// items, line16, line17 and userLines make up the manifest. boxes lists, in order, the texts of
// the notices expected; values and list are the restore values and user files expected.
struct LoadCase {
    const char* name;
    std::vector<std::string> items;
    std::string line16;
    std::string line17;
    std::vector<std::string> userLines;
    std::vector<std::string> boxes;
    Values values;
    std::vector<std::string> list;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class ManifestLoads : public Manifest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ManifestLoads, AsSaved)
{
    const auto& c = GetParam();
    putManifest(1, manifest("Games", c.items, c.line16, c.line17, c.userLines));
    // Earlier restore state that every successful load must overwrite.
    state.restore.userFiles = {"C:\\BEFORE.TXT"};
    state.restore.userFileSelected = {true};
    state.restore.values.fill(1);
    state.restore.enabled.fill(true);
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::Loaded);

    std::vector<MessageBoxRequest> boxes;
    for (const auto& text : c.boxes)
        boxes.push_back(okBox(text));
    EXPECT_EQ(fixture.boxes().asked(), boxes);
    EXPECT_EQ(state.restore.values, c.values);
    EXPECT_EQ(state.restore.enabled, enabledFor(c.values));
    EXPECT_EQ(state.restore.favoritesFolder, c.line16);
    EXPECT_EQ(state.restore.bookmarkFile, c.line17);
    // initialData leaves favoritesFolder empty, and a load must not fill it.
    EXPECT_TRUE(state.favoritesFolder.empty()) << "the program's own stays";
    EXPECT_EQ(state.restore.userFiles, c.list);
    EXPECT_EQ(state.restore.userFileSelected, std::vector<bool>(c.list.size(), false));
}

const Values kDefaultValues = valuesFrom(kDefaultItems);

Values with(std::vector<std::pair<int, int>> changes, Values values = kDefaultValues)
{
    for (const auto& [number, value] : changes)
        values[static_cast<std::size_t>(number - 1)] = value;
    return values;
}

// Texts of the notices a load shows when a saved browser item has an empty path line; the load
// still returns Loaded.
const std::string kFavoritesMissing = "Microsoft Favorites not found !";
const std::string kBookmarkMissing = "Netscape Bookmark not found !";

// A saved browser item with an empty path shows its notice, and its value falls back to 0, so its
// box ends disabled. With a path, the item is taken as 1. Values without blanks read as they are.
// Empty user file lines are dropped, and the rest keep the file's order.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestLoads,
    ::testing::Values(
        LoadCase {"FavoritesNotSaved", kDefaultItems, "None", "None", {}, {}, kDefaultValues, {}},
        LoadCase {"FavoritesSavedWithoutPath",
                  itemsWith({{11, " 1 "}}),
                  "",
                  "None",
                  {},
                  {kFavoritesMissing},
                  kDefaultValues,
                  {}},
        LoadCase {"BookmarkSavedWithoutPath",
                  itemsWith({{10, " 1 "}}),
                  "None",
                  "",
                  {},
                  {kBookmarkMissing},
                  kDefaultValues,
                  {}},
        LoadCase {"BothSavedWithoutPaths",
                  itemsWith({{10, " 1 "}, {11, " 1 "}}),
                  "",
                  "",
                  {},
                  {kFavoritesMissing, kBookmarkMissing},
                  kDefaultValues,
                  {}},
        LoadCase {"BothSavedWithPaths",
                  itemsWith({{10, " 1 "}, {11, " 1 "}}),
                  kFavoritesFolder,
                  kBookmarkFile,
                  {},
                  {},
                  with({{10, 1}, {11, 1}}),
                  {}},
        LoadCase {
            "AllItemsLeftOut", std::vector<std::string>(kItemCount, " 0 "), "None", "None", {}, {}, Values {}, {}},
        LoadCase {"ValuesWithoutBlanks",
                  itemsWith({{1, "1"}, {2, "0"}, {3, "2"}}),
                  "None",
                  "None",
                  {},
                  {},
                  with({{1, 1}, {2, 0}, {3, 2}}),
                  {}},
        LoadCase {"EntriesKeepTheManifestsOrder",
                  kDefaultItems,
                  "None",
                  "None",
                  {"C:\\WINDOWS\\Z.TXT", "C:\\B.TXT", "", "C:\\A.TXT", ""},
                  {},
                  kDefaultValues,
                  {"C:\\WINDOWS\\Z.TXT", "C:\\B.TXT", "C:\\A.TXT"}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(Manifest, SeventeenLinesWithoutTheLastLineEndLoad)
{
    std::string text = manifest("Games", kDefaultItems, "None", "C:\\bookmark.htm");
    // Cutting the final CR LF leaves the bookmark line without a line end and no user files. The
    // old user list must still be emptied.
    text.resize(text.size() - 2);
    putManifest(1, text);
    state.restore.userFiles = {"C:\\BEFORE.TXT"};
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::Loaded);
    EXPECT_EQ(state.restore.bookmarkFile, "C:\\bookmark.htm");
    EXPECT_TRUE(state.restore.userFiles.empty());
}

// --- a manifest that cannot be loaded -----------------------------------

// What the dialog and memory hold before the load: the main window's
// selection as the slot display mirrored it.
class UnloadableManifest : public Manifest {
protected:
    void SetUp() override
    {
        // Selecting slot index 1 makes the load look for Config2.ini, which these tests leave
        // absent or write damaged.
        state.selectedSlot = 1;
        state.slots[1].description = "Before";
        state.windowsDirectory = "C:\\OLDWIN";
        state.favoritesFolder = "C:\\OLDWIN\\Favorites";
        state.bookmarkFile = "C:\\old\\bookmark.htm";
        state.restore.values = kBefore;
        state.restore.enabled.fill(true);
        state.restore.userFiles = {"C:\\B.TXT", "C:\\A.TXT"};
        state.restore.userFileSelected = {true, false};
    }

    // What every failed load must leave as it was: fromManifest, the slot description, the
    // program's own paths, and the dialog's user list with its selection.
    void expectListAndPathsKept() const
    {
        EXPECT_FALSE(state.restore.fromManifest) << "no value of the manifest is used";
        EXPECT_EQ(state.slots[1].description, "Before");
        EXPECT_EQ(state.windowsDirectory, "C:\\OLDWIN");
        EXPECT_EQ(state.favoritesFolder, "C:\\OLDWIN\\Favorites");
        EXPECT_EQ(state.bookmarkFile, "C:\\old\\bookmark.htm");
        EXPECT_EQ(state.restore.userFiles, (std::vector<std::string> {"C:\\B.TXT", "C:\\A.TXT"}));
        EXPECT_EQ(state.restore.userFileSelected, (std::vector<bool> {true, false}));
    }

    // Values of 0, 1 and 2 mixed, so a test can tell kept values from loaded ones and check that
    // enabling follows the nonzero ones.
    static constexpr Values kBefore {0, 1, 0, 2, 0, 1, 0, 1, 0, 1, 0, 1, 0};
};

// The question shown when Config2.ini is absent; its lines are separated by CR alone.
const MessageBoxRequest kMissingConfig2
    = warning("File not found !   (Config2.ini)\rIf you continue, you can't select files to restore\r"
              "All files in the archive where restored\r\rContniue ?");

TEST_F(UnloadableManifest, MissingAndNoChangesNothing)
{
    fixture.boxes().setNextAnswer(MessageAnswer::No);
    // No returns MissingDeclined and leaves the values and every box enabled as they were.
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::MissingDeclined);
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {kMissingConfig2});
    EXPECT_EQ(state.slots[1].description, "Before");
    EXPECT_EQ(state.windowsDirectory, "C:\\OLDWIN");
    EXPECT_EQ(state.restore.values, kBefore);
    for (bool enabled : state.restore.enabled)
        EXPECT_TRUE(enabled);
    expectListAndPathsKept();
}

TEST_F(UnloadableManifest, MissingAndTheDefaultAnswerDeclines)
{
    // With no answer set, the result matches a No, the box's default second button.
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::MissingDeclined);
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {kMissingConfig2});
}

TEST_F(UnloadableManifest, MissingAndYesEnablesTheItemsHeld)
{
    // Yes keeps the held values but enables only the boxes whose held value is nonzero.
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::Continued);
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {kMissingConfig2});
    EXPECT_EQ(state.restore.values, kBefore);
    EXPECT_EQ(state.restore.enabled, enabledFor(kBefore));
    EXPECT_EQ(state.slots[1].description, "Before");
    EXPECT_EQ(state.windowsDirectory, "C:\\OLDWIN");
    expectListAndPathsKept();
}

TEST_F(UnloadableManifest, MissingIsLookedForInTheProgramDirectoryOnly)
{
    // A Config2.ini in the current directory is not used, so the load still treats the file as
    // missing.
    writeBytes(fixture.machine().driveC() / "Config2.ini", manifest("Wrong", kDefaultItems, "None", "None"));
    fixture.machine().files().changeDirectory("C:\\");
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::MissingDeclined);
    EXPECT_EQ(state.slots[1].description, "Before");
}

// damage writes a broken Config2.ini; reason is the text the damage box must name.
struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::string reason; // the box's text between the file name and the question
    int fieldsStored;   // 1 description, 2 Windows directory, 3 to 15 items, 16 favorites folder
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// Builds the damaged-file question from the heading, the file name, the reason, a warning and
// "Continue ?", joined with CR.
std::string damagedText(const std::string& heading, const std::string& reason)
{
    return heading + "   (Config2.ini)\r" + reason + "\rIf you continue, the items shown may not match the archive\r\r"
         + "Continue ?";
}

// Every item " 1 " but the damaged one, so each stored value shows.
const std::vector<std::string> kAllSaved(kItemCount, " 1 ");

const std::string kDamagedHeading = "File damaged !";

// EndsAfterItem9 stores 11 fields: the description, the directory and items 1 to 9.
// LetterInAnItemLine stores 6, up to item 4, because item 5 is the bad one. A description that is
// too long stores nothing.
const DamageCase kDamages[] = {
    {"Empty", [](const fs::path& f) { writeBytes(f, ""); }, "The file is empty", 0},
    {"EndsAfterTheDescription", [](const fs::path& f) { writeBytes(f, "Games\r\n"); },
     "The file ends before the Windows directory", 1},
    {"EndsAfterItem9",
     [](const fs::path& f) {
         // Nine item lines follow the two fixed ones, so items 1 to 9 are read before the text
         // runs out.
         writeBytes(f, lines({"Games", "C:\\WIN95", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 "}));
     },
     "The file ends before the entry for Netscape Navigator Bookmarks 3.x", 11},
    {"EndsBeforeTheBookmarkFile",
     [](const fs::path& f) {
         std::string text = manifest("Games", kAllSaved, "C:\\WIN95\\Favorites", "x");
         // Cutting the last three characters, "x" and its CR LF, leaves the favorites line whole
         // and no bookmark line.
         writeBytes(f, text.substr(0, text.size() - 3));
     },
     "The file ends before the bookmark file", 16},
    {"LetterInAnItemLine",
     [](const fs::path& f) {
         writeBytes(f, manifest("Games", itemsWith({{5, " x "}}, kAllSaved), "None", "None"));
     },
     "The entry for Protocol.ini is not 0, 1 or 2", 6},
    {"ItemValue3",
     [](const fs::path& f) {
         writeBytes(f, manifest("Games", itemsWith({{13, " 3 "}}, kAllSaved), "None", "None"));
     },
     "The entry for Config.dos is not 0, 1 or 2", 14},
    {"EmptyItemLine",
     [](const fs::path& f) {
         writeBytes(f, manifest("Games", itemsWith({{1, ""}}, kAllSaved), "None", "None"));
     },
     "The entry for Autoexec.bat is not 0, 1 or 2", 2},
    {"DescriptionTooLongForTheSlotLists",
     [](const fs::path& f) { writeBytes(f, manifest("A description too long", kAllSaved, "None", "None")); },
     "The description is longer than 20 characters", 0},
};

class DamagedManifest : public UnloadableManifest, public ::testing::WithParamInterface<DamageCase> {
protected:
    void SetUp() override
    {
        UnloadableManifest::SetUp();
        // Damages the file for slot index 1 after the common setup.
        GetParam().damage(manifestPath(2));
    }

    // Items read before the damage take the file's value 1, and the rest keep kBefore. With
    // fieldsStored 6, fields 3 to 6 give items 1 to 4.
    Values expectedValues() const
    {
        Values values = kBefore;
        for (int i = 0; i < static_cast<int>(kItemCount); ++i) {
            if (GetParam().fieldsStored >= 3 + i)
                values[static_cast<std::size_t>(i)] = 1;
        }
        return values;
    }

    // The item values read before the damage show in the dialog; the
    // program's own values and the dialog's list stay as they were.
    void expectReadValuesReplaced() const
    {
        EXPECT_EQ(state.restore.values, expectedValues());
        expectListAndPathsKept();
    }
};

TEST_P(DamagedManifest, NoKeepsWhatWasReadAndTheEnabledStates)
{
    fixture.boxes().setNextAnswer(MessageAnswer::No);
    // No returns MissingDeclined as for a missing file, yet the values read before the damage stay
    // replaced and every box stays enabled.
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::MissingDeclined);
    EXPECT_EQ(fixture.boxes().asked(),
              std::vector<MessageBoxRequest> {warning(damagedText(kDamagedHeading, GetParam().reason))});
    expectReadValuesReplaced();
    for (bool enabled : state.restore.enabled)
        EXPECT_TRUE(enabled);
}

TEST_P(DamagedManifest, YesEnablesTheItemsAsFarAsTheyWereRead)
{
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    // Yes enables the boxes by the partly replaced values.
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::Continued);
    EXPECT_EQ(fixture.boxes().asked(),
              std::vector<MessageBoxRequest> {warning(damagedText(kDamagedHeading, GetParam().reason))});
    expectReadValuesReplaced();
    EXPECT_EQ(state.restore.enabled, enabledFor(expectedValues()));
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedManifest, ::testing::ValuesIn(kDamages),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(UnloadableManifest, AManifestThatCannotBeReadNamesTheError)
{
    // A folder in the file's place makes the read fail. The box names error 75 under its own
    // heading, and Yes enables the boxes of the held values.
    fs::create_directories(manifestPath(2)); // a folder where the file should be
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::Continued);
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {warning(
                                           damagedText("Can't read file !", "Error: 75, Path/File access error"))});
    EXPECT_EQ(state.restore.enabled, enabledFor(kBefore));
    expectListAndPathsKept();
}

// --- paths that are no paths of the machine ------------------------------

struct HostileCase {
    const char* name;
    // The manifest, given a folder of the host outside the machine.
    std::function<std::string(const fs::path& outside)> text;
    std::string reason;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

std::string withWindows(const std::string& windows)
{
    std::vector<std::string> fields {"Games", windows};
    fields.insert(fields.end(), kDefaultItems.begin(), kDefaultItems.end());
    fields.push_back("None");
    fields.push_back("None");
    return lines(fields);
}

std::string withUserFiles(const std::vector<std::string>& files)
{
    return manifest("Games", kDefaultItems, "None", "None", files);
}

// Gives count distinct user file names, FILE0.TXT upwards.
std::vector<std::string> manyUserFiles(int count)
{
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i)
        files.push_back("C:\\DOCS\\FILE" + std::to_string(i) + ".TXT");
    return files;
}

const std::string kNoWindowsFolder = "The Windows directory is no folder on this machine";
const std::string kNoFavoritesPath = "The favorites folder is no path on this machine";
const std::string kNoBookmarkPath = "The bookmark file is no path on this machine";
const std::string kNoUserFile = "The user file on line 18 is no file on this machine";

const HostileCase kHostileCases[] = {
    {"WindowsDirectoryIsAHostFolder", [](const fs::path& o) { return withWindows(o.string()); }, kNoWindowsFolder},
    {"WindowsDirectoryIsTheHostRoot", [](const fs::path&) { return withWindows("/"); }, kNoWindowsFolder},
    {"WindowsDirectoryOnADriveTheMachineLacks", [](const fs::path&) { return withWindows("Q:\\WINDOWS"); },
     kNoWindowsFolder},
    {"WindowsDirectoryWithoutItsDrive", [](const fs::path&) { return withWindows("\\WINDOWS"); }, kNoWindowsFolder},
    {"FavoritesFolderIsAHostFolder",
     [](const fs::path& o) {
         // Item 11 is saved so the favorites line is read as a path and checked.
         return manifest("Games", itemsWith({{11, " 1 "}}), o.string(), "None");
     },
     kNoFavoritesPath},
    {"FavoritesFolderIsTheHostRoot",
     [](const fs::path&) {
         return manifest("Games", itemsWith({{11, " 1 "}}), "/", "None");
     },
     kNoFavoritesPath},
    {"FavoritesFolderOnADriveTheMachineLacks",
     [](const fs::path&) {
         return manifest("Games", itemsWith({{11, " 1 "}}), "Q:\\Favorites", "None");
     },
     kNoFavoritesPath},
    {"BookmarkFileIsAHostFile",
     [](const fs::path& o) {
         return manifest("Games", itemsWith({{10, " 1 "}}), "None", (o / "bookmark.htm").string());
     },
     kNoBookmarkPath},
    {"UserFileIsAHostFile", [](const fs::path& o) { return withUserFiles({(o / "x.txt").string()}); }, kNoUserFile},
    {"UserFileOnADriveTheMachineLacks", [](const fs::path&) { return withUserFiles({"Q:\\A.TXT"}); }, kNoUserFile},
    {"UserFileIsADriveRoot", [](const fs::path&) { return withUserFiles({"C:\\"}); }, kNoUserFile},
    // Read whole, a line with a comma is no list of two files.
    {"UserFileLineHoldsAComma", [](const fs::path&) { return withUserFiles({"C:\\A.TXT,C:\\B.TXT"}); },
     "The user file on line 18 cannot be restored: it holds a comma"},
    {"UserFileLineEndsInABlank", [](const fs::path&) { return withUserFiles({"C:\\A.TXT "}); },
     "The user file on line 18 cannot be restored: it begins or ends with a blank"},
    {"TwoUserFilesOfOneName",
     [](const fs::path&) {
         return withUserFiles({"C:\\A\\X.TXT", "C:\\B\\x.txt"});
     },
     "The user file on line 19 has the same name as the one on line 18"},
    {"MoreThan21UserFiles", [](const fs::path&) { return withUserFiles(manyUserFiles(22)); },
     "The file names more than 21 user files"},
    {"DescriptionHoldsTwoValues",
     [](const fs::path&) { return manifest("Games,C:\\WINDOWS", kDefaultItems, "None", "None"); },
     "The description holds more than one value"},
};

class HostileManifest : public UnloadableManifest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileManifest, IsDamagedAndNoneOfItsValuesIsTaken)
{
    // A real temporary folder on the host, so the paths point at something that exists outside the
    // machine.
    const vantrel::testing::TempDir outside;
    putManifest(2, GetParam().text(outside.path()));
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::Continued);
    EXPECT_EQ(fixture.boxes().asked(),
              std::vector<MessageBoxRequest> {warning(damagedText(kDamagedHeading, GetParam().reason))});
    // Even when the answer is Yes, the list and the program's own paths stay untouched.
    expectListAndPathsKept();
}

INSTANTIATE_TEST_SUITE_P(Table, HostileManifest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Manifest, UserFileLinesAreReadWhole)
{
    putManifest(1, manifest("Games", kDefaultItems, "None", "None",
                            {"C:\\My Documents\\Brief an M\xfcller 'neu'.doc", "C:\\A B\\C;D.TXT"}));
    EXPECT_EQ(LoadManifest(fixture.services(), state), ManifestLoad::Loaded);
    EXPECT_EQ(state.restore.userFiles,
              (std::vector<std::string> {"C:\\My Documents\\Brief an M\u00fcller 'neu'.doc", "C:\\A B\\C;D.TXT"}));
}

// A comma in a browser path is written inside quotes, which the field reader takes as one field,
// so the load shows no box.
TEST_F(Manifest, ABrowserPathWithACommaIsWrittenInQuotesAndReadBackWhole)
{
    state.saveItems[kFavorites] = 1;
    state.saveItems[kBookmark] = 1;
    state.favoritesFolder = "C:\\Favorites, mine";
    state.bookmarkFile = "C:\\Netscape, Inc\\bookmark.htm";
    WriteManifest(fixture.services(), state);
    EXPECT_EQ(readBytes(manifestPath(1)), manifest("available", itemsWith({{10, " 1 "}, {11, " 1 "}}),
                                                   "\"C:\\Favorites, mine\"", "\"C:\\Netscape, Inc\\bookmark.htm\""));

    CatalogueData loaded = initialData();
    // A fresh state selects the same slot the write used, so it reads Config1.ini.
    EXPECT_EQ(LoadManifest(fixture.services(), loaded), ManifestLoad::Loaded);
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_EQ(loaded.restore.favoritesFolder, "C:\\Favorites, mine");
    EXPECT_EQ(loaded.restore.bookmarkFile, "C:\\Netscape, Inc\\bookmark.htm");
}

// prepare puts into the state a value the file could not hold as given.
struct UnwritableCase {
    const char* name;
    std::function<void(CatalogueData&, ProgramFixture&)> prepare;
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }

class UnwritableManifest : public Manifest, public ::testing::WithParamInterface<UnwritableCase> {};

// A value that would not read back as it went in is refused before the old
// manifest is touched.
TEST_P(UnwritableManifest, IsRefusedAndTheOldOneStays)
{
    writeBytes(manifestPath(1), "Old\r\n");
    GetParam().prepare(state, fixture);
    // WriteManifest must refuse with error 64 and leave the old bytes in place.
    EXPECT_EQ(errorOf([&] { WriteManifest(fixture.services(), state); }), 64);
    EXPECT_EQ(readBytes(manifestPath(1)), "Old\r\n");
}

// A quote in a path, a line break, a character outside the code page and a comma in a user file
// are all refused. The user file is created on disk so that its name is written rather than an
// empty line.
INSTANTIATE_TEST_SUITE_P(Table, UnwritableManifest,
                         ::testing::Values(UnwritableCase {"FavoritesFolderWithAQuote",
                                                           [](CatalogueData& st, ProgramFixture&) {
                                                               st.saveItems[kFavorites] = 1;
                                                               st.favoritesFolder = "C:\\\"Favorites\"";
                                                           }},
                                           UnwritableCase {"BookmarkFileWithALineBreak",
                                                           [](CatalogueData& st, ProgramFixture&) {
                                                               st.saveItems[kBookmark] = 1;
                                                               st.bookmarkFile = "C:\\book\r\nmark.htm";
                                                           }},
                                           UnwritableCase {"BookmarkFileOutsideTheCodePage",
                                                           [](CatalogueData& st, ProgramFixture&) {
                                                               st.saveItems[kBookmark] = 1;
                                                               st.bookmarkFile = "C:\\\u0428\\bookmark.htm";
                                                           }},
                                           UnwritableCase {"UserFileWithAComma",
                                                           [](CatalogueData& st, ProgramFixture& f) {
                                                               f.machine().put("Docs/a,b.txt");
                                                               st.userFiles.add("C:\\Docs\\a,b.txt");
                                                           }}),
                         [](const auto& c) { return std::string(c.param.name); });

// --- round trip --------------------------------------------------------

TEST_F(Manifest, LoadGivesBackWhatWasWritten)
{
    fixture.machine().put("Program Files/Texte/Brief an M\u00fcller.doc");
    fixture.machine().put("WINDOWS/notes.txt");
    fixture.machine().put("autoexec.bat");
    state.selectedSlot = 3;
    state.slots[3].description = "Office 97";
    state.windowsDirectory = "C:\\WIN";
    state.favoritesFolder = "C:\\WIN\\Favoriten";
    state.bookmarkFile = "C:\\Program Files\\Netscape\\Users\\default\\bookmark.htm";
    // Both browser items are 1, so their paths go into the file and come back.
    state.saveItems = {0, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1};
    state.userFiles.add("C:\\WINDOWS\\notes.txt");
    state.userFiles.add("C:\\Program Files\\Texte\\Brief an M\u00fcller.doc");
    // Added as "c:\AUTOEXEC.BAT", it comes back as "c:\autoexec.bat": the drive letter as added,
    // the rest as on disk.
    state.userFiles.add("c:\\AUTOEXEC.BAT");
    WriteManifest(fixture.services(), state);

    CatalogueData loaded = initialData();
    // The loading state must select the same slot to read Config4.ini.
    loaded.selectedSlot = 3;
    EXPECT_EQ(LoadManifest(fixture.services(), loaded), ManifestLoad::Loaded);
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_EQ(loaded.restore.description, "Office 97");
    EXPECT_EQ(loaded.restore.windowsDirectory, "C:\\WIN");
    EXPECT_EQ(loaded.restore.favoritesFolder, state.favoritesFolder);
    EXPECT_EQ(loaded.restore.bookmarkFile, state.bookmarkFile);
    EXPECT_EQ(loaded.restore.values, state.saveItems);
    EXPECT_EQ(loaded.restore.enabled, enabledFor(state.saveItems));
    EXPECT_EQ(loaded.restore.userFiles,
              (std::vector<std::string> {"c:\\autoexec.bat", "C:\\Program Files\\Texte\\Brief an M\u00fcller.doc",
                                         "C:\\WINDOWS\\notes.txt"}));
}

TEST_F(Manifest, TheRebuildOfTheSettingsFindsTheDescriptionWritten)
{
    state.selectedSlot = 1;
    state.slots[1].description = "Games";
    WriteManifest(fixture.services(), state);
    // The settings file is damaged and Yes is answered, so LoadSettings rebuilds the slot
    // descriptions from the manifests. Slot 1 gets "Games" from Config2.ini, while slot 0, which
    // has no manifest, shows "available".
    writeBytes(fixture.programFolder() / "vantrel.ini", "damaged\r\n");
    Catalogue catalogue {fixture.services(), [] { return std::string("09-08-1997"); }};
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    catalogue.LoadSettings();
    EXPECT_EQ(catalogue.dataForSetUp().slots[1].description, "Games");
    EXPECT_EQ(catalogue.dataForSetUp().slots[0].description, "available");
}

} // namespace
