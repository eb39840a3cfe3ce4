#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrel::testing {

// A program started in a process group of its own, so that a test can kill
// it together with every child it started (the archivers and the host
// programs they run). Its standard output and error go to `output`.
//
// While one exists, this process adopts the orphans of the group (as a
// child subreaper), so that killGroup() can wait for every one of them.
class ProcessGroup {
public:
    ProcessGroup(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::filesystem::path& output);
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    // The program's process id, which is also its group's.
    pid_t pid() const { return pid_; }
    // SIGKILL to the whole group; returns once no process of it is left.
    void killGroup();
    // Waits for the program and whatever of its group outlives it; its exit
    // code, or 128 + the signal that ended it.
    int wait();

private:
    void reapGroup();

    pid_t pid_ = -1;
    int exitCode_ = -1;
    bool ended_ = false;
};

} // namespace vantrel::testing
