/*
 * Works out which answer a box's default button gives, shows the box that reports a caught
 * procedure failure, and turns the message-box enums into words.
 */
#include "services/message_box.h"

#include "services/messages.h"

#include <array>

namespace vantrel::services {

namespace {

// Gives the answers of the three buttons in order. Where a box has fewer buttons, its last answer
// repeats, so a Second or Third default still lands on a real button: Ok gives Ok three times, and
// YesNo with Third gives No.
std::array<MessageAnswer, 3> answersOf(MessageButtons buttons)
{
    using A = MessageAnswer;
    switch (buttons) {
    case MessageButtons::Ok: return {A::Ok, A::Ok, A::Ok};
    case MessageButtons::OkCancel: return {A::Ok, A::Cancel, A::Cancel};
    case MessageButtons::AbortRetryIgnore: return {A::Abort, A::Retry, A::Ignore};
    case MessageButtons::YesNoCancel: return {A::Yes, A::No, A::Cancel};
    case MessageButtons::YesNo: return {A::Yes, A::No, A::No};
    case MessageButtons::RetryCancel: return {A::Retry, A::Cancel, A::Cancel};
    }
    // Reached only for a value outside the enum, which falls back to OK.
    return {A::Ok, A::Ok, A::Ok};
}

} // namespace

MessageAnswer defaultAnswer(const MessageBoxRequest& request)
{
    // First, Second and Third index 0, 1 and 2. For example, OkCancel with the Second default
    // gives Cancel.
    return answersOf(request.buttons)[static_cast<std::size_t>(request.defaultButton)];
}

void showProcedureError(MessageBoxService& boxes, std::string_view procedure, int number, std::string_view description)
{
    MessageBoxRequest request = messageBox(MessageId::ProcedureError, {std::to_string(number), description});
    // This title replaces the entry's own: procedure "ReadIni" gives "ReadIni_Err". The number and
    // the description fill %1 and %2.
    request.title = std::string(procedure) + "_Err";
    boxes.show(request);
}

std::string_view toString(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return "OK";
    case MessageButtons::OkCancel: return "OK/Cancel";
    case MessageButtons::AbortRetryIgnore: return "Abort/Retry/Ignore";
    case MessageButtons::YesNoCancel: return "Yes/No/Cancel";
    case MessageButtons::YesNo: return "Yes/No";
    case MessageButtons::RetryCancel: return "Retry/Cancel";
    }
    // Each toString gives "?" for a value outside its enum.
    return "?";
}

std::string_view toString(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None: return "no icon";
    case MessageIcon::Critical: return "critical";
    case MessageIcon::Question: return "question";
    case MessageIcon::Exclamation: return "exclamation";
    case MessageIcon::Information: return "information";
    }
    return "?";
}

std::string_view toString(DefaultButton button)
{
    switch (button) {
    case DefaultButton::First: return "first";
    case DefaultButton::Second: return "second";
    case DefaultButton::Third: return "third";
    }
    return "?";
}

std::string_view toString(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok: return "OK";
    case MessageAnswer::Cancel: return "Cancel";
    case MessageAnswer::Abort: return "Abort";
    case MessageAnswer::Retry: return "Retry";
    case MessageAnswer::Ignore: return "Ignore";
    case MessageAnswer::Yes: return "Yes";
    case MessageAnswer::No: return "No";
    }
    return "?";
}

} // namespace vantrel::services
