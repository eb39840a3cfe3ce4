/*
 * Moves a window so that its outer frame, given as a design size, sits centred on its screen.
 */
#include "look/screen_centre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vantrel::look {

void centreOnScreen(QWidget* window, QSize outer)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen to measure, the window keeps its position.
    if (screen == nullptr)
        return;
    const QRect area = screen->geometry();
    window->move(area.left() + area.width() / 2 - outer.width() / 2,
                 area.top() + area.height() / 2 - outer.height() / 2);
}

} // namespace vantrel::look
