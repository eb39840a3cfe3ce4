/*
 * Wraps rapidcheck's internal machinery so the promise test can fail a case with its own text,
 * catch a step's case result, and run a property with its own case count and failure hook.
 * failCase throws the same CaseResult that rapidcheck throws for a failed case, and caseEndedBy
 * catches one when a step throws it. checkProperty hands the property to checkTestable and calls
 * run.caseFailed on each failing case before letting the exception go on, so failures met while
 * shrinking reach the hook too.
 */
#include "promise/property_run.h"

#include <rapidcheck.h>

#include <cstdlib>
#include <sstream>
#include <string_view>

namespace vantrel::promise {

namespace {

bool rcParamsSet(std::string_view key)
{
    const char* params = std::getenv("RC_PARAMS");
    // A plain substring test, so "max_success=5" anywhere in RC_PARAMS counts as set.
    return params != nullptr && std::string_view(params).find(key) != std::string_view::npos;
}

} // namespace

void failCase(std::string message)
{
    throw rc::detail::CaseResult(rc::detail::CaseResult::Type::Failure, std::move(message));
}

std::optional<std::string> caseEndedBy(const std::function<void()>& step)
{
    try {
        step();
    } catch (const rc::detail::CaseResult& result) {
        return result.description;
    }
    return std::nullopt;
}

std::optional<std::string> checkProperty(const PropertyRun& run, const std::function<void()>& property)
{
    rc::detail::TestParams params = rc::detail::configuration().testParams;
    // An explicit RC_PARAMS setting wins over run.cases.
    if (!rcParamsSet("max_success"))
        params.maxSuccess = run.cases;
    rc::detail::TestMetadata metadata;
    metadata.id = run.id;
    metadata.description = run.description;

    const auto result = rc::detail::checkTestable(
        [&] {
            try {
                property();
            } catch (const rc::detail::CaseResult& caseResult) {
                // Discards also arrive as CaseResult, so the type check keeps them from counting
                // as failures.
                if (caseResult.type == rc::detail::CaseResult::Type::Failure && run.caseFailed)
                    run.caseFailed();
                // Rethrown unchanged so rapidcheck still records the failure and shrinks it.
                throw;
            } catch (...) {
                if (run.caseFailed)
                    run.caseFailed();
                throw;
            }
        },
        metadata, params);
    if (result.template is<rc::detail::SuccessResult>())
        return std::nullopt;
    // The report is rapidcheck's own text, seed and smallest case included.
    std::ostringstream message;
    rc::detail::printResultMessage(result, message);
    return message.str();
}

} // namespace vantrel::promise
