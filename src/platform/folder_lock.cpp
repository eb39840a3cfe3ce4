#include "platform/folder_lock.h"
#include "platform/environment_number.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantrel::platform {

namespace {

struct Holding {
    int descriptor = -1;
    int count = 0;
};

using Identity = std::pair<unsigned long, unsigned long>;

// flock belongs to an open file: a second open in this process would be
// refused by the first, so the process keeps one open file per lock file,
// known by its device and inode whatever path led to it.
std::mutex& guard()
{
    static std::mutex mutex;
    return mutex;
}

std::map<Identity, Holding>& holdings()
{
    static std::map<Identity, Holding> held;
    return held;
}

constexpr auto kRetry = std::chrono::milliseconds(50);

} // namespace

std::chrono::milliseconds startLockWait()
{
    const auto chosen = environmentNumber("VANTREL_START_LOCK_WAIT_MS");
    return chosen && *chosen > 0 ? std::chrono::milliseconds(*chosen) : std::chrono::minutes(3);
}

FolderLock::FolderLock(const std::filesystem::path& lockFile, std::chrono::milliseconds wait)
    : file_(std::filesystem::absolute(lockFile).lexically_normal())
{
    const int folder = ::open(file_.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        hostError_ = errno;
        return;
    }
    take(folder, file_.filename().string(), wait);
    ::close(folder);
}

FolderLock::FolderLock(int folder, const std::string& name, const std::filesystem::path& shown,
                       std::chrono::milliseconds wait)
    : file_(shown)
{
    take(folder, name, wait);
}

void FolderLock::take(int folder, const std::string& name, std::chrono::milliseconds wait)
{
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        hostError_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A FIFO or a device by the lock's name is no lock file.
        hostError_ = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        return;
    }
    identity_ = {static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino)};
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        {
            const std::lock_guard lock(guard());
            auto& holding = holdings()[identity_];
            if (holding.count > 0) {
                ++holding.count;
                ::close(fd);
                outcome_ = Outcome::Held;
                return;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                holding.descriptor = fd;
                holding.count = 1;
                outcome_ = Outcome::Held;
                return;
            }
            const int error = errno;
            holdings().erase(identity_);
            // Only a lock that another process holds is a matter of
            // waiting; a file system without locks is one of fixing.
            if (error != EWOULDBLOCK) {
                hostError_ = error;
                ::close(fd);
                return;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome_ = Outcome::Busy;
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(kRetry);
    }
}

FolderLock::~FolderLock()
{
    if (!held())
        return;
    const std::lock_guard lock(guard());
    auto found = holdings().find(identity_);
    if (found == holdings().end())
        return;
    if (--found->second.count == 0) {
        ::close(found->second.descriptor); // closing the file lets the lock go
        holdings().erase(found);
    }
}

} // namespace vantrel::platform
