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
    QGroupBox* frame1;
    std::array<QRadioButton*, 5> options;
    QLabel* label1;
    QLineEdit* text1;
    QLabel* label2;
    QCheckBox* check1;
    QProgressBar* progressBar1;
    QPushButton* command3; // Help
    QPushButton* command2; // Exit
    QPushButton* command1; // Save
};

class RestoreTab : public TabPage {
public:
    explicit RestoreTab(QWidget* parent = nullptr);
    QGroupBox* frame2;
    QLabel* label4;
    QListWidget* list2;
    QProgressBar* progressBar2;
    QPushButton* command6; // Help
    QPushButton* command5; // Exit
    QPushButton* command4; // Restore
};

class OptionsTab : public TabPage {
public:
    explicit OptionsTab(QWidget* parent = nullptr);
    QGroupBox* frame7;
    QGroupBox* frame5;
    QGroupBox* frame8;
    // The item check boxes by item number - 1.
    std::array<QCheckBox*, 13> items;
    QCheckBox* check15; // hidden, belongs to no item
    QListWidget* list1;
    QPushButton* command11; // Add...
    QPushButton* command12; // Remove
    QPushButton* command15; // Help
    QPushButton* command14; // Save settings
};

class ToolsTab : public TabPage {
public:
    explicit ToolsTab(QWidget* parent = nullptr);
    QGroupBox* frame6;
    QLabel* label19;
    QListWidget* list3;
    QPushButton* command13; // Delete
    QGroupBox* frame9;
    QToolBar* toolbar1;
    QPushButton* command16; // Help
    QPushButton* command17; // Exit
};

class InfoTab : public TabPage {
public:
    explicit InfoTab(QWidget* parent = nullptr);
    QLabel* picture2;
    QLabel* picture1;
    QGroupBox* frame3;
    QLabel* label5;  // OS
    QLabel* label7;  // OS version
    QLabel* label9;  // OS sub-version
    QGroupBox* frame4;
    QLabel* label17; // owner
    QLabel* label15; // company
    QLabel* notice;
    QPushButton* command10; // Help
    QPushButton* command9;  // Readme
    QPushButton* command8;  // Support, hidden
    QPushButton* command7;  // Exit
};

} // namespace vantrel::mainwindow
