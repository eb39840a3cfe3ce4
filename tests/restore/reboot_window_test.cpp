// The Reboot window: a small tool window with the reboot icon and its note.
#include "restore/reboot_window.h"

#include "look/twips.h"
#include "restore_dialog_fixture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <filesystem>

namespace vantrel::testing {
namespace {

using look::px;

// Each test gets a fresh Reboot window under the dialog font; label() records a failure and
// returns null when no label has that name, so callers assert on the result first.
class RebootForm : public ::testing::Test {
protected:
    QLabel* label(const char* name)
    {
        auto* found = window.findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no " << name;
        return found;
    }

    // Declared before the window, so the dialog font is set before the window is built and put
    // back only after the window is destroyed.
    DialogFontScope font;
    restore::RebootWindow window;
};

TEST_F(RebootForm, IsAFixedToolWindowCaptionedReboot)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("Reboot"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Reboot"));
    // A tool window, which stays out of the task bar.
    EXPECT_EQ(window.windowType(), Qt::Tool);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
}

TEST_F(RebootForm, ClientIsTheOuterSizeLessTheToolFrame)
{
    // 5370 x 1005 twips outside; a 3-pixel border and a 15-pixel caption.
    const QSize client(358 - 6, 67 - 21);
    // 358 - 2 x 3 = 352 wide and 67 - 2 x 3 - 15 = 46 high; equal size, minimum and maximum mean
    // the window cannot be resized.
    EXPECT_EQ(window.size(), client);
    EXPECT_EQ(window.minimumSize(), client);
    EXPECT_EQ(window.maximumSize(), client);
}

TEST_F(RebootForm, Picture1ShowsTheRebootIconAtItsOwnSize)
{
    QLabel* picture = label("Picture1");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(picture->geometry(), QRect(px(480), px(240), px(480), px(480)));

    // The main window's reboot picture, pixel for pixel.
    const std::filesystem::path source
        = std::filesystem::path(VANTREL_SOURCE_DIR) / "src/mainwindow/images/reboot_32.png";
    const QImage expected(QString::fromStdString(source.string()));
    ASSERT_FALSE(expected.isNull()) << source;
    // Converted to the file's pixel format so the comparison looks at the pixels and not at how
    // they are stored.
    const QImage shown = picture->pixmap().toImage().convertToFormat(expected.format());
    EXPECT_EQ(shown, expected);
}

TEST_F(RebootForm, Label1SaysTheSystemRebootsAndHasRoomForIt)
{
    QLabel* note = label("Label1");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("System is rebooting now !"));
    EXPECT_EQ(note->geometry(), QRect(px(1680), px(360), px(2415), px(255)));
    // Measured with the label's own font: the note must fit both its width and one line's height.
    const QFontMetrics metrics(note->font());
    EXPECT_LE(metrics.horizontalAdvance(note->text()), note->width());
    EXPECT_LE(metrics.height(), note->height());
}

TEST_F(RebootForm, CentresItselfOnTheScreenEachTimeItShows)
{
    // On a 1920 x 1080 screen at the origin the expected top left is 960 - 179 = 781 and 540 - 33
    // = 507, the halves of 358 and 67 being whole numbers.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Half the screen less half the outer size, 358 x 67 pixels.
    const QPoint centred(screen.left() + screen.width() / 2 - 358 / 2, screen.top() + screen.height() / 2 - 67 / 2);

    // Moved away first, so a pass shows that show() places the window rather than keeping where it
    // was.
    window.move(3, 4);
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), centred);

    window.hide();
    // A second round after hiding shows that every showing re-centres, not only the first.
    window.move(10, 20);
    window.show();
    EXPECT_EQ(window.pos(), centred);
}

} // namespace
} // namespace vantrel::testing
