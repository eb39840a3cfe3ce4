/*
 * Command-line entry of vantrel-machine. runMachineTool takes the command from the first argument
 * and answers --help, given as the command or as its first argument, with a usage text. It checks
 * each command's arguments before opening the machine root through the MachineOpener, so an
 * argument error never touches the machine. create runs before any root is opened, because it
 * makes one, and reg gets the remaining arguments and the opener whole. path, run, boot and
 * install each obtain the root and then call their worker. Errors become one line on `err` and a
 * nonzero exit code through fail and usageError.
 */
#include "machine/machine_tool.h"

#include "machine/boot.h"
#include "machine/install_command.h"
#include "machine/tool_output.h"
#include "platform/dos_error.h"
#include "platform/host_files.h"
#include "platform/machine.h"
#include "platform/machine_root.h"
#include "platform/machine_template.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace vantrel::tools {

namespace {

// Printed after "usage: " for vantrel-machine --help. Each command's long text below answers
// COMMAND --help, and the short forms head argument errors.
constexpr std::string_view kUsage = R"(vantrel-machine COMMAND [ARGUMENTS]

Works on the hosted Windows 95 machine that VANTREL_MACHINE names, else on
the default machine ($XDG_DATA_HOME/vantrel/machine, usually
~/.local/share/vantrel/machine), which is created on first use.

Commands:
  create [DIR]                  make a new machine from the template
  path DOSPATH                  print the host path that a DOS path names
  reg query KEY [VALUE]         print a key's values, or one value
  reg set KEY VALUE TYPE DATA   set a value (TYPE REG_SZ, REG_DWORD,
                                REG_EXPAND_SZ or REG_BINARY)
  reg delete KEY [VALUE]        delete a value, or a key and all below it
  install [--if-newer] [FOLDER] copy the programs in FOLDER (default: this
                                tool's folder) to C:\progs\vantrel1_0
  boot [--after PID]            start the machine as after a restart
  run [ARGUMENTS]               start the machine's Vantrel with ARGUMENTS

KEY begins with HKEY_LOCAL_MACHINE (HKLM) or HKEY_CURRENT_USER (HKCU).
"vantrel-machine COMMAND --help" describes one command.)";

constexpr std::string_view kCreateUsage = "vantrel-machine create [DIR]";
constexpr std::string_view kCreateHelp = R"(vantrel-machine create [DIR]

Makes a new machine from the template: drive C: with the DOS start files,
the Windows directory, a Netscape bookmark file, favorites and documents,
and the two registry files. DIR defaults to VANTREL_MACHINE or the default
machine. An existing machine, or any folder that is not empty, is never
overwritten.)";

constexpr std::string_view kPathUsage = "vantrel-machine path DOSPATH";
constexpr std::string_view kPathHelp = R"(vantrel-machine path DOSPATH

Prints the host path that a DOS path names on the machine, matching each
existing component without regard to letter case. A relative path resolves
against the current folder when it lies on a drive of the machine, else
against the root of C:. A host path (/etc/passwd) is no DOS path and is
refused.)";

constexpr std::string_view kInstallUsage = "vantrel-machine install [--if-newer] [FOLDER]";
constexpr std::string_view kInstallHelp = R"(vantrel-machine install [--if-newer] [FOLDER]

Copies vantrel, kestrun, zip.exe, unzip.exe, vantrel.HLP and Readme.txt,
as far as FOLDER holds them, to C:\progs\vantrel1_0 on the machine, then
the version stamp vantrel.ver, and Wininit.exe to the Windows directory
when the machine lacks it. The settings file, the configurations and the
marker in that folder are left alone. FOLDER defaults to the folder of
this tool.

With --if-newer, nothing is copied when the machine has the programs
already and their stamp is as new as FOLDER's or newer (or FOLDER has no
stamp); otherwise Wininit.exe is replaced too.)";

// run has no short usage: every argument is passed on, so no argument error can arise.
constexpr std::string_view kRunHelp = R"(vantrel-machine run [--] [ARGUMENTS]

Starts Vantrel as installed on the machine, C:\progs\vantrel1_0\vantrel, in
that folder, with ARGUMENTS as they are (after "--" nothing is read as an
option of this tool). The program is looked for beneath drive C:'s root: a
program folder that leads off the drive through a link is refused. The
vantrel command starts Vantrel so.)";

constexpr std::string_view kBootUsage = "vantrel-machine boot [--after PID [--timeout SECONDS]]";
constexpr std::string_view kBootHelp = R"(vantrel-machine boot [--after PID [--timeout SECONDS]]

Starts the machine as Windows 95 starts after a restart: when WININIT.INI
waits in the Windows directory, Wininit.exe from there carries it out; then
each value under HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce
is deleted and its command line run once, in stored order, each waited for.
First it removes the scratch files that killed runs of unzip.exe and
Wininit.exe left. With --after, it first waits until process PID has ended
(a restart asked for by a program waits for that program, so that nothing
the program writes on its way out comes after the start) and notes the
time. PID must be vantrel or kestrun, run by this user; any other process
is refused at once. After SECONDS (60 unless given) of waiting the machine
does not start, and what was to happen waits for the next start.)";


int createCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const fs::path& programFile)
{
    if (args.size() > 1)
        return usageError(err, kCreateUsage, "too many arguments");
    // With no DIR the root is chosen from the environment or the default place. A given DIR is
    // made absolute against the current folder before anything is created.
    const fs::path root = args.empty() ? platform::chooseMachineRoot(programFile).root : fs::absolute(args[0]);
    try {
        platform::createMachine(root, programFile.parent_path());
    } catch (const std::exception& e) {
        // Any exception from creation, not only DosError, becomes one error line.
        return fail(err, e.what());
    }
    out << "created a Windows 95 machine at " << root.string() << '\n';
    return kExitOk;
}

// The machine as a command-line program sees it: started in a folder of
// one of its drives it works there, otherwise at the root of C:.
platform::Machine machineForTool(const fs::path& root)
{
    platform::Machine machine(root);
    std::error_code ec;
    // If the current folder cannot be read, for example because it was removed, the machine simply
    // stays at C:'s root.
    const fs::path here = fs::current_path(ec);
    if (!ec) {
        const std::string dos = machine.toDosPath(here);
        // Only a result that is non-empty and not a host path starting with '/' counts as lying on
        // a drive.
        if (!dos.empty() && dos.front() != '/')
            machine.adoptHostDirectory(here);
    }
    return machine;
}

// DOS paths begin with a drive, a backslash or a name; one that begins
// with "/" is a host path, and no DOS path holds a control character.
bool isDosPath(std::string_view path)
{
    // "C:\WINDOWS" and "WIN.INI" pass; "/etc/passwd" fails, and so does any string holding a tab
    // (0x09). The cast keeps bytes of 0x80 and above from comparing as negative, so non-ASCII
    // names pass.
    return !path.empty() && path.front() != '/'
        && std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

int pathCommand(const std::string& dosPath, std::ostream& out, std::ostream& err, const fs::path& root)
{
    try {
        const platform::Machine machine = machineForTool(root);
        out << machine.resolve(dosPath).string() << '\n';
    } catch (const platform::DosError& e) {
        // The reason is prefixed with the path as given, e.g. "C:\X\Y: reason".
        return fail(err, dosPath + ": " + e.what());
    }
    return kExitOk;
}

// A whole positive number, or nothing.
template <class Number> std::optional<Number> positiveNumber(const std::string& text)
{
    Number value {};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses empty text, overflow (result_out_of_range), trailing characters ("12x" stops at
    // 'x'), and zero or negatives ("-5" parses but fails value <= 0). from_chars does not accept
    // "+5".
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

int bootCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const MachineOpener& openMachine)
{
    pid_t after = 0;
    std::chrono::seconds limit = kDefaultRequestWait;
    bool limited = false;
    // Options come in pairs, e.g. "--after 1234 --timeout 30". A missing value becomes an empty
    // string, which positiveNumber refuses. A repeated option falls into the else branch and is
    // refused.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
        if (args[i] == "--after" && after == 0) {
            const auto pid = positiveNumber<pid_t>(value);
            if (!pid)
                return usageError(err, kBootUsage, "--after takes a process id");
            after = *pid;
        } else if (args[i] == "--timeout" && !limited) {
            const auto seconds = positiveNumber<long>(value);
            // The cap is 24 * 3600 = 86400 seconds.
            if (!seconds || *seconds > 24L * 3600)
                return usageError(err, kBootUsage, "--timeout takes a number of seconds, at most a day");
            limit = std::chrono::seconds(*seconds);
            limited = true;
        } else {
            return usageError(err, kBootUsage, "boot takes nothing, or --after and a process id");
        }
    }
    // A timeout only bounds the wait for --after, so alone it is an error.
    if (limited && after == 0)
        return usageError(err, kBootUsage, "--timeout goes with --after");
    // Opened only after all options are checked; the opener has already reported its own failure.
    const auto root = openMachine();
    if (!root)
        return kExitError;
    if (after > 0) {
        const auto waited = waitForRequestingProgram(after, limit);
        // Refused or TimedOut ends the command before any step of the boot, so nothing on the
        // machine changes.
        if (waited.outcome != RequestWait::Ended)
            return fail(err, "boot: " + waited.why + "; the machine does not start");
        const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        char stamp[32];
        // "YYYY-MM-DD HH:MM:SS" is 19 characters, which fits in 32 bytes with the terminator.
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        out << "--- restart at " << stamp << " (process " << after << " has ended)\n";
    }
    return bootMachine(*root, out, err);
}

} // namespace

int runMachineTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   const fs::path& programFile)
{
    if (arguments.empty())
        return usageError(err, "vantrel-machine COMMAND [ARGUMENTS] (see --help)", "a command is missing");
    const std::string& command = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // Only the first argument after the command is checked for help; a later --help is handled as
    // an ordinary argument.
    const bool help = !rest.empty() && wantsHelp(rest.front());

    if (wantsHelp(command)) {
        out << "usage: " << kUsage << '\n';
        return kExitOk;
    }
    // create comes before the opener, which serves an existing machine, and takes its own DIR.
    if (command == "create") {
        if (help) {
            out << "usage: " << kCreateHelp << '\n';
            return kExitOk;
        }
        return createCommand(rest, out, err, programFile);
    }
    // Unknown commands are refused before any machine is opened or created.
    if (command != "path" && command != "reg" && command != "install" && command != "boot" && command != "run")
        return usageError(err, "vantrel-machine COMMAND [ARGUMENTS] (see --help)", "unknown command: " + command);

    // Called lazily by each command once its arguments are accepted. It reports its own failure on
    // `err` and returns nothing, so callers return kExitError without writing again.
    const MachineOpener openMachine = [&]() -> std::optional<fs::path> {
        try {
            return platform::openMachineRoot(programFile);
        } catch (const std::exception& e) {
            fail(err, e.what());
            return std::nullopt;
        }
    };
    if (command == "reg")
        return runRegistryCommand(rest, openMachine, out, err);

    if (command == "path") {
        if (help) {
            out << "usage: " << kPathHelp << '\n';
            return kExitOk;
        }
        if (rest.size() != 1)
            return usageError(err, kPathUsage, rest.empty() ? "a DOS path is missing" : "too many arguments");
        if (!isDosPath(rest.front()))
            return usageError(err, kPathUsage, "not a DOS path (C:\\WINDOWS\\WIN.INI is one): " + rest.front());
        const auto root = openMachine();
        return root ? pathCommand(rest.front(), out, err, *root) : kExitError;
    }

    if (command == "run") {
        if (help) {
            out << "usage: " << kRunHelp << '\n';
            return kExitOk;
        }
        std::vector<std::string> passed = rest;
        // Only a leading "--" is dropped; any later "--" goes to the program.
        if (!passed.empty() && passed.front() == "--")
            passed.erase(passed.begin());
        const auto root = openMachine();
        return root ? runInstalledProgram(passed, err, *root) : kExitError;
    }

    if (command == "boot") {
        if (help) {
            out << "usage: " << kBootHelp << '\n';
            return kExitOk;
        }
        return bootCommand(rest, out, err, openMachine);
    }

    // Every other command has returned by now, so this is install.
    if (help) {
        out << "usage: " << kInstallHelp << '\n';
        return kExitOk;
    }
    InstallRequest request;
    std::vector<std::string> folders;
    for (const auto& argument : rest) {
        // Only the first --if-newer is the option. A second one, like any other argument, is
        // collected as a folder, so "install --if-newer --if-newer" names a folder called
        // "--if-newer".
        if (argument == "--if-newer" && !request.ifNewer)
            request.ifNewer = true;
        else
            folders.push_back(argument);
    }
    if (folders.size() > 1)
        return usageError(err, kInstallUsage, "too many arguments");
    // Without a FOLDER the tool's own folder is the source; a given folder is made absolute
    // against the current folder.
    request.folder = folders.empty() ? programFile.parent_path() : fs::absolute(folders.front());
    const auto root = openMachine();
    return root ? installCommand(request, out, err, *root) : kExitError;
}

} // namespace vantrel::tools
