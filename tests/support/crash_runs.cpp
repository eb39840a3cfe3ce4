/*
 * Drives crash tests of the machine's programs. Each run works on a fresh copy of a prepared
 * machine in a temporary folder, with the build's programs placed into it. runOnCopy starts every
 * run with environment variables that point it at the copy and say where the fault point stops it.
 * A test first asks steps or bootSteps for the logged steps of a complete run. It then replays the
 * run with crashAt or bootCrashingAt for each step, named as program:ordinal with an optional
 * ":powercut". crashAt and steps make a new copy each time, while boot, bootSteps and
 * bootCrashingAt act on the current copy, so a boot sees what the previous run left.
 */
#include "support/crash_runs.h"

#include "platform/file_attributes.h"
#include "platform/machine_root.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vantrel::testing {

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The folder of this process's copies of the build's programs.
const fs::path& programCopies()
{
    // A function-local static: made on first use and shared by every CrashRuns in the process.
    static const TempDir folder;
    return folder.path();
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

// copy_ is built from dir_, which works because dir_ is declared, and so constructed, before
// copy_.
CrashRuns::CrashRuns(fs::path prepared)
    : prepared_(std::move(prepared))
    , copy_(dir_.path() / "machine")
{
}

void CrashRuns::freshCopy()
{
    std::error_code error;
    // Errors are ignored so that a missing copy, as on the first call, is no failure.
    fs::remove_all(copy_, error);
    // cp keeps the extended attributes that hold the DOS attributes.
    const auto copied = runProgram("/bin/cp", {"-a", prepared_.string(), copy_.string()});
    if (copied.exitCode != 0)
        throw std::runtime_error("cannot copy the machine: " + copied.err);
    fs::create_directories(copyProgramFolder());
    // Placed after the copy, so the build's programs replace any of the same name from the
    // prepared machine.
    for (const char* name : {"vantrel", "kestrun", "zip.exe", "unzip.exe"})
        placeProgram(name, copyProgramFolder() / name);
    placeProgram("Wininit.exe", copyDriveC() / "WINDOWS" / "Wininit.exe");
}

ProgramResult CrashRuns::runOnCopy(const fs::path& program, const std::vector<std::string>& arguments,
                                   const std::optional<std::string>& crashAt,
                                   const std::optional<std::string>& log) const
{
    // These variables are scoped to this call, so they hold only while runProgram runs the
    // program.
    const ScopedEnv machine(platform::kMachineVariable, copy_.string());
    const ScopedEnv crash("VANTREL_CRASH_AT", crashAt);
    const ScopedEnv logged("VANTREL_CRASH_LOG", log);
    // kestrun's notice at the next start is not waited for.
    const ScopedEnv notice("KESTRUN_NOTICE_MS", std::string("1"));
    const ScopedEnv display("QT_QPA_PLATFORM", std::string("offscreen"));
    return runProgram(program, arguments, copy_);
}

ProgramResult CrashRuns::vantrel(const std::vector<std::string>& arguments) const
{
    return runOnCopy(copyProgramFolder() / "vantrel", arguments, std::nullopt, std::nullopt);
}

ProgramResult CrashRuns::boot() const
{
    // Unlike vantrel, vantrel-machine is taken from the build's program folder, not from the copy.
    return runOnCopy(programFolder() / "vantrel-machine", {"boot"}, std::nullopt, std::nullopt);
}

std::vector<CrashRuns::Step> CrashRuns::readSteps(const fs::path& log) const
{
    std::vector<Step> steps;
    std::map<std::string, int> counted;
    std::istringstream lines(readAll(log));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Step step;
        fields >> step.program >> step.kind;
        // The rest of the line after the spaces is the name, so a name with spaces stays whole.
        std::getline(fields >> std::ws, step.name);
        // Ordinals count per program, matching crashAt's program:ordinal: for lines vantrel,
        // zip.exe, vantrel, the second vantrel gets 2 and zip.exe gets 1.
        step.ordinal = ++counted[step.program];
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<CrashRuns::Step> CrashRuns::steps(const std::vector<std::string>& arguments)
{
    freshCopy();
    const fs::path log = dir_.path() / "steps.log";
    // The old log is removed first so that no steps of an earlier run are read. A failed run
    // throws, since its steps would not be those of a complete run.
    fs::remove(log);
    const auto ran = runOnCopy(copyProgramFolder() / "vantrel", arguments, std::nullopt, log.string());
    if (ran.exitCode != 0)
        throw std::runtime_error("the run to count the steps failed: " + ran.err);
    return readSteps(log);
}

std::vector<CrashRuns::Step> CrashRuns::bootSteps()
{
    const fs::path log = dir_.path() / "boot-steps.log";
    fs::remove(log);
    // No fresh copy here: the boot runs on, and changes, whatever the last run left.
    const auto ran = runOnCopy(programFolder() / "vantrel-machine", {"boot"}, std::nullopt, log.string());
    if (ran.exitCode != 0)
        throw std::runtime_error("the boot to count the steps failed: " + ran.out + ran.err);
    return readSteps(log);
}

ProgramResult CrashRuns::crashAt(const std::vector<std::string>& arguments, const Step& step, bool powerCut)
{
    freshCopy();
    // For example, the third step of zip.exe with a power cut becomes "zip.exe:3:powercut".
    const std::string at = step.program + ":" + std::to_string(step.ordinal) + (powerCut ? ":powercut" : "");
    return runOnCopy(copyProgramFolder() / "vantrel", arguments, at, std::nullopt);
}

ProgramResult CrashRuns::bootCrashingAt(const Step& step, bool powerCut) const
{
    const std::string at = step.program + ":" + std::to_string(step.ordinal) + (powerCut ? ":powercut" : "");
    return runOnCopy(programFolder() / "vantrel-machine", {"boot"}, at, std::nullopt);
}

void placeProgram(const std::string& name, const fs::path& place)
{
    const fs::path copy = programCopies() / name;
    std::error_code error;
    // Only the first request for a name copies it from the build; later machines link to that
    // copy.
    if (!fs::exists(copy))
        fs::copy_file(programFolder() / name, copy);
    // Any file already at place is removed first, since create_hard_link fails when its target
    // exists.
    fs::remove(place, error);
    fs::create_hard_link(copy, place, error);
    // Any link error, such as the two folders lying on different file systems, falls back to a
    // full copy.
    if (error)
        fs::copy_file(copy, place, fs::copy_options::overwrite_existing);
}

std::map<std::string, std::string> driveWithAttributes(const fs::path& driveC, const std::vector<std::string>& leftOut)
{
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(driveC); it != fs::recursive_directory_iterator(); ++it) {
        // Keys are lower-cased, so entries of leftOut and comparisons between runs ignore the case
        // of names.
        const std::string key = lower(fs::relative(it->path(), driveC).generic_string());
        const bool skipped = std::any_of(leftOut.begin(), leftOut.end(), [&](const std::string& folder) {
            // The "/" suffix keeps "windows" from also skipping a sibling such as "windows2".
            return key == folder || key.starts_with(folder + "/");
        });
        if (skipped) {
            // A skipped folder is not entered at all.
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        // Links and anything not a regular file, folders included, get no entry.
        if (it->is_symlink() || !it->is_regular_file())
            continue;
        const unsigned attributes
            = platform::readHostAttributes(it->path())
            & (platform::attributes::ReadOnly | platform::attributes::Hidden | platform::attributes::System);
        files[key] = readAll(it->path()) + "|" + std::to_string(attributes);
    }
    return files;
}

std::vector<std::string> scratchLeftBelow(const fs::path& folder)
{
    std::vector<std::string> left;
    if (!fs::exists(folder))
        return left;
    // Folders are matched too, so a ".vtcut-" folder is listed along with any match inside it.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (name.find(".vtmp-") != std::string::npos || name.ends_with(".vtold") || name.starts_with(".vtcut-")
            || name == "vantrel.jnl" || name == "Restore.rec" || name == "Undo.was" || name.ends_with(".new"))
            left.push_back(fs::relative(it->path(), folder).generic_string());
    }
    return left;
}

} // namespace vantrel::testing
