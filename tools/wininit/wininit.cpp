#include "wininit/wininit.h"

#include "leftovers/owned_scratch.h"
#include "platform/ansi_code_page.h"
#include "platform/case_fold.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "platform/host_files.h"
#include "platform/machine.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace vantrel::platform;

namespace vantrel::tools {

namespace {

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool entryExists(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies an open source into a scratch file beside `target` and renames it
// over the target. The scratch file carries this process's id, so that a
// run killed halfway leaves something the next run knows as its own.
void copyOver(int in, const struct stat& st, const fs::path& source, const fs::path& target)
{
    std::string pattern = (target.parent_path()
                           / ("." + target.filename().string() + scratchPattern(kScratchTag, ::getpid())))
                              .string();
    const int out = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (out < 0)
        raiseHostError(errno, target);
    const fs::path scratch = pattern;
    const auto fail = [&](int error, const fs::path& where) {
        ::close(out);
        ::unlink(scratch.c_str());
        raiseHostError(error, where);
    };
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            fail(errno, target);
        // No copy by the kernel between these file systems: a plain loop.
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got == 0)
                break;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno, source);
            }
            for (ssize_t done = 0; done < got;) {
                const ssize_t written = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
                if (written < 0) {
                    if (errno == EINTR)
                        continue;
                    fail(errno, target);
                }
                done += written;
            }
        }
        break;
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    try {
        // Read-only is the mode, set last, so the copy can still be written.
        const unsigned attributes = readHostAttributes(source) & ~attributes::ReadOnly;
        writeHostAttributes(fs::path("/proc/self/fd") / std::to_string(out), attributes);
    } catch (const DosError&) {
        // A file system that keeps no attributes takes the copy without them.
    }
    if (::fchmod(out, st.st_mode & 07777) != 0 || ::fsync(out) != 0)
        fail(errno, target);
    if (::close(out) != 0) {
        const int error = errno;
        ::unlink(scratch.c_str());
        raiseHostError(error, target);
    }
    if (::rename(scratch.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(scratch.c_str());
        raiseHostError(error, target);
    }
}

// Moves `source` over `target`; across file systems by a copy that keeps
// the attributes, then the source goes.
void replaceFile(const fs::path& source, const fs::path& target)
{
    if (isDirectory(target))
        throw DosError(dos_errors::PathFileAccessError, target.string() + " is a folder");
    if (::rename(source.c_str(), target.c_str()) == 0)
        return;
    if (errno != EXDEV)
        raiseHostError(errno, target);
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        raiseHostError(errno, source);
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        const int error = errno;
        ::close(in);
        raiseHostError(error, source);
    }
    try {
        copyOver(in, st, source, target);
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
    if (::unlink(source.c_str()) != 0)
        raiseHostError(errno, source);
}

bool hasDriveForm(std::string_view path)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return path.size() >= 3 && letter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

class Reporter {
public:
    explicit Reporter(std::ostream& err)
        : err_(err)
    {
    }
    void problem(int line, const std::string& text)
    {
        err_ << "Wininit.exe: line " << line << ": " << text << '\n';
        failed_ = true;
    }
    void note(int line, const std::string& text) { err_ << "Wininit.exe: line " << line << ": " << text << '\n'; }
    bool failed() const { return failed_; }

private:
    std::ostream& err_;
    bool failed_ = false;
};

// A path of an entry where it lies on the host; nothing, with the line
// reported, when it is no path of the machine or leads out of its drive.
std::optional<fs::path> confinedPlace(Machine& machine, const WininitLine& entry, const std::string& path,
                                      Reporter& report)
{
    if (const auto refusal = outsideTheMachine(machine, path)) {
        report.problem(entry.number, entry.text + ": refused, " + *refusal);
        return std::nullopt;
    }
    return machine.resolve(path);
}

void carryOut(Machine& machine, const WininitLine& entry, Reporter& report)
{
    try {
        if (entry.kind == WininitLine::Kind::Delete) {
            const auto target = confinedPlace(machine, entry, entry.target, report);
            if (!target || !entryExists(*target))
                return; // refused, or nothing to delete
            if (isDirectory(*target))
                throw DosError(dos_errors::PathFileAccessError, target->string() + " is a folder");
            if (::unlink(target->c_str()) != 0)
                raiseHostError(errno, *target);
            return;
        }
        const auto target = confinedPlace(machine, entry, entry.target, report);
        const auto source = target ? confinedPlace(machine, entry, entry.source, report) : std::nullopt;
        if (!target || !source)
            return;
        if (!entryExists(*source)) {
            report.note(entry.number, entry.source + " is not there; " + entry.target + " is left as it is");
            return;
        }
        replaceFile(*source, *target);
    } catch (const DosError& e) {
        report.problem(entry.number, entry.text + ": " + e.what());
    }
}

// The host folders where a run working on these entries puts its scratch
// files: beside each target it may replace.
std::set<fs::path> scratchFolders(Machine& machine, const std::vector<WininitLine>& lines)
{
    std::set<fs::path> folders;
    for (const auto& line : lines) {
        if (line.kind != WininitLine::Kind::Replace || outsideTheMachine(machine, line.target))
            continue;
        try {
            folders.insert(machine.resolve(line.target).parent_path());
        } catch (const DosError&) {
        }
    }
    return folders;
}

std::vector<fs::path> removeLeftoversIn(const fs::path& folder)
{
    std::vector<fs::path> removed;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto scratch = parseScratchName(name, kScratchTag);
        if (!scratch || scratch->before.size() < 2 || !scratch->before.starts_with('.'))
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (ownerLives(scratch->owner, kProgramName))
            continue;
        if (::unlink(it->path().c_str()) == 0)
            removed.push_back(it->path());
    }
    return removed;
}

std::optional<std::string> readIfThere(const fs::path& file)
{
    if (!entryExists(file))
        return std::nullopt;
    try {
        return ansiToUtf8(readHostFile(file));
    } catch (const DosError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> outsideTheMachine(const Machine& machine, std::string_view dosPath)
{
    if (!hasDriveForm(dosPath))
        return "it names no place on the machine's drives";
    if (!machine.hasDrive(dosPath[0]))
        return std::nullopt; // resolving says which drive is missing
    if (!isDrivePath(machine, dosPath))
        return std::nullopt; // resolving says what is wrong with the name
    if (!staysOnItsDrive(machine, dosPath))
        return std::string("it leads out of drive ") + static_cast<char>(std::toupper(dosPath[0]))
            + ": through a link";
    return std::nullopt;
}

std::vector<fs::path> removeWininitLeftovers(Machine& machine, std::string_view windowsDirectory)
{
    const std::string folder(windowsDirectory);
    std::vector<fs::path> removed;
    if (outsideTheMachine(machine, folder + "\\WININIT.INI"))
        return removed;
    std::set<fs::path> folders;
    try {
        const fs::path windows = machine.resolve(folder);
        folders.insert(windows);
        for (const auto* name : {"WININIT.INI", "WININIT.BAK"}) {
            if (const auto text = readIfThere(machine.resolve(folder + "\\" + name)))
                folders.merge(scratchFolders(machine, readWininitSections(*text)));
        }
    } catch (const DosError&) {
        return removed;
    }
    for (const auto& place : folders) {
        for (auto& path : removeLeftoversIn(place))
            removed.push_back(std::move(path));
    }
    return removed;
}

std::vector<WininitLine> readWininitSections(std::string_view text)
{
    std::vector<WininitLine> result;
    bool inRename = false;
    int number = 0;
    for (const std::string_view raw : splitLines(text)) {
        ++number;
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == ';')
            continue;
        WininitLine entry;
        entry.number = number;
        if (line.front() == '[' && line.back() == ']') {
            const std::string_view section = trimmed(line.substr(1, line.size() - 2));
            inRename = equalsIgnoreCase(section, "rename");
            if (!inRename) {
                entry.text = "section " + std::string(line) + " is not carried out";
                result.push_back(std::move(entry));
            }
            continue;
        }
        if (!inRename) {
            entry.text = "not in a [rename] section, left alone: " + std::string(line);
            result.push_back(std::move(entry));
            continue;
        }
        const auto equals = line.find('=');
        const std::string_view left = trimmed(line.substr(0, equals));
        const std::string_view right
            = equals == std::string_view::npos ? std::string_view {} : trimmed(line.substr(equals + 1));
        if (equals == std::string_view::npos || left.empty() || right.empty()) {
            entry.text = "not understood, left alone: " + std::string(line);
        } else if (equalsIgnoreCase(left, "NUL")) {
            entry.kind = WininitLine::Kind::Delete;
            entry.target = right;
            entry.text = line;
        } else {
            entry.kind = WininitLine::Kind::Replace;
            entry.target = left;
            entry.source = right;
            entry.text = line;
        }
        result.push_back(std::move(entry));
    }
    return result;
}

int runWininit(Machine& machine, std::string_view windowsDirectory, std::ostream& err)
{
    const std::string folder(windowsDirectory);
    if (const auto refusal = outsideTheMachine(machine, folder + "\\WININIT.INI")) {
        err << "Wininit.exe: WININIT.INI in " << folder << " is left alone: " << *refusal << '\n';
        return 2;
    }
    fs::path ini;
    std::string text;
    try {
        ini = machine.resolve(folder + "\\WININIT.INI");
        if (!entryExists(ini))
            return 0;
        text = ansiToUtf8(readHostFile(ini));
    } catch (const DosError& e) {
        err << "Wininit.exe: WININIT.INI cannot be read: " << e.what() << '\n';
        return 2;
    }

    const auto lines = readWininitSections(text);
    std::set<fs::path> scratch = scratchFolders(machine, lines);
    scratch.insert(ini.parent_path());
    for (const auto& folderWithScratch : scratch) {
        for (const auto& removed : removeLeftoversIn(folderWithScratch))
            err << "Wininit.exe: removed " << machine.toDosPath(removed) << ", left by a run that was cut short\n";
    }

    Reporter report(err);
    for (const WininitLine& line : lines) {
        if (line.kind == WininitLine::Kind::Problem)
            report.problem(line.number, line.text);
        else
            carryOut(machine, line, report);
    }

    try {
        const fs::path backup = machine.resolve(folder + "\\WININIT.BAK");
        if (::rename(ini.c_str(), backup.c_str()) != 0)
            raiseHostError(errno, backup);
    } catch (const DosError& e) {
        err << "Wininit.exe: WININIT.INI cannot become WININIT.BAK: " << e.what() << '\n';
        return 1;
    }
    return report.failed() ? 1 : 0;
}

} // namespace vantrel::tools
