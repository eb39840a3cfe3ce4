#pragma once

#include <QWidget>

namespace vantrel::restore {

// "Reboot": the note that the machine restarts now. The restore shows it
// without waiting and leaves it up until Windows closes the program. A
// fixed tool window: no minimise or maximise box, not in the task bar.
class RebootWindow : public QWidget {
    Q_OBJECT

public:
    // Outer size of the form, frame included, in twips.
    static constexpr int kFormWidth = 5370;
    static constexpr int kFormHeight = 1005;

    // A tool window's frame on Windows 95: a 3-pixel border on each side and
    // the small 15-pixel caption, so the client is the outer size less these.
    static constexpr int kToolFrameWidth = 6;
    static constexpr int kToolFrameHeight = 21;

    explicit RebootWindow(QWidget* parent = nullptr);

protected:
    // Centres the window on the screen, frame included, each time it shows.
    void showEvent(QShowEvent* event) override;
};

} // namespace vantrel::restore
