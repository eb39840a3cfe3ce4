#pragma once

#include <string>
#include <string_view>

namespace vantrel::services {

// The program's title, which a message box shows when it names none.
inline constexpr std::string_view kProgramTitle = "Vantrel";
// The line break inside a message's text: a single carriage return.
inline constexpr char CR = '\r';

enum class MessageButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MessageIcon { None, Critical, Question, Exclamation, Information };
enum class DefaultButton { First, Second, Third };
enum class MessageAnswer { Ok, Cancel, Abort, Retry, Ignore, Yes, No };
enum class MessageId; // services/messages.h

// One message box as the program asks for it. Line breaks inside the text
// are single carriage returns (CR), as the program writes them.
struct MessageBoxRequest {
    std::string text;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    DefaultButton defaultButton = DefaultButton::First;
    std::string title = std::string(kProgramTitle);
    // Which message it is (services/messages.h): what a caller that answers
    // boxes without showing them goes by.
    MessageId id {};

    // Two requests are the same box when they show the same.
    bool operator==(const MessageBoxRequest& other) const
    {
        return text == other.text && buttons == other.buttons && icon == other.icon
            && defaultButton == other.defaultButton && title == other.title;
    }
};

// Every message box of the programs goes through this service: the windows
// show it with Qt, tests answer it from a script and keep what was asked.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual MessageAnswer show(const MessageBoxRequest& request) = 0;
};

// The answer that pressing the default button gives.
MessageAnswer defaultAnswer(const MessageBoxRequest& request);

// Shows the box with which a helper procedure reports a failure it caught:
// titled "<procedure>_Err", text "Error: <number>, <description>", OK only.
void showProcedureError(MessageBoxService& boxes, std::string_view procedure, int number, std::string_view description);

std::string_view toString(MessageButtons buttons);
std::string_view toString(MessageIcon icon);
std::string_view toString(DefaultButton button);
std::string_view toString(MessageAnswer answer);

} // namespace vantrel::services
