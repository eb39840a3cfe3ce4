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

const QString kShowHelpfile = QStringLiteral("Show helpfile");

void useFixedPitch(QWidget* widget) { widget->setFont(fixedPitchFont()); }

QLabel* valueLabel(QWidget* parent, const char* name, Place place)
{
    QLabel* label = makeLabel(parent, name, {}, place);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

void TabPage::alignTo(QPoint pageOffset)
{
    if (aligned_)
        return;
    aligned_ = true;
    for (QObject* child : children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->move(widget->pos() - pageOffset);
    }
}

SaveTab::SaveTab(QWidget* parent)
    : TabPage(parent)
{
    frame1 = makeFrame(this, "Frame1", QStringLiteral("Saving configuration as:"), {120, 420, 4680, 3000});
    label1 = makeLabel(frame1, "Label1", QStringLiteral("Description:"), {240, 390, 1335, 255});
    text1 = new QLineEdit(frame1);
    text1->setObjectName(QStringLiteral("Text1"));
    text1->setToolTip(QStringLiteral("Give a description"));
    text1->setAccessibleName(QStringLiteral("Description:"));
    // How much it takes is the main window's validator: a description the
    // program puts there may be longer than a person may type.
    setTwipsGeometry(text1, 1800, 330, 1815, 315);
    label1->setBuddy(text1);
    for (int k = 0; k < 5; ++k) {
        const QString caption = QStringLiteral("Configuration %1:").arg(k + 1);
        options[static_cast<std::size_t>(k)] = makeOptionButton(
            frame1, ("Option" + std::to_string(k + 1)).c_str(), caption, caption, {240, 960 + 240 * k, 1455, 255});
    }
    options[0]->setChecked(true);
    label2 = makeLabel(frame1, "Label2", {}, {1800, 960, 1815, 1215});
    label2->setFrameShape(QFrame::Box);
    label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A screen reader reads the label's text, the five descriptions, as its
    // name; the tool tip is its description.
    label2->setToolTip(QStringLiteral("Descriptions"));
    useFixedPitch(label2);
    check1 = makeCheckBox(frame1, "Check1", QStringLiteral("Update Bootdisk"), QStringLiteral("Create a Bootdisk"),
                          {240, 2460, 2415, 255});
    check1->setEnabled(false);

    progressBar1 = makeProgressBar(this, "ProgressBar1", 200, {360, 3600, 4215, 375});
    command3 = makeButton(this, "Command3", QStringLiteral("&Help"), kShowHelpfile, buttonAt(360));
    command2 = makeButton(this, "Command2", QStringLiteral("&Exit"), QStringLiteral("Quit programm"), buttonAt(2400));
    command1 = makeButton(this, "Command1", QStringLiteral("&Save"), QStringLiteral("Start save process"), buttonAt(3600));
    command1->setEnabled(false);
}

RestoreTab::RestoreTab(QWidget* parent)
    : TabPage(parent)
{
    frame2 = makeFrame(this, "Frame2", QStringLiteral("Restore configuration:"), {120, 420, 4680, 2940});
    label4 = makeLabel(frame2, "Label4", QStringLiteral("Name / Date:"), {240, 330, 1815, 255});
    list2 = makeList(frame2, "List2", QStringLiteral("Select a description"), {240, 630, 4200, 2085});
    list2->setAccessibleName(QStringLiteral("Name / Date:"));
    useFixedPitch(list2);
    QPalette grey = list2->palette();
    grey.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    list2->setPalette(grey);
    label4->setBuddy(list2);

    progressBar2 = makeProgressBar(this, "ProgressBar2", 100, {360, 3600, 4215, 375});
    command6 = makeButton(this, "Command6", QStringLiteral("Help"), kShowHelpfile, buttonAt(360));
    command5 = makeButton(this, "Command5", QStringLiteral("Exit"), QStringLiteral("Quit programm"), buttonAt(2400));
    command4 = makeButton(this, "Command4", QStringLiteral("&Restore"), QStringLiteral("Start restore process"),
                          buttonAt(3600));
}

OptionsTab::OptionsTab(QWidget* parent)
    : TabPage(parent)
{
    frame7 = makeFrame(this, "Frame7", QStringLiteral("Select files to save:"), {120, 420, 4680, 3900});
    frame5 = makeFrame(frame7, "Frame5", QStringLiteral("System Files:"), {120, 240, 4440, 1320});

    // The eleven system files in three columns, as the form has them.
    struct Cell {
        int item;
        int x;
        int y;
    };
    constexpr Cell kCells[] = {{1, 120, 240},  {12, 120, 480},  {2, 120, 720},   {13, 120, 960},
                               {3, 1680, 240}, {4, 1680, 480},  {5, 1680, 720},  {6, 1680, 960},
                               {7, 3120, 240}, {8, 3120, 480},  {9, 3120, 720}};
    for (const Cell& cell : kCells) {
        const auto& item = catalogue::item(cell.item);
        items[static_cast<std::size_t>(cell.item - 1)] =
            makeCheckBox(frame5, std::string(item.saveCheckBox).c_str(), QString::fromUtf8(item.caption.data(), static_cast<int>(item.caption.size())), {},
                         {cell.x, cell.y, 1455, 255});
    }
    check15 = makeCheckBox(frame5, "Check15", {}, {}, {3120, 960, 1215, 255});
    check15->hide();

    frame8 = makeFrame(frame7, "Frame8", QStringLiteral("User Files:"), {120, 1620, 4440, 2160});
    list1 = makeList(frame8, "List1", QString::fromUtf8("Click on a file name to se the hole text"), {120, 240, 3135, 1095});
    list1->setAccessibleName(QStringLiteral("User Files:"));
    list1->setAcceptDrops(true);
    list1->setDragDropMode(QAbstractItemView::DropOnly);
    command11 = makeButton(frame8, "Command11", QStringLiteral("Add..."), {}, {3360, 240, 975, 375});
    command12 = makeButton(frame8, "Command12", QStringLiteral("Remove"), {}, {3360, 720, 975, 375});
    command12->setEnabled(false);
    for (const int number : {catalogue::kBookmarkItem, catalogue::kFavoritesItem}) {
        const auto& item = catalogue::item(number);
        items[static_cast<std::size_t>(number - 1)] =
            makeCheckBox(frame8, std::string(item.saveCheckBox).c_str(), QString::fromUtf8(item.caption.data(), static_cast<int>(item.caption.size())), {},
                         {120, number == catalogue::kBookmarkItem ? 1440 : 1740, 4200, 255});
    }

    command15 = makeButton(this, "Command15", QStringLiteral("Help"), QStringLiteral("Show Helpfile"), buttonAt(360));
    command14 = makeButton(this, "Command14", QStringLiteral("Save settings"), QStringLiteral("Save settings"),
                           buttonAt(3360, 1215));
}

ToolsTab::ToolsTab(QWidget* parent)
    : TabPage(parent)
{
    frame6 = makeFrame(this, "Frame6", QStringLiteral("Delete configuration:"), {120, 420, 4680, 2280});
    label19 = makeLabel(frame6, "Label19", QStringLiteral("Name / Date"), {240, 300, 1815, 255});
    list3 = makeList(frame6, "List3", {}, {240, 600, 3495, 1395});
    list3->setAccessibleName(QStringLiteral("Name / Date"));
    useFixedPitch(list3);
    QPalette menu = list3->palette();
    menu.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0)); // the menu colour of Windows 95
    list3->setPalette(menu);
    label19->setBuddy(list3);
    command13 = makeButton(frame6, "Command13", QStringLiteral("Delete"), {}, {3840, 600, 735, 375});
    command13->setEnabled(false);

    frame9 = makeFrame(this, "Frame9", QStringLiteral("Automatic save configuration:"), {120, 2820, 4680, 1380});
    toolbar1 = new QToolBar(frame9);
    toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* caption : {"At startup", "Daily", "Weekly", "Monthly", "None"})
        toolbar1->addAction(QString::fromLatin1(caption))->setCheckable(true);
    setTwipsGeometry(toolbar1, 240, 420, 4200, 450);
    frame9->setEnabled(false); // the automatic save is not there yet

    command16 = makeButton(this, "Command16", QStringLiteral("Help"), QStringLiteral("Show Helpfile"), buttonAt(360));
    command17 = makeButton(this, "Command17", QStringLiteral("Exit"), {}, buttonAt(3600));
}

InfoTab::InfoTab(QWidget* parent)
    : TabPage(parent)
{
    picture2 = makeLabel(this, "Picture2", {}, {240, 450, 960, 720});
    picture2->setPixmap(QPixmap(QStringLiteral(":/images/logo_vantrel.png")));
    picture2->setAccessibleName(QStringLiteral("Vantrel"));
    picture1 = makeLabel(this, "Picture1", {}, {3720, 450, 960, 720});
    picture1->setPixmap(QPixmap(QStringLiteral(":/images/logo_maveron.png")));
    picture1->setAccessibleName(QStringLiteral("Maveron Software"));
    picture1->setAlignment(Qt::AlignRight | Qt::AlignTop);

    frame3 = makeFrame(this, "Frame3", QStringLiteral("System Info:"), {120, 1260, 4680, 1170});
    QLabel* label3 = makeLabel(frame3, "Label3", QStringLiteral("OS:"), {240, 300, 1335, 255});
    label5 = valueLabel(frame3, "Label5", {1680, 300, 2880, 255});
    QLabel* label6 = makeLabel(frame3, "Label6", QStringLiteral("OS-Version:"), {240, 570, 1335, 255});
    label7 = valueLabel(frame3, "Label7", {1680, 570, 2880, 255});
    QLabel* label8 = makeLabel(frame3, "Label8", QStringLiteral("OS-SubVersion:"), {240, 840, 1335, 255});
    label9 = valueLabel(frame3, "Label9", {1680, 840, 2880, 255});
    label3->setBuddy(label5);
    label6->setBuddy(label7);
    label8->setBuddy(label9);

    frame4 = makeFrame(this, "Frame4", QStringLiteral("Program Info:"), {120, 2520, 4680, 1800});
    makeLabel(frame4, "Label10", QStringLiteral("Version:"), {240, 300, 1335, 255});
    valueLabel(frame4, "Label11", {1680, 300, 2880, 255})->setText(QStringLiteral("Beta2"));
    makeLabel(frame4, "Label12", QStringLiteral("Build"), {240, 570, 1335, 255});
    valueLabel(frame4, "Label13", {1680, 570, 2880, 255})->setText(QStringLiteral("110"));
    makeLabel(frame4, "Label14", QStringLiteral("Owner:"), {240, 840, 1335, 255});
    label17 = valueLabel(frame4, "Label17", {1680, 840, 2880, 255});
    makeLabel(frame4, "Label16", QStringLiteral("Company:"), {240, 1110, 1335, 255});
    label15 = valueLabel(frame4, "Label15", {1680, 1110, 2880, 255});
    notice = makeLabel(frame4, "Label18", QStringLiteral("Beta test release - not for resale."),
                       {240, 1440, 4320, 255});

    command10 = makeButton(this, "Command10", QStringLiteral("Help"), kShowHelpfile, buttonAt(360));
    command9 = makeButton(this, "Command9", QStringLiteral("Read&me"), QStringLiteral("Read latest news about Vantrel"),
                          buttonAt(1440));
    command8 = makeButton(this, "Command8", QStringLiteral("Su&pport"), QStringLiteral("Connect to our homepage"),
                          buttonAt(2520));
    command8->hide();
    command7 = makeButton(this, "Command7", QStringLiteral("Exit"), QStringLiteral("Quit program"), buttonAt(3600));
}

} // namespace vantrel::mainwindow
