#pragma once

#include "services/message_box.h"

#include <deque>
#include <ostream>
#include <vector>

namespace vantrel::testing {

// The message-box service of the tests, the benchmarks and the fuzz
// targets: answers each box from a script and keeps every box that was
// asked, so a test can assert text, buttons, icon, default button and title.
class ScriptedMessageBoxes final : public services::MessageBoxService {
public:
    // What answers a box once the script has no answer left.
    enum class Unscripted {
        DefaultButton, // as pressing Enter does
        Yes,           // a question is answered Yes (its paths are taken), any other box with its default button
    };
    // Which boxes take their answer from the script.
    enum class Scripted {
        EveryBox,
        QuestionsOnly, // a box with only OK is acknowledged and takes no answer
    };

    explicit ScriptedMessageBoxes(Unscripted unscripted = Unscripted::DefaultButton,
                                  Scripted scripted = Scripted::EveryBox);

    void setNextAnswer(services::MessageAnswer answer) { script_.push_back(answer); }

    // Writes each box to `out` as it is asked, one line "box: TEXT" with each
    // line break shown as "|", flushed at once (a test reads the lines of a
    // program it may kill).
    void echoTo(std::ostream& out) { echo_ = &out; }

    services::MessageAnswer show(const services::MessageBoxRequest& request) override;

    const std::vector<services::MessageBoxRequest>& asked() const { return asked_; }
    // Forgets the boxes asked; the script stays.
    void clear() { asked_.clear(); }
    // Forgets the boxes asked and the answers not yet given.
    void reset()
    {
        asked_.clear();
        script_.clear();
    }
    // Answers scripted but never asked for.
    std::size_t unusedAnswers() const { return script_.size(); }

private:
    Unscripted unscripted_;
    Scripted scripted_;
    std::ostream* echo_ = nullptr;
    std::deque<services::MessageAnswer> script_;
    std::vector<services::MessageBoxRequest> asked_;
};

} // namespace vantrel::testing

namespace vantrel::services {
// Lets GoogleTest print a box in a failure message.
void PrintTo(const MessageBoxRequest& request, std::ostream* out);
} // namespace vantrel::services
