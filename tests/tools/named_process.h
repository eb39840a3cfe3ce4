#pragma once

#include "kit/temp_dir.h"
#include "platform/process.h"

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vantrel::testing {

// A process that the host knows by a program name of the test's choosing
// ("unzip.exe", "vantrel"): a copy of `sleep` under that name, asleep for
// `seconds`, optionally run as another user (root only, through setpriv).
// It is killed and reaped when the object goes.
class NamedProcess {
public:
    NamedProcess(const std::string& programName, const std::string& seconds, std::optional<uid_t> asUser = std::nullopt)
    {
        const std::filesystem::path program = folder_.path() / programName;
        std::filesystem::copy_file("/bin/sleep", program);
        // Another user must reach the copy.
        std::filesystem::permissions(folder_.path(),
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                         | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                                         | std::filesystem::perms::others_exec);
        platform::SpawnRequest request;
        if (asUser) {
            const std::string id = std::to_string(*asUser);
            request.program = "/usr/bin/setpriv";
            request.arguments = {"--reuid=" + id, "--regid=" + id, "--clear-groups", program.string(), seconds};
        } else {
            request.program = program;
            request.arguments = {seconds};
        }
        handle_ = platform::ProcessHandle::open(platform::spawnProcess(request));
        // setpriv becomes the program only once it has changed the user.
        for (int i = 0; i < 200 && runningProgram() != programName; ++i)
            ::usleep(10000);
    }

    ~NamedProcess()
    {
        if (!ended_) {
            ::kill(static_cast<pid_t>(handle_.processId()), SIGKILL);
            handle_.wait();
        }
    }

    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    pid_t pid() const { return static_cast<pid_t>(handle_.processId()); }

    // Blocks until it has slept its time.
    void wait()
    {
        handle_.wait();
        ended_ = true;
    }

private:
    std::string runningProgram() const
    {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid()) + "/exe", ec);
        return ec ? std::string() : exe.filename().string();
    }

    TempDir folder_;
    platform::ProcessHandle handle_;
    bool ended_ = false;
};

// The id of a process that has ended and been reaped: no process has it,
// until the host hands it out again.
inline pid_t endedProcessId()
{
    platform::SpawnRequest request;
    request.program = "/bin/true";
    const platform::ProcessHandle child = platform::ProcessHandle::open(platform::spawnProcess(request));
    child.wait();
    return static_cast<pid_t>(child.processId());
}

} // namespace vantrel::testing
