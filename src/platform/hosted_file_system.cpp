#include "platform/hosted_file_system.h"

#include "platform/ansi_code_page.h"
#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/file_attributes.h"
#include "platform/host_files.h"
#include "platform/machine.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vantrel::platform {

namespace {

std::optional<struct stat> statOf(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

bool isReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

void deleteHostFile(const fs::path& path)
{
    if (::unlink(path.c_str()) != 0)
        raiseHostError(errno, path);
}

// The folder part of a DOS path, as written ("C:\temp\vantrel\" of
// "C:\temp\vantrel\*.*").
std::string_view folderOf(std::string_view dosPath)
{
    const auto sep = dosPath.find_last_of("\\/");
    if (sep != std::string_view::npos)
        return dosPath.substr(0, sep + 1);
    if (dosPath.size() >= 2 && dosPath[1] == ':')
        return dosPath.substr(0, 2);
    return {};
}

class OutputWriter final : public TextFileWriter {
public:
    explicit OutputWriter(const fs::path& target)
        : file_(target)
    {
        if (const auto st = statOf(target))
            mode_ = st->st_mode & 07777;
    }

    void write(std::string_view text) override { buffer_ += utf8ToAnsi(text); }

    void close() override
    {
        file_.write(buffer_);
        file_.commit(mode_, true);
    }

private:
    ReplacementFile file_;
    std::string buffer_;
    mode_t mode_ = defaultFileMode();
};

class AppendWriter final : public TextFileWriter {
public:
    explicit AppendWriter(fs::path target)
        : target_(std::move(target))
    {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, defaultFileMode());
        if (fd_ < 0)
            raiseHostError(errno, target_);
    }
    ~AppendWriter() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    AppendWriter(const AppendWriter&) = delete;
    AppendWriter& operator=(const AppendWriter&) = delete;

    void write(std::string_view text) override
    {
        const std::string bytes = utf8ToAnsi(text);
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const ssize_t written = ::write(fd_, rest.data(), rest.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                raiseHostError(errno, target_);
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void close() override
    {
        const int fd = fd_;
        fd_ = -1;
        if (::fsync(fd) != 0 && errno != EINVAL) {
            const int error = errno;
            ::close(fd);
            raiseHostError(error, target_);
        }
        if (::close(fd) != 0)
            raiseHostError(errno, target_);
    }

private:
    fs::path target_;
    int fd_ = -1;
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
    return statOf(machine_.resolve(dosPath)).has_value();
}

bool HostedFileSystem::isDirectory(std::string_view dosPath)
{
    const auto st = statOf(machine_.resolve(dosPath));
    return st && S_ISDIR(st->st_mode);
}

void HostedFileSystem::makeDirectory(std::string_view dosPath)
{
    const fs::path path = machine_.resolve(dosPath);
    if (::mkdir(path.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            throw DosError(dos_errors::PathFileAccessError, path.string());
        if (errno == ENOENT)
            throw DosError(dos_errors::PathNotFound, path.string());
        raiseHostError(errno, path);
    }
}

void HostedFileSystem::removeDirectory(std::string_view dosPath)
{
    const fs::path path = machine_.resolve(dosPath);
    if (::rmdir(path.c_str()) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw DosError(dos_errors::PathNotFound, path.string());
        raiseHostError(errno, path);
    }
}

void HostedFileSystem::copyFile(std::string_view source, std::string_view target)
{
    if (hasWildcards(source) || hasWildcards(target))
        throw DosError(dos_errors::BadFileName, std::string(hasWildcards(source) ? source : target));
    const fs::path from = machine_.resolve(source);
    const fs::path to = machine_.resolve(target);
    if (const auto st = statOf(to)) {
        if (S_ISDIR(st->st_mode) || isReadOnly(*st))
            throw DosError(dos_errors::PathFileAccessError, to.string());
    }
    copyHostFile(from, to);
}

void HostedFileSystem::deleteFiles(std::string_view pattern, DeleteScope scope)
{
    const fs::path path = machine_.resolve(pattern);
    const std::string_view name = std::string_view(pattern).substr(folderOf(pattern).size());

    if (!hasWildcards(name)) {
        const auto st = statOf(path);
        if (!st) {
            raiseHostError(ENOENT, path);
        }
        if (S_ISDIR(st->st_mode))
            throw DosError(dos_errors::FileNotFound, path.string());
        if (isReadOnly(*st)) {
            if (scope == DeleteScope::PlainFiles)
                throw DosError(dos_errors::PathFileAccessError, path.string());
            writeHostAttributes(path, attributes::Normal);
        }
        deleteHostFile(path);
        return;
    }

    const fs::path folder = path.parent_path();
    if (!statOf(folder))
        throw DosError(dos_errors::PathNotFound, folder.string());

    // Collect first: deleting while the folder is read would disturb the
    // reading order.
    std::vector<FoundEntry> matches;
    const SearchFilter filter = scope == DeleteScope::PlainFiles ? SearchFilter::PlainFilesOnly : SearchFilter::AnyEntry;
    if (auto found = search_.findFirst(pattern, filter)) {
        do {
            if ((found->current().attributes & attributes::Directory) == 0)
                matches.push_back(found->current());
        } while (found->next());
    }
    if (matches.empty())
        throw DosError(dos_errors::FileNotFound, path.string());

    std::optional<DosError> firstFailure;
    for (const auto& entry : matches) {
        const fs::path file = folder / entry.longName;
        try {
            if (entry.attributes & attributes::ReadOnly) {
                if (scope == DeleteScope::PlainFiles)
                    throw DosError(dos_errors::PathFileAccessError, file.string());
                writeHostAttributes(file, attributes::Normal);
            }
            deleteHostFile(file);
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
    const fs::path source = machine_.resolve(from);
    const fs::path target = machine_.resolve(to);
    if (!statOf(source))
        raiseHostError(ENOENT, source);
    // Name never replaces: the target must not exist.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        throw DosError(dos_errors::FileAlreadyExists, target.string());
    if (errno != EINVAL && errno != ENOSYS)
        raiseHostError(errno, target);
    // A file system without RENAME_NOREPLACE: check, then rename.
    if (statOf(target))
        throw DosError(dos_errors::FileAlreadyExists, target.string());
    if (::rename(source.c_str(), target.c_str()) != 0)
        raiseHostError(errno, target);
}

unsigned HostedFileSystem::attributes(std::string_view dosPath)
{
    const fs::path path = machine_.resolve(dosPath);
    if (!statOf(path))
        raiseHostError(ENOENT, path);
    return readHostAttributes(path);
}

void HostedFileSystem::setAttributes(std::string_view dosPath, unsigned attrs)
{
    const fs::path path = machine_.resolve(dosPath);
    if (!statOf(path))
        raiseHostError(ENOENT, path);
    writeHostAttributes(path, attrs & attributes::Settable);
}

std::string HostedFileSystem::readTextFile(std::string_view dosPath)
{
    return ansiToUtf8(readHostFile(machine_.resolve(dosPath)));
}

std::unique_ptr<TextFileWriter> HostedFileSystem::openTextFile(std::string_view dosPath, OpenMode mode)
{
    const fs::path path = machine_.resolve(dosPath);
    if (const auto st = statOf(path)) {
        if (S_ISDIR(st->st_mode) || isReadOnly(*st))
            throw DosError(dos_errors::PathFileAccessError, path.string());
    }
    if (mode == OpenMode::Append)
        return std::make_unique<AppendWriter>(path);
    return std::make_unique<OutputWriter>(path);
}

fs::path HostedFileSystem::hostPath(std::string_view dosPath) { return machine_.resolve(dosPath); }

} // namespace vantrel::platform
