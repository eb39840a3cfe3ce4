#pragma once

#include "finaliser/finalize_restore.h"

#include <QWidget>
#include <functional>
#include <ostream>
#include <string_view>

class QLabel;
class QTimer;

namespace vantrel::platform {
class DirectorySearch;
class FileSystem;
class Machine;
} // namespace vantrel::platform

namespace vantrel::finaliser {

// Restore, kestrun's only window: a small notice with a caption and no
// control box, so nobody can close it while the cleanup runs. It is loaded
// hidden; the cleanup shows it when there is a restore to finish, and its
// timer ends the program once the notice has been up long enough.
class Restore : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoticeMilliseconds = 6000;
    // The design's 930 twips left the icon (at 180, 480 high) and the second
    // line of the notice below the window's edge; the window is as tall as
    // they need, with the same margin below as above.
    static constexpr int kOuterWidth = 4680;
    static constexpr int kOuterHeight = 1215;

    // `quit` ends the program; Timer1 calls it. Tests pass a short notice.
    explicit Restore(std::function<void()> quit, int noticeMilliseconds = kNoticeMilliseconds,
                     QWidget* parent = nullptr);

    // Form_Load: centres the window and runs FinalizeRestore in the program
    // directory; when that shows the notice, Timer1 starts. What the cleanup
    // refuses goes to `log`.
    Finalized load(platform::FileSystem& files, platform::DirectorySearch& search, const platform::Machine& machine,
                   std::string_view programDirectory, std::ostream& log);

private:
    QLabel* productIcon_; // Picture1
    QLabel* noticeLabel_; // Label1
    QTimer* closeTimer_;  // Timer1
    std::function<void()> quit_;
};

} // namespace vantrel::finaliser
