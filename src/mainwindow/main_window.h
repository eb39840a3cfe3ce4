#pragma once

#include "backup/save_process.h"
#include "mainwindow/window_archiver_runner.h"
#include "restore/restore_process.h"
#include "services/busy_display.h"
#include "startup/system_info.h"

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QStatusBar;
class QTabWidget;

namespace vantrel::catalogue {
class Catalogue;
}
namespace vantrel::services {
class HelpService;
struct ProgramServices;
} // namespace vantrel::services

namespace vantrel::restore {
class RebootWindow;
class RestoreDialog;
} // namespace vantrel::restore

namespace vantrel::mainwindow {

class DescriptionLimit;
class InfoTab;
class OptionsTab;
class RestoreTab;
class SaveTab;
class ToolsTab;

// What the main window needs from the program around it.
struct MainWindowHooks {
    // The folder of the program on the host, which holds Readme.txt.
    std::filesystem::path programFolder;
    // The DOS form of a host path, for files dropped from the desktop.
    std::function<std::string(const std::filesystem::path&)> dosPathOf;
    // Ends the program at once: no window closes, no further event runs.
    std::function<void()> terminate;
    // Called once the main window has been closed (and the settings written).
    std::function<void()> closed;
    // Asks Windows to restart (ExitWindowsEx); true when it will.
    restore::ExitWindowsFunction exitWindows = platform::ExitWindowsEx;
    // How long the Reboot window shows before Windows closes the program.
    std::chrono::milliseconds shutdownDelay {2000};
    // The restore's pauses that only pace its progress display; unset, it
    // sleeps through them.
    std::function<void(std::chrono::microseconds)> restorePause;
};

// Form1, the main window: the five tabs, the status bar, the help topics
// and status texts that follow the tab, and the ways the program ends.
class MainWindow : public QWidget,
                   public services::ProgressDisplay,
                   public services::ArchiverRunner,
                   public services::ProgramEnd {
    Q_OBJECT
public:
    static constexpr int kOuterWidthTwips = 5130;
    static constexpr int kOuterHeightTwips = 5970;

    MainWindow(services::ProgramServices& services, catalogue::Catalogue& catalogue, services::HelpService& help,
               MainWindowHooks hooks, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Loading the main window: centres it, makes the program directory
    // current, shows the first status text and runs the start-up checks.
    // False when the program has to end (a missing archiver).
    bool load();

    // Ends the program at once, without writing the settings file.
    void TermProg() override;

    int helpTopic() const { return helpTopic_; }
    QString statusText() const;
    void setStatusText(const QString& text);

    // What the save and the restore drive of the window.
    void setStatusText(const std::string& text) override;
    void setSaveExitEnabled(bool enabled) override;
    void setRestoreExitEnabled(bool enabled) override;
    void setHourglass(bool on) override;
    double progress1() const override { return progress1_; }
    void setProgress1(double value) override;
    double progress2() const override { return progress2_; }
    void setProgress2(double value) override;
    // The archivers, by the window's runner.
    platform::DWORD Shell32Bit(const std::string& jobToDo) override;
    void ResetBusyDisplay() override;
    void focusDescription() override;

    backup::SaveProcess& saveProcess() { return save_; }
    restore::RestoreProcess& restoreProcess() { return restore_; }
    restore::RebootWindow* rebootWindow() const { return rebootWindow_; }
    const startup::SystemInfo& systemInfo() const { return systemInfo_; }

    QTabWidget* tabs() const { return tabs_; }
    SaveTab* saveTab() const { return saveTab_; }
    RestoreTab* restoreTab() const { return restoreTab_; }
    OptionsTab* optionsTab() const { return optionsTab_; }
    ToolsTab* toolsTab() const { return toolsTab_; }
    InfoTab* infoTab() const { return infoTab_; }
    restore::RestoreDialog* restoreDialog() const { return restoreDialog_; }

    // Shows the catalogue's state: slot lists, descriptions, item check
    // boxes, user file list and the restore dialog's selection.
    void showCatalogue();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void connectControls();
    void tabChanged(int index);
    void showTabHelpAndStatus(int index);
    void chooseSlot(int k);
    void descriptionChanged(const QString& text);
    void itemChanged(int number);
    // The user file list's selection changed, by the user or by a refresh.
    void userSelectionChanged();
    void removeClicked();
    // A click on a line of the Restore tab's or the Tools tab's slot list,
    // by mouse (also on the line already highlighted), keyboard or screen
    // reader; -1 when no line is highlighted any more.
    void restoreLineClicked(int row);
    void deleteLineClicked(int row);
    void deleteClicked();
    void exitClicked();
    void saveSettingsClicked();
    void readmeClicked();
    void supportClicked();
    void showHelp();
    void pressDefaultButton();
    void checkDeactivation();
    // Writes the settings file for the close box, "Save settings" and the
    // tab question; a failure is shown instead of being lost. True when
    // the file was written.
    bool writeSettingsShowingFailure();
    void saveClicked();
    void restoreClicked();
    restore::RestoreHooks restoreHooks();
    // Windows closes every window of the program as it shuts down: the main
    // window's close writes the settings (and the restore marker) again.
    void closeForShutdown();
    // Runs a save or a restore request with the controls held as they must
    // be meanwhile; a close asked for during it happens once it is over.
    void runOperation(bool& flag, const std::function<void()>& work);
    // A save or a restore is under way (its dialog included).
    bool operationRunning() const;
    // Windows has been asked to restart after a restore: no second restore
    // or save may start beside the Reboot window.
    bool restartRequested() const;
    // While a restore runs the program must not end half-way.
    bool exitsHeld() const;
    // The controls that start an operation, delete a configuration, choose a
    // slot or end the program, as the running operation and the restart
    // allow; the Exit buttons otherwise as the save and the restore left them.
    void applyControlLocks();

    services::ProgramServices& services_;
    catalogue::Catalogue& catalogue_;
    services::HelpService& help_;
    MainWindowHooks hooks_;
    startup::SystemInfo systemInfo_;

    QTabWidget* tabs_ = nullptr;
    SaveTab* saveTab_ = nullptr;
    RestoreTab* restoreTab_ = nullptr;
    OptionsTab* optionsTab_ = nullptr;
    ToolsTab* toolsTab_ = nullptr;
    InfoTab* infoTab_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    restore::RestoreDialog* restoreDialog_ = nullptr;
    DescriptionLimit* descriptionLimit_ = nullptr;

    WindowArchiverRunner archivers_;
    backup::SaveProcess save_;
    restore::RestoreProcess restore_;
    restore::RebootWindow* rebootWindow_ = nullptr; // made at the first restart, a child of this window
    double progress1_ = 0;
    double progress2_ = 0;
    bool hourglass_ = false;

    int helpTopic_ = 0;
    bool saveIsDefault_ = false;
    bool showing_ = false;  // the window itself is changing its controls
    bool removing_ = false; // Remove: the removed entry's twin is not chosen instead

    bool saveBusy_ = false;
    bool restoreBusy_ = false;
    bool closePending_ = false; // the close box was used during an operation
    bool ended_ = false;        // closed, the settings written
    bool restartSeen_ = false;  // Windows accepted the restart
    // The Exit buttons of the Save and Restore tabs as the save and the
    // restore set them; shown disabled as well while a restore runs.
    bool saveExitWanted_ = true;
    bool restoreExitWanted_ = true;
};

} // namespace vantrel::mainwindow
