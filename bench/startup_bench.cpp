// The start-up: from the splash's end to a usable main window, and the peak
// memory of the whole vantrel program, on a machine from the template and on
// one whose user file list holds 21 entries deep in folders of 10,000 files.
//
// Each start-up runs in a process of its own, as a real start does: the
// driver starts this program again with --one-start, which puts the program
// together as vantrel's main() does and times one start. The peak memory is
// the real vantrel binary's, with its splash cut to 0 ms (VANTREL_SPLASH_MS).
#include "catalogue/catalogue.h"
#include "catalogue/configuration_slot.h"
#include "look/windows95_look.h"
#include "mainwindow/help_window.h"
#include "mainwindow/main_window.h"
#include "mainwindow/qt_file_dialog_service.h"
#include "mainwindow/qt_message_box_service.h"
#include "mainwindow/window_start.h"
#include "platform/machine_root.h"
#include "startup/start_up.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <iostream>
#include <sstream>
#include <time.h>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::bench;

namespace {

double processCpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

constexpr double kTargetMs = 15;
constexpr double kTargetMb = 40;
// Long enough for the main window to be put together behind the splash.
constexpr int kSplashMs = 500;

// Calls `done` once the watched window's first paint has been handled and
// the event loop is back.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void()> done)
        : done_(std::move(done))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, this, done_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> done_;
    bool seen_ = false;
};

// One start-up on the machine VANTREL_MACHINE names, put together as
// vantrel's main() does; prints the milliseconds the main window took to be
// put together behind the splash, then from the splash's end to the main
// window built (when it was not yet), loaded and painted once, the
// processor time from the splash's end on, and how many user files its list
// shows.
int oneStart(int argc, char** argv)
{
    QApplication application(argc, argv);
    look::applyWindows95Look(application);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/vantrel_32.png")));
    QApplication::setQuitOnLastWindowClosed(false);

    services::HostedProgram program(platform::openMachineRoot(builtProgramFolder() / "vantrel"));
    mainwindow::QtMessageBoxService boxes;
    mainwindow::QtFileDialogService fileDialog(program.machine());
    services::ProgramServices& services = program.connect(boxes, fileDialog);
    mainwindow::QtHelpService help(program.programFolder());
    catalogue::Catalogue catalogue(services, [] { return catalogue::dateText(1998, 1, 15); });

    mainwindow::MainWindowHooks hooks;
    hooks.programFolder = program.programFolder();
    hooks.dosPathOf = [&program](const fs::path& host) { return program.machine().toDosPath(host); };
    int status = 0;
    hooks.terminate = [&status] {
        status = 1; // a start-up check failed
        QApplication::quit();
    };
    hooks.closed = [] { QApplication::quit(); };

    Clock::time_point building, built, fired, loaded, painted;
    double cpuAtFire = 0, cpuAtPaint = 0;
    FirstPaint firstPaint([&] {
        painted = Clock::now();
        cpuAtPaint = processCpuMs();
        QApplication::quit();
    });
    // The splash shows long enough for the main window to be put together
    // behind it, as in a real start; what is timed is what follows it.
    std::unique_ptr<mainwindow::WindowStart> start;
    mainwindow::WindowStart::Watch watch;
    watch.building = [&] { building = Clock::now(); };
    watch.built = [&] { built = Clock::now(); };
    watch.timeUp = [&] {
        fired = Clock::now();
        cpuAtFire = processCpuMs();
    };
    watch.loaded = [&] {
        loaded = Clock::now();
        start->mainWindow()->installEventFilter(&firstPaint);
    };
    start = std::make_unique<mainwindow::WindowStart>(services, catalogue, help, hooks, kSplashMs, watch);
    start->begin();
    QApplication::exec();
    if (status != 0 || painted == Clock::time_point {})
        return 1;
    // Put together after the time was up (a splash too short for it), the
    // main window's making counts in the start-up as well.
    const Clock::time_point loadFrom = std::max(built, fired);
    std::cout << milliseconds(built - building) << ' ' << milliseconds(std::max(built - fired, Clock::duration {}))
              << ' ' << milliseconds(loaded - loadFrom) << ' ' << milliseconds(painted - loaded) << ' '
              << milliseconds(painted - fired) << ' ' << cpuAtPaint - cpuAtFire << ' '
              << catalogue.data().userFiles.size() << '\n';
    return 0;
}

struct StartTimes {
    Samples prebuild, build, load, paint, total, cpu;
};

// What every start-up child is given: the machine, no display, and a
// runtime folder of its own so that Qt has nothing to warn about.
std::vector<std::string> childEnvironment(const BenchMachine& machine, const fs::path& runtime)
{
    return {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string(),
            std::string(platform::kMachineVariable) + "=" + machine.root().string()};
}

void timeStart(const BenchMachine& machine, std::size_t userFiles, const fs::path& self, const fs::path& runtime,
               StartTimes& times)
{
    ChildRequest request({self.string(), "--one-start"});
    request.environment = childEnvironment(machine, runtime);
    request.keepOutput = true;
    request.timeout = std::chrono::seconds(60);
    const ChildRun run = runChild(request);
    std::istringstream figures(run.output);
    double prebuild = 0, build = 0, load = 0, paint = 0, total = 0, cpu = 0;
    std::size_t listed = 0;
    if (run.exitCode != 0 || !(figures >> prebuild >> build >> load >> paint >> total >> cpu >> listed))
        throw std::runtime_error("a start-up did not reach the main window");
    if (listed != userFiles)
        throw std::runtime_error("the main window lists " + std::to_string(listed) + " user files, not "
                                 + std::to_string(userFiles));
    times.prebuild.add(prebuild);
    times.build.add(build);
    times.load.add(load);
    times.paint.add(paint);
    times.total.add(total);
    times.cpu.add(cpu);
}

struct ProgramRuns {
    Samples peakMb, quietAfterMs;
};

// The real vantrel with a 0 ms splash, ended once its event loop has been
// quiet for a while (the main window is up and waits for the user): its
// peak resident memory from the kernel, and when it fell quiet.
void runProgram(const BenchMachine& machine, const fs::path& runtime, ProgramRuns& result)
{
    constexpr auto kQuiet = std::chrono::milliseconds(300);
    constexpr std::uint64_t kQuietCpuNs = 1'000'000; // a blinking cursor uses less
    std::vector<std::pair<Clock::duration, std::uint64_t>> history;
    Clock::duration quietFrom {};
    const auto quiet = [&](pid_t pid, Clock::duration elapsed) {
        history.emplace_back(elapsed, processCpuNanoseconds(pid));
        // The processor time used since the sample kQuiet ago.
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            if (elapsed - it->first < kQuiet)
                continue;
            if (history.back().second - it->second >= kQuietCpuNs)
                return false;
            quietFrom = it->first;
            return true;
        }
        return false;
    };
    ChildRequest request({(machine.programFolder() / "vantrel").string()});
    request.environment = childEnvironment(machine, runtime);
    request.environment.push_back("VANTREL_SPLASH_MS=0");
    request.watch = quiet;
    request.timeout = std::chrono::seconds(60);
    const ChildRun run = runChild(request);
    if (quietFrom == Clock::duration {})
        throw std::runtime_error("vantrel ended before its window was up (exit " + std::to_string(run.exitCode) + ")");
    result.peakMb.add(static_cast<double>(run.maxRssKb) / 1024.0);
    result.quietAfterMs.add(milliseconds(quietFrom));
}

// A machine whose settings file lists 21 user files in the deepest of five
// folders on D:, each folder holding 10,000 entries.
void addDeepUserFiles(const BenchMachine& machine)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 21; ++i)
        names.push_back("User File " + std::to_string(i) + ".doc");
    const std::string folder = makeDeepFolders(machine.addDrive('d'), "D:", 5, 10'000, names);

    const ScopedEnv machineVariable(platform::kMachineVariable, machine.root().string());
    ProgramContext context(machine);
    catalogue::Catalogue catalogue(context.services(), [] { return catalogue::dateText(1998, 1, 15); });
    startup::SystemInfo info;
    if (!startup::CheckComponents(context.services(), catalogue, info))
        throw std::runtime_error("the program's components are missing");
    for (const auto& name : names)
        catalogue.dataForSetUp().userFiles.add(folder + "\\" + name);
    catalogue.WriteSettings();
}

int drive(int argc, char** argv)
{
    const int runs = runsFromArguments(argc, argv, 9);
    const fs::path self = fs::canonical("/proc/self/exe");
    TempFolder folder("startup");

    struct Case {
        std::string name;
        std::unique_ptr<BenchMachine> machine;
        std::size_t userFiles = 0;
        StartTimes times {};
        ProgramRuns program {};
    };
    std::vector<Case> cases;
    cases.push_back({"default machine (the template)", std::make_unique<BenchMachine>(folder.path() / "template"), 0});
    cases.push_back({"21 user files in folders of 10,000", std::make_unique<BenchMachine>(folder.path() / "deep"), 21});
    addDeepUserFiles(*cases.back().machine);

    Table table("Start-up: the splash's end to a usable main window (" + std::to_string(runs)
                    + " starts each, ms, median) and vantrel's peak memory",
                {"machine", "Form1 built behind the splash", "build Form1 after it", "load", "show, first paint",
                 "total", "fastest", "slowest", "CPU ms", "peak RSS MB (median)", "peak RSS MB (most)",
                 "exec to quiet, ms"});
    const fs::path runtime = folder.path() / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

    // The first start writes the settings file of a new machine; it is not
    // measured. That it was written shows the main window loaded before the
    // program fell quiet, not just the splash. Then the machines take turns,
    // so both see the same noise.
    const fs::path settings = cases.front().machine->programFolder() / "vantrel.ini";
    if (fs::exists(settings))
        throw std::runtime_error("the new machine has a settings file already");
    for (auto& c : cases) {
        ProgramRuns first;
        runProgram(*c.machine, runtime, first);
    }
    if (!fs::exists(settings))
        throw std::runtime_error("vantrel fell quiet before its main window loaded: is VANTREL_SPLASH_MS taken?");
    for (int i = 0; i < runs; ++i) {
        for (auto& c : cases)
            timeStart(*c.machine, c.userFiles, self, runtime, c.times);
    }
    const int programRuns = std::max(3, runs / 2);
    for (int i = 0; i < programRuns; ++i) {
        for (auto& c : cases)
            runProgram(*c.machine, runtime, c.program);
    }

    double slowest = 0;
    double mostMb = 0;
    for (const auto& c : cases) {
        const StartTimes& times = c.times;
        table.addRow({c.name, fixed(times.prebuild.median()), fixed(times.build.median()), fixed(times.load.median()),
                      fixed(times.paint.median()), fixed(times.total.median()), fixed(times.total.min()),
                      fixed(times.total.max()), fixed(times.cpu.median()), fixed(c.program.peakMb.median()),
                      fixed(c.program.peakMb.max()), fixed(c.program.quietAfterMs.median(), 0)});
        slowest = std::max(slowest, times.total.median());
        mostMb = std::max(mostMb, c.program.peakMb.max());
    }
    table.print(std::cout);
    const auto verdict = [](double value, double limit) {
        return value < limit ? std::string("met") : "MISSED by " + fixed((value / limit - 1) * 100, 1) + " %";
    };
    std::cout << "\nTargets: start-up under " << kTargetMs << " ms: " << verdict(slowest, kTargetMs) << " ("
              << fixed(slowest) << " ms, the slower machine's median); peak memory under " << kTargetMb
              << " MB: " << verdict(mostMb, kTargetMb) << " (" << fixed(mostMb) << " MB at most)\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc > 1 && std::string_view(argv[1]) == "--one-start")
            return oneStart(argc, argv);
        return drive(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "start-up benchmark: " << e.what() << '\n';
        return 1;
    }
}
