// The lists of the main window as a person works them: the slot lines of
// the Restore and Tools tabs, and the user file list with its Remove button
// and the files dropped on it.
#include "kit/expected_texts.h"
#include "main_window_fixture.h"

#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::mainwindow;
using services::MessageAnswer;
using services::MessageBoxRequest;

namespace vantrel::testing {
namespace {

// The box Restore raises when the chosen line's slot holds nothing; tests compare it whole, with
// the trailing spaces of its text, the Critical icon and the "Message" title.
const MessageBoxRequest kNotAvailable {"Configuration not available   ", services::MessageButtons::Ok,
                                       services::MessageIcon::Critical, services::DefaultButton::First, "Message"};

// Each test here writes its settings or saves first and only then calls open(), so the window
// reads the slot lines it is meant to show.
class SlotLines : public MainWindowTest {
protected:
    QListWidget* list2() { return window->restoreTab()->restoreSlotList; }
    QListWidget* list3() { return window->toolsTab()->deleteSlotList; }
    QPushButton* deleteButton() { return window->toolsTab()->deleteButton; }

    // Slot 1 deleted on the Tools tab, its line highlighted there.
    void deleteSlotOne()
    {
        // Tab 3 is the Tools tab, as clickTab counts from 0.
        clickTab(3);
        clickLine(list3(), 0);
        ASSERT_TRUE(deleteButton()->isEnabled());
        // Queued before the click, because the confirmation is asked during it; Yes lets the
        // delete go through.
        fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        QTest::mouseClick(deleteButton(), Qt::LeftButton);
        // The deleted slot's line now reads "available" in place of its description.
        ASSERT_EQ(list3()->item(0)->text(), "available");
    }
};

TEST_F(SlotLines, AClickOnTheHighlightedRestoreLineTakesTheTextItNowShows)
{
    writeBytes(settings(), settingsWith({"Games", "available", "available", "available", "available"}));
    ASSERT_TRUE(open());
    clickTab(1);
    clickLine(list2(), 0);
    // The description padded to a fixed width, then the date the catalogue's clock gives.
    ASSERT_EQ(view().selectedSlotText, "Games               09-08-1997");
    deleteSlotOne();

    clickTab(1);
    ASSERT_TRUE(list2()->item(0)->isSelected()) << "still highlighted";
    clickLine(list2(), 0);
    // Cleared so that only what the Restore click asks is compared.
    fixture.boxes().clear();
    QTest::mouseClick(window->restoreTab()->restoreButton, Qt::LeftButton);
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kNotAvailable});
    EXPECT_EQ(restoreDialogShown, 0);
}

// The case opposite to the one above: the highlighted line reads "available", slot 1 is then
// saved, and a second click must take "Games" so that Restore shows the dialog. The save needs the
// real zip.exe.
TEST_F(SlotLines, AfterASaveIntoTheHighlightedSlotItsLineRestores)
{
    useRealArchivers();
    ASSERT_TRUE(open());
    clickTab(1);
    clickLine(list2(), 0);
    ASSERT_EQ(view().selectedSlotText, "available");
    saveAs(1, QStringLiteral("Games"));
    ASSERT_EQ(boxes().back().text, vantrel::testing::texts::kSavedSuccessfully);

    clickTab(1);
    ASSERT_TRUE(list2()->item(0)->isSelected());
    clickLine(list2(), 0);
    fixture.boxes().clear();
    QTest::mouseClick(window->restoreTab()->restoreButton, Qt::LeftButton);
    // The dialog shows and is cancelled by the fixture's watch, which counts it.
    EXPECT_TRUE(boxes().empty()) << boxes().front().text;
    EXPECT_EQ(restoreDialogShown, 1) << "the dialog shows what slot 1 holds";
}

// The line's text is read again on the next click: "available" turns Delete off.
TEST_F(SlotLines, AClickOnTheHighlightedLineThatNowReadsAvailableDisablesDelete)
{
    writeBytes(settings(), settingsWith({"Games", "available", "available", "available", "available"}));
    ASSERT_TRUE(open());
    deleteSlotOne();
    EXPECT_TRUE(deleteButton()->isEnabled()) << "a delete leaves the button as it was";
    clickLine(list3(), 0);
    EXPECT_FALSE(deleteButton()->isEnabled());
}

TEST_F(SlotLines, TheKeyboardChoosesALineAsAClickDoes)
{
    writeBytes(settings(), settingsWith({"Games", "available", "Office", "available", "available"}));
    ASSERT_TRUE(open());
    clickTab(1);
    clickLine(list2(), 0);
    QTest::keyClick(list2(), Qt::Key_Down);
    EXPECT_EQ(state().selectedSlot, 1);
    EXPECT_EQ(view().selectedSlotText, "available");

    clickTab(3);
    clickLine(list3(), 1);
    EXPECT_FALSE(deleteButton()->isEnabled());
    QTest::keyClick(list3(), Qt::Key_Down);
    EXPECT_TRUE(deleteButton()->isEnabled());
    EXPECT_EQ(state().deleteSelection, 2);
    QTest::keyClick(list3(), Qt::Key_Up);
    EXPECT_FALSE(deleteButton()->isEnabled());
}

// --- the user file list ---------------------------------------------------

class UserFiles : public MainWindowTest {
protected:
    // The files added through the scripted dialog, then the Options tab shown.
    void openWith(const std::vector<std::string>& files)
    {
        // substr(3) drops the drive's three characters, so "C:\\Docs\\a.txt" is put at
        // "Docs\\a.txt" on the machine.
        for (const auto& file : files)
            fixture.machine().put(file.substr(3), file);
        ASSERT_TRUE(open());
        // Tab 2 is the Options tab.
        clickTab(2);
        for (const auto& file : files) {
            // One scripted answer per Add click, taken in order; a file listed twice is added
            // twice.
            fixture.fileDialog().setNextAnswer(file);
            QTest::mouseClick(window->optionsTab()->addButton, Qt::LeftButton);
        }
        // Twins are kept, so three adds of which two are equal give three entries.
        ASSERT_EQ(list()->count(), static_cast<int>(files.size()));
    }
    QListWidget* list() { return window->optionsTab()->userFileList; }
    QPushButton* remove() { return window->optionsTab()->removeButton; }
    std::vector<std::string> entries()
    {
        std::vector<std::string> shown;
        for (int row = 0; row < list()->count(); ++row)
            shown.push_back(list()->item(row)->text().toStdString());
        return shown;
    }
    // What a person sees: Remove is there exactly while an entry is highlighted.
    void expectRemoveFollowsTheHighlight() { EXPECT_EQ(remove()->isEnabled(), !list()->selectedItems().isEmpty()); }
};

// The click below clears the highlight, and Remove goes off with it, so the disabled Remove click
// changes neither the list nor the catalogue's two files.
TEST_F(UserFiles, AClickBelowTheEntriesTakesTheChoiceAndRemoveAway)
{
    openWith({"C:\\Docs\\a.txt", "C:\\Docs\\b.txt"});
    clickLine(list(), 1);
    ASSERT_TRUE(remove()->isEnabled());
    clickBelowEntries(list());
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    EXPECT_FALSE(remove()->isEnabled());
    QTest::mouseClick(remove(), Qt::LeftButton);
    EXPECT_EQ(entries(), (std::vector<std::string> {"C:\\Docs\\a.txt", "C:\\Docs\\b.txt"}));
    EXPECT_EQ(state().userFiles.size(), 2u);
}

TEST_F(UserFiles, RemovingOneOfTwoEqualEntriesLeavesNothingChosen)
{
    openWith({"C:\\Docs\\a.txt", "C:\\Docs\\a.txt", "C:\\Docs\\b.txt"});
    clickLine(list(), 1);
    QTest::mouseClick(remove(), Qt::LeftButton);
    EXPECT_EQ(entries(), (std::vector<std::string> {"C:\\Docs\\a.txt", "C:\\Docs\\b.txt"}));
    EXPECT_TRUE(list()->selectedItems().isEmpty()) << "the twin is not chosen in its place";
    expectRemoveFollowsTheHighlight();
    clickLine(list(), 0);
    expectRemoveFollowsTheHighlight();
    QTest::mouseClick(remove(), Qt::LeftButton);
    EXPECT_EQ(entries(), std::vector<std::string> {"C:\\Docs\\b.txt"});
}

// The tooltip follows the highlighted entry's full text; once that entry is removed, it falls back
// to the hint.
TEST_F(UserFiles, RemoveTakesExactlyTheEntryChosenByKeyboard)
{
    openWith({"C:\\Docs\\a.txt", "C:\\Docs\\b.txt", "C:\\Docs\\c.txt"});
    clickLine(list(), 0);
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_TRUE(remove()->isEnabled());
    EXPECT_EQ(list()->toolTip(), "C:\\Docs\\b.txt");
    QTest::mouseClick(remove(), Qt::LeftButton);
    EXPECT_EQ(entries(), (std::vector<std::string> {"C:\\Docs\\a.txt", "C:\\Docs\\c.txt"}));
    expectRemoveFollowsTheHighlight();
    EXPECT_EQ(list()->toolTip(), "Click on a file name to se the hole text");
}

TEST_F(UserFiles, AClickOnTheChosenEntryShowsItsTextAgainAfterAnAdd)
{
    openWith({"C:\\Docs\\a.txt", "C:\\Docs\\b.txt"});
    clickLine(list(), 0);
    QTest::mouseClick(window->optionsTab()->addButton, Qt::LeftButton); // cancelled: the hint again
    ASSERT_EQ(list()->toolTip(), "Click on a file name to se the hole text");
    ASSERT_TRUE(list()->item(0)->isSelected());
    clickLine(list(), 0);
    EXPECT_EQ(list()->toolTip(), "C:\\Docs\\a.txt");
}

// A drop from the desktop on the list's viewport, as Qt delivers it.
struct DropCase {
    // Also the test's name suffix.
    const char* name;
    bool onTheMachine; // the file lies on drive C:, else in a host folder
    // The entries expected after the drop; empty when it is refused.
    std::vector<std::string> listed;
    // How many message boxes the drop raises.
    std::size_t boxes;
};

class Drops : public UserFiles, public ::testing::WithParamInterface<DropCase> {};

// A file on drive C: is listed by its DOS path; a file in a host folder outside every drive is
// refused with one box and nothing listed.
TEST_P(Drops, ReachTheCatalogueWithTheirDosPaths)
{
    ASSERT_TRUE(open());
    clickTab(2);
    const TempDir host;
    // put() gives the file's host path inside the machine's drive C:; the TempDir lies outside
    // every drive.
    const fs::path file = GetParam().onTheMachine ? fixture.machine().put("Docs/a.txt", "a") : host.path() / "hostname";
    writeBytes(file, "a");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QWidget* viewport = list()->viewport();
    // The enter must be accepted, or Qt would deliver no drop; both events are sent straight to
    // the viewport, with no real drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(entries(), GetParam().listed);
    EXPECT_EQ(boxes().size(), GetParam().boxes);
}

INSTANTIATE_TEST_SUITE_P(Table, Drops,
                         ::testing::Values(DropCase {"MachineFile", true, {"C:\\Docs\\a.txt"}, 0},
                                           DropCase {"HostFileOutsideEveryDrive", false, {}, 1}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace vantrel::testing
