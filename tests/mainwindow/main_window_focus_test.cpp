// What each tab shows is what its button does: focus that enters a slot
// list (by the Tab key, Ctrl+Tab or a click on a tab) chooses nothing, and
// Save, Restore and Delete act on the choice their own tab shows, whatever
// another tab chose meanwhile.
#include "kit/expected_texts.h"
#include "main_window_fixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTabBar>

#include "support/tab_focus.h"

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::mainwindow;
using services::MessageAnswer;
using services::MessageBoxRequest;

namespace vantrel::testing {
namespace {

using Move = FocusMove;

const MessageBoxRequest kPleaseSelect {"Please select Configuration   ", services::MessageButtons::Ok,
                                       services::MessageIcon::Critical, services::DefaultButton::First, "Message"};

class TabFocus : public MainWindowTest {
protected:
    void SetUp() override
    {
        useRealArchivers();
        fs::copy_file(programFolder() / "Wininit.exe", fixture.machine().driveC() / "WINDOWS" / "Wininit.exe");
        ASSERT_TRUE(open());
        const auto problem = activate(*window);
        ASSERT_FALSE(problem) << *problem;
    }

    QListWidget* list2() { return window->restoreTab()->restoreSlotList; }
    QListWidget* list3() { return window->toolsTab()->deleteSlotList; }
    static QWidget* focused() { return QApplication::focusWidget(); }

    void goToTab(int index, Move move)
    {
        const auto problem = vantrel::testing::goToTab(*window, index, move);
        ASSERT_FALSE(problem) << *problem;
    }

    // The focus carried into a slot list by `move`, with no line clicked.
    void focusInto(QListWidget* list, int tab, Move move)
    {
        const auto problem = focusSlotList(*window, tab, move);
        ASSERT_FALSE(problem) << *problem;
        ASSERT_EQ(focused(), list);
    }

    // Option K of the Save tab clicked and a description typed, the focus
    // left in the description box.
    void chooseAndType(int k, const QString& description)
    {
        clickTab(kSaveTab);
        QTest::mouseClick(window->saveTab()->configurationOptions[static_cast<std::size_t>(k - 1)], Qt::LeftButton);
        QLineEdit* text = window->saveTab()->descriptionEdit;
        QTest::mouseClick(text, Qt::LeftButton);
        text->selectAll();
        QTest::keyClicks(text, description);
        ASSERT_EQ(focused(), text);
    }

    // Save pressed as the move's person presses it: Enter from the
    // keyboard, a click otherwise.
    void pressSave(Move move)
    {
        if (move == Move::TabKey)
            QTest::keyClick(focused(), Qt::Key_Return);
        else
            QTest::mouseClick(window->saveTab()->saveButton, Qt::LeftButton);
    }

    // The boot file AUTOEXEC.BAT saved into `slot` with `content`.
    void saveWith(int slot, const std::string& content)
    {
        writeBytes(autoexec(), content);
        saveAs(slot, QStringLiteral("Slot%1").arg(slot));
        ASSERT_EQ(boxes().back().text, vantrel::testing::texts::kSavedSuccessfully);
        fixture.boxes().clear();
    }

    fs::path autoexec() { return fixture.machine().driveC() / "AUTOEXEC.BAT"; }
    bool savedFilesOf(int slot) const
    {
        const std::string name = "Config" + std::to_string(slot);
        return fs::exists(fixture.programFolder() / (name + ".vtz"))
            && fs::exists(fixture.programFolder() / (name + ".ini"));
    }
    std::string settingsText() const { return readBytes(settings()); }

    // The Restore button, then OK in the dialog and Yes to both questions.
    void restoreAnsweringYes()
    {
        fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        pressRestoreOkWhenShown();
        QTest::mouseClick(window->restoreTab()->restoreButton, Qt::LeftButton);
    }
};

struct FocusCase {
    Move move;
    int tab; // whose list the focus passes through
};

void PrintTo(const FocusCase& c, std::ostream* out)
{
    *out << nameOf(c.move) << (c.tab == kRestoreTab ? " into the Restore list" : " into the Tools list");
}

std::string caseName(const ::testing::TestParamInfo<FocusCase>& info)
{
    return nameOf(info.param.move) + (info.param.tab == kRestoreTab ? "IntoTheRestoreList" : "IntoTheToolsList");
}

class SaveAfterFocus : public TabFocus, public ::testing::WithParamInterface<FocusCase> {};

// Configuration 5 chosen and "Five" typed; the focus passes through a slot
// list and comes back: Save writes slot 5 and nothing of slot 1.
TEST_P(SaveAfterFocus, WritesTheSlotTheSaveTabShows)
{
    const auto [move, tab] = GetParam();
    chooseAndType(5, QStringLiteral("Five"));
    focusInto(tab == kRestoreTab ? list2() : list3(), tab, move);
    EXPECT_TRUE(list2()->selectedItems().isEmpty() && list3()->selectedItems().isEmpty()) << "no line highlighted";
    goToTab(kSaveTab, move);
    ASSERT_TRUE(window->saveTab()->configurationOptions[4]->isChecked());
    if (move != Move::TabClick)
        QTest::mouseClick(window->saveTab()->descriptionEdit, Qt::LeftButton); // the keyboard user's Enter from the box
    pressSave(move);

    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().text, vantrel::testing::texts::kSavedSuccessfully);
    EXPECT_TRUE(savedFilesOf(5));
    EXPECT_FALSE(fs::exists(fixture.programFolder() / "Config1.vtz"));
    EXPECT_FALSE(fs::exists(fixture.programFolder() / "Config1.ini"));
    EXPECT_EQ(settingsText().substr(0, 11), "available\r\n") << "slot 1 stays free";
    EXPECT_NE(settingsText().find("Five\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Moves, SaveAfterFocus,
                         ::testing::Values(FocusCase {Move::TabKey, kRestoreTab},
                                           FocusCase {Move::CtrlTab, kRestoreTab},
                                           FocusCase {Move::TabClick, kRestoreTab}, FocusCase {Move::TabKey, kToolsTab},
                                           FocusCase {Move::CtrlTab, kToolsTab}, FocusCase {Move::TabClick, kToolsTab}),
                         caseName);

class ListAfterFocus : public TabFocus, public ::testing::WithParamInterface<Move> {};

// Focus alone in the Restore tab's list chooses no line: Restore asks for
// one and changes nothing.
TEST_P(ListAfterFocus, RestoreAsksForALine)
{
    saveWith(1, "saved in slot 1\r\n");
    writeBytes(autoexec(), "today's\r\n");
    QTest::mouseClick(window->saveTab()->descriptionEdit, Qt::LeftButton);
    focusInto(list2(), kRestoreTab, GetParam());
    EXPECT_TRUE(list2()->selectedItems().isEmpty());
    QTest::mouseClick(window->restoreTab()->restoreButton, Qt::LeftButton);
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kPleaseSelect});
    EXPECT_EQ(restoreDialogShown, 0);
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(readBytes(autoexec()), "today's\r\n");
}

// Focus alone in the Tools tab's list leaves Delete off; a line highlighted
// there, then the focus through the Restore list and back, deletes that line.
TEST_P(ListAfterFocus, DeleteWaitsForAHighlightedLineAndDeletesIt)
{
    saveWith(1, "one\r\n");
    saveWith(5, "five\r\n");
    QTest::mouseClick(window->saveTab()->descriptionEdit, Qt::LeftButton);
    focusInto(list3(), kToolsTab, GetParam());
    EXPECT_FALSE(window->toolsTab()->deleteButton->isEnabled());
    QTest::mouseClick(window->toolsTab()->deleteButton, Qt::LeftButton);
    EXPECT_TRUE(boxes().empty()) << boxes().front().text;

    clickLine(list3(), 4);
    ASSERT_TRUE(window->toolsTab()->deleteButton->isEnabled());
    focusInto(list2(), kRestoreTab, GetParam());
    goToTab(kToolsTab, GetParam());
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    QTest::mouseClick(window->toolsTab()->deleteButton, Qt::LeftButton);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().front().text, "Are you shure to delete\rSlot5");
    EXPECT_FALSE(savedFilesOf(5));
    EXPECT_TRUE(savedFilesOf(1));
}

INSTANTIATE_TEST_SUITE_P(Moves, ListAfterFocus, ::testing::Values(Move::TabKey, Move::CtrlTab, Move::TabClick),
                         [](const auto& c) { return nameOf(c.param); });

// Line 5 highlighted on the Restore tab, then option 1 clicked on the Save
// tab: Restore restores line 5, and the Save tab still saves into slot 1.
TEST_F(TabFocus, EachTabKeepsTheChoiceItShows)
{
    saveWith(1, "one\r\n");
    saveWith(5, "five\r\n");
    writeBytes(autoexec(), "today's\r\n");
    clickTab(kRestoreTab);
    clickLine(list2(), 4);
    chooseAndType(1, QStringLiteral("Other"));
    EXPECT_TRUE(window->saveTab()->configurationOptions[0]->isChecked());
    clickTab(kRestoreTab);
    ASSERT_TRUE(list2()->item(4)->isSelected());
    restoreAnsweringYes();
    ASSERT_EQ(restarts, 1);
    EXPECT_EQ(boxes().front().text.substr(0, 52), "Are you sure to restore the \rfollowing configuration");
    EXPECT_NE(boxes().front().text.find("Slot5"), std::string::npos) << boxes().front().text;
    EXPECT_EQ(readBytes(autoexec()), "five\r\n");
}

// The line a screen reader selects is the one restored, as a click would
// choose it: here after a click chose another.
TEST_F(TabFocus, AScreenReadersSelectionIsTheRestoredLine)
{
    saveWith(1, "one\r\n");
    saveWith(5, "five\r\n");
    writeBytes(autoexec(), "today's\r\n");
    clickTab(kRestoreTab);
    clickLine(list2(), 0);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(list2());
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* line = list->child(4);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->actionInterface(), nullptr);
    line->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(list2()->item(4)->isSelected());
    ASSERT_FALSE(list2()->item(0)->isSelected());

    restoreAnsweringYes();
    ASSERT_EQ(restarts, 1);
    EXPECT_EQ(readBytes(autoexec()), "five\r\n");
}

} // namespace
} // namespace vantrel::testing
