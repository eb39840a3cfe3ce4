// The save and the restore from the command line against the window's own
// operations on twin machines, and what the command line refuses.
#include "catalogue/item_table.h"
#include "cli/line_message_boxes.h"
#include "cli_machine.h"
#include "kit/temp_dir.h"
#include "support/comparable_tree.h"
#include "support/lock_holder.h"
#include "support/machine_state.h"
#include "support/operation_runs.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace vantrel::testing {
namespace {

// Uses std::string::find, so an empty part always counts as found.
bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// What a save leaves in the program folder, the archives by their entries'
// names, bytes and attributes.
struct SavedSlot {
    // Entries of ConfigN.vtz, as comparableArchive renders them.
    std::map<std::string, std::string> archive;
    std::map<std::string, std::string> favorites;
    // Bytes of ConfigN.ini, or an empty string when the save wrote none, so two twins that both
    // lack it still compare equal.
    std::string manifest;
    std::string settings;
};

// Builds every path from the slot number: slot 2 gives Config2.vtz, Config2f.vtz and Config2.ini,
// plus the shared vantrel.ini in the program folder.
SavedSlot savedSlot(const CliMachine& m, int slot)
{
    const fs::path folder = m.programFolder();
    const std::string name = "Config" + std::to_string(slot);
    return {comparableArchive(folder / (name + ".vtz")), comparableArchive(folder / (name + "f.vtz")),
            fs::exists(folder / (name + ".ini")) ? readBytes(folder / (name + ".ini")) : "",
            readBytes(folder / "vantrel.ini")};
}

// Each case is applied the same way to both twins before either saves.
struct SaveCase {
    const char* name;
    bool userFileMissing;   // Todo.txt is gone before the save
    bool favoritesUnticked; // in the settings file
};

// gtest calls this to print a parameter in failure messages, so a failing case shows its name
// rather than raw bytes.
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveBothWays : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveBothWays, WritesWhatTheWindowWrites)
{
    CliMachine byCommand;
    CliMachine byWindow;
    // Both twins get the same preparation, so any difference left after the save comes from the
    // command line or the window, not from the machines.
    for (CliMachine* m : {&byCommand, &byWindow}) {
        if (GetParam().userFileMissing)
            fs::remove(m->driveC() / CliMachine::kUserFilesOnDrive[0]);
        if (GetParam().favoritesUnticked)
            m->setSaveItem(catalogue::kFavoritesItem, 0);
    }

    const auto run = byCommand.vantrel({"save", "2", "Before", "--yes"});
    const auto boxes = byWindow.windowSave(2, "Before");

    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(holds(run.err, "Configuration saved successfull")) << run.err;
    EXPECT_EQ(holds(run.err, "answered Yes (--yes)"), GetParam().userFileMissing) << run.err;
    const SavedSlot command = savedSlot(byCommand, 2);
    const SavedSlot window = savedSlot(byWindow, 2);
    EXPECT_FALSE(command.archive.empty());
    EXPECT_EQ(command.favorites.empty(), GetParam().favoritesUnticked);
    EXPECT_EQ(command.archive, window.archive);
    EXPECT_EQ(command.favorites, window.favorites);
    EXPECT_EQ(command.manifest, window.manifest);
    EXPECT_EQ(command.settings, window.settings);
    EXPECT_TRUE(holds(command.settings, "Before"));
    // Each box of the window is a line of the command.
    ASSERT_FALSE(boxes.empty());
    // Each box, rendered as lines by boxLines and followed by a newline, must appear whole in the
    // command's standard error.
    for (const auto& box : boxes)
        EXPECT_TRUE(holds(run.err, cli::boxLines(box) + "\n")) << cli::boxLines(box) << "\n" << run.err;
}

// The lambda names each instance after its case, so case names must be unique and usable as gtest
// test names.
INSTANTIATE_TEST_SUITE_P(Cases, SaveBothWays,
                         ::testing::Values(SaveCase {"EveryFileThere", false, false},
                                           SaveCase {"AUserFileMissing", true, false},
                                           SaveCase {"TheFavoritesUnticked", false, true}),
                         [](const auto& c) { return std::string(c.param.name); });

// Saved by the window on both, then changed: the restore of the command
// line and the window's bring back the same files after the next start.
TEST(RestoreBothWays, LeavesTheSameDriveAfterTheNextStart)
{
    CliMachine byCommand;
    CliMachine byWindow;
    // Both twins start from the same window save in slot 3.
    for (CliMachine* m : {&byCommand, &byWindow})
        m->windowSave(3, "Good");
    // One snapshot serves both twins, because they hold the same files after identical saves.
    const auto saved = readFiles(byCommand.driveC(), CliMachine::protectedFiles());
    // Changing the protected files gives the restore something to put back.
    for (CliMachine* m : {&byCommand, &byWindow})
        changeFiles(m->driveC(), CliMachine::protectedFiles());

    const auto run = byCommand.vantrel({"restore", "3", "--yes"});
    byWindow.windowRestore(3);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(byCommand.restartsAsked(), 1);
    EXPECT_TRUE(holds(run.out, "configuration 3 is put back")) << run.out;
    // nextStart performs the start that a restore waits for; both twins must return an empty list
    // from it.
    EXPECT_EQ(byCommand.nextStart(), std::vector<std::string> {});
    EXPECT_EQ(byWindow.nextStart(), std::vector<std::string> {});

    EXPECT_EQ(differences(readFiles(byCommand.driveC(), CliMachine::protectedFiles()), saved),
              std::vector<std::string> {});
    // The archives by what they hold: their bytes carry the times of each run.
    EXPECT_EQ(treeDifferences(comparableTree(byCommand.driveC()), comparableTree(byWindow.driveC())),
              std::vector<std::string> {});
}

// --only and --user-files: exactly what they name comes back.
struct ChoiceCase {
    // Used by PrintTo and as the instance name.
    const char* name;
    // Appended after "restore 1 --yes --no-restart".
    std::vector<std::string> options;
    std::vector<std::string> comingBack; // below drive C:
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class RestoreChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RestoreChoice, BringsBackWhatIsNamedAndNothingElse)
{
    CliMachine m;
    m.windowSave(1, "Chosen");
    const auto files = CliMachine::protectedFiles();
    const auto saved = readFiles(m.driveC(), files);
    changeFiles(m.driveC(), files);
    // Taken after the change, so it is what every file not named for restore must still hold.
    const auto changed = readFiles(m.driveC(), files);

    std::vector<std::string> arguments {"restore", "1", "--yes", "--no-restart"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    const auto run = m.vantrel(arguments);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(m.restartsAsked(), 0);
    EXPECT_TRUE(holds(run.out, "vantrel-machine boot")) << run.out;
    EXPECT_EQ(m.nextStart(), std::vector<std::string> {});

    // Starts from the changed files and puts the saved bytes back only for the named ones: for the
    // first case WIN.INI, AUTOEXEC.BAT and the letter take their saved bytes, and every other file
    // keeps its changed bytes.
    FileContents expected = changed;
    for (const auto& file : GetParam().comingBack)
        expected[file] = saved.at(file);
    EXPECT_EQ(differences(readFiles(m.driveC(), files), expected), std::vector<std::string> {});
}

// The cases cover both option forms ("--only x" and "--only=x"), lowercase item names, "none" for
// each option, a user path given in any case, and, in the last case, every item coming back when
// --only is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreChoice,
    ::testing::Values(
        ChoiceCase {"TwoItemsAndAUserFileByItsLongPath",
                    {"--only", "win.ini,AUTOEXEC.BAT", "--user-files", "C:\\My Documents\\Letter to the bank.txt"},
                    {"WINDOWS/WIN.INI", "AUTOEXEC.BAT", "My Documents/Letter to the bank.txt"}},
        ChoiceCase {"NoItemAndAUserFileInAnyCase",
                    {"--only=none", "--user-files=c:\\my documents\\plans\\plan.txt"},
                    {"My Documents/Plans/PLAN.TXT"}},
        ChoiceCase {"TheFavoritesAndMsdosSysWithoutUserFiles",
                    {"--only", "favorites,msdos.sys", "--user-files", "none"},
                    {CliMachine::kFavorite, "MSDOS.SYS"}},
        ChoiceCase {"EveryItemAndNoUserFile",
                    {"--user-files", "none"},
                    {"AUTOEXEC.BAT", "AUTOEXEC.DOS", "CONFIG.SYS", "CONFIG.DOS", "MSDOS.SYS", "WINDOWS/WIN.INI",
                     "WINDOWS/SYSTEM.INI", "WINDOWS/CONTROL.INI", "WINDOWS/PROTOCOL.INI", "WINDOWS/SYSTEM.DAT",
                     "WINDOWS/USER.DAT", "Program Files/Netscape/Navigator/bookmark.htm", CliMachine::kFavorite}}),
    [](const auto& c) { return std::string(c.param.name); });

// Commands that stop before anything changes: the machine stays as it was,
// and the exit code and a line say why.
struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    // Expected exit status: in the cases below, 1 for a refused action, 2 for bad or missing
    // options, 3 when the lock is held.
    int code;
    const char* line; // on standard error
    // Removes the first user file before the run, so that the save asks its question.
    bool todoMissing = false;
    // Holds vantrel.lck from the test as if another copy were running.
    bool lockHeld = false;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, ChangesNothing)
{
    CliMachine m;
    m.windowSave(1, "Kept");
    changeFiles(m.driveC(), CliMachine::protectedFiles());
    if (GetParam().todoMissing)
        fs::remove(m.driveC() / CliMachine::kUserFilesOnDrive[0]);
    // Snapshot of the whole machine, taken before the lock file is held.
    const auto before = m.everything();

    // The optional keeps the lock only for this test's scope; it is released when the test ends.
    std::optional<LockHolder> otherCopy;
    if (GetParam().lockHeld) {
        otherCopy.emplace(m.programFolder() / "vantrel.lck");
        // Without the lock actually held, the lock cases would test nothing.
        ASSERT_TRUE(otherCopy->held());
    }
    const auto run = m.vantrel(GetParam().arguments);

    EXPECT_EQ(run.code, GetParam().code) << run.err;
    EXPECT_TRUE(holds(run.err, GetParam().line)) << run.err;
    EXPECT_EQ(m.restartsAsked(), 0);
    // A refusal must leave every file unchanged, not only the protected ones.
    EXPECT_EQ(treeDifferences(m.everything(), before), std::vector<std::string> {});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        RefusalCase {
            "SaveWithAFileMissingAndNoYes", {"save", "1", "Newer"}, 1, "  answered No (--yes answers Yes)", true},
        RefusalCase {"SaveWithBlanks",
                     {"save", "1", "two words"},
                     1,
                     "Message: Only 'A-Z' and '0-9' without space are allowed!"},
        RefusalCase {"SaveWhileAnotherCopyWorks",
                     {"save", "1", "Newer", "--yes"},
                     3,
                     "Vantrel: Another Vantrel is working on this program folder.",
                     false,
                     true},
        RefusalCase {"RestoreWithoutYes", {"restore", "1"}, 2, "restore needs --yes"},
        RefusalCase {"RestoreOfAFreeSlot", {"restore", "4", "--yes"}, 1, "Message: Configuration not available"},
        RefusalCase {"RestoreOfAUserFileNotInIt",
                     {"restore", "1", "--yes", "--user-files", "C:\\AUTOEXEC.BAT"},
                     1,
                     "configuration 1 holds no user file C:\\AUTOEXEC.BAT"},
        RefusalCase {"RestoreWhileAnotherCopyWorks",
                     {"restore", "1", "--yes"},
                     3,
                     "Vantrel: Another Vantrel is working on this program folder.",
                     false,
                     true},
        RefusalCase {"UnknownItem", {"restore", "1", "--yes", "--only", "boot.ini"}, 2, "unknown item: boot.ini"}),
    [](const auto& c) { return std::string(c.param.name); });

// A configuration saved without the favorites has none to name.
TEST(RestoreChoiceOfAMissingItem, IsAFaultAndChangesNothing)
{
    CliMachine m;
    // Unticking the favorites makes slot 2 a configuration with no favorites archive.
    m.setSaveItem(catalogue::kFavoritesItem, 0);
    // With every user file present the save asks nothing, so it succeeds without --yes.
    ASSERT_EQ(m.vantrel({"save", "2", "Plain"}).code, 0);
    changeFiles(m.driveC(), CliMachine::protectedFiles());
    const auto before = m.everything();

    const auto run = m.vantrel({"restore", "2", "--yes", "--only", "autoexec.bat,favorites"});

    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(holds(run.err, "configuration 2 holds no favorites")) << run.err;
    EXPECT_EQ(treeDifferences(m.everything(), before), std::vector<std::string> {});
}

// A restore that waits for the next start keeps its copies in the staging
// folder: a save in between is refused and touches nothing, so the restart
// still brings back the whole configuration, and a save after it works.
TEST(SaveWhileARestoreWaits, IsRefusedAndTheRestartStillRestores)
{
    CliMachine m;
    m.windowSave(1, "Kept");
    const auto files = CliMachine::protectedFiles();
    const auto saved = readFiles(m.driveC(), files);
    changeFiles(m.driveC(), files);
    // --no-restart leaves the restore waiting for the next start.
    ASSERT_EQ(m.vantrel({"restore", "1", "--yes", "--no-restart"}).code, 0);
    // Snapshot of the waiting state, including the staging folder.
    const auto waiting = m.everything();

    const auto refused = m.vantrel({"save", "2", "Between", "--yes"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(holds(refused.err, "A restored configuration waits for the next start of Windows.")) << refused.err;
    // The refused save must leave the waiting state exactly as it was.
    EXPECT_EQ(treeDifferences(m.everything(), waiting), std::vector<std::string> {});

    // This start finishes the waiting restore.
    EXPECT_EQ(m.nextStart(), std::vector<std::string> {});
    // After the start every protected file holds the saved bytes again.
    EXPECT_EQ(differences(readFiles(m.driveC(), files), saved), std::vector<std::string> {});
    // With nothing waiting any more, a save to slot 2 is accepted and writes Config2.vtz.
    const auto after = m.vantrel({"save", "2", "After", "--yes"});
    EXPECT_EQ(after.code, 0) << after.err;
    EXPECT_TRUE(fs::exists(m.programFolder() / "Config2.vtz"));
}

} // namespace
} // namespace vantrel::testing
