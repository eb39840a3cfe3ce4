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
    // Tries once, without waiting.
    explicit FolderLock(const std::filesystem::path& lockFile);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when another process holds the lock (or the file cannot be made).
    bool held() const { return held_; }

private:
    std::filesystem::path file_;
    bool held_ = false;
};

} // namespace vantrel::platform
