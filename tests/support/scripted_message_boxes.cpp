/*
 * Answers message boxes in first-in, first-out order from a script, falling back to each request's
 * default answer, and prints requests readably for GoogleTest.
 */
#include "support/scripted_message_boxes.h"

namespace vantrel::testing {

services::MessageAnswer ScriptedMessageBoxes::show(const services::MessageBoxRequest& request)
{
    asked_.push_back(request);
    if (script_.empty())
        return services::defaultAnswer(request);
    const auto answer = script_.front();
    script_.pop_front();
    return answer;
}

} // namespace vantrel::testing

namespace vantrel::services {

void PrintTo(const MessageBoxRequest& request, std::ostream* out)
{
    std::string text;
    // Carriage returns are shown as <CR>, so CRLF line breaks stay visible in a one-line failure
    // message.
    for (const char c : request.text)
        text += c == '\r' ? std::string("<CR>") : std::string(1, c);
    *out << "{\"" << text << "\", " << toString(request.buttons) << ", " << toString(request.icon) << ", default "
         << toString(request.defaultButton) << ", title \"" << request.title << "\"}";
}

} // namespace vantrel::services
