// A save or a restore runs while the window answers: what a person can do
// meanwhile must not end the program half-way, and once the restart has
// been asked for no second operation can start.
#include "kit/expected_texts.h"
#include "main_window_fixture.h"

#include <QLineEdit>
#include <QRadioButton>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::mainwindow;
using services::MessageAnswer;

namespace vantrel::testing {
namespace {

// The real archivers and Wininit.exe in C:\WINDOWS let a restore run as far as asking for the
// restart.
class Operations : public MainWindowTest {
protected:
    void SetUp() override
    {
        useRealArchivers();
        fs::copy_file(programFolder() / "Wininit.exe", fixture.machine().driveC() / "WINDOWS" / "Wininit.exe");
        ASSERT_TRUE(open());
    }

    // Slot 1 saved as "Games", its line chosen on the Restore tab.
    void saveAndChooseSlotOne()
    {
        saveAs(1, QStringLiteral("Games"));
        ASSERT_EQ(boxes().back().text, vantrel::testing::texts::kSavedSuccessfully);
        clickTab(1);
        clickLine(window->restoreTab()->restoreSlotList, 0);
        fixture.boxes().clear();
    }

    // The Restore button, the dialog's OK and Yes to both questions.
    void restore()
    {
        // One Yes for each of the restore's two questions, queued before the click that asks them.
        fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        pressRestoreOkWhenShown();
        QTest::mouseClick(window->restoreTab()->restoreButton, Qt::LeftButton);
    }

    // In the same order as tabOf in tryToEnd.
    std::vector<QPushButton*> exitButtons()
    {
        return {window->saveTab()->saveExitButton, window->restoreTab()->restoreExitButton,
                window->toolsTab()->toolsExitButton, window->infoTab()->infoExitButton};
    }

    // Everything a person can do to end the program: each tab's Exit, Esc,
    // another window of the program taking the activation, the close box.
    // Gives what had ended by then.
    std::pair<int, int> tryToEnd()
    {
        // The tab of each Exit button, index for index: Save 0, Restore 1, Tools 3, Info 4.
        const int tabOf[] = {0, 1, 3, 4};
        for (std::size_t i = 0; i < exitButtons().size(); ++i) {
            clickTab(tabOf[i]);
            // Read before the click, so the test can check that every button was shown disabled
            // while the operation ran.
            exitEnabledMeanwhile.push_back(exitButtons()[i]->isEnabled());
            QTest::mouseClick(exitButtons()[i], Qt::LeftButton);
        }
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QWidget other;
        other.setObjectName(QStringLiteral("Other"));
        other.show();
        QApplication::setActiveWindow(&other);
        // The wait lets the deactivation be handled before the window is made active again.
        QTest::qWait(20);
        other.hide();
        QApplication::setActiveWindow(window.get());
        window->close();
        return {terminated, closed};
    }

    std::vector<bool> exitEnabledMeanwhile;
};

// whileWaiting runs during the save's first archiver wait, which SlowArchiverWindow stretches with
// a 0.4 s sleep.
TEST_F(Operations, TheCloseBoxDuringASaveClosesOnceTheSaveIsDone)
{
    std::pair<int, int> meanwhile {-1, -1};
    window->whileWaiting = [&] {
        window->close();
        meanwhile = {terminated, closed};
    };
    saveAs(1, QStringLiteral("Games"));
    // The pair is (terminated, closed) as read right after the close.
    EXPECT_EQ(meanwhile, std::make_pair(0, 0)) << "nothing ended during the save";
    EXPECT_EQ(boxes().back().text, vantrel::testing::texts::kSavedSuccessfully);
    EXPECT_TRUE(fs::exists(fixture.programFolder() / "Config1.vtz"));
    EXPECT_EQ(closed, 1) << "the close came once the save was done";
    EXPECT_EQ(readBytes(settings()).substr(0, 7), "Games\r\n");
}

// Exit buttons, Esc, deactivation and the close box are all tried during the restore's first
// archiver wait.
TEST_F(Operations, NothingEndsARestoreHalfWay)
{
    saveAndChooseSlotOne();
    std::pair<int, int> meanwhile {-1, -1};
    window->whileWaiting = [&] { meanwhile = tryToEnd(); };
    restore();

    EXPECT_EQ(meanwhile, std::make_pair(0, 0)) << "no Exit, Esc, deactivation or close ended the restore";
    EXPECT_EQ(exitEnabledMeanwhile, std::vector<bool>(4, false)) << "every Exit button shown disabled";
    EXPECT_EQ(restarts, 1) << "the restore went through";
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(closed, 1) << "the close came once the restore was done";
    // The restore leaves this record behind it for the restart.
    EXPECT_EQ(readBytes(fixture.programFolder() / "Restore.ini"), "Restore=1\r\n");
}

TEST_F(Operations, TheExitButtonsComeBackAsTheOperationsLeftThem)
{
    saveAndChooseSlotOne();
    restore();
    ASSERT_EQ(restarts, 1);
    for (QPushButton* exit : exitButtons())
        EXPECT_TRUE(exit->isEnabled()) << exit->objectName().toStdString();
    QTest::mouseClick(window->infoTab()->infoExitButton, Qt::LeftButton);
    // Info tab's Exit ends the program even after the restart was asked for.
    EXPECT_EQ(terminated, 1) << "beside the Reboot window the program can still be ended";
}

TEST_F(Operations, AfterTheRestartIsAskedForNoSecondRestoreOrSaveCanStart)
{
    saveAndChooseSlotOne();
    restore();
    ASSERT_EQ(restarts, 1);
    ASSERT_EQ(restoreDialogShown, 0);
    const std::size_t asked = boxes().size();

    EXPECT_FALSE(window->restoreTab()->restoreButton->isEnabled());
    EXPECT_FALSE(window->restoreTab()->restoreSlotList->isEnabled());
    EXPECT_FALSE(window->toolsTab()->deleteSlotList->isEnabled());
    EXPECT_FALSE(window->toolsTab()->deleteButton->isEnabled());
    for (QRadioButton* option : window->saveTab()->configurationOptions)
        EXPECT_FALSE(option->isEnabled());
    clickTab(0);
    QTest::keyClicks(window->saveTab()->descriptionEdit, "Again");
    EXPECT_FALSE(window->saveTab()->saveButton->isEnabled());
    // Enter in the description box, the keyboard's way to Save, must not start a save either.
    QTest::keyClick(window->saveTab()->descriptionEdit, Qt::Key_Return);
    clickTab(1);
    QTest::mouseClick(window->restoreTab()->restoreButton, Qt::LeftButton);
    EXPECT_EQ(boxes().size(), asked) << "neither a save nor a restore asked anything";
    EXPECT_EQ(restoreDialogShown, 0);
    EXPECT_EQ(restarts, 1);
}

// The manifest Config1.ini removed: the first Yes goes on without it, the other two answer the
// restore's questions, and no restore dialog is offered.
TEST_F(Operations, AMissingManifestRestoreDoesNotOfferTheDialogBesideTheRebootWindow)
{
    saveAndChooseSlotOne();
    fs::remove(fixture.programFolder() / "Config1.ini");
    fixture.boxes().setNextAnswer(MessageAnswer::Yes); // go on without the manifest
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    QTest::mouseClick(window->restoreTab()->restoreButton, Qt::LeftButton);
    ASSERT_EQ(restarts, 1);
    EXPECT_EQ(restoreDialogShown, 0);
    EXPECT_FALSE(window->restoreTab()->restoreButton->isEnabled());
}

} // namespace
} // namespace vantrel::testing
