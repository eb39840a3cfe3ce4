#pragma once

#include "services/file_dialog.h"

#include <deque>
#include <vector>

namespace vantrel::testing {

// The file dialog of the tests: answers from a script (cancel when it is
// empty) and keeps every request.
class ScriptedFileDialog final : public services::FileDialogService {
public:
    void setNextAnswer(std::string dosPath) { script_.push_back(std::move(dosPath)); }

    std::string showOpen(const services::FileOpenRequest& request) override
    {
        asked_.push_back(request);
        if (script_.empty())
            return {};
        std::string answer = std::move(script_.front());
        script_.pop_front();
        return answer;
    }

    const std::vector<services::FileOpenRequest>& asked() const { return asked_; }

private:
    std::deque<std::string> script_;
    std::vector<services::FileOpenRequest> asked_;
};

} // namespace vantrel::testing
