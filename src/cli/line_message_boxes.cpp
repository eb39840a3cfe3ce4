/*
 * Turns the program's message boxes and its file dialog into lines on the error stream and answers
 * them at once, with nobody to ask. boxLines renders a box and onlyTells lets an OK box pass as
 * answered. show answers every other box Yes when --yes covers its identifier, and otherwise with
 * stoppingAnswer, noting declined so that the command can fail. The open dialog returns no file
 * and notes the same.
 */
#include "cli/line_message_boxes.h"

#include "cli/inspect_text.h"

namespace vantrel::cli {

using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;

namespace {

// Blanks at the end include newlines, but blanks at the start do not. A text made only of blanks
// becomes empty.
std::string trimmed(std::string text)
{
    const auto end = text.find_last_not_of(" \t\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    const auto begin = text.find_first_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin);
}

} // namespace

std::string boxLines(const MessageBoxRequest& request)
{
    std::string title = trimmed(request.title);
    // Boxes carry names and descriptions from files: what a terminal would
    // take as a command is shown escaped.
    std::string lines = printable(title.empty() ? std::string(services::kProgramTitle) : title) + ":";
    bool first = true;
    std::size_t start = 0;
    // The <= lets a text that ends in CR give a last empty piece, which is skipped. A text
    // "A\r\rB" gives "Title: A", then "B" indented on its own line, because the empty piece
    // between the two CRs is left out.
    while (start <= request.text.size()) {
        const auto end = request.text.find(services::CR, start);
        const std::string line
            = trimmed(request.text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!line.empty()) {
            lines += (first ? " " : "\n  ") + printable(line);
            first = false;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

MessageAnswer stoppingAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return MessageAnswer::Ok;
    case MessageButtons::AbortRetryIgnore: return MessageAnswer::Abort;
    case MessageButtons::YesNo: return MessageAnswer::No;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
    case MessageButtons::RetryCancel: return MessageAnswer::Cancel;
    }
    return MessageAnswer::Cancel;
}

bool onlyTells(const MessageBoxRequest& request) { return request.buttons == MessageButtons::Ok; }

MessageAnswer LineMessageBoxes::show(const MessageBoxRequest& request)
{
    err_ << boxLines(request) << '\n';
    if (onlyTells(request))
        return MessageAnswer::Ok;
    // declined_ is set for every question not answered Yes, even for one that --yes could have
    // answered.
    const bool mayAnswer = mayAnswer_.contains(request.id);
    if (mayAnswer && yes_) {
        err_ << "  answered Yes (--yes)\n";
        return MessageAnswer::Yes;
    }
    const MessageAnswer answer = stoppingAnswer(request.buttons);
    err_ << "  answered " << services::toString(answer) << (mayAnswer ? " (--yes answers Yes)" : "") << '\n';
    declined_ = true;
    return answer;
}

std::string CancelledFileDialog::showOpen(const services::FileOpenRequest& request)
{
    err_ << (request.title.empty() ? std::string("Open") : request.title) << ": no file can be chosen here\n";
    declined_ = true;
    return {};
}

} // namespace vantrel::cli
