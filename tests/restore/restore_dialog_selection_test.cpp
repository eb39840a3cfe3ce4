// The restore selection in the dialog: shown by the program, changed by
// the user's clicks on the check boxes.
#include "restore_dialog_fixture.h"

namespace vantrel::testing {
namespace {

using Values = std::array<int, catalogue::kItemCount>;
using Enabled = std::array<bool, catalogue::kItemCount>;

// The expected check state for a stored item value: 1 is checked, 2 is partially checked (grey),
// and any other value, 0 included, is unchecked. For example, shownAs(2) gives
// Qt::PartiallyChecked.
Qt::CheckState shownAs(int value)
{
    return value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// One selection to show, and what the dialog must show for it. selected is the flag list handed to
// showFiles, while shownSelected is the list selection the dialog is expected to show. PrintTo
// makes gtest print only the name.
struct ShowCase {
    std::string name;
    Values values;
    Enabled enabled;
    std::vector<std::string> files;
    std::vector<bool> selected;
    std::vector<bool> shownSelected;
    friend void PrintTo(const ShowCase& c, std::ostream* out) { *out << c.name; }
};

// FewerFlagsThanFiles gives three files but only one flag, and the two files without a flag are
// expected to show unselected. MixedValuesAndStates keeps the files unsorted, with both
// C:\alpha.txt and C:\ALPHA.TXT, so the list must keep the given order and must not merge names
// that differ only in case. In EverythingOffWithoutFiles, the empty braces value-initialise the
// arrays to all 0 and all false.
const ShowCase kShowCases[] = {
    {"MixedValuesAndStates",
     {1, 0, 2, 1, 0, 1, 2, 0, 1, 1, 0, 2, 1},
     {true, false, true, true, false, false, true, true, false, true, false, true, false},
     {"C:\\ZETA.TXT", "C:\\alpha.txt", "D:\\DATEN\\MITTE.DOC", "C:\\ALPHA.TXT"},
     {false, true, false, true},
     {false, true, false, true}},
    {"EverythingOn",
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
     {true, true, true, true, true, true, true, true, true, true, true, true, true},
     {"C:\\ONE.TXT", "C:\\TWO.TXT"},
     {true, true},
     {true, true}},
    {"EverythingOffWithoutFiles", {}, {}, {}, {}, {}},
    {"FewerFlagsThanFiles",
     {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
     {false, false, false, false, false, false, false, false, false, true, true, true, true},
     {"C:\\B.TXT", "C:\\A.TXT", "C:\\C.TXT"},
     {true},
     {true, false, false}},
};

class RestoreDialogShowsSelection : public RestoreDialogFixture, public ::testing::TestWithParam<ShowCase> {
protected:
    void SetUp() override
    {
        // Something else on show first, so that every control has to change.
        selection.values.fill(1);
        // Item 5 is set to grey, so a partially checked state also has to be replaced.
        selection.values[4] = 2;
        selection.enabled.fill(true);
        // Five old files, more than any case has, so the later show must also remove list entries.
        showFiles({"C:\\OLD1.TXT", "C:\\OLD2.TXT", "C:\\OLD3.TXT", "C:\\OLD4.TXT", "C:\\OLD5.TXT"},
                  {true, true, true, true, true});

        // The parameter's selection is shown over the old one.
        selection.values = GetParam().values;
        selection.enabled = GetParam().enabled;
        showFiles(GetParam().files, GetParam().selected);
    }
};

TEST_P(RestoreDialogShowsSelection, InTheCheckBoxes)
{
    // The boxes are numbered 1 to 13, and box n reads index n-1; check(1), for example, is
    // compared with values[0].
    for (int number = 1; number <= 13; ++number) {
        SCOPED_TRACE(number);
        const auto i = static_cast<std::size_t>(number - 1);
        EXPECT_EQ(check(number)->checkState(), shownAs(GetParam().values[i]));
        EXPECT_EQ(check(number)->isEnabled(), GetParam().enabled[i]);
    }
}

TEST_P(RestoreDialogShowsSelection, InTheListInItsOwnOrder)
{
    // This is an assertion so that a wrong count stops the test before the loop indexes files out
    // of range.
    ASSERT_EQ(list()->count(), static_cast<int>(GetParam().files.size()));
    for (int i = 0; i < list()->count(); ++i)
        EXPECT_EQ(list()->item(i)->text().toStdString(), GetParam().files[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(listSelection(), GetParam().shownSelected);
}

// Showing must leave the selection exactly as it was put in, so the dialog writes nothing back
// while it fills its controls.
TEST_P(RestoreDialogShowsSelection, WithoutChangingIt)
{
    EXPECT_EQ(selection.values, GetParam().values);
    EXPECT_EQ(selection.enabled, GetParam().enabled);
    EXPECT_EQ(selection.userFiles, GetParam().files);
    EXPECT_EQ(selection.userFileSelected, GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(Selections, RestoreDialogShowsSelection, ::testing::ValuesIn(kShowCases), CaseName {});

// A click of the user on one check box, with every other box on show.
class RestoreDialogCheckClick : public RestoreDialogFixture, public ::testing::TestWithParam<int> {
protected:
    // Maps the 1-based box number to its array index.
    std::size_t index() const { return static_cast<std::size_t>(GetParam() - 1); }

    void show(int value, bool enabled)
    {
        // Every other item is set to 0 and enabled, which is what expectOthersUntouched checks
        // afterwards.
        selection.values.fill(0);
        selection.enabled.fill(true);
        selection.values[index()] = value;
        selection.enabled[index()] = enabled;
        dialog.showSelection();
        ASSERT_TRUE(showActive());
    }

    void click()
    {
        QCheckBox* box = check(GetParam());
        // Clicks close to the box's left edge, halfway down its height.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

    // Every other box keeps its value.
    void expectOthersUntouched()
    {
        for (std::size_t i = 0; i < selection.values.size(); ++i) {
            if (i != index()) {
                EXPECT_EQ(selection.values[i], 0) << "item " << i + 1;
            }
        }
    }
};

TEST_P(RestoreDialogCheckClick, TogglesAndWritesBack)
{
    // Starting from unchecked, the clicks should give 0 → 1 → 0, and each value should reach the
    // selection as well as the box.
    show(0, true);
    click();
    EXPECT_EQ(check(GetParam())->checkState(), Qt::Checked);
    EXPECT_EQ(selection.values[index()], 1);
    click();
    EXPECT_EQ(check(GetParam())->checkState(), Qt::Unchecked);
    EXPECT_EQ(selection.values[index()], 0);
    expectOthersUntouched();
}

TEST_P(RestoreDialogCheckClick, TurnsGreyIntoCheckedAndNeverBackToGrey)
{
    show(2, true);
    // Starting from grey (2), the clicks alternate 1, 0, 1, 0. The last two clicks show that 2
    // never returns.
    for (const int expected : {1, 0, 1, 0}) {
        click();
        EXPECT_EQ(selection.values[index()], expected);
        EXPECT_EQ(check(GetParam())->checkState(), shownAs(expected));
    }
    expectOthersUntouched();
}

TEST_P(RestoreDialogCheckClick, LeavesADisabledBoxAlone)
{
    // Each value is shown anew on a disabled box, and neither a mouse click nor the space key may
    // change it.
    for (const int value : {0, 1, 2}) {
        SCOPED_TRACE(value);
        show(value, false);
        click();
        QTest::keyClick(check(GetParam()), Qt::Key_Space);
        EXPECT_EQ(selection.values[index()], value);
        EXPECT_EQ(check(GetParam())->checkState(), shownAs(value));
    }
}

std::string checkName(const ::testing::TestParamInfo<int>& info) { return "Check" + std::to_string(info.param); }

// The range is half-open, so it gives the parameters 1 to 13: one suite per box, named Check1 to
// Check13.
INSTANTIATE_TEST_SUITE_P(Items, RestoreDialogCheckClick, ::testing::Range(1, 14), checkName);

} // namespace
} // namespace vantrel::testing
