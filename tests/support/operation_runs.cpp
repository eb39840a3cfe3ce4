/*
 * Builds one prepared machine folder and an "outside" folder that stands in for the home,
 * temporary and XDG folders, then runs the operation driver against that machine in a process
 * group of its own. The constructor prepares base_ once and takes a snapshot of the outside
 * folder. prepare() changes base_ itself, while run() and runAndKill() first replace copy_ with a
 * fresh copy of base_ as it now stands. Output goes to a file in the temporary folder and is read
 * only after the ProcessGroup scope ends. KillSchedule picks kill delays within a measured run,
 * and treeOf() supplies the snapshots that touchedOutside() compares.
 */
#include "support/operation_runs.h"

#include "platform/machine_root.h"
#include "platform/machine_template.h"
#include "support/process_group.h"
#include "support/run_program.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace vantrel::testing {

namespace {

std::string bytesOf(const fs::path& file)
{
    // Binary mode, so compared file contents are byte-exact, with CRLF kept.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

std::map<std::string, std::string> treeOf(const fs::path& folder)
{
    std::map<std::string, std::string> tree;
    std::error_code ec;
    // The error_code overloads stop the walk at the first error instead of throwing, so a missing
    // folder yields an empty map.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Keys are relative to `folder`, for example "home/untouched.txt", so snapshots taken at
        // different times compare by name.
        const std::string name = fs::relative(it->path(), folder).string();
        // The link test comes first because is_directory() follows links; a link to a folder is
        // recorded by its target and, since the iterator does not follow links by default, is not
        // walked.
        if (it->is_symlink())
            tree[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[name] = "<folder>";
        else
            tree[name] = bytesOf(it->path());
    }
    return tree;
}

// seed_ is initialised before random_ because it is declared first, which random_(seed_) depends
// on. A non-empty VANTREL_KILL_SEED is parsed as base 10; otherwise two random_device draws are
// joined, the first shifted up 32 bits.
KillSchedule::KillSchedule(std::chrono::microseconds runLength)
    : seed_([] {
        const char* fixed = std::getenv("VANTREL_KILL_SEED");
        return fixed != nullptr && *fixed != '\0'
                 ? std::strtoull(fixed, nullptr, 10)
                 : (std::uint64_t {std::random_device {}()} << 32) | std::random_device {}();
    }())
    , runLength_(runLength)
    , random_(seed_)
{
}

std::chrono::microseconds KillSchedule::next()
{
    // The range is closed, so for a 2000 us run the delay is anything from 0 (kill at once) to
    // 2000 inclusive.
    std::uniform_int_distribution<std::int64_t> within(0, runLength_.count());
    return std::chrono::microseconds(within(random_));
}

std::string KillSchedule::describe() const
{
    // The seed is printed in the form of the variable setting, so a failure message shows how to
    // repeat the same delays.
    return "kill seed " + std::to_string(seed_) + " (VANTREL_KILL_SEED=" + std::to_string(seed_)
         + " repeats it), undisturbed run " + std::to_string(runLength_.count()) + " us";
}

void appendNoise(const fs::path& file, std::size_t bytes)
{
    // The generator is seeded with the length, so the same size always gives the same bytes; each
    // char keeps only the low 8 bits of a draw.
    std::mt19937 noise(static_cast<unsigned>(bytes));
    std::string data(bytes, '\0');
    for (char& c : data)
        c = static_cast<char>(noise());
    // Appends; the temporary stream flushes and closes at the end of the statement.
    std::ofstream(file, std::ios::binary | std::ios::app) << data;
}

// The driver is looked up beside the running test executable through Linux's /proc/self/exe.
fs::path operationDriver() { return fs::read_symlink("/proc/self/exe").parent_path() / "operation-driver"; }

// dir_ is declared before the paths, so dir_.path() is usable in these initialisers.
OperationRuns::OperationRuns()
    : base_(dir_.path() / "base")
    , copy_(dir_.path() / "run")
    , outside_(dir_.path() / "outside")
{
    platform::createMachine(base_, {});
    const fs::path program = baseDriveC() / "progs" / "vantrel1_0";
    fs::create_directories(program);
    // The archivers come from the build's program folder into the program's folder on drive C.
    for (const char* archiver : {"zip.exe", "unzip.exe"})
        fs::copy_file(programFolder() / archiver, program / archiver);
    fs::copy_file(programFolder() / "Wininit.exe", baseDriveC() / "WINDOWS" / "Wininit.exe");

    for (const char* folder : {"home", "tmp", "data", "config", "cache", "runtime"})
        fs::create_directories(outside_ / folder);
    std::ofstream(outside_ / "home" / "untouched.txt") << "as it was\n";
    // The runtime folder gets owner-only access (0700), as the XDG runtime directory requires.
    fs::permissions(outside_ / "runtime", fs::perms::owner_all);
    // The snapshot is taken after all setup, so only what the driver does later shows up in
    // touchedOutside().
    outsideBefore_ = treeOf(outside_);
}

// ProcessGroup drops inherited variables whose names these entries set, so the driver sees only
// these values for them.
std::vector<std::string> OperationRuns::environment(const fs::path& machine) const
{
    return {std::string(platform::kMachineVariable) + "=" + machine.string(),
            "HOME=" + (outside_ / "home").string(),
            "TMPDIR=" + (outside_ / "tmp").string(),
            "XDG_DATA_HOME=" + (outside_ / "data").string(),
            "XDG_CONFIG_HOME=" + (outside_ / "config").string(),
            "XDG_CACHE_HOME=" + (outside_ / "cache").string(),
            "XDG_RUNTIME_DIR=" + (outside_ / "runtime").string()};
}

void OperationRuns::freshCopy()
{
    std::error_code ec;
    // Errors are ignored so that a copy that does not exist yet is not a failure; removing it
    // first makes cp create copy_ itself instead of nesting base inside it.
    fs::remove_all(copy_, ec);
    // cp keeps the extended attributes that hold the DOS attributes.
    const auto copied = runProgram("/bin/cp", {"-a", base_.string(), copy_.string()});
    if (copied.exitCode != 0)
        throw std::runtime_error("cannot copy the machine: " + copied.err);
}

OperationRuns::Result OperationRuns::prepare(const std::vector<std::string>& arguments)
{
    const fs::path output = dir_.path() / "prepare.out";
    Result result;
    {
        ProcessGroup driver(operationDriver(), arguments, environment(base_), output);
        result.exitCode = driver.wait();
    }
    result.output = bytesOf(output);
    return result;
}

OperationRuns::Result OperationRuns::run(const std::vector<std::string>& arguments)
{
    freshCopy();
    const fs::path output = dir_.path() / "run.out";
    Result result;
    // Timing starts after freshCopy(), so `took` covers the spawn, the run and the cleanup of
    // leftovers, but not the copy.
    const auto start = std::chrono::steady_clock::now();
    {
        ProcessGroup driver(operationDriver(), arguments, environment(copy_), output);
        result.exitCode = driver.wait();
    }
    result.took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    result.output = bytesOf(output);
    return result;
}

std::string OperationRuns::runAndKill(const std::vector<std::string>& arguments, std::chrono::microseconds delay)
{
    freshCopy();
    const fs::path output = dir_.path() / "run.out";
    {
        ProcessGroup driver(operationDriver(), arguments, environment(copy_), output);
        // If the driver ends before `delay`, killGroup() only reaps what is left of the group.
        std::this_thread::sleep_for(delay);
        driver.killGroup();
    }
    return bytesOf(output);
}

std::vector<std::string> OperationRuns::touchedOutside() const
{
    std::vector<std::string> touched;
    const auto now = treeOf(outside_);
    // Both maps are sorted by path, so "new" and "changed" lines come in path order, followed by
    // every "gone" line; deleting home/untouched.txt gives "gone: home/untouched.txt".
    for (const auto& [name, content] : now) {
        const auto was = outsideBefore_.find(name);
        if (was == outsideBefore_.end())
            touched.push_back("new: " + name);
        else if (was->second != content)
            touched.push_back("changed: " + name);
    }
    for (const auto& [name, content] : outsideBefore_) {
        if (!now.contains(name))
            touched.push_back("gone: " + name);
    }
    return touched;
}

} // namespace vantrel::testing
