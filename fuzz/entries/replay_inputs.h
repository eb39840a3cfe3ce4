#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::fuzz {

// An input the test suites replay through a fuzz target's entry: one of its
// seeds (fuzz/corpus/<target>/) or one that once broke it, kept in
// tests/data/fuzz/<target>/.
struct ReplayInput {
    std::string name; // "seed_<file>" or "regression_<file>", letters, digits and _ only
    std::string bytes;
};

// The seeds and then the kept inputs of a target, each by file name.
std::vector<ReplayInput> replayInputs(std::string_view target);

// One input with the entry it goes through, for a parameterised test.
struct ReplayCase {
    std::string name;
    void (*entry)(std::string_view);
    std::string bytes;
};

std::vector<ReplayCase> replayCases(std::string_view target, void (*entry)(std::string_view));

// What an entry threw for an input, or "" when it went through.
template <typename Entry> std::string faultOf(Entry entry, std::string_view input)
{
    try {
        entry(input);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Lets GoogleTest name the input in a failure message.
inline void PrintTo(const ReplayCase& replay, std::ostream* out) { *out << replay.name; }

} // namespace vantrel::fuzz
