/*
 * Restores a template machine that the Restore fixture first saves into slot 1 with a real
 * SaveProcess and then changes, so every check compares files against known saved and changed
 * contents. Answers to message boxes are queued before each request and used in order. The hooks
 * stand in for the restore dialog, the reboot window, ExitWindows and pauses, and count their
 * calls. InterruptingDisplay forwards everything to a RecordingDisplay but can run a test's action
 * just before each archiver command. The parameterised suites take tables of cases: each case
 * damages the manifest, an archive or the machine in its own way, then makes the same request and
 * the same checks.
 */
#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "platform/file_attributes.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "restore/restore_process.h"
#include "services/registry_access.h"
#include "services/program_lock.h"
#include "support/operation_runs.h"
#include "support/lock_holder.h"
#include "run_once_value.h"
#include "support/program_fixture.h"
#include "support/recording_display.h"
#include "support/run_program.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <set>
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

// The first box a restore asks. Lines are broken with '\r', and the last line is the saved
// configuration's description, here "Win95Clean" from the fixture's save.
const MessageBoxRequest kFirstQuestion {"Are you sure to restore the \rfollowing configuration ? \rWin95Clean",
                                        MessageButtons::YesNo, MessageIcon::Question, DefaultButton::First,
                                        "Confirmation"};
// The second box, whose default is the second button. The refusal tests check that it is absent,
// which shows the refusal came before the restart was agreed.
const MessageBoxRequest kSecondQuestion {
    "Your system will be restarted\rafter the restore process. \r\rPlease save and close all your open files before "
    "continue.\r\rRestore system now ?",
    MessageButtons::YesNo, MessageIcon::Critical, DefaultButton::Second, "Warning"};

// Builds the Ok box with the critical icon that refusals show. Texts are compared exactly,
// trailing spaces included, as in "Please select Configuration   ".
MessageBoxRequest message(std::string text)
{
    // The title "Message" and the first button as default are shared by every refusal box these
    // tests expect.
    return {std::move(text), MessageButtons::Ok, MessageIcon::Critical, DefaultButton::First, "Message"};
}

// The main window as the restore sees it, which can act while an archiver
// runs, as the real one handles its events then.
class InterruptingDisplay final : public services::BusyDisplay {
public:
    // Keeps only a reference, so the RecordingDisplay must outlive this object. In the fixture,
    // `display` is declared before `interrupting`, which builds it first and destroys it last.
    explicit InterruptingDisplay(vantrel::testing::RecordingDisplay& recorded)
        : recorded_(recorded)
    {
    }

    // Every override passes straight through, so the recording holds the same calls it would hold
    // without the interrupting layer.
    void setStatusText(const std::string& text) override { recorded_.setStatusText(text); }
    void setSaveExitEnabled(bool enabled) override { recorded_.setSaveExitEnabled(enabled); }
    void setRestoreExitEnabled(bool enabled) override { recorded_.setRestoreExitEnabled(enabled); }
    void setHourglass(bool on) override { recorded_.setHourglass(on); }
    double progress1() const override { return recorded_.progress1(); }
    void setProgress1(double value) override { recorded_.setProgress1(value); }
    double progress2() const override { return recorded_.progress2(); }
    void setProgress2(double value) override { recorded_.setProgress2(value); }
    // The restore runs each archiver command line through this call, and the recording keeps the
    // lines the tests compare. The test's action runs before the forward, so it happens while the
    // restore is inside an archiver step.
    platform::DWORD Shell32Bit(const std::string& jobToDo) override
    {
        // Left empty by default, in which case the call is only forwarded.
        if (duringArchiver)
            duringArchiver();
        return recorded_.Shell32Bit(jobToDo);
    }
    void ResetBusyDisplay() override { recorded_.ResetBusyDisplay(); }
    void focusDescription() override { recorded_.focusDescription(); }
    void TermProg() override { recorded_.TermProg(); }

    // Set by NothingThatHappensWhileTheArchiverRunsChangesWhatIsRestored to write the settings in
    // the middle of a restore.
    std::function<void()> duringArchiver;

private:
    vantrel::testing::RecordingDisplay& recorded_;
};

// A template machine saved into slot 1 ("Win95Clean", with the favorites,
// the bookmarks and one user file), then changed, ready to be restored.
class Restore : public ::testing::Test {
public:
    // The order matters. The archivers and Wininit.exe must be in place before the save runs. The
    // places are set and the items chosen before the save, so the archives and the manifest record
    // them. Only after that are the files changed and the hooks installed.
    Restore()
    {
        // The recorded command lines start with "unzip.exe", which is run from the program folder.
        for (const char* program : {"zip.exe", "unzip.exe"})
            fs::copy_file(vantrel::testing::programFolder() / program, fixture.programFolder() / program);
        // The restore refuses when Wininit.exe is missing (see
        // WithoutWininitExeTheProgramEndsBeforeAnythingIsUnpacked). Other tests run this copy to
        // act as the next start.
        fs::copy_file(vantrel::testing::programFolder() / "Wininit.exe", c() / "WINDOWS" / "Wininit.exe");
        auto& st = state();
        st.windowsDirectory = "C:\\WINDOWS";
        st.favoritesFolder = "C:\\WINDOWS\\Favorites";
        st.bookmarkFile = "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm";
        catalogue.LoadSettings();
        // Item numbers count from 1 and the array from 0, hence the -1.
        st.saveItems[catalogue::kBookmarkItem - 1] = 1;
        st.saveItems[catalogue::kFavoritesItem - 1] = 1;
        st.userFiles.add("C:\\My Documents\\Todo.txt");
        // This save writes the files the tests later use in the program folder: Config1.vtz, the
        // favorites archive Config1f.vtz and the manifest Config1.ini.
        backup::SaveProcess save(fixture.services(), catalogue, saveDisplay);
        // A no-op pause keeps the save from waiting.
        save.setPause([](std::chrono::microseconds) {});
        save.run("Win95Clean");
        // The save's own boxes are cleared, so boxes() in each test holds only what the restore
        // asked.
        fixture.boxes().clear();

        // What changed on the machine since the save.
        writeBytes(c() / "AUTOEXEC.BAT", "@ECHO OFF\r\nREM broken\r\n");
        // These contents differ from the saved ones. kChangedAutoexec and the literal checks in
        // the tests rely on them exactly.
        writeBytes(c() / "WINDOWS" / "WIN.INI", "[windows]\r\nload=virus.exe\r\n");
        writeBytes(c() / "My Documents" / "Todo.txt", "nothing to do");
        writeBytes(c() / "Program Files" / "Netscape" / "Navigator" / "bookmark.htm", "<empty>");
        // A missing favorite shows whether the favorites archive was unpacked: it exists again
        // only after that.
        fs::remove(c() / "WINDOWS" / "Favorites" / "Microsoft Home Page.url");

        // Chooses the first line of the restore list, the slot the fixture saved into.
        catalogue.clickRestoreList(0);
        hooks.hideDialog = [this] { ++dialogHidden; };
        // Stands in for the modal restore dialog. With pressOk it fills the selection and calls
        // StartRestore from inside, as the OK button would, so RestoreRequest, the dialog and
        // StartRestore nest. With pressOk false the dialog only counts itself; a test can then
        // edit state().restore and call StartRestore itself.
        hooks.showDialogModally = [this] {
            ++dialogShown;
            if (pressOk) {
                // As activating the dialog does: every user file chosen, then
                // those the test leaves out cleared.
                auto& selection = state().restore;
                // userFileSelected runs parallel to userFiles. Every file is chosen except those
                // named in leftOut.
                for (std::size_t i = 0; i < selection.userFiles.size(); ++i)
                    selection.userFileSelected[i] = !leftOut.contains(selection.userFiles[i]);
                // itemsLeftOut counts from 1. For example, {1, 9} clears values[0] and values[8].
                for (const int number : itemsLeftOut)
                    selection.values[static_cast<std::size_t>(number - 1)] = 0;
                // The process is the fixture's single instance, so a restart requested here is
                // seen by later calls.
                process().StartRestore();
            }
        };
        hooks.showRebootWindow = [this] { ++rebootShown; };
        // Records the arguments and reports success. The main test expects exactly one call, with
        // {3, 0}.
        hooks.exitWindows = [this](unsigned flags, unsigned reserved) {
            exitWindowsCalls.emplace_back(flags, reserved);
            return true;
        };
        // No real waiting during the restore.
        hooks.pause = [](std::chrono::microseconds) {};
    }

    fs::path c() { return fixture.machine().driveC(); }
    catalogue::CatalogueData& state() { return catalogue.dataForSetUp(); }
    const catalogue::CatalogueView& view() const { return catalogue.view(); }
    // The process is created on first use. Hooks or duringArchiver set by a test before its first
    // call are therefore in place when the process is built. Later calls reuse the same process,
    // which keeps state such as a requested restart.
    restore::RestoreProcess& process()
    {
        if (!process_)
            process_ = std::make_unique<restore::RestoreProcess>(fixture.services(), catalogue, interrupting, hooks);
        return *process_;
    }
    const std::vector<MessageBoxRequest>& boxes() { return fixture.boxes().asked(); }
    // The main test expects the kestrun path followed by one NUL byte. An empty string means no
    // value is waiting.
    std::string runOnceValue() { return vantrel::testing::runOnceKestrun(fixture.machine().root()); }

    ProgramFixture fixture {TestMachine::Content::Template};
    // Points platform::kMachineVariable at this machine's root for as long as the fixture lives.
    ScopedEnv machine {platform::kMachineVariable, fixture.machine().root().string()};
    // A fixed date, so every save in a test stamps the same one.
    catalogue::Catalogue catalogue {fixture.services(), [] { return std::string("09-08-1997"); }};
    // The save gets a display of its own, so the restore's recording holds none of the save's
    // calls.
    vantrel::testing::RecordingDisplay saveDisplay {fixture.services()};
    vantrel::testing::RecordingDisplay display {fixture.services()};
    // Must come after `display`: members are built in declaration order, and it holds a reference
    // to `display`.
    InterruptingDisplay interrupting {display};
    restore::RestoreHooks hooks;
    std::unique_ptr<restore::RestoreProcess> process_;
    // Read by the showDialogModally hook each time the dialog is shown.
    bool pressOk = true;
    std::set<std::string> leftOut; // user files the dialog leaves out
    std::vector<int> itemsLeftOut; // items the dialog leaves out
    // These counters are compared with exact numbers. For example, one dialog shown means
    // StartRestore ran from its OK.
    int dialogHidden = 0;
    int dialogShown = 0;
    int rebootShown = 0;
    // One pair per ExitWindows call: the flags, then the reserved value.
    std::vector<std::pair<unsigned, unsigned>> exitWindowsCalls;
};

TEST_F(Restore, PutsTheConfigurationBackAndHandsOverToTheNextStart)
{
    // Two answers, one for each question. Boxes take queued answers in the order they are asked.
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    const auto result = process().RestoreRequest();

    // Exactly the two questions, in this order: nothing else was asked on the way.
    EXPECT_EQ(boxes(), (std::vector<MessageBoxRequest> {kFirstQuestion, kSecondQuestion}));
    EXPECT_EQ(result.outcome, restore::RestoreResult::Outcome::Restored);
    EXPECT_TRUE(result.complete());
    EXPECT_TRUE(result.restartRequested);
    // Straight back: the boot files, the bookmarks, the favorites, the user file.
    EXPECT_TRUE(readBytes(c() / "AUTOEXEC.BAT").starts_with("@ECHO OFF\r\nSET BLASTER"));
    EXPECT_TRUE(readBytes(c() / "Program Files" / "Netscape" / "Navigator" / "bookmark.htm").starts_with("<!DOCTYPE"));
    EXPECT_TRUE(fs::exists(c() / "WINDOWS" / "Favorites" / "Microsoft Home Page.url"));
    EXPECT_TRUE(readBytes(c() / "My Documents" / "Todo.txt").starts_with("- back up the system"));
    // The low three attribute bits (read-only, hidden and system) must be set on MSDOS.SYS again
    // after it is updated.
    EXPECT_EQ(fixture.machine().files().attributes("C:\\MSDOS.SYS") & 0x07u, 0x07u);

    // At the next start: Win.ini still the changed one, its staged copy waiting.
    EXPECT_EQ(readBytes(c() / "WINDOWS" / "WIN.INI"), "[windows]\r\nload=virus.exe\r\n");
    // The folder the saved Windows files are staged in. What can't be replaced while Windows runs
    // waits here for the next start.
    const fs::path staging = fixture.machine().machine().resolve("C:\\temp\\vantrel");
    EXPECT_TRUE(readBytes(staging / "win.ini").starts_with("[windows]\r\nload=\r\n"));
    EXPECT_FALSE(fs::exists(staging / "autoexec.bat")) << "what went straight back left the staging folder";
    // A [rename] section with one "target=staged copy" line per file left for the next start, in
    // this exact order.
    EXPECT_EQ(readBytes(c() / "WINDOWS" / "Wininit.ini"),
              "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n"
              "C:\\WINDOWS\\protocol.ini=C:\\temp\\vantrel\\protocol.ini\r\n"
              "C:\\WINDOWS\\control.ini=C:\\temp\\vantrel\\control.ini\r\n"
              "C:\\WINDOWS\\user.dat=C:\\temp\\vantrel\\user.dat\r\n"
              "C:\\WINDOWS\\system.dat=C:\\temp\\vantrel\\system.dat\r\n"
              "C:\\WINDOWS\\Win.ini=C:\\temp\\vantrel\\Win.ini\r\n");
    // The restore marker. Together with the RunOnce value below, it lets kestrun clean up after
    // the next start.
    EXPECT_EQ(readBytes(fixture.programFolder() / "Restore.ini"), "Restore=1\r\n");
    EXPECT_EQ(runOnceValue(), std::string("C:\\progs\\vantrel1_0\\kestrun") + '\0');
    // Exactly one request to restart, and the reboot window shown once.
    EXPECT_EQ(exitWindowsCalls, (std::vector<std::pair<unsigned, unsigned>> {{3, 0}}));
    EXPECT_EQ(rebootShown, 1);

    // The first command unpacks Config1.vtz flat (-j) into the staging folder. The second unpacks
    // the favorites archive at the root of C:, keeping its folders.
    EXPECT_EQ(display.commandLines, (std::vector<std::string> {"unzip.exe -jqo Config1.vtz -d c:\\temp\\vantrel\\",
                                                               "unzip.exe -o Config1f.vtz -dC:\\"}));
    // The second progress bar passes 50 and 100 and ends reset to 0.
    EXPECT_THAT(display.progress2History, Contains(50.0));
    EXPECT_THAT(display.progress2History, Contains(100.0));
    EXPECT_EQ(display.progress2Value, 0);
    // The Exit button is enabled again and the hourglass is off, even after a restore that asks
    // for a restart.
    EXPECT_TRUE(display.restoreExitEnabled);
    EXPECT_FALSE(display.hourglass);
    EXPECT_THAT(display.statusTexts, Contains("Updating Msdos.sys"));
    EXPECT_THAT(display.statusTexts, Contains("Updating Microsoft InternetExplorer Favorites"));
    EXPECT_EQ(display.statusTexts.back(), "Restore finish");
    // One dialog shown, whose OK started the restore.
    EXPECT_EQ(dialogShown, 1) << "shown, and StartRestore ran from its OK";
}

TEST_F(Restore, AskingForNoSlotOrAFreeOneIsRefused)
{
    // With no slot chosen the request is refused with SelectConfiguration. Slot 3 (list index 2)
    // was never saved, so it is refused with ConfigurationNotAvailable. The dialog is never shown
    // in either case.
    catalogue.clearRestoreChoice();
    const auto none = process().RestoreRequest();
    catalogue.clickRestoreList(2); // never saved
    const auto free = process().RestoreRequest();
    EXPECT_EQ(boxes(), (std::vector<MessageBoxRequest> {message("Please select Configuration   "),
                                                        message("Configuration not available   ")}));
    EXPECT_EQ(dialogShown, 0);
    EXPECT_EQ(none.outcome, restore::RestoreResult::Outcome::Refused);
    EXPECT_EQ(none.refusal.id, services::MessageId::SelectConfiguration);
    EXPECT_EQ(free.outcome, restore::RestoreResult::Outcome::Refused);
    EXPECT_EQ(free.refusal.id, services::MessageId::ConfigurationNotAvailable);
}

// Free is what the slot table says of the slot, not a word its line
// happens to hold.
TEST_F(Restore, ASlotWhoseDescriptionHoldsTheFreeWordIsNoFreeSlot)
{
    // The description of a saved slot is changed to a word that might read as free, while the slot
    // table still holds the slot as used.
    state().slots[0].description = "Unavailable";
    catalogue.RefreshSlotDisplay();
    catalogue.clickRestoreList(0);
    // Without OK the dialog is shown and closed, and nothing is restored.
    pressOk = false;
    const auto asked = process().RestoreRequest();
    // The only check is that the slot was not refused as unavailable and that the dialog was
    // shown.
    EXPECT_NE(asked.refusal.id, services::MessageId::ConfigurationNotAvailable);
    EXPECT_EQ(dialogShown, 1);
}

TEST_F(Restore, NoToEitherQuestionChangesNothing)
{
    // declined 0 answers No to the first question. declined 1 answers Yes, then No to the second.
    // Both rounds call StartRestore directly on the same process.
    for (int declined = 0; declined < 2; ++declined) {
        fixture.boxes().clear();
        if (declined == 1)
            fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        fixture.boxes().setNextAnswer(MessageAnswer::No);
        const auto result = process().StartRestore();
        // Asked boxes grow by one per round: one box in round 0, two in round 1.
        EXPECT_EQ(boxes().size(), static_cast<std::size_t>(declined + 1));
        EXPECT_EQ(result.outcome, restore::RestoreResult::Outcome::Declined);
        EXPECT_FALSE(result.restartRequested);
    }
    // Nothing changed on disk, nothing is left for the next start, and no status was shown.
    EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nREM broken\r\n");
    EXPECT_FALSE(fs::exists(c() / "WINDOWS" / "Wininit.ini"));
    EXPECT_FALSE(fs::exists(fixture.programFolder() / "Restore.ini"));
    EXPECT_TRUE(exitWindowsCalls.empty());
    EXPECT_TRUE(display.statusTexts.empty());
}

TEST_F(Restore, AMissingArchiveIsReportedAndTheDisplayReset)
{
    // selectedSlot counts from 0, so 3 is slot 4 and its archive name is Config4. The description
    // makes the slot used, but no archive lies there.
    state().selectedSlot = 3;
    state().slots[3].description = "Office";
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    const auto result = process().StartRestore();
    EXPECT_EQ(boxes().back(), message("Configuration file \rConfig4 not found"));
    // The missing slot number is the message's one argument, "4".
    EXPECT_EQ(result.refusal, (services::Message {services::MessageId::ArchiveNotFound, {"4"}}));
    // The display is reset once after the refusal.
    EXPECT_EQ(display.resets, 1);
    EXPECT_FALSE(fs::exists(c() / "WINDOWS" / "Wininit.ini"));
}

TEST_F(Restore, AFreeSlotIsRefusedLikeAMissingArchive)
{
    // The Save tab's option buttons can choose another slot after the line.
    state().selectedSlot = 2;
    // An archive lying in the folder of a free slot is not enough: the free slot is refused with
    // the same text as a missing archive.
    writeBytes(fixture.programFolder() / "Config3.vtz", "whatever lies there");
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    EXPECT_EQ(boxes().back(), message("Configuration file \rConfig3 not found"));
    EXPECT_TRUE(exitWindowsCalls.empty());
}

TEST_F(Restore, AMissingManifestAnsweredYesRestoresWithoutShowingTheDialogFirst)
{
    // Without the manifest the restore first asks whether to go on. The three Yes answers go to
    // that question and to the two restore questions.
    fs::remove(fixture.programFolder() / "Config1.ini");
    pressOk = false;
    int shownBeforeRestart = -1;
    // Replaced before process() is first called, so the process is built with this hook. It notes
    // how many dialogs had been shown when the restart came.
    hooks.exitWindows = [&](unsigned, unsigned) {
        shownBeforeRestart = dialogShown;
        return true;
    };
    fixture.boxes().setNextAnswer(MessageAnswer::Yes); // continue without the manifest
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();
    EXPECT_EQ(shownBeforeRestart, 0);
    // After the restart is requested no second restore can start, so the dialog is never shown.
    EXPECT_EQ(dialogShown, 0) << "the restart is asked for: no second restore can start";
    EXPECT_TRUE(process().restartRequested());
}

TEST_F(Restore, AMissingManifestAnsweredYesThenDeclinedShowsTheDialog)
{
    // Continuing without the manifest and then declining the first question falls back to the
    // dialog (pressOk false, so it restores nothing).
    fs::remove(fixture.programFolder() / "Config1.ini");
    pressOk = false;
    fixture.boxes().setNextAnswer(MessageAnswer::Yes); // continue without the manifest
    fixture.boxes().setNextAnswer(MessageAnswer::No);  // but not restore after all
    process().RestoreRequest();
    EXPECT_EQ(dialogShown, 1);
    EXPECT_FALSE(process().restartRequested());
    EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nREM broken\r\n");
}

TEST_F(Restore, AMissingManifestAnsweredNoEndsTheRequest)
{
    fs::remove(fixture.programFolder() / "Config1.ini");
    // The only box is the question about the missing manifest, and No ends the request there.
    fixture.boxes().setNextAnswer(MessageAnswer::No);
    process().RestoreRequest();
    EXPECT_EQ(dialogShown, 0);
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(Restore, WithEveryItemClearedItStillHandsOver)
{
    // The request shows the dialog, which loads the selection but does not press OK. The selection
    // is then cleared, and StartRestore runs as if OK was pressed with nothing chosen.
    pressOk = false;
    process().RestoreRequest();
    state().restore.values.fill(0);
    state().restore.userFileSelected.assign(state().restore.userFiles.size(), false);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nREM broken\r\n");
    EXPECT_FALSE(fs::exists(c() / "WINDOWS" / "Wininit.ini")) << "nothing for Wininit.exe to do";
    // Config1.vtz is still unpacked, which gives one command line. The favorites archive is not,
    // because its item was cleared.
    EXPECT_EQ(display.commandLines.size(), 1u) << "the archive is unpacked, the favorites are not";
    // The marker and the restart still happen, though nothing waits for Wininit.exe.
    EXPECT_EQ(readBytes(fixture.programFolder() / "Restore.ini"), "Restore=1\r\n");
    EXPECT_EQ(exitWindowsCalls.size(), 1u);
}

TEST_F(Restore, AFavoritesFolderOnDriveDUnpacksUnderThatDrive)
{
    pressOk = false;
    process().RestoreRequest();
    // The drive is added after the dialog has loaded the selection, so only the favorites folder
    // the selection names leads to it.
    fixture.machine().addDrive('d');
    // As a manifest saved where the favorites lay on D: names them.
    state().restore.favoritesFolder = "D:\\WINDOWS\\Favorites";
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    // The unpack target is the root of the favorites folder's drive, written here with an
    // upper-case letter.
    EXPECT_EQ(display.commandLines.back(), "unzip.exe -o Config1f.vtz -dD:\\");
    EXPECT_TRUE(fs::exists(fixture.machine().root() / "drive_d" / "WINDOWS" / "Favorites" / "Microsoft Home Page.url"));
}

// A damaged archive stages nothing: the restore says so, leaves every file
// as it was and does not restart.
TEST_F(Restore, ADamagedArchiveChangesNothingAndDoesNotRestart)
{
    // The original bytes of the archive, kept to build each damaged copy from them.
    const fs::path archive = fixture.programFolder() / "Config1.vtz";
    const std::string whole = readBytes(archive);
    // MSDOS.SYS before the restore. Refusals must leave its bytes and attributes as they were.
    const std::string msdosSys = readBytes(c() / "MSDOS.SYS");
    const struct {
        const char* damage;
        std::string bytes;
    } cases[] {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"bytes overwritten",
         whole.substr(0, whole.size() / 3) + std::string(64, '\x5a') + whole.substr(whole.size() / 3 + 64)},
    };
    // Each case overwrites the same archive. The boxes and status texts are cleared first, so the
    // checks see only this round's.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.damage);
        writeBytes(archive, test.bytes);
        fixture.boxes().clear();
        display.statusTexts.clear();
        // Two Yes are queued, but only the first question is asked: the damage is found before the
        // second.
        fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        process().RestoreRequest();

        // Found before the restart is agreed.
        EXPECT_THAT(boxes().back().text,
                    ::testing::StartsWith("Configuration not restored !\rThe archive Config1.vtz "));
        EXPECT_THAT(boxes(), ::testing::Not(Contains(kSecondQuestion)));
        EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nREM broken\r\n");
        EXPECT_EQ(readBytes(c() / "My Documents" / "Todo.txt"), "nothing to do");
        EXPECT_EQ(readBytes(c() / "MSDOS.SYS"), msdosSys);
        EXPECT_EQ(fixture.machine().files().attributes("C:\\MSDOS.SYS") & 0x07u, 0x07u);
        const fs::path staging = fixture.machine().machine().resolve("C:\\temp\\vantrel");
        // The staging folder is allowed to exist, but only empty.
        EXPECT_TRUE(!fs::exists(staging) || fs::is_empty(staging)) << "the next start has nothing to put in place";
        EXPECT_FALSE(fs::exists(c() / "WINDOWS" / "Wininit.ini"));
        EXPECT_FALSE(fs::exists(fixture.programFolder() / "Restore.ini"));
        EXPECT_EQ(runOnceValue(), "");
        EXPECT_TRUE(exitWindowsCalls.empty());
        EXPECT_EQ(rebootShown, 0);
        // The last status is "Restore failed", and the display is usable again.
        EXPECT_EQ(display.statusTexts.back(), "Restore failed");
        EXPECT_TRUE(display.restoreExitEnabled);
        EXPECT_FALSE(display.hourglass);
    }
}

TEST_F(Restore, ADamagedFavoritesArchiveIsReportedAndTheRestGoesBack)
{
    const fs::path favorites = fixture.programFolder() / "Config1f.vtz";
    // Only the first 40 bytes of the favorites archive remain, too few to unpack.
    writeBytes(favorites, readBytes(favorites).substr(0, 40));
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    // The order of boxes: the first question, then the favorites box (answered Ok), then the
    // second question, answered Yes.
    fixture.boxes().setNextAnswer(MessageAnswer::Ok);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();
    // Said before the restart is agreed: the user knows what a Yes brings back.
    EXPECT_EQ(boxes(),
              (std::vector<MessageBoxRequest> {
                  kFirstQuestion, message("Favorites not restored !\rThe archive Config1f.vtz could not be unpacked."),
                  kSecondQuestion}));
    // The removed favorite stays missing, while the boot files still come back.
    EXPECT_FALSE(fs::exists(c() / "WINDOWS" / "Favorites" / "Microsoft Home Page.url"));
    EXPECT_TRUE(readBytes(c() / "AUTOEXEC.BAT").starts_with("@ECHO OFF\r\nSET BLASTER"));
    EXPECT_EQ(exitWindowsCalls.size(), 1u);
}

TEST_F(Restore, ABookmarkFileOfAnotherNameComesBackUnderItsOwnName)
{
    // A bookmark file in a user's own folder under another name, saved again into slot 1 so that
    // the manifest names it.
    const fs::path own = c() / "Program Files" / "Netscape" / "Users" / "anna" / "Lesezeichen.htm";
    writeBytes(own, "<!DOCTYPE NETSCAPE-Bookmark-file-1> anna");
    state().bookmarkFile = "C:\\Program Files\\Netscape\\Users\\anna\\Lesezeichen.htm";
    backup::SaveProcess save(fixture.services(), catalogue, saveDisplay);
    save.setPause([](std::chrono::microseconds) {});
    // The second save into the same slot overwrites the fixture's archives and manifest with ones
    // that include this bookmark path.
    save.run("Win95Clean");
    writeBytes(own, "changed");
    fixture.boxes().clear();
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();
    // The saved contents come back under the file's own path, not under the default bookmark name.
    EXPECT_EQ(readBytes(own), "<!DOCTYPE NETSCAPE-Bookmark-file-1> anna");
}

TEST_F(Restore, OnlyPlacesTheDialogListHoldsAreRestored)
{
    pressOk = false;
    process().RestoreRequest();
    // The list has grown since the save, and holds an entry without a folder.
    writeBytes(c() / "Zeta" / "z.txt", "zeta");
    // After the dialog has loaded its list, the main list gains a real file and an entry with no
    // folder. Every line is then marked chosen.
    state().userFiles.add("C:\\Zeta\\z.txt");
    state().userFiles.add("nofolder.txt");
    state().restore.userFileSelected.assign(state().restore.userFiles.size(), true);
    // A staged copy is planted where the restore would look. z.txt keeps "zeta" only if the
    // restore does not take the grown main list.
    writeBytes(fixture.machine().machine().resolve("C:\\temp") / "vantrel" / "z.txt", "from elsewhere");
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    EXPECT_EQ(readBytes(c() / "Zeta" / "z.txt"), "zeta");
}

TEST_F(Restore, WithoutWininitExeTheProgramEndsBeforeAnythingIsUnpacked)
{
    // The restore checks for Wininit.exe before it asks about the restart and before it unpacks
    // anything.
    fs::remove(c() / "WINDOWS" / "Wininit.exe");
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    const auto result = process().StartRestore();
    EXPECT_EQ(boxes().back().text, "File 'Wininit.exe' not found\r\rIgnore ?");
    EXPECT_EQ(result.refusal.id, services::MessageId::WininitMissing);
    EXPECT_THAT(boxes(), ::testing::Not(Contains(kSecondQuestion))) << "found before the restart is agreed";
    // TermProg is called once: the program ends.
    EXPECT_EQ(display.terminated, 1);
    EXPECT_TRUE(display.commandLines.empty());
    EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nREM broken\r\n");
}

// --- the restore puts back what was chosen, and nothing else -------------

// The manifest's lines, one of them replaced (counted from 1).
void editManifest(const fs::path& manifest, std::size_t line, const std::string& value)
{
    // Splits on CRLF. A last piece without CRLF is kept as a line. For example, "a\r\nb\r\n" gives
    // {"a", "b"}: start goes 0, then 3, then 6, which is the size, so the loop stops.
    std::string text = readBytes(manifest);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    if (line > lines.size())
        lines.resize(line);
    lines[line - 1] = value;
    text.clear();
    // Every line is written back with CRLF, the last one included.
    for (const auto& l : lines)
        text += l + "\r\n";
    writeBytes(manifest, text);
}

// The saved version of each file of the fixture starts so; the changed one not.
constexpr const char* kSavedAutoexec = "@ECHO OFF\r\nSET BLASTER";
// The tests compare this one exactly; the two others are only prefixes.
constexpr const char* kChangedAutoexec = "@ECHO OFF\r\nREM broken\r\n";
constexpr const char* kSavedTodo = "- back up the system";

TEST_F(Restore, UserFilesComeBackByTheirOwnPathsWhateverTheMainListHolds)
{
    const std::string letter = "C:\\My Documents\\Letter to the bank.txt";
    const std::string todo = "C:\\My Documents\\Todo.txt";
    const std::string letterSaved = readBytes(c() / "My Documents" / "Letter to the bank.txt");
    state().userFiles.add(letter);
    backup::SaveProcess save(fixture.services(), catalogue, saveDisplay);
    save.setPause([](std::chrono::microseconds) {});
    save.run("Win95Clean");
    fixture.boxes().clear();
    writeBytes(c() / "My Documents" / "Letter to the bank.txt", "letter changed");
    writeBytes(c() / "My Documents" / "Todo.txt", "todo changed");
    // Since the save the letter left the main list and another file joined it.
    writeBytes(c() / "A" / "A.txt", "a");
    // After the save the main list changes: its first entry is removed and A.txt is added. The
    // restore must go by the paths the configuration saved.
    state().userFiles.removeAt(0);
    state().userFiles.add("C:\\A\\A.txt");
    // A staged copy of A.txt is planted. It would overwrite A.txt if the restore took the current
    // main list.
    writeBytes(fixture.machine().machine().resolve("C:\\temp") / "vantrel" / "A.txt", "from elsewhere");

    leftOut = {todo};
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();

    EXPECT_EQ(readBytes(c() / "My Documents" / "Letter to the bank.txt"), letterSaved);
    EXPECT_EQ(readBytes(c() / "My Documents" / "Todo.txt"), "todo changed") << "left out in the dialog";
    EXPECT_EQ(readBytes(c() / "A" / "A.txt"), "a") << "never part of the configuration";
}

// The "Save settings ? " question answered Yes, or the close box, while the
// archiver runs: the settings write refreshes the dialog's selection, which
// the restore no longer reads.
TEST_F(Restore, NothingThatHappensWhileTheArchiverRunsChangesWhatIsRestored)
{
    // Items 1 and 9 are cleared through the dialog. The settings are then written during each
    // archiver command, which refreshes the dialog's selection while the restore runs.
    itemsLeftOut = {1, 9}; // Autoexec.bat and Win.ini
    int interruptions = 0;
    interrupting.duringArchiver = [&] {
        ++interruptions;
        EXPECT_TRUE(process().running()) << "the main window keeps Exit and Esc from ending it";
        catalogue.WriteSettings();
    };
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();

    // Two archiver commands run, one for the configuration archive and one for the favorites, so
    // the action runs twice.
    EXPECT_EQ(interruptions, 2);
    EXPECT_FALSE(process().running());
    // Item 1, left out before the archiver ran, stays left out: Autoexec keeps its changed
    // contents and Win.ini has no rename line.
    EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), kChangedAutoexec);
    EXPECT_TRUE(readBytes(c() / "My Documents" / "Todo.txt").starts_with(kSavedTodo));
    const std::string wininit = readBytes(c() / "WINDOWS" / "Wininit.ini");
    EXPECT_THAT(wininit, HasSubstr("system.ini=C:\\temp\\vantrel\\system.ini"));
    EXPECT_THAT(wininit, ::testing::Not(HasSubstr("Win.ini")));
}

TEST_F(Restore, AGreyCheckBoxCountsAsChosen)
{
    pressOk = false;
    process().RestoreRequest();
    // Only item 7 is set, and to 2, the grey state. It still counts: Wininit.ini gets just the
    // system.ini line.
    state().restore.values.fill(0);
    state().restore.values[7 - 1] = 2;
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().StartRestore();
    EXPECT_EQ(readBytes(c() / "WINDOWS" / "Wininit.ini"),
              "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n");
}

TEST_F(Restore, AMissingManifestAnsweredYesRestoresEverythingTheArchiveHolds)
{
    // Without the manifest the dialog can only mirror the main window. Clearing item 1 there must
    // not keep the restore from taking all the archive holds.
    fs::remove(fixture.programFolder() / "Config1.ini");
    // The dialog as the main window's selection last mirrored it.
    state().saveItems[0] = 0;
    catalogue.RefreshSlotDisplay();
    // Listed since the save: the archive lacks it.
    writeBytes(c() / "A" / "A.txt", "a");
    // A file listed only since the save is missing from the archive. It keeps its contents and
    // raises no box.
    state().userFiles.add("C:\\A\\A.txt");
    pressOk = false;
    fixture.boxes().setNextAnswer(MessageAnswer::Yes); // continue without the manifest
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();

    // Three boxes: the missing manifest and the two questions. No box names the file missing from
    // the archive.
    EXPECT_EQ(boxes().size(), 3u) << "only the three questions";
    EXPECT_TRUE(readBytes(c() / "AUTOEXEC.BAT").starts_with(kSavedAutoexec));
    EXPECT_TRUE(readBytes(c() / "My Documents" / "Todo.txt").starts_with(kSavedTodo));
    EXPECT_EQ(readBytes(c() / "A" / "A.txt"), "a");
    EXPECT_TRUE(fs::exists(c() / "WINDOWS" / "Favorites" / "Microsoft Home Page.url"));
    EXPECT_THAT(readBytes(c() / "WINDOWS" / "Wininit.ini"),
                HasSubstr("C:\\WINDOWS\\Win.ini=C:\\temp\\vantrel\\Win.ini"));
    EXPECT_EQ(exitWindowsCalls.size(), 1u);
}

struct DeclineCase {
    const char* name;
    // With false, the dialog closes without OK, the Cancel case.
    bool pressOk;
    // Answers queued in order for the boxes that are asked.
    std::vector<MessageAnswer> answers;
};

class Declined : public Restore, public ::testing::WithParamInterface<DeclineCase> {};

// A manifest from another PC, and the restore not made: Cancel, or No to
// either question. The program's own values stay for every later write.
TEST_P(Declined, KeepsTheProgramsOwnValues)
{
    const fs::path manifest = fixture.programFolder() / "Config1.ini";
    editManifest(manifest, 1, "FromElsewhere");
    editManifest(manifest, 2, "C:\\WIN95");
    editManifest(manifest, 16, "C:\\WIN95\\Favoriten");
    editManifest(manifest, 17, "C:\\NETSCAPE\\bookmark.htm");
    pressOk = GetParam().pressOk;
    for (const auto answer : GetParam().answers)
        fixture.boxes().setNextAnswer(answer);
    process().RestoreRequest();
    // Writing the settings afterwards, as the close box does, must still write the program's own
    // values.
    catalogue.WriteSettings(); // the close box

    EXPECT_EQ(state().windowsDirectory, "C:\\WINDOWS");
    EXPECT_EQ(state().favoritesFolder, "C:\\WINDOWS\\Favorites");
    EXPECT_EQ(state().bookmarkFile, "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm");
    EXPECT_EQ(state().slots[0].description, "Win95Clean");
    const std::string settings = readBytes(fixture.programFolder() / "vantrel.ini");
    // The Windows directory appears as a line of its own in the settings file.
    EXPECT_THAT(settings, HasSubstr("\r\nC:\\WINDOWS\r\n"));
    EXPECT_THAT(settings, ::testing::Not(HasSubstr("WIN95")));
    EXPECT_THAT(settings, ::testing::Not(HasSubstr("FromElsewhere")));
    EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), kChangedAutoexec);
}

// One case for the Cancel button and one for No to each question. The test name is taken from the
// case.
INSTANTIATE_TEST_SUITE_P(
    Table, Declined,
    ::testing::Values(DeclineCase {"Cancel", false, {}},
                      DeclineCase {"NoToTheFirstQuestion", true, {MessageAnswer::No}},
                      DeclineCase {"NoToTheSecondQuestion", true, {MessageAnswer::Yes, MessageAnswer::No}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(Restore, TheQuestionNamesTheConfigurationsOwnDescription)
{
    editManifest(fixture.programFolder() / "Config1.ini", 1, "Saved");
    fixture.boxes().setNextAnswer(MessageAnswer::No);
    process().RestoreRequest();
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes()[0].text, "Are you sure to restore the \rfollowing configuration ? \rSaved");
}

TEST_F(Restore, OnceTheRestartIsRequestedNoRestoreStarts)
{
    // A complete restore that requests the restart. After it, the boxes and the dialog counter are
    // reset.
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();
    ASSERT_TRUE(process().restartRequested());
    fixture.boxes().clear();
    dialogShown = 0;

    // Neither entry point asks anything, shows the dialog or calls ExitWindows again.
    process().RestoreRequest();
    process().StartRestore();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(dialogShown, 0);
    EXPECT_EQ(exitWindowsCalls.size(), 1u);
}

// Another copy of Vantrel at work on the program folder.
using OtherCopy = vantrel::testing::LockHolder;

// A refusal case: how to provoke it, the box text expected and the MessageId the result must
// carry.
struct RefusalCase {
    const char* name;
    // Prepares the refusal; may return something that must live through the restore.
    std::function<std::shared_ptr<void>(Restore&, const fs::path& outside)> prepare;
    ::testing::Matcher<const std::string&> box;
    // Compared with the result's refusal id. On failure, messageName prints it.
    services::MessageId refusal; // what the result gives as the reason
};

// Lets gtest print a case by its name.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// The stored names of an archive.
std::vector<std::string> storedNames(const fs::path& archive)
{
    // unzip -Z1 lists the stored names only, one per line.
    const auto listed = vantrel::testing::runProgram("/usr/bin/unzip", {"-Z1", archive.string()});
    std::vector<std::string> names;
    std::istringstream in(listed.out);
    for (std::string line; std::getline(in, line);)
        names.push_back(line);
    return names;
}

// Drops the entries whose own name is one of `names` from the archive.
void dropEntries(const fs::path& archive, const std::vector<std::string>& names)
{
    // zip -d deletes the named entries. Only stored names ending in "/name" match, so an entry at
    // the top of the archive, or one differing in letter case, is not dropped.
    std::vector<std::string> arguments {"-q", "-d", archive.string()};
    for (const auto& stored : storedNames(archive)) {
        for (const auto& name : names) {
            if (stored.ends_with("/" + name))
                arguments.push_back(stored);
        }
    }
    // The archive is changed in place.
    vantrel::testing::runProgram("/usr/bin/zip", arguments);
}

// Each case prepares its refusal, then makes the same request and the same checks.
class Refused : public Restore, public ::testing::WithParamInterface<RefusalCase> {};

// A restore that is refused leaves every file as it was and nothing for
// the next start: no WININIT.INI entry, no marker, no RunOnce value. It is
// refused before the restart is agreed: "Restore system now ?" is never asked.
TEST_P(Refused, ChangesNothingAndLeavesNothingForTheNextStart)
{
    // A folder outside the machine, holding one file. Its tree is compared at the end, so any
    // write there shows.
    const vantrel::testing::TempDir outside;
    writeBytes(outside.path() / "vantrel" / "keep.txt", "not the machine's");
    const auto outsideBefore = vantrel::testing::treeOf(outside.path());
    const std::string msdosSys = readBytes(c() / "MSDOS.SYS");
    // Kept until the end of the test, so anything prepare returns (the lock of another copy) stays
    // held through the request.
    const auto held = GetParam().prepare(*this, outside.path());
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    // Two Yes are queued, but the refusal must come before the second question.
    const restore::RestoreResult result = process().RestoreRequest();

    ASSERT_FALSE(boxes().empty());
    EXPECT_THAT(boxes().back().text, GetParam().box);
    EXPECT_EQ(result.outcome, restore::RestoreResult::Outcome::Refused);
    EXPECT_EQ(result.refusal.id, GetParam().refusal) << services::messageName(result.refusal.id);
    EXPECT_FALSE(result.restartRequested);
    EXPECT_THAT(boxes(), ::testing::Not(Contains(kSecondQuestion)));
    // An empty list of command lines: no archiver ran.
    EXPECT_EQ(display.commandLines, std::vector<std::string> {}) << "nothing unpacked";
    EXPECT_EQ(readBytes(c() / "AUTOEXEC.BAT"), kChangedAutoexec);
    EXPECT_EQ(readBytes(c() / "My Documents" / "Todo.txt"), "nothing to do");
    EXPECT_EQ(readBytes(c() / "MSDOS.SYS"), msdosSys);
    EXPECT_EQ(fixture.machine().files().attributes("C:\\MSDOS.SYS") & 0x07u, 0x07u);
    // Nothing is left for the next start: no WININIT.INI, no marker, no RunOnce value.
    EXPECT_FALSE(fs::exists(c() / "WINDOWS" / "Wininit.ini"));
    EXPECT_FALSE(fs::exists(fixture.programFolder() / "Restore.ini"));
    EXPECT_EQ(runOnceValue(), "");
    EXPECT_TRUE(exitWindowsCalls.empty());
    EXPECT_EQ(rebootShown, 0);
    // The Exit button is enabled again and the hourglass is off after the refusal.
    EXPECT_TRUE(display.restoreExitEnabled);
    EXPECT_FALSE(display.hourglass);
    EXPECT_EQ(vantrel::testing::treeOf(outside.path()), outsideBefore);
}

// The folder of drive C: whose name is "temp" in any letter case.
fs::path tempFolder(const fs::path& driveC)
{
    // Letter case is ignored, so "Temp" or "TEMP" is found. If none exists, the lower-case path is
    // returned.
    for (const auto& entry : fs::directory_iterator(driveC)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (name == "temp")
            return entry.path();
    }
    return driveC / "temp";
}

// The table of refusals. Each prepare damages exactly one thing before the same request.
const RefusalCase kRefusals[] = {
    {"AnEmptyZip",
     [](Restore& self, const fs::path&) {
         // Only the end of the central directory: a zip that holds nothing.
         writeBytes(self.fixture.programFolder() / "Config1.vtz", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
         return std::shared_ptr<void>();
     },
     "Configuration not restored !\rThe archive Config1.vtz holds no files.", services::MessageId::ArchiveEmpty},
    {"AnArchiveWithoutChosenFiles",
     [](Restore& self, const fs::path&) {
         // Drops the chosen user file and MSDOS.SYS. The box lists both, MSDOS.SYS as "Msdos.sys"
         // and the user file by its full path.
         dropEntries(self.fixture.programFolder() / "Config1.vtz", {"Todo.txt", "msdos.sys"});
         return std::shared_ptr<void>();
     },
     "Configuration not restored !\rThe archive Config1.vtz lacks\rMsdos.sys\rC:\\My Documents\\Todo.txt",
     services::MessageId::ArchiveLacks},
    {"ACutShortArchive",
     [](Restore& self, const fs::path&) {
         // Half the archive is kept, which leaves it impossible to unpack.
         const fs::path archive = self.fixture.programFolder() / "Config1.vtz";
         const std::string whole = readBytes(archive);
         writeBytes(archive, whole.substr(0, whole.size() / 2));
         return std::shared_ptr<void>();
     },
     ::testing::Eq("Configuration not restored !\rThe archive Config1.vtz could not be unpacked."),
     services::MessageId::ArchiveNotUnpacked},
    {"AChosenFileDamagedInTheArchive",
     [](Restore& self, const fs::path&) {
         const fs::path archive = self.fixture.programFolder() / "Config1.vtz";
         std::string bytes = readBytes(archive);
         const std::string entry = "Temp/vantrel/win.ini";
         // The first match of the name lies in the local header. There the name is directly
         // preceded by the two-byte little-endian length of the extra field.
         const auto name = bytes.find(entry); // the local header comes first
         const auto extra
             = static_cast<unsigned char>(bytes[name - 2]) | static_cast<unsigned char>(bytes[name - 1]) << 8;
         // The data begins after the name and the extra field. For example, with the name at
         // offset 30, a 20-byte name and a 28-byte extra field, the data starts at 78 and bytes 88
         // to 97 are flipped.
         const std::size_t data = name + entry.size() + extra;
         // XOR with 0x5a changes ten bytes of the stored data while the header's CRC stays the
         // same, so the damage shows as a CRC fault.
         for (std::size_t i = data + 10; i < data + 20; ++i)
             bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
         writeBytes(archive, bytes);
         return std::shared_ptr<void>();
     },
     ::testing::StartsWith("Configuration not restored !\rThe archive Config1.vtz holds win.ini damaged: "),
     services::MessageId::ArchiveFault},
    {"ABookmarkFileThatSharesAStagedName",
     [](Restore& self, const fs::path&) {
         // As a save that staged it over System.ini's copy left it.
         editManifest(self.fixture.programFolder() / "Config1.ini", 17, "C:\\Program Files\\Netscape\\system.ini");
         return std::shared_ptr<void>();
     },
     ::testing::Eq("Configuration not restored !\rThe archive Config1.vtz holds one file for both\r"
                   "C:\\Program Files\\Netscape\\system.ini\rand System.ini."),
     services::MessageId::ArchiveHoldsOneForBoth},
    {"AStagingFolderThatLeadsOffDriveC",
     [](Restore& self, const fs::path& outside) {
         // Whatever the temp folder is called, it is replaced by a link to the outside folder, so
         // C:\temp\vantrel would resolve off drive C:.
         fs::remove_all(tempFolder(self.c()));
         fs::create_directory_symlink(outside, self.c() / "temp");
         return std::shared_ptr<void>();
     },
     "Configuration not restored !\rThe folder C:\\temp\\vantrel leads outside drive C:.",
     services::MessageId::StagingOffDrive},
    {"AnotherCopyAtWork",
     [](Restore& self, const fs::path&) {
         // Holding the program folder's lock file plays another copy at work. The returned pointer
         // keeps the lock alive through the request.
         return std::static_pointer_cast<void>(
             std::make_shared<OtherCopy>(self.fixture.programFolder() / "vantrel.lck"));
     },
     std::string(services::programBusyText()), services::MessageId::ProgramBusy},
};

// Cases are named by their name field.
INSTANTIATE_TEST_SUITE_P(Table, Refused, ::testing::ValuesIn(kRefusals),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Restore, AWininitIniWithoutARenameSectionGetsOneAndTheNextStartCarriesItOut)
{
    // A WININIT.INI that holds only another section. The restore must keep that section and append
    // [rename] after it.
    const std::string combine = "[CombineVxDs]\r\nC:\\WINDOWS\\SYSTEM\\VMM32.VXD=C:\\WINDOWS\\SYSTEM\\IOS.VXD\r\n";
    writeBytes(c() / "WINDOWS" / "WININIT.INI", combine);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();

    // The path is resolved through the service's file layer, whatever the letter case of
    // WININIT.INI on disk.
    const std::string wininit = readBytes(fixture.services().files.hostPath("C:\\WINDOWS\\WININIT.INI"));
    EXPECT_TRUE(wininit.starts_with(combine + "[rename]\r\nC:\\WINDOWS\\system.ini=")) << wininit;
    // The next start: Wininit.exe says it leaves the other section alone.
    const auto ran = vantrel::testing::runProgram(c() / "WINDOWS" / "Wininit.exe", {}, c() / "WINDOWS");
    // After Wininit.exe has run, WIN.INI holds the saved contents, so the appended section was
    // carried out.
    EXPECT_TRUE(readBytes(c() / "WINDOWS" / "WIN.INI").starts_with("[windows]\r\nload=\r\n")) << ran.err;
}

struct NotPutBackCase {
    // A case in which the restore finishes while some files are not put back: the files named and
    // how each cause begins.
    const char* name;
    std::function<void(Restore&)> prepare;
    std::vector<std::string> named;
    // Compared as a prefix after "name (", since the rest of the cause text may vary.
    std::string cause; // how the cause of each begins
};

void PrintTo(const NotPutBackCase& c, std::ostream* out) { *out << c.name; }

class NotPutBack : public Restore, public ::testing::WithParamInterface<NotPutBackCase> {};

TEST_P(NotPutBack, IsNamedAtTheEnd)
{
    // The damage is made before the process is first built.
    GetParam().prepare(*this);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    const auto result = process().RestoreRequest();

    // Three boxes: the two questions and the final report.
    ASSERT_EQ(boxes().size(), 3u);
    const MessageBoxRequest& box = boxes().back();
    // The result names the same files as the box.
    EXPECT_EQ(result.outcome, restore::RestoreResult::Outcome::Restored);
    // The outcome is Restored, but the result is not complete: it lists the files left behind.
    EXPECT_FALSE(result.complete());
    ASSERT_EQ(result.notPutBack.size(), GetParam().named.size());
    for (std::size_t i = 0; i < GetParam().named.size(); ++i)
        EXPECT_THAT(result.notPutBack[i], ::testing::StartsWith(GetParam().named[i] + " (" + GetParam().cause));
    // The final box is an Ok box with the exclamation icon; only its text varies.
    EXPECT_EQ(box, (MessageBoxRequest {box.text, MessageButtons::Ok, MessageIcon::Exclamation, DefaultButton::First,
                                       "Message"}));
    // A line for each file: its name, then the cause in brackets.
    std::vector<std::string> lines;
    std::stringstream text(box.text);
    for (std::string line; std::getline(text, line, '\r');)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), GetParam().named.size() + 2) << box.text;
    EXPECT_EQ(lines[0], "Restore finish");
    EXPECT_EQ(lines[1], "These files were not put back:");
    for (std::size_t i = 0; i < GetParam().named.size(); ++i) {
        EXPECT_THAT(lines[i + 2], ::testing::StartsWith(GetParam().named[i] + " (" + GetParam().cause));
        EXPECT_THAT(lines[i + 2], ::testing::EndsWith(")"));
    }
    // The rest of the configuration still went back, and the restart was still requested.
    EXPECT_TRUE(readBytes(c() / "AUTOEXEC.BAT").starts_with(kSavedAutoexec)) << "the rest went back";
    EXPECT_EQ(exitWindowsCalls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotPutBack,
    ::testing::Values(NotPutBackCase {"AReadOnlyUserFile",
                                      [](Restore& self) {
                                          self.fixture.machine().files().setAttributes("C:\\My Documents\\Todo.txt",
                                                                                       platform::attributes::ReadOnly);
                                      },
                                      {"C:\\My Documents\\Todo.txt"},
                                      "Path/File access error"},
                      NotPutBackCase {"AFolderWhereWininitIniShouldBe",
                                      [](Restore& self) { fs::create_directory(self.c() / "WINDOWS" / "Wininit.ini"); },
                                      {"C:\\WINDOWS\\system.ini", "C:\\WINDOWS\\protocol.ini",
                                       "C:\\WINDOWS\\control.ini", "C:\\WINDOWS\\user.dat", "C:\\WINDOWS\\system.dat",
                                       "C:\\WINDOWS\\win.ini"},
                                      "Path/File access error"}),
    [](const auto& c) { return std::string(c.param.name); });

// --- input that would lead off the machine ----------------------------------

struct HostileLineCase {
    // A hostile manifest case: which line to replace, with a value built from the outside folder's
    // path.
    const char* name;
    std::size_t line;
    // A function, since the outside folder exists only while the test runs.
    std::function<std::string(const fs::path& outside)> value;
};

void PrintTo(const HostileLineCase& c, std::ostream* out) { *out << c.name; }

// One test per manifest line that names a place.
class HostileManifestLine : public Restore, public ::testing::WithParamInterface<HostileLineCase> {};

// A manifest naming a folder of the host: damaged; answered Yes, the restore
// goes by the program's own places, and nothing lands outside the machine.
TEST_P(HostileManifestLine, LeavesTheHostAlone)
{
    const vantrel::testing::TempDir outside;
    writeBytes(outside.path() / "Wininit.exe", "MZ");
    writeBytes(outside.path() / "Todo.txt", "the host's");
    writeBytes(outside.path() / "bookmark.htm", "the host's");
    const auto before = vantrel::testing::treeOf(outside.path());
    editManifest(fixture.programFolder() / "Config1.ini", GetParam().line, GetParam().value(outside.path()));
    pressOk = false;
    // Three Yes answers: to going on with the damaged manifest and to the two questions.
    fixture.boxes().setNextAnswer(MessageAnswer::Yes); // go on with the damaged manifest
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();

    ASSERT_FALSE(boxes().empty());
    // The damage is reported first, before either question.
    EXPECT_TRUE(boxes()[0].text.starts_with("File damaged !   (Config1.ini)")) << boxes()[0].text;
    // The outside tree is unchanged, while the configuration still comes back to the program's own
    // places.
    EXPECT_EQ(vantrel::testing::treeOf(outside.path()), before);
    EXPECT_TRUE(readBytes(c() / "AUTOEXEC.BAT").starts_with(kSavedAutoexec));
    EXPECT_TRUE(fs::exists(c() / "WINDOWS" / "Favorites" / "Microsoft Home Page.url"));
    EXPECT_THAT(readBytes(c() / "WINDOWS" / "Wininit.ini"), HasSubstr("C:\\WINDOWS\\Win.ini="));
    EXPECT_EQ(exitWindowsCalls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileManifestLine,
    ::testing::Values(
        HostileLineCase {"WindowsDirectory", 2, [](const fs::path& o) { return o.string(); }},
        HostileLineCase {"WindowsDirectoryOnADriveTheMachineLacks", 2, [](const fs::path&) { return "Q:\\WINDOWS"; }},
        HostileLineCase {"FavoritesFolder", 16, [](const fs::path& o) { return o.string(); }},
        HostileLineCase {"FavoritesFolderAtTheHostRoot", 16, [](const fs::path&) { return "/"; }},
        HostileLineCase {"BookmarkFile", 17, [](const fs::path& o) { return (o / "bookmark.htm").string(); }},
        HostileLineCase {"UserFile", 18, [](const fs::path& o) { return (o / "Todo.txt").string(); }}),
    [](const auto& c) { return std::string(c.param.name); });

// A zip archive of stored entries, names as given: what no zip program of
// the machine would write, but a hand-made archive holds.
std::uint32_t crc32Of(std::string_view data)
{
    // The reflected CRC-32 zip uses: all ones at the start, then the polynomial 0xedb88320 and a
    // final complement. For example, empty data gives 0.
    std::uint32_t crc = 0xffffffffu;
    for (const unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes each entry verbatim, without normalising the name. Names with "..", absolute paths or
// backslashes therefore reach the archive as given.
std::string handMadeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out;
    std::string directory;
    // Writes value little-endian in the given number of bytes, as zip headers store their numbers.
    const auto put = [](std::string& to, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to += static_cast<char>((value >> (8 * i)) & 0xffu);
    };
    for (const auto& [name, data] : entries) {
        // The local header's offset, which the central directory entry must point to.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32Of(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        const auto nameSize = static_cast<std::uint32_t>(name.size());
        put(out, 0x04034b50u, 4);
        // Version needed 20, no flags and method 0 (stored). Stored data goes in as is, so both
        // sizes are the data's size.
        put(out, 20, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0x21, 2);
        put(out, crc, 4), put(out, size, 4), put(out, size, 4), put(out, nameSize, 2), put(out, 0, 2);
        out += name + data;
        put(directory, 0x02014b50u, 4);
        // The high byte 3 of "version made by" marks Unix. This lets unzip read the 0100644 mode
        // in the external attributes' upper 16 bits as a regular file.
        put(directory, (3u << 8) | 20u, 2), put(directory, 20, 2), put(directory, 0, 2), put(directory, 0, 2);
        put(directory, 0, 2), put(directory, 0x21, 2), put(directory, crc, 4), put(directory, size, 4);
        put(directory, size, 4), put(directory, nameSize, 2), put(directory, 0, 2), put(directory, 0, 2);
        put(directory, 0, 2), put(directory, 0, 2), put(directory, 0100644u << 16, 4), put(directory, offset, 4);
        directory += name;
    }
    // Everything before this point is local headers and data; the central directory follows.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put(out, 0x06054b50u, 4);
    put(out, 0, 2), put(out, 0, 2);
    // Zero disk numbers, then the entry count twice (this disk and total), the directory's size
    // and offset, and an empty comment.
    put(out, static_cast<std::uint32_t>(entries.size()), 2), put(out, static_cast<std::uint32_t>(entries.size()), 2);
    put(out, static_cast<std::uint32_t>(directory.size()), 4), put(out, directoryOffset, 4), put(out, 0, 2);
    return out;
}

// Packs files (relative name -> bytes; "-> target" makes a link) with the
// real zip, names as they lie below a scratch folder.
void zipOf(const fs::path& archive, const std::map<std::string, std::string>& files)
{
    // Packs with the real zip instead of handMadeZip, so the names and links are those a zip
    // program would store.
    const vantrel::testing::TempDir scratch;
    std::set<std::string> tops;
    for (const auto& [name, bytes] : files) {
        const fs::path place = scratch.path() / name;
        fs::create_directories(place.parent_path());
        // "-> target" makes a link to a directory instead of a file. For example, "-> /tmp/x"
        // links to /tmp/x.
        if (bytes.starts_with("-> "))
            fs::create_directory_symlink(bytes.substr(3), place);
        else
            writeBytes(place, bytes);
        // Only the top folder of each name is passed to zip. -r then takes everything below it,
        // and -y stores links as links, not their targets.
        tops.insert(name.substr(0, name.find('/')));
    }
    // The archive is removed first, so zip builds a new one instead of adding to the old.
    fs::remove(archive);
    std::vector<std::string> arguments {"-q", "-r", "-y", archive.string()};
    arguments.insert(arguments.end(), tops.begin(), tops.end());
    // Run from the scratch folder, so the stored names are relative to it.
    const auto made = vantrel::testing::runProgram("/usr/bin/zip", arguments, scratch.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

struct FavoritesCase {
    const char* name;
    // Prepares the favorites archive, or the machine, given the archive's path and a folder
    // outside the machine.
    std::function<void(Restore&, const fs::path& archive, const fs::path& outside)> prepare;
};

void PrintTo(const FavoritesCase& c, std::ostream* out) { *out << c.name; }

// Each case puts something in the favorites archive that lies outside the favorites folder.
class FavoritesOutsideTheirFolder : public Restore, public ::testing::WithParamInterface<FavoritesCase> {};

// Not unpacked, said so, and the rest of the configuration still comes back.
TEST_P(FavoritesOutsideTheirFolder, AreNotUnpacked)
{
    const vantrel::testing::TempDir outside;
    // Known bytes in kestrun and Wininit.exe show whether a planted entry overwrote them.
    writeBytes(fixture.programFolder() / "kestrun", "the real kestrun");
    writeBytes(c() / "WINDOWS" / "Wininit.exe", "the real Wininit.exe");
    GetParam().prepare(*this, fixture.programFolder() / "Config1f.vtz", outside.path());
    const auto outsideBefore = vantrel::testing::treeOf(outside.path());
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    // The answers: Yes to the first question, Ok to the favorites box, Yes to the second question.
    fixture.boxes().setNextAnswer(MessageAnswer::Ok);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();

    // Said once, before the restart is agreed.
    ASSERT_GE(boxes().size(), 3u);
    EXPECT_EQ(boxes()[0], kFirstQuestion);
    EXPECT_THAT(boxes()[1].text, ::testing::StartsWith("Favorites not restored !\r"));
    EXPECT_EQ(boxes()[2], kSecondQuestion);
    // The favorites box must appear once only, not once per bad entry.
    std::vector<std::string> favoritesBoxes;
    for (const auto& box : boxes()) {
        if (box.text.starts_with("Favorites not restored !\r"))
            favoritesBoxes.push_back(box.text);
    }
    EXPECT_EQ(favoritesBoxes.size(), 1u);
    // The favorites archive is never handed to an archiver.
    EXPECT_THAT(display.commandLines, ::testing::Not(Contains(HasSubstr("Config1f.vtz"))));
    EXPECT_EQ(readBytes(fixture.programFolder() / "kestrun"), "the real kestrun");
    EXPECT_EQ(readBytes(c() / "WINDOWS" / "Wininit.exe"), "the real Wininit.exe");
    EXPECT_EQ(vantrel::testing::treeOf(outside.path()), outsideBefore);
    // The rest of the configuration still comes back, and the restart is still requested.
    EXPECT_TRUE(readBytes(c() / "AUTOEXEC.BAT").starts_with(kSavedAutoexec));
    EXPECT_EQ(exitWindowsCalls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FavoritesOutsideTheirFolder,
    ::testing::Values(
        FavoritesCase {"TheProgramsOwnFinaliser",
                       [](Restore&, const fs::path& archive, const fs::path&) {
                           // A real favorite next to an entry aimed at the program's own
                           // finaliser. One bad entry keeps the whole archive from being unpacked.
                           zipOf(archive, {{"WINDOWS/Favorites/a.url", "[InternetShortcut]"},
                                           {"progs/vantrel1_0/kestrun", "planted"}});
                       }},
        FavoritesCase {"WininitExe",
                       [](Restore&, const fs::path& archive, const fs::path&) {
                           zipOf(archive, {{"WINDOWS/Wininit.exe", "planted"}});
                       }},
        FavoritesCase {"AFolderOfASimilarName",
                       [](Restore&, const fs::path& archive, const fs::path&) {
                           // A folder whose name starts like the favorites folder but is another
                           // folder: the match must be by whole folder.
                           zipOf(archive, {{"WINDOWS/Favorites2/a.url", "[InternetShortcut]"}});
                       }},
        FavoritesCase {"ALinkToTheHost",
                       [](Restore&, const fs::path& archive, const fs::path& outside) {
                           // A stored link from inside the favorites folder to the host.
                           zipOf(archive, {{"WINDOWS/Favorites/Links", "-> " + outside.string()}});
                       }},
        FavoritesCase {
            "ClimbingOut",
            [](Restore&, const fs::path& archive, const fs::path&) {
                // A name that climbs out of the favorites folder with "..".
                writeBytes(archive, handMadeZip({{"WINDOWS/Favorites/../../progs/vantrel1_0/kestrun", "planted"}}));
            }},
        FavoritesCase {"AnAbsoluteName",
                       [](Restore&, const fs::path& archive, const fs::path& outside) {
                           writeBytes(archive, handMadeZip({{(outside / "planted.txt").string(), "planted"}}));
                       }},
        FavoritesCase {
            "ABackslashName",
            [](Restore&, const fs::path& archive, const fs::path&) {
                // The same climb with backslashes, which unzip on the host would not read as
                // separators.
                writeBytes(archive, handMadeZip({{"WINDOWS/Favorites/..\\..\\progs\\vantrel1_0\\kestrun", "planted"}}));
            }},
        FavoritesCase {"AFavoritesFolderThatLeadsOffTheDrive",
                       [](Restore& self, const fs::path&, const fs::path& outside) {
                           // The archive is the fixture's own. Here the favorites folder itself is
                           // a link to the outside folder.
                           fs::remove_all(self.c() / "WINDOWS" / "Favorites");
                           fs::create_directory_symlink(outside, self.c() / "WINDOWS" / "Favorites");
                       }}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace

// Slot 2 saved with nothing but the favorites chosen.
void saveTheFavoritesAlone(Restore& test)
{
    // Slot 2 is saved with every item cleared but the favorites, and with no user files.
    // selectedSlot counts from 0.
    auto& st = test.state();
    st.saveItems.fill(0);
    st.saveItems[catalogue::kFavoritesItem - 1] = 1;
    // The list is emptied by removing its first entry until none is left.
    while (st.userFiles.size() > 0)
        st.userFiles.removeAt(0);
    st.selectedSlot = 1;
    backup::SaveProcess save(test.fixture.services(), test.catalogue, test.saveDisplay);
    save.setPause([](std::chrono::microseconds) {});
    // The description "FavsOnly" goes into slot 2.
    save.run("FavsOnly");
}

// A configuration of the favorites alone has no configuration archive, as
// nothing was staged for it; its favorites still come back.
TEST_F(Restore, AConfigurationOfTheFavoritesAloneComesBack)
{
    saveTheFavoritesAlone(*this);
    // Only the favorites archive exists for slot 2.
    ASSERT_FALSE(fs::exists(fixture.programFolder() / "Config2.vtz"));
    ASSERT_TRUE(fs::exists(fixture.programFolder() / "Config2f.vtz"));
    const fs::path links = c() / "WINDOWS" / "Favorites" / "Links";
    const std::string best = readBytes(links / "Best of the Web.url");
    // A removed favorite shows whether it came back.
    fs::remove(links / "Best of the Web.url");
    fixture.boxes().clear();

    // List index 1 is slot 2.
    catalogue.clickRestoreList(1);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();

    // Only the two questions are asked: no box about the missing configuration archive.
    ASSERT_EQ(boxes().size(), 2u) << boxes().back().text;
    EXPECT_EQ(readBytes(links / "Best of the Web.url"), best);
    EXPECT_EQ(exitWindowsCalls.size(), 1u);
    // No Windows file was chosen, so nothing waits for the next start.
    EXPECT_FALSE(fs::exists(c() / "WINDOWS" / "Wininit.ini")) << "no Windows file was chosen";
}

// Without either archive the configuration is not there to restore.
TEST_F(Restore, AConfigurationOfTheFavoritesAloneWithoutItsArchiveIsNotFound)
{
    saveTheFavoritesAlone(*this);
    // With both archives gone the slot is still listed, but its files are not there.
    fs::remove(fixture.programFolder() / "Config2f.vtz");
    fixture.boxes().clear();

    catalogue.clickRestoreList(1);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    process().RestoreRequest();

    // The first question is asked, then the not-found box follows, naming Config2. Nothing
    // restarts.
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1], message("Configuration file \rConfig2 not found"));
    EXPECT_TRUE(exitWindowsCalls.empty());
}
