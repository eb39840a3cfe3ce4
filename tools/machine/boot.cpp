#include "machine/boot.h"

#include "platform/ansi_code_page.h"
#include "platform/dos_error.h"
#include "platform/host_entry_lookup.h"
#include "platform/machine.h"
#include "platform/machine_root.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/windows_directory.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace vantrel::platform;

namespace vantrel::tools {

namespace {

constexpr const char* kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// A process that has ended but was not yet reaped by its parent still
// exists for kill(); its state in /proc tells.
bool hasEnded(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    return !stat || close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

int runWininitIfWaiting(const fs::path& root, const std::string& windows, const fs::path& windowsHost,
                        std::ostream& out, std::ostream& err)
{
    if (!lookUpEntry(windowsHost, "WININIT.INI"))
        return 0;
    const auto wininit = lookUpEntry(windowsHost, "Wininit.exe");
    if (!wininit) {
        err << "boot: WININIT.INI waits in " << windows << ", but Wininit.exe is not there\n";
        return 1;
    }
    out << "Running " << windows << '\\' << *wininit << '\n' << std::flush;
    SpawnRequest request;
    request.program = windowsHost / *wininit;
    request.workingDirectory = windowsHost;
    request.output = SpawnRequest::kInherit;
    request.error = SpawnRequest::kInherit;
    request.environment = {std::string(kMachineVariable) + "=" + root.string()};
    try {
        const DWORD code = runAndWait(request);
        if (code != 0) {
            err << "boot: Wininit.exe ended with exit code " << code << '\n';
            return 1;
        }
    } catch (const DosError& e) {
        err << "boot: Wininit.exe cannot be started: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

int runOnceValues(Machine& machine, const std::string& windows, std::ostream& out, std::ostream& err)
{
    Registry registry(machine.root());
    HKEY key = kNullKey;
    const LONG status = registry.openKey(HKEY_LOCAL_MACHINE, kRunOnce, 0x3F, key);
    if (status == reg_status::FileNotFound)
        return 0;
    if (status != reg_status::Success) {
        err << "boot: RunOnce cannot be read: "
            << (registry.lastError().empty() ? "status " + std::to_string(status) : registry.lastError()) << '\n';
        return 1;
    }
    std::vector<RegistryValueRecord> values;
    RegistryValueRecord value;
    for (DWORD i = 0; registry.enumValue(key, i, value) == reg_status::Success; ++i)
        values.push_back(value);

    int result = 0;
    for (const auto& entry : values) {
        // Deleted first, so that a command that brings the machine down is
        // not run again at every start.
        if (registry.deleteValue(key, entry.name) != reg_status::Success) {
            err << "boot: RunOnce \"" << entry.name << "\" cannot be deleted, so it is not run: "
                << registry.lastError() << '\n';
            result = 1;
            continue;
        }
        if (entry.type != reg_type::Sz && entry.type != reg_type::ExpandSz) {
            err << "boot: RunOnce \"" << entry.name << "\" holds no command line; it was deleted\n";
            result = 1;
            continue;
        }
        std::string command(entry.data.begin(), entry.data.end());
        command = ansiToUtf8(command.substr(0, command.find('\0')));
        out << "RunOnce \"" << entry.name << "\": " << command << '\n' << std::flush;
        try {
            machine.changeDirectory(windows);
            machine.changeDrive(windows);
            const ProcessHandle child = ProcessHandle::open(startProgram(machine, command, WindowMode::Normal, {}));
            const DWORD code = child.wait();
            if (code != 0)
                out << "RunOnce \"" << entry.name << "\" ended with exit code " << code << '\n';
        } catch (const DosError& e) {
            err << "boot: RunOnce \"" << entry.name << "\" cannot be started: " << e.what() << '\n';
            result = 1;
        }
    }
    registry.closeKey(key);
    return result;
}

} // namespace

void waitForProcessEnd(pid_t pid)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd watch {fd, POLLIN, 0};
        while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(fd);
        return;
    }
    if (errno == ESRCH)
        return;
    while (!hasEnded(pid))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

int bootMachine(const fs::path& root, std::ostream& out, std::ostream& err)
{
    Machine machine(root);
    const std::string windows = windowsDirectory(root);
    fs::path windowsHost;
    try {
        windowsHost = machine.resolve(windows);
    } catch (const DosError& e) {
        err << "boot: the Windows directory " << windows << " cannot be reached: " << e.what() << '\n';
        return 1;
    }
    out << "Starting the machine at " << root.string() << '\n' << std::flush;
    const int wininit = runWininitIfWaiting(root, windows, windowsHost, out, err);
    const int runOnce = runOnceValues(machine, windows, out, err);
    out << "The machine has started.\n";
    return wininit != 0 || runOnce != 0 ? 1 : 0;
}

} // namespace vantrel::tools
