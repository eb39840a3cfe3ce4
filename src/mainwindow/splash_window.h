#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace vantrel::mainwindow {

// Form2, the splash window: no border, no caption, not in the task bar,
// filled by the splash picture. Its timer fires once, four seconds after
// it is shown; then the program closes it and goes on with the main window.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMilliseconds = 4000;

    explicit SplashWindow(QWidget* parent = nullptr);

    QTimer* timer() { return &showTimer_; }

Q_SIGNALS:
    void timeUp();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* splashPicture_; // Image1
    QTimer showTimer_;      // Timer1
};

} // namespace vantrel::mainwindow
