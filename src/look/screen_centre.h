#pragma once

#include <QSize>

class QWidget;

namespace vantrel::look {

// Puts a window in the middle of its screen: top = half the screen height
// less half the window's outer height, left likewise. `outer` is the size
// the design gives, frame included.
void centreOnScreen(QWidget* window, QSize outer);

} // namespace vantrel::look
