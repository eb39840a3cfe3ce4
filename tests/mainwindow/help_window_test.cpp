// Clicks go through the window system, as a user's do.
#define QTEST_QPA_MOUSE_HANDLING

#include "mainwindow/help_window.h"

#include "kit/temp_dir.h"

#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <ostream>

namespace vantrel::mainwindow {
namespace {

// Three topics linked both ways: 0 links to 1031 and 1034, 1034 links back to 0, and 1031 holds a
// heading and an item.
constexpr const char* kSampleHelp = "VANTREL HELP 1\r\n"
                                    "@topic 0 Sample Contents\r\n"
                                    "Read about {1031|choosing files} or {1034|saving}.\r\n"
                                    "@topic 1031 Choosing Files\r\n"
                                    "= Options\r\n"
                                    "* Check the files to save.\r\n"
                                    "@topic 1034 Saving Configurations\r\n"
                                    "Type a description. Back to {0|the contents}.\r\n";

QPushButton* buttonNamed(QWidget& window, const char* caption)
{
    for (auto* button : window.findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String(caption))
            return button;
    }
    return nullptr;
}

// Takes the first QTextBrowser child, which the window's topic text is shown in.
QTextBrowser* browserOf(QWidget& window) { return window.findChild<QTextBrowser*>(); }

QString shownText(QWidget& window) { return browserOf(window)->toPlainText(); }

// Clicks the middle of the first place where `text` shows.
void clickText(QTextBrowser* browser, const QString& text)
{
    // find returns a null cursor when the text is absent, which the ASSERT turns into a failure
    // naming the text.
    const QTextCursor found = browser->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor middle(browser->document());
    // The midpoint of the match, e.g. a selection from 10 to 16 gives position 13, so the click
    // lands inside the link and not on its edge.
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    // cursorRect gives viewport coordinates, which is why the click goes to the viewport and not
    // to the browser.
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(middle).center());
}

class HelpWindowTest : public ::testing::Test {
protected:
    HelpWindowTest() { testing::writeBytes(helpFile, kSampleHelp); }

    void showAndWait(HelpWindow& window)
    {
        window.show();
        // Clicks through the window system need a shown, exposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    testing::TempDir dir;
    std::filesystem::path helpFile = dir.path() / kHelpFileName;
};

TEST_F(HelpWindowTest, IsANonModalHelpWindowWithItsButtons)
{
    HelpWindow window(helpFile);
    EXPECT_EQ(window.objectName(), QStringLiteral("Help"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vantrel Help"));
    EXPECT_FALSE(window.isModal());
    EXPECT_NE(browserOf(window), nullptr);
    EXPECT_NE(buttonNamed(window, "Contents"), nullptr);
    EXPECT_NE(buttonNamed(window, "Close"), nullptr);
    // An empty problem means the file loaded without error.
    EXPECT_TRUE(window.problem().isEmpty());
}

TEST_F(HelpWindowTest, ShowsTheTopicAskedFor)
{
    HelpWindow window(helpFile);
    window.showTopic(1031);
    EXPECT_EQ(window.currentTopic(), 1031);
    const QString text = shownText(window);
    // The shown text starts with the topic title, then holds its heading and item but no text of
    // other topics.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Choosing Files"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Options"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Check the files to save."))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Type a description"))) << text.toStdString();
}

class HelpWindowContentsTopic : public HelpWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(HelpWindowContentsTopic, ShowsTheContents)
{
    HelpWindow window(helpFile);
    // Showing 1034 first makes the switch to the contents visible, whatever the starting state.
    window.showTopic(1034);
    window.showTopic(GetParam());
    // Topic 0 itself and numbers with no topic (1035, 4242, -1) all end on the contents.
    EXPECT_EQ(window.currentTopic(), 0);
    EXPECT_TRUE(shownText(window).startsWith(QStringLiteral("Sample Contents")));
}

INSTANTIATE_TEST_SUITE_P(HelpWindow, HelpWindowContentsTopic, ::testing::Values(0, 1035, 4242, -1),
                         [](const auto& c) { return c.param < 0 ? "Negative" : "Topic" + std::to_string(c.param); });

TEST_F(HelpWindowTest, ClickingALinkShowsItsTopicAndBackReturns)
{
    HelpWindow window(helpFile);
    window.showTopic(0);
    showAndWait(window);
    QPushButton* back = buttonNamed(window, "Back");
    ASSERT_NE(back, nullptr);
    // Back starts disabled because there is no earlier topic yet.
    EXPECT_FALSE(back->isEnabled());

    // "saving" is the text of the {1034|saving} link in topic 0.
    clickText(browserOf(window), QStringLiteral("saving"));
    EXPECT_EQ(window.currentTopic(), 1034);
    EXPECT_TRUE(shownText(window).startsWith(QStringLiteral("Saving Configurations")));

    clickText(browserOf(window), QStringLiteral("the contents"));
    EXPECT_EQ(window.currentTopic(), 0);

    // History after the links is 0, 1034, 0; Back returns to 1034, then to 0, and then has nothing
    // left, so it is disabled again.
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(window.currentTopic(), 1034);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(window.currentTopic(), 0);
    EXPECT_FALSE(back->isEnabled());
}

TEST_F(HelpWindowTest, ContentsButtonShowsTheContents)
{
    HelpWindow window(helpFile);
    window.showTopic(1031);
    showAndWait(window);
    QTest::mouseClick(buttonNamed(window, "Contents"), Qt::LeftButton);
    EXPECT_EQ(window.currentTopic(), 0);
    EXPECT_TRUE(shownText(window).startsWith(QStringLiteral("Sample Contents")));
}

TEST_F(HelpWindowTest, CloseButtonClosesTheWindow)
{
    HelpWindow window(helpFile);
    window.showTopic(0);
    showAndWait(window);
    QTest::mouseClick(buttonNamed(window, "Close"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

// ---- A help file that cannot be used ----

struct ProblemCase {
    const char* name;
    // Called after the fixture's good file is removed, to set up what lies at the help path.
    void (*prepare)(const std::filesystem::path& helpFile);
    const char* says;
};

void PrintTo(const ProblemCase& c, std::ostream* out) { *out << c.name; }

class HelpWindowProblem : public HelpWindowTest, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(HelpWindowProblem, ShowsOneLineSayingSo)
{
    // Removes the file the fixture wrote, so Missing needs to prepare nothing.
    std::filesystem::remove(helpFile);
    GetParam().prepare(helpFile);
    HelpWindow window(helpFile);
    window.showTopic(1031);
    showAndWait(window);

    const QString text = shownText(window);
    // A problem fills the browser with one line equal to problem(), naming the path and the
    // reason.
    EXPECT_EQ(text, window.problem());
    EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(helpFile.string()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(GetParam().says))) << text.toStdString();
    // -1 means no topic is shown; Contents is disabled, but Close still works.
    EXPECT_EQ(window.currentTopic(), -1);
    EXPECT_FALSE(buttonNamed(window, "Contents")->isEnabled());
    QTest::mouseClick(buttonNamed(window, "Close"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    HelpWindow, HelpWindowProblem,
    ::testing::Values(
        ProblemCase {"Missing", [](const std::filesystem::path&) {}, "cannot be read: File not found"},
        ProblemCase {"Folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
                     "cannot be read"},
        ProblemCase {"Empty", [](const std::filesystem::path& p) { testing::writeBytes(p, ""); }, "is damaged: line 1"},
        ProblemCase {"BadLink",
                     [](const std::filesystem::path& p) {
                         testing::writeBytes(p, "VANTREL HELP 1\r\n@topic 0 C\r\n\r\nSee {9|x}.\r\n");
                     },
                     "is damaged: line 4: the link to topic 9"}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace vantrel::mainwindow
