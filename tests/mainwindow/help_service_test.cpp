// Clicks go through the window system, so a window that a modal dialog
// blocks does not get them, as on the screen.
#define QTEST_QPA_MOUSE_HANDLING

#include "mainwindow/help_window.h"

#include "kit/temp_dir.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace vantrel::mainwindow {
namespace {

// Topic 0 links to 1099, so both topics the tests ask for exist.
constexpr const char* kSampleHelp = "VANTREL HELP 1\r\n"
                                    "@topic 0 Sample Contents\r\n"
                                    "See {1099|the dialog}.\r\n"
                                    "@topic 1099 Sample Dialog\r\n"
                                    "Choose what to put back.\r\n";

QPushButton* closeButtonOf(QWidget& window)
{
    // Finds the button by its caption; nullptr comes back when none matches.
    for (auto* button : window.findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Close"))
            return button;
    }
    return nullptr;
}

class HelpServiceTest : public ::testing::Test {
protected:
    // The help file is written into the folder; the service is given the folder, not the file.
    HelpServiceTest() { testing::writeBytes(dir.path() / kHelpFileName, kSampleHelp); }

    testing::TempDir dir;
};

TEST_F(HelpServiceTest, FirstRequestOpensTheWindowAtTheTopic)
{
    QtHelpService service(dir.path());
    // No window exists until the first showTopic call.
    EXPECT_EQ(service.window(), nullptr);
    service.showTopic(1099);
    HelpWindow* window = service.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->currentTopic(), 1099);
}

TEST_F(HelpServiceTest, LaterRequestsReuseTheOneWindow)
{
    QtHelpService service(dir.path());
    service.showTopic(0);
    HelpWindow* first = service.window();
    // The window must be exposed before the click, since QTEST_QPA_MOUSE_HANDLING sends it through
    // the window system.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));

    service.showTopic(1099);
    EXPECT_EQ(service.window(), first);
    EXPECT_EQ(first->currentTopic(), 1099);

    // Close only hides the window: the next showTopic shows the same object again, and
    // topLevelWidgets holds it once, so no second window was made.
    QTest::mouseClick(closeButtonOf(*first), Qt::LeftButton);
    ASSERT_FALSE(first->isVisible());
    service.showTopic(0);
    EXPECT_EQ(service.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->currentTopic(), 0);
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);
}

TEST_F(HelpServiceTest, FolderWithoutTheHelpFileShowsTheProblem)
{
    testing::TempDir empty;
    QtHelpService service(empty.path());
    service.showTopic(1099);
    ASSERT_NE(service.window(), nullptr);
    EXPECT_TRUE(service.window()->isVisible());
    const QString text = service.window()->findChild<QTextBrowser*>()->toPlainText();
    // The message names the full path made from the folder and the file name, and the reason.
    EXPECT_TRUE(text.contains(QString::fromStdString((empty.path() / "vantrel.HLP").string()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("File not found"))) << text.toStdString();
}

// Help asked for from a modal dialog must still take the user's clicks,
// whether the window was open before the dialog or is opened from it.
class HelpServiceOverModalDialog : public HelpServiceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HelpServiceOverModalDialog, WindowTakesClicks)
{
    // true opens the help window before the dialog; false opens it first while the dialog is
    // modal.
    const bool openedBefore = GetParam();
    QWidget mainWindow;
    mainWindow.show();
    QtHelpService service(dir.path(), &mainWindow);
    if (openedBefore)
        service.showTopic(0);

    QDialog dialog(&mainWindow);
    // An application-modal dialog blocks input to every other window, so the help window only gets
    // clicks if it is exempt from that block.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // Confirms the dialog really is modal before help is asked for.
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);

    service.showTopic(1099);
    HelpWindow* window = service.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->currentTopic(), 1099);

    // A window blocked by the dialog would not get this click, and would stay visible.
    QTest::mouseClick(closeButtonOf(*window), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(HelpService, HelpServiceOverModalDialog, ::testing::Bool(),
                         [](const auto& c) { return c.param ? "OpenedBeforeTheDialog" : "OpenedFromTheDialog"; });

} // namespace
} // namespace vantrel::mainwindow
