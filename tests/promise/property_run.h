#pragma once

#include <functional>
#include <optional>
#include <string>

// The few parts of rapidcheck's own machinery that the promise test needs
// beyond its public macros, in one place: how a case fails with a message of
// ours, how a step's case result is caught, and a property run whose
// failing cases we watch and whose report we print ourselves.
namespace vantrel::promise {

// Ends the running case as failed, with `message` as rapidcheck's report.
[[noreturn]] void failCase(std::string message);

// Runs `step`; when it ends its case (failed, or discarded by a
// precondition), gives the case's description instead of passing it on.
std::optional<std::string> caseEndedBy(const std::function<void()>& step);

struct PropertyRun {
    std::string id;
    std::string description;
    // The number of cases when RC_PARAMS does not set max_success.
    int cases = 100;
    // Called each time a case fails (a failure, or any other exception),
    // shrinking included.
    std::function<void()> caseFailed;
};

// Checks `property` as rapidcheck checks a property, with RC_PARAMS for the
// seed and the rest. Gives nothing when it held, else rapidcheck's report of
// the smallest failing case found.
std::optional<std::string> checkProperty(const PropertyRun& run, const std::function<void()>& property);

} // namespace vantrel::promise
