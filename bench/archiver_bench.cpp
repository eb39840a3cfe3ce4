// zip.exe and unzip.exe on the 200 MB of a large configuration's staging
// folder (21 files, half text, half bytes that do not pack), each against
// its peer: the bare Info-ZIP command followed by a flush of what it wrote,
// as zip.exe and unzip.exe flush what they write before they end. Runs of
// the program and of its peer take turns, so both see the same noise.
#include "platform/machine_root.h"
#include "platform/process.h"
#include "services/program_places.h"
#include "support/bench_support.h"

#include <iostream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::bench;

namespace {

// Each kind of data totals about kHalf bytes split evenly over its files: 100,000,000 / 11 gives
// 9,090,909 bytes per text file by integer division, and 100,000,000 / 10 gives 10,000,000 per
// random file, so the folder holds 199,999,999 bytes in 21 files.
constexpr int kTextFiles = 11;
constexpr int kRandomFiles = 10;
constexpr std::size_t kHalf = 100'000'000;

// Looks the command up on PATH and throws when it is absent, so a host without Info-ZIP or sync
// stops the whole benchmark through main's catch with exit status 1 instead of timing nothing.
fs::path hostProgram(std::string_view name)
{
    const auto found = platform::findOnPath(name);
    if (!found)
        throw std::runtime_error(std::string(name) + " is not installed");
    return *found;
}

// Decimal megabytes, 1e6 bytes each, so 199,999,999 bytes prints as 200 with no decimals.
double megabytes(std::uintmax_t bytes) { return static_cast<double>(bytes) / 1e6; }

// Cells follow the table header: name, median, fastest, slowest, each rounded to whole
// milliseconds.
std::vector<std::string> row(std::string name, const Samples& samples)
{
    return {std::move(name), fixed(samples.median(), 0), fixed(samples.min(), 0), fixed(samples.max(), 0)};
}

std::vector<std::string> targetRow(std::string name, double ratio, double most)
{
    // A ratio equal to the target counts as met; over it, the miss is the relative excess, e.g.
    // ratio 0.70 against 0.65 gives (0.70 / 0.65 - 1) * 100 = 7.7, "MISSED by 7.7 %".
    const std::string verdict = ratio <= most ? "met" : "MISSED by " + fixed((ratio / most - 1) * 100, 1) + " %";
    return {std::move(name), fixed(ratio, 2), "at most " + fixed(most, 2), verdict};
}

// Any nonzero exit throws, so a failed run never adds a timing; the returned run carries both the
// wall time and the peak resident size that the callers record.
ChildRun mustRun(const ChildRequest& request, const char* what)
{
    const ChildRun run = runChild(request);
    if (run.exitCode != 0)
        throw std::runtime_error(std::string(what) + " failed with " + std::to_string(run.exitCode));
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // Five runs unless the command line asks for another count.
        const int runs = runsFromArguments(argc, argv, 5);
        TempFolder folder("archivers");
        BenchMachine machine(folder.path() / "machine");
        // Held for the whole try block, so the machine variable stays set across every child run
        // below.
        const ScopedEnv machineVariable(platform::kMachineVariable, machine.root().string());
        // The staging folder is where zip.exe looks for its input through the lower-case DOS path,
        // and where the peer zip finds the same files through host paths.
        const fs::path staging = machine.driveC() / "temp" / "vantrel";
        std::cout << "\nWriting the staging folder..." << std::flush;
        // Seeds 101 to 111 here and 201 to 210 below give every file its own contents.
        for (int i = 1; i <= kTextFiles; ++i)
            writeTextFile(staging / ("Letter " + std::to_string(i) + ".txt"), kHalf / kTextFiles, 100 + i);
        for (int i = 1; i <= kRandomFiles; ++i)
            writeRandomFile(staging / ("Scan " + std::to_string(i) + ".jpg"), kHalf / kRandomFiles, 200 + i);
        // The size is summed from what was actually written rather than assumed; the iterator is
        // not recursive, which suffices because the folder is flat.
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(staging))
            bytes += entry.file_size();
        std::cout << " " << fixed(megabytes(bytes), 0) << " MB\n";

        const fs::path programs = machine.programFolder();
        const fs::path zip = hostProgram("zip");
        const fs::path unzip = hostProgram("unzip");
        const fs::path sync = hostProgram("sync");
        const fs::path peerFolder = folder.path() / "peer";
        const fs::path peerArchive = peerFolder / "Peer1.zip";
        const fs::path peerOut = machine.driveC() / "temp" / "peer";
        const fs::path ownOut = machine.driveC() / "temp" / "unpacked";
        fs::create_directories(peerFolder);

        // The two Memory series hold megabytes, maxRssKb / 1024; the Flush series hold the
        // archiver's wall time plus the sync's, so they compare with zip.exe and unzip.exe, which
        // flush their own output.
        Samples pack, packMemory, peerZip, peerZipFlush, unpack, unpackMemory, peerUnzip, peerUnzipFlush;
        const auto runPack = [&] {
            // Removing the previous archive makes every run create it anew rather than update an
            // existing one; settle runs before the child starts, so it is not counted in the
            // timing.
            fs::remove(programs / "Config1.vtz");
            settle();
            const ChildRun run = mustRun(ChildRequest({(programs / "zip.exe").string(), "-gqouS", "Config1.vtz",
                                                       std::string(services::kStagingFolderLowerCase) + "\\*.*"},
                                                      programs),
                                         "zip.exe");
            pack.add(run.wallMs);
            packMemory.add(static_cast<double>(run.maxRssKb) / 1024);
        };
        const auto runPeerPack = [&] {
            fs::remove(peerArchive);
            settle();
            // Entry names are made relative to drive C and zip runs with drive C as its working
            // folder, so the peer archive stores paths of the same shape as zip.exe does.
            std::vector<std::string> argv {zip.string(), "-q", "-o", peerArchive.string()};
            for (const auto& entry : fs::directory_iterator(staging))
                argv.push_back(fs::relative(entry.path(), machine.driveC()).string());
            const ChildRun packed = mustRun(ChildRequest(argv, machine.driveC()), "zip");
            // Only the archive file is synced, matching what zip.exe flushes, and the sync's time
            // is added on top of zip's for the flush-included row.
            const ChildRun flushed = mustRun(ChildRequest({sync.string(), peerArchive.string()}), "sync");
            peerZip.add(packed.wallMs);
            peerZipFlush.add(packed.wallMs + flushed.wallMs);
        };
        const auto runUnpack = [&] {
            // The whole output folder is removed so unzip.exe writes new files each run instead of
            // overwriting existing ones.
            fs::remove_all(ownOut);
            settle();
            const ChildRun run = mustRun(ChildRequest({(programs / "unzip.exe").string(), "-jqo", "Config1.vtz", "-d",
                                                       "c:\\temp\\unpacked\\"},
                                                      programs),
                                         "unzip.exe");
            unpack.add(run.wallMs);
            unpackMemory.add(static_cast<double>(run.maxRssKb) / 1024);
        };
        const auto runPeerUnpack = [&] {
            fs::remove_all(peerOut);
            settle();
            const ChildRun unpacked
                = mustRun(ChildRequest({unzip.string(), "-qqjo", peerArchive.string(), "-d", peerOut.string()}),
                          "unzip");
            // sync -f flushes the file system that holds the unpacked folder, the peer's
            // counterpart of unzip.exe's own flushes.
            const ChildRun flushed = mustRun(ChildRequest({sync.string(), "-f", peerOut.string()}), "sync -f");
            peerUnzip.add(unpacked.wallMs);
            peerUnzipFlush.add(unpacked.wallMs + flushed.wallMs);
        };

        // The load averages bracket the loop, so a run disturbed by other work can be seen in the
        // table title.
        const std::string before = loadAverage();
        for (int i = 0; i < runs; ++i) {
            // Even runs start with the program and odd runs with its peer; with 5 runs the program
            // leads three times and the peer twice.
            if (i % 2 == 0) {
                runPack();
                runPeerPack();
                runUnpack();
                runPeerUnpack();
            } else {
                runPeerPack();
                runPack();
                runPeerUnpack();
                runUnpack();
            }
        }
        const std::string after = loadAverage();

        Table table("zip.exe and unzip.exe on " + fixed(megabytes(bytes), 0) + " MB in 21 files ("
                        + std::to_string(runs) + " runs each, ms; "
                        + std::to_string(std::thread::hardware_concurrency()) + " processors, load average " + before
                        + " before, " + after + " after)",
                    {"", "median", "fastest", "slowest"});
        table.addRow(row("zip.exe -gqouS, its flush included", pack));
        table.addRow(row("peer: zip -q -o", peerZip));
        table.addRow(row("peer: zip -q -o, then sync of the archive", peerZipFlush));
        table.addRow(row("unzip.exe -jqo, its flushes included", unpack));
        table.addRow(row("peer: unzip -qqjo", peerUnzip));
        table.addRow(row("peer: unzip -qqjo, then sync -f of its folder", peerUnzipFlush));
        table.print(std::cout);

        // Only the flush-included ratios carry a target; the bare-alone rows add two cells and
        // leave the target and verdict columns empty.
        Table ratios("Archiver ratios (medians)", {"", "ratio", "target", ""});
        ratios.addRow(targetRow("zip.exe / (bare zip + flush)", pack.median() / peerZipFlush.median(), 0.65));
        ratios.addRow({"zip.exe / bare zip alone", fixed(pack.median() / peerZip.median(), 2)});
        ratios.addRow(targetRow("unzip.exe / (bare unzip + flush)", unpack.median() / peerUnzipFlush.median(), 0.65));
        ratios.addRow({"unzip.exe / bare unzip alone", fixed(unpack.median() / peerUnzip.median(), 2)});
        ratios.print(std::cout);

        Table memory("Peak memory (MB, median of the runs)", {"", "measured", "target", ""});
        // The memory target of 64 MB is compared with the median of each run's peak resident size.
        memory.addRow(targetRow("zip.exe", packMemory.median(), 64));
        memory.addRow(targetRow("unzip.exe", unpackMemory.median(), 64));
        memory.print(std::cout);
        // Each run removes its archive before packing, not after, so the sizes read here are those
        // of the last runs.
        std::cout << "\nArchives: Config1.vtz " << fixed(megabytes(fs::file_size(programs / "Config1.vtz")))
                  << " MB, peer " << fixed(megabytes(fs::file_size(peerArchive))) << " MB\n";
    } catch (const std::exception& e) {
        std::cerr << "archiver benchmark: " << e.what() << '\n';
        // Any failure, including a missing host program or a nonzero exit, ends with status 1
        // after printing its message.
        return 1;
    }
    return 0;
}
