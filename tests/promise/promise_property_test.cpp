// Random sequences of what a user does with the safe (change files, edit
// the user file list and the item check boxes, save, restore with a choice,
// cancel, decline, damage an archive, end the program during a save or a
// restore), each checked against a model of what every slot holds. After
// every step the drive holds exactly what the model says, and nothing of a
// restore waits for a next start.
//
// VANTREL_PROMISE_RUNS sets the number of sequences (25 by default),
// VANTREL_PROMISE_LENGTH their size (10: one to eleven operations); RC_PARAMS
// works as usual for the seed and the rest. Once a sequence failed,
// shrinking it goes on for VANTREL_PROMISE_SHRINK_SECONDS (120 by default);
// the smallest failing sequence found by then is the one reported.
#include "promise/promise_commands.h"

#include <gtest/gtest.h>
// After GoogleTest, which it builds on.
#include <rapidcheck/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>

namespace vantrel::promise {
namespace {

using Clock = std::chrono::steady_clock;

int fromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return fallback;
    try {
        const int value = std::stoi(text);
        return value > 0 ? value : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

bool rcParamsSet(const char* key)
{
    const char* params = std::getenv("RC_PARAMS");
    return params != nullptr && std::string_view(params).find(key) != std::string_view::npos;
}

TEST(SafePromise, HoldsAcrossRandomSequencesOfOperations)
{
    static std::optional<Clock::time_point> firstFailure;
    static bool shrinkingCut = false;
    firstFailure.reset();
    shrinkingCut = false;
    const auto shrinkTime = std::chrono::seconds(fromEnvironment("VANTREL_PROMISE_SHRINK_SECONDS", 120));

    rc::detail::TestParams params = rc::detail::configuration().testParams;
    if (!rcParamsSet("max_success"))
        params.maxSuccess = fromEnvironment("VANTREL_PROMISE_RUNS", 25);
    // Every sequence is drawn at this size, up to one operation more: the
    // faults lie behind a save, some changes and a restore, which the small
    // sizes of the first runs would rarely reach.
    const int length = fromEnvironment("VANTREL_PROMISE_LENGTH", 10);
    rc::detail::TestMetadata metadata;
    metadata.id = "SafePromise/HoldsAcrossRandomSequencesOfOperations";
    metadata.description = "the safe's promise";

    const auto result = rc::detail::checkTestable(
        [&] {
            if (firstFailure && Clock::now() - *firstFailure > shrinkTime) {
                shrinkingCut = true;
                RC_DISCARD("shrinking has had its time");
            }
            try {
                const auto commands = *rc::gen::resize(length, rc::state::gen::commands(initialModel(), &anyCommand));
                SafeUnderTest sut;
                rc::state::runAll(commands, initialModel(), sut);
            } catch (const rc::detail::CaseResult& caseResult) {
                if (caseResult.type == rc::detail::CaseResult::Type::Failure && !firstFailure)
                    firstFailure = Clock::now();
                throw;
            } catch (...) {
                if (!firstFailure)
                    firstFailure = Clock::now();
                throw;
            }
        },
        metadata, params);

    if (!result.template is<rc::detail::SuccessResult>()) {
        std::ostringstream message;
        rc::detail::printResultMessage(result, message);
        FAIL() << message.str() << (shrinkingCut ? "\n(shrinking was cut short; the sequence may be longer than needed)" : "");
    }
}

} // namespace
} // namespace vantrel::promise
