// Short names and DOS paths in large folders: one GetShortNameFromLongName
// of a 6-component path whose folders hold 10,000 entries each, and one
// Machine::resolve of it, written as the entries are and in capitals (which
// the host can only match by reading the folders); each against the kernel
// doing the lookups it can do. Then the processor time that Shell32Bit's
// runner spends while it waits for a child that runs five seconds.
#include "platform/machine_root.h"
#include "services/hidden_process_runner.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int kEntries = 10'000;

// Microseconds per call: batches of at least 20 ms, the median batch.
Samples microsecondsPerCall(const std::function<void()>& call)
{
    call();
    call();
    int count = 1;
    for (;;) {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i)
            call();
        if (millisecondsSince(start) >= 20 || count >= (1 << 20))
            break;
        count *= 2;
    }
    Samples samples;
    for (int batch = 0; batch < 15; ++batch) {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i)
            call();
        samples.add(millisecondsSince(start) * 1000.0 / count);
    }
    return samples;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

void statOrThrow(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path.string());
}

void benchPaths(const BenchMachine& machine)
{
    const std::string folder = makeDeepFolders(machine.addDrive('d'), "D:", 5, kEntries, {"Target Document.txt"});
    const std::string exact = folder + "\\Target Document.txt";
    const std::string capitals = upper(exact);
    ProgramContext context(machine);
    auto& shortNames = context.services().shortNames;
    const platform::Machine& dos = context.machine();

    const fs::path host = dos.resolve(exact);
    if (!fs::is_regular_file(host) || dos.resolve(capitals) != host)
        throw std::runtime_error("the path does not resolve to its file");
    // The host keeps no 8.3 aliases: the short form is the entries' own names.
    for (const auto& path : {exact, capitals}) {
        if (shortNames.GetShortNameFromLongName(path) != exact)
            throw std::runtime_error("GetShortNameFromLongName(" + path + ") gave another path");
    }
    // The kernel's share: one lookup per component, as the conversion makes
    // one directory search per component; one walk of the whole path.
    std::vector<fs::path> prefixes;
    const fs::path drive = dos.driveFolder('d');
    for (fs::path prefix = host; prefix != drive && prefix.has_relative_path(); prefix = prefix.parent_path())
        prefixes.push_back(prefix);
    if (prefixes.size() != 6)
        throw std::runtime_error("the path does not have 6 components");

    // A name in another case can only be matched by reading its folder:
    // the kernel's share is then reading the 6 folders once each.
    const auto readFolders = [&] {
        std::size_t entries = 0;
        for (const auto& prefix : prefixes) {
            DIR* dir = ::opendir(prefix.parent_path().c_str());
            if (dir == nullptr)
                throw std::runtime_error("cannot read " + prefix.parent_path().string());
            while (const dirent* entry = ::readdir(dir))
                entries += entry->d_name[0] != '.';
            ::closedir(dir);
        }
        if (entries != 6 * kEntries)
            throw std::runtime_error("the folders do not hold 10,000 entries each");
    };
    const Samples peerEach = microsecondsPerCall([&] {
        for (const auto& prefix : prefixes)
            statOrThrow(prefix);
    });
    const Samples peerWhole = microsecondsPerCall([&] { statOrThrow(host); });
    const Samples peerRead = microsecondsPerCall(readFolders);

    Table table("Short names and DOS path resolution: a 6-component path, each folder of 10,000 entries"
                " (microseconds per call, median of 15 batches)",
                {"", "as the entries are", "peer", "peer us", "ratio", "in capitals", "peer: read the 6 folders, us",
                 "ratio"});
    const auto add = [&](const std::string& name, const std::function<void(const std::string&)>& call,
                         const std::string& peerName, const Samples& peer) {
        const Samples asIs = microsecondsPerCall([&] { call(exact); });
        const Samples caps = microsecondsPerCall([&] { call(capitals); });
        table.addRow({name, fixed(asIs.median()), peerName, fixed(peer.median(), 2),
                      fixed(asIs.median() / peer.median()), fixed(caps.median()), fixed(peerRead.median()),
                      fixed(caps.median() / peerRead.median(), 2)});
    };
    add(
        "GetShortNameFromLongName", [&](const std::string& path) { (void)shortNames.GetShortNameFromLongName(path); },
        "lstat of each of the 6 prefixes", peerEach);
    add(
        "Machine::resolve", [&](const std::string& path) { (void)dos.resolve(path); }, "lstat of the host path",
        peerWhole);
    add(
        "one directory search (FindFirstFile)",
        [&](const std::string& path) { (void)context.services().search.findFirst(path); }, "lstat of the host path",
        peerWhole);
    table.print(std::cout);
}

double processCpuMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
         + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void benchRunner(const BenchMachine& machine, int runs)
{
    int argc = 1;
    char name[] = "vantrel-bench-paths";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    ProgramContext context(machine);

    // The hooks of the main window's Shell32Bit: the pending events, a
    // 100 ms sleep, one step on each bar.
    double bar1 = 0;
    double bar2 = 0;
    int polls = 0;
    services::RunnerHooks hooks;
    hooks.handleEvents = [&polls] {
        ++polls;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    hooks.sleep = [](std::chrono::milliseconds time) { QThread::msleep(static_cast<unsigned long>(time.count())); };
    hooks.advanceBars = [&] {
        bar1 = bar1 + 1 > 200 ? 0 : bar1 + 1;
        bar2 = bar2 + 1 > 100 ? 0 : bar2 + 1;
    };

    Samples cpu, wall, pollCount, peerCpu, peerWall;
    const fs::path sleep = "/bin/sleep";
    for (int i = 0; i < runs; ++i) {
        polls = 0;
        const double cpuBefore = processCpuMs();
        const auto start = Clock::now();
        const platform::DWORD status = services::runHiddenAndWait(context.services(), "sleep 5", hooks);
        wall.add(millisecondsSince(start));
        cpu.add(processCpuMs() - cpuBefore);
        pollCount.add(polls);
        if (status != 0)
            throw std::runtime_error("sleep 5 ended with " + std::to_string(status));

        const double peerBefore = processCpuMs();
        const ChildRun peer = runChild(ChildRequest({sleep.string(), "5"}));
        peerWall.add(peer.wallMs);
        peerCpu.add(processCpuMs() - peerBefore);
    }

    Table table("Shell32Bit's runner waiting for a child that runs 5 s (" + std::to_string(runs)
                    + " runs, median; processor time of the waiting program, not the child's)",
                {"", "CPU ms", "wall ms", "polls", "CPU share"});
    table.addRow({"runHiddenAndWait, the main window's hooks", fixed(cpu.median(), 2), fixed(wall.median(), 0),
                  fixed(pollCount.median(), 0), fixed(100.0 * cpu.median() / wall.median(), 3) + " %"});
    table.addRow({"peer: blocking wait for the same child", fixed(peerCpu.median(), 2), fixed(peerWall.median(), 0), "",
                  fixed(100.0 * peerCpu.median() / peerWall.median(), 3) + " %"});
    table.print(std::cout);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const int runs = runsFromArguments(argc, argv, 3);
        TempFolder folder("paths");
        BenchMachine machine(folder.path() / "machine");
        const ScopedEnv machineVariable(platform::kMachineVariable, machine.root().string());
        benchPaths(machine);
        benchRunner(machine, runs);
    } catch (const std::exception& e) {
        std::cerr << "paths benchmark: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
