#pragma once

#include <filesystem>

namespace vantrel::platform {

// One program at a time changes a program folder: a save, a restore, a
// delete and a settings write each hold this lock (an flock on a file in
// the folder) for as long as they run. The lock is the process's: a
// procedure that already holds it (a save writing the settings file) takes
// it again at once, and it goes when the outermost holder ends. Children
// do not inherit it, and it goes with the process however that ends.
class FolderLock {
public:
    enum class Outcome {
        Held,
        Busy,     // another process holds it
        Unopened, // the lock file could not be opened or locked: hostError() says why
    };

    // Tries once, without waiting.
    explicit FolderLock(const std::filesystem::path& lockFile);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return outcome_ == Outcome::Held; }
    Outcome outcome() const { return outcome_; }
    // The errno value behind Unopened; 0 otherwise.
    int hostError() const { return hostError_; }
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    Outcome outcome_ = Outcome::Unopened;
    int hostError_ = 0;
};

} // namespace vantrel::platform
