#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::testing {

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program of the build (no shell) in `workingDirectory` and collects
// its output. The environment is the test's own.
ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory = {});

// The folder that holds the programs of this build.
std::filesystem::path programFolder();

// The probe program of the process tests: `child-probe REPORT [ARGS...]`
// writes its streams, descriptors, working folder, QT_QPA_PLATFORM and
// arguments to REPORT, one "name=value" line each, and exits with the code
// in PROBE_EXIT.
std::filesystem::path childProbe();

} // namespace vantrel::testing
