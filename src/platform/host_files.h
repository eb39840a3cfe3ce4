#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantrel::platform {

// Raises the DosError for a failed host call on `path`. A missing entry is
// 53 (file not found), or 76 (path not found) when the folder that should
// hold it is missing too.
[[noreturn]] void raiseHostError(int hostError, const std::filesystem::path& path);

// A new content for `target`, written beside it under a temporary name and
// renamed over it on commit, so that the target is always either the old
// file or the new one. Destroying it uncommitted removes the temporary file.
class ReplacementFile {
public:
    explicit ReplacementFile(std::filesystem::path target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    int descriptor() const { return fd_; }
    void write(std::string_view bytes);
    // Gives the file `mode`, flushes it to disk when `sync` is set, and
    // puts it in the target's place.
    void commit(mode_t mode, bool sync);

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

// The bytes of a host file. Throws DosError (75 for a folder).
std::string readHostFile(const std::filesystem::path& path);

// The mode a new file gets from the process's umask.
mode_t defaultFileMode();

// Copies a host file's content, mode, DOS attributes and times over
// `target`, with the kernel's copy where it can.
void copyHostFile(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace vantrel::platform
