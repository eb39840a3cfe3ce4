/*
 * Tests the Restore window: a fixed-size captioned notice with no control-box buttons, holding a
 * picture label, a word-wrapped text label and a single-shot timer, all found by object name. The
 * fixture builds a FinaliserMachine, a directory search over its machine, and a Restore whose quit
 * callback counts calls; its load() hands the machine's files, the search, the machine, the
 * program directory and a log stream to Restore::load. Without a marker, load returns NoMarker and
 * the window stays hidden. With one written, load returns NoticeShown, shows the window, starts
 * the timer and removes the marker; when the timer fires, the callback runs once and the window
 * hides.
 */
#include "finaliser/restore_window.h"

#include "finaliser_machine.h"
#include "look/twips.h"
#include "platform/hosted_directory_search.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sstream>
#include <ostream>

namespace fs = std::filesystem;

namespace vantrel::finaliser {
namespace {

using testing::FinaliserMachine;

// Converted to ARGB32 so it compares equal with pixmaps and grabs converted the same way; a wrong
// size is only an EXPECT failure, so the image is still returned and the comparisons made against
// it fail as well.
QImage productIcon()
{
    const QImage icon(QStringLiteral(":/images/vantrel_32.png"));
    EXPECT_EQ(icon.size(), QSize(32, 32)) << "the window's pictures are not registered";
    return icon.convertToFormat(QImage::Format_ARGB32);
}

class RestoreWindowTest : public ::testing::Test {
protected:
    // EXPECT_NE records a failure but still returns nullptr, so a test that dereferences the
    // result ASSERTs on it first.
    template <typename Control> Control* control(const char* name)
    {
        auto* found = window.findChild<Control*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << "no " << name;
        return found;
    }

    Finalized load()
    {
        return window.load(m.machine().files(), search, m.machine().machine(), FinaliserMachine::kProgramDirectory,
                           log);
    }

    FinaliserMachine m;
    // Built from m's machine, so m has to be declared above it; members are constructed in
    // declaration order.
    platform::HostedDirectorySearch search {m.machine().machine()};
    std::ostringstream log;
    int quits = 0;
    // Declared last so that m, search and quits exist before it; the callback only counts, so a
    // test can see whether and how often the window asked to end the program.
    Restore window {[this] { ++quits; }};
};

TEST_F(RestoreWindowTest, IsAFixedNoticeWithACaptionAndNoControlBox)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("Restore"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vantrel"));
    EXPECT_EQ(window.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32), productIcon());

    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(window.isWindow());
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "without it the window system adds the usual buttons";
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);

    // 4680 x 1215 twips outside, less the border and the caption: the icon
    // and both lines of the notice inside, with a margin below.
    EXPECT_EQ(window.size(), QSize(306, 56));
    // With the minimum and maximum equal to the size, the window cannot be resized. At 15 twips a
    // pixel, 4680 x 1215 twips is 312 x 81 outside; the inside is 6 pixels narrower and 25 pixels
    // lower.
    EXPECT_EQ(window.minimumSize(), QSize(306, 56));
    EXPECT_EQ(window.maximumSize(), QSize(306, 56));
    // Each label's rectangle has to lie wholly inside the window's client rectangle, so no part of
    // either control is cut off.
    for (const QLabel* inside : window.findChildren<QLabel*>())
        EXPECT_TRUE(window.rect().contains(inside->geometry())) << inside->objectName().toStdString();
}

TEST_F(RestoreWindowTest, IsHiddenUntilThereIsARestoreToFinish)
{
    EXPECT_FALSE(window.isVisible());
    // No marker written, so load finds nothing to finish.
    EXPECT_EQ(load(), Finalized::NoMarker);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(control<QTimer>("Timer1")->isActive());
    EXPECT_EQ(quits, 0) << "ending at once is the caller's: the window has nothing to close";
}

TEST_F(RestoreWindowTest, LoadCentresTheOuterWindowOnTheScreen)
{
    load();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The outer window, 312 x 81 pixels, frame included.
    EXPECT_EQ(window.pos(),
              QPoint(screen.left() + screen.width() / 2 - 156, screen.top() + screen.height() / 2 - 81 / 2));
}

struct ControlCase {
    const char* name;
    QRect geometry; // pixels, from the design's twips
};

// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class RestoreWindowControl : public RestoreWindowTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(RestoreWindowControl, SitsWhereTheDesignPutsIt)
{
    auto* label = control<QLabel>(GetParam().name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parentWidget(), &window);
    EXPECT_EQ(label->geometry(), GetParam().geometry);
    EXPECT_TRUE(label->isVisibleTo(&window));
}

// The design's twips divided by 15 give each rectangle; the case name becomes the test name, so
// names have to be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Restore, RestoreWindowControl,
                         ::testing::Values(ControlCase {"Picture1", QRect(15, 12, 32, 32)}, // 225, 180, 480 x 480
                                           ControlCase {"Label1", QRect(76, 13, 201, 33)}), // 1140, 195, 3015 x 495
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(RestoreWindowTest, PictureShowsTheProductIconOnTheMenuColourWithoutBorder)
{
    auto* picture = control<QLabel>("Picture1");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().toImage().convertToFormat(QImage::Format_ARGB32), productIcon());
    EXPECT_EQ(picture->frameWidth(), 0);

    // The icon's corners are transparent: what shows there is the box's own
    // background, whatever the window around it has.
    ASSERT_EQ(qAlpha(productIcon().pixel(0, 0)), 0);
    // A white window palette sets the window's background apart from the picture box's, so the
    // grab shows which one is painted where.
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    const QImage drawn = window.grab().toImage();
    EXPECT_EQ(QColor(drawn.pixel(2, 2)), QColor(Qt::white));
    // The icon's top-left corner is transparent, so this pixel shows the box's own grey and not
    // the white set on the window.
    EXPECT_EQ(QColor(drawn.pixel(picture->geometry().topLeft())), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(RestoreWindowTest, LabelTellsWhatIsGoingOnInWrappedLines)
{
    auto* label = control<QLabel>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Vantrel is finalizing the restore process. Please wait a moment."));
    EXPECT_TRUE(label->wordWrap());
    // heightForWidth depends on the font, so the font the program applies is set before the fit is
    // measured.
    label->setFont(look::dialogFont()); // as the program's look gives it
    // The wrapped text's height at the label's fixed width must not exceed the label's height of
    // 33 pixels.
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "the text does not fit its label";
}

TEST_F(RestoreWindowTest, TimerWaitsSixSecondsOnceAndIsOffAtStart)
{
    auto* timer = control<QTimer>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 6000);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_FALSE(timer->isActive());
}

TEST_F(RestoreWindowTest, NoticeShowsWhileTheTimerRuns)
{
    m.writeMarker();
    EXPECT_EQ(load(), Finalized::NoticeShown);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(control<QTimer>("Timer1")->isActive());
    // A finished load consumes the marker, so a second start finds none and shows nothing.
    EXPECT_FALSE(fs::exists(m.marker()));
    EXPECT_EQ(quits, 0);
}

TEST_F(RestoreWindowTest, ProgramEndsWhenTheTimerFires)
{
    int ended = 0;
    // A 20 ms interval in place of the default 6000 keeps the test short; the callback counts into
    // a local so the fixture's window is not involved.
    Restore shortNotice([&] { ++ended; }, 20);
    m.writeMarker();
    shortNotice.load(m.machine().files(), search, m.machine().machine(), FinaliserMachine::kProgramDirectory, log);
    ASSERT_TRUE(shortNotice.isVisible());

    // qWaitFor runs the event loop, which the single-shot timer needs in order to fire; it gives
    // up after 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, 5000));
    // Exactly one call: the timer is single-shot, so it does not fire again while the wait goes
    // on.
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(shortNotice.isVisible());
}

} // namespace
} // namespace vantrel::finaliser
