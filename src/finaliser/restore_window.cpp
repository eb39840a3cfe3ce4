/*
 * Shows a small notice while the restore cleanup runs. load centres the still-hidden window and
 * passes FinalizeRestore a callback that shows it. Only a NoticeShown result starts the one-shot
 * timer, whose timeout closes the window and calls the quit function.
 */
#include "finaliser/restore_window.h"

#include "look/screen_centre.h"
#include "look/twips.h"

#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTimer>

// The pictures live in this library, a static one: register them before the
// first window needs them.
static void registerFinaliserImages() { Q_INIT_RESOURCE(finaliser); }

namespace vantrel::finaliser {

namespace {

using look::centreOnScreen;
using look::kFrameHeight;
using look::kFrameWidth;
using look::px;
using look::twipsRect;

// Windows 95's menu colour, the background of Picture1.
const QColor kMenuColour(0xC0, 0xC0, 0xC0);
const QColor kWindowText(0x00, 0x00, 0x00);

} // namespace

// The flags give a title bar without the system buttons, which CustomizeWindowHint leaves off.
Restore::Restore(std::function<void()> quit, int noticeMilliseconds, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , productIcon_(new QLabel(this))
    , noticeLabel_(new QLabel(this))
    , closeTimer_(new QTimer(this))
    , quit_(std::move(quit))
{
    // Registration comes before the pixmap is built; otherwise the resource path does not resolve
    // and the icon is empty.
    registerFinaliserImages();
    const QPixmap productIcon(QStringLiteral(":/images/vantrel_32.png"));

    setObjectName(QStringLiteral("Restore"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setWindowIcon(QIcon(productIcon));
    // The client size is the design's outer size less the frame: px(4680) = 312, less 6 gives 306;
    // px(1215) = 81, less 25 gives 56.
    setFixedSize(px(kOuterWidth) - kFrameWidth, px(kOuterHeight) - kFrameHeight);

    productIcon_->setObjectName(QStringLiteral("Picture1"));
    productIcon_->setFrameShape(QFrame::NoFrame);
    productIcon_->setPixmap(productIcon);
    // Sized to its picture: the design's 480 x 480 twips is the icon's 32 x 32.
    productIcon_->setGeometry(QRect(QPoint(px(225), px(180)), productIcon.size()));
    QPalette picturePalette = productIcon_->palette();
    picturePalette.setColor(QPalette::Window, kMenuColour);
    picturePalette.setColor(QPalette::WindowText, kWindowText);
    productIcon_->setPalette(picturePalette);
    // Without auto-fill the label does not paint the grey Window colour behind the icon.
    productIcon_->setAutoFillBackground(true);

    noticeLabel_->setObjectName(QStringLiteral("Label1"));
    noticeLabel_->setGeometry(twipsRect(1140, 195, 3015, 495));
    noticeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noticeLabel_->setWordWrap(true);
    noticeLabel_->setText(QStringLiteral("Vantrel is finalizing the restore process. Please wait a moment."));

    closeTimer_->setObjectName(QStringLiteral("Timer1"));
    closeTimer_->setInterval(noticeMilliseconds);
    closeTimer_->setSingleShot(true);
    // Closing first hides the notice; an empty quit function is skipped, which leaves the program
    // running.
    connect(closeTimer_, &QTimer::timeout, this, [this] {
        close();
        if (quit_)
            quit_();
    });
}

Finalized Restore::load(platform::FileSystem& files, platform::DirectorySearch& search,
                        const platform::Machine& machine, std::string_view programDirectory, std::ostream& log)
{
    centreOnScreen(this, QSize(px(kOuterWidth), px(kOuterHeight)));
    const Finalized result = FinalizeRestore(
        files, search, machine, programDirectory, [this] { show(); }, log);
    // Any other result leaves the window hidden and the timer stopped, so quit_ is not called from
    // here.
    if (result == Finalized::NoticeShown)
        closeTimer_->start();
    return result;
}

} // namespace vantrel::finaliser
