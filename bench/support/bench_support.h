#pragma once

#include "kit/scripted_file_dialog.h"
#include "kit/scripted_message_boxes.h"
#include "kit/temp_dir.h"
#include "services/busy_display.h"
#include "services/file_dialog.h"
#include "services/hosted_program.h"
#include "services/message_box.h"
#include "support/step_timeline.h"

#include <array>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vantrel::bench {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start);
double milliseconds(Clock::duration duration);

// Several measurements of one figure; the machine is noisy, so the median
// is what the tables show.
struct Samples {
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    double median() const;
    double min() const;
    double max() const;
};

// A figure as the tables print it.
std::string fixed(double value, int decimals = 1);

// Dirty pages of earlier steps written out, untimed, so that each measured
// flush writes only what its own step wrote.
void settle();
// The three load averages, for the table's heading ("?" when unknown).
std::string loadAverage();

// A table of figures: a title, a header row and rows of texts, the columns
// as wide as their widest cell.
class Table {
public:
    Table(std::string title, std::vector<std::string> columns);
    void addRow(std::vector<std::string> cells);
    void print(std::ostream& out) const;

private:
    std::string title_;
    std::vector<std::string> columns_;
    std::vector<std::vector<std::string>> rows_;
};

// The number of runs of each measurement: `--runs N` on the command line,
// else `fallback`.
int runsFromArguments(int argc, char** argv, int fallback);

// A fresh folder under $TMPDIR for one benchmark ("vantrel-bench-PURPOSE-..."),
// removed with everything in it when the object goes.
class TempFolder : public testing::TempDir {
public:
    explicit TempFolder(std::string_view purpose)
        : TempDir("bench-" + std::string(purpose))
    {
    }
};

using testing::ScopedEnv;

// Test data that packs like real files: text of words and lines that
// deflates to about a third, and bytes that do not deflate at all. The same
// seed gives the same bytes.
void writeTextFile(const std::filesystem::path& path, std::size_t bytes, std::uint64_t seed);
void writeRandomFile(const std::filesystem::path& path, std::size_t bytes, std::uint64_t seed);

// `count` empty files named "<stem> NNNNN.txt" in `folder`, beside what it
// holds already.
void fillFolder(const std::filesystem::path& folder, std::string_view stem, int count);

// Folders `levels` deep below `top`, "Level 1 Folder" to "Level N Folder";
// `top` and each of them holds `entries` entries in all: the next folder
// (or in the deepest the files named) and empty filler files. The DOS path
// of the deepest folder below `drive` ("D:").
std::string makeDeepFolders(const std::filesystem::path& top, std::string_view drive, int levels, int entries,
                            const std::vector<std::string>& files);

// The build folder's program folder, with vantrel, the archivers, Wininit.exe
// and the machine tool.
std::filesystem::path builtProgramFolder();

// A machine from the template with the built programs installed in
// C:\progs\vantrel1_0, as `vantrel-machine create` and `install` leave it.
class BenchMachine {
public:
    explicit BenchMachine(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path driveC() const { return root_ / "drive_c"; }
    std::filesystem::path programFolder() const { return driveC() / "progs" / "vantrel1_0"; }
    // Adds drive `letter` as a folder of the machine; its host folder.
    std::filesystem::path addDrive(char letter) const;

private:
    std::filesystem::path root_;
};

// Answers each message box from a script, else with its default button, and
// keeps every box asked.
using testing::ScriptedMessageBoxes;

// The machine's files, with the time each kind of operation took added up:
// what the save and the restore spend on their own file work.
class TimedFileSystem final : public platform::FileSystem {
public:
    enum Kind { Copies, Deletes, TextWrites, Other, KindCount };

    explicit TimedFileSystem(platform::FileSystem& files)
        : files_(files)
    {
    }

    Clock::duration spent(Kind kind) const { return spent_[kind]; }
    void resetTimes() { spent_ = {}; }

    void changeDirectory(std::string_view dosPath) override;
    void changeDrive(std::string_view drive) override;
    std::string currentDirectory() override;
    bool exists(std::string_view dosPath) override;
    bool isDirectory(std::string_view dosPath) override;
    void makeDirectory(std::string_view dosPath) override;
    void removeDirectory(std::string_view dosPath) override;
    void copyFile(std::string_view source, std::string_view target) override;
    void deleteFiles(std::string_view pattern, platform::DeleteScope scope) override;
    void rename(std::string_view from, std::string_view to) override;
    unsigned attributes(std::string_view dosPath) override;
    void setAttributes(std::string_view dosPath, unsigned attributes) override;
    std::string readTextFile(std::string_view dosPath) override;
    std::unique_ptr<platform::TextFileWriter> openTextFile(std::string_view dosPath, platform::OpenMode mode) override;
    platform::UniqueFd openForReading(std::string_view dosPath) override;
    std::filesystem::path hostPath(std::string_view dosPath) override;

    // Runs `operation`, its time added to `kind` whether it succeeds or not,
    // and a span of it on the timeline that records (see step_timeline.h).
    template <typename Operation>
    auto timed(Kind kind, std::string_view label, Operation operation, std::optional<SpanKind> span = std::nullopt)
    {
        struct Stopwatch {
            Clock::duration& total;
            Clock::time_point start = Clock::now();
            ~Stopwatch() { total += Clock::now() - start; }
        } stopwatch {spent_[kind]};
        static constexpr SpanKind kSpans[]
            = {SpanKind::Copy, SpanKind::Delete, SpanKind::TextWrite, SpanKind::FileCall};
        const Timeline::Scope scope(span.value_or(kSpans[kind]), label);
        return operation();
    }

private:
    platform::FileSystem& files_;
    std::array<Clock::duration, KindCount> spent_ {};
};

// The services the program's procedures use, over a machine, with scripted
// message boxes and a file dialog that is never opened.
class ProgramContext {
public:
    explicit ProgramContext(const BenchMachine& machine);

    services::ProgramServices& services() { return program_.services(); }
    platform::Machine& machine() { return program_.machine(); }
    ScriptedMessageBoxes& boxes() { return boxes_; }
    TimedFileSystem& fileTimes() { return timed_; }

private:
    services::HostedProgram program_;
    TimedFileSystem timed_;
    ScriptedMessageBoxes boxes_;
    // Never opened: cancelled, should a step ask.
    testing::ScriptedFileDialog fileDialog_;
};

// The main window as the save and the restore drive it, without a window:
// the archivers run through the real runner, which waits for them as the
// main window does (a poll at least every 100 ms, over at the child's end),
// and the time spent waiting for them is kept.
class WindowlessDisplay final : public services::BusyDisplay {
public:
    explicit WindowlessDisplay(const services::ProgramServices& services);

    void setStatusText(const std::string&) override {}
    void setSaveExitEnabled(bool) override {}
    void setRestoreExitEnabled(bool) override {}
    void setHourglass(bool) override {}
    double progress1() const override { return progress1_; }
    void setProgress1(double value) override { progress1_ = value; }
    double progress2() const override { return progress2_; }
    void setProgress2(double value) override { progress2_ = value; }
    platform::DWORD Shell32Bit(const std::string& jobToDo) override;
    void ResetBusyDisplay() override;
    void focusDescription() override {}
    void TermProg() override { ++terminated; }

    // Wall time inside Shell32Bit since the last reset.
    Clock::duration archiverTime {};
    int terminated = 0;

private:
    const services::ProgramServices& services_;
    double progress1_ = 0;
    double progress2_ = 0;
};

// A pause that sleeps as the program's own does, and adds up how long.
std::function<void(std::chrono::microseconds)> measuredPause(Clock::duration& total);

// What a child process cost.
struct ChildRun {
    int exitCode = -1;  // 128 + the signal when one ended it
    double wallMs = 0;  // from the start to the end
    double cpuMs = 0;   // user and system time of the child
    long maxRssKb = 0;  // its peak resident memory
    std::string output; // its standard output, when it was kept
};

struct ChildRequest {
    explicit ChildRequest(std::vector<std::string> arguments, std::filesystem::path folder = {})
        : argv(std::move(arguments))
        , workingDirectory(std::move(folder))
    {
    }

    std::vector<std::string> argv; // argv[0] is the program's path
    std::filesystem::path workingDirectory;
    std::vector<std::string> environment; // NAME=value added to this program's
    bool keepOutput = false;              // standard output kept, else /dev/null; errors show
    // Called now and then while the child runs, with its id and the time
    // since the start; true ends the child with SIGTERM.
    std::function<bool(pid_t, Clock::duration)> watch;
    std::chrono::seconds timeout {120};
};

// Runs a program, waits for it and measures it. Throws std::runtime_error
// when it cannot be started or outlives its timeout.
ChildRun runChild(const ChildRequest& request);

// Processor time of a running process (all its threads), in nanoseconds.
std::uint64_t processCpuNanoseconds(pid_t pid);

} // namespace vantrel::bench
