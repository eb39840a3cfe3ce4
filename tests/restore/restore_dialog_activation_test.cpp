// What the restore dialog does each time it is shown, and its help topic.
#include "restore_dialog_fixture.h"

namespace vantrel::testing {
namespace {

// The user files and their selection flags handed to showFiles before the dialog is activated.
struct ActivationCase {
    std::string name;
    std::vector<std::string> files;
    std::vector<bool> selected;
    friend void PrintTo(const ActivationCase& c, std::ostream* out) { *out << c.name; }
};

const ActivationCase kActivations[] = {
    {"NoFiles", {}, {}},
    {"OneUnselectedFile", {"C:\\A.TXT"}, {false}},
    {"SomeSelected", {"C:\\Z.TXT", "C:\\A.TXT", "C:\\M.TXT"}, {true, false, false}},
    {"AllSelected", {"C:\\A.TXT", "C:\\B.TXT"}, {true, true}},
};

class RestoreDialogActivation : public RestoreDialogFixture, public ::testing::TestWithParam<ActivationCase> {
protected:
    void SetUp() override { showFiles(GetParam().files, GetParam().selected); }

    // Activation enables All and None and shows the note only when there are files, and selects
    // every row and every flag: SomeSelected's {true, false, false} must become {true, true,
    // true}.
    void expectActivated()
    {
        const bool anyFiles = !GetParam().files.empty();
        EXPECT_EQ(button(3)->isEnabled(), anyFiles);
        EXPECT_EQ(button(4)->isEnabled(), anyFiles);
        // isHidden is used because it also holds when the dialog was never shown, where isVisible
        // would be false.
        EXPECT_EQ(!label()->isHidden(), anyFiles);
        EXPECT_EQ(listSelection(), std::vector<bool>(GetParam().files.size(), true));
        EXPECT_EQ(selection.userFileSelected, std::vector<bool>(GetParam().files.size(), true));
    }
};

TEST_P(RestoreDialogActivation, ShowingTheDialog)
{
    ASSERT_TRUE(showActive());
    expectActivated();
    EXPECT_EQ(label()->isVisible(), !GetParam().files.empty());
    // F1 on the dialog asks for topic 1099, once.
    QTest::keyClick(&dialog, Qt::Key_F1);
    EXPECT_EQ(help.topics, std::vector<int> {1099});
}

TEST_P(RestoreDialogActivation, CalledDirectly)
{
    // Calling activated() without showing the dialog must give the same state as showing it.
    dialog.activated();
    expectActivated();
}

INSTANTIATE_TEST_SUITE_P(Lists, RestoreDialogActivation, ::testing::ValuesIn(kActivations), CaseName {});

class RestoreDialogReactivation : public RestoreDialogFixture, public ::testing::Test {};

TEST_F(RestoreDialogReactivation, EveryShowingStartsOver)
{
    showFiles({"C:\\A.TXT", "C:\\B.TXT"}, {false, false});
    ASSERT_TRUE(showActive());
    // None (Command4) clears the selection and hides the note; hiding and showing again must
    // select everything anew.
    QTest::mouseClick(button(4), Qt::LeftButton);
    ASSERT_FALSE(label()->isVisible());
    dialog.hide();
    ASSERT_TRUE(showActive());
    EXPECT_EQ(listSelection(), (std::vector<bool> {true, true}));
    EXPECT_TRUE(label()->isVisible());
}

TEST_F(RestoreDialogReactivation, AWindowTakingTheActivationForAMomentKeepsTheChoice)
{
    // A message box over the dialog, or the user switching programs, must
    // not undo the files the user chose.
    showFiles({"C:\\A.TXT", "C:\\B.TXT"}, {false, false});
    ASSERT_TRUE(showActive());
    QTest::mouseClick(button(4), Qt::LeftButton);

    // Another window takes the activation and then gives it back; unlike a new showing, this must
    // not rerun the select-all.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(dialog.isActiveWindow());
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    EXPECT_EQ(listSelection(), (std::vector<bool> {false, false}));
    EXPECT_FALSE(label()->isVisible());
}

TEST_F(RestoreDialogReactivation, FilesAfterAnEmptyListBringTheButtonsBack)
{
    // An empty list disables the buttons; a later activation with a file must enable them again.
    dialog.activated();
    ASSERT_FALSE(button(3)->isEnabled());
    showFiles({"C:\\A.TXT"}, {false});
    dialog.activated();
    EXPECT_TRUE(button(3)->isEnabled());
    EXPECT_TRUE(button(4)->isEnabled());
    EXPECT_FALSE(label()->isHidden());
}

TEST_F(RestoreDialogReactivation, ShowingTheSelectionIsNoActivation)
{
    showFiles({"C:\\A.TXT", "C:\\B.TXT"}, {false, true});
    dialog.activated();
    // showSelection alone, even with an empty list, leaves the buttons and the note as the last
    // activation set them.
    showFiles({}, {});
    EXPECT_TRUE(button(3)->isEnabled());
    EXPECT_FALSE(label()->isHidden());
}

// F1 reaches the help wherever the focus is.
class RestoreDialogHelpKey : public RestoreDialogFixture, public ::testing::TestWithParam<std::string> {};

TEST_P(RestoreDialogHelpKey, ShowsTheDialogsTopic)
{
    // Every check box is enabled so each named control can take the focus.
    selection.enabled.fill(true);
    showFiles({"C:\\A.TXT"}, {false});
    ASSERT_TRUE(showActive());
    QWidget* focus = control<QWidget>(QString::fromStdString(GetParam()));
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    ASSERT_TRUE(focus->hasFocus());
    QTest::keyClick(focus, Qt::Key_F1);
    EXPECT_EQ(help.topics, std::vector<int> {1099});
}

// Each test is named after the control that has the focus.
std::string focusName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Focus, RestoreDialogHelpKey,
                         ::testing::Values("List1", "Check1", "Check11", "Command1", "Command3"), focusName);

} // namespace
} // namespace vantrel::testing
