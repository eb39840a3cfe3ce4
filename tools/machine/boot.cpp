#include "machine/boot.h"

#include "archivers/private_folder.h"
#include "machine/install_command.h"
#include "wininit/wininit.h"

#include "platform/ansi_code_page.h"
#include "platform/command_line.h"
#include "platform/confinement.h"
#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/folder_lock.h"
#include "platform/hosted_directory_search.h"
#include "platform/hosted_file_system.h"
#include "platform/host_entry_lookup.h"
#include "platform/machine.h"
#include "platform/machine_root.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/windows_directory.h"
#include "restore/start_recovery.h"
#include "services/file_dialog.h"
#include "services/message_box.h"
#include "services/program_services.h"
#include "services/short_names.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sstream>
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

// What /proc tells of a process; empty fields when it will not say.
struct ProcessFacts {
    bool there = false;
    bool ended = false; // a zombie: it has ended, its parent has not yet looked
    std::optional<uid_t> realUser;
    std::string program;            // the file name of its executable
    unsigned long long started = 0; // clock ticks after the host's start
};

unsigned long long startTimeOf(const std::string& statLine)
{
    // The fields after the name in parentheses; the start time is field 22.
    const auto close = statLine.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(statLine.substr(close + 2));
    std::string field;
    for (int number = 3; number <= 22 && (fields >> field); ++number) {
        if (number == 22)
            return std::strtoull(field.c_str(), nullptr, 10);
    }
    return 0;
}

ProcessFacts factsOf(const std::string& proc)
{
    ProcessFacts facts;
    std::ifstream stat(proc + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return facts;
    facts.there = true;
    const auto close = line.rfind(')');
    facts.ended
        = close != std::string::npos && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
    facts.started = startTimeOf(line);
    std::ifstream status(proc + "/status");
    for (std::string field; std::getline(status, field);) {
        if (field.starts_with("Uid:")) {
            std::istringstream ids(field.substr(4));
            unsigned long real = 0;
            if (ids >> real)
                facts.realUser = static_cast<uid_t>(real);
        }
    }
    char target[4096];
    const ssize_t size = ::readlink((proc + "/exe").c_str(), target, sizeof target);
    if (size > 0) {
        std::string exe(target, static_cast<std::size_t>(size));
        // A program replaced on disk while it runs (a new build) is still itself.
        constexpr std::string_view kDeleted = " (deleted)";
        if (exe.ends_with(kDeleted))
            exe.resize(exe.size() - kDeleted.size());
        facts.program = fs::path(exe).filename().string();
    }
    return facts;
}

// Why process `pid` is no program that may ask for a restart; nothing when
// it is one.
std::optional<std::string> notARequester(pid_t pid, const ProcessFacts& facts)
{
    const std::string who = "process " + std::to_string(pid);
    if (!facts.realUser || *facts.realUser != ::getuid())
        return who + " belongs to another user";
    const auto& names = kRequestingPrograms;
    if (std::find(std::begin(names), std::end(names), facts.program) == std::end(names))
        return who + " is no Vantrel program (" + (facts.program.empty() ? "unknown" : facts.program) + ")";
    return std::nullopt;
}

class PidDescriptor {
public:
    explicit PidDescriptor(pid_t pid)
        : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
        , error_(fd_ < 0 ? errno : 0)
    {
    }
    ~PidDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PidDescriptor(const PidDescriptor&) = delete;
    PidDescriptor& operator=(const PidDescriptor&) = delete;

    bool valid() const { return fd_ >= 0; }
    int error() const { return error_; }
    // Whether the process has ended, waiting at most `limit`.
    bool endedWithin(std::chrono::milliseconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd watch {fd_, POLLIN, 0};
            const int ready = ::poll(&watch, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
            if (ready > 0)
                return true;
            if (ready == 0)
                return false;
            if (errno != EINTR)
                return false;
        }
    }

private:
    int fd_;
    int error_;
};

// The folder Vantrel is installed in on the machine, opened beneath its
// drive; nothing when there is none.
UniqueFd programFolderOf(Machine& machine)
{
    try {
        const DrivePlace place = machine.place(std::string(kProgramFolder));
        return UniqueFd(openBeneath(place.root.get(), place.relative, O_PATH | O_DIRECTORY));
    } catch (const DosError&) {
        return {};
    }
}

int runWininitOnce(Machine& machine, const fs::path& root, const std::string& windows, std::ostream& out,
                   std::ostream& err);

// What a start of Vantrel tells the user, at the machine's start a line of
// the boot log; no question is asked there.
class LoggedBoxes final : public services::MessageBoxService {
public:
    explicit LoggedBoxes(std::ostream& out)
        : out_(out)
    {
    }
    services::MessageAnswer show(const services::MessageBoxRequest& request) override
    {
        std::string text = request.text;
        std::replace(text.begin(), text.end(), '\r', ' ');
        out_ << "Vantrel: " << text << '\n' << std::flush;
        return services::defaultAnswer(request);
    }

private:
    std::ostream& out_;
};

class NoFileDialog final : public services::FileDialogService {
public:
    std::string showOpen(const services::FileOpenRequest&) override { return {}; }
};

// A save or a restore of the installed Vantrel that a crash cut short is
// finished or undone before Windows' own start carries anything out, and a
// finished restore's record goes once its next start is done.
void recoverInstalledVantrel(Machine& machine, std::ostream& out)
{
    fs::path folder;
    try {
        folder = machine.resolve(kProgramFolder);
    } catch (const DosError&) {
        return;
    }
    std::error_code error;
    if (!fs::is_directory(folder, error) || !staysOnItsDrive(machine, kProgramFolder))
        return;
    HostedFileSystem files(machine);
    HostedDirectorySearch search(machine);
    Registry registry(machine.root());
    LoggedBoxes boxes(out);
    NoFileDialog dialog;
    services::ShortPathNames shortNames(search, boxes);
    services::ProgramServices services {machine, files,  search,     registry,
                                        boxes,   dialog, shortNames, std::string(kProgramFolder),
                                        folder};
    for (const auto& told : restore::recoverAtStart(services))
        boxes.show(services::messageBox(told));
}

// How often the start runs Wininit.exe while WININIT.INI remains (a run
// that was cut short leaves it, and a second carries out what is left).
constexpr int kWininitRuns = 3;

int runWininitIfWaiting(Machine& machine, const fs::path& root, const std::string& windows, std::ostream& out,
                        std::ostream& err)
{
    HostedFileSystem files(machine);
    if (!files.exists(windows + "\\WININIT.INI"))
        return 0;
    // Wininit.exe moves the staged copies out of the staging folder: not
    // while a save or a restore works there.
    std::optional<FolderLock> lock;
    if (auto folder = programFolderOf(machine)) {
        lock.emplace(folder.get(), std::string(kProgramLockFile), std::string(kProgramFolder) + "\\vantrel.lck",
                     startLockWait());
        if (!lock->held()) {
            err << "boot: Wininit.exe waits for the next start: "
                << (lock->outcome() == FolderLock::Outcome::Busy
                        ? std::string("another Vantrel kept working on ") + std::string(kProgramFolder)
                        : std::string(kProgramFolder) + "\\vantrel.lck: " + std::strerror(lock->hostError()))
                << '\n';
            return 1;
        }
    }
    int result = 0;
    for (int run = 0; run < kWininitRuns && files.exists(windows + "\\WININIT.INI"); ++run)
        result = runWininitOnce(machine, root, windows, out, err);
    return result;
}

int runWininitOnce(Machine& machine, const fs::path& root, const std::string& windows, std::ostream& out,
                   std::ostream& err)
{
    const auto wininit = findMachineProgram(machine, windows + "\\Wininit.exe");
    if (!wininit) {
        err << "boot: WININIT.INI waits in " << windows << ", but Wininit.exe is not there\n";
        return 1;
    }
    out << "Running " << windows << '\\' << wininit->filename().string() << '\n' << std::flush;
    SpawnRequest request;
    request.program = *wininit;
    request.workingDirectory = wininit->parent_path();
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

// Whether a command's program is named as a program of the machine can be:
// a full DOS path, or a bare name looked for in the Windows directory.
bool namesAPlaceOnTheMachine(std::string_view name)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.size() >= 3 && letter(name[0]) && name[1] == ':' && (name[2] == '\\' || name[2] == '/'))
        return true;
    return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos;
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
            err << "boot: RunOnce \"" << entry.name
                << "\" cannot be deleted, so it is not run: " << registry.lastError() << '\n';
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
            // Only a program of the machine runs at its start: a value naming
            // a host program, or one found only on the host's PATH, is told
            // of and dropped.
            std::vector<std::string> arguments = splitCommandLine(command);
            const auto program = arguments.empty() ? std::nullopt : findMachineProgram(machine, arguments.front());
            if (!program) {
                if (arguments.empty() || !namesAPlaceOnTheMachine(arguments.front()))
                    err << "boot: RunOnce \"" << entry.name << "\" names no program on the machine's drives; it "
                        << "was deleted and not run\n";
                else
                    err << "boot: RunOnce \"" << entry.name
                        << "\" cannot be started: " << DosError(dos_errors::FileNotFound, arguments.front()).what()
                        << '\n';
                result = 1;
                continue;
            }
            machine.changeDirectory(windows);
            machine.changeDrive(windows);
            SpawnRequest request;
            request.program = *program;
            request.arguments.assign(arguments.begin() + 1, arguments.end());
            request.workingDirectory = machine.currentHostDirectory();
            request.input = SpawnRequest::kInherit;
            request.output = SpawnRequest::kInherit;
            request.error = SpawnRequest::kInherit;
            const ProcessHandle child = ProcessHandle::open(spawnProcess(request));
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

RequestWaitResult waitForRequestingProgram(pid_t pid, std::chrono::milliseconds limit)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string seconds = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    // The descriptor holds on to this very process: once it is open, an id
    // taken again by another process cannot mislead the wait.
    const PidDescriptor process(pid);
    if (!process.valid() && process.error() == ESRCH)
        return {};
    if (process.valid() && process.endedWithin(std::chrono::milliseconds(0)))
        return {};

    const ProcessFacts facts = factsOf(proc);
    if (!facts.there || facts.ended)
        return {};
    const ProcessFacts self = factsOf("/proc/self");
    if (facts.started != 0 && self.started != 0 && facts.started > self.started)
        return {}; // started after this wait: not the program that asked, which is gone
    if (auto why = notARequester(pid, facts)) {
        // A program on its way out loses its executable a moment before it
        // has ended: one that ends now was the requester leaving, not a
        // stranger.
        if (facts.program.empty() && facts.realUser == ::getuid()) {
            constexpr auto kLeaving = std::chrono::milliseconds(500);
            if (process.valid()) {
                if (process.endedWithin(kLeaving))
                    return {};
            } else {
                std::this_thread::sleep_for(kLeaving);
                const ProcessFacts later = factsOf(proc);
                if (!later.there || later.ended || later.started != facts.started)
                    return {};
            }
        }
        return {RequestWait::Refused, std::move(*why)};
    }
    // The facts were read from the process the descriptor holds only if it
    // still runs now.
    if (process.valid() && process.endedWithin(std::chrono::milliseconds(0)))
        return {};

    if (process.valid()) {
        if (process.endedWithin(limit))
            return {};
    } else {
        // No process descriptors on this host: look every 100 ms.
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const ProcessFacts now = factsOf(proc);
            if (!now.there || now.ended || now.started != facts.started)
                return {};
            if (std::chrono::steady_clock::now() >= end)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return {RequestWait::TimedOut, "process " + std::to_string(pid) + " has not ended after " + seconds + " s"};
}

void removeLeftovers(const fs::path& root, std::ostream& out)
{
    Machine machine(root);
    for (const char drive : machine.drives()) {
        for (const auto& folder : archivers::removeScratchLeftovers(machine.driveFolder(drive)))
            out << "Removed " << machine.toDosPath(folder) << ", left by unzip.exe when it was cut short\n";
    }
    for (const auto& file : removeWininitLeftovers(machine, windowsDirectory(root)))
        out << "Removed " << machine.toDosPath(file) << ", left by Wininit.exe when it was cut short\n";
}

int bootMachine(const fs::path& root, std::ostream& out, std::ostream& err)
{
    Machine machine(root);
    const std::string windows = windowsDirectory(root);
    // SystemRoot is read from the registry: it must name a folder on the
    // machine's drives, as every path read from a file must.
    if (!isDrivePath(machine, windows) || !staysOnItsDrive(machine, windows)) {
        err << "boot: the Windows directory " << windows << " (SystemRoot) is no folder on the machine's drives\n";
        return 1;
    }
    out << "Starting the machine at " << root.string() << '\n' << std::flush;
    removeLeftovers(root, out);
    recoverInstalledVantrel(machine, out);
    const int wininit = runWininitIfWaiting(machine, root, windows, out, err);
    const int runOnce = runOnceValues(machine, windows, out, err);
    recoverInstalledVantrel(machine, out);
    out << "The machine has started.\n";
    return wininit != 0 || runOnce != 0 ? 1 : 0;
}

} // namespace vantrel::tools
