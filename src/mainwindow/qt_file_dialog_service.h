#pragma once

#include "mainwindow/qt_message_box_service.h"
#include "services/file_dialog.h"

#include <QFileDialog>
#include <QStringList>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vantrel::platform {
class Machine;
}
namespace vantrel::services {
class MessageBoxService;
}

namespace vantrel::mainwindow {

// The file-open dialog over the machine's drives only. It starts in the
// request's DOS folder, never shows a folder outside the drives (the way up
// ends at a drive's root, a link that leads off its drive is not followed),
// names its folders in DOS form ("C:\My Documents") and answers with the
// DOS path of the chosen file. A typed name is a DOS name: relative to the
// folder shown, "\..." from the drive's root, "D:..." on another drive.
class MachineFileDialog final : public QFileDialog {
    Q_OBJECT
public:
    MachineFileDialog(platform::Machine& machine, services::MessageBoxService& boxes,
                      const services::FileOpenRequest& request, QWidget* parent = nullptr);

    // The chosen file, e.g. "C:\My Documents\Todo.txt"; empty until OK.
    const std::string& chosenFile() const { return chosen_; }
    // The folder shown, in DOS form.
    std::string currentFolder() const;

    // "Look in:": the drives and the folders down to the one shown.
    QComboBox* lookIn() const { return lookIn_; }
    // "Open as read-only", shown when the request asks for it.
    QCheckBox* readOnly() const { return readOnly_; }
    QLineEdit* fileNameEdit() const;

public Q_SLOTS:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDosControls(bool readOnlyBox);
    void folderShown(const QString& hostFolder);
    void showLookIn(const std::string& dosFolder);
    void goToDosFolder(const std::string& dosFolder);
    // The host folder of a DOS folder on a drive; empty when it is none.
    QString hostFolderOf(const std::string& dosFolder) const;

    platform::Machine& machine_;
    services::MessageBoxService& boxes_;
    QString shownFolder_; // host path of the last folder on a drive
    std::string chosen_;
    QComboBox* lookIn_ = nullptr;
    QCheckBox* readOnly_ = nullptr;
    QWidget* openButton_ = nullptr;
    bool keepingOpenEnabled_ = false;
};

// Shows the file-open dialog over the machine's drives (MachineFileDialog).
class QtFileDialogService final : public services::FileDialogService {
public:
    // Messages of the dialog go to `boxes`.
    QtFileDialogService(platform::Machine& machine, services::MessageBoxService& boxes)
        : machine_(machine)
        , boxes_(boxes)
    {
    }
    explicit QtFileDialogService(platform::Machine& machine)
        : machine_(machine)
        , boxes_(ownBoxes_)
    {
    }

    std::string showOpen(const services::FileOpenRequest& request) override;

private:
    platform::Machine& machine_;
    QtMessageBoxService ownBoxes_;
    services::MessageBoxService& boxes_;
};

// "All Files (*.*)|*.*|INI Files (*.ini)|*.ini|" as Qt name filters that
// match as DOS does: "*.*" every name, letter case aside. The caption stays
// as the program gives it.
QStringList qtNameFilters(const std::string& filter);

} // namespace vantrel::mainwindow
