#pragma once

#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace vantrel::platform::mutations {

// Every system call by which the programs change a file, a folder or their
// attributes goes through here, so that one place sees each step: the crash
// tests stop a program at any of them, as a crash or a power cut would.
//
// VANTREL_CRASH_AT="PROGRAM:N" ends the program named PROGRAM (its file
// name: vantrel, unzip.exe, Wininit.exe ...) with SIGKILL just before its
// Nth step (counted from 1); "PROGRAM:N@NAME" counts from the first step
// whose name begins with NAME instead (that step is step 1), so that a test
// can aim at the few steps after an event that matters. NAME may list
// several beginnings, "A|B", any of which starts the count, and may end in
// "*K" to start at the Kth such step instead of the first ('|' and '*' are
// in no DOS name). ":powercut"
// after either first undoes every change that was not flushed, as a machine
// that loses its power loses them: an entry made, renamed or removed in a
// folder that was not flushed since, and the content of a file that was not
// flushed since it was written. "PROGRAM:end:powercut" cuts the power once
// the program has ended on its own (exit, a return from main): what it left
// unflushed is taken back as if nothing flushed it later.
// VANTREL_CRASH_LOG=FILE appends one line for each step ("PROGRAM KIND
// NAME") to FILE, so that a test knows how many steps a run has. Without
// either, the calls are the plain system calls.
//
// Each returns what its system call returns, with errno.

// A new entry `name` of the folder `dir`, as openEntry makes it (O_CREAT, no
// link followed); the descriptor, or -1.
int createAt(int dir, const char* name, int flags, mode_t mode);
int renameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int unlinkAt(int dir, const char* name, int flags);
int makeFolderAt(int dir, const char* name, mode_t mode);
int linkAt(int fromDir, const char* from, int toDir, const char* to, int flags);
int changeMode(int fd, mode_t mode); // fchmod, or chmod through /proc for an O_PATH descriptor
int setAttribute(int fd, const char* name, const void* value, std::size_t size); // fsetxattr, likewise
int removeAttribute(int fd, const char* name);
int setTimes(int fd, const struct timespec times[2]);
int flush(int fd); // fsync, of a file or a folder
// syncfs: everything of the file system that holds `fd`.
int flushFileSystem(int fd);
// A file without a name in the folder `dir` (O_TMPFILE added to `flags`),
// which linkAt names later; the descriptor, or -1.
int createUnnamed(int dir, int flags, mode_t mode);
int truncateTo(int fd, off_t size);

// A host path the program names itself (a registry file, a log), for the
// few writers that work by path.
int renamePath(const char* from, const char* to);
int unlinkPath(const char* path);

// The crash tests' own name for the running program, as VANTREL_CRASH_AT
// and the log give it.
std::string_view programName();

} // namespace vantrel::platform::mutations
