#pragma once

#include "platform/unique_fd.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantrel::platform {

// Every access to a machine's files starts at the open folder of a drive's
// root and resolves below it in the same system call that opens the file
// (openat2 with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS). A link is followed
// only while it stays below that folder, and ".." never climbs above it; a
// path that would leave it fails with EXDEV. There is no check apart from
// the use, so a folder swapped for a link in between cannot lead out.

// Opens `relative` ("WINDOWS/WIN.INI"; "" for `root` itself) below the open
// folder `root`. O_CLOEXEC and O_NOCTTY are always added. Returns the
// descriptor, or -1 with errno set; ENOSYS on a kernel before Linux 5.6.
int openBeneath(int root, std::string_view relative, int flags, mode_t mode = 0) noexcept;

// The entry `name` of the open folder `dir`, never following a link in its
// place (O_NOFOLLOW): for the names the program gives itself, its work
// files, the staging entries, the lock. `name` must be one component
// ("", ".", ".." and names holding "/" give EINVAL). -1 with errno on
// failure.
int openEntry(int dir, std::string_view name, int flags, mode_t mode = 0) noexcept;

// The two above, raising DosError::fromHost(errno, shown) on failure;
// `shown` is how the user knows the file (its DOS path).
UniqueFd openBeneathOrThrow(int root, std::string_view relative, int flags, std::string_view shown, mode_t mode = 0);
UniqueFd openEntryOrThrow(int dir, std::string_view name, int flags, std::string_view shown, mode_t mode = 0);

// Whether `name` is one path component that openEntry takes.
bool isSingleComponent(std::string_view name) noexcept;

// "/proc/self/fd/N": how calls that take no descriptor (getxattr, chmod of
// an O_PATH descriptor) reach exactly the open file and nothing else.
std::string descriptorPath(int fd);

// Opens a plain file for reading without ever waiting: opened with
// O_NONBLOCK, so a FIFO in a file's place cannot hold the program, then
// fstat must say a plain file (a FIFO, a device or a folder raises 75, Path/
// File access error). `followLast` false adds O_NOFOLLOW.
UniqueFd openPlainFileForReading(int root, std::string_view relative, std::string_view shown, bool followLast = true);

// The whole content of an open plain file, at most `limit` bytes; a longer
// one raises 75 (a settings file or manifest of gigabytes is damage, not
// something to read into memory).
std::string readWhole(int fd, std::size_t limit, std::string_view shown);

// Flushes the open folder `dir` so that the renames and deletes in it
// survive a power cut. Raises DosError on failure.
void syncFolder(int dir, std::string_view shown);

// The mode a new file gets from the process's umask.
mode_t newFileMode();

// A new file for the entry `name` of the open folder `dir`, made beside it
// under a scratch name that no other file has (".NAME.vtmp-XXXXXX", created
// with O_CREAT | O_EXCL | O_NOFOLLOW) and renamed over it on commit, so that
// the entry is always either the old file or the new one, and a link in
// its place is replaced, never written through. Destroying it uncommitted
// removes the scratch file.
class NewFile {
public:
    NewFile(int dir, std::string name, std::string shown, mode_t mode = newFileMode());
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int descriptor() const { return fd_.get(); }
    const std::string& scratchName() const { return scratch_; }
    void write(std::string_view bytes);

    // Publishes the file: flushes it when `durable`, renames it over the
    // entry, and flushes the folder after it.
    void commit(bool durable = true);
    // As commit, but fails with 58 (file already exists) instead of
    // replacing an entry that is there.
    void commitNew(bool durable = true);

private:
    void publish(bool durable, bool replace);

    int dir_;
    std::string name_;
    std::string shown_;
    std::string scratch_;
    UniqueFd fd_;
    bool committed_ = false;
};

} // namespace vantrel::platform
