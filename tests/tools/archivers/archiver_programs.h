#pragma once

#include "bounded_run.h"
#include "kit/temp_dir.h"
#include "platform/command_line.h"
#include "platform/machine_root.h"
#include "platform/process.h"
#include "support/run_program.h"
#include "support/test_machine.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::testing {

// A bare machine with the program folder C:\progs\vantrel1_0 as working
// directory, as the program runs zip.exe and unzip.exe.
class ArchiverPrograms : public ::testing::Test {
public:
    TestMachine& machine() { return m; }

protected:
    ArchiverPrograms() { std::filesystem::create_directories(programs); }

    // Runs a command line as the program gives it: split by the Windows
    // rules, the first word naming the built program.
    ProgramResult run(const std::string& commandLine)
    {
        auto words = platform::splitCommandLine(commandLine);
        const std::string program = words.front();
        words.erase(words.begin());
        return runProgram(programFolder() / program, words, programs);
    }

    // The same, killed when it has not ended by itself within `limit`.
    BoundedResult runBounded(const std::string& commandLine, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        auto words = platform::splitCommandLine(commandLine);
        const std::string program = words.front();
        words.erase(words.begin());
        return vantrel::testing::runBounded(programFolder() / program, words, programs, limit);
    }

    // The stored names of an archive, as the host's unzip lists them.
    static std::vector<std::string> entriesOf(const std::filesystem::path& archive)
    {
        const auto unzip = platform::findOnPath("unzip");
        const ProgramResult listing = runProgram(unzip.value(), {"-Z1", archive.string()});
        EXPECT_EQ(listing.exitCode, 0) << listing.err;
        return sortedLines(listing.out);
    }

    // Everything below a folder, folders with a trailing '/'.
    static std::vector<std::string> treeOf(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            std::string name = entry.path().lexically_relative(folder).generic_string();
            if (entry.is_directory() && !entry.is_symlink())
                name += '/';
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<std::string> sortedLines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    TestMachine m;
    ScopedEnv machineVariable {platform::kMachineVariable, m.root().string()};
    std::filesystem::path programs = m.driveC() / "progs" / "vantrel1_0";
};

} // namespace vantrel::testing
