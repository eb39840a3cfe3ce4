// The save and the restore of a configuration with every item and 21 user
// files of about 200 MB (half text, half bytes that do not pack), through
// the program's own SaveProcess and RestoreProcess, each against the bare
// Info-ZIP commands that do the same packing or unpacking. The runs of the
// program and of its peer take turns, so both see the same noise.
#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "kit/expected_texts.h"
#include "platform/machine_root.h"
#include "platform/process.h"
#include "restore/restore_process.h"
#include "startup/start_up.h"
#include "support/bench_support.h"

#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int kTextFiles = 11;
constexpr int kRandomFiles = 10;
constexpr std::size_t kHalf = 100'000'000; // bytes of each kind

// The 21 user files, as DOS paths.
std::vector<std::string> writeUserFiles(const fs::path& driveC)
{
    std::vector<std::string> paths;
    for (int i = 1; i <= kTextFiles; ++i) {
        const std::string name = "Letter " + std::to_string(i) + ".txt";
        writeTextFile(driveC / "My Documents" / "Letters" / name, kHalf / kTextFiles, 100 + i);
        paths.push_back("C:\\My Documents\\Letters\\" + name);
    }
    for (int i = 1; i <= kRandomFiles; ++i) {
        const std::string name = "Scan " + std::to_string(i) + ".jpg";
        writeRandomFile(driveC / "My Documents" / "Pictures" / name, kHalf / kRandomFiles, 200 + i);
        paths.push_back("C:\\My Documents\\Pictures\\" + name);
    }
    return paths;
}

std::string describe(const std::vector<services::MessageBoxRequest>& boxes)
{
    std::string text;
    for (const auto& box : boxes)
        text += "\n  \"" + box.text + "\"";
    return text.empty() ? " none" : text;
}

fs::path hostProgram(std::string_view name)
{
    const auto found = platform::findOnPath(name);
    if (!found)
        throw std::runtime_error(std::string(name) + " is not installed");
    return *found;
}

double megabytes(std::uintmax_t bytes) { return static_cast<double>(bytes) / 1e6; }

// One row of a timing table: median, fastest and slowest run.
std::vector<std::string> row(std::string name, const Samples& samples)
{
    return {std::move(name), fixed(samples.median(), 0), fixed(samples.min(), 0), fixed(samples.max(), 0)};
}

// A ratio against its target: met, or missed by how much.
std::vector<std::string> targetRow(std::string name, double ratio, double most)
{
    const std::string verdict = ratio <= most ? "met" : "MISSED by " + fixed((ratio / most - 1) * 100, 1) + " %";
    return {std::move(name), fixed(ratio, 2), "at most " + fixed(most, 2), verdict};
}

// Where the time of a save or a restore went.
struct Breakdown {
    Samples total, pacing, archivers, copies, deletes, textWrites, otherFiles, rest;

    void add(double totalMs, Clock::duration paced, Clock::duration archiverTime, const TimedFileSystem& files)
    {
        const double copied = milliseconds(files.spent(TimedFileSystem::Copies));
        const double deleted = milliseconds(files.spent(TimedFileSystem::Deletes));
        const double written = milliseconds(files.spent(TimedFileSystem::TextWrites));
        const double other = milliseconds(files.spent(TimedFileSystem::Other));
        total.add(totalMs);
        pacing.add(milliseconds(paced));
        archivers.add(milliseconds(archiverTime));
        copies.add(copied);
        deletes.add(deleted);
        textWrites.add(written);
        otherFiles.add(other);
        rest.add(totalMs - milliseconds(paced) - milliseconds(archiverTime) - copied - deleted - written - other);
    }
};

struct Bench {
    explicit Bench(const fs::path& root)
        : machine(root / "machine")
        , machineVariable(platform::kMachineVariable, machine.root().string())
        , context(machine)
        , peerFolder(root / "peer")
    {
        fs::create_directories(peerFolder);
        userFiles = writeUserFiles(machine.driveC());
        for (const auto& path : userFiles)
            userBytes += fs::file_size(context.machine().resolve(path));

        // The program's start-up: archivers, registry, settings file.
        startup::SystemInfo info;
        if (!startup::CheckComponents(context.services(), catalogue, info))
            throw std::runtime_error("the program's components are missing");
        auto& state = catalogue.state();
        state.saveItems.fill(1); // every item, the browsers' too
        for (const auto& path : userFiles)
            state.userFiles.add(path);
        state.selectedSlot = 0;
        save.setPause(measuredPause(savePaused));
    }

    // The host files a save packs, relative to the root of C:, and the
    // favorites folder likewise.
    std::vector<std::string> packedFiles()
    {
        const auto& state = catalogue.state();
        std::vector<std::string> sources;
        for (const int number : catalogue::saveOrder()) {
            const auto& item = catalogue::item(number);
            if (item.kind == catalogue::ItemKind::WindowsFile)
                sources.push_back(state.windowsDirectory + std::string(item.saveSource));
            else if (item.kind == catalogue::ItemKind::BootFile)
                sources.emplace_back(item.saveSource);
        }
        sources.push_back(state.bookmarkFile);
        sources.insert(sources.end(), userFiles.begin(), userFiles.end());
        std::vector<std::string> relative;
        for (const auto& source : sources)
            relative.push_back(fs::relative(context.machine().resolve(source), machine.driveC()).string());
        return relative;
    }
    std::string favoritesFolder()
    {
        return fs::relative(context.machine().resolve(catalogue.state().favoritesFolder), machine.driveC()).string();
    }

    BenchMachine machine;
    ScopedEnv machineVariable; // the archivers work on this machine
    ProgramContext context;
    fs::path peerFolder;
    std::vector<std::string> userFiles;
    std::uintmax_t userBytes = 0;
    catalogue::Catalogue catalogue {context.services(), [] { return std::string("01-15-1998"); }};
    WindowlessDisplay display {context.services()};
    backup::SaveProcess save {context.services(), catalogue, display};
    Clock::duration savePaused {};
};

void benchSave(Bench& bench, int runs)
{
    const fs::path zip = hostProgram("zip");
    const auto files = bench.packedFiles();
    const std::string favorites = bench.favoritesFolder();
    const fs::path peerArchive = bench.peerFolder / "Peer1.zip";
    const fs::path peerFavorites = bench.peerFolder / "Peer1f.zip";

    Breakdown save;
    Samples peer, copy, copyPeer;
    const auto runSave = [&] {
        bench.context.boxes().clear();
        bench.savePaused = {};
        bench.display.archiverTime = {};
        bench.context.fileTimes().resetTimes();
        const auto start = Clock::now();
        bench.save.run("Bench200MB");
        const double ms = millisecondsSince(start);
        const auto& boxes = bench.context.boxes().asked();
        if (boxes.size() != 1 || boxes.front().text != vantrel::testing::texts::kSavedSuccessfully)
            throw std::runtime_error("the save did not succeed; its boxes:" + describe(boxes));
        save.add(ms, bench.savePaused, bench.display.archiverTime, bench.context.fileTimes());
    };
    const auto runPeer = [&] {
        fs::remove(peerArchive);
        fs::remove(peerFavorites);
        std::vector<std::string> packFiles {zip.string(), "-q", "-o", peerArchive.string()};
        packFiles.insert(packFiles.end(), files.begin(), files.end());
        const auto start = Clock::now();
        const ChildRun first = runChild(ChildRequest(packFiles, bench.machine.driveC()));
        const ChildRun second = runChild(
            ChildRequest({zip.string(), "-q", "-r", peerFavorites.string(), favorites}, bench.machine.driveC()));
        peer.add(millisecondsSince(start));
        if (first.exitCode != 0 || second.exitCode != 0)
            throw std::runtime_error("the bare zip failed");
    };
    // The staging copy alone: the platform's FileCopy of the user files
    // against cp of the same files.
    const fs::path copyFolder = bench.machine.driveC() / "CopyBench";
    const auto runCopy = [&] {
        fs::remove_all(copyFolder);
        fs::create_directories(copyFolder);
        const auto start = Clock::now();
        for (const auto& path : bench.userFiles) {
            const std::string name = path.substr(path.find_last_of('\\'));
            bench.context.services().files.copyFile(path, "C:\\CopyBench" + name);
        }
        copy.add(millisecondsSince(start));
    };
    const auto runCopyPeer = [&] {
        fs::remove_all(copyFolder);
        fs::create_directories(copyFolder);
        std::vector<std::string> argv {hostProgram("cp").string(), "--preserve=mode,timestamps,xattr"};
        for (const auto& path : bench.userFiles)
            argv.push_back(bench.context.machine().resolve(path).string());
        argv.push_back(copyFolder.string());
        const ChildRun run = runChild(ChildRequest(argv));
        if (run.exitCode != 0)
            throw std::runtime_error("cp failed");
        copyPeer.add(run.wallMs);
    };

    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            runSave();
            runPeer();
            runCopy();
            runCopyPeer();
        } else {
            runPeer();
            runSave();
            runCopyPeer();
            runCopy();
        }
    }
    fs::remove_all(copyFolder);

    const auto programFolder = bench.machine.programFolder();
    Table table("Save: every item and 21 user files of " + fixed(megabytes(bench.userBytes), 0)
                    + " MB; SaveProcess::run against the bare zip commands (" + std::to_string(runs) + " runs, ms)",
                {"", "median", "fastest", "slowest"});
    table.addRow(row("save, whole (SaveProcess::run)", save.total));
    table.addRow(row("  progress animation (fixed pacing)", save.pacing));
    table.addRow(row("  zip.exe runs, as the runner waits for them", save.archivers));
    table.addRow(row("  copies into the staging folder", save.copies));
    table.addRow(row("  deletes: old archives, staging folder", save.deletes));
    table.addRow(row("  settings file and manifest, flushed to disk", save.textWrites));
    table.addRow(row("  other file work (look-ups, renames, attributes, reads)", save.otherFiles));
    table.addRow(row("  everything else", save.rest));
    table.addRow(row("peer: zip -q -o ... ; zip -q -r favorites", peer));
    table.addRow(row("staging copy of the 21 user files (FileSystem::copyFile)", copy));
    table.addRow(row("peer: cp --preserve of the same files", copyPeer));
    table.print(std::cout);

    Table ratios("Save ratios (medians)", {"", "ratio", "target", ""});
    ratios.addRow(targetRow("save without the animation / peer",
                            (save.total.median() - save.pacing.median()) / peer.median(), 1.05));
    ratios.addRow({"save / peer", fixed(save.total.median() / peer.median(), 2)});
    ratios.addRow({"zip.exe runs / peer", fixed(save.archivers.median() / peer.median(), 2)});
    ratios.addRow({"staging copy / cp", fixed(copy.median() / copyPeer.median(), 2)});
    ratios.print(std::cout);
    std::cout << "\nArchives: Config1.vtz " << fixed(megabytes(fs::file_size(programFolder / "Config1.vtz")))
              << " MB, Config1f.vtz " << fs::file_size(programFolder / "Config1f.vtz") << " bytes; peer "
              << fixed(megabytes(fs::file_size(peerArchive))) << " MB and " << fs::file_size(peerFavorites)
              << " bytes\n";
}

void benchRestore(Bench& bench, int runs)
{
    const fs::path unzip = hostProgram("unzip");
    const fs::path programFolder = bench.machine.programFolder();
    const fs::path peerStaging = bench.peerFolder / "staging";
    const fs::path peerFavorites = bench.peerFolder / "favorites";
    auto& boxes = bench.context.boxes();

    Clock::duration paused {};
    Clock::time_point restartAsked {};
    int restarts = 0;
    restore::RestoreHooks hooks;
    std::unique_ptr<restore::RestoreProcess> process;
    hooks.hideDialog = [] {};
    hooks.showDialogModally = [&] {
        // OK in the dialog with every user file chosen, as it opens.
        auto& state = bench.catalogue.state();
        state.restore.userFileSelected.assign(state.restore.userFiles.size(), true);
        process->StartRestore();
    };
    hooks.showRebootWindow = [] {};
    hooks.exitWindows = [&](unsigned, unsigned) {
        restartAsked = Clock::now();
        ++restarts;
        return true;
    };
    hooks.pause = measuredPause(paused);

    Breakdown restoring;
    Samples peer, wrappers;
    const auto runRestore = [&] {
        // As after the restart: Wininit.exe has taken its file away.
        auto& files = bench.context.services().files;
        for (const char* left : {"C:\\WINDOWS\\WININIT.INI", "C:\\WINDOWS\\WININIT.BAK"}) {
            if (files.exists(left))
                files.deleteFiles(left);
        }
        boxes.clear();
        boxes.setNextAnswer(services::MessageAnswer::Yes); // restore this configuration?
        boxes.setNextAnswer(services::MessageAnswer::Yes); // restart afterwards?
        paused = {};
        bench.display.archiverTime = {};
        bench.context.fileTimes().resetTimes();
        restarts = 0;
        bench.catalogue.clickRestoreList(0);
        // A restore that asked for the restart takes no other: each run is
        // the program's first after a start.
        process = std::make_unique<restore::RestoreProcess>(bench.context.services(), bench.catalogue, bench.display,
                                                            hooks);
        const auto start = Clock::now();
        process->RestoreRequest();
        if (restarts != 1 || boxes.asked().size() != 2)
            throw std::runtime_error("the restore did not reach the restart; its boxes:" + describe(boxes.asked()));
        restoring.add(milliseconds(restartAsked - start), paused, bench.display.archiverTime,
                      bench.context.fileTimes());
    };
    // unzip.exe itself, on the same archives into the same places, started
    // and waited for without the runner. The staging folder is emptied
    // first, as the restore empties it and as the peer's folders are.
    const auto runWrappers = [&] {
        const fs::path stagingFolder = bench.context.machine().resolve("C:\\temp\\vantrel");
        fs::remove_all(stagingFolder);
        fs::create_directories(stagingFolder);
        std::vector<std::string> environment {std::string(platform::kMachineVariable) + "=" + bench.machine.root().string()};
        ChildRequest staging({(programFolder / "unzip.exe").string(), "-jqo", "Config1.vtz", "-d", "c:\\temp\\vantrel\\"},
                             programFolder);
        ChildRequest favorites({(programFolder / "unzip.exe").string(), "-o", "Config1f.vtz", "-dC:\\"}, programFolder);
        staging.environment = favorites.environment = environment;
        const auto start = Clock::now();
        const ChildRun first = runChild(staging);
        const ChildRun second = runChild(favorites);
        wrappers.add(millisecondsSince(start));
        if (first.exitCode != 0 || second.exitCode != 0)
            throw std::runtime_error("unzip.exe failed");
    };
    const auto runPeer = [&] {
        fs::remove_all(peerStaging);
        fs::remove_all(peerFavorites);
        fs::create_directories(peerStaging);
        fs::create_directories(peerFavorites);
        const auto start = Clock::now();
        const ChildRun first = runChild(
            ChildRequest({unzip.string(), "-jqo", (programFolder / "Config1.vtz").string(), "-d", peerStaging.string()}));
        const ChildRun second = runChild(
            ChildRequest({unzip.string(), "-qo", (programFolder / "Config1f.vtz").string(), "-d", peerFavorites.string()}));
        peer.add(millisecondsSince(start));
        if (first.exitCode != 0 || second.exitCode != 0)
            throw std::runtime_error("the bare unzip failed");
    };
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            runRestore();
            runPeer();
            runWrappers();
        } else {
            runWrappers();
            runPeer();
            runRestore();
        }
    }

    Table table("Restore up to the restart request: RestoreProcess against the bare unzip commands ("
                    + std::to_string(runs) + " runs, ms)",
                {"", "median", "fastest", "slowest"});
    table.addRow(row("restore, whole (RestoreRequest to ExitWindowsEx)", restoring.total));
    table.addRow(row("  progress pauses (fixed pacing)", restoring.pacing));
    table.addRow(row("  unzip.exe runs, as the runner waits for them", restoring.archivers));
    table.addRow(row("  copies back from the staging folder", restoring.copies));
    table.addRow(row("  deletes: staging folder, staged copies", restoring.deletes));
    table.addRow(row("  WININIT.INI, settings, marker, flushed to disk", restoring.textWrites));
    table.addRow(row("  other file work (look-ups, renames, attributes, manifest)", restoring.otherFiles));
    table.addRow(row("  everything else (registry, RunOnce ...)", restoring.rest));
    table.addRow(row("the same two unzip.exe runs, started and waited for alone", wrappers));
    table.addRow(row("peer: unzip -jqo ... ; unzip -qo favorites", peer));
    table.print(std::cout);

    Table ratios("Restore ratios (medians)", {"", "ratio", "target", ""});
    ratios.addRow(targetRow("restore without the pauses / peer",
                            (restoring.total.median() - restoring.pacing.median()) / peer.median(), 1.15));
    ratios.addRow(targetRow("unzip.exe alone / peer", wrappers.median() / peer.median(), 1.10));
    ratios.addRow({"restore / peer", fixed(restoring.total.median() / peer.median(), 2)});
    ratios.addRow({"unzip.exe runs as the runner waits / peer", fixed(restoring.archivers.median() / peer.median(), 2)});
    ratios.print(std::cout);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // A save of 200 MB takes some seconds; the restore is quicker, and
        // its ratios, of shorter runs, need more of them to see past noise.
        const int saveRuns = runsFromArguments(argc, argv, 3);
        const int restoreRuns = runsFromArguments(argc, argv, 9);
        TempFolder folder("save");
        std::cout << "Writing the user files..." << std::flush;
        const auto start = Clock::now();
        Bench bench(folder.path());
        std::cout << " " << fixed(megabytes(bench.userBytes), 0) << " MB in " << fixed(millisecondsSince(start) / 1e3)
                  << " s\n";
        benchSave(bench, saveRuns);
        benchRestore(bench, restoreRuns);
    } catch (const std::exception& e) {
        std::cerr << "save/restore benchmark: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
