#pragma once

// How a person carries the keyboard focus around the main window's tabs,
// for the widget tests and the model-based test alike.
#include <optional>
#include <ostream>
#include <string>

class QListWidget;

namespace vantrel::mainwindow {
class MainWindow;
}

namespace vantrel::testing {

// How the focus reaches another tab.
enum class FocusMove {
    TabKey,   // Tab to the tab bar, the arrow keys to the tab, Tab into the page
    CtrlTab,  // Ctrl+Tab (Ctrl+Shift+Tab back) from where the focus is
    TabClick, // a mouse click on the tab
};

std::string nameOf(FocusMove move);
void PrintTo(FocusMove move, std::ostream* out);

inline constexpr int kSaveTab = 0;
inline constexpr int kRestoreTab = 1;
inline constexpr int kToolsTab = 3;

// Each gives what went wrong, nothing when the focus got where it should.

// Makes the window the active one, as the user's click on it does.
std::optional<std::string> activate(mainwindow::MainWindow& window);

// Tab `index` shown, the focus carried there as `move` does: where the
// focus was in the page left, the new page's first control takes it.
std::optional<std::string> goToTab(mainwindow::MainWindow& window, int index, FocusMove move);

// The focus carried by `move` into the slot list of tab `index` (the
// Restore or the Tools tab), pressing Tab once more where the tab change
// alone leaves it elsewhere. No line is clicked.
std::optional<std::string> focusSlotList(mainwindow::MainWindow& window, int index, FocusMove move);

// A mouse click on tab `index`, and on line `row` of a list.
void clickTab(mainwindow::MainWindow& window, int index);
void clickLine(QListWidget* list, int row);

} // namespace vantrel::testing
