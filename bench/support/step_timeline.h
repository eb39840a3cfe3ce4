#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::bench {

// Where the time of one save or restore went: the benchmark's wrappers
// record a span for each thing the program does that they see (a call of
// its file system, an archiver run, a pause of its progress display) and,
// in the process itself, each flush and each change of a folder's entries
// (rename, link, unlink). Spans nest: a flush inside the write of a text
// file is a span inside a span.
enum class SpanKind {
    FileCall,  // a call of the file system that is none of the below
    Open,      // a file opened to be read
    Copy,      // a copy of a file
    Delete,    // files or a folder removed
    TextWrite, // a text file written
    Archiver,  // zip.exe or unzip.exe, started and waited for
    Pause,     // a pause of the progress display
    Flush,     // fsync, fdatasync or syncfs
    Change,    // rename, link, unlink or mkdir of an entry
};

struct Span {
    SpanKind kind;
    std::string label; // the path or the command line
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;
    int depth = 0; // 0: not inside another span
};

class Timeline {
public:
    using Clock = std::chrono::steady_clock;

    // Records the spans of the calling thread from now until stop(); one
    // timeline records at a time.
    void start();
    void stop();
    const std::vector<Span>& spans() const { return spans_; }
    Clock::time_point started() const { return started_; }
    Clock::time_point stopped() const { return stopped_; }

    // A span from its construction to its end, recorded on the timeline
    // that records, if any, when it is made on the recording thread.
    class Scope {
    public:
        Scope(SpanKind kind, std::string_view label);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Timeline* timeline_;
        std::size_t index_ = 0;
    };

    // Runs `operation` inside a span.
    template <typename Operation> static auto spanned(SpanKind kind, std::string_view label, Operation operation)
    {
        const Scope scope(kind, label);
        return operation();
    }

    // Every span, one a line, with its start from the timeline's start and
    // its length in milliseconds.
    void print(std::ostream& out) const;

private:
    std::mutex mutex_;
    std::thread::id thread_;
    std::vector<Span> spans_;
    int depth_ = 0;
    Clock::time_point started_ {};
    Clock::time_point stopped_ {};
};

// The steps a run's time is shared out among: each moment goes to the
// innermost span there that names a step (a flush inside a text write is
// flushing), else to the step of the phase it lies in. A span of the kinds
// FileCall, TextWrite and Change names no step of its own; an Open of a
// file named in `verifiedArchives` makes the time after it, up to the next
// span, reading back.
struct Phase {
    std::chrono::steady_clock::time_point start;
    std::string step;
};

struct StepRules {
    std::map<SpanKind, std::string> steps; // the kinds that name a step
    std::vector<Phase> phases;             // in order of their start; the first from the timeline's start
    std::string verifyStep;                // the time after an archive's Open
    // Whether an Open's path names an archive the program reads back.
    bool (*isArchive)(const std::string& path) = nullptr;
};

// Milliseconds for each step; they add up to the whole run.
std::map<std::string, double> shareOut(const Timeline& timeline, const StepRules& rules);

// The first span of a kind that starts at or after `after`, and the last
// one (by its end).
std::optional<Span> firstSpan(const Timeline& timeline, SpanKind kind,
                              std::chrono::steady_clock::time_point after = {});
std::optional<Span> lastSpan(const Timeline& timeline, SpanKind kind);

} // namespace vantrel::bench
