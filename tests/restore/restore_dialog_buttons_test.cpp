// OK, Cancel and the keys that do nothing in the restore dialog.
#include "restore_dialog_fixture.h"

#include <QSignalSpy>
#include <QTimer>
#include <memory>

namespace vantrel::testing {
namespace {

// Before each test every check box is enabled, two unselected files are shown and the dialog is
// active; the spy counts okClicked from construction on.
class RestoreDialogButtons : public RestoreDialogFixture, public ::testing::Test {
protected:
    void SetUp() override
    {
        selection.enabled.fill(true);
        showFiles({"C:\\A.TXT", "C:\\B.TXT"}, {false, false});
        ASSERT_TRUE(showActive());
    }
    QSignalSpy ok {&dialog, &restore::RestoreDialog::okClicked};
};

TEST_F(RestoreDialogButtons, OkSignalsAndStaysShown)
{
    // OK emits okClicked once and the dialog stays on screen.
    QTest::mouseClick(button(1), Qt::LeftButton);
    EXPECT_EQ(ok.count(), 1);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(RestoreDialogButtons, CancelHidesWithoutSignallingOk)
{
    QTest::mouseClick(button(2), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ok.count(), 0);
}

TEST_F(RestoreDialogButtons, CancelEndsAModalShowingAndTheDialogShowsAgain)
{
    // Hidden first so exec() shows it modally; the two zero timers run in order inside exec's
    // loop, the first clicking Cancel, the second ending the dialog as Rejected if it is still
    // shown so the test cannot hang.
    dialog.hide();
    QObject guard; // takes the fallback timer with it when the test ends
    QTimer::singleShot(0, &guard, [this] { QTest::mouseClick(button(2), Qt::LeftButton); });
    QTimer::singleShot(0, &guard, [this] {
        if (dialog.isVisible()) {
            ADD_FAILURE() << "Cancel left the dialog shown";
            dialog.done(QDialog::Rejected);
        }
    });
    dialog.exec();
    EXPECT_FALSE(dialog.isVisible());
    // No modal widget may be left once exec() returns.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    ASSERT_TRUE(showActive());
    // Shown again after the modal run, the list still holds both files.
    EXPECT_EQ(list()->count(), 2);
}

// A key pressed while one of the controls has the focus.
struct KeyCase {
    Qt::Key key;
    const char* focus;
};

// Only Esc, Return and Enter are used, so any other key is named Enter.
std::string keyName(Qt::Key key) { return key == Qt::Key_Escape ? "Esc" : key == Qt::Key_Return ? "Return" : "Enter"; }

void PrintTo(const KeyCase& c, std::ostream* out) { *out << keyName(c.key) << " on " << c.focus; }

class RestoreDialogIgnoredKey : public RestoreDialogButtons, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RestoreDialogIgnoredKey, NeitherClosesNorClicks)
{
    QSignalSpy finished(&dialog, &QDialog::finished);
    // Held by pointer because a QSignalSpy, being a QObject, cannot be copied into the vector.
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (int number = 1; number <= 4; ++number)
        clicks.push_back(std::make_unique<QSignalSpy>(button(number), &QPushButton::clicked));
    QWidget* focus = control<QWidget>(QString::fromLatin1(GetParam().focus));
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    ASSERT_TRUE(focus->hasFocus());
    const auto selectedBefore = listSelection();

    // The key must leave the dialog shown, emit no finished signal, click none of the four
    // buttons, leave the list selection as it was and leave every item value at zero.
    QTest::keyClick(focus, GetParam().key);

    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(finished.count(), 0);
    for (std::size_t i = 0; i < clicks.size(); ++i)
        EXPECT_EQ(clicks[i]->count(), 0) << "Command" << i + 1;
    EXPECT_EQ(listSelection(), selectedBefore);
    EXPECT_EQ(selection.values, (std::array<int, catalogue::kItemCount> {}));
}

std::string keyCaseName(const ::testing::TestParamInfo<KeyCase>& info)
{
    return keyName(info.param.key) + "On" + info.param.focus;
}

// Twelve cases: Esc on four controls, Return on five and Enter on three.
INSTANTIATE_TEST_SUITE_P(Keys, RestoreDialogIgnoredKey,
                         ::testing::ValuesIn(std::vector<KeyCase> {
                             {Qt::Key_Escape, "Command1"},
                             {Qt::Key_Escape, "Command2"},
                             {Qt::Key_Escape, "List1"},
                             {Qt::Key_Escape, "Check10"},
                             {Qt::Key_Return, "Command1"},
                             {Qt::Key_Return, "Command2"},
                             {Qt::Key_Return, "Command3"},
                             {Qt::Key_Return, "List1"},
                             {Qt::Key_Return, "Check10"},
                             {Qt::Key_Enter, "Command1"},
                             {Qt::Key_Enter, "Command4"},
                             {Qt::Key_Enter, "Check11"},
                         }),
                         keyCaseName);

} // namespace
} // namespace vantrel::testing
