/*
 * Wraps each call that changes the disk so that crash tests can stop the program at a chosen step.
 * Each wrapper first calls step, which logs the step when VANTREL_CRASH_LOG is set, counts it, and
 * kills the process at the number chosen by VANTREL_CRASH_AT. When a power cut is planned, journal
 * also records in the Unflushed singleton which entries appeared or vanished and which files were
 * written, dropping what fsync or syncfs later flushes. At the crash, or at exit for "end", cut
 * undoes what remains. The plan, the step counter and the journal are process-wide statics guarded
 * by one mutex.
 */
#include "platform/mutations.h"

#include "platform/beneath.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vantrel::platform::mutations {

namespace {

// "PROGRAM:end:powercut": the power goes once the program has ended on its
// own, before anything else flushed what it left unflushed.
constexpr long kAtEnd = -1;

// What the crash tests asked of this process, read once.
struct Plan {
    std::string program;
    long crashAt = 0; // 0: never; kAtEnd: once the program ends
    bool powerCut = false;
    // With "PROGRAM:N@NAME", steps count from the first whose name begins
    // with NAME (that one is step 1); none before it. NAME is one or more
    // beginnings, "A|B"; with "*K" the count starts at the Kth match.
    std::vector<std::string> from;
    long fromMatch = 1;
    std::string log;

    // The plan is parsed once, on first use. For "pack:3@WIN|SYS*2:powercut" in a program named
    // pack, powerCut is set, the names "WIN|SYS*2" give fromMatch 2 and from {"WIN", "SYS"}, and
    // crashAt is 3. A value naming another program leaves the plan empty.
    static const Plan& get()
    {
        static const Plan plan = [] {
            Plan p;
            char exe[4096];
            const ssize_t size = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
            if (size > 0) {
                std::string path(exe, static_cast<std::size_t>(size));
                constexpr std::string_view kDeleted = " (deleted)";
                // A running file that was replaced shows in /proc with " (deleted)" appended,
                // which is cut off so that the name still matches.
                if (path.ends_with(kDeleted))
                    path.resize(path.size() - kDeleted.size());
                p.program = path.substr(path.rfind('/') + 1);
            }
            if (const char* log = std::getenv("VANTREL_CRASH_LOG"))
                p.log = log;
            if (const char* at = std::getenv("VANTREL_CRASH_AT")) {
                const std::string text(at);
                const auto colon = text.find(':');
                if (colon != std::string::npos && text.substr(0, colon) == p.program) {
                    std::string rest = text.substr(colon + 1);
                    p.powerCut = rest.ends_with(":powercut");
                    if (p.powerCut)
                        rest.resize(rest.size() - std::string_view(":powercut").size());
                    if (const auto at = rest.find('@'); at != std::string::npos) {
                        std::string names = rest.substr(at + 1);
                        rest.resize(at);
                        if (const auto star = names.rfind('*'); star != std::string::npos) {
                            // A count below 1, or one that does not parse, becomes 1.
                            p.fromMatch = std::max(1L, std::strtol(names.c_str() + star + 1, nullptr, 10));
                            names.resize(star);
                        }
                        for (std::size_t begin = 0;;) {
                            const auto bar = names.find('|', begin);
                            p.from.push_back(names.substr(begin, bar - begin));
                            if (bar == std::string::npos)
                                break;
                            begin = bar + 1;
                        }
                    }
                    // strtol gives 0 for text that is not a number.
                    p.crashAt = rest == "end" ? kAtEnd : std::strtol(rest.c_str(), nullptr, 10);
                }
            }
            return p;
        }();
        return plan;
    }
    // Either a planned crash or a log makes step do its work; with neither, it returns at once.
    bool watching() const { return crashAt != 0 || !log.empty(); }
};

using Identity = std::pair<dev_t, ino_t>;

std::optional<Identity> identityOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return Identity {st.st_dev, st.st_ino};
}

// What a power cut takes back: the entries changed in folders that were not
// flushed since, and the content of files not flushed since they were made.
class Unflushed {
public:
    enum class Change { Appeared, Vanished };

    // Before an entry goes from a folder (unlinked, renamed away or
    // replaced): its file is kept by a link in a trash folder beside it.
    void vanishing(int dir, const char* name)
    {
        // An entry that is already missing needs no record.
        struct stat st {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        // A folder cannot be hard-linked, so only its existence is recorded and cut recreates it
        // empty. A file gets a unique trash name, and if the link fails `kept` is cleared and cut
        // cannot bring the file back.
        Record record {dupFolder(dir), name, Change::Vanished, {}, S_ISDIR(st.st_mode)};
        if (!record.folder)
            return;
        if (!record.isFolder) {
            record.kept = trashName();
            const int trash = trashIn(dir);
            if (trash < 0 || ::linkat(dir, name, trash, record.kept.c_str(), 0) != 0)
                record.kept.clear();
        }
        records_.push_back(std::move(record));
    }

    void appeared(int dir, const char* name)
    {
        Record record {dupFolder(dir), name, Change::Appeared, {}, false};
        if (record.folder)
            records_.push_back(std::move(record));
    }

    // Only the first write to each file is recorded. The duplicate descriptor keeps even an
    // unnamed file open so that cut can empty it.
    void written(int fd)
    {
        const auto id = identityOf(fd);
        if (!id || files_.contains(*id))
            return;
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy >= 0)
            files_.emplace(*id, UniqueFd(copy));
    }

    // Everything on the file system of `fd`, as syncfs flushes it.
    void flushedDevice(int fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return;
        // Records made before this point may lack a folder identity, and identify fills it so that
        // they can be matched by device.
        identify();
        std::erase_if(files_, [&](const auto& file) { return file.first.first == st.st_dev; });
        std::erase_if(records_, [&](const Record& r) { return r.folderId.first == st.st_dev; });
    }

    void flushed(int fd)
    {
        const auto id = identityOf(fd);
        if (!id)
            return;
        files_.erase(*id);
        // A flush of a folder commits the entry changes made in that folder, so their records go.
        std::erase_if(records_, [&](const Record& r) { return r.folderId == *id; });
    }

    // Takes back what the disk would not have kept, newest first.
    void cut()
    {
        // Each file not flushed since it was written loses all of its content, not just the
        // unflushed part.
        for (auto& [id, fd] : files_) {
            if (::ftruncate(fd.get(), 0) != 0)
                continue; // a file that cannot shrink keeps what it has
        }
        // Records are undone newest first. A rename of A over B records B vanished, A vanished and
        // B appeared; undoing them removes the new B, then relinks A's file, then relinks B's old
        // file from the trash.
        for (auto record = records_.rbegin(); record != records_.rend(); ++record) {
            const int dir = record->folder.get();
            if (record->change == Change::Appeared) {
                removeTree(dir, record->name);
            } else if (record->isFolder) {
                ::mkdirat(dir, record->name.c_str(), 0777);
            } else if (!record->kept.empty()) {
                removeTree(dir, record->name);
                if (::linkat(trashIn(dir), record->kept.c_str(), dir, record->name.c_str(), 0) != 0)
                    continue; // nothing better to do in a machine losing its power
            }
        }
        // The trash links are no longer needed once the cut has relinked what it could.
        discard();
    }

    // The trash folders and what they keep go: at a cut once it is done, and
    // when the program ends without one.
    void discard()
    {
        // Each trash folder is emptied entry by entry and then removed from the folder that holds
        // it.
        for (auto& [id, trash] : trashes_) {
            for (const auto& entry : entriesOf(trash.fd.get()))
                ::unlinkat(trash.fd.get(), entry.c_str(), 0);
            ::unlinkat(trash.parent.get(), trash.name.c_str(), AT_REMOVEDIR);
        }
        trashes_.clear();
    }

private:
    struct Record {
        UniqueFd folder;
        std::string name;
        Change change;
        std::string kept; // the trash name of a vanished file
        bool isFolder;
        // Stays default until identify fills it from the open folder.
        Identity folderId {};
    };
    struct Trash {
        UniqueFd parent;
        UniqueFd fd;
        std::string name;
    };

    UniqueFd dupFolder(int dir)
    {
        UniqueFd copy(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
        return copy;
    }

    std::string trashName() { return "kept-" + std::to_string(++kept_); }

    int trashIn(int dir)
    {
        const auto id = identityOf(dir);
        if (!id)
            return -1;
        if (auto found = trashes_.find(*id); found != trashes_.end())
            return found->second.fd.get();
        // There is one trash folder per folder, placed inside it so that the link stays on the
        // same file system, and its name carries the process id. The first trash made registers
        // the exit handler.
        Trash trash {UniqueFd(::fcntl(dir, F_DUPFD_CLOEXEC, 0)), {}, ".vtcut-" + std::to_string(::getpid())};
        ::mkdirat(dir, trash.name.c_str(), 0700);
        trash.fd.reset(::openat(dir, trash.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (trashes_.empty())
            atEnd();
        const int fd = trash.fd.get();
        trashes_.emplace(*id, std::move(trash));
        return fd;
    }

    static void removeTree(int dir, const std::string& name)
    {
        // A file or link goes with unlink. A folder fails that call, so it is emptied recursively
        // without following links and then removed with AT_REMOVEDIR.
        if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT)
            return;
        const int folder = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0) {
            const UniqueFd owned(folder);
            for (const auto& entry : entriesOf(folder))
                removeTree(folder, entry);
        }
        ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    }

    static std::vector<std::string> entriesOf(int folder);
    static void discardTrash();

public:
    // The program's end, once: a power cut planned for it takes back what
    // was not flushed; otherwise only the trash folders go.
    static void atEnd()
    {
        // The static local registers the handler only on the first call.
        static const bool registered = std::atexit([] { discardTrash(); }) == 0;
        (void)registered;
    }

private:
    std::vector<Record> records_;
    std::map<Identity, UniqueFd> files_;
    std::map<Identity, Trash> trashes_;
    long kept_ = 0;

public:
    // Record's folder identity is taken when it is recorded.
    void identify()
    {
        for (auto& record : records_) {
            // Only records still holding the default identity are examined, so each folder's
            // identity is taken once.
            if (record.folderId == Identity {})
                if (const auto id = identityOf(record.folder.get()))
                    record.folderId = *id;
        }
    }
};

} // namespace
} // namespace vantrel::platform::mutations

#include <dirent.h>

namespace vantrel::platform::mutations {

namespace {

std::vector<std::string> Unflushed::entriesOf(int folder)
{
    std::vector<std::string> names;
    // A fresh readable descriptor is opened because fdopendir takes over the descriptor it is
    // given, and the caller's must stay open.
    const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return names;
    DIR* stream = ::fdopendir(readable);
    if (stream == nullptr) {
        ::close(readable);
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(stream);
    return names;
}

std::mutex& guard()
{
    static std::mutex mutex;
    return mutex;
}

Unflushed& unflushed();

bool cutAtEnd();

// Runs at exit under the same lock as step, so a step in another thread cannot change the journal
// meanwhile.
void Unflushed::discardTrash()
{
    const std::lock_guard lock(guard());
    if (cutAtEnd()) {
        unflushed().identify();
        unflushed().cut();
        return;
    }
    unflushed().discard();
}

// Numbers only the steps taken after counting has started.
long& stepsTaken()
{
    static long steps = 0;
    return steps;
}

Unflushed& unflushed()
{
    static Unflushed journal;
    return journal;
}

// One step that is about to change the disk: logged, counted, and the end of
// the program when it is the step a crash test chose.
void step(const char* kind, const char* name)
{
    const Plan& plan = Plan::get();
    if (!plan.watching())
        return;
    const std::lock_guard lock(guard());
    // These statics live for the whole process. Once counting starts it never stops, because the
    // match test is then skipped. With from {"WIN"} and fromMatch 2, the second step whose name
    // begins with WIN becomes step 1, and the steps before it get number 0.
    static bool counting = plan.from.empty();
    static long matches = 0;
    if (!counting && name != nullptr
        && std::any_of(plan.from.begin(), plan.from.end(),
                       [&](const std::string& from) { return std::string_view(name).starts_with(from); }))
        counting = ++matches == plan.fromMatch;
    const long number = counting ? ++stepsTaken() : 0;
    if (!plan.log.empty()) {
        // The log is reopened for each line and closed again, so each line reaches the file before
        // a following kill can end the process.
        if (FILE* log = std::fopen(plan.log.c_str(), "a")) {
            std::fprintf(log, "%s %s %s\n", plan.program.c_str(), kind, name != nullptr ? name : "");
            std::fclose(log);
        }
    }
    if (number == plan.crashAt) {
        // A planned power cut undoes the unflushed changes before the kill, as a disk losing power
        // would.
        if (plan.powerCut) {
            unflushed().identify();
            unflushed().cut();
        }
        ::kill(::getpid(), SIGKILL);
        ::_exit(137);
    }
}

bool trackingPowerCut()
{
    const Plan& plan = Plan::get();
    // Includes the "end" case, so the journal is kept whenever a power cut is planned at all.
    return plan.crashAt != 0 && plan.powerCut;
}

bool cutAtEnd()
{
    const Plan& plan = Plan::get();
    return plan.crashAt == kAtEnd && plan.powerCut;
}

template <typename Record> void journal(Record&& record)
{
    if (!trackingPowerCut())
        return;
    // identify runs right after each record, while the folder descriptors are fresh.
    const std::lock_guard lock(guard());
    record(unflushed());
    unflushed().identify();
    // After the journal exists, so that it is still there at the end.
    if (cutAtEnd())
        Unflushed::atEnd();
}

} // namespace

std::string_view programName() { return Plan::get().program; }

int createAt(int dir, const char* name, int flags, mode_t mode)
{
    step("create", name);
    struct stat st {};
    // The entry is checked first only when a power cut is planned. A file that already existed is
    // neither recorded as new nor emptied by a cut.
    const bool existed = trackingPowerCut() && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int fd = openEntry(dir, name, flags | O_CREAT, mode);
    if (fd >= 0 && !existed) {
        journal([&](Unflushed& u) {
            u.appeared(dir, name);
            u.written(fd);
        });
    }
    return fd;
}

int renameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    step("rename", to);
    // Both entries are recorded as vanishing before the rename, so the trash holds the old target
    // and the source under their previous names.
    journal([&](Unflushed& u) {
        u.vanishing(toDir, to);
        u.vanishing(fromDir, from);
    });
    const int result = ::renameat2(fromDir, from, toDir, to, flags);
    // Only a rename that succeeded records the new target as appeared.
    if (result == 0)
        journal([&](Unflushed& u) { u.appeared(toDir, to); });
    return result;
}

int unlinkAt(int dir, const char* name, int flags)
{
    step((flags & AT_REMOVEDIR) != 0 ? "rmdir" : "unlink", name);
    journal([&](Unflushed& u) { u.vanishing(dir, name); });
    return ::unlinkat(dir, name, flags);
}

int makeFolderAt(int dir, const char* name, mode_t mode)
{
    step("mkdir", name);
    const int result = ::mkdirat(dir, name, mode);
    if (result == 0)
        journal([&](Unflushed& u) { u.appeared(dir, name); });
    return result;
}

int linkAt(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    step("link", to);
    const int result = ::linkat(fromDir, from, toDir, to, flags);
    if (result == 0)
        journal([&](Unflushed& u) { u.appeared(toDir, to); });
    return result;
}

int changeMode(int fd, mode_t mode)
{
    step("chmod", nullptr);
    if (::fchmod(fd, mode) == 0)
        return 0;
    // A descriptor opened with O_PATH refuses fchmod with EBADF, so the mode is then set through
    // the path that descriptorPath gives for it. Any other error is returned as it is.
    if (errno != EBADF)
        return -1;
    return ::chmod(descriptorPath(fd).c_str(), mode);
}

int setAttribute(int fd, const char* name, const void* value, std::size_t size)
{
    step("setxattr", name);
    if (::fsetxattr(fd, name, value, size, 0) == 0)
        return 0;
    // The same fallback as changeMode, for O_PATH descriptors.
    if (errno != EBADF)
        return -1;
    return ::setxattr(descriptorPath(fd).c_str(), name, value, size, 0);
}

int removeAttribute(int fd, const char* name)
{
    step("removexattr", name);
    if (::fremovexattr(fd, name) == 0)
        return 0;
    if (errno != EBADF)
        return -1;
    return ::removexattr(descriptorPath(fd).c_str(), name);
}

int setTimes(int fd, const struct timespec times[2])
{
    step("utimens", nullptr);
    return ::futimens(fd, times);
}

int flush(int fd)
{
    step("fsync", nullptr);
    const int result = ::fsync(fd);
    // A successful fsync drops the file's written record and the entry changes of the folder that
    // the descriptor names.
    if (result == 0)
        journal([&](Unflushed& u) { u.flushed(fd); });
    return result;
}

int flushFileSystem(int fd)
{
    step("syncfs", nullptr);
    const int result = ::syncfs(fd);
    // syncfs flushes the whole file system of the descriptor, so every record on that device is
    // dropped.
    if (result == 0)
        journal([&](Unflushed& u) { u.flushedDevice(fd); });
    return result;
}

int createUnnamed(int dir, int flags, mode_t mode)
{
    step("create", "(unnamed)");
    // O_TMPFILE creates a file with no name in `dir`. It is recorded as written so that a cut can
    // empty it after linkAt gives it a name.
    const int fd = ::openat(dir, ".", flags | O_TMPFILE | O_CLOEXEC, mode);
    if (fd >= 0)
        journal([&](Unflushed& u) { u.written(fd); });
    return fd;
}

int truncateTo(int fd, off_t size)
{
    step("truncate", nullptr);
    // Truncation changes content, so the file counts as written until it is flushed.
    const int result = ::ftruncate(fd, size);
    if (result == 0)
        journal([&](Unflushed& u) { u.written(fd); });
    return result;
}

int renamePath(const char* from, const char* to)
{
    // Path-based calls are logged and counted but not journaled, so a power cut does not undo
    // them.
    step("rename", to);
    return ::rename(from, to);
}

int unlinkPath(const char* path)
{
    step("unlink", path);
    return ::unlink(path);
}

} // namespace vantrel::platform::mutations
