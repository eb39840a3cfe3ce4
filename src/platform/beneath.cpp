/*
 * Opens and creates files under a folder descriptor with openat2 and RESOLVE_BENEATH, so that a
 * path cannot resolve outside that folder. openBeneath takes a relative path, openEntry a single
 * name with no symbolic link followed, and the OrThrow forms turn a failure into a DosError that
 * names the path as shown to the user. openPlainFileForReading and readWhole open a regular file
 * and read it up to a size limit. NewFile writes into a hidden scratch file in the same folder; on
 * commit it renames that file onto the name, or with commitNew only onto a name that does not
 * exist yet. If destroyed before a commit, it removes the scratch file.
 */
#include "platform/beneath.h"

#include "platform/dos_error.h"
#include "platform/mutations.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantrel::platform {

namespace {

// openat2 answers EAGAIN when a rename elsewhere raced with its walk; a few
// tries settle it, and a folder under constant attack still gets an answer.
constexpr int kRaceRetries = 64;

int openat2Call(int dir, const char* path, int flags, mode_t mode, unsigned long long resolve) noexcept
{
    open_how how {};
    // openat2 takes no flag with O_PATH but O_DIRECTORY, O_NOFOLLOW and
    // O_CLOEXEC.
    if ((flags & O_PATH) == 0)
        flags |= O_NOCTTY;
    // O_CLOEXEC is always added, so the descriptor is not inherited by programs run from this
    // process.
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    // The kernel refuses a mode without O_CREAT or O_TMPFILE.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        how.mode = mode;
    how.resolve = resolve;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        // EINTR is retried without limit and EAGAIN up to 64 more times; after that the call
        // returns -1 with errno still set to EAGAIN.
        if ((errno == EAGAIN && attempt < kRaceRetries) || errno == EINTR)
            continue;
        return -1;
    }
}

std::string scratchSuffix()
{
    // One engine per thread, seeded once from random_device.
    static thread_local std::mt19937_64 engine {std::random_device {}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(6, 'x');
    // Each of the six characters is drawn from the 62 letters and digits; the size minus one
    // leaves out the string's closing NUL.
    for (auto& c : suffix)
        c = kLetters[engine() % (sizeof kLetters - 1)];
    return suffix;
}

} // namespace

int openBeneath(int root, std::string_view relative, int flags, mode_t mode) noexcept
{
    std::string path(relative);
    // For example, "//etc/x" becomes "etc/x". A path that is empty or made only of slashes then
    // opens the root itself as ".".
    while (!path.empty() && path.front() == '/')
        path.erase(path.begin()); // a leading "/" is refused by RESOLVE_BENEATH
    if (path.empty())
        path = ".";
    // c_str() would silently cut the path at an embedded NUL and open a different name, so such a
    // path is refused with EINVAL.
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    // Dot-dot and symbolic links may still be resolved as long as they stay beneath root;
    // /proc-style magic links are refused.
    return openat2Call(root, path.c_str(), flags, mode, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
}

bool isSingleComponent(std::string_view name) noexcept
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

int openEntry(int dir, std::string_view name, int flags, mode_t mode) noexcept
{
    if (!isSingleComponent(name)) {
        errno = EINVAL;
        return -1;
    }
    const std::string entry(name);
    // With O_NOFOLLOW and RESOLVE_NO_SYMLINKS, a name that is a symbolic link is not followed, and
    // the open fails instead.
    return openat2Call(dir, entry.c_str(), flags | O_NOFOLLOW, mode, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
}

UniqueFd openBeneathOrThrow(int root, std::string_view relative, int flags, std::string_view shown, mode_t mode)
{
    const int fd = openBeneath(root, relative, flags, mode);
    if (fd < 0)
        throw DosError::fromHost(errno, std::string(shown));
    return UniqueFd(fd);
}

UniqueFd openEntryOrThrow(int dir, std::string_view name, int flags, std::string_view shown, mode_t mode)
{
    const int fd = openEntry(dir, name, flags, mode);
    if (fd < 0)
        throw DosError::fromHost(errno, std::string(shown));
    return UniqueFd(fd);
}

// Names an open file through its descriptor: for example, descriptor 7 gives "/proc/self/fd/7".
std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

UniqueFd openPlainFileForReading(int root, std::string_view relative, std::string_view shown, bool followLast)
{
    // O_NOFOLLOW, used unless followLast is set, refuses a symbolic link as the last component.
    const int flags = O_RDONLY | O_NONBLOCK | (followLast ? 0 : O_NOFOLLOW);
    UniqueFd fd = openBeneathOrThrow(root, relative, flags, shown);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw DosError::fromHost(errno, std::string(shown));
    // Folders, devices and FIFOs are refused here, after the open and before any read.
    if (!S_ISREG(st.st_mode))
        throw DosError(dos_errors::PathFileAccessError, std::string(shown) + " is no plain file");
    // A plain file reads as it always does; the flag only kept a FIFO from
    // holding the open.
    ::fcntl(fd.get(), F_SETFL, O_RDONLY);
    return fd;
}

std::string readWhole(int fd, std::size_t limit, std::string_view shown)
{
    std::string bytes;
    std::array<char, 65536> buffer {};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0)
            return bytes;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw DosError::fromHost(errno, std::string(shown));
        }
        // The check comes before appending, so the string never grows past limit. For example,
        // with a limit of 100, 80 bytes read and 30 more arriving, the call throws.
        if (bytes.size() + static_cast<std::size_t>(got) > limit)
            throw DosError(dos_errors::PathFileAccessError,
                           std::string(shown) + " is larger than " + std::to_string(limit) + " bytes");
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

void syncFolder(int dir, std::string_view shown)
{
    // An O_PATH descriptor cannot be flushed; the folder opened for reading
    // can.
    UniqueFd readable;
    const int flags = ::fcntl(dir, F_GETFL);
    if (flags != -1 && (flags & O_PATH) != 0) {
        readable.reset(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!readable)
            throw DosError::fromHost(errno, std::string(shown));
    }
    // A flush that fails with EINVAL or EROFS is let pass; any other failure throws.
    if (mutations::flush(readable ? readable.get() : dir) != 0 && errno != EINVAL && errno != EROFS)
        throw DosError::fromHost(errno, std::string(shown));
}

mode_t newFileMode()
{
    // umask can only be read by setting it, so it is set to 0 and put back at once. The result is
    // worked out on the first call and kept: with a mask of 022, new files get 0644.
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

NewFile::NewFile(int dir, std::string name, std::string shown, mode_t mode)
    : dir_(dir)
    , name_(std::move(name))
    , shown_(std::move(shown))
{
    if (!isSingleComponent(name_))
        throw DosError(dos_errors::BadFileName, shown_);
    // Starts at "." so the scratch file is hidden: "a.cfg" gives, for example, ".a.cfg.vtmp-"
    // followed by six random characters. With O_EXCL, a name that is already taken fails with
    // EEXIST and a new suffix is tried, up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        scratch_ = "." + name_ + ".vtmp-" + scratchSuffix();
        const int fd = mutations::createAt(dir_, scratch_.c_str(), O_RDWR | O_EXCL, mode);
        if (fd >= 0) {
            fd_.reset(fd);
            return;
        }
        if (errno != EEXIST)
            throw DosError::fromHost(errno, shown_);
    }
    throw DosError::fromHost(EEXIST, shown_);
}

NewFile::~NewFile()
{
    // Runs only while uncommitted: the descriptor is closed first, then the scratch name is
    // unlinked. Failures are ignored, since a destructor cannot throw.
    if (!committed_ && !scratch_.empty()) {
        fd_.reset();
        mutations::unlinkAt(dir_, scratch_.c_str(), 0);
    }
}

void NewFile::write(std::string_view bytes)
{
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    // write may take only part of the buffer, so the loop moves past what was written until
    // nothing is left; EINTR tries again.
    while (size > 0) {
        const ssize_t written = ::write(fd_.get(), data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw DosError::fromHost(errno, shown_);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void NewFile::commit(bool durable) { publish(durable, true); }

void NewFile::commitNew(bool durable) { publish(durable, false); }

void NewFile::publish(bool durable, bool replace)
{
    // Data is flushed before the rename, so on a durable commit the name never points at content
    // that has not reached the disk yet.
    if (durable && mutations::flush(fd_.get()) != 0)
        throw DosError::fromHost(errno, shown_);
    // close reports what a file system without fsync reports late.
    if (::close(fd_.release()) != 0 && errno != EINTR)
        throw DosError::fromHost(errno, shown_);
    // For commitNew, RENAME_NOREPLACE makes an existing target fail with EEXIST, which is reported
    // as FileAlreadyExists.
    const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    if (mutations::renameAt(dir_, scratch_.c_str(), dir_, name_.c_str(), flags) != 0) {
        if (errno == EEXIST)
            throw DosError(dos_errors::FileAlreadyExists, shown_, EEXIST);
        throw DosError::fromHost(errno, shown_);
    }
    // Set only after the rename succeeds, so a throw at any earlier step leaves the destructor to
    // remove the scratch file.
    committed_ = true;
    // Syncing the folder makes the rename itself last on the disk, not only the file's content.
    if (durable)
        syncFolder(dir_, shown_);
}

} // namespace vantrel::platform
