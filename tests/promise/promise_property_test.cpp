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
#include "promise/property_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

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

TEST(SafePromise, HoldsAcrossRandomSequencesOfOperations)
{
    static std::optional<Clock::time_point> firstFailure;
    static bool shrinkingCut = false;
    firstFailure.reset();
    shrinkingCut = false;
    const auto shrinkTime = std::chrono::seconds(fromEnvironment("VANTREL_PROMISE_SHRINK_SECONDS", 120));

    PropertyRun run;
    run.id = "SafePromise/HoldsAcrossRandomSequencesOfOperations";
    run.description = "the safe's promise";
    run.cases = fromEnvironment("VANTREL_PROMISE_RUNS", 25);
    run.caseFailed = [] {
        if (!firstFailure)
            firstFailure = Clock::now();
    };
    // Every sequence is drawn at this size, up to one operation more: the
    // faults lie behind a save, some changes and a restore, which the small
    // sizes of the first runs would rarely reach.
    const int length = fromEnvironment("VANTREL_PROMISE_LENGTH", 10);

    const auto failure = checkProperty(run, [&] {
        if (firstFailure && Clock::now() - *firstFailure > shrinkTime) {
            shrinkingCut = true;
            RC_DISCARD("shrinking has had its time");
        }
        const auto commands = *rc::gen::resize(length, rc::state::gen::commands(initialModel(), &anyCommand));
        SafeUnderTest sut;
        rc::state::runAll(commands, initialModel(), sut);
    });

    if (failure)
        FAIL() << *failure
               << (shrinkingCut ? "\n(shrinking was cut short; the sequence may be longer than needed)" : "");
}

} // namespace
} // namespace vantrel::promise
