#pragma once

#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace vantrel::mainwindow {

// Controls as the forms declare them: object name, caption, tool tip and
// place in twips relative to the parent (a tab page's controls are placed
// relative to the tab control; see TabPage).
struct Place {
    int x;
    int y;
    int width;
    int height;
};

// The row of buttons at the foot of every tab.
inline constexpr int kButtonRowY = 4440;
inline constexpr Place buttonAt(int x, int width = 975) { return {x, kButtonRowY, width, 375}; }

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QString& toolTip, Place place);
QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& text, const QString& toolTip, Place place);
QRadioButton* makeOptionButton(QWidget* parent, const char* name, const QString& text, const QString& toolTip,
                               Place place);
QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& title, Place place);
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, Place place);
QListWidget* makeList(QWidget* parent, const char* name, const QString& toolTip, Place place);
QProgressBar* makeProgressBar(QWidget* parent, const char* name, int maximum, Place place);

} // namespace vantrel::mainwindow
