#pragma once

#include <QDialog>
#include <filesystem>

namespace vantrel::mainwindow {

// "Readme": the news file of the release, Readme.txt from the program
// folder, read when the window is made. The main window shows it with
// exec(); Close ends it.
class ReadmeWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kReadmeFile = "Readme.txt";

    // Outer size of the form and its controls, in twips.
    static constexpr int kFormWidth = 6765;
    // The design's 6180 put the Close button (at 5760, 375 high) below the
    // window's edge; the window is as tall as the button needs, with the
    // margin the other forms keep.
    static constexpr int kFormHeight = 6630;
    static constexpr int kTextLeft = 120, kTextTop = 120, kTextWidth = 6495, kTextHeight = 5415;
    static constexpr int kCloseLeft = 5520, kCloseTop = 5760, kCloseWidth = 1095, kCloseHeight = 375;

    explicit ReadmeWindow(const std::filesystem::path& programFolder, QWidget* parent = nullptr);

protected:
    // Centres the window on the screen, frame included, each time it shows.
    void showEvent(QShowEvent* event) override;
};

} // namespace vantrel::mainwindow
