#include "platform/hosted_file_system.h"

#include "platform/ansi_code_page.h"
#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/file_attributes.h"
#include "platform/machine.h"
#include "platform/mutations.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vantrel::platform {

namespace {

// Text files the program reads (settings, manifests, WININIT.INI, the
// registry's own files are read elsewhere) are small; one of this size is
// damage, not something to read into memory.
constexpr std::size_t kTextFileLimit = 16u << 20;

bool isReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The folder that holds a place, opened beneath the drive's root, and the
// entry's name in it. The drive's root itself has no folder: `dir` is the
// root and `name` is empty.
struct Entry {
    DrivePlace place;
    UniqueFd dir;
    std::string name;
};

[[noreturn]] void raiseOpenError(int error, const DrivePlace& place, bool folderOnly);

UniqueFd openFolderOf(const DrivePlace& place)
{
    const int fd = openBeneath(place.root.get(), place.folder(), O_PATH | O_DIRECTORY);
    if (fd < 0)
        raiseOpenError(errno, place, true);
    return UniqueFd(fd);
}

Entry entryOf(Machine& machine, std::string_view dosPath)
{
    Entry entry {machine.place(dosPath), {}, {}};
    entry.name = entry.place.name();
    entry.dir = openFolderOf(entry.place);
    return entry;
}

// A failed open of `place` as the user should read it: a missing file is 53,
// or 76 when its folder is missing too; a path that leads off its drive or
// through a link where the program names the entry itself is 75.
void raiseOpenError(int error, const DrivePlace& place, bool folderOnly)
{
    switch (error) {
    case ENOENT:
        if (!folderOnly) {
            const int folder = openBeneath(place.root.get(), place.folder(), O_PATH | O_DIRECTORY);
            if (folder >= 0) {
                ::close(folder);
                throw DosError(dos_errors::FileNotFound, place.dos, error);
            }
        }
        throw DosError(dos_errors::PathNotFound, place.dos, error);
    case ENOTDIR: throw DosError(dos_errors::PathNotFound, place.dos, error);
    case EXDEV: throw DosError(dos_errors::PathFileAccessError, place.dos + " leads off its drive");
    case ELOOP: throw DosError(dos_errors::PathFileAccessError, place.dos + " is a link");
    default: throw DosError::fromHost(error, place.dos);
    }
}

UniqueFd openPlace(const DrivePlace& place, int flags)
{
    const int fd = openBeneath(place.root.get(), place.relative, flags);
    if (fd < 0)
        raiseOpenError(errno, place, false);
    return UniqueFd(fd);
}

// What stands in the entry's place, its link not followed.
std::optional<struct stat> entryStat(const Entry& entry)
{
    struct stat st {};
    if (entry.name.empty()) {
        if (::fstat(entry.dir.get(), &st) != 0)
            return std::nullopt;
        return st;
    }
    if (::fstatat(entry.dir.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

void copyContent(int in, int out, const std::string& shown)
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
            throw DosError::fromHost(errno, shown);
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
            throw DosError::fromHost(errno, shown);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw DosError::fromHost(errno, shown);
            }
            done += written;
        }
    }
}

// The names in an open folder, read before anything in it changes.
std::vector<std::string> namesIn(int dir)
{
    std::vector<std::string> names;
    const int readable = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return names;
    DIR* stream = ::fdopendir(readable);
    if (stream == nullptr) {
        ::close(readable);
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(stream);
    return names;
}

// Writes a text file as the program asks: the new content takes the old
// file's place only when it is closed, so a failure or a crash in between
// leaves the old file whole. Appending starts from the old content.
class NewTextFile final : public TextFileWriter {
public:
    NewTextFile(Entry entry, mode_t mode, std::string start)
        : entry_(std::move(entry))
        , file_(entry_.dir.get(), entry_.name, entry_.place.dos, mode)
        , buffer_(std::move(start))
    {
    }

    void write(std::string_view text) override { buffer_ += utf8ToAnsi(text); }

    void close() override
    {
        file_.write(buffer_);
        file_.commit(true);
    }

private:
    Entry entry_;
    NewFile file_;
    std::string buffer_;
};

} // namespace

HostedFileSystem::HostedFileSystem(Machine& machine)
    : machine_(machine)
    , search_(machine)
{
}

void HostedFileSystem::changeDirectory(std::string_view dosPath) { machine_.changeDirectory(dosPath); }

void HostedFileSystem::changeDrive(std::string_view drive) { machine_.changeDrive(drive); }

std::string HostedFileSystem::currentDirectory() { return machine_.currentDirectory(); }

bool HostedFileSystem::exists(std::string_view dosPath)
{
    // Whether something stands in the entry's place; a link there counts
    // whatever it leads to, so that one leading off the drive is found and
    // refused when it is read, never taken for a missing file and replaced.
    const DrivePlace place = machine_.place(dosPath);
    const UniqueFd folder(openBeneath(place.root.get(), place.folder(), O_PATH | O_DIRECTORY));
    if (!folder)
        return false;
    const std::string name = place.name();
    struct stat st {};
    return name.empty() || ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool HostedFileSystem::isDirectory(std::string_view dosPath)
{
    const DrivePlace place = machine_.place(dosPath);
    const UniqueFd fd(openBeneath(place.root.get(), place.relative, O_PATH | O_DIRECTORY));
    return static_cast<bool>(fd);
}

void HostedFileSystem::makeDirectory(std::string_view dosPath)
{
    const Entry entry = entryOf(machine_, dosPath);
    if (entry.name.empty() || mutations::makeFolderAt(entry.dir.get(), entry.name.c_str(), 0777) != 0) {
        const int error = entry.name.empty() ? EEXIST : errno;
        if (error == EEXIST)
            throw DosError(dos_errors::PathFileAccessError, entry.place.dos, error);
        if (error == ENOENT)
            throw DosError(dos_errors::PathNotFound, entry.place.dos, error);
        throw DosError::fromHost(error, entry.place.dos);
    }
    // A folder the next start looks into (the staging folder) must still
    // be there after a power cut.
    syncFolder(entry.dir.get(), entry.place.dos);
}

void HostedFileSystem::removeDirectory(std::string_view dosPath)
{
    const Entry entry = entryOf(machine_, dosPath);
    if (entry.name.empty() || mutations::unlinkAt(entry.dir.get(), entry.name.c_str(), AT_REMOVEDIR) != 0) {
        const int error = entry.name.empty() ? EBUSY : errno;
        if (error == ENOENT || error == ENOTDIR)
            throw DosError(dos_errors::PathNotFound, entry.place.dos, error);
        throw DosError::fromHost(error, entry.place.dos);
    }
}

void HostedFileSystem::copyFile(std::string_view source, std::string_view target)
{
    if (hasWildcards(source) || hasWildcards(target))
        throw DosError(dos_errors::BadFileName, std::string(hasWildcards(source) ? source : target));
    const DrivePlace from = machine_.place(source);
    const int in = openBeneath(from.root.get(), from.relative, O_RDONLY | O_NONBLOCK);
    if (in < 0)
        raiseOpenError(errno, from, false);
    const UniqueFd input(in);
    struct stat st {};
    if (::fstat(in, &st) != 0)
        throw DosError::fromHost(errno, from.dos);
    if (!S_ISREG(st.st_mode))
        throw DosError(dos_errors::PathFileAccessError, from.dos + " is no plain file");
    ::fcntl(in, F_SETFL, O_RDONLY);
    const unsigned sourceAttributes = readDescriptorAttributes(in, from.name(), from.dos);

    const Entry to = entryOf(machine_, target);
    if (const auto existing = entryStat(to)) {
        if (to.name.empty() || S_ISDIR(existing->st_mode) || (S_ISREG(existing->st_mode) && isReadOnly(*existing)))
            throw DosError(dos_errors::PathFileAccessError, to.place.dos);
    }
    NewFile copy(to.dir.get(), to.name, to.place.dos, 0600);
    copyContent(in, copy.descriptor(), to.place.dos);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    mutations::setTimes(copy.descriptor(), times);
    // The attribute text goes on while the copy can still be written to;
    // the mode, read-only included, comes last.
    writeDescriptorAttributes(copy.descriptor(), sourceAttributes & ~attributes::ReadOnly, to.place.dos);
    if (mutations::changeMode(copy.descriptor(), st.st_mode & 07777) != 0)
        throw DosError::fromHost(errno, to.place.dos);
    copy.commit(true);
}

void HostedFileSystem::deleteFiles(std::string_view pattern, DeleteScope scope)
{
    const Entry entry = entryOf(machine_, pattern);
    if (entry.name.empty())
        throw DosError(dos_errors::FileNotFound, entry.place.dos);

    if (!hasWildcards(entry.name)) {
        const auto st = entryStat(entry);
        if (!st)
            raiseOpenError(errno, entry.place, false);
        if (S_ISDIR(st->st_mode))
            throw DosError(dos_errors::FileNotFound, entry.place.dos);
        // A read-only file stops Kill; the entry itself is removed, never
        // what a link in its place leads to.
        if (scope == DeleteScope::PlainFiles && S_ISREG(st->st_mode) && isReadOnly(*st))
            throw DosError(dos_errors::PathFileAccessError, entry.place.dos);
        if (mutations::unlinkAt(entry.dir.get(), entry.name.c_str(), 0) != 0)
            throw DosError::fromHost(errno, entry.place.dos);
        return;
    }

    // Collect first: deleting while the folder is read would disturb the
    // reading order.
    struct Match {
        std::string name;
        unsigned attributes;
    };
    std::vector<Match> matches;
    for (auto& name : namesIn(entry.dir.get())) {
        if (!matchesDosPattern(name, entry.name))
            continue;
        const UniqueFd fd(openEntry(entry.dir.get(), name, O_PATH));
        if (!fd)
            continue;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        unsigned attrs = attributes::Normal;
        passOverDosError([&] { attrs = readDescriptorAttributes(fd.get(), name, name); });
        if (scope == DeleteScope::PlainFiles && (attrs & (attributes::Hidden | attributes::System)) != 0)
            continue;
        matches.push_back({std::move(name), attrs});
    }
    const std::string folderDos = entry.place.dos.substr(0, entry.place.dos.size() - entry.name.size());
    if (matches.empty())
        throw DosError(dos_errors::FileNotFound, entry.place.dos);

    std::optional<DosError> firstFailure;
    for (const auto& match : matches) {
        const std::string shown = folderDos + match.name;
        try {
            if (scope == DeleteScope::PlainFiles && (match.attributes & attributes::ReadOnly) != 0)
                throw DosError(dos_errors::PathFileAccessError, shown);
            if (mutations::unlinkAt(entry.dir.get(), match.name.c_str(), 0) != 0 && errno != ENOENT)
                throw DosError::fromHost(errno, shown);
        } catch (const DosError& error) {
            if (scope == DeleteScope::PlainFiles)
                throw;
            if (!firstFailure)
                firstFailure = error;
        }
    }
    if (firstFailure)
        throw *firstFailure;
}

void HostedFileSystem::rename(std::string_view from, std::string_view to)
{
    const Entry source = entryOf(machine_, from);
    const Entry target = entryOf(machine_, to);
    if (source.name.empty() || !entryStat(source))
        raiseOpenError(source.name.empty() ? EBUSY : ENOENT, source.place, false);
    if (target.name.empty())
        throw DosError(dos_errors::FileAlreadyExists, target.place.dos);
    // Name never replaces: the target must not exist.
    if (mutations::renameAt(source.dir.get(), source.name.c_str(), target.dir.get(), target.name.c_str(),
                            RENAME_NOREPLACE)
        == 0)
        return;
    if (errno == EEXIST)
        throw DosError(dos_errors::FileAlreadyExists, target.place.dos, EEXIST);
    if (errno != EINVAL && errno != ENOSYS)
        throw DosError::fromHost(errno, target.place.dos);
    // A file system without RENAME_NOREPLACE: check, then rename.
    if (entryStat(target))
        throw DosError(dos_errors::FileAlreadyExists, target.place.dos);
    if (mutations::renameAt(source.dir.get(), source.name.c_str(), target.dir.get(), target.name.c_str(), 0) != 0)
        throw DosError::fromHost(errno, target.place.dos);
}

unsigned HostedFileSystem::attributes(std::string_view dosPath)
{
    const DrivePlace place = machine_.place(dosPath);
    const UniqueFd fd = openPlace(place, O_PATH);
    return readDescriptorAttributes(fd.get(), place.name(), place.dos);
}

void HostedFileSystem::setAttributes(std::string_view dosPath, unsigned attrs)
{
    const DrivePlace place = machine_.place(dosPath);
    const UniqueFd fd = openPlace(place, O_PATH);
    writeDescriptorAttributes(fd.get(), attrs & attributes::Settable, place.dos);
}

std::string HostedFileSystem::readTextFile(std::string_view dosPath)
{
    const DrivePlace place = machine_.place(dosPath);
    const int fd = openBeneath(place.root.get(), place.relative, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        raiseOpenError(errno, place, false);
    const UniqueFd file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw DosError::fromHost(errno, place.dos);
    if (!S_ISREG(st.st_mode))
        throw DosError(dos_errors::PathFileAccessError, place.dos);
    ::fcntl(fd, F_SETFL, O_RDONLY);
    return ansiToUtf8(readWhole(fd, kTextFileLimit, place.dos));
}

std::unique_ptr<TextFileWriter> HostedFileSystem::openTextFile(std::string_view dosPath, OpenMode mode)
{
    Entry entry = entryOf(machine_, dosPath);
    mode_t fileMode = newFileMode();
    std::string start;
    if (const auto st = entryStat(entry)) {
        if (entry.name.empty() || S_ISDIR(st->st_mode) || (S_ISREG(st->st_mode) && isReadOnly(*st)))
            throw DosError(dos_errors::PathFileAccessError, entry.place.dos);
        if (S_ISREG(st->st_mode))
            fileMode = st->st_mode & 07777;
        if (mode == OpenMode::Append) {
            // The old content is the start of the new file; a link in the
            // entry's place is not written through.
            const UniqueFd old(openEntry(entry.dir.get(), entry.name, O_RDONLY | O_NONBLOCK));
            if (!old)
                raiseOpenError(errno, entry.place, false);
            struct stat oldStat {};
            if (::fstat(old.get(), &oldStat) != 0 || !S_ISREG(oldStat.st_mode))
                throw DosError(dos_errors::PathFileAccessError, entry.place.dos);
            ::fcntl(old.get(), F_SETFL, O_RDONLY);
            start = readWhole(old.get(), kTextFileLimit, entry.place.dos);
        }
    }
    return std::make_unique<NewTextFile>(std::move(entry), fileMode, std::move(start));
}

UniqueFd HostedFileSystem::openForReading(std::string_view dosPath)
{
    const DrivePlace place = machine_.place(dosPath);
    return openPlainFileForReading(place.root.get(), place.relative, place.dos);
}

fs::path HostedFileSystem::hostPath(std::string_view dosPath) { return machine_.resolve(dosPath); }

} // namespace vantrel::platform
