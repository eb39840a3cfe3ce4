/*
 * Carries out the [rename] section of a WININIT.INI in a Windows directory of a machine. Each
 * NUL=path line deletes a file, and each target=source line moves the source over the target.
 * readWininitSections turns the text into numbered entries. carryOut confines each path to the
 * machine's drives and acts through descriptors of the holding folders, with replaceFile falling
 * back to copyOver when a rename crosses file systems. runWininit first removes scratch files left
 * by runs that were cut short. It then carries out the entries and flushes the changed folders,
 * and only then renames WININIT.INI to WININIT.BAK, so a crash before that step leaves WININIT.INI
 * in place.
 */
#include "wininit/wininit.h"

#include "leftovers/owned_scratch.h"
#include "platform/ansi_code_page.h"
#include "platform/case_fold.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/beneath.h"
#include "platform/file_attributes.h"
#include "platform/machine.h"
#include "platform/mutations.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace vantrel::platform;

namespace vantrel::tools {

namespace {

// Splits at CR, LF or CRLF. "a\r\nb\n" gives "a" and "b" with no empty last line, while "a\n\nb"
// keeps the empty middle line so that line numbers match the file.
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

// Strips only spaces and tabs from both ends.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// True for a letter, a colon and a slash or backslash, as in "C:\x" or "c:/x". "C:" alone and
// "C:x" fail.
bool hasDriveForm(std::string_view path)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return path.size() >= 3 && letter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// WININIT.INI and the files its lines name are short text and system files;
// a larger WININIT.INI is damage.
constexpr std::size_t kWininitLimit = 16u << 20;

// An entry of the machine: the folder that holds it, opened beneath its
// drive's root, and its own name there.
struct Placed {
    // Where the DOS path lands: the drive root descriptor, the folder beneath that root, the DOS
    // spelling, and the final name.
    DrivePlace place;
    // A descriptor of the holding folder. Every later step names the entry relative to it instead
    // of walking the path again.
    UniqueFd dir;
    // The last path component. It is empty for a drive's root, which placed refuses.
    std::string name;
};

// Resolves the DOS path to its drive place and opens its folder beneath the drive root. EXDEV
// means a link in the folder path leaves the drive, and it becomes an access error. ENOENT or
// ENOTDIR becomes path-not-found, and any other errno is mapped by number.
Placed placed(Machine& machine, std::string_view dosPath)
{
    Placed entry {machine.place(dosPath), {}, {}};
    entry.name = entry.place.name();
    const int fd = openBeneath(entry.place.root.get(), entry.place.folder(), O_PATH | O_DIRECTORY);
    if (fd < 0) {
        if (errno == EXDEV)
            throw DosError(dos_errors::PathFileAccessError, entry.place.dos + " leads off its drive through a link");
        throw DosError(errno == ENOENT || errno == ENOTDIR ? dos_errors::PathNotFound : errorNumberForErrno(errno),
                       entry.place.dos, errno);
    }
    entry.dir.reset(fd);
    if (entry.name.empty())
        throw DosError(dos_errors::PathFileAccessError, entry.place.dos + " is a drive's root");
    return entry;
}

// Stats the entry itself without following a final link. Callers read nullopt as "not there".
std::optional<struct stat> statOf(const Placed& entry)
{
    struct stat st {};
    if (::fstatat(entry.dir.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

// Six characters from 62 letters and digits, drawn from a per-thread engine seeded once. They
// replace the six characters copyOver trims off the scratch pattern.
std::string randomLetters()
{
    static thread_local std::mt19937_64 engine {std::random_device {}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string letters(6, 'x');
    for (auto& c : letters)
        c = kLetters[engine() % (sizeof kLetters - 1)];
    return letters;
}

// Copies an open source into a scratch file beside the target and renames
// it over the target. The scratch file carries this process's id, so that a
// run killed halfway leaves something the next run knows as its own.
void copyOver(int in, const struct stat& st, const Placed& source, const Placed& target)
{
    // The scratch name is a dot, the target's name, then scratchPattern's text with this process
    // id, whose last six characters are replaced by random letters.
    std::string pattern = "." + target.name + scratchPattern(kScratchTag, ::getpid());
    pattern.resize(pattern.size() - 6);
    std::string scratch;
    UniqueFd out;
    // O_EXCL makes each try either create a fresh file or fail with EEXIST. Up to 100 names are
    // tried, and any other error ends the copy at once.
    for (int attempt = 0; attempt < 100 && !out; ++attempt) {
        scratch = pattern + randomLetters();
        out.reset(mutations::createAt(target.dir.get(), scratch.c_str(), O_WRONLY | O_EXCL, 0600));
        if (!out && errno != EEXIST)
            throw DosError::fromHost(errno, target.place.dos);
    }
    if (!out)
        throw DosError::fromHost(EEXIST, target.place.dos);
    // Failures after the scratch file exists close it and unlink it before throwing, so a failed
    // copy leaves no scratch file.
    const auto fail = [&](int error, const std::string& where) {
        out.reset();
        mutations::unlinkAt(target.dir.get(), scratch.c_str(), 0);
        throw DosError::fromHost(error, where);
    };
    for (;;) {
        // The kernel copies chunks of up to 1 GiB until it returns 0 at end of file. EINTR retries
        // the call.
        const ssize_t copied = ::copy_file_range(in, nullptr, out.get(), nullptr, 1 << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            break;
        if (errno == EINTR)
            continue;
        // These four errors mean the kernel cannot copy between these descriptors. Any chunks it
        // already copied moved both file offsets, so the read loop below continues where it
        // stopped.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            fail(errno, target.place.dos);
        // No copy by the kernel between these file systems: a plain loop.
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got == 0)
                break;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno, source.place.dos);
            }
            // write may accept fewer bytes than asked, so the loop writes the rest of the chunk.
            for (ssize_t done = 0; done < got;) {
                const ssize_t written = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
                if (written < 0) {
                    if (errno == EINTR)
                        continue;
                    fail(errno, target.place.dos);
                }
                done += written;
            }
        }
        break;
    }
    // The copy takes the source's access and modification times.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    mutations::setTimes(out.get(), times);
    try {
        // Read-only is the mode, set last, so the copy can still be written.
        const unsigned kept = readDescriptorAttributes(in, source.name, source.place.dos) & ~attributes::ReadOnly;
        writeDescriptorAttributes(out.get(), kept, target.place.dos);
    } catch (const DosError&) {
        // A file system that keeps no attributes takes the copy without them.
    }
    // Permission bits come from the source's mode. The data is flushed before the rename, so the
    // target is never replaced by a copy that is not yet on disk.
    if (mutations::changeMode(out.get(), st.st_mode & 07777) != 0 || mutations::flush(out.get()) != 0)
        fail(errno, target.place.dos);
    // close can report a delayed write error, so its result is checked and the scratch file is
    // removed on failure.
    if (::close(out.release()) != 0) {
        const int error = errno;
        mutations::unlinkAt(target.dir.get(), scratch.c_str(), 0);
        throw DosError::fromHost(error, target.place.dos);
    }
    // Scratch and target share a folder, so one rename swaps in the finished copy and the target
    // is either the old file or the whole copy.
    if (mutations::renameAt(target.dir.get(), scratch.c_str(), target.dir.get(), target.name.c_str(), 0) != 0) {
        const int error = errno;
        mutations::unlinkAt(target.dir.get(), scratch.c_str(), 0);
        throw DosError::fromHost(error, target.place.dos);
    }
}

// Moves the source over the target, both entries of the machine; across
// file systems by a copy that keeps the attributes, then the source goes.
// Only a plain file is moved: a link or a device in the source's place is
// refused, never carried into the target's.
void replaceFile(const Placed& source, const struct stat& sourceStat, const Placed& target)
{
    // A link, folder or device in the source's place is refused before anything moves.
    if (!S_ISREG(sourceStat.st_mode))
        throw DosError(dos_errors::PathFileAccessError, source.place.dos + " is no plain file");
    // A folder target is refused with its own message. A missing target is fine: the move creates
    // it.
    if (const auto st = statOf(target); st && S_ISDIR(st->st_mode))
        throw DosError(dos_errors::PathFileAccessError, target.place.dos + " is a folder");
    // On one file system a single rename is the whole move.
    if (mutations::renameAt(source.dir.get(), source.name.c_str(), target.dir.get(), target.name.c_str(), 0) == 0)
        return;
    if (errno != EXDEV)
        throw DosError::fromHost(errno, target.place.dos);
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the source's place since the
    // stat. The fstat below then checks the object that was actually opened.
    const UniqueFd in(openEntry(source.dir.get(), source.name, O_RDONLY | O_NONBLOCK));
    if (!in)
        throw DosError::fromHost(errno, source.place.dos);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        throw DosError::fromHost(errno, source.place.dos);
    if (!S_ISREG(st.st_mode))
        throw DosError(dos_errors::PathFileAccessError, source.place.dos + " is no plain file");
    ::fcntl(in.get(), F_SETFL, O_RDONLY);
    copyOver(in.get(), st, source, target);
    // The source is unlinked only after the copy has replaced the target, so a failure here leaves
    // both files.
    if (mutations::unlinkAt(source.dir.get(), source.name.c_str(), 0) != 0)
        throw DosError::fromHost(errno, source.place.dos);
}

// Writes numbered line messages to err. problem also marks the run as failed, which makes
// runWininit return 1, while note only informs.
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

// The folders whose entries a run changed, flushed once each at its end so
// that the replaced files survive a power cut.
class ChangedFolders {
public:
    // Folders are keyed by device and inode, so a folder reached by several entries, or by two
    // spellings, is opened once.
    void add(const Placed& entry)
    {
        struct stat st {};
        if (::fstat(entry.dir.get(), &st) != 0 || !seen_.emplace(st.st_dev, st.st_ino).second)
            return;
        // The stored descriptor is path-only, so a readable one is opened for flushing. A failed
        // open is kept as empty, and flush skips it.
        folders_.emplace_back(::openat(entry.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    void flush(std::ostream& err)
    {
        for (const auto& folder : folders_) {
            // EINVAL means the file system cannot flush a folder and is ignored. Other failures
            // are reported but do not change the exit code.
            if (folder && mutations::flush(folder.get()) != 0 && errno != EINVAL)
                err << "Wininit.exe: a folder could not be flushed: " << std::strerror(errno) << '\n';
        }
    }

private:
    std::set<std::pair<dev_t, ino_t>> seen_;
    std::vector<UniqueFd> folders_;
};

// An entry's path placed on the machine; nothing, with the line reported,
// when it is no path of the machine.
std::optional<Placed> confinedPlace(Machine& machine, const WininitLine& entry, const std::string& path,
                                    Reporter& report)
{
    // A refusal is reported as a problem on the line. placed may still throw a DosError, which
    // carryOut catches.
    if (const auto refusal = outsideTheMachine(machine, path)) {
        report.problem(entry.number, entry.text + ": refused, " + *refusal);
        return std::nullopt;
    }
    return placed(machine, path);
}

// Performs one entry. Any DosError becomes a problem on that line, so the lines after it still
// run.
void carryOut(Machine& machine, const WininitLine& entry, Reporter& report, ChangedFolders& changed)
{
    try {
        if (entry.kind == WininitLine::Kind::Delete) {
            const auto target = confinedPlace(machine, entry, entry.target, report);
            if (!target)
                return;
            // A delete target that is not there counts as already done.
            const auto st = statOf(*target);
            if (!st)
                return; // nothing to delete
            // Delete removes only files; a folder is refused.
            if (S_ISDIR(st->st_mode))
                throw DosError(dos_errors::PathFileAccessError, target->place.dos + " is a folder");
            if (mutations::unlinkAt(target->dir.get(), target->name.c_str(), 0) != 0)
                throw DosError::fromHost(errno, target->place.dos);
            changed.add(*target);
            return;
        }
        // The source is confined only when the target passed, so one line reports at most one
        // refusal.
        const auto target = confinedPlace(machine, entry, entry.target, report);
        const auto source = target ? confinedPlace(machine, entry, entry.source, report) : std::nullopt;
        if (!target || !source)
            return;
        const auto sourceStat = statOf(*source);
        if (!sourceStat) {
            // A missing source is only a note. The run is not marked failed and the target keeps
            // its content.
            report.note(entry.number, entry.source + " is not there; " + entry.target + " is left as it is");
            return;
        }
        replaceFile(*source, *sourceStat, *target);
        // Both folders changed: the target's gained or replaced an entry, and the source's lost
        // one.
        changed.add(*target);
        changed.add(*source);
    } catch (const DosError& e) {
        report.problem(entry.number, entry.text + ": " + e.what());
    }
}

// The folders where a run working on these entries puts its scratch files:
// beside each target it may replace.
std::vector<Placed> scratchFolders(Machine& machine, const std::vector<WininitLine>& lines)
{
    std::vector<Placed> folders;
    for (const auto& line : lines) {
        // Only Replace entries can leave scratch files. Entries that fail confinement or placement
        // are skipped silently here.
        if (line.kind != WininitLine::Kind::Replace || outsideTheMachine(machine, line.target))
            continue;
        try {
            folders.push_back(placed(machine, line.target));
        } catch (const DosError&) {
        }
    }
    return folders;
}

// Removes scratch-named regular files whose owner process is no longer alive from the folder that
// holds beside, and returns their paths. done lists folders already swept by device and inode, so
// each folder is read once per run.
std::vector<fs::path> removeLeftoversIn(Machine& machine, const Placed& beside, std::set<std::pair<dev_t, ino_t>>& done)
{
    std::vector<fs::path> removed;
    struct stat folderStat {};
    if (::fstat(beside.dir.get(), &folderStat) != 0 || !done.emplace(folderStat.st_dev, folderStat.st_ino).second)
        return removed;
    // The stored descriptor is path-only, and listing needs a readable one. fdopendir takes over
    // readable, so it is closed by hand only when fdopendir fails.
    const int readable = ::openat(beside.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return removed;
    DIR* stream = ::fdopendir(readable);
    if (stream == nullptr) {
        ::close(readable);
        return removed;
    }
    // All names are collected before any unlink, so removals never disturb the listing.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream))
        names.emplace_back(entry->d_name);
    ::closedir(stream);
    // The folder's DOS spelling with its trailing backslash: "C:\WINDOWS\WININIT.INI" less
    // "WININIT.INI" gives "C:\WINDOWS\".
    const std::string folderDos = beside.place.dos.substr(0, beside.place.dos.size() - beside.name.size());
    for (const auto& name : names) {
        const auto scratch = parseScratchName(name, kScratchTag);
        // Only names shaped like copyOver's, a dot and at least one more character before the tag,
        // are candidates.
        if (!scratch || scratch->before.size() < 2 || !scratch->before.starts_with('.'))
            continue;
        struct stat st {};
        if (::fstatat(beside.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A scratch file whose process still runs belongs to a live run and stays.
        if (ownerLives(scratch->owner, kProgramName))
            continue;
        if (mutations::unlinkAt(beside.dir.get(), name.c_str(), 0) == 0) {
            try {
                // The host path is preferred. If resolving fails, the DOS spelling is recorded
                // instead.
                removed.push_back(machine.resolve(folderDos + name));
            } catch (const DosError&) {
                removed.push_back(folderDos + name);
            }
        }
    }
    return removed;
}

// The text of a file the program names itself (WININIT.INI, WININIT.BAK):
// a plain file, never a link in its place; nothing when it is not there.
std::optional<std::string> readOwnFile(const Placed& file)
{
    // O_NONBLOCK keeps a FIFO in the file's place from blocking the open. ENOENT means the file is
    // absent, and ELOOP is reported as a link in its place.
    const UniqueFd fd(openEntry(file.dir.get(), file.name, O_RDONLY | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT)
            return std::nullopt;
        if (errno == ELOOP)
            throw DosError(dos_errors::PathFileAccessError, file.place.dos + " is a link");
        throw DosError::fromHost(errno, file.place.dos);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw DosError(dos_errors::PathFileAccessError, file.place.dos + " is no plain file");
    ::fcntl(fd.get(), F_SETFL, O_RDONLY);
    // Reads at most kWininitLimit bytes and converts them from the ANSI code page to UTF-8.
    return ansiToUtf8(readWhole(fd.get(), kWininitLimit, file.place.dos));
}

} // namespace

// Gives a reason only for a path without drive form, such as "WIN\X", or one that leaves its drive
// through a link. An unknown drive or a bad name returns nullopt, so that resolving later reports
// it in its own words.
std::optional<std::string> outsideTheMachine(const Machine& machine, std::string_view dosPath)
{
    if (!hasDriveForm(dosPath))
        return "it names no place on the machine's drives";
    if (!machine.hasDrive(dosPath[0]))
        return std::nullopt; // resolving says which drive is missing
    if (!isDrivePath(machine, dosPath))
        return std::nullopt; // resolving says what is wrong with the name
    if (!staysOnItsDrive(machine, dosPath))
        return std::string("it leads out of drive ") + static_cast<char>(std::toupper(dosPath[0])) + ": through a link";
    return std::nullopt;
}

// Sweeps scratch files beside WININIT.INI and beside every Replace target named in WININIT.INI or
// WININIT.BAK, and returns the removed paths. If placing or reading fails midway, the folders
// gathered so far are still swept. If even WININIT.INI cannot be placed, nothing is.
std::vector<fs::path> removeWininitLeftovers(Machine& machine, std::string_view windowsDirectory)
{
    const std::string folder(windowsDirectory);
    std::vector<fs::path> removed;
    if (outsideTheMachine(machine, folder + "\\WININIT.INI"))
        return removed;
    std::vector<Placed> folders;
    try {
        folders.push_back(placed(machine, folder + "\\WININIT.INI"));
        for (const auto* name : {"WININIT.INI", "WININIT.BAK"}) {
            if (const auto text = readOwnFile(placed(machine, folder + "\\" + name))) {
                for (auto& beside : scratchFolders(machine, readWininitSections(*text)))
                    folders.push_back(std::move(beside));
            }
        }
    } catch (const DosError&) {
        if (folders.empty())
            return removed;
    }
    std::set<std::pair<dev_t, ino_t>> done;
    for (const auto& beside : folders) {
        for (auto& path : removeLeftoversIn(machine, beside, done))
            removed.push_back(std::move(path));
    }
    return removed;
}

// Numbers each physical line from 1, blanks and comments included, so messages point at the right
// line. The result holds a Delete for NUL=path and a Replace for target=source inside [rename].
// Other section headers, lines outside [rename] and lines without both sides become entries
// carrying only a message. For example, "[Rename]" then "nul=C:\OLD.DLL" gives a Delete of
// C:\OLD.DLL numbered 2.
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
        // A header switches sections. A header other than [rename] is reported once, and each line
        // under it is reported again.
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
        // Splits at the first '=', so "C:\A=C:\B=C" gives target C:\A and source "C:\B=C".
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

// Returns 2 when WININIT.INI is refused or unreadable, and 0 when it is absent. It returns 1 when
// any line failed or the file cannot become WININIT.BAK, and 0 otherwise.
int runWininit(Machine& machine, std::string_view windowsDirectory, std::ostream& err)
{
    const std::string folder(windowsDirectory);
    if (const auto refusal = outsideTheMachine(machine, folder + "\\WININIT.INI")) {
        err << "Wininit.exe: WININIT.INI in " << folder << " is left alone: " << *refusal << '\n';
        return 2;
    }
    std::optional<Placed> ini;
    std::string text;
    try {
        ini = placed(machine, folder + "\\WININIT.INI");
        const auto read = readOwnFile(*ini);
        if (!read)
            return 0;
        text = *read;
    } catch (const DosError& e) {
        err << "Wininit.exe: WININIT.INI cannot be read: " << e.what() << '\n';
        return 2;
    }

    // Stale scratch files are removed before any entry runs, so this run starts with no leftovers
    // beside its targets.
    const auto lines = readWininitSections(text);
    std::set<std::pair<dev_t, ino_t>> done;
    std::vector<Placed> scratch = scratchFolders(machine, lines);
    for (const auto& beside : scratch) {
        for (const auto& removed : removeLeftoversIn(machine, beside, done))
            err << "Wininit.exe: removed " << machine.toDosPath(removed) << ", left by a run that was cut short\n";
    }
    // WININIT.INI's own folder is swept too; done skips it when a target already shares it.
    for (const auto& removed : removeLeftoversIn(machine, *ini, done))
        err << "Wininit.exe: removed " << machine.toDosPath(removed) << ", left by a run that was cut short\n";

    Reporter report(err);
    ChangedFolders changed;
    // Entries run in file order, so a later line sees what earlier lines did.
    for (const WininitLine& line : lines) {
        if (line.kind == WininitLine::Kind::Problem)
            report.problem(line.number, line.text);
        else
            carryOut(machine, line, report, changed);
    }
    // What was replaced reaches the disk before WININIT.INI is done with.
    changed.flush(err);

    // The rename replaces any existing WININIT.BAK. Syncing the folder then makes the rename last.
    try {
        const Placed backup = placed(machine, folder + "\\WININIT.BAK");
        if (mutations::renameAt(ini->dir.get(), ini->name.c_str(), backup.dir.get(), backup.name.c_str(), 0) != 0)
            throw DosError::fromHost(errno, backup.place.dos);
        syncFolder(backup.dir.get(), backup.place.dos);
    } catch (const DosError& e) {
        err << "Wininit.exe: WININIT.INI cannot become WININIT.BAK: " << e.what() << '\n';
        return 1;
    }
    // Problems were reported as they happened; they only decide the exit code here.
    return report.failed() ? 1 : 0;
}

} // namespace vantrel::tools
