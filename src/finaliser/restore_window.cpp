#include "finaliser/restore_window.h"

#include "finaliser/twips.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

// The pictures live in this library, a static one: register them before the
// first window needs them.
static void registerFinaliserImages()
{
    Q_INIT_RESOURCE(finaliser);
}

namespace vantrel::finaliser {

namespace {

const QColor kButtonFace(0xC0, 0xC0, 0xC0);
// Windows 95's menu colour, the background of Picture1.
const QColor kMenuColour(0xC0, 0xC0, 0xC0);
const QColor kWindowText(0x00, 0x00, 0x00);

QRect twipsRect(int x, int y, int width, int height) { return {px(x), px(y), px(width), px(height)}; }

// Top-left of a window of outer size `outer` in the middle of its screen,
// frame included, as Windows places a centred form.
void centreOnScreen(QWidget* window, QSize outer)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->geometry();
    window->move(area.left() + area.width() / 2 - outer.width() / 2,
                 area.top() + area.height() / 2 - outer.height() / 2);
}

} // namespace

Restore::Restore(std::function<void()> quit, int noticeMilliseconds, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , picture_(new QLabel(this))
    , label_(new QLabel(this))
    , timer_(new QTimer(this))
    , quit_(std::move(quit))
{
    registerFinaliserImages();
    const QPixmap productIcon(QStringLiteral(":/images/vantrel_32.png"));

    setObjectName(QStringLiteral("Restore"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setWindowIcon(QIcon(productIcon));
    setFixedSize(px(kOuterWidth) - kFrameWidth, px(kOuterHeight) - kFrameHeight);

    picture_->setObjectName(QStringLiteral("Picture1"));
    picture_->setFrameShape(QFrame::NoFrame);
    picture_->setPixmap(productIcon);
    // Sized to its picture: the design's 480 x 480 twips is the icon's 32 x 32.
    picture_->setGeometry(QRect(QPoint(px(225), px(180)), productIcon.size()));
    QPalette picturePalette = picture_->palette();
    picturePalette.setColor(QPalette::Window, kMenuColour);
    picturePalette.setColor(QPalette::WindowText, kWindowText);
    picture_->setPalette(picturePalette);
    picture_->setAutoFillBackground(true);

    label_->setObjectName(QStringLiteral("Label1"));
    label_->setGeometry(twipsRect(1140, 195, 3015, 495));
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setWordWrap(true);
    label_->setText(QStringLiteral("Vantrel is finalizing the restore process. Please wait a moment."));

    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(noticeMilliseconds);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        close();
        if (quit_)
            quit_();
    });
}

Finalized Restore::load(platform::FileSystem& files, platform::DirectorySearch& search,
                        std::string_view programDirectory)
{
    centreOnScreen(this, QSize(px(kOuterWidth), px(kOuterHeight)));
    const Finalized result = FinalizeRestore(files, search, programDirectory, [this] { show(); });
    if (result == Finalized::NoticeShown)
        timer_->start();
    return result;
}

QFont dialogFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(8);
    return font;
}

void applyWindows95Look(QApplication& application)
{
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(style);
    QApplication::setFont(dialogFont());

    QPalette palette;
    palette.setColor(QPalette::Window, kButtonFace);
    palette.setColor(QPalette::Button, kButtonFace);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, kWindowText);
    palette.setColor(QPalette::ButtonText, kWindowText);
    palette.setColor(QPalette::Text, kWindowText);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, QColor(0xDF, 0xDF, 0xDF));
    palette.setColor(QPalette::Mid, QColor(0xA0, 0xA0, 0xA0));
    palette.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0x80));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(palette);
    application.setApplicationName(QStringLiteral("Vantrel"));
}

} // namespace vantrel::finaliser
