#pragma once

#include "kit/temp_dir.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vantrel::testing {

// Runs of the operation driver (support/operation_driver.cpp), each on its
// own copy of one prepared machine: the template machine with the program
// and its archivers in C:\progs\vantrel1_0 and Wininit.exe. Whatever the
// driver could reach besides its machine (its home, its temporary folder,
// the XDG folders) is pointed into a folder that must stay as it is.
class OperationRuns {
public:
    OperationRuns();

    struct Result {
        int exitCode = -1;
        std::string output;
        std::chrono::microseconds took {0};
    };

    // The prepared machine, which every run copies.
    const std::filesystem::path& base() const { return base_; }
    std::filesystem::path baseDriveC() const { return base_ / "drive_c"; }
    // The machine of the latest run.
    const std::filesystem::path& copy() const { return copy_; }
    std::filesystem::path copyDriveC() const { return copy_ / "drive_c"; }

    // Runs the driver on the prepared machine itself, to prepare it further.
    Result prepare(const std::vector<std::string>& arguments);
    // Runs the driver to its end on a fresh copy.
    Result run(const std::vector<std::string>& arguments);
    // Starts the driver on a fresh copy and kills it with everything it
    // started after `delay`; what it printed until then.
    std::string runAndKill(const std::vector<std::string>& arguments, std::chrono::microseconds delay);

    // One line for each entry outside the machines that is not as it was.
    std::vector<std::string> touchedOutside() const;

private:
    std::vector<std::string> environment(const std::filesystem::path& machine) const;
    void freshCopy();

    TempDir dir_;
    std::filesystem::path base_;
    std::filesystem::path copy_;
    std::filesystem::path outside_;
    std::map<std::string, std::string> outsideBefore_;
};

// Random moments within an undisturbed run, at which to kill the next
// one. The seed comes from VANTREL_KILL_SEED when it is set, so that a
// failure, which prints it, can be repeated.
class KillSchedule {
public:
    explicit KillSchedule(std::chrono::microseconds runLength);

    std::chrono::microseconds next();
    std::string describe() const;

private:
    std::uint64_t seed_;
    std::chrono::microseconds runLength_;
    std::mt19937_64 random_;
};

// Adds `bytes` bytes that do not compress to the end of a file.
void appendNoise(const std::filesystem::path& file, std::size_t bytes);

// Every entry below `folder` by its relative path: a file by its bytes, a
// folder as "<folder>", a link as "-> target".
std::map<std::string, std::string> treeOf(const std::filesystem::path& folder);

// The operation driver of this build.
std::filesystem::path operationDriver();

} // namespace vantrel::testing
