#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "platform/file_attributes.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "restore/restore_process.h"
#include "services/registry_access.h"
#include "support/program_fixture.h"
#include "support/recording_display.h"
#include "support/run_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel;
using ::testing::Contains;
using ::testing::HasSubstr;
using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;
using vantrel::testing::ProgramFixture;
using vantrel::testing::readBytes;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;

namespace {

const MessageBoxRequest kFirstQuestion {"Are you sure to restore the \rfollowing configuration ? \rWin95Clean",
                                        MessageButtons::YesNo, MessageIcon::Question, DefaultButton::First,
                                        "Confirmation"};
const MessageBoxRequest kSecondQuestion {
    "Your system will be restarted\rafter the restore process. \r\rPlease save and close all your open files before "
    "continue.\r\rRestore system now ?",
    MessageButtons::YesNo, MessageIcon::Critical, DefaultButton::Second, "Warning"};

MessageBoxRequest message(std::string text)
{
    return {std::move(text), MessageButtons::Ok, MessageIcon::Critical, DefaultButton::First, "Message"};
}

// A template machine saved into slot 1 ("Win95Clean", with the favorites,
// the bookmarks and one user file), then changed, ready to be restored.
class Restore : public ::testing::Test {
protected:
    Restore()
    {
        for (const char* program : {"zip.exe", "unzip.exe"})
            fs::copy_file(vantrel::testing::programFolder() / program, fixture.programFolder() / program);
        fs::copy_file(vantrel::testing::programFolder() / "Wininit.exe", c() / "WINDOWS" / "Wininit.exe");
        auto& st = state();
        st.windowsDirectory = "C:\\WINDOWS";
        st.favoritesFolder = "C:\\WINDOWS\\Favorites";
        st.bookmarkFile = "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm";
        catalogue.LoadSettings();
        st.saveItems[catalogue::kBookmarkItem - 1] = 1;
        st.saveItems[catalogue::kFavoritesItem - 1] = 1;
        st.userFiles.add("C:\\My Documents\\Todo.txt");
        backup::SaveProcess save(fixture.services(), catalogue, saveDisplay);
        save.setPause([](std::chrono::microseconds) {});
        save.run("Win95Clean");
        fixture.boxes().clear();

        // What changed on the machine since the save.
        writeBytes(c() / "AUTOEXEC.BAT", "@ECHO OFF\r\nREM broken\r\n");
        writeBytes(c() / "WINDOWS" / "WIN.INI", "[windows]\r\nload=virus.exe\r\n");
        writeBytes(c() / "My Documents" / "Todo.txt", "nothing to do");
        writeBytes(c() / "Program Files" / "Netscape" / "Navigator" / "bookmark.htm", "<empty>");
        fs::remove(c() / "WINDOWS" / "Favorites" / "Microsoft Home Page.url");

        catalogue.clickRestoreList(0);
        hooks.hideDialog = [this] { ++dialogHidden; };
        hooks.showDialogModally = [this] {
            ++dialogShown;
            if (pressOk) {
                // As activating the dialog does: every user file chosen.
                state().restore.userFileSelected.assign(state().restore.userFiles.size(), true);
                process().StartRestore();
            }
        };
        hooks.showRebootWindow = [this] { ++rebootShown; };
        hooks.exitWindows = [this](unsigned flags, unsigned reserved) {
            exitWindowsCalls.emplace_back(flags, reserved);
            return true;
        };
        hooks.pause = [](std::chrono::microseconds) {};
    }

    fs::path c() { return fixture.machine().driveC(); }
    catalogue::CatalogueState& state() { return catalogue.state(); }
    restore::RestoreProcess& process()
    {
        if (!process_)
            process_ = std::make_unique<restore::RestoreProcess>(fixture.services(), catalogue, display, hooks);
        return *process_;
    }
    const std::vector<MessageBoxRequest>& boxes() { return fixture.boxes().asked(); }
    std::string runOnceValue()
    {
        platform::Registry registry(fixture.machine().root());
        const auto key = services::OpenRegistryKey(registry, platform::HKEY_LOCAL_MACHINE, std::string(restore::kRunOnceKey));
        services::RegistryValue value;
        services::ReadRegistryValue(registry, key, "Kestrun", value);
        registry.closeKey(key);
        return value.toText();
    }

    ProgramFixture fixture {TestMachine::Content::Template};
    ScopedEnv machine {platform::kMachineVariable, fixture.machine().root().string()};
    catalogue::Catalogue catalogue {fixture.services(), [] { return std::string("09-08-1997"); }};
    vantrel::testing::RecordingDisplay saveDisplay {fixture.services()};
    vantrel::testing::RecordingDisplay display {fixture.services()};
    restore::RestoreHooks hooks;
    std::unique_ptr<restore::RestoreProcess> process_;
    bool pressOk = true;
    int dialogHidden = 0;
    int dialogShown = 0;
    int rebootShown = 0;
    std::vector<std::pair<unsigned, unsigned>> exitWindowsCalls;
};

TEST_F(Restore, PutsTheConfigurationBackAndHandsOverToTheNextStart)
{
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();

    EXPECT_EQ(boxes(), (std::vector<MessageBoxRequest> {kFirstQuestion, kSecondQuestion}));
    // Straight back: the boot files, the bookmarks, the favorites, the user file.
    EXPECT_TRUE(readBytes(c() / "AUTOEXEC.BAT").starts_with("@ECHO OFF\r\nSET BLASTER"));
    EXPECT_TRUE(readBytes(c() / "Program Files" / "Netscape" / "Navigator" / "bookmark.htm").starts_with("<!DOCTYPE"));
    EXPECT_TRUE(fs::exists(c() / "WINDOWS" / "Favorites" / "Microsoft Home Page.url"));
    EXPECT_TRUE(readBytes(c() / "My Documents" / "Todo.txt").starts_with("- back up the system"));
    EXPECT_EQ(fixture.machine().files().attributes("C:\\MSDOS.SYS") & 0x07u, 0x07u);

    // At the next start: Win.ini still the changed one, its staged copy waiting.
    EXPECT_EQ(readBytes(c() / "WINDOWS" / "WIN.INI"), "[windows]\r\nload=virus.exe\r\n");
    const fs::path staging = fixture.machine().machine().resolve("C:\\temp\\vantrel");
    EXPECT_TRUE(readBytes(staging / "win.ini").starts_with("[windows]\r\nload=\r\n"));
    EXPECT_FALSE(fs::exists(staging / "autoexec.bat")) << "what went straight back left the staging folder";
    EXPECT_EQ(readBytes(c() / "WINDOWS" / "Wininit.ini"),
              "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n"
              "C:\\WINDOWS\\protocol.ini=C:\\temp\\vantrel\\protocol.ini\r\n"
              "C:\\WINDOWS\\control.ini=C:\\temp\\vantrel\\control.ini\r\n"
              "C:\\WINDOWS\\user.dat=C:\\temp\\vantrel\\user.dat\r\n"
              "C:\\WINDOWS\\system.dat=C:\\temp\\vantrel\\system.dat\r\n"
              "C:\\WINDOWS\\Win.ini=C:\\temp\\vantrel\\Win.ini\r\n");
    EXPECT_EQ(readBytes(fixture.programFolder() / "Restore.ini"), "Restore=1\r\n");
    EXPECT_EQ(runOnceValue(), std::string("C:\\progs\\vantrel1_0\\kestrun") + '\0');
    EXPECT_EQ(exitWindowsCalls, (std::vector<std::pair<unsigned, unsigned>> {{3, 0}}));
    EXPECT_EQ(rebootShown, 1);

    EXPECT_EQ(display.commandLines, (std::vector<std::string> {"unzip.exe -jqo Config1.vtz -d c:\\temp\\vantrel\\",
                                                                "unzip.exe -o Config1f.vtz -dC:\\"}));
    EXPECT_THAT(display.progress2History, Contains(50.0));
    EXPECT_THAT(display.progress2History, Contains(100.0));
    EXPECT_EQ(display.progress2Value, 0);
    EXPECT_TRUE(display.restoreExitEnabled);
    EXPECT_FALSE(display.hourglass);
    EXPECT_THAT(display.statusTexts, Contains("Updating Msdos.sys"));
    EXPECT_THAT(display.statusTexts, Contains("Updating Microsoft InternetExplorer Favorites"));
    EXPECT_EQ(display.statusTexts.back(), "Restore finish");
    EXPECT_EQ(dialogShown, 1) << "shown, and StartRestore ran from its OK";
}

TEST_F(Restore, AskingForNoSlotOrAFreeOneIsRefused)
{
    state().selectedSlotText.clear();
    process().RestoreRequest();
    state().selectedSlotText = "available";
    process().RestoreRequest();
    EXPECT_EQ(boxes(), (std::vector<MessageBoxRequest> {message("Please select Configuration   "),
                                                         message("Configuration not available   ")}));
    EXPECT_EQ(dialogShown, 0);
}

TEST_F(Restore, NoToEitherQuestionChangesNothing)
{
    for (int declined = 0; declined < 2; ++declined) {
        fixture.boxes().clear();
        if (declined == 1)
            fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        fixture.boxes().setNextAnswer(MessageAnswer::No);
        process().StartRestore();
        EXPECT_EQ(boxes().size(), static_cast<std::size_t>(declined + 1));
    }
    EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nREM broken\r\n");
    EXPECT_FALSE(fs::exists(c() / "WINDOWS" / "Wininit.ini"));
    EXPECT_FALSE(fs::exists(fixture.programFolder() / "Restore.ini"));
    EXPECT_TRUE(exitWindowsCalls.empty());
    EXPECT_TRUE(display.statusTexts.empty());
}

TEST_F(Restore, AMissingArchiveIsReportedAndTheDisplayReset)
{
    state().selectedSlot = 3;
    state().slots[3].description = "Office";
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    EXPECT_EQ(boxes().back(), message("Configuration file \rConfig4 not found"));
    EXPECT_EQ(display.resets, 1);
    EXPECT_FALSE(fs::exists(c() / "WINDOWS" / "Wininit.ini"));
}

TEST_F(Restore, AFreeSlotIsRefusedLikeAMissingArchive)
{
    // The Save tab's option buttons can choose another slot after the line.
    state().selectedSlot = 2;
    writeBytes(fixture.programFolder() / "Config3.vtz", "whatever lies there");
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    EXPECT_EQ(boxes().back(), message("Configuration file \rConfig3 not found"));
    EXPECT_TRUE(exitWindowsCalls.empty());
}

TEST_F(Restore, AMissingManifestAnsweredYesRestoresWithoutShowingTheDialogFirst)
{
    fs::remove(fixture.programFolder() / "Config1.ini");
    pressOk = false;
    int shownBeforeRestart = -1;
    hooks.exitWindows = [&](unsigned, unsigned) {
        shownBeforeRestart = dialogShown;
        return true;
    };
    fixture.boxes().setNextAnswer(MessageAnswer::Yes); // continue without the manifest
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();
    EXPECT_EQ(shownBeforeRestart, 0);
    EXPECT_EQ(dialogShown, 1) << "shown once the restore has returned";
}

TEST_F(Restore, AMissingManifestAnsweredNoEndsTheRequest)
{
    fs::remove(fixture.programFolder() / "Config1.ini");
    fixture.boxes().setNextAnswer(MessageAnswer::No);
    process().RestoreRequest();
    EXPECT_EQ(dialogShown, 0);
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(Restore, WithEveryItemClearedItStillHandsOver)
{
    pressOk = false;
    process().RestoreRequest();
    state().restore.values.fill(0);
    state().restore.userFileSelected.assign(state().restore.userFiles.size(), false);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nREM broken\r\n");
    EXPECT_EQ(readBytes(c() / "WINDOWS" / "Wininit.ini"), "[rename]\r\n");
    EXPECT_EQ(display.commandLines.size(), 1u) << "the archive is unpacked, the favorites are not";
    EXPECT_EQ(readBytes(fixture.programFolder() / "Restore.ini"), "Restore=1\r\n");
    EXPECT_EQ(exitWindowsCalls.size(), 1u);
}

TEST_F(Restore, AFavoritesFolderOnDriveDUnpacksUnderThatDrive)
{
    pressOk = false;
    process().RestoreRequest();
    fixture.machine().addDrive('d');
    state().favoritesFolder = "D:\\Favorites";
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    EXPECT_EQ(display.commandLines.back(), "unzip.exe -o Config1f.vtz -dD:\\");
    EXPECT_TRUE(fs::exists(fixture.machine().root() / "drive_d" / "WINDOWS" / "Favorites" / "Microsoft Home Page.url"));
}

TEST_F(Restore, AFileWhoseStagedCopyIsMissingStaysAsItIs)
{
    pressOk = false;
    process().RestoreRequest();
    state().restore.userFileSelected.assign(state().restore.userFiles.size(), true);
    // An archive without the user file nor Msdos.sys, as a failed unpack leaves it.
    const fs::path archive = fixture.programFolder() / "Config1.vtz";
    vantrel::testing::runProgram("/usr/bin/zip", {"-q", "-d", archive.string(), "Temp/vantrel/Todo.txt",
                                                  "Temp/vantrel/msdos.sys"});
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    EXPECT_EQ(readBytes(c() / "My Documents" / "Todo.txt"), "nothing to do");
    EXPECT_TRUE(fs::exists(c() / "MSDOS.SYS")) << "never deleted without its replacement";
    EXPECT_EQ(fixture.machine().files().attributes("C:\\MSDOS.SYS") & 0x07u, 0x07u);
}

// A damaged archive stages nothing: the restore says so, leaves every file
// as it was and does not restart.
TEST_F(Restore, ADamagedArchiveChangesNothingAndDoesNotRestart)
{
    const fs::path archive = fixture.programFolder() / "Config1.vtz";
    const std::string whole = readBytes(archive);
    const std::string msdosSys = readBytes(c() / "MSDOS.SYS");
    const struct {
        const char* damage;
        std::string bytes;
    } cases[] {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"bytes overwritten", whole.substr(0, whole.size() / 3) + std::string(64, '\x5a') + whole.substr(whole.size() / 3 + 64)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.damage);
        writeBytes(archive, test.bytes);
        fixture.boxes().clear();
        display.statusTexts.clear();
        fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        process().RestoreRequest();

        EXPECT_EQ(boxes().back(), message("Configuration not restored !\rThe archive Config1.vtz could not be unpacked."));
        EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nREM broken\r\n");
        EXPECT_EQ(readBytes(c() / "My Documents" / "Todo.txt"), "nothing to do");
        EXPECT_EQ(readBytes(c() / "MSDOS.SYS"), msdosSys);
        EXPECT_EQ(fixture.machine().files().attributes("C:\\MSDOS.SYS") & 0x07u, 0x07u);
        EXPECT_TRUE(fs::is_empty(fixture.machine().machine().resolve("C:\\temp\\vantrel")))
            << "the next start has nothing to put in place";
        EXPECT_FALSE(fs::exists(fixture.programFolder() / "Restore.ini"));
        EXPECT_EQ(runOnceValue(), "");
        EXPECT_TRUE(exitWindowsCalls.empty());
        EXPECT_EQ(rebootShown, 0);
        EXPECT_EQ(display.statusTexts.back(), "Restore failed");
        EXPECT_TRUE(display.restoreExitEnabled);
        EXPECT_FALSE(display.hourglass);
    }
}

TEST_F(Restore, ADamagedFavoritesArchiveIsReportedAndTheRestGoesBack)
{
    const fs::path favorites = fixture.programFolder() / "Config1f.vtz";
    writeBytes(favorites, readBytes(favorites).substr(0, 40));
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();
    EXPECT_EQ(boxes().back(), message("Favorites not restored !\rThe archive Config1f.vtz could not be unpacked."));
    EXPECT_FALSE(fs::exists(c() / "WINDOWS" / "Favorites" / "Microsoft Home Page.url"));
    EXPECT_TRUE(readBytes(c() / "AUTOEXEC.BAT").starts_with("@ECHO OFF\r\nSET BLASTER"));
    EXPECT_EQ(exitWindowsCalls.size(), 1u);
}

TEST_F(Restore, ABookmarkFileOfAnotherNameComesBackUnderItsOwnName)
{
    const fs::path own = c() / "Program Files" / "Netscape" / "Users" / "anna" / "Lesezeichen.htm";
    writeBytes(own, "<!DOCTYPE NETSCAPE-Bookmark-file-1> anna");
    state().bookmarkFile = "C:\\Program Files\\Netscape\\Users\\anna\\Lesezeichen.htm";
    backup::SaveProcess save(fixture.services(), catalogue, saveDisplay);
    save.setPause([](std::chrono::microseconds) {});
    save.run("Win95Clean");
    writeBytes(own, "changed");
    fixture.boxes().clear();
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();
    EXPECT_EQ(readBytes(own), "<!DOCTYPE NETSCAPE-Bookmark-file-1> anna");
}

TEST_F(Restore, OnlyPlacesTheDialogListHoldsAreRestored)
{
    pressOk = false;
    process().RestoreRequest();
    // The list has grown since the save, and holds an entry without a folder.
    writeBytes(c() / "Zeta" / "z.txt", "zeta");
    state().userFiles.add("C:\\Zeta\\z.txt");
    state().userFiles.add("nofolder.txt");
    state().restore.userFileSelected.assign(state().restore.userFiles.size(), true);
    writeBytes(fixture.machine().machine().resolve("C:\\temp") / "vantrel" / "z.txt", "from elsewhere");
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    EXPECT_EQ(readBytes(c() / "Zeta" / "z.txt"), "zeta");
}

TEST_F(Restore, WithoutWininitExeTheProgramEndsBeforeAnythingIsUnpacked)
{
    fs::remove(c() / "WINDOWS" / "Wininit.exe");
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    EXPECT_EQ(boxes().back().text, "File 'Wininit.exe' not found\r\rIgnore ?");
    EXPECT_EQ(display.terminated, 1);
    EXPECT_TRUE(display.commandLines.empty());
    EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nREM broken\r\n");
}

} // namespace
