// The user file list of the restore dialog: clicks that toggle single
// entries, "All", "None" and the "All files selected !" note.
#include "restore_dialog_fixture.h"

#include <QItemSelectionModel>

namespace vantrel::testing {
namespace {

// start takes the first selected.size() of these files, so selected may hold at most three flags.
const std::vector<std::string> kFiles = {"C:\\MY DOCUMENTS\\LETTER.DOC", "C:\\CONFIG.OLD", "D:\\DATA\\BUDGET.XLS"};

// The dialog active with its files, the note on show, then the entries
// selected as `selected` says.
class RestoreDialogUserFiles : public RestoreDialogFixture {
protected:
    void start(const std::vector<bool>& selected)
    {
        // The cast gives the iterator offset a signed type.
        const std::vector<std::string> files(kFiles.begin(), kFiles.begin() + static_cast<long>(selected.size()));
        // The files are shown unselected first while the dialog becomes active. Only the second
        // show sets the wanted flags, and the note must be visible after it even when some entry
        // is unselected.
        showFiles(files, std::vector<bool>(files.size(), false));
        ASSERT_TRUE(showActive());
        showFiles(files, selected);
        ASSERT_TRUE(label()->isVisible());
    }

    // A row of -1 clicks 3 pixels above the bottom of the viewport. The assertion makes sure no
    // entry lies there, so the list must be shorter than its viewport.
    void clickRow(int row)
    {
        // Row -1: the empty part of the list below its entries.
        const QPoint at = row < 0 ? QPoint(10, list()->viewport()->height() - 3)
                                  : list()->visualItemRect(list()->item(row)).center();
        if (row < 0) {
            ASSERT_EQ(list()->itemAt(at), nullptr);
        }
        // The click goes to the viewport, because that widget receives the list's mouse events.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    }
};

// The case gives the flags before the click, the row clicked, the flags expected in the list and
// in the selection afterwards, and whether the note is still visible.
struct ListClickCase {
    std::string name;
    std::vector<bool> before;
    int row;
    std::vector<bool> after;
    bool noteStays;
    friend void PrintTo(const ListClickCase& c, std::ostream* out) { *out << c.name; }
};

// The note stays only when every entry was selected before the click. It does so even when the
// click unselects one, as in AllSelectedClickUnselectsOne. With one entry unselected, even a click
// below the entries takes the note away, as in OneUnselectedClickBelowTheEntries.
const ListClickCase kListClicks[] = {
    {"AllSelectedClickUnselectsOne", {true, true, true}, 1, {true, false, true}, true},
    {"AllSelectedClickOnTheLastEntry", {true, true, true}, 2, {true, true, false}, true},
    {"ClickSelectsTheOneUnselected", {true, false, true}, 1, {true, true, true}, false},
    {"ClickUnselectsWhileAnotherIsUnselected", {false, true, true}, 2, {false, true, false}, false},
    {"NoneSelectedClickSelectsOne", {false, false, false}, 0, {true, false, false}, false},
    {"SingleEntryClickedAway", {true}, 0, {false}, true},
    {"AllSelectedClickBelowTheEntries", {true, true, true}, -1, {true, true, true}, true},
    {"OneUnselectedClickBelowTheEntries", {true, true, false}, -1, {true, true, false}, false},
};

class RestoreDialogListClick : public RestoreDialogUserFiles, public ::testing::TestWithParam<ListClickCase> {};

TEST_P(RestoreDialogListClick, TogglesOneEntryAndWritesBack)
{
    start(GetParam().before);
    clickRow(GetParam().row);
    EXPECT_EQ(listSelection(), GetParam().after);
    EXPECT_EQ(selection.userFileSelected, GetParam().after);
}

TEST_P(RestoreDialogListClick, TakesTheNoteAwayWhenAnEntryWasUnselected)
{
    start(GetParam().before);
    clickRow(GetParam().row);
    EXPECT_EQ(label()->isVisible(), GetParam().noteStays);
}

INSTANTIATE_TEST_SUITE_P(Clicks, RestoreDialogListClick, ::testing::ValuesIn(kListClicks), CaseName {});

class RestoreDialogFileButtons : public RestoreDialogUserFiles, public ::testing::Test {};

TEST_F(RestoreDialogFileButtons, SpaceTogglesTheCurrentEntryAndLeavesTheNote)
{
    start({true, true, true});
    list()->setFocus();
    // NoUpdate moves the current entry to row 1 without selecting it, so the space key acts on row
    // 1.
    list()->selectionModel()->setCurrentIndex(list()->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_EQ(listSelection(), (std::vector<bool> {true, false, true}));
    EXPECT_EQ(selection.userFileSelected, (std::vector<bool> {true, false, true}));
    EXPECT_TRUE(label()->isVisible());
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_EQ(selection.userFileSelected, (std::vector<bool> {true, true, true}));
}

TEST_F(RestoreDialogFileButtons, AllSelectsEveryEntryAndShowsTheNote)
{
    start({false, true, false});
    clickRow(0); // the note goes
    ASSERT_FALSE(label()->isVisible());
    // After this button, every entry is selected and the note is on show again.
    QTest::mouseClick(button(3), Qt::LeftButton);
    EXPECT_EQ(listSelection(), (std::vector<bool> {true, true, true}));
    EXPECT_EQ(selection.userFileSelected, (std::vector<bool> {true, true, true}));
    EXPECT_TRUE(label()->isVisible());
}

TEST_F(RestoreDialogFileButtons, NoneUnselectsEveryEntryAndTakesTheNoteAway)
{
    start({true, false, true});
    // After this button, nothing is selected and the note is hidden.
    QTest::mouseClick(button(4), Qt::LeftButton);
    EXPECT_EQ(listSelection(), (std::vector<bool> {false, false, false}));
    EXPECT_EQ(selection.userFileSelected, (std::vector<bool> {false, false, false}));
    EXPECT_FALSE(label()->isVisible());
}

TEST_F(RestoreDialogFileButtons, OnlyAllBringsTheNoteBack)
{
    start({true, false, true});
    clickRow(1); // selects the last unselected entry, and the note goes
    ASSERT_EQ(listSelection(), (std::vector<bool> {true, true, true}));
    ASSERT_FALSE(label()->isVisible());

    // Row 0 is clicked off and on, then the current entry is toggled off and on by Space, so
    // everything ends selected again.
    clickRow(0);
    clickRow(0);
    QTest::keyClick(list(), Qt::Key_Space);
    QTest::keyClick(list(), Qt::Key_Space);
    // A fresh show with every entry selected still leaves the note hidden.
    dialog.showSelection();
    EXPECT_FALSE(label()->isVisible());

    QTest::mouseClick(button(3), Qt::LeftButton);
    EXPECT_TRUE(label()->isVisible());
}

} // namespace
} // namespace vantrel::testing
