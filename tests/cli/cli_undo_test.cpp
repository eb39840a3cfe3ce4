// vantrel undo: after a restore and its next start, an undo and its next
// start leave every file the restore changed as it was before the restore,
// bytes and DOS attributes, and every other file as it was; an undo is an
// undo point of its own; what the undo refuses changes nothing.
#include "cli_machine.h"

#include "platform/file_attributes.h"
#include "support/comparable_tree.h"
#include "support/crash_runs.h"
#include "support/machine_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace vantrel::testing {
namespace {

bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Every file of drive C: with its bytes and attributes, but the program's
// own folder (the slots, the undo point) and what Wininit.exe keeps.
std::map<std::string, std::string> driveOf(const CliMachine& m)
{
    return driveWithAttributes(m.driveC(), {"progs/vantrel1_0", "windows/wininit.bak"});
}

// The next start of the machine, then of Vantrel: the finished restore's
// record becomes the undo point.
void startAgain(CliMachine& m)
{
    ASSERT_EQ(m.nextStart(), std::vector<std::string> {});
    const auto listed = m.vantrel({"list"});
    ASSERT_EQ(listed.code, 0) << listed.err;
}

void restoreAndStart(CliMachine& m, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments {"restore", "1", "--yes", "--no-restart"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const auto restored = m.vantrel(arguments);
    ASSERT_EQ(restored.code, 0) << restored.err;
    startAgain(m);
}

void undoAndStart(CliMachine& m)
{
    const auto undone = m.vantrel({"undo", "--yes", "--no-restart"});
    ASSERT_EQ(undone.code, 0) << undone.err;
    EXPECT_TRUE(holds(undone.out, "the last restore is undone")) << undone.out;
    startAgain(m);
}

void setAttributes(const CliMachine& m, const std::string& belowC, unsigned attributes)
{
    platform::writeHostAttributes(m.driveC() / belowC, attributes);
}

struct UndoCase {
    const char* name;
    std::vector<std::string> restoreOptions;
    // What the machine looks like before the restore, after the save and
    // after every protected file was changed.
    std::function<void(CliMachine&)> beforeRestore;
    // Folders below drive C: that the restore made and the undo removes.
    std::vector<std::string> foldersGone = {};
};

void PrintTo(const UndoCase& c, std::ostream* out) { *out << c.name; }

class UndoAfterARestore : public ::testing::TestWithParam<UndoCase> {};

TEST_P(UndoAfterARestore, LeavesTheDriveAsBeforeTheRestore)
{
    CliMachine m;
    m.windowSave(1, "Saved");
    changeFiles(m.driveC(), CliMachine::protectedFiles());
    if (GetParam().beforeRestore)
        GetParam().beforeRestore(m);
    const auto before = driveOf(m);

    restoreAndStart(m, GetParam().restoreOptions);
    ASSERT_NE(driveOf(m), before) << "the restore changed nothing";

    for (const auto& folder : GetParam().foldersGone)
        ASSERT_TRUE(fs::is_directory(m.driveC() / folder)) << "the restore made " << folder;
    undoAndStart(m);
    EXPECT_EQ(treeDifferences(driveOf(m), before), std::vector<std::string> {});
    for (const auto& folder : GetParam().foldersGone)
        EXPECT_FALSE(fs::exists(m.driveC() / folder)) << folder;
    const auto verified = m.vantrel({"verify", "undo"});
    EXPECT_EQ(verified.code, 0) << verified.err;
}

const std::string kLetter = CliMachine::kUserFilesOnDrive[1];

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoAfterARestore,
    ::testing::Values(
        UndoCase {"ItemsOnly", {"--only", "win.ini,autoexec.bat,system.dat,msdos.sys", "--user-files", "none"}, {}},
        UndoCase {"UserFilesOnly", {"--only", "none"}, {}},
        UndoCase {"TheFavorites", {"--only", "favorites", "--user-files", "none"}, {}},
        UndoCase {"TheBookmarkFile", {"--only", "bookmarks", "--user-files", "none"}, {}},
        UndoCase {"EverythingTheConfigurationHolds", {}, {}},
        // The restore makes the user file and the favorite again: the undo
        // removes them.
        UndoCase {"FilesThatDidNotExist",
                  {"--only", "favorites"},
                  [](CliMachine& m) {
                      fs::remove(m.driveC() / CliMachine::kUserFilesOnDrive[0]);
                      fs::remove(m.driveC() / CliMachine::kFavorite);
                  }},
        // The favorites archive makes a folder with its favorites: both go.
        UndoCase {"AFolderTheFavoritesMade",
                  {"--only", "favorites", "--user-files", "none"},
                  [](CliMachine& m) { fs::remove_all(m.driveC() / "WINDOWS/Favorites/Links"); },
                  {"WINDOWS/Favorites/Links"}},
        // A file Windows holds open that the restore made goes at the next
        // start after the undo.
        UndoCase {"AHeldFileThatDidNotExist",
                  {"--only", "control.ini,win.ini", "--user-files", "none"},
                  [](CliMachine& m) { fs::remove(m.driveC() / "WINDOWS/CONTROL.INI"); }},
        // The restore puts the files back without the attributes they have
        // now; the undo brings the attributes back with the files.
        UndoCase {"AttributesOfTheReplacedFiles",
                  {"--only", "autoexec.bat,system.ini", "--user-files", "none"},
                  [](CliMachine& m) {
                      setAttributes(m, "AUTOEXEC.BAT", platform::attributes::Hidden | platform::attributes::System);
                      setAttributes(m, "WINDOWS/SYSTEM.INI", platform::attributes::Hidden);
                  }}),
    [](const auto& c) { return std::string(c.param.name); });

// An undo is undone by the next: the drive is as the restore left it.
TEST(UndoOfAnUndo, LeavesTheDriveAsAfterTheRestore)
{
    CliMachine m;
    m.windowSave(1, "Saved");
    changeFiles(m.driveC(), CliMachine::protectedFiles());
    fs::remove(m.driveC() / CliMachine::kFavorite);
    const auto before = driveOf(m);
    restoreAndStart(m, {});
    const auto restored = driveOf(m);

    undoAndStart(m);
    ASSERT_EQ(treeDifferences(driveOf(m), before), std::vector<std::string> {});
    const auto shown = m.vantrel({"show", "undo"});
    EXPECT_TRUE(holds(shown.out, "Undo point: the undo of the restore of Saved")) << shown.out;

    undoAndStart(m);
    EXPECT_EQ(treeDifferences(driveOf(m), restored), std::vector<std::string> {});
    undoAndStart(m);
    EXPECT_EQ(treeDifferences(driveOf(m), before), std::vector<std::string> {});
}

// A second restore replaces the undo point: the undo goes back to the
// drive before the second restore, not before the first.
TEST(ASecondRestore, ReplacesTheUndoPoint)
{
    CliMachine m;
    m.windowSave(1, "Saved");
    changeFiles(m.driveC(), CliMachine::protectedFiles());
    restoreAndStart(m, {});
    changeFiles(m.driveC(), CliMachine::protectedFiles());
    const auto beforeSecond = driveOf(m);
    restoreAndStart(m, {"--only", "win.ini,config.sys"});

    undoAndStart(m);
    EXPECT_EQ(treeDifferences(driveOf(m), beforeSecond), std::vector<std::string> {});
    EXPECT_FALSE(fs::exists(m.programFolder() / "Undo.was"));
}

// What the undo refuses leaves every file of the machine as it was.
struct RefusalCase {
    const char* name;
    std::function<void(CliMachine&)> prepare;
    std::vector<std::string> arguments;
    const char* line; // on standard error
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class UndoRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(UndoRefused, ChangesNothing)
{
    CliMachine m;
    m.windowSave(1, "Saved");
    changeFiles(m.driveC(), CliMachine::protectedFiles());
    if (GetParam().prepare)
        GetParam().prepare(m);
    const auto before = m.everything();

    const auto run = m.vantrel(GetParam().arguments);

    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_TRUE(holds(run.err, GetParam().line)) << run.err;
    EXPECT_TRUE(holds(run.err, "vantrel: the last restore was not undone; nothing was changed")) << run.err;
    EXPECT_EQ(m.restartsAsked(), 0);
    EXPECT_EQ(treeDifferences(m.everything(), before), std::vector<std::string> {});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoRefused,
    ::testing::Values(RefusalCase {"WithoutAnUndoPoint", {}, {"undo", "--yes"}, "Message: No restore to undo !"},
                      RefusalCase {"WhileARestoreWaitsForTheNextStart",
                                   [](CliMachine& m) {
                                       ASSERT_EQ(m.vantrel({"restore", "1", "--yes", "--no-restart"}).code, 0);
                                   },
                                   {"undo", "--yes"},
                                   "A restored configuration waits for the next start of Windows.\n"
                                   "  Restart Windows first, then undo."},
                      RefusalCase {"WithoutYes",
                                   [](CliMachine& m) { restoreAndStart(m, {}); },
                                   {"undo"},
                                   "Are you sure to undo the\n  last restore ?\n  Configuration 1: Saved\n"},
                      RefusalCase {"WithAKeptFileGone",
                                   [](CliMachine& m) {
                                       restoreAndStart(m, {});
                                       fs::remove(m.programFolder() / "Undo.rec" / "F0003");
                                   },
                                   {"undo", "--yes"},
                                   "Undo.rec\\F0003"}),
    [](const auto& c) { return std::string(c.param.name); });

// A kept file gone is a fault verify names.
TEST(VerifyUndo, NamesAKeptFileThatIsGone)
{
    CliMachine m;
    m.windowSave(1, "Saved");
    changeFiles(m.driveC(), CliMachine::protectedFiles());
    restoreAndStart(m, {});
    fs::remove(m.programFolder() / "Undo.rec" / "F0002");
    const auto verified = m.vantrel({"verify", "undo"});
    EXPECT_EQ(verified.code, 1);
    EXPECT_TRUE(holds(verified.err, "Undo.rec\\F0002 is missing")) << verified.err;
}

// diff undo compares the kept files with the machine: after a restore
// they differ, and a file the restore made is "present"; after the same
// restore once more the undo point holds what the machine holds.
TEST(DiffUndo, TellsWhatAnUndoWouldChange)
{
    CliMachine m;
    m.windowSave(1, "Saved");
    changeFiles(m.driveC(), CliMachine::protectedFiles());
    fs::remove(m.driveC() / CliMachine::kFavorite);
    const std::vector<std::string> options {"--only", "win.ini,favorites", "--user-files", "none"};
    restoreAndStart(m, options);

    const auto compared = m.vantrel({"diff", "undo"});
    EXPECT_EQ(compared.code, 1) << compared.err;
    EXPECT_TRUE(holds(compared.out, "changed         C:\\WINDOWS\\win.ini")) << compared.out;
    EXPECT_TRUE(holds(compared.out, "present         C:\\WINDOWS\\Favorites\\Microsoft Home Page.url")) << compared.out;

    restoreAndStart(m, options);
    const auto same = m.vantrel({"diff", "undo"});
    EXPECT_EQ(same.code, 0) << same.out << same.err;
    EXPECT_FALSE(holds(same.out, "changed")) << same.out;
}

// The window's restore leaves the same undo point as the command line's:
// an undo on twin machines leaves the same drive and program folder.
TEST(UndoAfterTheWindowsRestore, DoesWhatItDoesAfterTheCommandLines)
{
    CliMachine byCommand;
    CliMachine byWindow;
    for (CliMachine* m : {&byCommand, &byWindow}) {
        m->windowSave(2, "Twin");
        changeFiles(m->driveC(), CliMachine::protectedFiles());
    }
    const auto before = driveOf(byCommand);
    ASSERT_EQ(byCommand.vantrel({"restore", "2", "--yes", "--no-restart"}).code, 0);
    byWindow.windowRestore(2);
    for (CliMachine* m : {&byCommand, &byWindow}) {
        startAgain(*m);
        undoAndStart(*m);
    }
    EXPECT_EQ(treeDifferences(driveOf(byCommand), before), std::vector<std::string> {});
    EXPECT_EQ(treeDifferences(byCommand.comparable(), byWindow.comparable()), std::vector<std::string> {});
}

} // namespace
} // namespace vantrel::testing
