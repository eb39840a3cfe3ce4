/*
 * Starts host programs with posix_spawn, finds them by Windows-like search rules, and keeps each
 * child in a process-wide table that ProcessHandle refers to by pid. spawnProcess registers a
 * child in ProcessTable and with endOnInterruption. ProcessHandle::open acquires a reference,
 * which counts the handle and opens a pidfd, and close releases it. The exit status is read once
 * by waitpid, in poll, wait or reapLocked, and cached in the entry, so the code stays readable
 * through handles still open after the child is reaped. An entry is erased only once the child has
 * exited, at least one handle was opened and none is left; all table state sits behind one mutex,
 * and wait blocks outside it.
 */
#include "platform/process.h"

#include "platform/command_line.h"
#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/host_entry_lookup.h"
#include "platform/interruption.h"
#include "platform/machine.h"
#include "platform/windows_directory.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The program's own environment, which environmentWith copies into each child's.
extern char** environ;

namespace fs = std::filesystem;

namespace vantrel::platform {

namespace {

// A descriptor (close-on-exec) that polls readable once the process has
// ended; -1 on a host without pidfds. Called directly: this C library's
// header lacks C linkage.
int openPidfd(pid_t pid)
{
    // Any failure, such as ESRCH for an id already reaped or a kernel without the call, gives -1,
    // and waitForEnd then falls back to sleeping.
    const long fd = ::syscall(SYS_pidfd_open, pid, 0u);
    return fd < 0 ? -1 : static_cast<int>(fd);
}

// A plain exit gives its status, so exit(3) gives 3; a signal gives 128 plus its number, so
// SIGKILL (9) gives 137; any other status gives 0.
DWORD exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return static_cast<DWORD>(128 + WTERMSIG(status));
    return 0;
}

// The children of this program, as the system keeps its process objects:
// a child's exit code stays readable through its handles; it is reaped from
// the host as soon as it has ended and it is forgotten once its exit has
// been read and its last handle is closed.
class ProcessTable {
public:
    // A function-local static, initialised once even when several threads call this first.
    static ProcessTable& instance()
    {
        static ProcessTable table;
        return table;
    }

    // A new entry is not opened, so reapLocked keeps it after the child ends until a handle has
    // been opened and closed again.
    void add(pid_t pid)
    {
        std::lock_guard lock(mutex_);
        children_[pid] = Child {};
    }

    // False for a pid that was never spawned here or was already forgotten, which open turns into
    // an invalid handle. Each success is matched by exactly one release.
    bool acquire(pid_t pid)
    {
        std::lock_guard lock(mutex_);
        const auto it = children_.find(pid);
        if (it == children_.end())
            return false;
        Child& child = it->second;
        ++child.handles;
        child.opened = true;
        // Not reaped yet, so the id still names this child and no other.
        if (!child.exited && child.endFd < 0)
            child.endFd = openPidfd(pid);
        return true;
    }

    // Closing one handle runs reapLocked over every child, so it can reap and forget other
    // children as well.
    void release(pid_t pid)
    {
        std::lock_guard lock(mutex_);
        const auto it = children_.find(pid);
        if (it == children_.end())
            return;
        --it->second.handles;
        reapLocked();
    }

    // Does not block. Once waitpid has reaped the child, the cached code is returned and waitpid
    // is not called again for that id.
    DWORD poll(pid_t pid)
    {
        std::lock_guard lock(mutex_);
        Child& child = children_.at(pid);
        if (!child.exited) {
            int status = 0;
            // waitpid returns 0 while the child runs and -1 on failure; in both cases the child
            // stays marked running.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                child.exited = true;
                // Paired with endOnInterruption in spawnProcess; it is called as soon as the child
                // is reaped.
                forgetOnInterruption(pid);
                child.code = exitCodeOf(status);
            }
        }
        // As with GetExitCodeProcess, a child that really exits with 259 cannot be told apart from
        // one still running.
        return child.exited ? child.code : kStillActive;
    }

    // The pidfd belongs to the table and is closed when the entry is forgotten, so a caller must
    // not close it.
    int endNotifier(pid_t pid)
    {
        std::lock_guard lock(mutex_);
        return children_.at(pid).endFd;
    }

    // Each round checks ended() again, so an early wakeup costs only one more round. Without a
    // pidfd, a 12 ms timeout sleeps 5, 5 and then 2 ms. The ceil counts a remaining 0.3 ms as 1
    // ms, so the loop does not stop before the deadline.
    bool waitForEnd(pid_t pid, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const auto left = [&] {
            return std::max<std::chrono::milliseconds::rep>(
                0, std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        };
        // Read once under the lock; it stays open because the caller's handle keeps the entry.
        const int fd = endNotifier(pid);
        while (!ended(pid) && left() > 0) {
            if (fd >= 0) {
                // A pidfd becomes readable when the child exits but does not reap it; ended()
                // reaps it through poll.
                pollfd end {fd, POLLIN, 0};
                ::poll(&end, 1, static_cast<int>(left())); // EINTR: the loop looks again
            } else {
                // No pidfd on this host: look often instead.
                ::usleep(static_cast<useconds_t>(std::min<std::chrono::milliseconds::rep>(left(), 5) * 1000));
            }
        }
        return ended(pid);
    }

    // The blocking waitpid runs without the lock, so other threads can poll or release other
    // children in the meantime.
    DWORD wait(pid_t pid)
    {
        {
            std::lock_guard lock(mutex_);
            if (children_.at(pid).exited)
                return children_.at(pid).code;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        std::lock_guard lock(mutex_);
        Child& child = children_.at(pid);
        child.exited = true;
        forgetOnInterruption(pid);
        child.code = exitCodeOf(status);
        return child.code;
    }

private:
    // exited and code cache the single waitpid result. opened records that a handle was ever
    // acquired, and handles counts the ones open now.
    struct Child {
        bool exited = false;
        bool opened = false;
        DWORD code = 0;
        int handles = 0;
        int endFd = -1; // pidfd, opened with the first handle
    };

    // poll takes the non-recursive mutex itself, so the lock is taken again only after poll
    // returns.
    bool ended(pid_t pid)
    {
        poll(pid);
        std::lock_guard lock(mutex_);
        return children_.at(pid).exited;
    }

    // Reaps every child that has ended, and forgets those whose handles
    // were all opened and closed again.
    void reapLocked()
    {
        for (auto it = children_.begin(); it != children_.end();) {
            Child& child = it->second;
            if (!child.exited) {
                int status = 0;
                if (::waitpid(it->first, &status, WNOHANG) == it->first) {
                    child.exited = true;
                    forgetOnInterruption(it->first);
                    child.code = exitCodeOf(status);
                }
            }
            if (child.exited && child.opened && child.handles == 0) {
                // Any descriptor handed out by endNotifier is invalid from here on.
                if (child.endFd >= 0)
                    ::close(child.endFd);
                it = children_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::map<pid_t, Child> children_;
};

// stat follows links, so a link to a regular executable file counts as one.
bool isExecutableFile(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Only the last component counts: "dir.d\\prog" has no extension, "prog.com" has one.
bool hasExtension(std::string_view name)
{
    const auto sep = name.find_last_of("\\/");
    const std::string_view last = sep == std::string_view::npos ? name : name.substr(sep + 1);
    return last.find('.') != std::string_view::npos;
}

// The name is tried as given first, then with ".exe" appended when it has no extension.
std::optional<fs::path> findIn(const fs::path& folder, std::string_view name)
{
    std::vector<std::string> candidates {std::string(name)};
    if (!hasExtension(name))
        candidates.push_back(std::string(name) + ".exe");
    for (const auto& candidate : candidates) {
        if (const auto entry = lookUpEntry(folder, candidate)) {
            if (isExecutableFile(folder / *entry))
                return folder / *entry;
        }
    }
    return std::nullopt;
}

// The name keeps its '=', so an addition "PATH=" does not replace "PATHEXT=...". An entry without
// '=' gives npos + 1 = 0, an empty name, which every addition starts with. Additions follow the
// kept entries in their given order.
std::vector<std::string> environmentWith(const std::vector<std::string>& additions)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& addition : additions)
            replaced = replaced || addition.starts_with(name);
        if (!replaced)
            entries.emplace_back(entry);
    }
    entries.insert(entries.end(), additions.begin(), additions.end());
    return entries;
}

// A real descriptor is copied onto target, while kNull opens /dev/null with the stream's flags.
void addStream(posix_spawn_file_actions_t& actions, int target, int fd, int flags)
{
    if (fd == SpawnRequest::kInherit)
        return;
    if (fd == SpawnRequest::kNull)
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", flags, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, fd, target);
}

} // namespace

DWORD spawnProcess(const SpawnRequest& request)
{
    // An interrupted command starts nothing more: the operation fails here
    // and cleans up.
    if (interruption() != 0)
        throw DosError::fromHost(EINTR, request.program.string());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    addStream(actions, 0, request.input, O_RDONLY);
    addStream(actions, 1, request.output, O_WRONLY);
    addStream(actions, 2, request.error, O_WRONLY);
    if (!request.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory.c_str());
    // The child gets the three streams and nothing else of this program's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // The child gets an empty signal mask and default handling for these signals, so anything this
    // program blocks or ignores, such as SIGPIPE, does not carry over through exec.
    for (const int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (request.newSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    // argv[0] is the program's host path.
    std::vector<std::string> args {request.program.string()};
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = environmentWith(request.environment);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno.
    const int result = ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        if (result == ENOENT)
            throw DosError(dos_errors::FileNotFound, request.program.string());
        throw DosError::fromHost(result, request.program.string());
    }
    // The child is registered before its id is returned, so ProcessHandle::open can find it
    // straight away.
    ProcessTable::instance().add(pid);
    endOnInterruption(pid);
    return static_cast<DWORD>(pid);
}

// An empty PATH element means the current directory: "/usr/bin::/bin" tries "." second. PATH set
// but empty tries nothing, and the fallback list is used only when PATH is unset.
std::optional<fs::path> findOnPath(std::string_view name)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view {} : rest.substr(colon + 1);
        const fs::path candidate = fs::path(folder.empty() ? "." : std::string(folder)) / std::string(name);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

// A name with a separator or colon is looked up only in its own folder. A DosError from the
// machine ends the search without trying PATH; PATH is searched for a bare name first as given,
// then with ".exe".
std::optional<fs::path> findProgram(const Machine& machine, std::string_view name, const fs::path& programFolder)
{
    if (name.empty())
        return std::nullopt;
    try {
        if (name.find_first_of("\\/:") != std::string_view::npos) {
            const fs::path resolved = machine.resolve(name);
            return findIn(resolved.parent_path(), resolved.filename().string());
        }
        std::vector<fs::path> folders;
        if (!programFolder.empty())
            folders.push_back(programFolder);
        folders.push_back(machine.currentHostDirectory());
        folders.push_back(machine.resolve(windowsDirectory(machine.root())));
        for (const auto& folder : folders) {
            if (auto found = findIn(folder, name))
                return found;
        }
    } catch (const DosError&) {
        return std::nullopt; // a drive that is not there holds no program
    }
    if (auto found = findOnPath(name))
        return found;
    if (!hasExtension(name))
        return findOnPath(std::string(name) + ".exe");
    return std::nullopt;
}

std::optional<fs::path> findMachineProgram(const Machine& machine, std::string_view name)
{
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    std::vector<std::string> candidates;
    // "C:\\x" is kept whole and "kestrun" becomes the Windows directory plus "\\kestrun". Anything
    // else, such as "sub\\x" or "C:x", gives nothing.
    if (name.size() >= 3 && isLetter(name[0]) && name[1] == ':' && (name[2] == '\\' || name[2] == '/')) {
        candidates.emplace_back(name);
    } else if (!name.empty() && name.find_first_of("\\/:") == std::string_view::npos) {
        candidates.push_back(windowsDirectory(machine.root()) + "\\" + std::string(name));
    } else {
        return std::nullopt;
    }
    if (!hasExtension(name))
        candidates.push_back(candidates.front() + ".exe");
    for (const auto& candidate : candidates) {
        try {
            const DrivePlace place = machine.place(candidate);
            const UniqueFd fd(openBeneath(place.root.get(), place.relative, O_PATH));
            struct stat st {};
            if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            // The execute check and the link read both go through the descriptor, so they refer to
            // the file openBeneath found rather than to a fresh lookup of the name.
            const std::string viaDescriptor = descriptorPath(fd.get());
            if (::access(viaDescriptor.c_str(), X_OK) != 0)
                continue;
            std::error_code error;
            const fs::path host = fs::read_symlink(viaDescriptor, error);
            if (!error)
                return host;
        } catch (const DosError&) {
            // a drive that is not there holds no program
        }
    }
    return std::nullopt;
}

DWORD startProgram(const Machine& machine, std::string_view commandLine, WindowMode mode, const fs::path& programFolder)
{
    const std::vector<std::string> arguments = splitCommandLine(commandLine);
    if (arguments.empty())
        throw DosError(dos_errors::InvalidProcedureCall, "an empty command line");
    const auto program = findProgram(machine, arguments.front(), programFolder);
    if (!program)
        throw DosError(dos_errors::FileNotFound, arguments.front());

    SpawnRequest request;
    request.program = *program;
    request.arguments.assign(arguments.begin() + 1, arguments.end());
    request.workingDirectory = machine.currentHostDirectory();
    // Hidden keeps the request's default kNull streams; Normal gives the child this program's own
    // streams.
    if (mode == WindowMode::Hidden) {
        request.environment.push_back("QT_QPA_PLATFORM=offscreen");
    } else {
        request.input = SpawnRequest::kInherit;
        request.output = SpawnRequest::kInherit;
        request.error = SpawnRequest::kInherit;
    }
    return spawnProcess(request);
}

ProcessHandle ProcessHandle::open(DWORD processId)
{
    // Id 0 is refused because processId_ 0 marks an invalid handle.
    if (processId == 0 || !ProcessTable::instance().acquire(static_cast<pid_t>(processId)))
        return {};
    return ProcessHandle(processId);
}

ProcessHandle::~ProcessHandle() { close(); }

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : processId_(other.processId_)
{
    // Zeroing the source means its destructor releases nothing, so each acquire is released
    // exactly once.
    other.processId_ = 0;
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    if (this != &other) {
        close();
        processId_ = other.processId_;
        other.processId_ = 0;
    }
    return *this;
}

bool ProcessHandle::exitCode(DWORD& code) const
{
    if (!valid())
        return false;
    code = ProcessTable::instance().poll(static_cast<pid_t>(processId_));
    return true;
}

DWORD ProcessHandle::wait() const
{
    return valid() ? ProcessTable::instance().wait(static_cast<pid_t>(processId_)) : 0;
}

bool ProcessHandle::waitForEnd(std::chrono::milliseconds timeout) const
{
    return valid() && ProcessTable::instance().waitForEnd(static_cast<pid_t>(processId_), timeout);
}

int ProcessHandle::endNotifier() const
{
    return valid() ? ProcessTable::instance().endNotifier(static_cast<pid_t>(processId_)) : -1;
}

void ProcessHandle::close()
{
    if (processId_ != 0) {
        ProcessTable::instance().release(static_cast<pid_t>(processId_));
        processId_ = 0;
    }
}

DWORD runAndWait(const SpawnRequest& request)
{
    // When child goes out of scope, release reaps the child and forgets its entry.
    const ProcessHandle child = ProcessHandle::open(spawnProcess(request));
    return child.wait();
}

} // namespace vantrel::platform
