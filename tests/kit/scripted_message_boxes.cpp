/*
 * Each request is recorded in asked_ and, when echoTo was called, written out with every CR shown
 * as '|'. It is then answered by the first rule that applies: under QuestionsOnly an OK-only box
 * is acknowledged, otherwise the next scripted answer is used, then Yes for a question under
 * Unscripted::Yes, and otherwise services::defaultAnswer. PrintTo shows a request with each CR as
 * <CR>.
 */
#include "kit/scripted_message_boxes.h"

#include <algorithm>
#include <string>

namespace vantrel::testing {

namespace {

bool isQuestion(services::MessageButtons buttons)
{
    return buttons == services::MessageButtons::YesNo || buttons == services::MessageButtons::YesNoCancel;
}

} // namespace

ScriptedMessageBoxes::ScriptedMessageBoxes(Unscripted unscripted, Scripted scripted)
    : unscripted_(unscripted)
    , scripted_(scripted)
{
}

services::MessageAnswer ScriptedMessageBoxes::show(const services::MessageBoxRequest& request)
{
    asked_.push_back(request);
    if (echo_ != nullptr) {
        std::string text = request.text;
        std::replace(text.begin(), text.end(), services::CR, '|');
        *echo_ << "box: " << text << std::endl;
    }
    // This return comes before the script is read, so scripted answers are kept for the questions
    // that follow.
    if (scripted_ == Scripted::QuestionsOnly && request.buttons == services::MessageButtons::Ok)
        return services::MessageAnswer::Ok;
    if (!script_.empty()) {
        const auto answer = script_.front();
        script_.pop_front();
        return answer;
    }
    if (unscripted_ == Unscripted::Yes && isQuestion(request.buttons))
        return services::MessageAnswer::Yes;
    return services::defaultAnswer(request);
}

} // namespace vantrel::testing

namespace vantrel::services {

void PrintTo(const MessageBoxRequest& request, std::ostream* out)
{
    std::string text;
    for (const char c : request.text)
        text += c == CR ? std::string("<CR>") : std::string(1, c);
    *out << "{\"" << text << "\", " << toString(request.buttons) << ", " << toString(request.icon) << ", default "
         << toString(request.defaultButton) << ", title \"" << request.title << "\"}";
}

} // namespace vantrel::services
