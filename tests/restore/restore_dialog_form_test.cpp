// The form of the restore dialog: window, controls, their places, the
// start state.
#include "restore_dialog_fixture.h"

#include "look/twips.h"

#include <QAccessible>
#include <QGroupBox>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <iterator>
#include <string_view>

namespace vantrel::testing {
namespace {

using look::px;

class RestoreDialogForm : public RestoreDialogFixture, public ::testing::Test {};

TEST_F(RestoreDialogForm, IsAFixedDialogOfTheFormsOuterSize)
{
    EXPECT_EQ(dialog.objectName(), QStringLiteral("RestoreReq"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Restore Settings"));
    // The form's outer size in twips turned into pixels, less the frame's width and height, is the
    // client size.
    const QSize client(px(4830) - look::kFrameWidth, px(5370) - look::kFrameHeight);
    EXPECT_EQ(dialog.size(), client);
    EXPECT_EQ(dialog.minimumSize(), client);
    EXPECT_EQ(dialog.maximumSize(), client);
    EXPECT_FALSE(dialog.isSizeGripEnabled());
}

TEST_F(RestoreDialogForm, HasATitleBarWithoutAnyBoxOrMenu)
{
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_EQ(dialog.windowType(), Qt::Dialog);
    // CustomizeWindowHint with only the title hint gives a title bar with no system menu and no
    // close, minimize, maximize or help box.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    for (const auto hint : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                            Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint}) {
        // The hint is printed in hex so a failure names the flag.
        EXPECT_FALSE(flags.testFlag(hint)) << "hint " << std::hex << static_cast<unsigned>(hint);
    }
}

TEST_F(RestoreDialogForm, StartsAsTheFormLeavesIt)
{
    // On a fresh dialog, before showSelection, only Check10 and Check11 are enabled, and no box is
    // ticked.
    for (int number = 1; number <= 13; ++number) {
        SCOPED_TRACE(number);
        EXPECT_EQ(check(number)->checkState(), Qt::Unchecked);
        EXPECT_EQ(check(number)->isEnabled(), number >= 10);
    }
    EXPECT_EQ(list()->count(), 0);
    for (int number = 1; number <= 4; ++number)
        EXPECT_TRUE(button(number)->isEnabled()) << number;
    EXPECT_FALSE(label()->isHidden());
}

TEST_F(RestoreDialogForm, ShowingLeavesItWhereTheSystemPutIt)
{
    QWidget owner;
    owner.setGeometry(300, 200, 600, 400);
    owner.show();
    // A dialog with an owner keeps the position it had before show(), unlike the Reboot window,
    // which centres itself.
    restore::RestoreDialog owned(selection, help, &owner);
    const QPoint before = owned.pos();
    owned.show();
    EXPECT_EQ(owned.pos(), before) << "centred itself";
}

// Label1: centred text on the tool-tip colour inside a border.
TEST_F(RestoreDialogForm, NoteIsDrawnOnTheToolTipColour)
{
    // grab() renders the label without the dialog being shown.
    const QImage image = label()->grab().toImage();
    const QColor note = label()->palette().color(QPalette::ToolTipBase);
    // The note's colour must differ from the window's, or the pixel checks below could pass on a
    // plain background.
    ASSERT_NE(note, label()->palette().color(QPalette::Window));
    // (2, 2) lies inside the border, (0, 0) on it.
    EXPECT_EQ(image.pixelColor(2, 2), note);
    EXPECT_NE(image.pixelColor(0, 0), note) << "no border";

    // The text's ink, by columns: as far from the left as from the right.
    int first = -1;
    int last = -1;
    // Each column two pixels in from every edge is scanned down to its first pixel unlike the note
    // colour; first and last record the outermost columns with ink.
    for (int x = 2; x < image.width() - 2; ++x) {
        for (int y = 2; y < image.height() - 2; ++y) {
            if (image.pixelColor(x, y) != note) {
                last = x;
                if (first < 0)
                    first = x;
                break;
            }
        }
    }
    ASSERT_GE(first, 0) << "no text";
    // The left margin is first and the right is width - 1 - last; with width 100 and ink from 20
    // to 78 they are 20 and 21, within the 3 allowed.
    EXPECT_LE(std::abs(first - (image.width() - 1 - last)), 3);
}

// One control: its object name, a class it must inherit, its caption, its parent's object name and
// its size in twips.
struct ControlCase {
    std::string name;
    const char* className;
    QString caption;
    QString parent;
    int width = 0; // twips; 0 where the form leaves it to the layout
    int height = 0;
    friend void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }
};

// Frame2 and Frame3 sit in Frame1, which also holds Check10 and Check11 directly; OK and Cancel
// belong to the dialog itself.
const std::vector<ControlCase> kControls = {
    {"Frame1", "QGroupBox", "Select files to restore:", "RestoreReq"},
    {"Frame2", "QGroupBox", "System Files:", "Frame1"},
    {"Frame3", "QGroupBox", "User Files:", "Frame1"},
    {"Check1", "QCheckBox", "Autoexec.bat", "Frame2"},
    {"Check12", "QCheckBox", "Autoexec.dos", "Frame2"},
    {"Check2", "QCheckBox", "Config.sys", "Frame2"},
    {"Check13", "QCheckBox", "Config.dos", "Frame2"},
    {"Check3", "QCheckBox", "Control.ini", "Frame2"},
    {"Check4", "QCheckBox", "Msdos.sys", "Frame2"},
    {"Check5", "QCheckBox", "Protocol.ini", "Frame2"},
    {"Check6", "QCheckBox", "System.dat", "Frame2"},
    {"Check7", "QCheckBox", "System.ini", "Frame2"},
    {"Check8", "QCheckBox", "User.dat", "Frame2"},
    {"Check9", "QCheckBox", "Win.ini", "Frame2"},
    {"List1", "QListWidget", "", "Frame3", 4095, 1230},
    {"Command3", "QPushButton", "All", "Frame3", 615, 255},
    {"Command4", "QPushButton", "None", "Frame3", 615, 255},
    {"Label1", "QLabel", "All files selected !", "Frame3", 1455, 255},
    {"Check10", "QCheckBox", "Netscape Navigator Bookmarks 3.x", "Frame1"},
    {"Check11", "QCheckBox", "Microsoft Internet Favorites 3.x", "Frame1"},
    {"Command2", "QPushButton", "Cancel", "RestoreReq", 975, 375},
    {"Command1", "QPushButton", "OK", "RestoreReq", 975, 375},
};

// Picks the cases the predicate keeps, in their order, for the suites that need only some
// controls.
std::vector<ControlCase> controlsWhere(bool (*keep)(const ControlCase&))
{
    std::vector<ControlCase> kept;
    std::copy_if(kControls.begin(), kControls.end(), std::back_inserter(kept), keep);
    return kept;
}

class RestoreDialogControl : public RestoreDialogFixture, public ::testing::TestWithParam<ControlCase> {
protected:
    QWidget* widget() { return control<QWidget>(QString::fromStdString(GetParam().name)); }
};

// A group box's title, the text of a button or check box, a label's text, and empty for anything
// else such as the list.
QString captionOf(QWidget* widget)
{
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        return box->title();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* text = qobject_cast<QLabel*>(widget))
        return text->text();
    return {};
}

TEST_P(RestoreDialogControl, CarriesItsCaptionAsItsAccessibleName)
{
    QWidget* w = widget();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(GetParam().className)) << w->metaObject()->className();
    EXPECT_EQ(captionOf(w), GetParam().caption);
    // Only controls with a caption must give it as their accessible name; the list has none.
    if (!GetParam().caption.isEmpty()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), GetParam().caption);
    }
}

TEST_P(RestoreDialogControl, SitsInItsFrameInsideTheWindow)
{
    QWidget* w = widget();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->parentWidget(), nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), GetParam().parent);
    // The geometry must fit inside the parent's rectangle, and the control mapped into the
    // dialog's coordinates must fit inside the dialog.
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << "outside its frame";
    EXPECT_TRUE(dialog.rect().contains(QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()))) << "outside the window";
}

TEST_P(RestoreDialogControl, OverlapsNoNeighbour)
{
    QWidget* w = widget();
    ASSERT_NE(w, nullptr);
    // Only direct, named children that are not windows count as neighbours, so unnamed widgets
    // that Qt adds do not.
    for (QWidget* sibling : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (sibling != w && !sibling->isWindow() && !sibling->objectName().isEmpty()) {
            EXPECT_FALSE(w->geometry().intersects(sibling->geometry())) << sibling->objectName().toStdString();
        }
    }
}

// All 22 controls of the form.
INSTANTIATE_TEST_SUITE_P(Controls, RestoreDialogControl, ::testing::ValuesIn(kControls), CaseName {});

// The controls the form gives a size.
using RestoreDialogSizedControl = RestoreDialogControl;

// The alias gives a suite of its own, so this test runs only over the cases it is instantiated
// with.
TEST_P(RestoreDialogSizedControl, HasTheFormsSize)
{
    ASSERT_NE(widget(), nullptr);
    EXPECT_EQ(widget()->size(), QSize(px(GetParam().width), px(GetParam().height)));
}

// The six controls with a width: List1, Command3, Command4, Label1, Command2 and Command1.
INSTANTIATE_TEST_SUITE_P(Controls, RestoreDialogSizedControl,
                         ::testing::ValuesIn(controlsWhere([](const ControlCase& c) { return c.width != 0; })),
                         CaseName {});

// The controls with a caption inside them.
using RestoreDialogCaptionedControl = RestoreDialogControl;

TEST_P(RestoreDialogCaptionedControl, ShowsItsWholeCaption)
{
    QWidget* w = widget();
    ASSERT_NE(w, nullptr);
    // A check box knows its room for box and text; a button or label needs
    // the text and a little air for its border.
    const int needed = qobject_cast<QCheckBox*>(w) != nullptr
                         ? w->sizeHint().width()
                         : w->fontMetrics().horizontalAdvance(GetParam().caption) + 6;
    EXPECT_LE(needed, w->width());
    EXPECT_LE(w->fontMetrics().height(), w->height());
}

// The 13 check boxes, the four buttons and Label1: every captioned control but the group boxes.
INSTANTIATE_TEST_SUITE_P(Controls, RestoreDialogCaptionedControl,
                         ::testing::ValuesIn(controlsWhere([](const ControlCase& c) {
                             return !c.caption.isEmpty() && std::string_view(c.className) != "QGroupBox";
                         })),
                         CaseName {});

// Places relative to one another, in the dialog's coordinates.
class RestoreDialogPlaces : public RestoreDialogForm {
protected:
    // The control's rectangle in the dialog's coordinates; a missing control gives an empty
    // rectangle, control() having already recorded the failure.
    QRect place(const QString& name)
    {
        QWidget* w = control<QWidget>(name);
        return w == nullptr ? QRect() : QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size());
    }
    // `upper` ends before `lower` starts.
    void expectAbove(const QString& upper, const QString& lower)
    {
        EXPECT_LE(place(upper).bottom(), place(lower).top()) << upper.toStdString() << " over " << lower.toStdString();
    }
    void expectLeftOf(const QString& left, const QString& right)
    {
        EXPECT_LE(place(left).right(), place(right).left()) << left.toStdString() << " left of " << right.toStdString();
    }
};

TEST_F(RestoreDialogPlaces, SystemFilesStandInThreeColumns)
{
    // Three columns of four, four and three boxes.
    const std::vector<std::vector<QString>> columns = {
        {"Check1", "Check12", "Check2", "Check13"},
        {"Check3", "Check4", "Check5", "Check6"},
        {"Check7", "Check8", "Check9"},
    };
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto& column = columns[c];
        for (std::size_t row = 0; row < column.size(); ++row) {
            SCOPED_TRACE(column[row].toStdString());
            // Each box lines up on the left with its column's head and on the top with the box in
            // the same row of the first column.
            EXPECT_EQ(place(column[row]).left(), place(column.front()).left());
            EXPECT_EQ(place(column[row]).top(), place(columns.front()[row]).top()) << "rows of the columns differ";
            if (row > 0)
                expectAbove(column[row - 1], column[row]);
            // Each box also stands right of the box in the same row of the column before it.
            if (c > 0)
                expectLeftOf(columns[c - 1][row], column[row]);
        }
    }
}

TEST_F(RestoreDialogPlaces, FramesAndBoxesFollowDownwards)
{
    // Downwards: Frame2, Frame3, Check10, Check11, and Cancel below the whole of Frame1.
    expectAbove("Frame2", "Frame3");
    expectAbove("Frame3", "Check10");
    expectAbove("Check10", "Check11");
    expectAbove("Frame1", "Command2");
}

TEST_F(RestoreDialogPlaces, ListButtonsAndNoteShareARowUnderTheList)
{
    // All, None and the note start at the same height below the list, in that order from left to
    // right.
    for (const char* name : {"Command3", "Command4", "Label1"}) {
        expectAbove("List1", name);
        EXPECT_EQ(place(name).top(), place("Command3").top()) << name;
    }
    expectLeftOf("Command3", "Command4");
    expectLeftOf("Command4", "Label1");
}

TEST_F(RestoreDialogPlaces, CancelThenOkAtTheRight)
{
    EXPECT_EQ(place("Command2").top(), place("Command1").top());
    expectLeftOf("Command2", "Command1");
    // Cancel starts right of the dialog's middle, so both buttons sit at the right.
    EXPECT_GT(place("Command2").left(), dialog.width() / 2);
}

} // namespace
} // namespace vantrel::testing
