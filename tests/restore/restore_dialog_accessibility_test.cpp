// The restore dialog's check boxes changed through a screen reader: what it
// toggles is what the restore puts back.
#include "restore_dialog_fixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

namespace vantrel::testing {
namespace {

// Toggles the control through its accessibility action, as a screen reader would; without an
// interface or action the assertion records a fatal failure and returns from this helper without
// toggling.
void toggle(QWidget* control)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

struct ToggleCase {
    std::string name;
    int shown; // the value the program shows
    bool enabled;
    // The value the selection must hold after the first, second and later toggles.
    std::vector<int> afterEachToggle;
    friend void PrintTo(const ToggleCase& c, std::ostream* out) { *out << c.name; }
};

// A grey box (2) goes to 0 and then only between 0 and 1; a disabled box keeps its value through
// every toggle.
const ToggleCase kToggleCases[] = {
    {"CheckedOffAndOn", 1, true, {0, 1}},
    {"UncheckedOnAndOff", 0, true, {1, 0}},
    {"GreyOffAndNeverGreyAgain", 2, true, {0, 1, 0}},
    {"DisabledStaysAsShown", 1, false, {1, 1}},
};

// The parameter pairs an item number from 1 to 13 with a case; index() turns the number into an
// index of the selection's arrays.
class RestoreDialogToggle : public RestoreDialogFixture, public ::testing::TestWithParam<std::tuple<int, ToggleCase>> {
protected:
    int number() const { return std::get<0>(GetParam()); }
    const ToggleCase& which() const { return std::get<1>(GetParam()); }
    std::size_t index() const { return static_cast<std::size_t>(number() - 1); }
};

TEST_P(RestoreDialogToggle, ChangesTheSelectionAsTheScreenShowsIt)
{
    // Every other item starts ticked and enabled, so the last loop can show the toggles touched
    // only this item.
    selection.values.fill(1);
    selection.enabled.fill(true);
    selection.values[index()] = which().shown;
    selection.enabled[index()] = which().enabled;
    dialog.showSelection();
    ASSERT_TRUE(showActive());
    for (const int expected : which().afterEachToggle) {
        toggle(check(number()));
        EXPECT_EQ(selection.values[index()], expected);
        EXPECT_EQ(check(number())->checkState(), expected == 1 ? Qt::Checked : Qt::Unchecked);
    }
    for (std::size_t i = 0; i < selection.values.size(); ++i) {
        if (i != index()) {
            EXPECT_EQ(selection.values[i], 1) << "item " << i + 1;
        }
    }
}

// Seven items times four cases give 28 tests, named like Check4_CheckedOffAndOn.
INSTANTIATE_TEST_SUITE_P(Items, RestoreDialogToggle,
                         ::testing::Combine(::testing::Values(1, 4, 6, 9, 10, 11, 13),
                                            ::testing::ValuesIn(kToggleCases)),
                         [](const auto& param) {
                             return "Check" + std::to_string(std::get<0>(param.param)) + "_"
                                  + std::get<1>(param.param).name;
                         });

} // namespace
} // namespace vantrel::testing
