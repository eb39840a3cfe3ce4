#pragma once

#include "services/file_dialog.h"
#include "services/message_box.h"
#include "services/messages.h"

#include <ostream>
#include <set>
#include <string>

namespace vantrel::cli {

// The message boxes of a command: each box becomes lines on `err` (its
// title and text, a line for each carriage return) and is answered there and
// then. An OK box is answered OK. A question is answered Yes only when the
// command may answer it (with --yes, the questions it names by identifier);
// any other is answered with the button that stops what asked it, and the
// command then fails.
class LineMessageBoxes final : public services::MessageBoxService {
public:
    explicit LineMessageBoxes(std::ostream& err)
        : err_(err)
    {
    }

    // The questions the command may answer Yes, and whether it does (--yes
    // was given); the line of one it may answer but does not says how.
    void answerYes(std::set<services::MessageId> mayAnswer, bool yes)
    {
        mayAnswer_ = std::move(mayAnswer);
        yes_ = yes;
    }

    services::MessageAnswer show(const services::MessageBoxRequest& request) override;

    // A question was answered with the button that stops.
    bool declined() const { return declined_; }

private:
    std::ostream& err_;
    std::set<services::MessageId> mayAnswer_;
    bool yes_ = false;
    bool declined_ = false;
};

// The lines a box shows: "Title: first line", further lines indented, the
// blank ones and the blanks at line ends left out.
std::string boxLines(const services::MessageBoxRequest& request);

// The answer that stops whatever asked: No, Cancel or Abort; OK for a box
// that only tells.
services::MessageAnswer stoppingAnswer(services::MessageButtons buttons);

// Whether a box only tells (OK alone).
bool onlyTells(const services::MessageBoxRequest& request);

// The file dialog of a command: nobody can choose a file, so it is
// cancelled, and counted as a declined question.
class CancelledFileDialog final : public services::FileDialogService {
public:
    explicit CancelledFileDialog(std::ostream& err)
        : err_(err)
    {
    }
    std::string showOpen(const services::FileOpenRequest& request) override;
    bool declined() const { return declined_; }

private:
    std::ostream& err_;
    bool declined_ = false;
};

} // namespace vantrel::cli
