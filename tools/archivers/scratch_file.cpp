/*
 * Builds a file that is written in full before it takes its entry in an open folder. It is unnamed
 * where the file system allows, or under a random scratch name beside the entry. place() links an
 * unnamed file to the entry, or renames the scratch name over it. When an existing entry must be
 * replaced, the unnamed file is first linked under a scratch name and then renamed. The destructor
 * removes a named scratch file that was never placed. anonymousFile reuses the class for work
 * space that never gets a name.
 */
#include "archivers/scratch_file.h"

#include "leftovers/owned_scratch.h"
#include "platform/mutations.h"
#include "platform/beneath.h"
#include "platform/dos_error.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace vantrel::archivers {

namespace {

constexpr int kTries = 100;

// "<.name><tag>-<pid>-XXXXXX" with the X's drawn, short enough for a file name.
std::string scratchName(const std::string& name, std::string_view tag)
{
    // thread_local gives each worker thread its own engine, so threads drawing names never share
    // its state.
    static thread_local std::mt19937_64 engine {std::random_device {}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string pattern = tools::scratchPattern(tag, ::getpid());
    for (auto at = pattern.size() - 6; at < pattern.size(); ++at)
        pattern[at] = kLetters[engine() % (sizeof kLetters - 1)];
    // The 1 leaves room for the leading dot. With NAME_MAX 255 and a 20-byte pattern, the name is
    // cut to 234 bytes, and the whole is 255.
    const std::size_t room = NAME_MAX - 1 - pattern.size();
    return "." + name.substr(0, room) + pattern;
}

} // namespace

ScratchFile::ScratchFile(int dir, std::string name, std::string_view tag, std::string shown, mode_t mode,
                         bool anonymous)
    : dir_(dir)
    , name_(std::move(name))
    , tag_(tag)
    , shown_(std::move(shown))
{
    if (!platform::isSingleComponent(name_))
        throw platform::DosError(platform::dos_errors::BadFileName, shown_);
    if (anonymous) {
        fd_.reset(platform::mutations::createUnnamed(dir_, O_RDWR, mode));
        if (fd_)
            return;
        // A file system without unnamed files takes a named one; any other
        // fault is the folder's.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw platform::DosError::fromHost(errno, shown_);
    }
    makeNamed(mode);
}

ScratchFile::~ScratchFile()
{
    if (!placed_ && !scratch_.empty()) {
        // The descriptor is closed before the scratch name is unlinked.
        fd_.reset();
        platform::mutations::unlinkAt(dir_, scratch_.c_str(), 0);
    }
}

void ScratchFile::makeNamed(mode_t mode)
{
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const std::string candidate = scratchName(name_, tag_);
        const int fd = platform::mutations::createAt(dir_, candidate.c_str(), O_RDWR | O_EXCL, mode);
        if (fd >= 0) {
            fd_.reset(fd);
            scratch_ = candidate;
            return;
        }
        // Only a name collision is worth another draw. After kTries collisions, EEXIST is
        // reported.
        if (errno != EEXIST)
            throw platform::DosError::fromHost(errno, shown_);
    }
    throw platform::DosError::fromHost(EEXIST, shown_);
}

void ScratchFile::doneWriting()
{
    // A named file keeps existing through its scratch name once closed. An unnamed one would be
    // lost.
    if (!anonymous())
        fd_.reset();
}

// Gives the unnamed file the entry `entry`, which must not exist.
void ScratchFile::linkTo(const std::string& entry)
{
    if (platform::mutations::linkAt(fd_.get(), "", dir_, entry.c_str(), AT_EMPTY_PATH) == 0)
        return;
    // EEXIST is thrown at once so that place() can tell an occupied entry from a refused link.
    if (errno == EEXIST)
        throw platform::DosError::fromHost(EEXIST, shown_);
    // Without the right to link a descriptor itself, its /proc entry serves.
    const std::string proc = platform::descriptorPath(fd_.get());
    if (platform::mutations::linkAt(AT_FDCWD, proc.c_str(), dir_, entry.c_str(), AT_SYMLINK_FOLLOW) != 0)
        throw platform::DosError::fromHost(errno, shown_);
}

bool ScratchFile::place(bool replace)
{
    if (anonymous()) {
        // Where nothing is in its place, one link puts it there.
        try {
            linkTo(name_);
            placed_ = true;
            return true;
        } catch (const platform::DosError& e) {
            if (e.hostError() != EEXIST)
                throw;
            // Without replace, an existing entry keeps its place and false is returned.
            if (!replace)
                return false;
        }
        // The loop ends once a scratch link succeeds, which sets scratch_. From then on
        // anonymous() is false, and the rename below and the destructor treat the file as named.
        for (int attempt = 0; scratch_.empty(); ++attempt) {
            const std::string candidate = scratchName(name_, tag_);
            try {
                linkTo(candidate);
                scratch_ = candidate;
            } catch (const platform::DosError& e) {
                if (e.hostError() != EEXIST || attempt + 1 == kTries)
                    throw;
            }
        }
    }
    // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing an entry that
    // appeared meanwhile.
    const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    if (platform::mutations::renameAt(dir_, scratch_.c_str(), dir_, name_.c_str(), flags) != 0) {
        const int error = errno;
        if (error == EEXIST && !replace)
            return false; // the destructor removes the scratch file
        throw platform::DosError::fromHost(error, shown_);
    }
    placed_ = true;
    return true;
}

platform::UniqueFd anonymousFile(int dir, std::string_view tag, std::string_view shown)
{
    ScratchFile file(dir, "work", tag, std::string(shown), 0600);
    if (!file.anonymous())
        platform::mutations::unlinkAt(dir, file.scratch_.c_str(), 0);
    file.scratch_.clear();
    return std::move(file.fd_);
}

} // namespace vantrel::archivers
