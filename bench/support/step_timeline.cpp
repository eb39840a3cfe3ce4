/*
 * Records nested, timed spans of one thread on a Timeline and shares a run's time out among named
 * steps. A Scope appends a span when made and stamps its end when destroyed, on whichever timeline
 * the atomic pointer names. shareOut walks the top-level spans in order and recurses into each
 * one's children, giving every stretch of time to the innermost span that names a step, to the
 * verify step after an archive's Open, or else to the phase it lies in. The extern "C" functions
 * replace the C library's flush and entry-change calls in this process and make the raw system
 * call inside a span.
 */
#include "support/step_timeline.h"

#include <atomic>
#include <cstdio>
#include <iomanip>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantrel::bench {

namespace {

// The timeline new Scopes record on; set only after start has reset it, and cleared first in stop
// so Scopes made afterwards record nothing.
std::atomic<Timeline*> recording {nullptr};

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

void Timeline::start()
{
    const std::lock_guard lock(mutex_);
    spans_.clear();
    depth_ = 0;
    // Only spans made on this thread are kept; Scope compares its own thread with this.
    thread_ = std::this_thread::get_id();
    started_ = Clock::now();
    recording = this;
}

void Timeline::stop()
{
    recording = nullptr;
    const std::lock_guard lock(mutex_);
    stopped_ = Clock::now();
}

Timeline::Scope::Scope(SpanKind kind, std::string_view label)
    : timeline_(recording.load())
{
    // With nothing recording, or on another thread, timeline_ stays null so the destructor does
    // nothing.
    if (timeline_ == nullptr || timeline_->thread_ != std::this_thread::get_id()) {
        timeline_ = nullptr;
        return;
    }
    const std::lock_guard lock(timeline_->mutex_);
    // An index, not a pointer, is kept because later push_backs may reallocate spans_. The depth
    // is the number of spans still open, so a top-level span gets 0.
    index_ = timeline_->spans_.size();
    timeline_->spans_.push_back({kind, std::string(label), Clock::now(), {}, timeline_->depth_++});
}

Timeline::Scope::~Scope()
{
    if (timeline_ == nullptr)
        return;
    const std::lock_guard lock(timeline_->mutex_);
    timeline_->spans_[index_].end = Clock::now();
    // Assumes scopes end in the reverse order of their start, as objects of one thread's blocks
    // do.
    --timeline_->depth_;
}

void Timeline::print(std::ostream& out) const
{
    // Indexed by the SpanKind value, so the order must match the enum's.
    static const char* const kNames[]
        = {"file", "open", "copy", "delete", "text", "archiver", "pause", "flush", "change"};
    for (const auto& span : spans_) {
        // A span starting 12.3 ms in, lasting 4.0 ms at depth 1 prints as "12.3 4.0" padded to
        // widths 9 and 8, then two spaces of indent.
        out << std::fixed << std::setprecision(1) << std::setw(9) << ms(span.start - started_) << " " << std::setw(8)
            << ms(span.end - span.start) << " " << std::string(2 * span.depth, ' ')
            << kNames[static_cast<int>(span.kind)] << " " << span.label << '\n';
    }
}

namespace {

class Sharing {
public:
    Sharing(const Timeline& timeline, const StepRules& rules)
        : timeline_(timeline)
        , rules_(rules)
    {
    }

    std::map<std::string, double> run()
    {
        const auto& spans = timeline_.spans();
        auto cursor = timeline_.started();
        bool verifying = false;
        // Children are shared out by attribute. A gap after an archive's Open goes to verifyStep:
        // an Open ending at 50 ms and a next span at 80 ms give 30 ms to reading back.
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (spans[i].depth != 0)
                continue;
            gap(cursor, spans[i].start, verifying ? rules_.verifyStep : std::string());
            const bool archive
                = spans[i].kind == SpanKind::Open && rules_.isArchive != nullptr && rules_.isArchive(spans[i].label);
            attribute(i, archive ? rules_.verifyStep : std::string());
            cursor = spans[i].end;
            verifying = archive;
        }
        gap(cursor, timeline_.stopped(), verifying ? rules_.verifyStep : std::string());
        return shares_;
    }

private:
    // The time of span `i`, its own step or else `inherited` (empty: the
    // phase's), its children's time to theirs.
    void attribute(std::size_t i, const std::string& inherited)
    {
        const auto& spans = timeline_.spans();
        const Span& span = spans[i];
        std::string own = inherited;
        if (const auto named = rules_.steps.find(span.kind); named != rules_.steps.end())
            own = named->second;
        auto cursor = span.start;
        // A span's descendants follow it in spans_ with greater depth, so the scan stops at the
        // first span no deeper; only direct children are taken here, grandchildren by the
        // recursion.
        for (std::size_t j = i + 1; j < spans.size() && spans[j].depth > span.depth; ++j) {
            if (spans[j].depth != span.depth + 1)
                continue;
            gap(cursor, spans[j].start, own);
            attribute(j, own);
            cursor = spans[j].end;
        }
        // Time inside the span that no child covers goes to its own step.
        gap(cursor, span.end, own);
    }

    void gap(Timeline::Clock::time_point from, Timeline::Clock::time_point to, const std::string& step)
    {
        // An empty or reversed stretch adds nothing.
        if (to <= from)
            return;
        if (!step.empty()) {
            shares_[step] += ms(to - from);
            return;
        }
        const auto& phases = rules_.phases;
        // Phase k runs from its start to the next phase's start; the first also takes anything
        // before the second. Phases at 0 and 100 ms with a gap from 80 to 130 ms give 20 ms to the
        // first and 30 ms to the second.
        for (std::size_t k = 0; k < phases.size(); ++k) {
            const auto begin = k == 0 ? from : std::max(from, phases[k].start);
            const auto end = k + 1 < phases.size() ? std::min(to, phases[k + 1].start) : to;
            if (end > begin)
                shares_[phases[k].step] += ms(end - begin);
        }
        if (phases.empty())
            shares_["other"] += ms(to - from);
    }

    const Timeline& timeline_;
    const StepRules& rules_;
    std::map<std::string, double> shares_;
};

} // namespace

std::map<std::string, double> shareOut(const Timeline& timeline, const StepRules& rules)
{
    return Sharing(timeline, rules).run();
}

std::optional<Span> firstSpan(const Timeline& timeline, SpanKind kind, std::chrono::steady_clock::time_point after)
{
    // Spans are appended when they start, so the first match has the earliest start at or after
    // `after`.
    for (const auto& span : timeline.spans()) {
        if (span.kind == kind && span.start >= after)
            return span;
    }
    return std::nullopt;
}

std::optional<Span> lastSpan(const Timeline& timeline, SpanKind kind)
{
    std::optional<Span> last;
    for (const auto& span : timeline.spans()) {
        // Of spans ending at the same moment, the earlier recorded one is kept.
        if (span.kind == kind && (!last || span.end > last->end))
            last = span;
    }
    return last;
}

} // namespace vantrel::bench

// The flushes and the changes of folders' entries that the program makes in
// the benchmark's own process, timed on the timeline that records. These
// take the C library's place in this program only; each makes the system
// call itself.
using vantrel::bench::SpanKind;
using vantrel::bench::Timeline;

namespace {

long timedCall(SpanKind kind, const char* label, long number, long a = 0, long b = 0, long c = 0, long d = 0,
               long e = 0)
{
    // The scope lives until the call returns, so the span covers the whole system call; syscall()
    // returns -1 and sets errno on failure.
    const Timeline::Scope scope(kind, label != nullptr ? label : "");
    return ::syscall(number, a, b, c, d, e);
}

// Pointers travel to syscall() as long arguments.
template <typename T> long arg(T value) { return (long)(value); }

} // namespace

extern "C" {

int fsync(int fd) { return static_cast<int>(timedCall(SpanKind::Flush, "fsync", SYS_fsync, fd)); }

int fdatasync(int fd) { return static_cast<int>(timedCall(SpanKind::Flush, "fdatasync", SYS_fdatasync, fd)); }

int syncfs(int fd) noexcept { return static_cast<int>(timedCall(SpanKind::Flush, "syncfs", SYS_syncfs, fd)); }

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept
{
    return static_cast<int>(
        timedCall(SpanKind::Change, to, SYS_renameat2, fromDir, arg(from), toDir, arg(to), static_cast<long>(flags)));
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    // Made as renameat2 with no flags; the label is the target path.
    return static_cast<int>(timedCall(SpanKind::Change, to, SYS_renameat2, fromDir, arg(from), toDir, arg(to), 0));
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    return static_cast<int>(timedCall(SpanKind::Change, to, SYS_linkat, fromDir, arg(from), toDir, arg(to), flags));
}

int unlinkat(int dir, const char* name, int flags) noexcept
{
    return static_cast<int>(timedCall(SpanKind::Change, name, SYS_unlinkat, dir, arg(name), flags));
}

} // extern "C"
