#pragma once

#include "support/run_program.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::testing {

// A run of a program that must end by itself within a time: one that does
// not (a FIFO it waits on, a loop) is killed, and `ended` says so.
struct BoundedResult : ProgramResult {
    bool ended = true;
    long peakKilobytes = 0; // the most memory it held at once
};

// Also how a run is cut short at a moment of the test's choosing: `limit`
// is then the time it may run before it is killed.
BoundedResult runBounded(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory, std::chrono::milliseconds limit);

} // namespace vantrel::testing
