#include "mainwindow/main_window.h"

#include "catalogue/catalogue.h"
#include "look/screen_centre.h"
#include "look/twips.h"
#include "mainwindow/help_file.h"
#include "mainwindow/readme_window.h"
#include "mainwindow/tab_pages.h"
#include "platform/dos_error.h"
#include "restore/reboot_window.h"
#include "restore/restore_dialog.h"
#include "services/messages.h"
#include "services/help_service.h"
#include "services/program_services.h"
#include "startup/start_up.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QProgressBar>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QValidator>
#include <algorithm>
#include <concepts>

// The pictures live in this static library: they are linked in when named
// (outside any namespace, as the resource functions are).
static void initWindowResources() { Q_INIT_RESOURCE(images); }

namespace vantrel::mainwindow {

using look::centreOnScreen;
using look::kFrameHeight;
using look::kFrameWidth;
using look::px;
using look::setTwipsGeometry;

using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;

static_assert(restore::RestoreDialog::kHelpTopic == help_topics::kRestoreDialog,
              "the dialog's topic is in the help file");

namespace {

constexpr int kOptionsTab = 2;
const QString kEnterDescription = QStringLiteral("Enter a description");

QString qt(const std::string& text) { return QString::fromStdString(text); }

Qt::CheckState checkStateOf(int value)
{
    return value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

int valueOf(Qt::CheckState state) { return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0; }

// Whether the restore process itself says that it asked Windows to restart;
// a process that cannot say so leaves it to the window's own hook.
template <typename Process> bool processAskedForRestart(const Process& process)
{
    if constexpr (requires {
                      {
                          process.restartRequested()
                          } -> std::convertible_to<bool>;
                  })
        return process.restartRequested();
    else
        return false;
}

} // namespace

// The description box takes at most kDescriptionLimit typed characters, but
// a longer text that the program puts there is not cut, and can still be
// shortened.
class DescriptionLimit final : public QValidator {
public:
    DescriptionLimit(QLineEdit* edit, int limit)
        : QValidator(edit)
        , edit_(edit)
        , limit_(limit)
    {
        // While it validates, the box already holds the new text; the old
        // length comes from the last change.
        QObject::connect(edit, &QLineEdit::textChanged, this,
                         [this](const QString& text) { shown_ = static_cast<int>(text.size()); });
    }

    // Puts a text of the program's own into the box, whatever its length.
    void setProgramText(const QString& text)
    {
        programText_ = true;
        edit_->setText(text);
        programText_ = false;
    }

    State validate(QString& input, int&) const override
    {
        return programText_ || input.size() <= limit_ || input.size() < shown_ ? Acceptable : Invalid;
    }

private:
    QLineEdit* edit_;
    int limit_;
    int shown_ = 0;
    bool programText_ = false;
};

namespace {

// Puts the lines into a list: a line that is there is replaced in place, a
// missing one added, as the slot lists are kept.
void showLines(QListWidget* list, const std::vector<std::string>& lines)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int row = static_cast<int>(i);
        if (row < list->count())
            list->item(row)->setText(qt(lines[i]));
        else
            list->addItem(qt(lines[i]));
    }
}

// The line a slot list shows highlighted, -1 for none. The current line
// alone is not chosen: focus entering the list makes the first one current.
int highlightedRow(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
}

// Windows whose activation does not end the program when it takes the
// activation from the main window.
bool isCompanionWindow(const QWidget* window)
{
    if (qobject_cast<const QMessageBox*>(window) || qobject_cast<const QFileDialog*>(window))
        return true;
    const QString name = window->objectName();
    // The Reboot window comes up as the program hands over to the restart,
    // which closes the program itself.
    return name == QLatin1String("Readme") || name == QLatin1String("RestoreReq") || name == QLatin1String("Help")
        || name == QLatin1String("Form2") || name == QLatin1String("Reboot");
}

} // namespace

MainWindow::MainWindow(services::ProgramServices& services, catalogue::Catalogue& catalogue,
                       services::HelpService& help, MainWindowHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , services_(services)
    , catalogue_(catalogue)
    , help_(help)
    , hooks_(std::move(hooks))
    // Past its end a bar starts again at 0, so a long run still shows movement.
    , archivers_(services,
                 [this] {
                     setProgress1(progress1_ + 1 > saveTab_->saveProgress->maximum() ? 0 : progress1_ + 1);
                     setProgress2(progress2_ + 1 > restoreTab_->restoreProgress->maximum() ? 0 : progress2_ + 1);
                 })
    , save_(services, catalogue, {*this, *this, *this})
    , restore_(services, catalogue, {*this, *this, *this}, restoreHooks())
{
    initWindowResources();
    buildWindow();
    connectControls();
    // The restore dialog exists, hidden, from the start: the settings load
    // writes into it.
    restoreDialog_ = new restore::RestoreDialog(catalogue_.restoreSelection(), help_, this);
    connect(restoreDialog_, &restore::RestoreDialog::okClicked, this, [this] {
        if (save_.running() || restartRequested())
            return;
        runOperation(restoreBusy_, [this] { restore_.StartRestore(); });
    });
    catalogue_.setChangeListener([this] { showCatalogue(); });
}

MainWindow::~MainWindow() { catalogue_.setChangeListener({}); }

void MainWindow::buildWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vantrel 98 - Beta2"));
    setWindowIcon(QIcon(QStringLiteral(":/images/vantrel_32.png")));
    setFixedSize(px(kOuterWidthTwips) - kFrameWidth, px(kOuterHeightTwips) - kFrameHeight);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("SSTab2"));
    tabs_->setToolTip(QStringLiteral("Menu"));
    setTwipsGeometry(tabs_, 120, 240, 4920, 5160);
    saveTab_ = new SaveTab;
    restoreTab_ = new RestoreTab;
    optionsTab_ = new OptionsTab;
    toolsTab_ = new ToolsTab;
    infoTab_ = new InfoTab;
    tabs_->addTab(saveTab_, QStringLiteral("Save"));
    tabs_->addTab(restoreTab_, QStringLiteral("Restore"));
    tabs_->addTab(optionsTab_, QStringLiteral("Options"));
    tabs_->addTab(toolsTab_, QStringLiteral("Tools"));
    tabs_->addTab(infoTab_, QStringLiteral("Info"));
    tabs_->setCurrentIndex(0);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar_->setSizeGripEnabled(false);
    statusBar_->setAutoFillBackground(true); // it lies over the foot of the tab control
    statusLabel_ = new QLabel(statusBar_);
    statusLabel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusLabel_->setObjectName(QStringLiteral("StatusBar1Text"));
    statusBar_->addWidget(statusLabel_, 1);
    statusBar_->setGeometry(0, height() - px(375), width(), px(375));
}

void MainWindow::connectControls()
{
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::tabChanged);

    for (QPushButton* exit : {saveTab_->saveExitButton, restoreTab_->restoreExitButton, infoTab_->infoExitButton,
                              toolsTab_->toolsExitButton})
        connect(exit, &QPushButton::clicked, this, &MainWindow::exitClicked);
    for (QPushButton* helpButton :
         {saveTab_->saveHelpButton, restoreTab_->restoreHelpButton, optionsTab_->optionsHelpButton,
          toolsTab_->toolsHelpButton, infoTab_->infoHelpButton})
        connect(helpButton, &QPushButton::clicked, this, &MainWindow::showHelp);

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &MainWindow::showHelp);
    // Esc clicks the Save tab's Exit button while it is enabled.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (saveTab_->saveExitButton->isEnabled())
            saveTab_->saveExitButton->click();
    });
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, &MainWindow::pressDefaultButton);
    }

    // Save tab.
    connect(saveTab_->saveButton, &QPushButton::clicked, this, &MainWindow::saveClicked);
    for (int k = 1; k <= 5; ++k) {
        QRadioButton* option = saveTab_->configurationOptions[static_cast<std::size_t>(k - 1)];
        // Chosen however it happens (a screen reader toggles it), and a click
        // on the button already chosen counts as well.
        connect(option, &QRadioButton::toggled, this, [this, k](bool on) {
            if (on && !showing_)
                chooseSlot(k);
        });
        connect(option, &QRadioButton::clicked, this, [this, k] { chooseSlot(k); });
    }
    descriptionLimit_ = new DescriptionLimit(saveTab_->descriptionEdit, catalogue::kDescriptionLimit);
    saveTab_->descriptionEdit->setValidator(descriptionLimit_);
    connect(saveTab_->descriptionEdit, &QLineEdit::textChanged, this, &MainWindow::descriptionChanged);

    // Restore and Tools tabs: the slot lists. A line is chosen when it is
    // highlighted (a click, a key, a screen reader's selection), never when
    // focus alone enters the list and makes a line current without
    // highlighting it. A click on the line already highlighted counts too:
    // its text may have changed since it was taken.
    connect(restoreTab_->restoreSlotList, &QListWidget::itemSelectionChanged, this,
            [this] { restoreLineClicked(highlightedRow(restoreTab_->restoreSlotList)); });
    connect(restoreTab_->restoreSlotList, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { restoreLineClicked(index.row()); });
    connect(toolsTab_->deleteSlotList, &QListWidget::itemSelectionChanged, this,
            [this] { deleteLineClicked(highlightedRow(toolsTab_->deleteSlotList)); });
    connect(toolsTab_->deleteSlotList, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { deleteLineClicked(index.row()); });
    connect(toolsTab_->deleteButton, &QPushButton::clicked, this, &MainWindow::deleteClicked);
    connect(restoreTab_->restoreButton, &QPushButton::clicked, this, &MainWindow::restoreClicked);

    // Options tab.
    // The item boxes by their state, so that a change through a screen
    // reader reaches the selection as a click does.
    for (int n = 1; n <= static_cast<int>(catalogue::kItemCount); ++n)
        connect(optionsTab_->itemChecks[static_cast<std::size_t>(n - 1)], &QCheckBox::stateChanged, this,
                [this, n] { itemChanged(n); });
    connect(optionsTab_->userFileList, &QListWidget::itemSelectionChanged, this, &MainWindow::userSelectionChanged);
    connect(optionsTab_->userFileList, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!showing_ && optionsTab_->userFileList->item(index.row())->isSelected())
            catalogue_.clickUserFile(static_cast<std::size_t>(index.row()));
    });
    // Qt hands a drop to the nearest widget that takes drops: the list's
    // viewport, which does so here.
    optionsTab_->userFileList->viewport()->setAcceptDrops(true);
    optionsTab_->userFileList->viewport()->installEventFilter(this);
    connect(optionsTab_->addButton, &QPushButton::clicked, this, [this] { catalogue_.addUserFileWithDialog(); });
    connect(optionsTab_->removeButton, &QPushButton::clicked, this, &MainWindow::removeClicked);
    connect(optionsTab_->saveSettingsButton, &QPushButton::clicked, this, &MainWindow::saveSettingsClicked);

    // Info tab.
    connect(infoTab_->readmeButton, &QPushButton::clicked, this, &MainWindow::readmeClicked);
    connect(infoTab_->supportButton, &QPushButton::clicked, this, &MainWindow::supportClicked);
}

bool MainWindow::load()
{
    centreOnScreen(this, QSize(px(kOuterWidthTwips), px(kOuterHeightTwips)));
    try {
        services_.makeProgramDirectoryCurrent();
    } catch (const platform::DosError&) {
    }
    setStatusText(kEnterDescription);
    if (!startup::CheckComponents(services_, catalogue_, systemInfo_)) {
        TermProg();
        return false;
    }
    infoTab_->osLabel->setText(qt(systemInfo_.productName));
    infoTab_->osVersionLabel->setText(qt(systemInfo_.versionNumber));
    infoTab_->osSubVersionLabel->setText(qt(systemInfo_.subVersion));
    infoTab_->ownerLabel->setText(qt(systemInfo_.owner));
    infoTab_->companyLabel->setText(qt(systemInfo_.company));
    showCatalogue();
    return true;
}

void MainWindow::TermProg()
{
    if (hooks_.terminate)
        hooks_.terminate();
}

QString MainWindow::statusText() const { return statusLabel_->text(); }

void MainWindow::setStatusText(const QString& text) { statusLabel_->setText(text); }

void MainWindow::showCatalogue()
{
    const catalogue::CatalogueData& state = catalogue_.data();
    const catalogue::CatalogueView& view = catalogue_.view();
    showing_ = true;
    showLines(restoreTab_->restoreSlotList, view.slotLines);
    showLines(toolsTab_->deleteSlotList, view.slotLines);
    saveTab_->descriptionsLabel->setText(qt(view.descriptionsLabel));
    for (std::size_t i = 0; i < catalogue::kItemCount; ++i) {
        QCheckBox* box = optionsTab_->itemChecks[i];
        // Grey only as the program shows it; the user's change makes it on or off.
        box->setTristate(state.saveItems[i] == 2);
        box->setCheckState(checkStateOf(state.saveItems[i]));
        box->setEnabled(state.saveItemEnabled[i]);
    }

    QListWidget* list = optionsTab_->userFileList;
    QStringList entries;
    for (const auto& entry : state.userFiles.entries())
        entries << qt(entry);
    QStringList shown;
    for (int row = 0; row < list->count(); ++row)
        shown << list->item(row)->text();
    if (entries != shown) {
        // Keep the chosen entry chosen where it still is, as a list box does;
        // after a Remove nothing is chosen, not even a twin of the entry.
        const QList<QListWidgetItem*> selected = list->selectedItems();
        const QString chosen = removing_ || selected.isEmpty() ? QString() : selected.front()->text();
        list->clear();
        list->addItems(entries);
        const int row = chosen.isEmpty() ? -1 : static_cast<int>(entries.indexOf(chosen));
        list->setCurrentRow(row);
    }
    optionsTab_->removeButton->setEnabled(!list->selectedItems().isEmpty());
    list->setToolTip(qt(view.userListToolTip));
    toolsTab_->deleteButton->setEnabled(view.deleteEnabled && !operationRunning() && !restartRequested());
    restoreDialog_->showSelection();
    showing_ = false;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The tab control has laid out its pages now; the controls placed
    // relative to the tab control move into their page.
    const QPoint offset = saveTab_->mapTo(tabs_, QPoint(0, 0));
    for (TabPage* page :
         {static_cast<TabPage*>(saveTab_), static_cast<TabPage*>(restoreTab_), static_cast<TabPage*>(optionsTab_),
          static_cast<TabPage*>(toolsTab_), static_cast<TabPage*>(infoTab_)})
        page->alignTo(offset);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (ended_) {
        event->accept();
        return;
    }
    // Ending in the middle of a save or a restore would leave it half done:
    // the window closes once the operation is over.
    if (operationRunning()) {
        closePending_ = true;
        event->ignore();
        return;
    }
    writeSettingsShowingFailure();
    event->accept();
    ended_ = true;
    if (hooks_.closed)
        hooks_.closed();
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        QTimer::singleShot(0, this, &MainWindow::checkDeactivation);
}

void MainWindow::checkDeactivation()
{
    // Only another window of this program that takes the activation counts:
    // not another program, a message box, the file dialog, the help, the
    // Readme window or the restore dialog.
    const QWidget* active = QApplication::activeWindow();
    if (active == nullptr || active == this || isCompanionWindow(active))
        return;
    if (operationRunning())
        return;
    if (saveTab_->saveExitButton->isEnabled() && restoreTab_->restoreExitButton->isEnabled())
        TermProg();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != optionsTab_->userFileList->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: static_cast<QDropEvent*>(event)->acceptProposedAction(); return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> names;
        for (const QUrl& url : drop->mimeData()->urls()) {
            if (!url.isLocalFile())
                break;
            const std::filesystem::path host = url.toLocalFile().toStdString();
            names.push_back(hooks_.dosPathOf ? hooks_.dosPathOf(host) : host.string());
        }
        drop->acceptProposedAction();
        catalogue_.dropFiles(names);
        return true;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}

void MainWindow::tabChanged(int index)
{
    if (!catalogue_.data().settingsClean) {
        catalogue_.markSettingsClean();
        tabs_->setCurrentIndex(kOptionsTab); // itself a change of tab, now with the flag set
        if (services_.boxes.show(services::messageBox(services::MessageId::SaveSettings)) != MessageAnswer::Yes)
            return;
        if (writeSettingsShowingFailure())
            services_.boxes.show(services::messageBox(services::MessageId::SettingsSaved));
        index = tabs_->currentIndex();
    }
    showTabHelpAndStatus(index);
}

void MainWindow::showTabHelpAndStatus(int index)
{
    struct TabHelp {
        int topic;
        const char* status;
    };
    static constexpr TabHelp kTabs[] = {{help_topics::kSaveTab, nullptr},
                                        {help_topics::kRestoreTab, "Restore system"},
                                        {help_topics::kOptionsTab, "Options"},
                                        {help_topics::kToolsTab, "Tools"},
                                        {help_topics::kInfoTab, "Info"}};
    if (index < 0 || index >= static_cast<int>(std::size(kTabs)))
        return;
    helpTopic_ = kTabs[index].topic;
    if (kTabs[index].status != nullptr)
        setStatusText(QString::fromLatin1(kTabs[index].status));
    else
        setStatusText(saveTab_->descriptionEdit->text().isEmpty() ? kEnterDescription : QStringLiteral("Start saving"));
}

void MainWindow::chooseSlot(int k)
{
    saveTab_->saveButton->setEnabled(true);
    catalogue_.selectSlot(k - 1);
    descriptionLimit_->setProgramText(qt(catalogue_.data().slots[static_cast<std::size_t>(k - 1)].description));
    if (saveTab_->descriptionEdit->text() != QLatin1String("available")) {
        setStatusText(QStringLiteral("Save as configuration #%1").arg(k));
        return;
    }
    descriptionLimit_->setProgramText({});
    setStatusText(kEnterDescription);
}

void MainWindow::descriptionChanged(const QString& text)
{
    saveTab_->saveButton->setEnabled(!text.isEmpty() && !operationRunning() && !restartRequested());
    saveIsDefault_ = true;
    saveTab_->saveButton->setDefault(true);
}

void MainWindow::pressDefaultButton()
{
    // Enter clicks a button that has the focus, else the default button.
    if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget()); focused && focused->window() == this) {
        focused->click();
        return;
    }
    if (saveIsDefault_ && saveTab_->saveButton->isEnabled() && saveTab_->saveButton->isVisibleTo(this))
        saveTab_->saveButton->click();
}

void MainWindow::itemChanged(int number)
{
    // The window's own refresh is no change of the user's.
    if (showing_)
        return;
    QCheckBox* box = optionsTab_->itemChecks[static_cast<std::size_t>(number - 1)];
    box->setTristate(false);
    catalogue_.setSaveItem(number, valueOf(box->checkState()));
}

void MainWindow::userSelectionChanged()
{
    // Remove is there exactly while an entry is chosen.
    const QList<QListWidgetItem*> selected = optionsTab_->userFileList->selectedItems();
    optionsTab_->removeButton->setEnabled(!selected.isEmpty());
    if (showing_ || selected.isEmpty())
        return;
    catalogue_.clickUserFile(static_cast<std::size_t>(optionsTab_->userFileList->row(selected.front())));
}

void MainWindow::removeClicked()
{
    QListWidget* list = optionsTab_->userFileList;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) {
        optionsTab_->removeButton->setEnabled(false);
        return;
    }
    removing_ = true;
    catalogue_.removeUserFile(static_cast<std::size_t>(list->row(selected.front())));
    removing_ = false;
    list->clearSelection();
    optionsTab_->removeButton->setEnabled(false);
}

void MainWindow::restoreLineClicked(int row)
{
    if (!showing_ && row >= 0)
        catalogue_.clickRestoreList(row);
}

void MainWindow::deleteLineClicked(int row)
{
    if (showing_)
        return;
    if (row >= 0) {
        catalogue_.clickDeleteList(row);
        return;
    }
    // Nothing highlighted any more: nothing to delete.
    catalogue_.clearDeleteChoice();
}

void MainWindow::exitClicked()
{
    if (!exitsHeld())
        TermProg();
}

bool MainWindow::writeSettingsShowingFailure()
{
    try {
        catalogue_.WriteSettings();
        return true;
    } catch (const catalogue::ProgramFolderBusy&) {
        return false; // the user has been told that another copy is at work
    } catch (const platform::DosError& e) {
        services::showProcedureError(services_.boxes, "WriteSettings", e.number(), e.description());
        return false;
    }
}

void MainWindow::saveSettingsClicked()
{
    if (writeSettingsShowingFailure())
        services_.boxes.show(services::messageBox(services::MessageId::SettingsSaved));
}

void MainWindow::readmeClicked()
{
    ReadmeWindow readme(hooks_.programFolder, this);
    readme.exec();
}

void MainWindow::supportClicked() { services_.boxes.show(services::messageBox(services::MessageId::ConnectToWebPage)); }

void MainWindow::showHelp() { help_.showTopic(helpTopic_); }

restore::RestoreHooks MainWindow::restoreHooks()
{
    restore::RestoreHooks hooks;
    hooks.pause = hooks_.restorePause;
    hooks.hideDialog = [this] { restoreDialog_->hide(); };
    hooks.showDialogModally = [this] {
        // Beside the Reboot window the dialog would offer a second restore.
        if (restartRequested())
            return;
        showCatalogue(); // the manifest just loaded into the dialog's selection
        restoreDialog_->exec();
    };
    hooks.showRebootWindow = [this] {
        if (!rebootWindow_)
            rebootWindow_ = new restore::RebootWindow(this);
        rebootWindow_->show();
    };
    hooks.exitWindows = [this](unsigned flags, unsigned reserved) {
        const bool restarting = hooks_.exitWindows ? hooks_.exitWindows(flags, reserved) : false;
        if (restarting) {
            restartSeen_ = true;
            QTimer::singleShot(hooks_.shutdownDelay, this, &MainWindow::closeForShutdown);
        }
        return restarting;
    };
    return hooks;
}

// The Restore button restores the line the Restore tab shows highlighted,
// as it reads now, whatever another tab chose since.
void MainWindow::restoreClicked()
{
    if (operationRunning() || restartRequested())
        return;
    const int row = highlightedRow(restoreTab_->restoreSlotList);
    if (row >= 0)
        catalogue_.clickRestoreList(row);
    else
        catalogue_.clearRestoreChoice();
    runOperation(restoreBusy_, [this] { restore_.RestoreRequest(); });
}

// Delete deletes the line the Tools tab shows highlighted.
void MainWindow::deleteClicked()
{
    if (operationRunning() || restartRequested())
        return;
    const int row = highlightedRow(toolsTab_->deleteSlotList);
    if (row < 0) {
        toolsTab_->deleteButton->setEnabled(false);
        return;
    }
    catalogue_.chooseForDelete(row);
    catalogue_.deleteConfiguration();
}

void MainWindow::closeForShutdown()
{
    if (ended_)
        return;
    if (restoreDialog_->isVisible())
        restoreDialog_->done(QDialog::Rejected);
    if (rebootWindow_)
        rebootWindow_->close();
    close();
}

// Save writes into the slot whose option button the Save tab shows chosen,
// whatever line the Restore tab took since.
void MainWindow::saveClicked()
{
    if (operationRunning() || restartRequested())
        return;
    for (std::size_t k = 0; k < saveTab_->configurationOptions.size(); ++k) {
        if (saveTab_->configurationOptions[k]->isChecked())
            catalogue_.selectSlot(static_cast<int>(k));
    }
    runOperation(saveBusy_, [this] { save_.run(saveTab_->descriptionEdit->text().toStdString()); });
}

void MainWindow::runOperation(bool& flag, const std::function<void()>& work)
{
    const bool outermost = !flag;
    flag = true;
    applyControlLocks();
    work();
    if (!outermost)
        return;
    flag = false;
    applyControlLocks();
    if (closePending_ && !operationRunning()) {
        closePending_ = false;
        close();
    }
}

bool MainWindow::operationRunning() const { return saveBusy_ || restoreBusy_ || save_.running() || restore_.running(); }

bool MainWindow::restartRequested() const { return restartSeen_ || processAskedForRestart(restore_); }

bool MainWindow::exitsHeld() const { return restoreBusy_ || restore_.running(); }

void MainWindow::applyControlLocks()
{
    const bool locked = operationRunning() || restartRequested();
    for (QWidget* control : std::initializer_list<QWidget*> {restoreTab_->restoreSlotList, restoreTab_->restoreButton,
                                                             toolsTab_->deleteSlotList})
        control->setEnabled(!locked);
    for (QRadioButton* option : saveTab_->configurationOptions)
        option->setEnabled(!locked);
    saveTab_->saveButton->setEnabled(!locked && !saveTab_->descriptionEdit->text().isEmpty());
    toolsTab_->deleteButton->setEnabled(!locked && catalogue_.view().deleteEnabled);

    const bool held = exitsHeld();
    saveTab_->saveExitButton->setEnabled(saveExitWanted_ && !held);
    restoreTab_->restoreExitButton->setEnabled(restoreExitWanted_ && !held);
    infoTab_->infoExitButton->setEnabled(!held);
    toolsTab_->toolsExitButton->setEnabled(!held);
}

void MainWindow::setStatusText(const std::string& text) { setStatusText(qt(text)); }

void MainWindow::setSaveExitEnabled(bool enabled)
{
    saveExitWanted_ = enabled;
    saveTab_->saveExitButton->setEnabled(enabled && !exitsHeld());
}

void MainWindow::setRestoreExitEnabled(bool enabled)
{
    restoreExitWanted_ = enabled;
    restoreTab_->restoreExitButton->setEnabled(enabled && !exitsHeld());
}

void MainWindow::setHourglass(bool on)
{
    if (on == hourglass_)
        return;
    hourglass_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MainWindow::setProgress1(double value)
{
    progress1_ = value;
    saveTab_->saveProgress->setValue(static_cast<int>(value));
    saveTab_->saveProgress->repaint(); // also while no events are handled
}

void MainWindow::setProgress2(double value)
{
    progress2_ = value;
    restoreTab_->restoreProgress->setValue(static_cast<int>(value));
    restoreTab_->restoreProgress->repaint();
}

platform::DWORD MainWindow::Shell32Bit(const std::string& jobToDo) { return archivers_.Shell32Bit(jobToDo); }

void MainWindow::ResetBusyDisplay()
{
    setSaveExitEnabled(true);
    setRestoreExitEnabled(true);
    setHourglass(false);
    setProgress1(0);
    setProgress2(0);
}

void MainWindow::focusDescription() { saveTab_->descriptionEdit->setFocus(); }

} // namespace vantrel::mainwindow
