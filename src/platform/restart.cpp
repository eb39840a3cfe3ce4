/*
 * Stands in for a Windows reboot request. When asked to reboot, ExitWindowsEx finds the
 * vantrel-machine tool and spawns it in its own session as a watcher that waits for this process's
 * id, then boots again the machine named in the environment.
 */
#include "platform/restart.h"

#include "platform/dos_error.h"
#include "platform/machine_root.h"
#include "platform/process.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vantrel::platform {

std::optional<fs::path> findMachineTool(const fs::path& programFolder)
{
    const fs::path beside = programFolder / "vantrel-machine";
    // An empty folder is skipped, since "" / name would give a path relative to the working
    // directory.
    if (!programFolder.empty() && ::access(beside.c_str(), X_OK) == 0)
        return beside;
    return findOnPath("vantrel-machine");
}

bool arrangeRestart(const fs::path& machineRoot, const fs::path& machineTool, DWORD waitFor)
{
    const fs::path logFile = machineRoot / "boot.log";
    const int log = ::open(logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    SpawnRequest request;
    request.program = machineTool;
    request.arguments = {"boot", "--after", std::to_string(waitFor)};
    request.workingDirectory = machineRoot;
    // When boot.log cannot be opened, the watcher's output and errors go to SpawnRequest::kNull
    // and the restart still goes ahead.
    request.output = log >= 0 ? log : SpawnRequest::kNull;
    request.error = request.output;
    request.newSession = true;
    request.environment = {std::string(kMachineVariable) + "=" + machineRoot.string()};
    bool started = true;
    try {
        spawnProcess(request);
    } catch (const DosError&) {
        started = false;
    }
    // The parent's copy of the log descriptor is closed whether or not the spawn succeeded.
    if (log >= 0)
        ::close(log);
    return started;
}

bool ExitWindowsEx(unsigned flags, unsigned /*reserved*/)
{
    // Only the Reboot bit matters: flags 6 (Reboot | Force) lead to a restart, while 1 (Shutdown)
    // or 8 (Poweroff) return true with nothing started.
    if ((flags & exit_windows::Reboot) == 0)
        return true; // logging off or switching off: nothing starts again
    const char* root = std::getenv(kMachineVariable);
    if (root == nullptr || root[0] == '\0')
        return false;
    const auto tool = findMachineTool(runningProgramFile().parent_path());
    if (!tool)
        return false;
    // The watcher is given this process's id, so it waits for this process to end.
    return arrangeRestart(root, *tool, static_cast<DWORD>(::getpid()));
}

} // namespace vantrel::platform
