#pragma once

#include <QWidget>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolBar;

namespace vantrel::mainwindow {

// The pages of the main window's tab control SSTab2. The places of their
// own controls are given relative to the tab control, as the form has them;
// alignTo() moves those controls once the page's place in the tab control
// is known. Controls inside frames are placed relative to their frame.
// Members are named by their role; the comment beside each gives the
// control's name in the form, which stays its Qt object name (tests find
// controls by it).
class TabPage : public QWidget {
public:
    explicit TabPage(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }
    // Moves the page's own controls by the page's offset in the tab control.
    void alignTo(QPoint pageOffset);

private:
    bool aligned_ = false;
};

class SaveTab : public TabPage {
public:
    explicit SaveTab(QWidget* parent = nullptr);
    QGroupBox* saveFrame;                              // Frame1
    std::array<QRadioButton*, 5> configurationOptions; // Option1 to Option5
    QLabel* descriptionCaption;                        // Label1
    QLineEdit* descriptionEdit;                        // Text1
    QLabel* descriptionsLabel;                         // Label2
    QCheckBox* bootdiskCheck;                          // Check1
    QProgressBar* saveProgress;                        // ProgressBar1
    QPushButton* saveHelpButton;                       // Command3
    QPushButton* saveExitButton;                       // Command2
    QPushButton* saveButton;                           // Command1
};

class RestoreTab : public TabPage {
public:
    explicit RestoreTab(QWidget* parent = nullptr);
    QGroupBox* restoreFrame;        // Frame2
    QLabel* restoreListCaption;     // Label4
    QListWidget* restoreSlotList;   // List2
    QProgressBar* restoreProgress;  // ProgressBar2
    QPushButton* restoreHelpButton; // Command6
    QPushButton* restoreExitButton; // Command5
    QPushButton* restoreButton;     // Command4
};

class OptionsTab : public TabPage {
public:
    explicit OptionsTab(QWidget* parent = nullptr);
    QGroupBox* filesFrame;       // Frame7
    QGroupBox* systemFilesFrame; // Frame5
    QGroupBox* userFilesFrame;   // Frame8
    // The item check boxes (Check2 ...) by item number - 1.
    std::array<QCheckBox*, 13> itemChecks;
    QCheckBox* spareCheck;           // Check15, belongs to no item
    QListWidget* userFileList;       // List1
    QPushButton* addButton;          // Command11
    QPushButton* removeButton;       // Command12
    QPushButton* optionsHelpButton;  // Command15
    QPushButton* saveSettingsButton; // Command14
};

class ToolsTab : public TabPage {
public:
    explicit ToolsTab(QWidget* parent = nullptr);
    QGroupBox* deleteFrame;        // Frame6
    QLabel* deleteListCaption;     // Label19
    QListWidget* deleteSlotList;   // List3
    QPushButton* deleteButton;     // Command13
    QGroupBox* automaticSaveFrame; // Frame9
    QToolBar* automaticSaveBar;    // Toolbar1
    QPushButton* toolsHelpButton;  // Command16
    QPushButton* toolsExitButton;  // Command17
};

class InfoTab : public TabPage {
public:
    explicit InfoTab(QWidget* parent = nullptr);
    QLabel* programLogo;         // Picture2
    QLabel* companyLogo;         // Picture1
    QGroupBox* systemFrame;      // Frame3
    QLabel* osLabel;             // Label5
    QLabel* osVersionLabel;      // Label7
    QLabel* osSubVersionLabel;   // Label9
    QGroupBox* programFrame;     // Frame4
    QLabel* ownerLabel;          // Label17
    QLabel* companyLabel;        // Label15
    QLabel* notice;              // Label18
    QPushButton* infoHelpButton; // Command10
    QPushButton* readmeButton;   // Command9
    QPushButton* supportButton;  // Command8, hidden
    QPushButton* infoExitButton; // Command7
};

} // namespace vantrel::mainwindow
