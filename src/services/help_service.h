#pragma once

namespace vantrel::services {

// Context help from the help file: topic 0 is its contents. The windows
// open a help window; tests keep the topics asked for.
class HelpService {
public:
    virtual ~HelpService() = default;
    virtual void showTopic(int topic) = 0;
};

} // namespace vantrel::services
