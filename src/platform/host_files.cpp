/*
 * Host-side file helpers: raiseHostError turns errno into a DosError, using 76 when the parent
 * folder is missing. readHostFile reads a plain file whole. copyHostFile checks that the source is
 * a plain file, then fills a NewFile in the target's folder by kernel copy or a read/write loop.
 * It then sets times, DOS attributes and mode in that order before committing, so the target shows
 * up only when complete.
 */
#include "platform/host_files.h"

#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "platform/mutations.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vantrel::platform {

namespace {

bool folderExists(const fs::path& path)
{
    struct stat st {};
    const fs::path parent = path.parent_path();
    // A path with no parent part counts as having its folder, so a missing bare name is 53, not
    // 76.
    return parent.empty() || (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

void writeAll(int fd, const char* data, std::size_t size, const fs::path& path)
{
    // write may take fewer bytes than asked; the loop goes on with the rest and retries after a
    // signal.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            raiseHostError(errno, path);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void copyContent(int in, int out, const fs::path& target)
{
    // copy_file_range lets the kernel (or the file system) copy; it is not
    // offered between every pair of file systems, so fall back to a loop.
    for (;;) {
        // Asks for up to 1 GiB per call using and advancing both file offsets; a return of 0 means
        // the end of the source.
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied == 0)
            return;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These errors mean the kernel will not copy between these files; the read loop then goes
        // on from the offsets already reached.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            raiseHostError(errno, target);
        break;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            raiseHostError(errno, target);
        }
        writeAll(out, buffer.data(), static_cast<std::size_t>(got), target);
    }
}

} // namespace

void raiseHostError(int hostError, const fs::path& path)
{
    if (hostError == ENOENT && !folderExists(path))
        throw DosError(dos_errors::PathNotFound, path.string(), hostError);
    throw DosError::fromHost(hostError, path.string());
}

std::string readHostFile(const fs::path& path)
{
    // Opened without waiting: a FIFO or a device in a file's place would
    // otherwise hold the program until something writes to it. Only a
    // plain file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        raiseHostError(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw DosError(dos_errors::PathFileAccessError, path.string());
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            raiseHostError(error, path);
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

mode_t defaultFileMode()
{
    static const mode_t mode = [] {
        // The umask can only be read by setting it, so it is set to 0 and put back at once; the
        // result is kept from the first call, so later umask changes are not seen.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

void copyHostFile(const fs::path& source, const fs::path& target)
{
    // Opened without waiting so that a FIFO cannot hold the open; blocking mode is set back once
    // the file is known to be plain.
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in)
        raiseHostError(errno, source);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        raiseHostError(errno, source);
    if (!S_ISREG(st.st_mode))
        throw DosError(dos_errors::PathFileAccessError, source.string());
    ::fcntl(in.get(), F_SETFL, O_RDONLY);
    // The hidden, system and archive bits and the read-only state of the source, by path.
    const unsigned sourceAttributes = readHostAttributes(source);

    const UniqueFd folder(::open(target.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        raiseHostError(errno, target);
    // The copy is filled under mode 0600; its final mode is applied only just before commit.
    NewFile copy(folder.get(), target.filename().string(), target.string(), 0600);
    copyContent(in.get(), copy.descriptor(), target);
    // Access and modification times come from the stat of the open source descriptor.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    mutations::setTimes(copy.descriptor(), times);
    // The DOS attributes go on first: read-only is the mode, which comes
    // last, so the copy can still be written to until then.
    writeDescriptorAttributes(copy.descriptor(), sourceAttributes & ~attributes::ReadOnly, target.string());
    // Applies the source's permission bits, which also carries its read-only state over.
    if (mutations::changeMode(copy.descriptor(), st.st_mode & 07777) != 0)
        raiseHostError(errno, target);
    copy.commit(true);
}

} // namespace vantrel::platform
