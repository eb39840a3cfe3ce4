/*
 * Builds the fixed-size "Reboot" tool window, with a picture and one line of text laid out in
 * twips, and centres it each time it shows.
 */
#include "restore/reboot_window.h"

#include "look/screen_centre.h"
#include "look/twips.h"

#include <QLabel>
#include <QPixmap>

// The resources of a static library are only linked in when named.
static void initRestoreResources() { Q_INIT_RESOURCE(restore); }

namespace vantrel::restore {

using look::centreOnScreen;
using look::px;
using look::setTwipsGeometry;

RebootWindow::RebootWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    // Registers the restore image resources before the pixmap below is loaded from them.
    initRestoreResources();
    setObjectName(QStringLiteral("Reboot"));
    setWindowTitle(QStringLiteral("Reboot"));
    // The client area is the form's outer size less the tool-frame sizes.
    setFixedSize(px(kFormWidth) - kToolFrameWidth, px(kFormHeight) - kToolFrameHeight);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setFrameShape(QFrame::NoFrame);
    const QPixmap icon(QStringLiteral(":/restore_images/reboot_32.png"));
    picture->setPixmap(icon);
    // Sized to its picture, as the picture box's AutoSize makes it.
    picture->setGeometry(QRect(QPoint(px(480), px(240)), icon.size()));

    auto* label = new QLabel(QStringLiteral("System is rebooting now !"), this);
    label->setObjectName(QStringLiteral("Label1"));
    setTwipsGeometry(label, 1680, 360, 2415, 255);
}

void RebootWindow::showEvent(QShowEvent* event)
{
    // Centred by the outer size, so the frame counts as well.
    centreOnScreen(this, QSize(px(kFormWidth), px(kFormHeight)));
    QWidget::showEvent(event);
}

} // namespace vantrel::restore
