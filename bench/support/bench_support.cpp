/*
 * Shared helpers for the benchmarks: summary figures over samples, a table printed with Markdown
 * alignment marks, the `--runs` argument, generated text and random files, folder trees of empty
 * files, bench machines made with the machine tool, a file system wrapper that times each call by
 * kind, a display without windows for archiver jobs, and running a child process. A child run
 * merges environment overrides into the parent's environment, can be stopped by a watch callback
 * or a timeout, and reports exit code, processor time, peak resident memory and, on request, its
 * standard output.
 */
#include "support/bench_support.h"

#include "machine/machine_tool.h"
#include "platform/machine_root.h"
#include "services/hidden_process_runner.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iomanip>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

// The parent's environment, which runChild copies into each child before applying the request's
// entries.
extern char** environ;

namespace vantrel::bench {

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double millisecondsSince(Clock::time_point start) { return milliseconds(Clock::now() - start); }

// Sorts a copy, so the order of the recorded values is kept; with an even count the two middle
// values are averaged, e.g. 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5. No samples
// give 0.
double Samples::median() const
{
    if (values.empty())
        return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// With no samples these give 0, the same as a real figure of 0.
double Samples::min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }

double Samples::max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }

// Fixed notation with the given number of decimals, e.g. 3.14159 with 2 gives "3.14".
std::string fixed(double value, int decimals)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

Table::Table(std::string title, std::vector<std::string> columns)
    : title_(std::move(title))
    , columns_(std::move(columns))
{
}

// Every row is cut or padded with empty cells to the column count, so print can index the widths
// by position for every row.
void Table::addRow(std::vector<std::string> cells)
{
    cells.resize(columns_.size());
    rows_.push_back(std::move(cells));
}

// Each column is as wide as its longest header or cell. The line under the header is ":" plus
// width+1 dashes for the first column and width+1 dashes plus ":" for the others, width+2 in all,
// matching the " cell " between bars and marking left and right alignment.
void Table::print(std::ostream& out) const
{
    std::vector<std::size_t> widths;
    for (const auto& column : columns_)
        widths.push_back(column.size());
    for (const auto& row : rows_) {
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    // The first column is a name and reads best left-aligned; figures right.
    const auto printRow = [&](const std::vector<std::string>& cells) {
        out << '|';
        for (std::size_t i = 0; i < cells.size(); ++i) {
            out << ' ' << (i == 0 ? std::left : std::right) << std::setw(static_cast<int>(widths[i])) << cells[i]
                << " |";
        }
        out << '\n';
    };
    out << '\n' << title_ << "\n\n";
    printRow(columns_);
    out << '|';
    for (std::size_t i = 0; i < widths.size(); ++i)
        out << (i == 0 ? ":" : "") << std::string(widths[i] + 1, '-') << (i == 0 ? "|" : ":|");
    out << '\n';
    for (const auto& row : rows_)
        printRow(row);
    out << std::flush;
}

// Only the first "--runs" decides, and it needs a following argument; a trailing "--runs" with
// nothing after it is skipped and the fallback is used. The whole text must be a positive integer,
// so "5x", "0" or "-3" throw.
int runsFromArguments(int argc, char** argv, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) != "--runs")
            continue;
        const std::string_view text(argv[i + 1]);
        int runs = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), runs);
        if (error == std::errc() && end == text.data() + text.size() && runs > 0)
            return runs;
        throw std::runtime_error("--runs wants a positive number");
    }
    return fallback;
}

namespace {

// xorshift64*: fast, and good enough that deflate finds nothing to take.
class Random {
public:
    // Seed 0 still gives the nonzero state 1; from a zero state xorshift would give only zeros.
    explicit Random(std::uint64_t seed)
        : state_(seed * 0x9E3779B97F4A7C15ull + 1)
    {
    }
    // Three shifts mix the state, and the product is the output, so the state itself is never
    // returned.
    std::uint64_t next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }

private:
    std::uint64_t state_;
};

// One mebibyte: each fill makes at least this many bytes before it is cut to what is still wanted.
constexpr std::size_t kChunk = 1 << 20;

// Parent folders are made and the file truncated. Each round clears the chunk, fills it and writes
// only what is still owed, so 2.5 MiB is two whole chunks and half of a third; zero bytes leaves
// an empty file. The stream's state is checked once, after every write.
void writeChunks(const fs::path& path, std::size_t bytes, const std::function<void(std::string&)>& fill)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk;
    while (bytes > 0) {
        chunk.clear();
        fill(chunk);
        const std::size_t size = std::min(bytes, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(size));
        bytes -= size;
    }
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

// The vocabulary holds 2000 words of 1 to 4 syllables from the 20 below; the same seed gives the
// same words and the same file.
void writeTextFile(const fs::path& path, std::size_t bytes, std::uint64_t seed)
{
    // Words drawn from a vocabulary of made-up words, so that deflate finds
    // repeats as it does in letters and reports but no long copies.
    Random random(seed);
    std::vector<std::string> vocabulary;
    static constexpr std::string_view kSyllables[]
        = {"ka", "ro", "ven", "tal", "mi", "dor", "es",   "un", "pre", "ster",
           "la", "bi", "con", "fer", "o",  "gra", "ment", "si", "ful", "ne"};
    for (int i = 0; i < 2000; ++i) {
        std::string word;
        const int syllables = 1 + static_cast<int>(random.next() % 4);
        for (int s = 0; s < syllables; ++s)
            word += kSyllables[random.next() % std::size(kSyllables)];
        vocabulary.push_back(std::move(word));
    }
    writeChunks(path, bytes, [&](std::string& chunk) {
        std::size_t line = 0;
        while (chunk.size() < kChunk) {
            // A skewed choice: some words are much more common than others.
            const std::uint64_t r = random.next();
            // The product of two values in 0..1999, divided by 2000, leans to low indices: 1000
            // and 500 give 250, and the largest, 1999 times 1999, gives 1998, so the index stays
            // in range.
            const std::size_t index = (r % 2000) * ((r >> 32) % 2000) / 2000;
            chunk += vocabulary[index];
            // The count includes the space after the word; once past 70 the line ends in a full
            // stop and CRLF instead.
            line += vocabulary[index].size() + 1;
            if (line > 70) {
                chunk += ".\r\n";
                line = 0;
            } else {
                chunk += ' ';
            }
        }
    });
}

// kChunk is a multiple of 8, so every byte of each chunk gets random data and nothing compresses.
void writeRandomFile(const fs::path& path, std::size_t bytes, std::uint64_t seed)
{
    Random random(seed);
    writeChunks(path, bytes, [&](std::string& chunk) {
        chunk.resize(kChunk);
        for (std::size_t i = 0; i + 8 <= chunk.size(); i += 8) {
            const std::uint64_t value = random.next();
            std::memcpy(chunk.data() + i, &value, 8);
        }
    });
}

// Files are empty and named like "Filler 00001.txt"; the five-digit padding keeps names in numeric
// order up to 99,999. Any file that cannot be created throws.
void fillFolder(const fs::path& folder, std::string_view stem, int count)
{
    fs::create_directories(folder);
    char name[64];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(name, sizeof name, "%.*s %05d.txt", static_cast<int>(stem.size()), stem.data(), i);
        const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot create " + (folder / name).string());
        ::close(fd);
    }
}

// Each level holds entries-1 fillers plus the next level's folder, so exactly entries entries; the
// last holds entries minus the count of files in fillers plus those files. Drive "D:" with 2
// levels returns "D:\Level 1 Folder\Level 2 Folder".
std::string makeDeepFolders(const fs::path& top, std::string_view drive, int levels, int entries,
                            const std::vector<std::string>& files)
{
    fs::path host = top;
    std::string dos(drive);
    for (int level = 1; level <= levels; ++level) {
        fillFolder(host, "Filler", entries - 1);
        const std::string name = "Level " + std::to_string(level) + " Folder";
        host /= name;
        dos += "\\" + name;
        fs::create_directories(host);
    }
    fillFolder(host, "Filler", entries - static_cast<int>(files.size()));
    for (const auto& file : files)
        testing::writeBytes(host / file, "user file\r\n");
    return dos;
}

// VANTREL_PROGRAM_DIR is supplied as a preprocessor definition at build time.
fs::path builtProgramFolder() { return VANTREL_PROGRAM_DIR; }

// The machine tool runs twice, first create on the root, then install with the machine variable
// set for the constructor's length; either failing throws with the tool's error output so far.
BenchMachine::BenchMachine(fs::path root)
    : root_(std::move(root))
{
    const fs::path tool = builtProgramFolder() / "vantrel-machine";
    std::ostringstream out;
    std::ostringstream err;
    if (tools::runMachineTool({"create", root_.string()}, out, err, tool) != 0)
        throw std::runtime_error("cannot create the machine: " + err.str());
    // install works on the machine VANTREL_MACHINE names.
    const ScopedEnv machine(platform::kMachineVariable, root_.string());
    if (tools::runMachineTool({"install"}, out, err, tool) != 0)
        throw std::runtime_error("cannot install the programs: " + err.str());
}

// The drive's files sit in drive_<letter> under the root, and dosdevices gets a relative link
// "<letter>:" to it; the standard library throws if that link already exists, so each letter can
// be added once.
fs::path BenchMachine::addDrive(char letter) const
{
    const fs::path folder = root_ / (std::string("drive_") + letter);
    fs::create_directories(folder);
    fs::create_directory_symlink("../drive_" + std::string(1, letter),
                                 root_ / "dosdevices" / std::string {letter, ':'});
    return folder;
}

namespace {

// A text file whose writing and closing (with its flush to disk) count as
// the file system's text writes.
class TimedWriter final : public platform::TextFileWriter {
public:
    TimedWriter(TimedFileSystem& files, std::string path, std::unique_ptr<platform::TextFileWriter> writer)
        : files_(files)
        , path_(std::move(path))
        , writer_(std::move(writer))
    {
    }
    // Every write and the close are each timed as TextWrites under the path given at open.
    void write(std::string_view text) override
    {
        files_.timed(TimedFileSystem::TextWrites, path_, [&] { writer_->write(text); });
    }
    void close() override
    {
        files_.timed(TimedFileSystem::TextWrites, path_, [&] { writer_->close(); });
    }

private:
    TimedFileSystem& files_;
    std::string path_;
    std::unique_ptr<platform::TextFileWriter> writer_;
};

} // namespace

// Each call is forwarded to the wrapped file system inside timed, filed by kind: removals and
// deletes as Deletes, copies as Copies under the source path, and the rest as Other.
void TimedFileSystem::changeDirectory(std::string_view dosPath)
{
    timed(Other, dosPath, [&] { files_.changeDirectory(dosPath); });
}
void TimedFileSystem::changeDrive(std::string_view drive)
{
    timed(Other, drive, [&] { files_.changeDrive(drive); });
}
std::string TimedFileSystem::currentDirectory()
{
    return timed(Other, "current directory", [&] { return files_.currentDirectory(); });
}
bool TimedFileSystem::exists(std::string_view dosPath)
{
    return timed(Other, dosPath, [&] { return files_.exists(dosPath); });
}
bool TimedFileSystem::isDirectory(std::string_view dosPath)
{
    return timed(Other, dosPath, [&] { return files_.isDirectory(dosPath); });
}
void TimedFileSystem::makeDirectory(std::string_view dosPath)
{
    timed(Other, dosPath, [&] { files_.makeDirectory(dosPath); });
}
void TimedFileSystem::removeDirectory(std::string_view dosPath)
{
    timed(Deletes, dosPath, [&] { files_.removeDirectory(dosPath); });
}
void TimedFileSystem::copyFile(std::string_view source, std::string_view target)
{
    timed(Copies, source, [&] { files_.copyFile(source, target); });
}
void TimedFileSystem::deleteFiles(std::string_view pattern, platform::DeleteScope scope)
{
    timed(Deletes, pattern, [&] { files_.deleteFiles(pattern, scope); });
}
void TimedFileSystem::rename(std::string_view from, std::string_view to)
{
    timed(Other, from, [&] { files_.rename(from, to); });
}
unsigned TimedFileSystem::attributes(std::string_view dosPath)
{
    return timed(Other, dosPath, [&] { return files_.attributes(dosPath); });
}
void TimedFileSystem::setAttributes(std::string_view dosPath, unsigned attrs)
{
    timed(Other, dosPath, [&] { files_.setAttributes(dosPath, attrs); });
}
std::string TimedFileSystem::readTextFile(std::string_view dosPath)
{
    return timed(Other, dosPath, [&] { return files_.readTextFile(dosPath); });
}
// The open is counted as a text write, and the returned writer is wrapped so its writes and close
// count too; that wrapper keeps a reference to this object, which must outlive it.
std::unique_ptr<platform::TextFileWriter> TimedFileSystem::openTextFile(std::string_view dosPath,
                                                                        platform::OpenMode mode)
{
    auto writer = timed(TextWrites, dosPath, [&] { return files_.openTextFile(dosPath, mode); });
    return std::make_unique<TimedWriter>(*this, std::string(dosPath), std::move(writer));
}
// The only call here that names a span kind, Open.
platform::UniqueFd TimedFileSystem::openForReading(std::string_view dosPath)
{
    return timed(
        Other, dosPath, [&] { return files_.openForReading(dosPath); }, SpanKind::Open);
}

std::filesystem::path TimedFileSystem::hostPath(std::string_view dosPath)
{
    return timed(Other, dosPath, [&] { return files_.hostPath(dosPath); });
}

// timed_ wraps program_'s machine files, and program_ is then told to use timed_, so the program's
// file calls pass through the timing.
ProgramContext::ProgramContext(const BenchMachine& machine)
    : program_(machine.root(), machine.programFolder())
    , timed_(program_.machineFiles())
{
    program_.useFiles(timed_);
    program_.connect(boxes_, fileDialog_);
}

WindowlessDisplay::WindowlessDisplay(const services::ProgramServices& services)
    : services_(services)
{
}

// The job's whole wait is added to archiverTime, on return or on an exception, and recorded as an
// Archiver span.
platform::DWORD WindowlessDisplay::Shell32Bit(const std::string& jobToDo)
{
    const auto start = Clock::now();
    services::RunnerHooks hooks;
    // As the main window waits: up to 100 ms a poll, over at the child's end.
    hooks.waitForChild = [](int childEnded, std::chrono::milliseconds time) {
        // With no child descriptor poll watches nothing and just sleeps for the time.
        pollfd child {childEnded, POLLIN, 0};
        ::poll(&child, childEnded >= 0 ? 1 : 0, static_cast<int>(time.count()));
    };
    // As on the main window: past its end a bar starts again at 0, which
    // also leaves the save's closing animation its whole length.
    hooks.advanceBars = [this] {
        // Past its end a bar restarts at 0: progress1_ 200 becomes 0, progress2_ 100 becomes 0.
        progress1_ = progress1_ + 1 > 200 ? 0 : progress1_ + 1;
        progress2_ = progress2_ + 1 > 100 ? 0 : progress2_ + 1;
    };
    const Timeline::Scope span(SpanKind::Archiver, jobToDo);
    try {
        const platform::DWORD status = services::runHiddenAndWait(services_, jobToDo, hooks);
        archiverTime += Clock::now() - start;
        return status;
    } catch (...) {
        archiverTime += Clock::now() - start;
        throw;
    }
}

void WindowlessDisplay::ResetBusyDisplay()
{
    progress1_ = 0;
    progress2_ = 0;
}

// The returned function keeps a reference to total, which must outlive it; it adds the time
// actually slept, which can exceed the time asked.
std::function<void(std::chrono::microseconds)> measuredPause(Clock::duration& total)
{
    return [&total](std::chrono::microseconds time) {
        const Timeline::Scope span(SpanKind::Pause, "pause");
        const auto start = Clock::now();
        std::this_thread::sleep_for(time);
        total += Clock::now() - start;
    };
}

// Only the threads listed at that moment are summed; a process that is gone gives 0 through the
// error code, and a thread that ends before its file is read is skipped.
std::uint64_t processCpuNanoseconds(pid_t pid)
{
    // Each thread's schedstat begins with the time it has run, in ns.
    std::uint64_t total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        std::uint64_t ran = 0;
        if (in >> ran)
            total += ran;
    }
    return total;
}

namespace {

// Calls pidfd_open through syscall directly; failure gives -1.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

} // namespace

// The parent's entries are kept unless the request has one with the same "NAME=" start, e.g. a
// requested XDG_RUNTIME_DIR replaces the inherited one; the request's entries then follow.
ChildRun runChild(const ChildRequest& request)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::any_of(request.environment.begin(), request.environment.end(),
                                          [&](const std::string& added) { return added.starts_with(name); });
        if (!replaced)
            environment.emplace_back(text);
    }
    environment.insert(environment.end(), request.environment.begin(), request.environment.end());
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = request.argv;
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Standard output goes to a temporary file when kept, otherwise to /dev/null; standard error
    // is inherited.
    std::FILE* output = request.keepOutput ? std::tmpfile() : nullptr;
    const int outputFd = output != nullptr ? ::fileno(output) : ::open("/dev/null", O_WRONLY | O_CLOEXEC);

    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    // The child only redirects, changes folder and runs the program; exit 126 means chdir failed
    // and 127 that execve failed, and the parent turns both into an exception, also when a program
    // ends with those codes itself.
    if (pid == 0) {
        ::dup2(outputFd, 1);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, 0);
        if (!request.workingDirectory.empty() && ::chdir(request.workingDirectory.c_str()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent has no use for /dev/null; a temporary file stays open to be read back.
    if (output == nullptr)
        ::close(outputFd);

    const int pidfd = openPidfd(pid);
    bool signalled = false;
    // The pidfd turns readable when the child ends. Until the watch has answered true the loop
    // wakes every 5 ms to ask it, then sends SIGTERM once and waits in 1000 ms polls; past the
    // timeout the child is killed, reaped and an exception thrown.
    for (;;) {
        const auto elapsed = Clock::now() - start;
        if (elapsed > request.timeout) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ::close(pidfd);
            throw std::runtime_error(args.front() + " did not end within its time");
        }
        if (!signalled && request.watch && request.watch(pid, elapsed)) {
            ::kill(pid, SIGTERM);
            signalled = true;
        }
        pollfd ready {pidfd, POLLIN, 0};
        const int waitMs = request.watch && !signalled ? 5 : 1000;
        if (::poll(&ready, 1, waitMs) > 0)
            break;
    }
    // Wall time stops when the end is seen, before reaping.
    const double wallMs = millisecondsSince(start);
    int status = 0;
    // wait4 reaps the child and gives its resource use; on Linux ru_maxrss is in kilobytes.
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    ::close(pidfd);

    ChildRun run;
    run.wallMs = wallMs;
    // A child ended by a signal gets 128 plus its number, e.g. SIGTERM (15) gives 143.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // User and system time, seconds and microseconds summed separately: 1 s and 500,000 µs give
    // 1500 ms.
    run.cpuMs = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3)
              + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.maxRssKb = usage.ru_maxrss;
    if (output != nullptr) {
        std::rewind(output);
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, output)) > 0)
            run.output.append(buffer, got);
        std::fclose(output);
    }
    if (run.exitCode == 126 || run.exitCode == 127)
        throw std::runtime_error("cannot start " + args.front());
    return run;
}

// Flushes the file systems' buffers to disk before a measurement.
void settle() { ::sync(); }

// Averages over 1, 5 and 15 minutes, or "?" when not all three are available.
std::string loadAverage()
{
    double load[3] {};
    if (::getloadavg(load, 3) != 3)
        return "?";
    return fixed(load[0], 2) + " " + fixed(load[1], 2) + " " + fixed(load[2], 2);
}

} // namespace vantrel::bench
