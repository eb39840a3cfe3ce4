#pragma once

#include "mainwindow/help_file.h"
#include "services/help_service.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

class QPushButton;
class QTextBrowser;
class QUrl;

namespace vantrel::mainwindow {

// "Vantrel Help": one topic of the help file at a time, its links followed
// in place, with Contents, Back and Close. Not modal.
class HelpWindow : public QDialog {
    Q_OBJECT

public:
    // Reads the help file now. A file that cannot be read or parsed leaves
    // one line saying so where the topics would be.
    explicit HelpWindow(const std::filesystem::path& helpFile, QWidget* parent = nullptr);

    // Topic 0 and topics the file lacks show the contents.
    void showTopic(int topic);

    // The topic on show; -1 while the file did not load.
    int currentTopic() const { return current_; }
    // The line shown in place of the topics; empty when the file loaded.
    const QString& problem() const { return problem_; }

private:
    void display(int topic);
    void openLink(const QUrl& url);
    void goBack();
    void updateButtons();

    std::optional<HelpFile> file_;
    QString problem_;
    int current_ = -1;
    std::vector<int> history_; // topics left by a link or Contents, for Back

    QTextBrowser* browser_ = nullptr;
    QPushButton* contentsButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
};

// The help service of the program: one help window, made at the first
// request from vantrel.HLP in the program folder and raised for each one
// after that.
class QtHelpService final : public services::HelpService {
public:
    explicit QtHelpService(std::filesystem::path programFolder, QWidget* parent = nullptr);
    ~QtHelpService() override;
    QtHelpService(const QtHelpService&) = delete;
    QtHelpService& operator=(const QtHelpService&) = delete;

    void showTopic(int topic) override;

    // Null until the first request.
    HelpWindow* window() const { return window_; }

private:
    std::filesystem::path helpFile_;
    QPointer<QWidget> parent_;
    QPointer<HelpWindow> window_;
};

} // namespace vantrel::mainwindow
