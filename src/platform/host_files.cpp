#include "platform/host_files.h"

#include "platform/dos_error.h"
#include "platform/file_attributes.h"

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
    return parent.empty() || (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

void writeAll(int fd, const char* data, std::size_t size, const fs::path& path)
{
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
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied == 0)
            return;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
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

void syncFolderOf(const fs::path& path)
{
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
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
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

ReplacementFile::ReplacementFile(fs::path target)
    : target_(std::move(target))
{
    std::string pattern = (target_.parent_path() / ("." + target_.filename().string() + ".vtmp-XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        raiseHostError(errno, target_);
    temporary_ = pattern;
}

ReplacementFile::~ReplacementFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

void ReplacementFile::write(std::string_view bytes)
{
    writeAll(fd_, bytes.data(), bytes.size(), target_);
}

void ReplacementFile::commit(mode_t mode, bool sync)
{
    if (::fchmod(fd_, mode) != 0)
        raiseHostError(errno, target_);
    if (sync && ::fsync(fd_) != 0)
        raiseHostError(errno, target_);
    if (::close(fd_) != 0) {
        fd_ = -1;
        const int error = errno;
        ::unlink(temporary_.c_str());
        raiseHostError(error, target_);
    }
    fd_ = -1;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        raiseHostError(error, target_);
    }
    if (sync)
        syncFolderOf(target_);
}

void copyHostFile(const fs::path& source, const fs::path& target)
{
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
        if (S_ISDIR(st.st_mode))
            throw DosError(dos_errors::PathFileAccessError, source.string());
        const unsigned sourceAttributes = readHostAttributes(source);

        ReplacementFile copy(target);
        copyContent(in, copy.descriptor(), target);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(copy.descriptor(), times);
        // The DOS attributes go on first: read-only is the mode, which commit
        // sets last, so the copy can still be written to until then.
        try {
            const fs::path temporary = fs::path("/proc/self/fd") / std::to_string(copy.descriptor());
            writeHostAttributes(temporary, sourceAttributes & ~attributes::ReadOnly);
        } catch (const DosError&) {
            // A file system that keeps no attributes takes the copy without them.
        }
        copy.commit(st.st_mode & 07777, false);
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

} // namespace vantrel::platform
