#pragma once

#include "platform/registry_types.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

class Machine;

// GetExitCodeProcess's answer while the process runs.
inline constexpr DWORD kStillActive = 259;

// How a host program is started. No shell is involved anywhere: the
// arguments reach the program as they are.
struct SpawnRequest {
    static constexpr int kNull = -1;    // the stream reads or writes /dev/null
    static constexpr int kInherit = -2; // the stream is this program's own

    std::filesystem::path program;
    std::vector<std::string> arguments;     // after the program name
    std::filesystem::path workingDirectory; // empty: this program's
    int input = kNull;                      // or a descriptor to read from
    int output = kNull;                     // or a descriptor to write to
    int error = kNull;
    bool newSession = false;              // detached from this program's terminal
    std::vector<std::string> environment; // NAME=value entries added to this program's
};

// Starts a host program; its process id. Throws DosError when it cannot be
// started (53 for a program that is not there).
DWORD spawnProcess(const SpawnRequest& request);

enum class WindowMode {
    // No window and the standard streams on /dev/null (a Qt program runs
    // on the offscreen platform).
    Hidden,
    // As the starting program has them.
    Normal,
};

// Looks for the program of a command line as Windows 95 does: a name with a
// folder where it says; a bare name in the folder of the running program,
// the current directory, the Windows directory, then PATH. A name without
// an extension is also tried with ".exe".
std::optional<std::filesystem::path> findProgram(const Machine& machine, std::string_view name,
                                                 const std::filesystem::path& programFolder);

// The program a command line names, only where it lies on the machine's
// drives: a full DOS path ("C:\\progs\\vantrel1_0\\kestrun"), or a bare name in
// the Windows directory. The file is found beneath its drive's root, links
// followed only while they stay on the drive, and must be a plain file the
// user may run; its host path is what a child is started from. Nothing for
// a host path, a name found only on the host's PATH, or anything else; the
// next start of the machine runs only such programs.
std::optional<std::filesystem::path> findMachineProgram(const Machine& machine, std::string_view name);

// Shell: starts a DOS command line, the child working in the machine's
// current directory; its process id. Throws DosError: 53 when the program
// cannot be found, 5 for a line with an open quote.
DWORD startProgram(const Machine& machine, std::string_view commandLine, WindowMode mode,
                   const std::filesystem::path& programFolder);

// A handle on a child process of this program, opened for querying
// (OpenProcess with PROCESS_QUERY_INFORMATION) and released when it goes
// (CloseHandle). A child whose exit was read and whose handles are all
// closed is gone from the host: no zombie stays behind.
class ProcessHandle {
public:
    ProcessHandle() = default;
    // An invalid handle when `processId` is not a child of this program.
    static ProcessHandle open(DWORD processId);
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool valid() const { return processId_ != 0; }
    DWORD processId() const { return processId_; }
    // GetExitCodeProcess: 259 while the child runs, then its exit code
    // (128 + the signal when a signal ended it). False for an invalid handle.
    bool exitCode(DWORD& code) const;
    // Blocks until the child has ended; its exit code.
    DWORD wait() const;
    // Blocks until the child has ended or `timeout` has passed; true once it
    // has ended. False for an invalid handle.
    bool waitForEnd(std::chrono::milliseconds timeout) const;
    // A descriptor that becomes readable when the child ends (a pidfd), for
    // an event loop to watch; -1 when the host gives none or the handle is
    // invalid. It stays open while this handle is.
    int endNotifier() const;
    void close();

private:
    explicit ProcessHandle(DWORD processId)
        : processId_(processId)
    {
    }
    DWORD processId_ = 0;
};

// Starts a host program and waits for it; its exit code.
DWORD runAndWait(const SpawnRequest& request);

// The host program that a bare name names on PATH ("zip" -> /usr/bin/zip).
std::optional<std::filesystem::path> findOnPath(std::string_view name);

} // namespace vantrel::platform
