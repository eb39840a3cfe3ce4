// The main window through a screen reader: what it reads, and what its
// actions change in the program, not only on the screen.
#include "main_window_fixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::mainwindow;
using services::MessageAnswer;

namespace vantrel::testing {
namespace {

// The action a screen reader or a switch access runs on a control.
void accessibleAction(QWidget* control, const QString& action)
{
    // Runs the action through the accessibility interface, as assistive software does, without any
    // mouse event.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    // On failure the message lists the actions the control does offer.
    ASSERT_TRUE(actions->actionNames().contains(action)) << actions->actionNames().join(u',').toStdString();
    actions->doAction(action);
}

void toggle(QWidget* control) { accessibleAction(control, QAccessibleActionInterface::toggleAction()); }

class Accessibility : public MainWindowTest {
protected:
    void SetUp() override
    {
        // Five descriptions for the save slots; open() reports whether the window opened with
        // them.
        writeBytes(settings(), settingsWith({"available", "Games", "available", "Office", "available"}));
        ASSERT_TRUE(open());
    }
    // Items are numbered from 1, so item 1 is itemChecks[0].
    QCheckBox* item(int number) { return window->optionsTab()->itemChecks[static_cast<std::size_t>(number - 1)]; }
};

TEST_F(Accessibility, TheDescriptionsBesideTheOptionButtonsAreRead)
{
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(window->saveTab()->descriptionsLabel);
    ASSERT_NE(label, nullptr);
    // The label's accessible name is the descriptions joined by newlines, one per option button.
    EXPECT_EQ(label->text(QAccessible::Name), "available\nGames\navailable\nOffice\navailable");
    EXPECT_EQ(label->text(QAccessible::Description), "Descriptions");

    clickTab(3);
    clickLine(window->toolsTab()->deleteSlotList, 1);
    // The answer is set before the click so the confirmation box gets Yes.
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    QTest::mouseClick(window->toolsTab()->deleteButton, Qt::LeftButton);
    // After the delete, "Games" has given way to "available" in the name, so the reader gets the
    // current list, not the one from when the window opened.
    EXPECT_EQ(label->text(QAccessible::Name), "available\navailable\navailable\nOffice\navailable");
}

TEST_F(Accessibility, AToggledOptionButtonChoosesItsSlot)
{
    toggle(window->saveTab()->configurationOptions[3]);
    EXPECT_TRUE(window->saveTab()->configurationOptions[3]->isChecked());
    // Option index 3 is slot 3, described "Office", which the status shows as #4.
    EXPECT_EQ(state().selectedSlot, 3);
    EXPECT_EQ(window->saveTab()->descriptionEdit->text(), "Office");
    EXPECT_EQ(window->statusText(), "Save as configuration #4");
    EXPECT_TRUE(window->saveTab()->saveButton->isEnabled());

    toggle(window->saveTab()->configurationOptions[2]);
    // Slot 2 is "available", so the description stays empty and Save is disabled.
    EXPECT_EQ(state().selectedSlot, 2);
    EXPECT_EQ(window->saveTab()->descriptionEdit->text(), "");
    EXPECT_FALSE(window->saveTab()->saveButton->isEnabled());
}

// Each item box of the Options tab toggled off and on again.
class AccessibleItems : public Accessibility, public ::testing::WithParamInterface<int> {};

TEST_P(AccessibleItems, ChangeWhatTheSaveTakes)
{
    const int number = GetParam();
    const auto index = static_cast<std::size_t>(number - 1);
    // Reads the saved value first so the test works for items starting on or off.
    const int before = state().saveItems[index];
    clickTab(2);
    toggle(item(number));
    EXPECT_EQ(state().saveItems[index], before == 0 ? 1 : 0);
    EXPECT_EQ(item(number)->isChecked(), before == 0);
    // A toggle counts as the user's change, so the settings are no longer clean.
    EXPECT_FALSE(state().settingsClean) << "a change of the user's";
    toggle(item(number));
    EXPECT_EQ(state().saveItems[index], before);
}

// Range excludes its end, so items 1 to 13 are tested.
INSTANTIATE_TEST_SUITE_P(Items, AccessibleItems, ::testing::Range(1, 14),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "Item" + std::to_string(param.param);
                         });

TEST_F(Accessibility, AToggledItemIsWhatTheSettingsFileKeepsAndARefreshLeavesItClean)
{
    clickTab(2);
    // Item 9 off becomes the ninth value after the C:\WINDOWS line in the settings file, which is
    // 0 in the text searched for below.
    toggle(item(9));                                                             // Win.ini off
    QTest::mouseClick(window->optionsTab()->saveSettingsButton, Qt::LeftButton); // Save settings
    EXPECT_NE(readBytes(settings())
                  .find("C:\\WINDOWS\r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 0 \r\n"),
              std::string::npos);
    EXPECT_TRUE(state().settingsClean);
    fixture.boxes().clear();
    clickTab(4);
    // Writing the settings leaves them clean, so switching to tab 4 raises no question and no box.
    EXPECT_EQ(window->tabs()->currentIndex(), 4) << "no question: the refresh after writing is no change";
    EXPECT_TRUE(boxes().empty());
}

// A grey box (value 2 in the settings file) is the program's: the user's
// change makes it on or off, and it never shows grey again.
TEST_F(Accessibility, AGreyItemTurnsOnOrOffAndStaysSo)
{
    std::string text = settingsWith({"available", "Games", "available", "Office", "available"});
    const std::string items = "C:\\WINDOWS\r\n 1 \r\n 1 \r\n 1 ";
    // Sets items 1 and 3 to 2, the grey value, and keeps item 2 on.
    text.replace(text.find(items), items.size(), "C:\\WINDOWS\r\n 2 \r\n 1 \r\n 2 ");
    writeBytes(settings(), text);
    ASSERT_TRUE(open());
    clickTab(2);
    ASSERT_EQ(item(1)->checkState(), Qt::PartiallyChecked);
    ASSERT_EQ(item(3)->checkState(), Qt::PartiallyChecked);

    // From grey, one toggle gives off (0) and the next on (1); grey does not come back.
    toggle(item(1));
    EXPECT_EQ(item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(state().saveItems[0], 0);
    toggle(item(1));
    EXPECT_EQ(item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(state().saveItems[0], 1);

    // Clicks 6 pixels in from the left edge at half height; from grey the clicks give on, off, on.
    const auto click = [this] { QTest::mouseClick(item(3), Qt::LeftButton, {}, QPoint(6, item(3)->height() / 2)); };
    for (const int expected : {1, 0, 1}) {
        click();
        EXPECT_EQ(state().saveItems[2], expected);
        EXPECT_EQ(item(3)->checkState(), expected == 1 ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace
} // namespace vantrel::testing
