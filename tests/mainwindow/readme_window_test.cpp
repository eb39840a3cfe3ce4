// Clicks go through the window system, as a user's do: a control outside
// the window cannot be clicked.
#define QTEST_QPA_MOUSE_HANDLING

#include "mainwindow/readme_window.h"

#include "kit/temp_dir.h"
#include "look/twips.h"
#include "support/run_program.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace vantrel::mainwindow {
namespace {

using look::kFrameHeight;
using look::kFrameWidth;
using look::px;
using look::twipsRect;

// Fixture that gives each test its own temporary program folder; the window reads Readme.txt from
// that folder, so the file must be written before the ReadmeWindow is made.
class ReadmeWindowTest : public ::testing::Test {
protected:
    // Writes the bytes exactly as given, so tests control the CR LF endings and the non-ASCII
    // bytes themselves.
    void writeReadme(std::string_view bytes) { testing::writeBytes(dir.path() / "Readme.txt", bytes); }

    // Looks the viewer up by object name and returns null if no child is called RichTextBox1;
    // ShowsTheReadmeReadOnly asserts against null before using it.
    static QTextBrowser* viewerOf(QWidget& window)
    {
        return window.findChild<QTextBrowser*>(QStringLiteral("RichTextBox1"));
    }

    testing::TempDir dir;
};

TEST_F(ReadmeWindowTest, IsAFixedDialogWithoutMinimiseOrMaximise)
{
    writeReadme("News\r\n");
    ReadmeWindow window(dir.path());
    EXPECT_EQ(window.objectName(), QStringLiteral("Readme"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Readme"));
    // The design gives the outer size; the frame is not ours to draw.
    const QSize client(px(6765) - kFrameWidth, px(6630) - kFrameHeight);
    // Equal size, minimum and maximum leave the window no room to be resized.
    EXPECT_EQ(window.size(), client);
    EXPECT_EQ(window.minimumSize(), client);
    EXPECT_EQ(window.maximumSize(), client);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
}

// One row per control: its object name, the class it must inherit, the caption a button must show,
// and its place in the design in twips.
struct ControlCase {
    const char* objectName;
    const char* type;
    const char* caption;     // empty for the viewer
    int x, y, width, height; // twips
};

// Lets gtest name a failing case by its object name instead of dumping the struct's raw bytes.
void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.objectName; }

class ReadmeWindowControl : public ReadmeWindowTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ReadmeWindowControl, SitsWhereTheDesignPutsIt)
{
    writeReadme("News\r\n");
    ReadmeWindow window(dir.path());
    const ControlCase& c = GetParam();
    auto* control = window.findChild<QWidget*>(QLatin1String(c.objectName));
    ASSERT_NE(control, nullptr);
    // inherits compares class names, so a subclass of the expected type also passes; on failure
    // the real class name is printed.
    EXPECT_TRUE(control->inherits(c.type)) << control->metaObject()->className();
    EXPECT_EQ(control->parentWidget(), &window);
    // Geometry is relative to the window, since the parent was just checked to be the window
    // itself.
    EXPECT_EQ(control->geometry(), twipsRect(c.x, c.y, c.width, c.height));
    // Only buttons have their caption compared; the viewer's empty caption is never checked.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        EXPECT_EQ(button->text(), QLatin1String(c.caption));
    }
}

// The last argument names each instance after its object name, for example
// ReadmeWindow/ReadmeWindowControl.Command1.
INSTANTIATE_TEST_SUITE_P(ReadmeWindow, ReadmeWindowControl,
                         ::testing::Values(ControlCase {"RichTextBox1", "QTextBrowser", "", 120, 120, 6495, 5415},
                                           ControlCase {"Command1", "QPushButton", "Close", 5520, 5760, 1095, 375}),
                         [](const auto& c) { return std::string(c.param.objectName); });

TEST_F(ReadmeWindowTest, ShowsTheReadmeReadOnly)
{
    // The file holds bytes above 0x7F that are not valid UTF-8, followed by CR LF endings and no
    // newline at the end.
    writeReadme("Vantrel 98 - Beta2\r\nCaf\xe9 \x96 news\r\n\r\nEnd");
    ReadmeWindow window(dir.path());
    QTextBrowser* viewer = viewerOf(window);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isReadOnly());
    // Each CR LF comes out as one newline, and 0xE9 and 0x96 come out as é and the en dash, the
    // way the Windows-1252 code page maps them.
    EXPECT_EQ(viewer->toPlainText(), QStringLiteral("Vantrel 98 - Beta2\nCaf\u00e9 \u2013 news\n\nEnd"));
}

TEST_F(ReadmeWindowTest, ReadsTheFileWhenTheWindowIsMade)
{
    writeReadme("Before\r\n");
    // The file is rewritten after construction but before show, and the viewer still holds
    // "Before": the text is read once, when the window is made, and showing it does not read it
    // again.
    ReadmeWindow window(dir.path());
    writeReadme("After\r\n");
    window.show();
    EXPECT_TRUE(viewerOf(window)->toPlainText().startsWith(QStringLiteral("Before")));
}

struct UnreadableCase {
    const char* name;
    // Shapes whatever sits at the Readme path before the window is built.
    void (*prepare)(const std::filesystem::path& readme);
    const char* says;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class ReadmeWindowUnreadable : public ReadmeWindowTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(ReadmeWindowUnreadable, ShowsOneLineSayingSo)
{
    const std::filesystem::path readme = dir.path() / "Readme.txt";
    GetParam().prepare(readme);
    ReadmeWindow window(dir.path());
    const QString text = viewerOf(window)->toPlainText();
    // The failure must be reported on a single line that names the full host path, then " cannot
    // be read", then the reason the case gives.
    EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(readme.string()) + QStringLiteral(" cannot be read")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(GetParam().says))) << text.toStdString();
}

// Missing leaves nothing at the path, while Folder puts a directory there, so the window reports a
// different reason for each.
INSTANTIATE_TEST_SUITE_P(
    ReadmeWindow, ReadmeWindowUnreadable,
    ::testing::Values(UnreadableCase {"Missing", [](const std::filesystem::path&) {}, "File not found"},
                      UnreadableCase {"Folder",
                                      [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
                                      "Path/File access error"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(ReadmeWindowTest, CentresItselfOnTheScreenEachTimeItShows)
{
    writeReadme("News\r\n");
    // The owner sits near the top-left corner, so a window that centred itself on its owner would
    // fail the screen-centre check.
    QWidget owner;
    owner.setGeometry(10, 10, 200, 150);
    owner.show();
    ReadmeWindow window(dir.path(), &owner);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer(px(6765), px(6630));
    // Without these, a window larger than the screen could not be centred and the checks below
    // would mean nothing.
    ASSERT_LT(outer.width(), screen.width());
    ASSERT_LT(outer.height(), screen.height());

    // The window is moved to the origin between the two showings, so the second pass shows that
    // centring happens on every show, not only the first.
    for (int showing = 0; showing < 2; ++showing) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // pos() is the top-left of the frame, so the outer size, frame included, gives the true
        // centre; the one-pixel slack allows for rounding.
        const QPoint centre = QRect(window.pos(), outer).center();
        EXPECT_LE(std::abs(centre.x() - screen.center().x()), 1) << "showing " << showing;
        EXPECT_LE(std::abs(centre.y() - screen.center().y()), 1) << "showing " << showing;
        window.hide();
        window.move(0, 0);
    }
}

TEST_F(ReadmeWindowTest, CloseClosesTheWindow)
{
    writeReadme("News\r\n");
    ReadmeWindow window(dir.path());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* close = window.findChild<QPushButton*>(QStringLiteral("Command1"));
    ASSERT_NE(close, nullptr);
    // Where the button shows inside the window.
    const QRect shown = close->visibleRegion().boundingRect();
    ASSERT_FALSE(shown.isEmpty());
    QTest::mouseClick(close, Qt::LeftButton, {}, shown.center());
    EXPECT_FALSE(window.isVisible());
}

// ---- The Readme.txt the program ships ----

TEST(ShippedReadme, IsCrLfTextUnder80ColumnsAboutThisRelease)
{
    const std::string bytes = testing::readBytes(testing::programFolder() / "Readme.txt");
    ASSERT_FALSE(bytes.empty());
    std::size_t lineStart = 0;
    int lineNumber = 1;
    // A line's length counts the bytes since the last line start, without its CR LF, so 79
    // characters pass and 80 fail; after a CR the following LF is skipped and the next line starts
    // two bytes on.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR on line " << lineNumber;
            EXPECT_LT(i - lineStart, 80u) << "line " << lineNumber;
            lineStart = i + 2;
            ++lineNumber;
            ++i;
        } else {
            ASSERT_NE(byte, '\n') << "bare LF on line " << lineNumber;
            // Any other byte below 0x20, tabs included, and 0x7F fail; bytes above 0x7F are
            // allowed.
            ASSERT_TRUE(byte >= 0x20 && byte != 0x7f) << "control character on line " << lineNumber;
        }
    }
    EXPECT_NE(bytes.find("Vantrel 98 - Beta2"), std::string::npos);
    EXPECT_NE(bytes.find("110"), std::string::npos);
    EXPECT_NE(bytes.find("Maveron Software"), std::string::npos);
}

} // namespace
} // namespace vantrel::mainwindow
