#pragma once

#include "services/message_box.h"

#include <deque>
#include <ostream>
#include <vector>

namespace vantrel::testing {

// The message-box service of the tests: answers each box from a script (or
// with its default button when the script is empty) and keeps every box
// that was asked, so a test can assert text, buttons, icon, default button
// and title.
class ScriptedMessageBoxes final : public services::MessageBoxService {
public:
    void setNextAnswer(services::MessageAnswer answer) { script_.push_back(answer); }

    services::MessageAnswer show(const services::MessageBoxRequest& request) override;

    const std::vector<services::MessageBoxRequest>& asked() const { return asked_; }
    void clear() { asked_.clear(); }
    // Answers scripted but never asked for.
    std::size_t unusedAnswers() const { return script_.size(); }

private:
    std::deque<services::MessageAnswer> script_;
    std::vector<services::MessageBoxRequest> asked_;
};

} // namespace vantrel::testing

namespace vantrel::services {
// Lets GoogleTest print a box in a failure message.
void PrintTo(const MessageBoxRequest& request, std::ostream* out);
} // namespace vantrel::services
