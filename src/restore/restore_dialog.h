#pragma once

// Before any Qt header: CatalogueData has a member named like Qt's
// "slots" keyword macro.
#include "catalogue/catalogue.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace vantrel::services {
class HelpService;
}

namespace vantrel::restore {

// "Restore Settings" (RestoreReq): what a restore puts back. Its check boxes
// and user file list show the restore selection and hand the user's changes
// straight back to it; the restore process reads the selection after OK.
// The dialog lives as long as the main window and is only hidden and shown.
class RestoreDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kHelpTopic = 1099;

    RestoreDialog(catalogue::RestoreSelection& selection, services::HelpService& help, QWidget* parent = nullptr);

    // Puts the selection's values, enabled states and user files into the
    // controls (values 0, 1 and 2 for grey).
    void showSelection();

    // What the dialog does each time it is activated, which for this modal
    // dialog is each time it is shown: help topic 1099, and all user files
    // selected (or All and None disabled when there are none).
    void activated();

Q_SIGNALS:
    // Command1 "OK": the restore process takes over from here.
    void okClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void checkBoxChanged(int number);
    void listSelectionChanged();
    void selectAllFiles();
    void selectNoFiles();

    catalogue::RestoreSelection& selection_;
    services::HelpService& help_;
    int helpTopic_ = 0;    // what F1 shows: the contents until the first activation
    bool filling_ = false; // while showSelection shows the selection

    std::array<QCheckBox*, catalogue::kItemCount> itemChecks_ {};
    QListWidget* userFileList_ = nullptr; // List1
    QPushButton* allButton_ = nullptr;
    QPushButton* noneButton_ = nullptr;
    QLabel* allSelectedLabel_ = nullptr;
};

} // namespace vantrel::restore
