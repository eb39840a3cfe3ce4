/*
 * Exercises the save end to end through the Save fixture. Each test sets the fixture's state
 * (items to save, user files, slot, favorites folder), and may inject file-system faults or wrap
 * zip.exe in a shell script. It then calls save.run with a description and checks the message
 * boxes raised, the archives and manifest left in the program folder, the settings file
 * vantrel.ini and what the recording display was told. Parameterised tables cover description
 * checks, favorites that cannot be saved, failures while preparing the staging folder and failures
 * to enter the program directory.
 */
#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "kit/expected_texts.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "platform/machine_root.h"
#include "save_fixture.h"
#include "support/machine_state.h"
#include "support/program_fixture.h"
#include "support/recording_display.h"
#include "support/run_program.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::testing::save_tests;
using ::testing::Contains;
using ::testing::HasSubstr;
using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;
using Operation = vantrel::testing::FaultyFileSystem::Operation;
using vantrel::testing::ProgramFixture;
using vantrel::testing::readBytes;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;

namespace {

// The eleven boot and system files the save stages, written as archive entry names and kept in
// ascending order, so tests that only pack these can compare entries() with this list directly,
// and tests that add files sort a copy first.
const std::vector<std::string> kStagedSystemFiles
    = {"Temp/vantrel/autoexec.bat", "Temp/vantrel/autoexec.dos", "Temp/vantrel/config.dos",   "Temp/vantrel/config.sys",
       "Temp/vantrel/control.ini",  "Temp/vantrel/msdos.sys",    "Temp/vantrel/protocol.ini", "Temp/vantrel/system.dat",
       "Temp/vantrel/system.ini",   "Temp/vantrel/user.dat",     "Temp/vantrel/win.ini"};

// Slot index 1 writes the Config2 files, while tests that leave the default slot write Config1.
// The bookmark and one user file join the staged system files in the main archive, and the
// favorites go into the separate "f" archive.
TEST_F(Save, SavesEverySelectedItemIntoTheSlotsArchives)
{
    // saveItems is indexed from zero while the catalogue item constants count from one, hence the
    // -1.
    state().saveItems[catalogue::kBookmarkItem - 1] = 1;
    state().saveItems[catalogue::kFavoritesItem - 1] = 1;
    state().userFiles.add("C:\\My Documents\\Todo.txt");
    state().selectedSlot = 1;
    save.run("Office97");

    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved});
    auto expected = kStagedSystemFiles;
    expected.push_back("Temp/vantrel/Todo.txt");
    expected.push_back("Temp/vantrel/bookmark.htm");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(program("Config2.vtz")), expected);
    const auto favorites = entries(program("Config2f.vtz"));
    EXPECT_THAT(favorites, Contains("WINDOWS/Favorites/Links/Best of the Web.url"));
    EXPECT_THAT(favorites, Contains("WINDOWS/Favorites/Microsoft Home Page.url"));

    // The manifest opens with the description and then the Windows folder, each line ended by
    // CRLF.
    EXPECT_TRUE(readBytes(program("Config2.ini")).starts_with("Office97\r\nC:\\WINDOWS\r\n"));
    EXPECT_THAT(readBytes(program("vantrel.ini")), HasSubstr("Office97\r\n09-08-1997\r\n"));
    // The description is padded to a fixed column before the date: "Office97" is 8 characters plus
    // 12 blanks, so the date starts at index 20.
    EXPECT_EQ(view().slotLines[1], "Office97            09-08-1997");
    EXPECT_FALSE(fs::exists(staging())) << "the staging folder is emptied and removed";
    EXPECT_TRUE(fs::exists(fixture.machine().driveC() / "Temp")) << "created as C:\\Temp, and kept";

    // Packed beside the old archives under names that zip takes as they are.
    EXPECT_EQ(display.commandLines, (std::vector<std::string> {"zip.exe -qur Config2f.new C:\\WINDOWS\\Favorites",
                                                               "zip.exe -gqouS Config2.new c:\\temp\\vantrel\\*.*"}));
    // After success no .new file from the packing remains: only the manifest, the two archives,
    // the tools, the settings file and the lock file are listed.
    EXPECT_EQ(folderNames(fixture.programFolder()),
              (std::vector<std::string> {"Config2.ini", "Config2.vtz", "Config2f.vtz", "unzip.exe", "vantrel.ini",
                                         "vantrel.lck", "zip.exe"}))
        << "nothing of the packing is left beside the archives";
    // The first status announces the save and the last reports it finished; the per-file "Delete"
    // status shows that the old archive was removed before the new one took its name.
    EXPECT_EQ(display.statusTexts.front(), "Saving your configuration. Please wait !");
    EXPECT_THAT(display.statusTexts, Contains("Saving Microsoft Favorites. Please wait !"));
    EXPECT_THAT(display.statusTexts, Contains("Delete Config2.vtz"));
    EXPECT_EQ(display.statusTexts.back(), "Saving finished");
    // Both progress bars are back at 0, the hourglass is off and the exit button is enabled again
    // once the save ends.
    EXPECT_TRUE(display.saveExitEnabled);
    EXPECT_FALSE(display.hourglass);
    EXPECT_EQ(display.progress1Value, 0);
    EXPECT_EQ(display.progress2Value, 0);
    EXPECT_GT(display.eventRounds, 0) << "the window answered while zip ran";
}

// zip is replaced by a script that exits 15 and writes nothing, so the save must report the
// unwritten archive and still remove the staging folder.
TEST_F(Save, AnArchiveThatWasNotWrittenIsNoSuccess)
{
    // An archiver that fails, as one does on a full or write-protected disk.
    writeBytes(program("zip.exe"), "#!/bin/sh\nexit 15\n");
    // Without the owner execute bit the script could not be run as a program.
    fs::permissions(program("zip.exe"), fs::perms::owner_exec, fs::perm_options::add);
    save.run("NotSafe");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {
                           message("Configuration not saved !\rThe archive Config1.vtz could not be written.")});
    EXPECT_EQ(display.statusTexts.back(), "Saving failed");
    EXPECT_TRUE(display.saveExitEnabled);
    EXPECT_FALSE(fs::exists(staging())) << "cleaned up all the same";
}

// Favorites asked for that cannot be saved leave the rest of the
// configuration saved, and the message says what is missing. The manifest
// records them as not saved, and the slot's old favorites archive goes with
// the configuration it belonged to.
struct FavoritesCase {
    // Suffix of the generated test name.
    const char* name;
    // Copied into state().favoritesFolder and expected verbatim inside the message.
    const char* folder;
    const char* zipBody; // run before the real zip
    // Tail of the expected message, after the folder.
    const char* why;
};

class FavoritesNotSaved : public Save, public ::testing::WithParamInterface<FavoritesCase> {};

TEST_P(FavoritesNotSaved, SaveTheRestAndSaySo)
{
    const auto& c = GetParam();
    // An old favorites archive in the slot, which must be gone after the save because it belonged
    // to the replaced configuration.
    writeBytes(program("Config1f.vtz"), "favorites of an earlier save");
    // An empty zipBody leaves the real zip in place, as in the missing-folder case.
    if (*c.zipBody != '\0')
        wrapZip(c.zipBody);
    state().saveItems[catalogue::kFavoritesItem - 1] = 1;
    state().favoritesFolder = c.folder;
    save.run("NoFavs");

    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {
                           message(std::string("Configuration saved without the Microsoft Favorites !\rThe folder ")
                                       + c.folder + c.why,
                                   MessageButtons::Ok, MessageIcon::Exclamation)});
    EXPECT_EQ(display.statusTexts.back(), "Saving finished");
    EXPECT_EQ(entries(program("Config1.vtz")), kStagedSystemFiles);
    const std::string manifest = readBytes(program("Config1.ini"));
    EXPECT_TRUE(manifest.starts_with("NoFavs\r\n")) << manifest;
    // Line 13 is the favorites item, line 16 the folder.
    EXPECT_THAT(manifest, HasSubstr("\r\n 0 \r\n 1 \r\n 1 \r\nNone\r\nNone\r\n"));
    // Neither the stale favorites archive nor the .new file of a failed favorites packing is left
    // beside the new Config1.vtz.
    EXPECT_FALSE(fs::exists(program("Config1f.vtz")));
    EXPECT_FALSE(fs::exists(program("Config1f.new")));
    EXPECT_EQ(state().saveItems[catalogue::kFavoritesItem - 1], 1) << "the Options tab keeps its choice";
}

// Three causes: a folder that does not exist, zip exiting 15 on the favorites call (-qur), and zip
// exiting 0 on that call without writing anything. The last two expect the same message, so the
// save judges success by the archive written, not by zip's exit code.
INSTANTIATE_TEST_SUITE_P(Table, FavoritesNotSaved,
                         ::testing::Values(FavoritesCase {"FolderMissing", "C:\\No Such Favorites", "",
                                                          " does not exist."},
                                           FavoritesCase {"ZipFails", "C:\\WINDOWS\\Favorites",
                                                          "[ \"$1\" = -qur ] && exit 15", " could not be packed."},
                                           FavoritesCase {"ZipWritesNothing", "C:\\WINDOWS\\Favorites",
                                                          "[ \"$1\" = -qur ] && exit 0", " could not be packed."}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Save, TheProgressAnimationTakesAboutOneSecondAndEndsFull)
{
    save.run("Games");
    // The fixture adds up the pauses the animation asked for, which must come to between 950 and
    // 1050 ms; progress bar 1 must reach 200 at some point.
    EXPECT_GE(paused, std::chrono::milliseconds(950));
    EXPECT_LE(paused, std::chrono::milliseconds(1050));
    EXPECT_THAT(display.progress1History, Contains(200.0));
}

TEST_F(Save, KeepsTheAttributesOfTheStagedFilesInTheArchive)
{
    save.run("Attrs");
    fs::create_directories(fixture.machine().driveC() / "check");
    // unzip -j drops the stored folders and -d puts the files in C:\check, so msdos.sys lands
    // directly in that folder.
    const auto unpacked
        = vantrel::testing::runProgram(program("unzip.exe"), {"-jqo", "Config1.vtz", "-d", "C:\\check\\"},
                                       fixture.programFolder());
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    // Mask 0x07 keeps just the three attribute bits named in the message below.
    EXPECT_EQ(fixture.machine().files().attributes("C:\\check\\msdos.sys") & 0x07u, 0x07u)
        << "read-only, hidden and system come back";
}

struct DescriptionCase {
    const char* name;
    std::string text;
    // An empty message means the description is accepted.
    const char* message; // "" when the description is taken
};

class Descriptions : public Save, public ::testing::WithParamInterface<DescriptionCase> {};

// A rejected description raises one box, gives focus back to the description field once and
// changes nothing. Empty status texts show that the rejection happens before the save announces
// itself.
TEST_P(Descriptions, AreCheckedBeforeAnythingChanges)
{
    const auto& c = GetParam();
    const std::string settingsBefore = readBytes(program("vantrel.ini"));
    save.run(c.text);
    if (std::string_view(c.message).empty()) {
        EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved});
        // An accepted description lands in slots[0], the slot the fixture selects by default.
        EXPECT_EQ(state().slots[0].description, c.text);
        return;
    }
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {message(c.message)});
    EXPECT_EQ(display.descriptionFocused, 1);
    EXPECT_EQ(readBytes(program("vantrel.ini")), settingsBefore) << "nothing has changed";
    EXPECT_FALSE(fs::exists(program("Config1.vtz")));
    EXPECT_TRUE(display.statusTexts.empty());
}

// The one column that tells two configurations apart is the day each was
// saved; a save that fails leaves the day of the configuration it kept.
TEST_F(Save, TheSlotShowsTheDayOfItsSave)
{
    // The fixture reports this date as today, so it is the date written for the save.
    today = "03-02-1998";
    state().selectedSlot = 1;
    save.run("Office97");
    ASSERT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved});
    EXPECT_EQ(view().slotLines[1], "Office97            03-02-1998");
    const std::string settings = readBytes(program("vantrel.ini"));
    EXPECT_THAT(settings, HasSubstr("Office97\r\n03-02-1998\r\n"));
    // Other slots keep the free-slot text "available" with their own date, untouched by this save.
    EXPECT_THAT(settings, ::testing::StartsWith("available\r\n09-08-1997\r\n")) << "the other slots keep theirs";

    today = "04-01-1998";
    fixture.boxes().clear();
    // The main packing call (-gqouS) exits 14, so the second save fails and the slot must still
    // show the first save's description and date.
    wrapZip("[ \"$1\" = -gqouS ] && exit 14");
    save.run("Later");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_THAT(boxes().front().text, ::testing::StartsWith(vantrel::testing::texts::kNotSaved));
    EXPECT_EQ(view().slotLines[1], "Office97            03-02-1998");
    EXPECT_THAT(readBytes(program("vantrel.ini")), HasSubstr("Office97\r\n03-02-1998\r\n"));
}

// Lower-case "available", the text of a free slot, is refused like an empty description, but
// "Available" is accepted, so that comparison is case-sensitive. An umlaut and the characters '-',
// '.' and '!' pass, while blanks anywhere, a comma, a quote and non-ANSI characters are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Descriptions,
    ::testing::Values(DescriptionCase {"Empty", "", "Please enter a description   "},
                      DescriptionCase {"Available", "available", "Please enter a description   "},
                      DescriptionCase {"AvailableCapitalised", "Available", ""},
                      DescriptionCase {"LeadingBlank", " Games", "Only 'A-Z' and '0-9' without space are allowed!   "},
                      DescriptionCase {"InnerBlank", "My Games", "Only 'A-Z' and '0-9' without space are allowed!   "},
                      DescriptionCase {"TrailingBlank", "Games ", "Only 'A-Z' and '0-9' without space are allowed!   "},
                      DescriptionCase {"Comma", "Games,Office", "Only 'A-Z' and '0-9' without space are allowed!   "},
                      DescriptionCase {"Quote", "\"Games", "Only 'A-Z' and '0-9' without space are allowed!   "},
                      DescriptionCase {"NotAnsi", "\u65e5\u672c", "Only 'A-Z' and '0-9' without space are allowed!   "},
                      DescriptionCase {"Umlaut", "B\u00fcro", ""}, DescriptionCase {"OddButAllowed", "Stand-1.5!", ""}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(Save, AMissingBootFileAsksAndYesGoesOn)
{
    fs::remove(fixture.machine().driveC() / "CONFIG.DOS");
    // The Yes answer to the missing-file question lets the save skip Config.dos and go on.
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    save.run("NoDos");
    EXPECT_EQ(boxes(), (std::vector<MessageBoxRequest> {message("File Config.dos not found !\r\rIgnore ?",
                                                                MessageButtons::YesNo),
                                                        kSaved}));
    const auto archived = entries(program("Config1.vtz"));
    EXPECT_THAT(archived, Contains("Temp/vantrel/msdos.sys")) << "the next item was saved";
    EXPECT_THAT(archived, ::testing::Not(Contains("Temp/vantrel/config.dos")));
    // The manifest lists what the archive holds: Config.dos as not saved,
    // so that the configuration still restores.
    EXPECT_THAT(readBytes(program("Config1.ini")), HasSubstr("\r\n 1 \r\n 0 \r\nNone\r\n"));
    // Skipping a file leaves its choice on the Options tab set.
    EXPECT_EQ(state().saveItems[12], 1) << "the Options tab still chooses it";
}

// Answering No to the missing-file question ends the program (terminated is counted once). The old
// archives, the settings file and the slot description stay as they were, and no manifest is
// written.
TEST_F(Save, NoToACopyFailureEndsTheProgramAndKeepsTheOldArchives)
{
    writeBytes(program("Config1.vtz"), "old archive");
    writeBytes(program("Config1f.vtz"), "old favorites");
    const std::string settingsBefore = readBytes(program("vantrel.ini"));
    state().saveItems[catalogue::kFavoritesItem - 1] = 1;
    fs::remove(fixture.machine().driveC() / "CONFIG.DOS");
    fixture.boxes().setNextAnswer(MessageAnswer::No);
    save.run("Stopped");
    EXPECT_EQ(display.terminated, 1);
    EXPECT_EQ(readBytes(program("Config1.vtz")), "old archive");
    EXPECT_EQ(readBytes(program("Config1f.vtz")), "old favorites");
    // The staging folder is not cleaned when the program is ended this way, so the copies made
    // before the missing file remain.
    EXPECT_TRUE(fs::exists(staging() / "autoexec.bat")) << "the staging folder keeps what was copied";
    EXPECT_EQ(readBytes(program("vantrel.ini")), settingsBefore);
    EXPECT_FALSE(fs::exists(program("Config1.ini")));
    EXPECT_EQ(state().slots[0].description, "available") << "the close box must not write the new description";
}

struct PreparationCase {
    const char* name;
    // Together with path, selects which file-system call of the FaultyFileSystem is made to fail.
    Operation operation;
    const char* path;
    // The error number the failing call reports, which decides whether the message gets a reason
    // line.
    int number;
    std::string box;
};

class PreparationFailures : public Save, public ::testing::WithParamInterface<PreparationCase> {};

// A staging folder that cannot be made takes no copy: the save stops at
// once with the cause, instead of asking about every file it then cannot
// copy, and the program goes on.
TEST_P(PreparationFailures, StopTheSaveWithTheCause)
{
    const auto& c = GetParam();
    const std::string settingsBefore = readBytes(program("vantrel.ini"));
    fixture.faults().fail(c.operation, c.path, c.number, 1);
    save.run("Prepared");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {message(c.box)});
    // The program keeps running, and the window is handed back: exit enabled, hourglass off.
    EXPECT_EQ(display.terminated, 0);
    EXPECT_TRUE(display.saveExitEnabled);
    EXPECT_FALSE(display.hourglass);
    EXPECT_FALSE(fs::exists(program("Config1.vtz")));
    EXPECT_FALSE(fs::exists(program("Config1.ini"))) << "nothing of the slot was written";
    EXPECT_EQ(readBytes(program("vantrel.ini")), settingsBefore);
}

// The first three cases fail the existence check of C:\Temp or C:\Temp\Vantrel, the last the
// creation of the lower-case folder. Number 55 adds "File already in use !" and 61 adds "Not
// enough disk space !", while 76 and 70 add no reason line. Each message then ends with the
// fault's own text.
INSTANTIATE_TEST_SUITE_P(
    Table, PreparationFailures,
    ::testing::Values(
        PreparationCase {
            "InUseLookingForTemp", Operation::Exists, "C:\\Temp", 55,
            "Configuration not saved !\rThe folder C:\\temp\\vantrel could not be made.\rFile already in use !\r"
            "made to fail: C:\\Temp: File already open"},
        PreparationCase {
            "DiskFullCreatingTheFolder", Operation::Exists, "C:\\Temp\\Vantrel", 61,
            "Configuration not saved !\rThe folder C:\\temp\\vantrel could not be made.\rNot enough disk space !\r"
            "made to fail: C:\\Temp\\Vantrel: Disk full"},
        PreparationCase {"PathNotFoundCreatingTemp", Operation::Exists, "C:\\Temp", 76,
                         "Configuration not saved !\rThe folder C:\\temp\\vantrel could not be made.\r"
                         "made to fail: C:\\Temp: Path not found"},
        PreparationCase {"AccessDeniedMakingTheFolder", Operation::MakeDirectory, "C:\\temp\\vantrel", 70,
                         "Configuration not saved !\rThe folder C:\\temp\\vantrel could not be made.\r"
                         "made to fail: C:\\temp\\vantrel: Permission denied"}),
    [](const auto& c) { return std::string(c.param.name); });

// A save cut short leaves its copies in the staging folder, Msdos.sys,
// System.dat and User.dat with their read-only, hidden and system
// attributes. The next save packs today's files, and nothing of the old
// copies: neither a file it no longer saves nor one it cannot copy now.
TEST_F(Save, PacksTodaysFilesAndNoStaleCopy)
{
    auto& files = fixture.machine().files();
    // Stale copies given attribute bits 0x07 through the machine's file API, as a save cut short
    // leaves them.
    for (const char* name : {"msdos.sys", "system.dat", "user.dat", "config.dos", "LEFTOVER.TXT"}) {
        writeBytes(staging() / name, std::string("stale ") + name);
        files.setAttributes(std::string("C:\\temp\\vantrel\\") + name, 0x07);
    }
    writeBytes(staging() / "noextension", "stale");
    fs::create_directory(staging() / "subfolder");
    // MSDOS.SYS and SYSTEM.DAT on drive C are changed, so the archive must hold their new bytes,
    // not the stale copies.
    vantrel::testing::changeFiles(fixture.machine().driveC(), {"MSDOS.SYS", "WINDOWS/SYSTEM.DAT"});
    fs::remove(fixture.machine().driveC() / "CONFIG.DOS");
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    save.run("Today");

    EXPECT_EQ(boxes(), (std::vector<MessageBoxRequest> {message("File Config.dos not found !\r\rIgnore ?",
                                                                MessageButtons::YesNo),
                                                        kSaved}));
    auto expected = kStagedSystemFiles;
    // Config.dos is missing and skipped, so its stale copy must not reach the archive either.
    // LEFTOVER.TXT, noextension and subfolder are absent from the expected list too.
    std::erase(expected, "Temp/vantrel/config.dos");
    for (auto& name : expected)
        name.replace(0, 4, "temp"); // the folder was there already, in its own letter case
    EXPECT_EQ(entries(program("Config1.vtz")), expected);
    for (const auto& [entry, file] : {std::pair {"temp/vantrel/msdos.sys", "MSDOS.SYS"},
                                      std::pair {"temp/vantrel/system.dat", "WINDOWS/SYSTEM.DAT"},
                                      std::pair {"temp/vantrel/user.dat", "WINDOWS/USER.DAT"}}) {
        // Each file that had stale read-only, hidden and system copies is packed with today's
        // contents from drive C.
        EXPECT_EQ(entryBytes(program("Config1.vtz"), entry), readBytes(fixture.machine().driveC() / file)) << entry;
    }
}

// A staging folder that cannot be emptied holds copies that are not
// today's: nothing is packed from it and the slot stays as it was.
TEST_F(Save, AStagingFolderThatCannotBeEmptiedSavesNothing)
{
    writeBytes(program("Config1.vtz"), "an earlier configuration");
    writeBytes(staging() / "system.dat", "stale");
    const std::string settingsBefore = readBytes(program("vantrel.ini"));
    // Deleting the staging folder's contents fails with the Path/File access error, so the stale
    // system.dat cannot be cleared.
    fixture.faults().fail(Operation::DeleteFiles, "C:\\temp\\vantrel\\*.*", platform::dos_errors::PathFileAccessError,
                          1);
    save.run("Stale");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {
                           message("Configuration not saved !\rThe folder C:\\temp\\vantrel could not be emptied.\r"
                                   "made to fail: C:\\temp\\vantrel\\*.*: Path/File access error")});
    EXPECT_EQ(readBytes(program("Config1.vtz")), "an earlier configuration");
    EXPECT_EQ(readBytes(program("vantrel.ini")), settingsBefore);
    EXPECT_FALSE(fs::exists(program("Config1.ini")));
    // Not one zip command is run once emptying the staging folder fails.
    EXPECT_TRUE(display.commandLines.empty());
    EXPECT_EQ(display.statusTexts.back(), "Saving failed");
    EXPECT_TRUE(display.saveExitEnabled);
    EXPECT_FALSE(display.hourglass);
}

// With the favorites item not selected, only the main packing runs and an old favorites archive is
// kept, unlike the cases above where favorites were selected but could not be saved.
TEST_F(Save, TheFavoritesArchiveIsLeftAloneWhenTheFavoritesAreNotSaved)
{
    writeBytes(program("Config1f.vtz"), "favorites of an earlier save");
    save.run("NoFavs");
    EXPECT_EQ(readBytes(program("Config1f.vtz")), "favorites of an earlier save");
    EXPECT_EQ(display.commandLines.size(), 1u);
}

// Bookmark and favorites are selected but have no path: no question or warning is raised, no
// favorites archive is made and the main archive holds only the system files.
TEST_F(Save, ABrowserItemWithoutAPathSavesNothingAndSaysNothing)
{
    state().favoritesFolder.clear();
    state().bookmarkFile.clear();
    state().saveItems[catalogue::kBookmarkItem - 1] = 1;
    state().saveItems[catalogue::kFavoritesItem - 1] = 1;
    save.run("NoPaths");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved});
    EXPECT_FALSE(fs::exists(program("Config1f.vtz")));
    EXPECT_EQ(entries(program("Config1.vtz")), kStagedSystemFiles);
}

TEST_F(Save, WithNothingSelectedTheArchiverStillRunsAndSuccessIsReported)
{
    // With every item off, the leftover file is cleared from the staging folder, so zip is still
    // run once but finds nothing to pack.
    state().saveItems.fill(0);
    writeBytes(staging() / "only.txt", "left by an earlier save");
    save.run("Nothing");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved});
    EXPECT_EQ(display.commandLines, std::vector<std::string> {"zip.exe -gqouS Config1.new c:\\temp\\vantrel\\*.*"});
    EXPECT_FALSE(fs::exists(program("Config1.vtz"))) << "a leftover is no part of today's configuration";
}

// Nothing at all to pack: zip has nothing to do and writes no archive. The
// configuration is empty, which is what was asked for; an old archive of
// the slot must not stay behind as if it were this save's.
TEST_F(Save, WithNothingToPackTheEmptyConfigurationIsSavedWithoutAnArchive)
{
    // An empty save of slot 0 removes the slot's earlier archive instead of leaving it as if it
    // were this save's.
    state().saveItems.fill(0);
    writeBytes(program("Config1.vtz"), "an earlier configuration");
    save.run("Nothing");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved});
    EXPECT_EQ(display.statusTexts.back(), "Saving finished");
    EXPECT_FALSE(fs::exists(program("Config1.vtz")));
}

// Every copy asked for failed and was passed over: nothing the user chose is
// in the safe, and the save does not say it is.
TEST_F(Save, CopiesThatAllFailedAreNoSave)
{
    // Only the user file was asked for, and it is missing. After the Yes answer nothing is left to
    // pack, so the save reports the archive as not written.
    state().saveItems.fill(0);
    state().userFiles.add("C:\\My Documents\\Gone.txt");
    fixture.boxes().setNextAnswer(services::MessageAnswer::Yes);
    save.run("Gone");
    EXPECT_EQ(boxes(), (std::vector<MessageBoxRequest> {
                           message("File C:\\My Documents\\Gone.txt not found !\r\rIgnore ?", MessageButtons::YesNo),
                           message("Configuration not saved !\rThe archive Config1.vtz could not be written.")}));
}

TEST_F(Save, AUserFileIsStagedUnderItsOwnName)
{
    // A file name with blanks is staged and archived under that same name.
    state().userFiles.add("C:\\My Documents\\Letter to the bank.txt");
    save.run("Letters");
    EXPECT_THAT(entries(program("Config1.vtz")), Contains("Temp/vantrel/Letter to the bank.txt"));
}

TEST_F(Save, AUserFileWithoutAFolderIsReportedLikeAMissingFile)
{
    // A name with no folder part gets the same Yes/No question as a missing file, quoting the name
    // as given.
    state().userFiles.add("notes.txt");
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    save.run("NoFolder");
    EXPECT_EQ(boxes(),
              (std::vector<MessageBoxRequest> {message("File notes.txt not found !\r\rIgnore ?", MessageButtons::YesNo),
                                               kSaved}));
}

// notes.txt and NOTES.TXT in different folders count as one name, since staging puts every file in
// one folder. The message lists both paths, not in the order they were added, and nothing is
// written.
TEST_F(Save, FilesOfOneNameAreRefusedBeforeAnythingChanges)
{
    fixture.machine().put("Texte/notes.txt");
    fixture.machine().put("Briefe/NOTES.TXT");
    state().userFiles.add("C:\\Texte\\notes.txt");
    state().userFiles.add("C:\\Briefe\\NOTES.TXT");
    save.run("Clash");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "These files have the same name as another saved file:\rC:\\Briefe\\NOTES.TXT\r"
                               "C:\\Texte\\notes.txt\r\rOnly one file of a name can be saved.");
    EXPECT_FALSE(fs::exists(program("Config1.ini")));
}

TEST_F(Save, AFavoritesFolderWithABlankIsPackedWhole)
{
    fixture.machine().put("My Favorites/News/CNN.url", "[InternetShortcut]\r\n");
    state().favoritesFolder = "C:\\My Favorites";
    state().saveItems[catalogue::kFavoritesItem - 1] = 1;
    save.run("Blank");
    // The folder name has a blank, so it is quoted on zip's command line and packed as one
    // argument.
    EXPECT_EQ(display.commandLines.front(), "zip.exe -qur Config1f.new \"C:\\My Favorites\"");
    EXPECT_THAT(entries(program("Config1f.vtz")), Contains("My Favorites/News/CNN.url"));
}

struct DirectoryCase {
    const char* name;
    int number;
    // The answer queued for the Yes/No question, if one is asked.
    MessageAnswer answer;
    // Whether the "Can't create directory" question is expected.
    bool asked;
    // Whether the archive and manifest are expected to be written.
    bool saved;
};

class ProgramDirectoryFailures : public Save, public ::testing::WithParamInterface<DirectoryCase> {};

// Error 75 on entering the program directory is passed over without a question. Errors 76 and 68
// ask, with the number at the end of the text. No stops the save, writes nothing and resets the
// display once; Yes saves as usual.
TEST_P(ProgramDirectoryFailures, AskWhetherToGoOnExceptFor75)
{
    const auto& c = GetParam();
    // The save's own step is the first to make the program directory current.
    fixture.faults().fail(Operation::ChangeDirectory, "vantrel1_0", c.number, 1);
    fixture.boxes().setNextAnswer(c.answer);
    save.run("Dirs");
    std::vector<MessageBoxRequest> expected;
    if (c.asked)
        expected.push_back(
            message("Can't create directory \r\rIgnore ? " + std::to_string(c.number), MessageButtons::YesNo));
    if (c.saved)
        expected.push_back(kSaved);
    EXPECT_EQ(boxes(), expected);
    EXPECT_EQ(fs::exists(program("Config1.vtz")), c.saved);
    EXPECT_EQ(fs::exists(program("Config1.ini")), c.saved) << "written only with the archives";
    // A reset is counted only when the save is abandoned at this question.
    EXPECT_EQ(display.resets, c.saved ? 0 : 1) << "No gives the idle display back";
    EXPECT_EQ(display.terminated, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramDirectoryFailures,
    ::testing::Values(DirectoryCase {"PathAccessIsPassedOver", 75, MessageAnswer::Yes, false, true},
                      DirectoryCase {"PathNotFoundAndYes", 76, MessageAnswer::Yes, true, true},
                      DirectoryCase {"PathNotFoundAndNo", 76, MessageAnswer::No, true, false},
                      DirectoryCase {"DeviceUnavailableAndNo", 68, MessageAnswer::No, true, false}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
