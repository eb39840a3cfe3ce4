/*
 * Builds the controls of the main window's five tab pages through the shared make helpers, each
 * placed by a twips rectangle of left, top, width and height. Each control keeps its form name as
 * its object name, and captions double as tool tips where the helpers take one. A page's direct
 * children are laid out relative to the tab control until alignTo shifts them by the page's
 * offset; controls inside frames are already relative to their frame and move along with it.
 * Several controls start disabled or hidden, and the text of the value labels is set later by the
 * caller.
 */
#include "mainwindow/tab_pages.h"

#include "catalogue/item_table.h"
#include "mainwindow/controls.h"
#include "look/twips.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>

namespace vantrel::mainwindow {

using look::fixedPitchFont;
using look::setTwipsGeometry;

namespace {

// Tool tip shared by the Help buttons of the Save, Restore and Info pages; the Options and Tools
// pages spell their own.
const QString kShowHelpfile = QStringLiteral("Show helpfile");

void useFixedPitch(QWidget* widget) { widget->setFont(fixedPitchFont()); }

// An empty label whose value the user can select with the mouse and copy.
QLabel* valueLabel(QWidget* parent, const char* name, Place place)
{
    QLabel* label = makeLabel(parent, name, {}, place);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

void TabPage::alignTo(QPoint pageOffset)
{
    // The shift is relative to the current positions, so a second call would move the controls
    // twice; the flag makes any later call do nothing.
    if (aligned_)
        return;
    aligned_ = true;
    // Only direct children move. For example, with an offset of (0, 20) a frame at (8, 28) goes to
    // (8, 8), and the controls inside it keep their place in the frame.
    for (QObject* child : children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->move(widget->pos() - pageOffset);
    }
}

SaveTab::SaveTab(QWidget* parent)
    : TabPage(parent)
{
    saveFrame = makeFrame(this, "Frame1", QStringLiteral("Saving configuration as:"), {120, 420, 4680, 3000});
    descriptionCaption = makeLabel(saveFrame, "Label1", QStringLiteral("Description:"), {240, 390, 1335, 255});
    descriptionEdit = new QLineEdit(saveFrame);
    descriptionEdit->setObjectName(QStringLiteral("Text1"));
    descriptionEdit->setToolTip(QStringLiteral("Give a description"));
    descriptionEdit->setAccessibleName(QStringLiteral("Description:"));
    // How much it takes is the main window's validator: a description the
    // program puts there may be longer than a person may type.
    setTwipsGeometry(descriptionEdit, 1800, 330, 1815, 315);
    // Links the caption to the field it names, so focus and screen readers pair them.
    descriptionCaption->setBuddy(descriptionEdit);
    for (int k = 0; k < 5; ++k) {
        // Rows step 240 twips apart: Option1 at a top of 960, then 1200, and so on down to Option5
        // at 1920. The caption also serves as the tool tip.
        const QString caption = QStringLiteral("Configuration %1:").arg(k + 1);
        configurationOptions[static_cast<std::size_t>(k)]
            = makeOptionButton(saveFrame, ("Option" + std::to_string(k + 1)).c_str(), caption, caption,
                               {240, 960 + 240 * k, 1455, 255});
    }
    // One slot is always selected from the start; the radio buttons share the frame, so Qt keeps
    // them exclusive.
    configurationOptions[0]->setChecked(true);
    // Starts empty. The box beside the five options runs from 960 to 2175 twips, about the five
    // 240-twip rows, so the descriptions can line up with them.
    descriptionsLabel = makeLabel(saveFrame, "Label2", {}, {1800, 960, 1815, 1215});
    descriptionsLabel->setFrameShape(QFrame::Box);
    descriptionsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A screen reader reads the label's text, the five descriptions, as its
    // name; the tool tip is its description.
    descriptionsLabel->setToolTip(QStringLiteral("Descriptions"));
    // Fixed pitch, like the slot lists on the Restore and Tools pages.
    useFixedPitch(descriptionsLabel);
    bootdiskCheck = makeCheckBox(saveFrame, "Check1", QStringLiteral("Update Bootdisk"),
                                 QStringLiteral("Create a Bootdisk"), {240, 2460, 2415, 255});
    // Starts disabled and is never enabled in this file.
    bootdiskCheck->setEnabled(false);

    saveProgress = makeProgressBar(this, "ProgressBar1", 200, {360, 3600, 4215, 375});
    // Help, Exit and Save sit on one row at the left edges given to buttonAt; the same three
    // positions recur on the other pages.
    saveHelpButton = makeButton(this, "Command3", QStringLiteral("&Help"), kShowHelpfile, buttonAt(360));
    saveExitButton
        = makeButton(this, "Command2", QStringLiteral("&Exit"), QStringLiteral("Quit programm"), buttonAt(2400));
    saveButton
        = makeButton(this, "Command1", QStringLiteral("&Save"), QStringLiteral("Start save process"), buttonAt(3600));
    // Starts disabled and is never enabled in this file.
    saveButton->setEnabled(false);
}

RestoreTab::RestoreTab(QWidget* parent)
    : TabPage(parent)
{
    restoreFrame = makeFrame(this, "Frame2", QStringLiteral("Restore configuration:"), {120, 420, 4680, 2940});
    restoreListCaption = makeLabel(restoreFrame, "Label4", QStringLiteral("Name / Date:"), {240, 330, 1815, 255});
    restoreSlotList = makeList(restoreFrame, "List2", QStringLiteral("Select a description"), {240, 630, 4200, 2085});
    restoreSlotList->setAccessibleName(QStringLiteral("Name / Date:"));
    useFixedPitch(restoreSlotList);
    // The list's background is set to grey (C0C0C0) through its palette, as on the Tools page.
    QPalette grey = restoreSlotList->palette();
    grey.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    restoreSlotList->setPalette(grey);
    // Links the caption to the list it names, so focus and screen readers pair them.
    restoreListCaption->setBuddy(restoreSlotList);

    restoreProgress = makeProgressBar(this, "ProgressBar2", 100, {360, 3600, 4215, 375});
    restoreHelpButton = makeButton(this, "Command6", QStringLiteral("Help"), kShowHelpfile, buttonAt(360));
    restoreExitButton
        = makeButton(this, "Command5", QStringLiteral("Exit"), QStringLiteral("Quit programm"), buttonAt(2400));
    restoreButton = makeButton(this, "Command4", QStringLiteral("&Restore"), QStringLiteral("Start restore process"),
                               buttonAt(3600));
}

OptionsTab::OptionsTab(QWidget* parent)
    : TabPage(parent)
{
    filesFrame = makeFrame(this, "Frame7", QStringLiteral("Select files to save:"), {120, 420, 4680, 3900});
    // The frame is nested inside Frame7, so its rectangle and those of its check boxes are
    // relative to their own frame.
    systemFilesFrame = makeFrame(filesFrame, "Frame5", QStringLiteral("System Files:"), {120, 240, 4440, 1320});

    // The eleven system files in three columns, as the form has them.
    struct Cell {
        int item;
        int x;
        int y;
    };
    // Each cell pairs a catalogue item number with its place. The columns sit at 120, 1680 and
    // 3120 twips, the rows at 240 to 960 in steps of 240, and the first column holds items 1, 12,
    // 2 and 13 from top to bottom.
    constexpr Cell kCells[]
        = {{1, 120, 240},  {12, 120, 480}, {2, 120, 720},  {13, 120, 960}, {3, 1680, 240}, {4, 1680, 480},
           {5, 1680, 720}, {6, 1680, 960}, {7, 3120, 240}, {8, 3120, 480}, {9, 3120, 720}};
    for (const Cell& cell : kCells) {
        // The catalogue entry supplies both the check box's object name and its caption.
        const auto& item = catalogue::item(cell.item);
        // Stored by item number minus one: item 12, for example, goes into itemChecks[11].
        itemChecks[static_cast<std::size_t>(cell.item - 1)]
            = makeCheckBox(systemFilesFrame, std::string(item.saveCheckBox).c_str(),
                           QString::fromUtf8(item.caption.data(), static_cast<int>(item.caption.size())), {},
                           {cell.x, cell.y, 1455, 255});
    }
    // Takes the one free cell of the grid, the fourth row of the third column, and stays hidden.
    spareCheck = makeCheckBox(systemFilesFrame, "Check15", {}, {}, {3120, 960, 1215, 255});
    spareCheck->hide();

    userFilesFrame = makeFrame(filesFrame, "Frame8", QStringLiteral("User Files:"), {120, 1620, 4440, 2160});
    userFileList = makeList(userFilesFrame, "List1", QString::fromUtf8("Click on a file name to se the hole text"),
                            {120, 240, 3135, 1095});
    userFileList->setAccessibleName(QStringLiteral("User Files:"));
    userFileList->setAcceptDrops(true);
    // The list takes drops only and cannot be dragged from; what happens with a dropped file is
    // handled outside this file.
    userFileList->setDragDropMode(QAbstractItemView::DropOnly);
    addButton = makeButton(userFilesFrame, "Command11", QStringLiteral("Add..."), {}, {3360, 240, 975, 375});
    removeButton = makeButton(userFilesFrame, "Command12", QStringLiteral("Remove"), {}, {3360, 720, 975, 375});
    // Starts disabled and is never enabled in this file.
    removeButton->setEnabled(false);
    // These two check boxes sit under the user file list, which ends near 1335 twips: the bookmark
    // item at 1440 and the favorites item at 1740.
    for (const int number : {catalogue::kBookmarkItem, catalogue::kFavoritesItem}) {
        const auto& item = catalogue::item(number);
        itemChecks[static_cast<std::size_t>(number - 1)]
            = makeCheckBox(userFilesFrame, std::string(item.saveCheckBox).c_str(),
                           QString::fromUtf8(item.caption.data(), static_cast<int>(item.caption.size())), {},
                           {120, number == catalogue::kBookmarkItem ? 1440 : 1740, 4200, 255});
    }

    optionsHelpButton
        = makeButton(this, "Command15", QStringLiteral("Help"), QStringLiteral("Show Helpfile"), buttonAt(360));
    saveSettingsButton = makeButton(this, "Command14", QStringLiteral("Save settings"), QStringLiteral("Save settings"),
                                    buttonAt(3360, 1215));
}

ToolsTab::ToolsTab(QWidget* parent)
    : TabPage(parent)
{
    deleteFrame = makeFrame(this, "Frame6", QStringLiteral("Delete configuration:"), {120, 420, 4680, 2280});
    deleteListCaption = makeLabel(deleteFrame, "Label19", QStringLiteral("Name / Date"), {240, 300, 1815, 255});
    deleteSlotList = makeList(deleteFrame, "List3", {}, {240, 600, 3495, 1395});
    deleteSlotList->setAccessibleName(QStringLiteral("Name / Date"));
    useFixedPitch(deleteSlotList);
    QPalette menu = deleteSlotList->palette();
    menu.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0)); // the menu colour of Windows 95
    deleteSlotList->setPalette(menu);
    deleteListCaption->setBuddy(deleteSlotList);
    // Starts disabled and is never enabled in this file.
    deleteButton = makeButton(deleteFrame, "Command13", QStringLiteral("Delete"), {}, {3840, 600, 735, 375});
    deleteButton->setEnabled(false);

    automaticSaveFrame
        = makeFrame(this, "Frame9", QStringLiteral("Automatic save configuration:"), {120, 2820, 4680, 1380});
    automaticSaveBar = new QToolBar(automaticSaveFrame);
    automaticSaveBar->setObjectName(QStringLiteral("Toolbar1"));
    automaticSaveBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // One checkable text action for each schedule, in this order from left to right.
    for (const char* caption : {"At startup", "Daily", "Weekly", "Monthly", "None"})
        automaticSaveBar->addAction(QString::fromLatin1(caption))->setCheckable(true);
    setTwipsGeometry(automaticSaveBar, 240, 420, 4200, 450);
    automaticSaveFrame->setEnabled(false); // the automatic save is not there yet

    toolsHelpButton
        = makeButton(this, "Command16", QStringLiteral("Help"), QStringLiteral("Show Helpfile"), buttonAt(360));
    toolsExitButton = makeButton(this, "Command17", QStringLiteral("Exit"), {}, buttonAt(3600));
}

InfoTab::InfoTab(QWidget* parent)
    : TabPage(parent)
{
    programLogo = makeLabel(this, "Picture2", {}, {240, 450, 960, 720});
    programLogo->setPixmap(QPixmap(QStringLiteral(":/images/logo_vantrel.png")));
    programLogo->setAccessibleName(QStringLiteral("Vantrel"));
    companyLogo = makeLabel(this, "Picture1", {}, {3720, 450, 960, 720});
    companyLogo->setPixmap(QPixmap(QStringLiteral(":/images/logo_maveron.png")));
    companyLogo->setAccessibleName(QStringLiteral("Maveron Software"));
    // The company picture keeps to the right-hand side of its box, against the page's right edge.
    companyLogo->setAlignment(Qt::AlignRight | Qt::AlignTop);

    systemFrame = makeFrame(this, "Frame3", QStringLiteral("System Info:"), {120, 1260, 4680, 1170});
    QLabel* label3 = makeLabel(systemFrame, "Label3", QStringLiteral("OS:"), {240, 300, 1335, 255});
    osLabel = valueLabel(systemFrame, "Label5", {1680, 300, 2880, 255});
    QLabel* label6 = makeLabel(systemFrame, "Label6", QStringLiteral("OS-Version:"), {240, 570, 1335, 255});
    osVersionLabel = valueLabel(systemFrame, "Label7", {1680, 570, 2880, 255});
    QLabel* label8 = makeLabel(systemFrame, "Label8", QStringLiteral("OS-SubVersion:"), {240, 840, 1335, 255});
    osSubVersionLabel = valueLabel(systemFrame, "Label9", {1680, 840, 2880, 255});
    // Each caption is linked to the value label beside it, so screen readers pair them.
    label3->setBuddy(osLabel);
    label6->setBuddy(osVersionLabel);
    label8->setBuddy(osSubVersionLabel);

    programFrame = makeFrame(this, "Frame4", QStringLiteral("Program Info:"), {120, 2520, 4680, 1800});
    makeLabel(programFrame, "Label10", QStringLiteral("Version:"), {240, 300, 1335, 255});
    // Version and build are fixed text; these labels are not kept as members, unlike the owner and
    // company labels that are filled later.
    valueLabel(programFrame, "Label11", {1680, 300, 2880, 255})->setText(QStringLiteral("Beta2"));
    makeLabel(programFrame, "Label12", QStringLiteral("Build"), {240, 570, 1335, 255});
    valueLabel(programFrame, "Label13", {1680, 570, 2880, 255})->setText(QStringLiteral("110"));
    makeLabel(programFrame, "Label14", QStringLiteral("Owner:"), {240, 840, 1335, 255});
    ownerLabel = valueLabel(programFrame, "Label17", {1680, 840, 2880, 255});
    makeLabel(programFrame, "Label16", QStringLiteral("Company:"), {240, 1110, 1335, 255});
    companyLabel = valueLabel(programFrame, "Label15", {1680, 1110, 2880, 255});
    notice = makeLabel(programFrame, "Label18", QStringLiteral("Beta test release - not for resale."),
                       {240, 1440, 4320, 255});

    infoHelpButton = makeButton(this, "Command10", QStringLiteral("Help"), kShowHelpfile, buttonAt(360));
    // The & marks M as the button's keyboard mnemonic.
    readmeButton = makeButton(this, "Command9", QStringLiteral("Read&me"),
                              QStringLiteral("Read latest news about Vantrel"), buttonAt(1440));
    supportButton = makeButton(this, "Command8", QStringLiteral("Su&pport"), QStringLiteral("Connect to our homepage"),
                               buttonAt(2520));
    // Built and placed, but hidden.
    supportButton->hide();
    infoExitButton
        = makeButton(this, "Command7", QStringLiteral("Exit"), QStringLiteral("Quit program"), buttonAt(3600));
}

} // namespace vantrel::mainwindow
