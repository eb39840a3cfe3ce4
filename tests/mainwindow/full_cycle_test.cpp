// The whole cycle through the real windows on a hosted machine: a save, the
// machine's files changed, a restore, the restart, the next start with
// Wininit.exe and kestrun, and every protected file as it was saved.
#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tab_pages.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "restore/restore_dialog.h"
#include "services/help_service.h"
#include "support/program_fixture.h"
#include "support/run_program.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::mainwindow;
using services::MessageAnswer;
using vantrel::testing::ProgramFixture;
using vantrel::testing::readBytes;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;

namespace {

// A help service that ignores every topic, since the window needs one.
class NoHelp final : public services::HelpService {
public:
    void showTopic(int) override {}
};

// The protected files of the template machine, below drive C:.
const std::vector<std::string> kProtected = {"AUTOEXEC.BAT",
                                             "CONFIG.SYS",
                                             "AUTOEXEC.DOS",
                                             "CONFIG.DOS",
                                             "MSDOS.SYS",
                                             "WINDOWS/WIN.INI",
                                             "WINDOWS/SYSTEM.INI",
                                             "WINDOWS/CONTROL.INI",
                                             "WINDOWS/PROTOCOL.INI",
                                             "WINDOWS/SYSTEM.DAT",
                                             "WINDOWS/USER.DAT",
                                             "Program Files/Netscape/Navigator/bookmark.htm",
                                             "WINDOWS/Favorites/Links/Best of the Web.url",
                                             "My Documents/Todo.txt"};

TEST(FullCycle, SaveChangeRestoreRestartBootAndFinalise)
{
    ProgramFixture fixture(TestMachine::Content::Template);
    const fs::path c = fixture.machine().driveC();
    // zip, unzip and kestrun are copied into the fixture's program folder. Wininit.exe goes to
    // C:\WINDOWS, where the next start runs it.
    for (const char* program : {"zip.exe", "unzip.exe", "kestrun"})
        fs::copy_file(vantrel::testing::programFolder() / program, fixture.programFolder() / program);
    fs::copy_file(vantrel::testing::programFolder() / "Wininit.exe", c / "WINDOWS" / "Wininit.exe");
    // The machine variable points at this fixture's root, so the separate vantrel-machine process
    // started later works on the same machine.
    ScopedEnv machine(platform::kMachineVariable, fixture.machine().root().string());
    ScopedEnv notice("KESTRUN_NOTICE_MS", "50");

    // The catalogue is given a fixed date function that always returns "09-08-1997".
    catalogue::Catalogue catalogue(fixture.services(), [] { return std::string("09-08-1997"); });
    NoHelp help;
    int restarts = 0;
    int closed = 0;
    MainWindowHooks hooks;
    hooks.programFolder = fixture.programFolder();
    // The program must not end at once; ending is meant to come through the restart path only.
    hooks.terminate = [] { FAIL() << "the program ended at once"; };
    hooks.closed = [&] { ++closed; };
    // Counts the restart requests and expects flags 3 each time. Returning true reports the
    // request as accepted.
    hooks.exitWindows = [&](unsigned flags, unsigned) {
        EXPECT_EQ(flags, 3u);
        ++restarts;
        return true;
    };
    // A zero shutdown delay and a pause that does nothing keep the save and the restart from
    // waiting.
    hooks.shutdownDelay = std::chrono::milliseconds(0);
    MainWindow window(fixture.services(), catalogue, help, hooks);
    ASSERT_TRUE(window.load());
    window.show();
    window.saveProcess().setPause([](std::chrono::microseconds) {});

    // The contents before the save, to be compared after the next start.
    std::map<std::string, std::string> saved;
    for (const auto& file : kProtected)
        saved[file] = readBytes(c / file);

    // Save: every item, the browser items too, and one user file.
    window.tabs()->setCurrentIndex(2);
    // Item numbers start at 1 while the check boxes are indexed from 0, hence the -1.
    window.optionsTab()->itemChecks[catalogue::kBookmarkItem - 1]->click();
    window.optionsTab()->itemChecks[catalogue::kFavoritesItem - 1]->click();
    // The answer the file dialog gives when Add... opens it.
    fixture.fileDialog().setNextAnswer("C:\\My Documents\\Todo.txt");
    window.optionsTab()->addButton->click();
    window.optionsTab()->saveSettingsButton->click(); // Save settings
    window.tabs()->setCurrentIndex(0);
    QTest::keyClicks(window.saveTab()->descriptionEdit, "Win95Clean");
    window.saveTab()->saveButton->click();
    ASSERT_TRUE(fs::exists(fixture.programFolder() / "Config1.vtz"));
    ASSERT_TRUE(fs::exists(fixture.programFolder() / "Config1f.vtz"));

    // The machine changes.
    for (const auto& file : kProtected) {
        // Write permission is added because writeBytes throws on a file it cannot write.
        fs::permissions(c / file, fs::perms::owner_write, fs::perm_options::add);
        writeBytes(c / file, "damaged " + file);
    }
    fs::remove(c / "WINDOWS" / "Favorites" / "Microsoft Home Page.url");

    // Restore slot 1: the dialog opens, its OK is pressed, both questions Yes.
    window.tabs()->setCurrentIndex(1);
    QListWidget* slots = window.restoreTab()->restoreSlotList;
    // Clicking the centre of the first row selects slot 1 as a mouse would.
    QTest::mouseClick(slots->viewport(), Qt::LeftButton, {}, slots->visualItemRect(slots->item(0)).center());
    // Two Yes answers, one for each of the two questions the restore asks.
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    // The restore dialog is modal, so clicking restoreButton blocks until the dialog closes. The
    // timer presses its OK button (Command1) from inside that modal loop.
    QTimer::singleShot(100, [&] {
        ASSERT_TRUE(window.restoreDialog()->isVisible());
        window.restoreDialog()->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    });
    window.restoreTab()->restoreButton->click();
    // Waits at most 50 rounds of 20 ms, about one second, for the closed hook to run.
    for (int i = 0; i < 50 && closed == 0; ++i)
        QTest::qWait(20);
    EXPECT_EQ(restarts, 1);
    ASSERT_EQ(closed, 1) << "Windows closed the program";
    // The restore leaves Restore.ini naming slot 1 for the next start.
    EXPECT_EQ(readBytes(fixture.programFolder() / "Restore.ini"), "Restore=1\r\n");

    // The next start.
    const auto boot = vantrel::testing::runProgram(vantrel::testing::programFolder() / "vantrel-machine", {"boot"});
    EXPECT_EQ(boot.exitCode, 0) << boot.out << boot.err;

    for (const auto& file : kProtected)
        EXPECT_EQ(readBytes(c / file), saved[file]) << file << " is as it was saved";
    EXPECT_TRUE(fs::exists(c / "WINDOWS" / "Favorites" / "Microsoft Home Page.url"));
    // The three lowest attribute bits must all be set again on MSDOS.SYS and SYSTEM.DAT.
    EXPECT_EQ(fixture.machine().files().attributes("C:\\MSDOS.SYS") & 0x07u, 0x07u);
    EXPECT_EQ(fixture.machine().files().attributes("C:\\WINDOWS\\SYSTEM.DAT") & 0x07u, 0x07u);
    EXPECT_FALSE(fs::exists(fixture.programFolder() / "Restore.ini")) << "kestrun took the marker";
    EXPECT_FALSE(fs::exists(fixture.machine().machine().resolve("C:\\temp\\vantrel"))) << "and the staging folder";
    EXPECT_TRUE(fs::exists(c / "WINDOWS" / "WININIT.BAK"));
}

} // namespace
