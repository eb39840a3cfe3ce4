/*
 * Drives the main window's tab switching and keyboard focus with simulated keys and clicks. Each
 * step returns nullopt on success or a text saying what failed. goToTab() reaches a tab in one of
 * three FocusMove ways, and focusSlotList() builds on it by tabbing to that tab's slot list.
 * activate() should come first, because key clicks need an active window with focus.
 */
#include "support/tab_focus.h"

#include "mainwindow/main_window.h"
#include "mainwindow/tab_pages.h"

#include <QApplication>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace vantrel::testing {

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

std::string nameOfWidget(const QWidget* widget)
{
    return widget == nullptr
             ? std::string("nothing")
             : widget->metaObject()->className() + std::string(" ") + widget->objectName().toStdString();
}

// Presses Tab until `target` has the focus.
bool tabTo(mainwindow::MainWindow& window, QWidget* target)
{
    // The 40-press limit makes a focus chain that never reaches `target` return false instead of
    // looping forever; with nothing focused, the key goes to the window.
    for (int i = 0; i < 40 && focused() != target; ++i)
        QTest::keyClick(focused() != nullptr ? focused() : &window, Qt::Key_Tab);
    return focused() == target;
}

QListWidget* slotList(mainwindow::MainWindow& window, int index)
{
    // Any index other than kRestoreTab gives the tools tab's delete list.
    return index == kRestoreTab ? window.restoreTab()->restoreSlotList : window.toolsTab()->deleteSlotList;
}

} // namespace

std::string nameOf(FocusMove move)
{
    switch (move) {
    case FocusMove::TabKey: return "TabKey";
    case FocusMove::CtrlTab: return "CtrlTab";
    case FocusMove::TabClick: return "TabClick";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

void PrintTo(FocusMove move, std::ostream* out) { *out << nameOf(move); }

std::optional<std::string> activate(mainwindow::MainWindow& window)
{
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window))
        return "the main window did not become active";
    return std::nullopt;
}

std::optional<std::string> goToTab(mainwindow::MainWindow& window, int index, FocusMove move)
{
    QTabWidget* tabs = window.tabs();
    QTabBar* bar = tabs->tabBar();
    switch (move) {
    case FocusMove::TabKey:
        if (!tabTo(window, bar))
            return "the Tab key does not reach the tab bar";
        // Each arrow key moves the current tab by one, so the loop stops at `index`; the Tab press
        // after it moves the focus from the bar into the page.
        while (bar->currentIndex() != index)
            QTest::keyClick(bar, bar->currentIndex() < index ? Qt::Key_Right : Qt::Key_Left);
        QTest::keyClick(bar, Qt::Key_Tab);
        break;
    case FocusMove::CtrlTab:
        // At most five presses; Ctrl+Shift+Tab goes backward when the target tab is to the left.
        for (int i = 0; i < 5 && tabs->currentIndex() != index; ++i) {
            const bool forward = tabs->currentIndex() < index;
            QTest::keyClick(focused() != nullptr ? focused() : &window, Qt::Key_Tab,
                            forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        }
        break;
    case FocusMove::TabClick: clickTab(window, index); break;
    }
    // One check covers all three moves, so a click that hit the wrong tab is reported too.
    if (tabs->currentIndex() != index)
        return nameOf(move) + " did not reach tab " + std::to_string(index) + " but "
             + std::to_string(tabs->currentIndex());
    return std::nullopt;
}

std::optional<std::string> focusSlotList(mainwindow::MainWindow& window, int index, FocusMove move)
{
    if (auto problem = goToTab(window, index, move))
        return problem;
    QListWidget* list = slotList(window, index);
    // Skips tabbing when switching tabs already put the focus on the list.
    if (focused() != list && !tabTo(window, list))
        return "the Tab key does not reach the slot list; the focus is on " + nameOfWidget(focused());
    return std::nullopt;
}

void clickTab(mainwindow::MainWindow& window, int index)
{
    QTabBar* bar = window.tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void clickLine(QListWidget* list, int row)
{
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

} // namespace vantrel::testing
