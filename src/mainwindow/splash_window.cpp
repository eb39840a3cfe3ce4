#include "mainwindow/splash_window.h"

#include "look/screen_centre.h"
#include "look/twips.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>

// The pictures live in a static library: they are linked in when named.
static void initSplashResources() { Q_INIT_RESOURCE(images); }

namespace vantrel::mainwindow {

using look::centreOnScreen;
using look::fixedPitchFont;
using look::px;

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , splashPicture_(new QLabel(this))
{
    initSplashResources();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setFixedSize(px(6030), px(4530));
    splashPicture_->setObjectName(QStringLiteral("Image1"));
    splashPicture_->setGeometry(rect());
    splashPicture_->setPixmap(QPixmap(QStringLiteral(":/images/splash.png")));
    splashPicture_->setAccessibleName(QStringLiteral("Vantrel 98"));

    showTimer_.setObjectName(QStringLiteral("Timer1"));
    showTimer_.setInterval(kShowMilliseconds);
    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, &SplashWindow::timeUp);
}

void SplashWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    centreOnScreen(this, size());
    // While the picture shows, the font machinery loads and the main
    // window's fonts are matched, so that the window comes up without that
    // pause when the time is up. Queued ahead of the timer, so it comes
    // first however short the timer is.
    QTimer::singleShot(0, this, [] {
        for (const QFont& font : {QApplication::font(), fixedPitchFont()})
            QFontMetrics(font).horizontalAdvance(QStringLiteral("Configuration 1:"));
    });
    showTimer_.start();
}

} // namespace vantrel::mainwindow
