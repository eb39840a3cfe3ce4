#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::platform {

// The lock file in a program folder.
inline constexpr std::string_view kProgramLockFile = "vantrel.lck";

// How long the programs of the machine's start and an install wait for a
// save or a restore that holds the lock: three minutes, long enough for a
// large save, short enough that a hung holder does not stop the start for
// good. VANTREL_START_LOCK_WAIT_MS, a positive number, sets another limit.
std::chrono::milliseconds startLockWait();

// One program at a time changes a program folder: a save, a restore, a
// delete and a settings write each hold this lock (an flock on a file in
// the folder) for as long as they run, and so do the next start's
// Wininit.exe run and kestrun, and an install of the programs. The lock is
// the process's: a procedure that already holds it (a save writing the
// settings file) takes it again at once, and it goes when the outermost
// holder ends. Children do not inherit it, and it goes with the process
// however that ends.
class FolderLock {
public:
    enum class Outcome {
        Held,
        Busy,     // another process holds it
        Unopened, // the lock file could not be opened or locked: hostError() says why
    };

    // Tries once, or for up to `wait` while another process holds it.
    explicit FolderLock(const std::filesystem::path& lockFile,
                        std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // The lock file `name` of the open folder `folder`, made there without
    // following a link; `shown` names it in messages.
    FolderLock(int folder, const std::string& name, const std::filesystem::path& shown,
               std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return outcome_ == Outcome::Held; }
    Outcome outcome() const { return outcome_; }
    // The errno value behind Unopened; 0 otherwise.
    int hostError() const { return hostError_; }
    const std::filesystem::path& file() const { return file_; }

private:
    void take(int folder, const std::string& name, std::chrono::milliseconds wait);

    std::filesystem::path file_;
    Outcome outcome_ = Outcome::Unopened;
    int hostError_ = 0;
    std::pair<unsigned long, unsigned long> identity_ {}; // device and inode of the lock file
};

} // namespace vantrel::platform
