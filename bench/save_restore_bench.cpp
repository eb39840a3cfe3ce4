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
#include "services/program_places.h"
#include "startup/start_up.h"
#include "support/bench_support.h"

#include <cctype>
#include <iostream>
#include <map>
#include <optional>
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
    // Writes each file on the host under drive C and returns its DOS path in the same order, the
    // letters first and then the scans, the order the save's user-file list receives them.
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
    // Each box text goes on its own indented, quoted line; an empty list yields " none", so error
    // messages always say what was asked.
    std::string text;
    for (const auto& box : boxes)
        text += "\n  \"" + box.text + "\"";
    return text.empty() ? " none" : text;
}

fs::path hostProgram(std::string_view name)
{
    // Throws when the command is not on PATH, so the benchmark stops with status 1 instead of
    // timing a missing peer.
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
    // Equal to the target counts as met; e.g. 0.77 against 0.70 gives (0.77 / 0.70 - 1) * 100 =
    // 10.0, "MISSED by 10.0 %".
    const std::string verdict = ratio <= most ? "met" : "MISSED by " + fixed((ratio / most - 1) * 100, 1) + " %";
    return {std::move(name), fixed(ratio, 2), "at most " + fixed(most, 2), verdict};
}

// Each step's median, and the whole's, over the runs.
struct StepSamples {
    // Every step's Samples keeps one value per run, aligned with whole, so each median is over the
    // same number of runs.
    std::map<std::string, Samples> steps;
    Samples whole;

    void add(const std::map<std::string, double>& shares, double wholeMs)
    {
        // whole grows first, so the padding below can count the earlier runs as
        // whole.values.size() - 1.
        whole.add(wholeMs);
        // Steps already known but absent from this run get a zero, keeping their sample count
        // equal to the runs so far.
        for (auto& [step, samples] : steps)
            samples.add(shares.contains(step) ? shares.at(step) : 0.0);
        for (const auto& [step, value] : shares) {
            if (!steps.contains(step)) {
                // A step first seen in a later run took no time in the earlier ones.
                Samples& samples = steps[step];
                // Example: after two runs a step first seen in run three gets whole's 3 - 1 = 2
                // zeros, then this run's value, 3 values in all; it is skipped by the loop above,
                // which ran before it was inserted.
                samples.values.assign(whole.values.size() - 1, 0.0);
                samples.add(value);
            }
        }
    }
    // A step never seen in any run reports 0 rather than throwing.
    double median(const std::string& step) const { return steps.contains(step) ? steps.at(step).median() : 0.0; }
};

// A peer's run: a host command, timed alone.
double timedRun(const ChildRequest& request, const char* what)
{
    // Throws on a nonzero exit and returns only the wall time; peak memory is not kept for the
    // peers.
    const ChildRun run = runChild(request);
    if (run.exitCode != 0)
        throw std::runtime_error(std::string(what) + " failed with " + std::to_string(run.exitCode));
    return run.wallMs;
}

bool isArchive(const std::string& path)
{
    // Lower-cases the whole path, so ".VTZ" and ".New" match as well as ".vtz" and ".new".
    std::string lower;
    for (const char c : path)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.ends_with(".vtz") || lower.ends_with(".new");
}

// Only an exact "--timeline" argument turns the span-by-span print on.
bool printTimeline(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--timeline")
            return true;
    }
    return false;
}

// Five cells: step, program ms, peer command, peer ms, ratio; without a peer the last three stay
// empty.
std::vector<std::string> stepRow(std::string name, double ms, std::string peerName = {},
                                 std::optional<double> peerMs = std::nullopt)
{
    std::vector<std::string> row {std::move(name), fixed(ms, 0), std::move(peerName), "", ""};
    if (peerMs) {
        row[3] = fixed(*peerMs, 0);
        // A peer time of zero leaves the ratio empty instead of dividing by zero; e.g. 1,200 ms
        // against 800 ms gives "1.50".
        row[4] = *peerMs > 0 ? fixed(ms / *peerMs, 2) : "";
    }
    return row;
}

struct Bench {
    // The members are built in their declaration order, not the order of this list, and the order
    // matters: context needs the machine and its variable, and the catalogue, display and save
    // below need context.
    explicit Bench(const fs::path& root)
        : machine(root / "machine")
        , machineVariable(platform::kMachineVariable, machine.root().string())
        , context(machine)
        , peerFolder(root / "peer")
    {
        fs::create_directories(peerFolder);
        // The user files are written once here and reused by every save and restore run.
        userFiles = writeUserFiles(machine.driveC());
        for (const auto& path : userFiles)
            userBytes += fs::file_size(context.machine().resolve(path));

        // The program's start-up: archivers, registry, settings file.
        startup::SystemInfo info;
        // CheckComponents fills info and reports whether the program's parts are present; without
        // them no save could run, so construction fails.
        if (!startup::CheckComponents(context.services(), catalogue, info))
            throw std::runtime_error("the program's components are missing");
        auto& state = catalogue.dataForSetUp();
        state.saveItems.fill(1); // every item, the browsers' too
        // The same DOS paths that writeUserFiles returned go into the save's user-file list.
        for (const auto& path : userFiles)
            state.userFiles.add(path);
        state.selectedSlot = 0;
        // Every animation pause of the save is timed into savePaused, which runSave sets back to
        // zero before each run.
        save.setPause(measuredPause(savePaused));
    }

    // The host files a save packs, relative to the root of C:, and the
    // favorites folder likewise.
    std::vector<std::string> packedFiles()
    {
        // Walks the items in save order: Windows files get the Windows directory prefixed, boot
        // files are taken as they are, and items of any other kind are skipped; the bookmark file
        // and the user files follow.
        const auto& state = catalogue.dataForSetUp();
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
        // The same relative form, packed by the peer with zip -r.
        return fs::relative(context.machine().resolve(catalogue.dataForSetUp().favoritesFolder), machine.driveC())
            .string();
    }

    // The machine must outlive everything below it, since the context, catalogue and save work on
    // its folders.
    BenchMachine machine;
    ScopedEnv machineVariable; // the archivers work on this machine
    ProgramContext context;
    fs::path peerFolder;
    std::vector<std::string> userFiles;
    std::uintmax_t userBytes = 0;
    // The callback returns the same fixed text on every call, so nothing in the catalogue depends
    // on when the benchmark runs.
    catalogue::Catalogue catalogue {context.services(), [] { return std::string("01-15-1998"); }};
    WindowlessDisplay display {context.services()};
    backup::SaveProcess save {context.services(), catalogue, display};
    // Accumulated by the pause hook set up in the constructor.
    Clock::duration savePaused {};
    // Started and stopped around each run; shareOut reads its spans afterwards, and it can print
    // the last run's spans.
    Timeline timeline;
    // Set from the command line in main after construction.
    bool showTimeline = false;
};

// The steps of a save, as the tables name them.
namespace save_steps {
// These strings are both the keys of the StepSamples maps and the labels printed in the tables, so
// a step is looked up by the very text it is shown with.
constexpr const char* kCopy = "copy into the staging folder";
constexpr const char* kPack = "pack: the zip.exe runs";
constexpr const char* kVerify = "verify: the new archives read back";
constexpr const char* kCommit = "commit: manifest, settings, intent record, renames";
constexpr const char* kFlush = "flush: fsync and syncfs in the program";
constexpr const char* kAnimation = "progress animation (fixed pacing)";
constexpr const char* kDeletes = "deletes: old archives, staging folder";
constexpr const char* kStaging = "other work before the pack (look-ups, attributes)";
constexpr const char* kOther = "everything else";
} // namespace save_steps

// Where a save's time went, from its timeline: the phases follow the order
// of a save (staging copies, the zip.exe runs, the archives read back, the
// commit up to the closing animation, the staging folder emptied).
std::map<std::string, double> saveShares(const Timeline& timeline)
{
    using namespace save_steps;
    // Spans of the listed kinds are booked to their own steps; the phases name, by start time,
    // which step gets the time no such span covers.
    StepRules rules;
    rules.steps = {{SpanKind::Copy, kCopy},
                   {SpanKind::Archiver, kPack},
                   {SpanKind::Flush, kFlush},
                   {SpanKind::Pause, kAnimation},
                   {SpanKind::Delete, kDeletes}};
    rules.verifyStep = kVerify;
    rules.isArchive = isArchive;
    // A save without any archiver span cannot be split into phases, so it throws.
    const auto firstPack = firstSpan(timeline, SpanKind::Archiver);
    const auto lastPack = lastSpan(timeline, SpanKind::Archiver);
    if (!firstPack || !lastPack)
        throw std::runtime_error("the save ran no zip.exe");
    // The commit begins at the first text written after the last zip.exe run ends.
    const auto commit = firstSpan(timeline, SpanKind::TextWrite, lastPack->end);
    // The closing stretch begins at the first pause after the commit starts, and is looked for
    // only when a commit was found.
    const auto finish = commit ? firstSpan(timeline, SpanKind::Pause, commit->start) : std::nullopt;
    // Phases in time order: staging work from the start, the pack from the first zip.exe run,
    // everything else from the last one's end; the commit, and the return to everything else at
    // the closing animation, are added only when their spans exist.
    rules.phases = {{timeline.started(), kStaging}, {firstPack->start, kPack}, {lastPack->end, kOther}};
    if (commit)
        rules.phases.push_back({commit->start, kCommit});
    if (finish)
        rules.phases.push_back({finish->start, kOther});
    return shareOut(timeline, rules);
}

void benchSave(Bench& bench, int runs)
{
    using namespace save_steps;
    const fs::path zip = hostProgram("zip");
    const fs::path unzip = hostProgram("unzip");
    const fs::path sync = hostProgram("sync");
    const fs::path mv = hostProgram("mv");
    // The file list is computed once, before any run, and every peer run packs the same list.
    const auto files = bench.packedFiles();
    const std::string favorites = bench.favoritesFolder();
    const fs::path peerArchive = bench.peerFolder / "Peer1.zip";
    const fs::path peerFavorites = bench.peerFolder / "Peer1f.zip";
    const fs::path peerSlot = bench.peerFolder / "slot";
    fs::create_directories(peerSlot);

    StepSamples save;
    Samples peerZip, peerFlush, peerTest, peerMove, copy, copyPeer;
    const auto runSave = [&] {
        // Clearing the boxes, the pause and archiver times and the file times gives each run the
        // same starting state; the timeline starts after settle, so settling is not counted.
        bench.context.boxes().clear();
        bench.savePaused = {};
        bench.display.archiverTime = {};
        bench.context.fileTimes().resetTimes();
        settle();
        bench.timeline.start();
        const auto start = Clock::now();
        bench.save.run("Bench200MB");
        const double ms = millisecondsSince(start);
        bench.timeline.stop();
        const auto& boxes = bench.context.boxes().asked();
        // Success means exactly one box, whose text is the expected saved message; any other box
        // or count throws with the boxes listed.
        if (boxes.size() != 1 || boxes.front().text != vantrel::testing::texts::kSavedSuccessfully)
            throw std::runtime_error("the save did not succeed; its boxes:" + describe(boxes));
        // The step shares come from this run's timeline; the whole is the wall time of run alone.
        save.add(saveShares(bench.timeline), ms);
    };
    // The same packing by the bare zip, then what a save does besides that
    // a bare command line can do: flush, test the archives, move them in.
    const auto runPeer = [&] {
        // The slot folder is recreated empty because mv -t needs the target folder to exist.
        fs::remove(peerArchive);
        fs::remove(peerFavorites);
        fs::remove_all(peerSlot);
        fs::create_directories(peerSlot);
        settle();
        std::vector<std::string> packFiles {zip.string(), "-q", "-o", peerArchive.string()};
        packFiles.insert(packFiles.end(), files.begin(), files.end());
        const auto start = Clock::now();
        timedRun(ChildRequest(packFiles, bench.machine.driveC()), "zip");
        timedRun(ChildRequest({zip.string(), "-q", "-r", peerFavorites.string(), favorites}, bench.machine.driveC()),
                 "zip -r");
        // Both zip runs together make the peer's pack time, matching the program's step, which
        // spans all of its zip.exe runs.
        peerZip.add(millisecondsSince(start));
        // The flush, the test and the move are timed apart so each lines up with one save step in
        // the table.
        peerFlush.add(timedRun(ChildRequest({sync.string(), "-f", bench.peerFolder.string()}), "sync -f"));
        peerTest.add(timedRun(ChildRequest({unzip.string(), "-tqq", peerArchive.string()}), "unzip -t")
                     + timedRun(ChildRequest({unzip.string(), "-tqq", peerFavorites.string()}), "unzip -t"));
        peerMove.add(
            timedRun(ChildRequest({mv.string(), "-t", peerSlot.string(), peerArchive.string(), peerFavorites.string()}),
                     "mv"));
    };
    // The staging copy alone: the platform's FileCopy of the user files
    // against cp of the same files.
    const fs::path copyFolder = bench.machine.driveC() / "CopyBench";
    const auto runCopy = [&] {
        fs::remove_all(copyFolder);
        fs::create_directories(copyFolder);
        settle();
        const auto start = Clock::now();
        for (const auto& path : bench.userFiles) {
            // substr from the last backslash keeps the backslash, e.g. "C:\\My
            // Documents\\Letters\\Letter 1.txt" gives "\\Letter 1.txt", and the copy goes to
            // "C:\\CopyBench\\Letter 1.txt".
            const std::string name = path.substr(path.find_last_of('\\'));
            bench.context.services().files.copyFile(path, "C:\\CopyBench" + name);
        }
        copy.add(millisecondsSince(start));
    };
    const auto runCopyPeer = [&] {
        fs::remove_all(copyFolder);
        fs::create_directories(copyFolder);
        settle();
        // cp takes host paths, with the target folder as its last argument, and keeps mode,
        // timestamps and extended attributes.
        std::vector<std::string> argv {hostProgram("cp").string(), "--preserve=mode,timestamps,xattr"};
        for (const auto& path : bench.userFiles)
            argv.push_back(bench.context.machine().resolve(path).string());
        argv.push_back(copyFolder.string());
        copyPeer.add(timedRun(ChildRequest(argv), "cp"));
    };

    const std::string before = loadAverage();
    for (int i = 0; i < runs; ++i) {
        // Even runs start with the program and odd runs with the peers; the copy pair swaps with
        // them.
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
    const std::string after = loadAverage();
    // The copy folder is removed after the last run so it does not stay on drive C.
    fs::remove_all(copyFolder);
    if (bench.showTimeline) {
        std::cout << "\nThe last save, span by span (start and length in ms):\n";
        bench.timeline.print(std::cout);
    }

    // The animation's median is taken from the whole's median; both are medians of different
    // series, so the result is an estimate, not any single run's time.
    const double withoutAnimation = save.whole.median() - save.median(kAnimation);
    // The peer's counterpart of a save without the animation: its pack plus its flush.
    const double bareWithFlush = peerZip.median() + peerFlush.median();
    Table table("Save: every item and 21 user files of " + fixed(megabytes(bench.userBytes), 0) + " MB, step by step ("
                    + std::to_string(runs) + " runs, medians in ms; load average " + before + " before, " + after
                    + " after)",
                {"step of SaveProcess::run", "ms", "peer", "peer ms", "ratio"});
    // Each program step is set against the peer command that does the same work, where one exists.
    table.addRow(stepRow(kCopy, save.median(kCopy), "cp --preserve of the user files", copyPeer.median()));
    table.addRow(stepRow(kPack, save.median(kPack), "zip -q -o ...; zip -q -r favorites", peerZip.median()));
    table.addRow(stepRow(kVerify, save.median(kVerify), "unzip -tqq of both archives", peerTest.median()));
    table.addRow(stepRow(kCommit, save.median(kCommit), "mv of both archives into a folder", peerMove.median()));
    table.addRow(stepRow(kFlush, save.median(kFlush), "sync -f of the archives' folder", peerFlush.median()));
    // These steps have no peer and print with empty peer columns.
    for (const char* step : {kAnimation, kDeletes, kStaging, kOther})
        table.addRow(stepRow(step, save.median(step)));
    table.addRow(stepRow("save, whole", save.whole.median()));
    table.addRow(stepRow("save without the animation", withoutAnimation, "bare zip, then sync -f", bareWithFlush));
    table.print(std::cout);
    std::cout << "\nThe steps are medians each, so they need not add up to the whole's median. The zip.exe runs"
                 " flush their archives themselves; that flush is part of the pack.\n";

    Table separate("The staging copy alone (" + std::to_string(runs) + " runs, ms)",
                   {"", "median", "fastest", "slowest"});
    separate.addRow(row("FileSystem::copyFile of the 21 user files", copy));
    separate.addRow(row("peer: cp --preserve of the same files", copyPeer));
    separate.print(std::cout);

    Table ratios("Save ratios (medians)", {"", "ratio", "target", ""});
    // The save target is 0.70 of the bare zip plus flush; the other three rows are informational
    // and carry no target.
    ratios.addRow(targetRow("save without the animation / (bare zip + flush)", withoutAnimation / bareWithFlush, 0.70));
    ratios.addRow({"save without the animation / bare zip alone", fixed(withoutAnimation / peerZip.median(), 2)});
    ratios.addRow({"zip.exe runs / (bare zip + flush)", fixed(save.median(kPack) / bareWithFlush, 2)});
    ratios.addRow({"zip.exe runs / bare zip alone", fixed(save.median(kPack) / peerZip.median(), 2)});
    ratios.print(std::cout);
    const auto programFolder = bench.machine.programFolder();
    // The main archive prints in MB and the favorites archive in bytes; the peer archives are read
    // from the slot folder, where the last mv put them.
    std::cout << "\nArchives: Config1.vtz " << fixed(megabytes(fs::file_size(programFolder / "Config1.vtz")))
              << " MB, Config1f.vtz " << fs::file_size(programFolder / "Config1f.vtz") << " bytes; peer "
              << fixed(megabytes(fs::file_size(peerSlot / peerArchive.filename()))) << " MB and "
              << fs::file_size(peerSlot / peerFavorites.filename()) << " bytes\n";
}

// The steps of a restore, as the tables name them.
namespace restore_steps {
// Keys and labels of the restore's steps, used as the save steps are.
constexpr const char* kVerify = "verify: the archive read back before anything changes";
constexpr const char* kUnpack = "unpack: the unzip.exe runs";
constexpr const char* kRecord = "record: what the restore replaces, kept";
constexpr const char* kPlace = "place: staged copies renamed over their targets";
constexpr const char* kCopy = "copy: files copied into place";
constexpr const char* kFlush = "flush: fsync and syncfs in the program";
constexpr const char* kPauses = "progress pauses (fixed pacing)";
constexpr const char* kDeletes = "deletes: staging folder, staged copies";
constexpr const char* kCheck = "checks before the unpack (manifest, questions)";
constexpr const char* kHandOff = "hand-off: WININIT.INI, settings, marker, RunOnce";
} // namespace restore_steps

// Where a restore's time went: the checks up to the first unzip.exe run,
// the record kept between the two runs, the renames from the last run to
// the first text written after it (the hand-off), and the hand-off.
std::map<std::string, double> restoreShares(const Timeline& timeline)
{
    using namespace restore_steps;
    StepRules rules;
    rules.steps = {{SpanKind::Copy, kCopy},
                   {SpanKind::Archiver, kUnpack},
                   {SpanKind::Flush, kFlush},
                   {SpanKind::Pause, kPauses},
                   {SpanKind::Delete, kDeletes}};
    rules.verifyStep = kVerify;
    rules.isArchive = isArchive;
    // A restore without any unzip.exe span throws, as it cannot be split into phases.
    const auto first = firstSpan(timeline, SpanKind::Archiver);
    const auto last = lastSpan(timeline, SpanKind::Archiver);
    if (!first || !last)
        throw std::runtime_error("the restore ran no unzip.exe");
    // The checks run from the start up to the first unzip.exe run.
    rules.phases = {{timeline.started(), kCheck}};
    // The record phase exists only when the first run ends before the last one starts, that is,
    // when there are two runs with time between them.
    if (first->end < last->start)
        rules.phases.push_back({first->end, kRecord});
    rules.phases.push_back({last->end, kPlace});
    // The hand-off starts at the first text written after the last unzip.exe run ends; without one
    // the placing phase runs to the end.
    if (const auto handOff = firstSpan(timeline, SpanKind::TextWrite, last->end))
        rules.phases.push_back({handOff->start, kHandOff});
    return shareOut(timeline, rules);
}

void benchRestore(Bench& bench, int runs)
{
    using namespace restore_steps;
    const fs::path unzip = hostProgram("unzip");
    const fs::path sync = hostProgram("sync");
    const fs::path mv = hostProgram("mv");
    const fs::path cp = hostProgram("cp");
    // The restore and every peer read the Config1.vtz and Config1f.vtz that the save runs left in
    // the program folder, so benchRestore must follow benchSave.
    const fs::path programFolder = bench.machine.programFolder();
    const fs::path peerStaging = bench.peerFolder / "staging";
    const fs::path peerFavorites = bench.peerFolder / "favorites";
    const fs::path peerPlaced = bench.peerFolder / "placed";
    const fs::path peerCopied = bench.peerFolder / "copied";
    auto& boxes = bench.context.boxes();

    Clock::duration paused {};
    Clock::time_point restartAsked {};
    int restarts = 0;
    restore::RestoreHooks hooks;
    // Declared before the hooks that capture it by reference; it is set in each run before
    // RestoreRequest, which the dialog hook needs to call StartRestore.
    std::unique_ptr<restore::RestoreProcess> process;
    hooks.hideDialog = [] {};
    hooks.showDialogModally = [&] {
        // OK in the dialog with every user file chosen, as it opens.
        auto& state = bench.catalogue.dataForSetUp();
        state.restore.userFileSelected.assign(state.restore.userFiles.size(), true);
        process->StartRestore();
    };
    hooks.showRebootWindow = [] {};
    // The restart request ends the measured restore: its time is stored, the timeline stops, and
    // the count lets the run check that exactly one restart was asked for.
    hooks.exitWindows = [&](unsigned, unsigned) {
        restartAsked = Clock::now();
        bench.timeline.stop();
        ++restarts;
        return true;
    };
    // The restore's pauses are timed into paused, which each run sets back to zero.
    hooks.pause = measuredPause(paused);

    StepSamples restoring;
    Samples peerUnzip, peerFlush, peerTest, peerMove, peerCopy, wrappers;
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
        // Entry 0 of the restore list is selected before the request is made.
        bench.catalogue.clickRestoreList(0);
        // A restore that asked for the restart takes no other: each run is
        // the program's first after a start.
        process = std::make_unique<restore::RestoreProcess>(bench.context.services(), bench.catalogue, bench.display,
                                                            hooks);
        settle();
        bench.timeline.start();
        const auto start = Clock::now();
        process->RestoreRequest();
        // A completed run asked for exactly one restart and exactly two questions, the two
        // answered Yes above; anything else throws with the boxes listed.
        if (restarts != 1 || boxes.asked().size() != 2)
            throw std::runtime_error("the restore did not reach the restart; its boxes:" + describe(boxes.asked()));
        // The whole is measured to the restart request, not to the return of RestoreRequest.
        restoring.add(restoreShares(bench.timeline), milliseconds(restartAsked - start));
    };
    // unzip.exe itself, on the same archives into the same places, started
    // and waited for without the runner. The staging folder is emptied
    // first, as the restore empties it and as the peer's folders are.
    const auto runWrappers = [&] {
        // The staging folder is resolved to its host folder and emptied before the runs, then
        // removed again afterwards.
        const fs::path stagingFolder = bench.context.machine().resolve(std::string(services::kStagingFolder));
        fs::remove_all(stagingFolder);
        fs::create_directories(stagingFolder);
        settle();
        // The machine variable is passed to both unzip.exe children explicitly as their
        // environment.
        std::vector<std::string> environment {std::string(platform::kMachineVariable) + "="
                                              + bench.machine.root().string()};
        ChildRequest staging({(programFolder / "unzip.exe").string(), "-jqo", "Config1.vtz", "-d",
                              std::string(services::kStagingFolderLowerCase) + "\\"},
                             programFolder);
        ChildRequest favorites({(programFolder / "unzip.exe").string(), "-o", "Config1f.vtz", "-dC:\\"}, programFolder);
        staging.environment = favorites.environment = environment;
        // Both runs are summed into one sample, the counterpart of the restore's unpack step.
        wrappers.add(timedRun(staging, "unzip.exe") + timedRun(favorites, "unzip.exe"));
        fs::remove_all(stagingFolder);
    };
    // The bare unzip of the same archives, then what a restore does besides
    // that a bare command line can do: flush, test, move, copy.
    const auto runPeer = [&] {
        // All four peer folders start empty, so unzip, cp and mv write new files in each run.
        for (const auto& folder : {peerStaging, peerFavorites, peerPlaced, peerCopied}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        settle();
        // Both archives are tested first, as the restore verifies before anything changes.
        peerTest.add(
            timedRun(ChildRequest({unzip.string(), "-tqq", (programFolder / "Config1.vtz").string()}), "unzip -t")
            + timedRun(ChildRequest({unzip.string(), "-tqq", (programFolder / "Config1f.vtz").string()}), "unzip -t"));
        peerUnzip.add(timedRun(ChildRequest({unzip.string(), "-qqjo", (programFolder / "Config1.vtz").string(), "-d",
                                             peerStaging.string()}),
                               "unzip")
                      + timedRun(ChildRequest({unzip.string(), "-qqo", (programFolder / "Config1f.vtz").string(), "-d",
                                               peerFavorites.string()}),
                                 "unzip"));
        // Only the staging folder is synced, the one holding the unpacked files.
        peerFlush.add(timedRun(ChildRequest({sync.string(), "-f", peerStaging.string()}), "sync -f"));
        std::vector<std::string> staged;
        for (const auto& entry : fs::directory_iterator(peerStaging))
            staged.push_back(entry.path().string());
        // cp must come before mv: both take the same staged list, and mv empties the staging
        // folder.
        std::vector<std::string> copyArgs {cp.string(), "--preserve=mode,timestamps,xattr", "-t", peerCopied.string()};
        copyArgs.insert(copyArgs.end(), staged.begin(), staged.end());
        peerCopy.add(timedRun(ChildRequest(copyArgs), "cp"));
        std::vector<std::string> moveArgs {mv.string(), "-t", peerPlaced.string()};
        moveArgs.insert(moveArgs.end(), staged.begin(), staged.end());
        peerMove.add(timedRun(ChildRequest(moveArgs), "mv"));
    };
    const std::string before = loadAverage();
    for (int i = 0; i < runs; ++i) {
        // Even runs start with the restore and odd runs end with it, so each of the three is first
        // and last in turn.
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
    const std::string after = loadAverage();
    if (bench.showTimeline) {
        std::cout << "\nThe last restore, span by span (start and length in ms):\n";
        bench.timeline.print(std::cout);
    }

    // The pauses' median is taken from the whole's median, an estimate like the save's.
    const double withoutPauses = restoring.whole.median() - restoring.median(kPauses);
    const double bareWithFlush = peerUnzip.median() + peerFlush.median();
    Table table("Restore up to the restart request, step by step (" + std::to_string(runs)
                    + " runs, medians in ms; load average " + before + " before, " + after + " after)",
                {"step of RestoreProcess", "ms", "peer", "peer ms", "ratio"});
    table.addRow(stepRow(kVerify, restoring.median(kVerify), "unzip -tqq of both archives", peerTest.median()));
    table.addRow(
        stepRow(kUnpack, restoring.median(kUnpack), "unzip -qqjo ...; unzip -qqo favorites", peerUnzip.median()));
    table.addRow(stepRow(kRecord, restoring.median(kRecord)));
    table.addRow(stepRow(kPlace, restoring.median(kPlace), "mv of the unpacked files", peerMove.median()));
    table.addRow(stepRow(kCopy, restoring.median(kCopy), "cp --preserve of the unpacked files", peerCopy.median()));
    table.addRow(
        stepRow(kFlush, restoring.median(kFlush), "sync -f of the unpacked files' folder", peerFlush.median()));
    for (const char* step : {kPauses, kDeletes, kCheck, kHandOff})
        table.addRow(stepRow(step, restoring.median(step)));
    table.addRow(stepRow("restore, whole", restoring.whole.median()));
    table.addRow(stepRow("restore without the pauses", withoutPauses, "bare unzip, then sync -f", bareWithFlush));
    table.addRow(stepRow("the two unzip.exe runs, started and waited for alone", wrappers.median(),
                         "bare unzip, then sync -f", bareWithFlush));
    table.print(std::cout);
    std::cout << "\nThe steps are medians each, so they need not add up to the whole's median. The unzip.exe runs"
                 " flush what they unpack themselves; that flush is part of the unpack.\n";

    Table ratios("Restore ratios (medians)", {"", "ratio", "target", ""});
    // The restore target is 0.85 and the unzip.exe-alone target 0.65, both against bare unzip plus
    // flush.
    ratios.addRow(targetRow("restore without the pauses / (bare unzip + flush)", withoutPauses / bareWithFlush, 0.85));
    ratios.addRow({"restore without the pauses / bare unzip alone", fixed(withoutPauses / peerUnzip.median(), 2)});
    ratios.addRow(targetRow("unzip.exe alone / (bare unzip + flush)", wrappers.median() / bareWithFlush, 0.65));
    ratios.addRow({"unzip.exe alone / bare unzip alone", fixed(wrappers.median() / peerUnzip.median(), 2)});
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
        // The constructor writes the 200 MB of user files and runs the program's start-up checks,
        // all inside the reported time.
        Bench bench(folder.path());
        std::cout << " " << fixed(megabytes(bench.userBytes), 0) << " MB in " << fixed(millisecondsSince(start) / 1e3)
                  << " s\n";
        bench.showTimeline = printTimeline(argc, argv);
        // The save must come first: the restore works on the archives it leaves in the program
        // folder.
        benchSave(bench, saveRuns);
        benchRestore(bench, restoreRuns);
    } catch (const std::exception& e) {
        std::cerr << "save/restore benchmark: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
