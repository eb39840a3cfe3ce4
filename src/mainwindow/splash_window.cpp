#include "mainwindow/splash_window.h"

#include "look/screen_centre.h"
#include "look/twips.h"

#include <QLabel>
#include <QPixmap>

// The pictures live in a static library: they are linked in when named.
static void initSplashResources() { Q_INIT_RESOURCE(images); }

namespace vantrel::mainwindow {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , picture_(new QLabel(this))
{
    initSplashResources();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setFixedSize(px(6030), px(4530));
    picture_->setObjectName(QStringLiteral("Image1"));
    picture_->setGeometry(rect());
    picture_->setPixmap(QPixmap(QStringLiteral(":/images/splash.png")));
    picture_->setAccessibleName(QStringLiteral("Vantrel 98"));

    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setInterval(kShowMilliseconds);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SplashWindow::timeUp);
}

void SplashWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    centreOnScreen(this, size());
    timer_.start();
}

} // namespace vantrel::mainwindow
