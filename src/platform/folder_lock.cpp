#include "platform/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace vantrel::platform {

namespace {

struct Holding {
    int descriptor = -1;
    int count = 0;
};

// flock belongs to an open file: a second open in this process would be
// refused by the first, so the process keeps one open file per lock.
std::mutex& guard()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::filesystem::path, Holding>& holdings()
{
    static std::map<std::filesystem::path, Holding> held;
    return held;
}

} // namespace

FolderLock::FolderLock(const std::filesystem::path& lockFile)
    : file_(std::filesystem::absolute(lockFile).lexically_normal())
{
    const std::lock_guard lock(guard());
    auto& holding = holdings()[file_];
    if (holding.count > 0) {
        ++holding.count;
        outcome_ = Outcome::Held;
        return;
    }
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        hostError_ = errno;
        holdings().erase(file_);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only a lock that another process holds is a matter of waiting; a
        // file system without locks is one of fixing.
        const int error = errno;
        ::close(fd);
        holdings().erase(file_);
        if (error == EWOULDBLOCK)
            outcome_ = Outcome::Busy;
        else
            hostError_ = error;
        return;
    }
    holding.descriptor = fd;
    holding.count = 1;
    outcome_ = Outcome::Held;
}

FolderLock::~FolderLock()
{
    if (!held())
        return;
    const std::lock_guard lock(guard());
    auto found = holdings().find(file_);
    if (found == holdings().end())
        return;
    if (--found->second.count == 0) {
        ::close(found->second.descriptor); // closing the file lets the lock go
        holdings().erase(found);
    }
}

} // namespace vantrel::platform
