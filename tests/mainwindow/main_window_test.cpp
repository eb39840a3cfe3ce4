/*
 * Drives the main window through the shared MainWindowTest fixture and checks what a user would
 * see and what ends up on disk. The fixture supplies a scripted machine with its program folder,
 * registry files and settings file, records every message box and help request, and counts calls
 * that end or close the program. Each test first writes any settings or files it needs, then calls
 * open(), clicks tabs or controls, and compares the recorded boxes, widget states and settings
 * bytes. Parameterised suites cover start-up failures, per-tab help topics, the designed control
 * positions in twips, and the accessible captions.
 */
#include "catalogue/catalogue.h"
#include "kit/expected_texts.h"
#include "look/twips.h"
#include "main_window_fixture.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tab_pages.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "platform/machine_root.h"
#include "restore/restore_dialog.h"
#include "services/help_service.h"
#include "services/program_lock.h"
#include "support/lock_holder.h"
#include "support/program_fixture.h"
#include "support/run_program.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::mainwindow;
using look::kFrameHeight;
using look::kFrameWidth;
using look::px;
using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;
using vantrel::testing::MainWindowTest;
using vantrel::testing::okBox;
using vantrel::testing::ProgramFixture;
using vantrel::testing::readBytes;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;

namespace {

// The box expected when an archiver is absent; its text comes from the shared expected-texts
// table, so the wording is kept in one place.
const MessageBoxRequest kComponentsMissing {vantrel::testing::texts::kComponentsMissing, MessageButtons::Ok,
                                            MessageIcon::Critical, DefaultButton::First, "Warning ! "};
// The question asked when the user leaves the Options tab with unsaved changes; several tests
// compare the recorded boxes against it.
const MessageBoxRequest kSaveSettingsQuestion {"Save settings ? ", MessageButtons::YesNo, MessageIcon::Question,
                                               DefaultButton::First, "Confirmation"};

// --- start-up ----------------------------------------------------------

struct MissingCase {
    // Used only to name the generated test case.
    const char* name;
    // Archiver files written back into the program folder after both are removed; an empty list
    // leaves neither.
    std::vector<const char*> present;
};

// Each parameter removes both archivers and then restores only the listed ones, so one present
// archiver still counts as missing components.
class MissingArchivers : public MainWindowTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingArchivers, EndTheProgramAfterOneMessage)
{
    fs::remove(fixture.programFolder() / "zip.exe");
    fs::remove(fixture.programFolder() / "unzip.exe");
    for (const char* name : GetParam().present)
        writeBytes(fixture.programFolder() / name, "x");
    // open() reports failure, and the start-up stops before the window is shown.
    EXPECT_FALSE(open());
    // Exactly one box, whichever archiver is missing, so the check does not repeat per file.
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kComponentsMissing});
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(window->isVisible());
    // The settings file is created only on a successful start, so its absence shows the start
    // stopped before writing.
    EXPECT_FALSE(fs::exists(settings())) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(Table, MissingArchivers,
                         ::testing::Values(MissingCase {"Both", {}}, MissingCase {"Zip", {"unzip.exe"}},
                                           MissingCase {"Unzip", {"zip.exe"}}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(MainWindowTest, OpensOnTheSaveTabReadyForADescription)
{
    // No settings file has been written, so this is a first start with default settings.
    ASSERT_TRUE(open());
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(window->windowTitle(), "Vantrel 98 - Beta2");
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    EXPECT_TRUE(window->saveTab()->configurationOptions[0]->isChecked());
    EXPECT_TRUE(window->saveTab()->descriptionEdit->text().isEmpty());
    EXPECT_FALSE(window->saveTab()->saveButton->isEnabled());
    EXPECT_EQ(window->statusText(), "Enter a description");
    // The help topic stays zero until the first change of tab.
    EXPECT_EQ(window->helpTopic(), 0);
    // Writing the defaults on a first start leaves the in-memory settings marked clean, so leaving
    // the Options tab later does not ask.
    EXPECT_TRUE(state().settingsClean);
    EXPECT_TRUE(fs::exists(settings())) << "the first start writes the settings file";
    EXPECT_FALSE(window->restoreDialog()->isVisible());
}

TEST_F(MainWindowTest, ShowsTheSlotsInFixedPitchLists)
{
    // Five slots of three lines each (description, date, flag), then the Windows directory line,
    // then thirteen option flags; only slot 2 holds a real description.
    writeBytes(settings(),
               "available\r\n09-08-1997\r\n 0 \r\nGames\r\n09-08-1997\r\n 0 \r\navailable\r\n09-08-1997\r\n 0 \r\n"
               "available\r\n09-08-1997\r\n 0 \r\navailable\r\n09-08-1997\r\n 0 \r\nC:\\WINDOWS\r\n"
               " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 0 \r\n 0 \r\n 1 \r\n 1 \r\n");
    ASSERT_TRUE(open());
    for (QListWidget* list : {window->restoreTab()->restoreSlotList, window->toolsTab()->deleteSlotList}) {
        ASSERT_EQ(list->count(), 5);
        EXPECT_EQ(list->item(0)->text(), "available");
        // A used slot shows its description padded to twenty columns followed by its date; "Games"
        // is five characters plus fifteen spaces. A free slot shows only "available".
        EXPECT_EQ(list->item(1)->text(), "Games               09-08-1997");
        EXPECT_TRUE(QFontInfo(list->font()).fixedPitch()) << list->objectName().toStdString();
        EXPECT_EQ(list->font().pointSize(), 9);
    }
    // The Save tab label lists descriptions alone, one per line, without dates.
    EXPECT_EQ(window->saveTab()->descriptionsLabel->text(), "available\nGames\navailable\navailable\navailable");
    EXPECT_TRUE(QFontInfo(window->saveTab()->descriptionsLabel->font()).fixedPitch());
}

TEST_F(MainWindowTest, InfoTabShowsTheSystemInformation)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(window->infoTab()->osLabel->text(), "Microsoft Windows 95");
    EXPECT_EQ(window->infoTab()->osVersionLabel->text(), "4.00.950");
    EXPECT_EQ(window->infoTab()->osSubVersionLabel->text(), " B");
    EXPECT_EQ(window->infoTab()->ownerLabel->text(), "Anna Berger");
    EXPECT_EQ(window->infoTab()->companyLabel->text(), "Berger Graphics");
    // isVisibleTo checks the button's own hidden state relative to the window, so the result does
    // not depend on whether the window is shown on screen.
    EXPECT_FALSE(window->infoTab()->supportButton->isVisibleTo(window.get())) << "the Support button is hidden";
}

TEST_F(MainWindowTest, ARegistryWithoutTheKeysLeavesValuesEmptyAndBrowserItemsDisabled)
{
    // Registry files with only the header line, so every registry lookup finds nothing.
    writeBytes(fixture.machine().root() / "hkcu.reg", "REGEDIT4\r\n\r\n");
    writeBytes(fixture.machine().root() / "hklm.reg", "REGEDIT4\r\n\r\n");
    ASSERT_TRUE(open());
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(window->infoTab()->osLabel->text(), "");
    EXPECT_EQ(window->infoTab()->ownerLabel->text(), "");
    // The item indices are one-based catalogue numbers, hence the minus one into the zero-based
    // check array.
    EXPECT_FALSE(window->optionsTab()->itemChecks[catalogue::kBookmarkItem - 1]->isEnabled());
    EXPECT_FALSE(window->optionsTab()->itemChecks[catalogue::kFavoritesItem - 1]->isEnabled());
    EXPECT_EQ(state().windowsDirectory, "");
    // The last slot's flag line ends in CRLF, an empty directory gives a bare CRLF, and the first
    // option flag " 1 " follows, so the run appears only when the directory is empty.
    EXPECT_TRUE(readBytes(settings()).find("\r\n\r\n 1 \r\n") != std::string::npos)
        << "an empty Windows directory line";
}

// --- tabs, help and status ----------------------------------------------

struct TabCase {
    // Tab position as given to clickTab.
    int index;
    // Help topic the window must report after the change.
    int topic;
    // Status bar text expected after the change.
    const char* status;
};

// One case per tab; the values are compared literally and not computed.
class TabChanges : public MainWindowTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabChanges, SetTheHelpTopicAndStatusText)
{
    ASSERT_TRUE(open());
    // The window opens on tab 0, so clicking it directly would be no change; for index 0 the test
    // first moves to tab 1, and for the others it clicks the target twice.
    clickTab(GetParam().index == 0 ? 1 : GetParam().index);
    clickTab(GetParam().index);
    EXPECT_EQ(window->tabs()->currentIndex(), GetParam().index);
    EXPECT_EQ(window->helpTopic(), GetParam().topic);
    EXPECT_EQ(window->statusText().toStdString(), GetParam().status);
    // F1 on the window asks the help service for the current topic, recorded in help.topics.
    QTest::keyClick(window.get(), Qt::Key_F1);
    EXPECT_EQ(help.topics, std::vector<int> {GetParam().topic});
}

INSTANTIATE_TEST_SUITE_P(Table, TabChanges,
                         ::testing::Values(TabCase {0, 1034, "Enter a description"},
                                           TabCase {1, 1033, "Restore system"}, TabCase {2, 1031, "Options"},
                                           TabCase {3, 1036, "Tools"}, TabCase {4, 1029, "Info"}));

TEST_F(MainWindowTest, TheSaveTabSaysStartSavingOnceADescriptionIsTyped)
{
    ASSERT_TRUE(open());
    // Typing changes only the description; the status text is recomputed on the next change to the
    // Save tab.
    QTest::keyClicks(window->saveTab()->descriptionEdit, "Games");
    clickTab(4);
    clickTab(0);
    EXPECT_EQ(window->statusText(), "Start saving");
}

TEST_F(MainWindowTest, EveryHelpButtonOpensTheCurrentTopic)
{
    ASSERT_TRUE(open());
    window->saveTab()->saveHelpButton->click();
    // Before any change of tab the current topic is still zero, so the first help button requests
    // topic zero.
    EXPECT_EQ(help.topics, std::vector<int> {0}) << "the contents before the first change of tab";
    // Each help button is paired with its tab, because a button only shows the topic of the tab
    // that is current.
    const std::pair<int, QPushButton*> buttons[] = {{1, window->restoreTab()->restoreHelpButton},
                                                    {2, window->optionsTab()->optionsHelpButton},
                                                    {3, window->toolsTab()->toolsHelpButton},
                                                    {4, window->infoTab()->infoHelpButton}};
    for (const auto& [tab, button] : buttons) {
        clickTab(tab);
        button->click();
        EXPECT_EQ(help.topics.back(), window->helpTopic());
    }
    // The full sequence: zero from the Save tab, then one topic per tab in click order.
    EXPECT_EQ(help.topics, (std::vector<int> {0, 1033, 1031, 1036, 1029}));
}

TEST_F(MainWindowTest, LeavingTheOptionsAfterAChangeAsksAndYesSaves)
{
    ASSERT_TRUE(open());
    clickTab(2);
    // Unticking any option marks the settings as changed, which makes the next change of tab ask.
    window->optionsTab()->itemChecks[0]->click(); // Autoexec.bat off
    // The scripted box service returns Yes to the next question instead of waiting for a user.
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    clickTab(4);
    // Yes writes the settings and confirms with a second box.
    EXPECT_EQ(boxes(), (std::vector<MessageBoxRequest> {kSaveSettingsQuestion, okBox("Settings saved")}));
    // The change of tab is still refused after the save; the window stays on Options with its
    // topic and status.
    EXPECT_EQ(window->tabs()->currentIndex(), 2);
    EXPECT_EQ(window->helpTopic(), 1031);
    EXPECT_EQ(window->statusText(), "Options");
    const std::string written = readBytes(settings());
    // The first option flag follows the Windows directory line, so after unticking item 1 the
    // flags read 0 then 1.
    EXPECT_NE(written.find("C:\\WINDOWS\r\n 0 \r\n 1 \r\n"), std::string::npos) << written;

    // The save left the settings clean, so this change goes through without a further box.
    clickTab(4);
    EXPECT_EQ(window->tabs()->currentIndex(), 4) << "the next change goes through";
    EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(MainWindowTest, NoToTheSettingsQuestionWritesNothing)
{
    ASSERT_TRUE(open());
    // Kept to prove byte for byte that answering No changes nothing on disk.
    const std::string before = readBytes(settings());
    clickTab(2);
    window->optionsTab()->itemChecks[1]->click();
    fixture.boxes().setNextAnswer(MessageAnswer::No);
    // No also keeps the window on Options but leaves the settings marked changed.
    clickTab(0);
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaveSettingsQuestion});
    EXPECT_EQ(window->tabs()->currentIndex(), 2);
    EXPECT_EQ(readBytes(settings()), before);
    // The second attempt is not asked again and goes through.
    clickTab(0);
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
}

TEST_F(MainWindowTest, ACancelledAddAlsoAsksButADropDoesNot)
{
    ASSERT_TRUE(open());
    // The dropped file must exist on the scripted drive C.
    writeBytes(fixture.machine().driveC() / "Docs" / "a.txt", "a");
    clickTab(2);
    QMimeData data;
    data.setUrls(
        {QUrl::fromLocalFile(QString::fromStdString((fixture.machine().driveC() / "Docs" / "a.txt").string()))});
    // As a drag from the desktop arrives: entering, then the drop.
    QWidget* viewport = window->optionsTab()->userFileList->viewport();
    // The list's viewport must accept the enter event, or Qt would never deliver the drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    // The drop adds the file, shown as a drive path with backslashes.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    ASSERT_EQ(window->optionsTab()->userFileList->count(), 1);
    EXPECT_EQ(window->optionsTab()->userFileList->item(0)->text(), "C:\\Docs\\a.txt");
    clickTab(0);
    // Files added by dropping do not mark the settings as changed, so leaving the tab asks
    // nothing.
    EXPECT_TRUE(boxes().empty()) << "a drop leaves the settings clean";

    clickTab(2);
    // Even though the file dialog returns nothing, pressing Add marks the settings changed.
    window->optionsTab()->addButton->click(); // the scripted dialog cancels
    fixture.boxes().setNextAnswer(MessageAnswer::No);
    clickTab(0);
    // Only the settings question appears, answered No, confirming the cancelled Add alone caused
    // it.
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaveSettingsQuestion});
}

// --- the ways the program ends -------------------------------------------

TEST_F(MainWindowTest, EveryExitButtonEndsTheProgramWithoutWriting)
{
    // Each exit button is clicked in turn on the same window; the terminated counter rises by one
    // each time.
    ASSERT_TRUE(open());
    // The modification time taken after open() must stay unchanged, showing exit buttons skip the
    // settings write.
    const auto stamp = fs::last_write_time(settings());
    int expected = 0;
    for (QPushButton* exit : {window->saveTab()->saveExitButton, window->restoreTab()->restoreExitButton,
                              window->infoTab()->infoExitButton, window->toolsTab()->toolsExitButton}) {
        exit->click();
        EXPECT_EQ(terminated, ++expected) << exit->objectName().toStdString();
    }
    EXPECT_EQ(fs::last_write_time(settings()), stamp);
    // Exit buttons end the program through the terminate path, never through closing the window.
    EXPECT_EQ(closed, 0);
}

TEST_F(MainWindowTest, EscEndsTheProgramWhileTheSaveTabsExitIsEnabled)
{
    ASSERT_TRUE(open());
    // Esc ends the program from the Save tab and from the Tools tab alike.
    for (int tab : {0, 3}) {
        clickTab(tab);
        QTest::keyClick(window.get(), Qt::Key_Escape);
    }
    EXPECT_EQ(terminated, 2);
    // Esc follows the Save tab's Exit button even when another tab is current; with it disabled,
    // Esc does nothing.
    window->saveTab()->saveExitButton->setEnabled(false); // as while a save runs
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(terminated, 2);
}

TEST_F(MainWindowTest, TheCloseBoxWritesTheSettingsWithoutAsking)
{
    ASSERT_TRUE(open());
    clickTab(2);
    window->optionsTab()->itemChecks[catalogue::kFavoritesItem - 1]->click();
    // A close through the window's close box counts as closed, not terminated, and writes the
    // settings without asking.
    window->close();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(boxes().empty());
    // Clicking the favorites item changes one flag near the end of the settings, so this run
    // appears only after the write.
    EXPECT_NE(readBytes(settings()).find(" 0 \r\n 1 \r\n 1 \r\n 1 \r\n"), std::string::npos) << "favorites now saved";
}

TEST_F(MainWindowTest, ACloseThatCannotWriteSaysSoAndStillCloses)
{
    ASSERT_TRUE(open());
    // The scripted file layer marks the settings file read-only, so the write on close fails.
    fixture.machine().files().setAttributes("C:\\progs\\vantrel1_0\\vantrel.ini", platform::attributes::ReadOnly);
    window->close();
    // The failure shows an error box with the error number and text, titled with the routine's
    // name.
    EXPECT_EQ(boxes(),
              std::vector<MessageBoxRequest> {okBox("Error: 75, Path/File access error", "WriteSettings_Err")});
    // The window closes even though the write failed.
    EXPECT_EQ(closed, 1);
}

TEST_F(MainWindowTest, SaveSettingsWritesAndSaysSo)
{
    ASSERT_TRUE(open());
    // Removing the file makes its reappearance proof that the button wrote it.
    fs::remove(settings());
    window->optionsTab()->saveSettingsButton->click();
    EXPECT_TRUE(fs::exists(settings()));
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {okBox("Settings saved")});
}

// Another copy of Vantrel at work on the program folder: one box says so,
// and the settings file stays as that copy left it.
TEST_F(MainWindowTest, SaveSettingsWhileAnotherCopyWorksSaysSoOnceAndWritesNothing)
{
    ASSERT_TRUE(open());
    const std::string before = readBytes(settings());
    // A second lock on the program's lock file stands for another running copy.
    vantrel::testing::LockHolder other(fixture.programFolder() / std::string(services::kLockFile));
    ASSERT_TRUE(other.held());
    clickTab(2);
    // A real mouse click goes through the same lock check as a scripted click.
    QTest::mouseClick(window->optionsTab()->saveSettingsButton, Qt::LeftButton);
    // A single busy box, titled with the program name.
    EXPECT_EQ(boxes(), (std::vector<MessageBoxRequest> {{std::string(services::programBusyText()), MessageButtons::Ok,
                                                         MessageIcon::Exclamation, DefaultButton::First, "Vantrel"}}));
    // The settings file keeps the bytes it had before the click.
    EXPECT_EQ(readBytes(settings()), before);
}

TEST_F(MainWindowTest, OnlyAnotherWindowOfTheProgramTakingTheActivationEndsIt)
{
    ASSERT_TRUE(open());
    // Makes the main window active, then hands activation to the other widget; the short wait lets
    // Qt deliver the activation events.
    const auto activate = [&](QWidget* other) {
        QApplication::setActiveWindow(window.get());
        other->show();
        QApplication::setActiveWindow(other);
        QTest::qWait(20);
    };
    // Windows with these object names belong to the program, so taking the activation from the
    // main window does not end it.
    for (const char* companion : {"Readme", "Help", "RestoreReq", "Reboot"}) {
        QWidget worked;
        worked.setObjectName(QString::fromLatin1(companion));
        activate(&worked);
        EXPECT_EQ(terminated, 0) << companion << " does not end the program";
    }

    // Any other object name counts as a foreign window.
    QWidget other;
    other.setObjectName(QStringLiteral("Other"));
    // A disabled restore Exit button marks a running operation, and then losing activation does
    // not end the program.
    window->restoreTab()->restoreExitButton->setEnabled(false); // a restore runs
    activate(&other);
    EXPECT_EQ(terminated, 0) << "not while an operation runs";

    // With the operation over, losing activation to the foreign window ends the program once.
    window->restoreTab()->restoreExitButton->setEnabled(true);
    activate(&other);
    EXPECT_EQ(terminated, 1);
}

// --- the Save tab's inputs ------------------------------------------------

class SaveTabInputs : public MainWindowTest {
protected:
    // Shared settings: slot 2 "Games", slot 3 "Available" with a capital letter, slot 4 an
    // eighteen-character description, the rest free.
    void SetUp() override
    {
        writeBytes(settings(),
                   "available\r\n09-08-1997\r\n 0 \r\nGames\r\n09-08-1997\r\n 0 \r\nAvailable\r\n09-08-1997\r\n 0 \r\n"
                   "A long one of 18 c\r\n09-08-1997\r\n 0 \r\navailable\r\n09-08-1997\r\n 0 \r\nC:\\WINDOWS\r\n"
                   " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 0 \r\n 0 \r\n 1 \r\n 1 \r\n");
        ASSERT_TRUE(open());
    }
    // The description field.
    QLineEdit* text1() { return window->saveTab()->descriptionEdit; }
    QPushButton* save() { return window->saveTab()->saveButton; }
    // k is the one-based configuration number as shown to the user; the option array is
    // zero-based.
    void choose(int k)
    {
        QTest::mouseClick(window->saveTab()->configurationOptions[static_cast<std::size_t>(k - 1)], Qt::LeftButton);
    }
};

TEST_F(SaveTabInputs, AUsedSlotShowsItsDescription)
{
    // Selecting a used slot copies its description into the field, enables Save and makes it the
    // default button.
    choose(2);
    EXPECT_EQ(text1()->text(), "Games");
    EXPECT_TRUE(save()->isEnabled());
    EXPECT_TRUE(save()->isDefault());
    EXPECT_EQ(window->statusText(), "Save as configuration #2");
    // The stored slot index is zero-based, so configuration 2 is slot 1.
    EXPECT_EQ(state().selectedSlot, 1);
}

TEST_F(SaveTabInputs, AFreeSlotEmptiesTheDescription)
{
    choose(2);
    // Moving from a used slot to a free one clears the description and disables Save again.
    choose(5);
    EXPECT_EQ(text1()->text(), "");
    EXPECT_FALSE(save()->isEnabled());
    EXPECT_EQ(window->statusText(), "Enter a description");
    // Configuration 5 is stored as slot 4.
    EXPECT_EQ(state().selectedSlot, 4);
}

TEST_F(SaveTabInputs, AvailableInOtherLetterCaseIsAUsedSlot)
{
    // Only the exact lowercase word marks a free slot; "Available" counts as a description.
    choose(3);
    EXPECT_EQ(text1()->text(), "Available");
    EXPECT_EQ(window->statusText(), "Save as configuration #3");
}

TEST_F(SaveTabInputs, TypingEnablesSaveAndTheSixteenthCharacterIsRefused)
{
    // Save is enabled by any non-empty text and disabled again when the field becomes empty.
    QTest::keyClick(text1(), Qt::Key_A);
    EXPECT_TRUE(save()->isEnabled());
    QTest::keyClick(text1(), Qt::Key_Backspace);
    EXPECT_FALSE(save()->isEnabled());
    // Seventeen keys are typed but only fifteen characters stay, so the limit is fifteen.
    QTest::keyClicks(text1(), "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(text1()->text(), "ABCDEFGHIJKLMNO");
}

TEST_F(SaveTabInputs, ALongerDescriptionThatTheProgramPutsThereIsNotCut)
{
    // Slot 4's description has eighteen characters, more than typing would allow.
    choose(4);
    EXPECT_EQ(text1()->text(), "A long one of 18 c");
    // The field is already above the typing limit, so an extra key is refused.
    QTest::keyClick(text1(), Qt::Key_X);
    EXPECT_EQ(text1()->text(), "A long one of 18 c") << "no character more";
    // Deleting still works, taking the text down to seventeen characters.
    QTest::keyClick(text1(), Qt::Key_Backspace);
    EXPECT_EQ(text1()->text(), "A long one of 18 ") << "but it can be shortened";
}

// --- the Options and Tools tabs -------------------------------------------

TEST_F(MainWindowTest, RemoveIsEnabledByAClickOnAnEntry)
{
    // Both files must exist on the scripted drive for Add to accept them.
    writeBytes(fixture.machine().driveC() / "Docs" / "a.txt", "a");
    writeBytes(fixture.machine().driveC() / "Docs" / "b.txt", "b");
    ASSERT_TRUE(open());
    // The scripted file dialog hands out answers in queued order, b.txt first, then a.txt.
    fixture.fileDialog().setNextAnswer("C:\\Docs\\b.txt");
    fixture.fileDialog().setNextAnswer("C:\\Docs\\a.txt");
    clickTab(2);
    window->optionsTab()->addButton->click();
    window->optionsTab()->addButton->click();
    QListWidget* list = window->optionsTab()->userFileList;
    ASSERT_EQ(list->count(), 2);
    // The list is sorted, so a.txt comes first although it was added second.
    EXPECT_EQ(list->item(0)->text(), "C:\\Docs\\a.txt") << "sorted";
    EXPECT_FALSE(window->optionsTab()->removeButton->isEnabled());
    // Only a click on an entry enables Remove; adding files leaves it disabled.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_TRUE(window->optionsTab()->removeButton->isEnabled());
    // The list's tool tip shows the full path of the clicked entry.
    EXPECT_EQ(list->toolTip(), "C:\\Docs\\b.txt");
    window->optionsTab()->removeButton->click();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "C:\\Docs\\a.txt");
    EXPECT_FALSE(window->optionsTab()->removeButton->isEnabled());
    // After a removal the selection is gone, Remove is disabled again and the tool tip returns to
    // its default text.
    EXPECT_EQ(list->toolTip(), "Click on a file name to se the hole text");
}

TEST_F(MainWindowTest, DeleteIsOnlyForAUsedSlot)
{
    // Only slot 1 is used; slot 2 is free.
    writeBytes(settings(),
               "Games\r\n09-08-1997\r\n 0 \r\navailable\r\n09-08-1997\r\n 0 \r\navailable\r\n09-08-1997\r\n 0 \r\n"
               "available\r\n09-08-1997\r\n 0 \r\navailable\r\n09-08-1997\r\n 0 \r\nC:\\WINDOWS\r\n"
               " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 0 \r\n 0 \r\n 1 \r\n 1 \r\n");
    ASSERT_TRUE(open());
    clickTab(3);
    QListWidget* list = window->toolsTab()->deleteSlotList;
    // Clicking a free slot leaves Delete disabled.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_FALSE(window->toolsTab()->deleteButton->isEnabled());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(window->toolsTab()->deleteButton->isEnabled());
    // The deletion asks first; the scripted Yes lets it go ahead.
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    window->toolsTab()->deleteButton->click();
    // The deleted slot goes back to "available" in both the Tools list and the Restore list.
    EXPECT_EQ(list->item(0)->text(), "available");
    EXPECT_EQ(window->restoreTab()->restoreSlotList->item(0)->text(), "available");
    // Delete stays enabled after the deletion because its state is set only by clicks on the list.
    EXPECT_TRUE(window->toolsTab()->deleteButton->isEnabled()) << "only a click on the list changes it";
}

TEST_F(MainWindowTest, TheHiddenSupportButtonOnlyAsks)
{
    ASSERT_TRUE(open());
    // Clicking the hidden button programmatically still runs its handler.
    window->infoTab()->supportButton->click();
    // The question box, answered with the scripted default, ends nothing.
    const MessageBoxRequest question {"Connecting to Internetpage\rof Maveron Software ?", MessageButtons::YesNo,
                                      MessageIcon::Question, DefaultButton::First, "Confirmation"};
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {question});
    EXPECT_EQ(terminated, 0);
}

// --- the form as designed ---------------------------------------------------

struct PlaceCase {
    const char* name;
    // The place is measured from this control's top-left corner; "Form1" stands for the window
    // itself.
    const char* origin;      // the control the place is relative to
    // Twips as in the form design, converted to pixels with px for comparison.
    int x, y, width, height; // twips
};

class FormLayout : public MainWindowTest, public ::testing::WithParamInterface<PlaceCase> {};

// Each case finds the control and its origin by object name, so a renamed widget fails the null
// checks first.
TEST_P(FormLayout, PutsEachControlWhereTheFormHasIt)
{
    ASSERT_TRUE(open());
    const auto& c = GetParam();
    auto* control = window->findChild<QWidget*>(QString::fromLatin1(c.name));
    // The window is not a child of itself, so findChild cannot find it; the name "Form1" is mapped
    // to the window directly.
    auto* origin = QString::fromLatin1(c.origin) == "Form1"
                     ? static_cast<QWidget*>(window.get())
                     : window->findChild<QWidget*>(QString::fromLatin1(c.origin));
    ASSERT_NE(control, nullptr) << c.name;
    ASSERT_NE(origin, nullptr) << c.origin;
    // Both corners are mapped into window coordinates, so the difference is independent of the
    // layers of widgets between them.
    const QPoint at = control->mapTo(window.get(), QPoint(0, 0)) - origin->mapTo(window.get(), QPoint(0, 0));
    EXPECT_EQ(at, QPoint(px(c.x), px(c.y))) << c.name;
    EXPECT_EQ(control->size(), QSize(px(c.width), px(c.height))) << c.name;
}

// Several tabs reuse positions, e.g. three tabs have a button at 360, 4440 relative to the tab
// widget, since tab pages overlap.
INSTANTIATE_TEST_SUITE_P(
    Table, FormLayout,
    ::testing::Values(
        PlaceCase {"SSTab2", "Form1", 120, 240, 4920, 5160}, PlaceCase {"Option1", "Frame1", 240, 960, 1455, 255},
        PlaceCase {"Option5", "Frame1", 240, 1920, 1455, 255}, PlaceCase {"Label2", "Frame1", 1800, 960, 1815, 1215},
        PlaceCase {"ProgressBar1", "SSTab2", 360, 3600, 4215, 375},
        PlaceCase {"Command3", "SSTab2", 360, 4440, 975, 375}, PlaceCase {"Command2", "SSTab2", 2400, 4440, 975, 375},
        PlaceCase {"Command1", "SSTab2", 3600, 4440, 975, 375},
        PlaceCase {"ProgressBar2", "SSTab2", 360, 3600, 4215, 375},
        PlaceCase {"Command6", "SSTab2", 360, 4440, 975, 375}, PlaceCase {"Command5", "SSTab2", 2400, 4440, 975, 375},
        PlaceCase {"Command4", "SSTab2", 3600, 4440, 975, 375}, PlaceCase {"Check8", "Frame5", 120, 240, 1455, 255},
        PlaceCase {"Check14", "Frame5", 120, 960, 1455, 255}, PlaceCase {"Check4", "Frame5", 1680, 240, 1455, 255},
        PlaceCase {"Check2", "Frame5", 3120, 720, 1455, 255}, PlaceCase {"Command15", "SSTab2", 360, 4440, 975, 375},
        PlaceCase {"Command14", "SSTab2", 3360, 4440, 1215, 375},
        PlaceCase {"Command16", "SSTab2", 360, 4440, 975, 375}, PlaceCase {"Command17", "SSTab2", 3600, 4440, 975, 375},
        PlaceCase {"Command10", "SSTab2", 360, 4440, 975, 375}, PlaceCase {"Command9", "SSTab2", 1440, 4440, 975, 375},
        PlaceCase {"Command8", "SSTab2", 2520, 4440, 975, 375}, PlaceCase {"Command7", "SSTab2", 3600, 4440, 975, 375}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(MainWindowTest, HasTheOuterSizeOfTheFormAndItsTabsInOrder)
{
    ASSERT_TRUE(open());
    // The client size plus the frame the look module reserves must equal the designed outer size
    // of 5130 by 5970 twips.
    EXPECT_EQ(window->size() + QSize(kFrameWidth, kFrameHeight), QSize(px(5130), px(5970)));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed single border";
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    QStringList tabs;
    for (int i = 0; i < window->tabs()->count(); ++i)
        tabs << window->tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList {"Save", "Restore", "Options", "Tools", "Info"}));
    // The tab widget's tool tip.
    EXPECT_EQ(window->tabs()->toolTip(), "Menu");
}

struct CaptionCase {
    const char* name;
    // The tests compare against the accessible name, which is what screen readers read out.
    const char* caption; // what a screen reader announces
    const char* toolTip;
    bool enabled;
};

// Each case checks the accessible name, tool tip and enabled state at start, compared as exact
// strings.
class Captions : public MainWindowTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(Captions, AreTheAccessibleNamesWithTheirToolTipsAndStartStates)
{
    ASSERT_TRUE(open());
    const auto& c = GetParam();
    auto* control = window->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(control, nullptr) << c.name;
    // Qt builds the accessible interface for the widget; a null result fails before the name is
    // read.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), c.caption) << c.name;
    EXPECT_EQ(control->toolTip().toStdString(), c.toolTip) << c.name;
    EXPECT_EQ(control->isEnabled(), c.enabled) << c.name;
}

// Controls expected disabled at start (Check1, Command1, Command12, Command13, Frame9) stay
// disabled until some selection or input enables them.
INSTANTIATE_TEST_SUITE_P(Table, Captions,
                         ::testing::Values(CaptionCase {"Option3", "Configuration 3:", "Configuration 3:", true},
                                           CaptionCase {"Text1", "Description:", "Give a description", true},
                                           CaptionCase {"Check1", "Update Bootdisk", "Create a Bootdisk", false},
                                           CaptionCase {"Command3", "Help", "Show helpfile", true},
                                           CaptionCase {"Command2", "Exit", "Quit programm", true},
                                           CaptionCase {"Command1", "Save", "Start save process", false},
                                           CaptionCase {"List2", "Name / Date:", "Select a description", true},
                                           CaptionCase {"Command4", "Restore", "Start restore process", true},
                                           CaptionCase {"Check11", "Netscape Navigator Bookmarks 3.x", "", true},
                                           CaptionCase {"Check12", "Microsoft Internet Favorites 3.x", "", true},
                                           CaptionCase {"Command11", "Add...", "", true},
                                           CaptionCase {"Command12", "Remove", "", false},
                                           CaptionCase {"Command14", "Save settings", "Save settings", true},
                                           CaptionCase {"Command15", "Help", "Show Helpfile", true},
                                           CaptionCase {"List3", "Name / Date", "", true},
                                           CaptionCase {"Command13", "Delete", "", false},
                                           CaptionCase {"Frame9", "Automatic save configuration:", "", false},
                                           CaptionCase {"Command9", "Readme", "Read latest news about Vantrel", true},
                                           CaptionCase {"Command7", "Exit", "Quit program", true}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace

namespace {

TEST_F(MainWindowTest, Shell32BitKeepsTheWindowAnsweringAndMovesBothBars)
{
    ASSERT_TRUE(open());
    int timerRan = 0;
    // The timer is due while the child still runs; it can fire only if Shell32Bit handles events
    // during the wait.
    QTimer::singleShot(150, [&] { ++timerRan; });
    // Runs a half-second child process and returns when it ends.
    window->Shell32Bit("sleep 0.5");
    EXPECT_EQ(timerRan, 1) << "events were handled while the child ran";
    // The bars advance while the child runs; for a half-second child, four to eight steps are
    // allowed.
    EXPECT_GE(window->saveTab()->saveProgress->value(), 4);
    EXPECT_LE(window->saveTab()->saveProgress->value(), 8);
    // Both bars move together, one on the Save tab and one on the Restore tab.
    EXPECT_EQ(window->saveTab()->saveProgress->value(), window->restoreTab()->restoreProgress->value());
}

TEST_F(MainWindowTest, ABarPastItsEndStartsAgainAtZero)
{
    ASSERT_TRUE(open());
    // The restore bar at 100 is full, so its next step starts over at zero.
    window->setProgress2(100); // full
    // The save bar starts at 150, so its maximum must lie above that value and it does not wrap.
    window->setProgress1(150);
    window->Shell32Bit("true"); // one or two polls
    // A wrapped bar restarts at zero and may take one further step.
    EXPECT_LE(window->restoreTab()->restoreProgress->value(), 1) << "wrapped to the start";
    // One or two polls move the save bar from 150 to 151 or 152.
    EXPECT_GE(window->saveTab()->saveProgress->value(), 151);
    EXPECT_LE(window->saveTab()->saveProgress->value(), 152);
}

TEST_F(MainWindowTest, ResetBusyDisplayGivesTheIdleStateBack)
{
    ASSERT_TRUE(open());
    // The busy state as set while an operation runs: exits off, hourglass on, bars part-filled.
    window->setSaveExitEnabled(false);
    window->setRestoreExitEnabled(false);
    window->setHourglass(true);
    window->setProgress1(120);
    window->setProgress2(60);
    // Resetting re-enables both exits, removes the override cursor and sets both bars to zero.
    window->ResetBusyDisplay();
    EXPECT_TRUE(window->saveTab()->saveExitButton->isEnabled());
    EXPECT_TRUE(window->restoreTab()->restoreExitButton->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window->saveTab()->saveProgress->value(), 0);
    EXPECT_EQ(window->restoreTab()->restoreProgress->value(), 0);
}

} // namespace

namespace {

TEST_F(MainWindowTest, ASaveKeepsOtherOperationsOutWhileTheWindowAnswers)
{
    for (const char* program : {"zip.exe", "unzip.exe"}) {
        fs::remove(fixture.programFolder() / program);
        fs::copy_file(vantrel::testing::programFolder() / program, fixture.programFolder() / program);
    }
    // The child processes read the machine root from this variable, so they work on the scripted
    // machine's files.
    vantrel::testing::ScopedEnv machine(platform::kMachineVariable, fixture.machine().root().string());
    ASSERT_TRUE(open());
    // The save's pause becomes a no-op so the save does not slow down between steps.
    window->saveProcess().setPause([](std::chrono::microseconds) {});
    QTest::keyClicks(window->saveTab()->descriptionEdit, "Games");

    // A snapshot of the controls taken while the save runs.
    struct Seen {
        bool save, restore, delete_, option, exit, restoreExit, help;
        QString status;
    };
    std::vector<Seen> seen;
    QTimer during;
    // Each timeout records the controls' states.
    QObject::connect(&during, &QTimer::timeout, [&] {
        seen.push_back(
            {window->saveTab()->saveButton->isEnabled(), window->restoreTab()->restoreButton->isEnabled(),
             window->toolsTab()->deleteButton->isEnabled(), window->saveTab()->configurationOptions[2]->isEnabled(),
             window->saveTab()->saveExitButton->isEnabled(), window->restoreTab()->restoreExitButton->isEnabled(),
             window->saveTab()->saveHelpButton->isEnabled(), window->statusText()});
    });
    // A zero interval fires at every pass of the event loop, so the archivers cannot finish before
    // at least one sample is taken.
    during.start(0); // the archivers may end within a few milliseconds
    // Return presses the default button, which is Save once a description is typed, and returns
    // only after the save ends.
    QTest::keyClick(window->saveTab()->descriptionEdit, Qt::Key_Return); // the default button
    during.stop();

    // At least one sample shows that the event loop ran during the save.
    ASSERT_FALSE(seen.empty()) << "the window handled events during the save";
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.save || s.restore || s.delete_ || s.option) << "no second operation can start";
        EXPECT_FALSE(s.exit) << "the Save tab's Exit is off";
        EXPECT_TRUE(s.restoreExit && s.help) << "the rest answers";
    }
    // The last box is the success message.
    EXPECT_EQ(boxes().back().text, vantrel::testing::texts::kSavedSuccessfully);
    EXPECT_TRUE(fs::exists(fixture.programFolder() / "Config1.vtz"));
    EXPECT_TRUE(window->saveTab()->saveButton->isEnabled()) << "all back afterwards";
    EXPECT_TRUE(window->saveTab()->configurationOptions[2]->isEnabled());
    EXPECT_TRUE(window->saveTab()->saveExitButton->isEnabled());
    EXPECT_EQ(window->statusText(), "Saving finished");
    // The new slot appears in the restore list, padded to twenty columns and followed by its date.
    EXPECT_EQ(window->restoreTab()->restoreSlotList->item(0)->text(), "Games               09-08-1997");
}

} // namespace
