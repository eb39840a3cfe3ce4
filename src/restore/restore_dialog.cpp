#include "restore/restore_dialog.h"

#include "look/twips.h"
#include "services/help_service.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>

namespace vantrel::restore {

using look::kFrameHeight;
using look::kFrameWidth;
using look::px;
using look::setTwipsGeometry;

namespace {

// Outer size of the form, frame included.
constexpr int kFormWidth = 4830;
constexpr int kFormHeight = 5370;

// Frame2's check boxes: three columns of at most four, in the form's order.
struct SystemFileBox {
    int number;
    int column;
    int row;
};
constexpr SystemFileBox kSystemFileBoxes[] = {
    {1, 0, 0}, {12, 0, 1}, {2, 0, 2}, {13, 0, 3}, {3, 1, 0}, {4, 1, 1},
    {5, 1, 2}, {6, 1, 3},  {7, 2, 0}, {8, 2, 1},  {9, 2, 2},
};
constexpr int kColumnLeft[] = {105, 1515, 2925};
constexpr int kColumnWidth[] = {1395, 1395, 1215};
constexpr int kFirstRowTop = 240;
constexpr int kRowPitch = 255;
constexpr int kCheckHeight = 255;

Qt::CheckState stateOf(int value)
{
    switch (value) {
    case 1: return Qt::Checked;
    case 2: return Qt::PartiallyChecked;
    default: return Qt::Unchecked;
    }
}

int valueOf(Qt::CheckState state)
{
    switch (state) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    case Qt::Unchecked: break;
    }
    return 0;
}

QGroupBox* frame(const char* name, const char* caption, QWidget* parent, int x, int y, int width, int height)
{
    auto* box = new QGroupBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    // Qt would name a frame inside a frame after the outer one.
    box->setAccessibleName(box->title());
    setTwipsGeometry(box, x, y, width, height);
    return box;
}

QPushButton* button(const char* name, const char* caption, QWidget* parent, int x, int y, int width, int height)
{
    auto* push = new QPushButton(QString::fromLatin1(caption), parent);
    push->setObjectName(QString::fromLatin1(name));
    // No button of the form is a default or cancel button.
    push->setAutoDefault(false);
    push->setDefault(false);
    setTwipsGeometry(push, x, y, width, height);
    return push;
}

} // namespace

RestoreDialog::RestoreDialog(catalogue::RestoreSelection& selection, services::HelpService& help, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
    , selection_(selection)
    , help_(help)
{
    setObjectName(QStringLiteral("RestoreReq"));
    setWindowTitle(QStringLiteral("Restore Settings"));
    setFixedSize(px(kFormWidth) - kFrameWidth, px(kFormHeight) - kFrameHeight);
    buildControls();

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { help_.showTopic(helpTopic_); });
}

void RestoreDialog::buildControls()
{
    QGroupBox* frame1 = frame("Frame1", "Select files to restore:", this, 120, 60, 4500, 4320);

    QGroupBox* frame2 = frame("Frame2", "System Files:", frame1, 120, 240, 4260, 1335);
    for (const auto& placed : kSystemFileBoxes) {
        const auto& item = catalogue::item(placed.number);
        auto* box = new QCheckBox(QString::fromUtf8(item.caption.data(), static_cast<qsizetype>(item.caption.size())),
                                  frame2);
        setTwipsGeometry(box, kColumnLeft[placed.column], kFirstRowTop + placed.row * kRowPitch,
                         kColumnWidth[placed.column], kCheckHeight);
        itemChecks_[static_cast<std::size_t>(placed.number - 1)] = box;
    }

    QGroupBox* frame3 = frame("Frame3", "User Files:", frame1, 120, 1665, 4260, 1920);
    userFileList_ = new QListWidget(frame3);
    userFileList_->setObjectName(QStringLiteral("List1"));
    userFileList_->setSelectionMode(QAbstractItemView::MultiSelection);
    // A list box of Windows 95 clips long paths rather than scrolling sideways.
    userFileList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    userFileList_->setTextElideMode(Qt::ElideNone);
    setTwipsGeometry(userFileList_, 75, 240, 4095, 1230);
    userFileList_->viewport()->installEventFilter(this);
    connect(userFileList_, &QListWidget::itemSelectionChanged, this, &RestoreDialog::listSelectionChanged);

    allButton_ = button("Command3", "All", frame3, 75, 1545, 615, 255);
    noneButton_ = button("Command4", "None", frame3, 780, 1545, 615, 255);
    connect(allButton_, &QPushButton::clicked, this, &RestoreDialog::selectAllFiles);
    connect(noneButton_, &QPushButton::clicked, this, &RestoreDialog::selectNoFiles);

    allSelectedLabel_ = new QLabel(QStringLiteral("All files selected !"), frame3);
    allSelectedLabel_->setObjectName(QStringLiteral("Label1"));
    allSelectedLabel_->setAlignment(Qt::AlignCenter);
    allSelectedLabel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    allSelectedLabel_->setLineWidth(1);
    allSelectedLabel_->setBackgroundRole(QPalette::ToolTipBase);
    allSelectedLabel_->setAutoFillBackground(true);
    setTwipsGeometry(allSelectedLabel_, 4170 - 1455, 1545, 1455, 255);

    for (const int number : {catalogue::kBookmarkItem, catalogue::kFavoritesItem}) {
        const auto& item = catalogue::item(number);
        auto* box = new QCheckBox(QString::fromUtf8(item.caption.data(), static_cast<qsizetype>(item.caption.size())),
                                  frame1);
        setTwipsGeometry(box, 240, number == catalogue::kBookmarkItem ? 3675 : 3945, 4140, kCheckHeight);
        itemChecks_[static_cast<std::size_t>(number - 1)] = box;
    }

    for (std::size_t i = 0; i < itemChecks_.size(); ++i) {
        QCheckBox* box = itemChecks_[i];
        const int number = static_cast<int>(i) + 1;
        const auto& name = catalogue::item(number).restoreCheckBox;
        box->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        // The form leaves the system files to the selection shown later.
        box->setEnabled(number >= catalogue::kBookmarkItem);
        // By its state: a screen reader toggles a box without a click.
        connect(box, &QCheckBox::stateChanged, this, [this, number] { checkBoxChanged(number); });
    }

    QPushButton* cancel = button("Command2", "Cancel", this, 2565, 4485, 975, 375);
    QPushButton* ok = button("Command1", "OK", this, 3645, 4485, 975, 375);
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
    connect(ok, &QPushButton::clicked, this, &RestoreDialog::okClicked);
}

void RestoreDialog::showSelection()
{
    filling_ = true;
    for (std::size_t i = 0; i < itemChecks_.size(); ++i) {
        const int value = selection_.values[i];
        // Only the program sets grey; a click of the user toggles on and off.
        itemChecks_[i]->setTristate(value == 2);
        itemChecks_[i]->setCheckState(stateOf(value));
        itemChecks_[i]->setEnabled(selection_.enabled[i]);
    }

    userFileList_->clear();
    for (std::size_t i = 0; i < selection_.userFiles.size(); ++i) {
        auto* entry = new QListWidgetItem(QString::fromStdString(selection_.userFiles[i]), userFileList_);
        entry->setSelected(i < selection_.userFileSelected.size() && selection_.userFileSelected[i]);
    }
    filling_ = false;
}

void RestoreDialog::activated()
{
    helpTopic_ = kHelpTopic;
    const bool anyFiles = userFileList_->count() > 0;
    allButton_->setEnabled(anyFiles);
    noneButton_->setEnabled(anyFiles);
    allSelectedLabel_->setVisible(anyFiles);
    if (anyFiles)
        userFileList_->selectAll();
}

void RestoreDialog::checkBoxChanged(int number)
{
    if (filling_)
        return;
    QCheckBox* box = itemChecks_[static_cast<std::size_t>(number - 1)];
    // Grey is the program's: once the user changed a box it is on or off.
    box->setTristate(false);
    selection_.values[static_cast<std::size_t>(number - 1)] = valueOf(box->checkState());
}

void RestoreDialog::listSelectionChanged()
{
    if (filling_)
        return;
    selection_.userFileSelected.assign(static_cast<std::size_t>(userFileList_->count()), false);
    for (int i = 0; i < userFileList_->count(); ++i)
        selection_.userFileSelected[static_cast<std::size_t>(i)] = userFileList_->item(i)->isSelected();
}

void RestoreDialog::selectAllFiles()
{
    userFileList_->selectAll();
    allSelectedLabel_->show();
}

void RestoreDialog::selectNoFiles()
{
    userFileList_->clearSelection();
    allSelectedLabel_->hide();
}

void RestoreDialog::showEvent(QShowEvent* event)
{
    // Bypasses QDialog's centring over the parent: the system places it.
    QWidget::showEvent(event);
    // The dialog is modal, so only its showing brings it to the front from
    // another form; a message box closing over it, or a return from
    // another program, must not undo the user's choice of files.
    activated();
}

void RestoreDialog::keyPressEvent(QKeyEvent* event)
{
    // The form has no cancel button: Esc leaves it open.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool RestoreDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Before the click toggles its entry: a list not wholly selected takes
    // the "All files selected" note away.
    if (watched == userFileList_->viewport() && event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < userFileList_->count(); ++i) {
            if (!userFileList_->item(i)->isSelected()) {
                allSelectedLabel_->hide();
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vantrel::restore
