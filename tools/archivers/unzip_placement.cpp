#include "archivers/unzip_placement.h"

#include "archivers/exit_codes.h"
#include "archivers/parallel.h"
#include "archivers/scratch_file.h"
#include "archivers/scratch_leftovers.h"
#include "archivers/zip_handle.h"
#include "platform/mutations.h"
#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace attributes = vantrel::platform::attributes;

namespace vantrel::archivers {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
// Up to this many files each is flushed as it is written; more are flushed
// with one flush of their file system, which costs less than many.
constexpr std::size_t kFlushEachUpTo = 16;
// Writing back starts every few megabytes, while the rest is inflated.
constexpr std::uint64_t kWriteBehindStep = 8 << 20;
// Descriptors kept free for everything but the unnamed files.
constexpr rlim_t kSpareDescriptors = 256;

class Unpacker {
public:
    Unpacker(UnpackPlan& plan, const std::vector<ArchiveEntry>& entries, const OpenArchive& archive, bool quiet,
             std::ostream& out, std::ostream& err)
        : plan_(plan)
        , entries_(entries)
        , archive_(archive)
        , quiet_(quiet)
        , out_(out)
        , err_(err)
        , code_(plan.code)
        , made_(plan.folders.size(), false)
        , scratch_(plan.files.size())
    {
    }

    int run()
    {
        for (const auto& file : plan_.files) {
            if (const auto& why = entries_[file.entry].unreadable) {
                problem(unzip_exit::Error, "cannot unpack " + file.shown + ": " + *why);
                return code_;
            }
        }
        for (auto& folder : plan_.folders) {
            if (folder.holdsScratch)
                removeScratchLeftovers(folder.fd.get());
        }
        if (!makeFolders()) {
            removeMadeFolders();
            return code_;
        }
        setFolderAttributes();
        if (!plan_.files.empty())
            unpackFiles();
        if (failed_) {
            scratch_.clear();
            removeMadeFolders();
            err_ << "unzip: " << failure_ << '\n';
            return std::max(code_, failureCode_);
        }
        if (plan_.files.size() > kFlushEachUpTo)
            flushFileSystems();
        placeFiles();
        flushFolders();
        return code_;
    }

private:
    int fail(int code, const std::string& message)
    {
        const std::lock_guard lock(mutex_);
        if (!failed_.exchange(true)) {
            failureCode_ = code;
            failure_ = message;
        }
        return code;
    }

    void problem(int code, const std::string& message)
    {
        err_ << "unzip: " << message << '\n';
        code_ = std::max(code_, code);
    }

    bool makeFolders()
    {
        for (std::size_t i = 1; i < plan_.folders.size(); ++i) {
            PlannedFolder& folder = plan_.folders[i];
            if (folder.exists)
                continue;
            const int parent = plan_.folders[folder.parent].fd.get();
            if (platform::mutations::makeFolderAt(parent, folder.name.c_str(), 0777) == 0) {
                made_[i] = true;
                touched_.insert(folder.parent);
                if (!quiet_)
                    out_ << "   creating: " << folder.shown << "\\\n";
            } else if (errno != EEXIST) {
                problem(unzip_exit::Error,
                        "cannot make folder " + folder.shown + ": " + platform::DosError::fromHost(errno, "").cause());
                return false;
            }
            // The folder just made, never a link put in its place meanwhile.
            folder.fd.reset(platform::openEntry(parent, folder.name, O_RDONLY | O_DIRECTORY));
            if (!folder.fd) {
                problem(unzip_exit::Error,
                        "cannot make folder " + folder.shown + ": " + platform::DosError::fromHost(errno, "").cause());
                return false;
            }
            folder.exists = true;
        }
        return true;
    }

    void removeMadeFolders()
    {
        for (std::size_t i = plan_.folders.size(); i-- > 1;) {
            if (made_[i])
                platform::mutations::unlinkAt(plan_.folders[plan_.folders[i].parent].fd.get(),
                                              plan_.folders[i].name.c_str(), AT_REMOVEDIR);
        }
    }

    // A folder entry adds its hidden, system and archive bits to the folder.
    void setFolderAttributes()
    {
        for (const auto& folder : plan_.folders) {
            if (!folder.attributes)
                continue;
            try {
                const unsigned current = platform::readDescriptorAttributes(folder.fd.get(), folder.name, folder.shown);
                if ((*folder.attributes & ~current & attributes::Settable) != 0)
                    platform::writeDescriptorAttributes(folder.fd.get(),
                                                        (current & attributes::Settable) | *folder.attributes,
                                                        folder.shown);
            } catch (const platform::DosError& e) {
                problem(unzip_exit::Warning, "cannot set the attributes of " + folder.shown + ": " + e.cause());
            }
        }
    }

    void unpackFiles()
    {
        raiseDescriptorLimit();
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        unnamedLeft_ = limit.rlim_cur > kSpareDescriptors ? static_cast<long>(limit.rlim_cur - kSpareDescriptors) : 0;
        runWorkers(workerCount(plan_.files.size()), [this](unsigned) { work(); });
    }

    // A worker: its own handle on the archive, and the next file each time.
    void work()
    {
        int code = 0;
        int hostError = 0;
        const ZipHandle archive = openForReading(archive_.fd, archive_.size, code, hostError);
        if (!archive) {
            fail(unzip_exit::Error, "cannot read the archive: " + libzipMessage(code, hostError));
            return;
        }
        std::vector<char> buffer(kBufferSize);
        while (!failed_) {
            const std::size_t next = next_++;
            if (next >= plan_.files.size())
                break;
            try {
                scratch_[next] = unpack(archive.get(), plan_.files[next], buffer);
            } catch (const platform::DosError& e) {
                const bool full = e.hostError() == ENOSPC || e.hostError() == EDQUOT;
                fail(full ? unzip_exit::DiskFull : unzip_exit::Error,
                     "cannot write " + plan_.files[next].shown + ": " + e.cause());
            }
        }
    }

    std::unique_ptr<ScratchFile> unpack(zip_t* archive, const PlannedFile& file, std::vector<char>& buffer)
    {
        const ArchiveEntry& entry = entries_[file.entry];
        const int folder = plan_.folders[file.folder].fd.get();
        auto scratch = std::make_unique<ScratchFile>(folder, file.name, kUnzipScratchTag, file.shown,
                                                     platform::newFileMode(), unnamedLeft_-- > 0);
        const int fd = scratch->descriptor();
        zip_file_t* data = zip_fopen_index(archive, entry.index, 0);
        if (data == nullptr) {
            fail(unzip_exit::Error, "cannot unpack " + file.shown + ": " + libzipMessage(archive));
            return nullptr;
        }
        std::uint64_t written = 0;
        std::uint64_t behind = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(data, buffer.data(), buffer.size());
            if (got < 0) {
                fail(unzip_exit::Error, "cannot unpack " + file.shown + ": " + zip_file_strerror(data));
                zip_fclose(data);
                return nullptr;
            }
            if (got == 0)
                break;
            for (zip_int64_t done = 0; done < got;) {
                const ssize_t put = ::write(fd, buffer.data() + done, static_cast<std::size_t>(got - done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put < 0) {
                    zip_fclose(data);
                    throw platform::DosError::fromHost(errno, file.shown);
                }
                done += put;
            }
            written += static_cast<std::uint64_t>(got);
            if (written - behind >= kWriteBehindStep) {
                ::sync_file_range(fd, static_cast<off_t>(behind), static_cast<off_t>(written - behind),
                                  SYNC_FILE_RANGE_WRITE);
                behind = written;
            }
        }
        if (const int closed = zip_fclose(data); closed != 0 || written != entry.size) {
            fail(unzip_exit::Error, "cannot unpack " + file.shown + ": "
                                        + (closed != 0 ? libzipMessage(closed) : std::string("its size is wrong")));
            return nullptr;
        }
        if (file.attributes != 0)
            platform::writeDescriptorAttributes(fd, file.attributes, file.shown);
        const struct timespec times[2] = {{entry.modified, 0}, {entry.modified, 0}};
        if (platform::mutations::setTimes(fd, times) != 0)
            throw platform::DosError::fromHost(errno, file.shown);
        if (plan_.files.size() <= kFlushEachUpTo && platform::mutations::flush(fd) != 0)
            throw platform::DosError::fromHost(errno, file.shown);
        scratch->doneWriting();
        return scratch;
    }

    // Everything written goes to the disk before any of it takes its place.
    void flushFileSystems()
    {
        std::map<dev_t, int> devices;
        for (const auto& file : plan_.files) {
            const int fd = plan_.folders[file.folder].fd.get();
            struct stat st {};
            if (::fstat(fd, &st) == 0)
                devices.try_emplace(st.st_dev, fd);
        }
        for (const auto& [device, fd] : devices) {
            if (platform::mutations::flushFileSystem(fd) != 0)
                problem(unzip_exit::Error,
                        "cannot flush what was unpacked: " + platform::DosError::fromHost(errno, "").cause());
        }
    }

    void placeFiles()
    {
        for (std::size_t k = 0; k < plan_.files.size(); ++k) {
            const PlannedFile& file = plan_.files[k];
            try {
                if (!scratch_[k]->place(file.replace))
                    continue; // a file came there meanwhile, and stays
            } catch (const platform::DosError& e) {
                problem(unzip_exit::Error, "cannot write " + file.shown + ": " + e.cause());
                continue;
            }
            touched_.insert(file.folder);
            if (!quiet_)
                out_ << "  inflating: " << file.shown << '\n';
        }
        scratch_.clear();
    }

    // Each folder that got an entry, once.
    void flushFolders()
    {
        for (const std::size_t index : touched_) {
            try {
                platform::syncFolder(plan_.folders[index].fd.get(), plan_.folders[index].shown);
            } catch (const platform::DosError& e) {
                problem(unzip_exit::Error, "cannot flush " + plan_.folders[index].shown + ": " + e.cause());
            }
        }
    }

    UnpackPlan& plan_;
    const std::vector<ArchiveEntry>& entries_;
    const OpenArchive& archive_;
    bool quiet_;
    std::ostream& out_;
    std::ostream& err_;
    int code_;
    std::vector<bool> made_;
    std::set<std::size_t> touched_;
    std::vector<std::unique_ptr<ScratchFile>> scratch_; // per planned file, once written

    std::mutex mutex_;
    std::atomic<std::size_t> next_ {0};
    std::atomic<long> unnamedLeft_ {0};
    std::atomic<bool> failed_ {false};
    int failureCode_ = 0;
    std::string failure_;
};

} // namespace

int carryOut(UnpackPlan& plan, const std::vector<ArchiveEntry>& entries, const OpenArchive& archive, bool quiet,
             std::ostream& out, std::ostream& err)
{
    return Unpacker(plan, entries, archive, quiet, out, err).run();
}

} // namespace vantrel::archivers
