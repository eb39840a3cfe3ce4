/*
 * Carries out single moves, copies and removals of entries through folder descriptors opened
 * beneath a drive's root, so each path step is resolved against the drive. placeEntry or entryIn
 * yields a PlacedEntry that owns its folder descriptor. keepAside, moveOver and removeEntry act on
 * these entries and record each folder they changed in a FolderFlushes. A batch ends with
 * FolderFlushes::flush, which syncs destination folders before source folders and empties itself
 * for the next batch.
 */
#include "restore/entry_moves.h"

#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "platform/machine.h"
#include "platform/mutations.h"

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrel::restore {

using platform::DosError;
namespace dos_errors = platform::dos_errors;

namespace {

// Copies from the current offset of `in` to the current offset of `out` until end of file, asking
// for up to 1 GiB per call. Both offset pointers are null, so copy_file_range advances the
// descriptors' own offsets. When it stops with one of the four unsupported errors, even after
// copying part, the read/write loop resumes exactly where it left off. Any other error throws a
// DosError naming `shown`.
void copyContent(int in, int out, const std::string& shown)
{
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied == 0)
            return;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            throw DosError::fromHost(errno, shown);
        break;
    }
    // The fallback buffer is 1 MiB, and a short write is retried from `done` until the whole chunk
    // is out.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw DosError::fromHost(errno, shown);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw DosError::fromHost(errno, shown);
            }
            done += written;
        }
    }
}

// A copy of the plain file at `from` takes the place of `to`: content,
// times, DOS attributes and mode, flushed before it is renamed in.
void copyOver(const PlacedEntry& from, const PlacedEntry& to, FolderFlushes& flushes)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO before the type check rejects it. The fcntl
    // below clears the flag once the entry is known to be a regular file.
    const platform::UniqueFd in(platform::openEntry(from.folder.get(), from.name, O_RDONLY | O_NONBLOCK));
    if (!in)
        throw DosError::fromHost(errno, from.shown);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        throw DosError::fromHost(errno, from.shown);
    if (!S_ISREG(st.st_mode))
        throw DosError(dos_errors::PathFileAccessError, from.shown + " is no plain file");
    ::fcntl(in.get(), F_SETFL, O_RDONLY);
    unsigned attributes = platform::attributes::Normal;
    platform::passOverDosError(
        [&] { attributes = platform::readDescriptorAttributes(in.get(), from.name, from.shown); });
    // The copy starts at mode 0600. It gets the source's permission, set-id and sticky bits
    // (07777) only after its content, times and attributes are on it.
    platform::NewFile copy(to.folder.get(), to.name, to.shown, 0600);
    copyContent(in.get(), copy.descriptor(), to.shown);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    platform::mutations::setTimes(copy.descriptor(), times);
    // A file system that keeps no attributes takes the copy without them.
    platform::passOverDosError([&] {
        platform::writeDescriptorAttributes(copy.descriptor(), attributes & ~platform::attributes::ReadOnly, to.shown);
    });
    if (platform::mutations::changeMode(copy.descriptor(), st.st_mode & 07777) != 0)
        throw DosError::fromHost(errno, to.shown);
    // The file is flushed before it takes the place; its folder with the
    // others at the end.
    if (platform::mutations::flush(copy.descriptor()) != 0)
        throw DosError::fromHost(errno, to.shown);
    copy.commit(false);
    flushes.add(to.folder.get());
}

// Equal device and inode numbers mean two names for one file.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

// Resolves a DOS path to the folder holding it, opened as an O_PATH descriptor beneath the drive
// root, and to its last name. EXDEV from the beneath-open is reported as leaving the drive. A
// missing step, or one that is not a folder, is reported as PathNotFound.
PlacedEntry placeEntry(const platform::Machine& machine, std::string_view dosPath)
{
    const platform::DrivePlace place = machine.place(dosPath);
    PlacedEntry entry;
    entry.name = place.name();
    entry.shown = place.dos;
    if (entry.name.empty())
        throw DosError(dos_errors::PathFileAccessError, place.dos + " is a drive's root");
    const int fd = platform::openBeneath(place.root.get(), place.folder(), O_PATH | O_DIRECTORY);
    if (fd < 0) {
        if (errno == EXDEV)
            throw DosError(dos_errors::PathFileAccessError, place.dos + " leads off its drive");
        if (errno == ENOENT || errno == ENOTDIR)
            throw DosError(dos_errors::PathNotFound, place.dos, errno);
        throw DosError::fromHost(errno, place.dos);
    }
    entry.folder.reset(fd);
    return entry;
}

PlacedEntry entryIn(int folder, std::string name, std::string shown)
{
    PlacedEntry entry;
    // The descriptor is duplicated with close-on-exec, so the entry owns its own descriptor and
    // the caller's `folder` stays open.
    entry.folder.reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!entry.folder)
        throw DosError::fromHost(errno, shown);
    entry.name = std::move(name);
    entry.shown = std::move(shown);
    return entry;
}

struct stat entryStat(const PlacedEntry& entry)
{
    // Any fstatat failure, not only a missing entry, reads as nothing there. A symlink is reported
    // as itself.
    struct stat st {};
    if (::fstatat(entry.folder.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        st.st_mode = 0;
    return st;
}

bool entryExists(const PlacedEntry& entry) { return entryStat(entry).st_mode != 0; }

// Folders are told apart by device and inode, so one folder reached through two descriptors is
// flushed once. A fresh read-only descriptor of "." is kept because a descriptor handed in may be
// an O_PATH one, as placeEntry opens them, and those cannot be synced. A failed open stores an
// empty descriptor, which flush skips.
void FolderFlushes::add(int folder)
{
    struct stat st {};
    if (::fstat(folder, &st) != 0 || !seen_.emplace(st.st_dev, st.st_ino).second)
        return;
    folders_.emplace_back(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void FolderFlushes::addSource(int folder)
{
    struct stat st {};
    if (::fstat(folder, &st) != 0 || !sourceSeen_.emplace(st.st_dev, st.st_ino).second)
        return;
    sources_.emplace_back(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Every folder is tried even after a failure, and EINVAL and EROFS are passed over. Both lists and
// both sets are emptied before the first failure is thrown, so the object is ready for the next
// batch either way.
void FolderFlushes::flush()
{
    std::optional<DosError> failure;
    const auto flushEach = [&](const std::vector<platform::UniqueFd>& folders, const std::set<Identity>& skip) {
        for (const auto& folder : folders) {
            struct stat st {};
            if (!folder || (::fstat(folder.get(), &st) == 0 && skip.contains({st.st_dev, st.st_ino})))
                continue;
            if (platform::mutations::flush(folder.get()) != 0 && errno != EINVAL && errno != EROFS && !failure)
                failure = DosError::fromHost(errno, "a folder of the restore");
        }
    };
    // Where the files went first, then where they came from (a folder that
    // is both was flushed with the first).
    flushEach(folders_, {});
    // Sources that were also destinations are skipped by their identity in seen_.
    flushEach(sources_, seen_);
    folders_.clear();
    seen_.clear();
    sources_.clear();
    sourceSeen_.clear();
    if (failure)
        throw *failure;
}

// Whatever stands at `to` is removed first, so the link cannot fail on an existing name. Any link
// failure, not only EXDEV, falls back to copyOver. copyOver throws for anything but a regular
// file, such as a symlink.
Kept keepAside(const PlacedEntry& from, const PlacedEntry& to, FolderFlushes& flushes)
{
    const struct stat st = entryStat(from);
    if (st.st_mode == 0)
        return Kept::Nothing;
    if (S_ISDIR(st.st_mode))
        return Kept::Folder;
    removeEntry(to, flushes);
    if (platform::mutations::linkAt(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str(), 0) == 0) {
        flushes.add(to.folder.get());
        return Kept::File;
    }
    // Across file systems, or where links are not allowed: a copy.
    copyOver(from, to, flushes);
    return Kept::File;
}

void moveOver(const PlacedEntry& from, const PlacedEntry& to, FolderFlushes& flushes)
{
    const struct stat source = entryStat(from);
    if (source.st_mode == 0)
        throw DosError(dos_errors::FileNotFound, from.shown, ENOENT);
    const struct stat target = entryStat(to);
    // Two links to one file: rename would leave both; the file is in place.
    if (target.st_mode != 0 && sameFile(source, target)) {
        removeEntry(from, flushes);
        return;
    }
    // On success both folders are recorded: the target for its new name and the source for the
    // name it lost. Only EXDEV falls through to copying; any other rename error is thrown.
    if (platform::mutations::renameAt(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str(), 0) == 0) {
        flushes.add(to.folder.get());
        flushes.addSource(from.folder.get());
        return;
    }
    if (errno != EXDEV)
        throw DosError::fromHost(errno, to.shown);
    // The source is unlinked only after its copy is flushed and committed, so a failure in between
    // leaves it where it was. ENOENT on the unlink counts as done.
    copyOver(from, to, flushes);
    if (platform::mutations::unlinkAt(from.folder.get(), from.name.c_str(), 0) != 0 && errno != ENOENT)
        throw DosError::fromHost(errno, from.shown);
    flushes.addSource(from.folder.get());
}

// A directory is removed with AT_REMOVEDIR, which fails for a non-empty one. An entry already gone
// counts as removed.
void removeEntry(const PlacedEntry& entry, FolderFlushes& flushes)
{
    const struct stat st = entryStat(entry);
    if (st.st_mode == 0)
        return;
    const int flags = S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0;
    if (platform::mutations::unlinkAt(entry.folder.get(), entry.name.c_str(), flags) != 0 && errno != ENOENT)
        throw DosError::fromHost(errno, entry.shown);
    flushes.add(entry.folder.get());
}

} // namespace vantrel::restore
