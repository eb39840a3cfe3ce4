/*
 * Builds the zip archive from the expanded list. An existing archive is opened through libzip as
 * the base, and a scratch file beside it takes what libzip writes. Files are named and opened,
 * then either held open for libzip to pack during the final write, or deflated by worker threads
 * into private work archives whose compressed data is carried across. assemble adds the entries in
 * list order, and publish writes, flushes and places the scratch file. Workers share results_,
 * batches_ and the first failure through mutex_ and atomics; assemble and publish use the archive
 * handle on one thread.
 */
#include "archivers/zip_packer.h"

#include "archivers/central_directory.h"
#include "archivers/deflate_probe.h"
#include "archivers/descriptor_source.h"
#include "archivers/entry_attributes.h"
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
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace attributes = vantrel::platform::attributes;

namespace vantrel::archivers {

namespace {

// Info-ZIP's own level: archives as small, made as fast. libzip's default is 9.
constexpr zip_uint32_t kDeflateLevel = 6;
// A worker writes its private archive once it holds this much, so that the
// files spread over the workers and no worker holds many open at once.
constexpr std::uint64_t kBatchBytes = 8 << 20;
// A batch is written at 8 MiB or at batchFiles_ members, whichever comes first; batchFiles_ is
// never below this.
constexpr std::size_t kLeastBatchFiles = 64;
// Fewer and smaller files than this are deflated by the archive itself as it
// is written, with no work archive: they are quick to pack, and need no
// room beyond the archive's own.
constexpr std::size_t kMostDirectFiles = 256;
// 8 << 20 is 8 MiB; the direct path is also taken, whatever the size, when only one worker would
// run.
constexpr std::uint64_t kMostDirectBytes = 8 << 20;
// Stored files held open for the archive to read, at most (and a quarter of
// the descriptors this process may have); the rest go through work archives.
constexpr rlim_t kMostHeldOpen = 4096;

std::string lastComponent(const std::string& relative)
{
    // "DOCS/A.TXT" gives "A.TXT"; a name with no slash is returned whole.
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// The time a DOS time keeps of a file's: whole even seconds.
std::time_t dosRounded(std::time_t t) { return t - ((t % 2 + 2) % 2); }

// A name that needsUtf8Mark picks is stored flagged as UTF-8, and other names are left for libzip
// to guess.
zip_flags_t nameEncoding(const std::string& name) { return needsUtf8Mark(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS; }

int codeOf(int libzipCode)
{
    // Only read, write and memory errors have exit codes of their own; any other libzip error
    // gives CannotCreate.
    switch (libzipCode) {
    case ZIP_ER_READ: return zip_exit::ReadError;
    case ZIP_ER_WRITE: return zip_exit::WriteError;
    case ZIP_ER_MEMORY: return zip_exit::OutOfMemory;
    default: return zip_exit::CannotCreate;
    }
}

// A worker's private archive: the files it deflated, read back by the
// archive that takes their compressed data.
struct Batch {
    platform::UniqueFd fd;
    ArchiveOutput output;
    // Opened on the written work archive; it stays open until publish, so the final archive can
    // read entries from it.
    ZipHandle reader;
    bool consume = false; // once the archive reads it: its room is given back behind the reading
};

// What became of one file.
struct FileResult {
    // Waiting until prepared; Ready: open, packed during the final write; Packed: deflated into a
    // batch; Kept: -u found the archive's entry no older; Failed: a warning is set and nothing is
    // stored.
    enum class State { Waiting, Ready, Packed, Kept, Failed };
    State state = State::Waiting;
    platform::UniqueFd fd; // Ready: the open file, for the archive to deflate or store itself
    std::uint64_t size = 0;
    bool store = false; // its bytes do not pack: stored as they are
    // Index into batches_, valid once the file is Packed.
    std::size_t batch = 0;
    zip_uint64_t index = 0; // in the batch's archive
    unsigned attributes = 0;
    mode_t mode = 0;
    std::time_t modified = 0;
    std::string warning;
};

class Packer {
public:
    Packer(const PackList& list, const ArchivePlace& place, const PackOptions& options, std::ostream& out,
           std::ostream& err)
        : list_(list)
        , place_(place)
        , options_(options)
        , out_(out)
        , err_(err)
        , names_(list.items.size())
        , existingTimes_(list.items.size())
        , results_(list.items.size())
    {
    }

    // Names need the open archive for -u lookups, and entries are added to the archive only after
    // packFiles has filled results_.
    int run()
    {
        if (const int code = openArchive())
            return code;
        nameEntries();
        packFiles();
        if (failed_)
            return failure(failureCode_, failure_);
        return assemble();
    }

private:
    int failure(int code, const std::string& message)
    {
        err_ << "zip error: " << message << '\n';
        return code;
    }

    int openArchive()
    {
        // O_NONBLOCK keeps the open from waiting on a FIFO; the file type is checked before the
        // flag is cleared.
        platform::UniqueFd existing(platform::openBeneath(place_.root, place_.relative, O_RDONLY | O_NONBLOCK));
        mode_t mode = platform::newFileMode();
        if (existing) {
            struct stat st {};
            if (::fstat(existing.get(), &st) != 0 || !S_ISREG(st.st_mode))
                return failure(zip_exit::CannotCreate, place_.shown + " is no plain file");
            ::fcntl(existing.get(), F_SETFL, O_RDONLY);
            // The new archive takes the old one's permission bits, or the default for new files
            // when there is no old one.
            mode = st.st_mode & 07777;
        } else if (errno != ENOENT) {
            const std::string why = errno == EXDEV
                                      ? "is a link that leads off its drive"
                                      : "cannot be read: " + platform::DosError::fromHost(errno, "").cause();
            return failure(zip_exit::CannotCreate, place_.shown + " " + why);
        }
        existing_ = std::move(existing);
        try {
            // Everything is written to a scratch file beside the archive, and the archive's own
            // name is not touched until publish.
            output_ = std::make_unique<ScratchFile>(place_.folder, place_.name, kZipScratchTag, place_.shown, mode);
        } catch (const platform::DosError& e) {
            return failure(zip_exit::CannotCreate, "could not create " + place_.shown + ": " + e.cause());
        }
        // outputState_ keeps existing_'s raw descriptor, so existing_ is held open here for as
        // long as the archive handle lives.
        outputState_ = {existing_.get(), output_->descriptor(), true, false};
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = writingSource(outputState_, &error);
        if (source != nullptr) {
            // ZIP_CREATE without truncation: the entries of an existing archive are read, and kept
            // unless they are replaced.
            archive_.reset(zip_open_from_source(source, ZIP_CREATE, &error));
            if (!archive_)
                zip_source_free(source);
        }
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        if (archive_)
            return zip_exit::Ok;
        if (code == ZIP_ER_READ || code == ZIP_ER_MEMORY)
            return failure(codeOf(code), "cannot read " + place_.shown + ": " + libzipMessage(code));
        // Any other refusal is reported as a damaged archive structure.
        return failure(zip_exit::FormatError, "Zip file structure invalid (" + place_.shown + ")");
    }

    // The name each item is stored under, and with -u the time of the entry it would replace.
    void nameEntries()
    {
        for (std::size_t i = 0; i < list_.items.size(); ++i) {
            const PackItem& item = list_.items[i];
            // With -j, folders get no name and are not stored, and files get only their last name.
            // Otherwise a folder ends in '/', so "DOCS" becomes "DOCS/".
            if (options_.junkPaths) {
                if (!item.folder)
                    names_[i] = lastComponent(item.relative);
            } else {
                names_[i] = item.relative + (item.folder ? "/" : "");
            }
            if (names_[i].empty())
                continue;
            // files_ holds only the named files, which is the work that packFiles shares out.
            if (!item.folder)
                files_.push_back(i);
            if (!options_.update)
                continue;
            // The time of the archive's entry of the same name: prepare keeps a file that is no
            // newer, and addFolder keeps the folder.
            const zip_int64_t index = zip_name_locate(archive_.get(), names_[i].c_str(), 0);
            zip_stat_t st;
            if (index >= 0 && zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &st) == 0)
                existingTimes_[i] = st.mtime;
        }
    }

    void packFiles()
    {
        if (files_.empty())
            return;
        std::uint64_t bytes = 0;
        for (const std::size_t item : files_)
            bytes += list_.items[item].size;
        const unsigned workers = workerCount(files_.size());
        // For example, 200 files totalling 1 MiB are prepared here and left Ready. 300 files, or
        // 200 files totalling 20 MiB with more than one worker, go to the workers.
        if (files_.size() <= kMostDirectFiles && (bytes < kMostDirectBytes || workers == 1)) {
            for (const std::size_t item : files_) {
                FileResult& result = results_[item];
                result.fd = prepare(item);
                if (result.fd)
                    result.state = FileResult::State::Ready;
            }
            return;
        }
        // Each worker holds the files of its batch open, and every batch
        // stays open until the archive takes its data: batches of about the
        // root of the files per worker keep both few.
        raiseDescriptorLimit();
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // A quarter of the descriptor limit, at most 4096, for stored files that are held open
        // until the final write.
        heldLeft_ = static_cast<long>(std::min<rlim_t>(limit.rlim_cur / 4, kMostHeldOpen));
        const auto perWorker = static_cast<double>(files_.size()) / workers;
        // For example, 100000 files over 8 workers is 12500 each; the root of that is 111.8,
        // giving 112 files a batch. 4000 files over 4 workers gives 32, which is raised to 64.
        batchFiles_ = std::max(kLeastBatchFiles, static_cast<std::size_t>(std::sqrt(perWorker)) + 1);
        runWorkers(workers, [this](unsigned) { work(); });
    }

    void fail(int code, const std::string& message)
    {
        const std::lock_guard lock(mutex_);
        // Only the first failure is kept, and each worker stops at its next check of failed_.
        if (!failed_.exchange(true)) {
            failureCode_ = code;
            failure_ = message;
        }
    }

    // A worker: takes the next file, deflates it into its private archive,
    // and writes that archive whenever it holds enough.
    void work()
    {
        std::unique_ptr<Batch> batch;
        ZipHandle writing;
        std::vector<std::size_t> members;
        std::uint64_t bytes = 0;
        const auto writeBatch = [&] {
            if (!writing)
                return;
            // zip_close is where the members are compressed; on success it frees the handle, so
            // the pointer is released rather than discarded.
            if (zip_close(writing.get()) != 0) {
                const int code = zip_error_code_zip(zip_get_error(writing.get()));
                std::string names;
                // The message names at most three members, as in "A, B, C and 5 more".
                for (std::size_t k = 0; k < members.size() && k < 3; ++k)
                    names += (k > 0 ? ", " : "") + list_.items[members[k]].shown;
                if (members.size() > 3)
                    names += " and " + std::to_string(members.size() - 3) + " more";
                fail(codeOf(code), "cannot pack " + names + ": " + libzipMessage(writing.get()));
                return; // the handle goes with the batch
            }
            (void)writing.release();
            struct stat st {};
            int code = 0;
            int hostError = 0;
            // The work archive is reopened for reading with consume pointing at the batch's flag,
            // which publish sets before the final write.
            if (::fstat(batch->fd.get(), &st) == 0)
                batch->reader = openForReading(batch->fd.get(), static_cast<std::uint64_t>(st.st_size), code, hostError,
                                               &batch->consume);
            if (!batch->reader) {
                fail(zip_exit::TempError, "cannot read back a work file: " + libzipMessage(code, hostError));
                return;
            }
            const std::lock_guard lock(mutex_);
            for (const std::size_t member : members) {
                // batches_.size() before the push is the index that this batch gets.
                results_[member].batch = batches_.size();
                results_[member].state = FileResult::State::Packed;
            }
            batches_.push_back(std::move(batch));
            members.clear();
            bytes = 0;
        };

        while (!failed_) {
            // next_ hands each file index to exactly one worker.
            const std::size_t next = next_++;
            if (next >= files_.size())
                break;
            const std::size_t item = files_[next];
            FileResult& result = results_[item];
            platform::UniqueFd fd = prepare(item);
            // A file that prepare refused or kept already has its state set.
            if (!fd)
                continue;
            // Bytes that do not pack cost the archive one copy, not a
            // processor's deflating and a copy through a work archive.
            if (result.store && heldLeft_-- > 0) {
                // heldLeft_ counts down even past zero, so only as many stored files as it started
                // at are held open; the rest join a batch like any other file.
                result.fd = std::move(fd);
                result.state = FileResult::State::Ready;
                continue;
            }
            if (!writing) {
                if (!startBatch(batch, writing))
                    break;
            }
            zip_error_t error;
            zip_error_init(&error);
            const std::uint64_t size = result.size;
            // The descriptor is released only once a source exists; if none was made, fd still
            // holds it.
            zip_source_t* source = readingSource(fd.get(), size, true, &error);
            zip_error_fini(&error);
            if (source == nullptr) {
                fail(zip_exit::OutOfMemory, "out of memory");
                break;
            }
            (void)fd.release();
            // In the work archive the entry is named only by the item's index; its real name is
            // given when the final archive adds it.
            const zip_int64_t index = zip_file_add(writing.get(), std::to_string(item).c_str(), source, 0);
            if (index < 0) {
                zip_source_free(source);
                fail(zip_exit::OutOfMemory, libzipMessage(writing.get()));
                break;
            }
            zip_set_file_compression(writing.get(), static_cast<zip_uint64_t>(index),
                                     result.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, result.store ? 0 : kDeflateLevel);
            result.index = static_cast<zip_uint64_t>(index);
            members.push_back(item);
            bytes += size;
            // For example, with 64 files a batch, files of 300 KiB reach 8 MiB at the 28th file,
            // so that batch is written with 28 members.
            if (bytes >= kBatchBytes || members.size() >= batchFiles_)
                writeBatch();
        }
        // The last, partial batch is written too, unless a failure has already stopped the run.
        if (!failed_)
            writeBatch();
    }

    // A file opened to be packed, its attributes, mode, time and size read
    // from the open file; none where it is refused, or kept as the archive
    // has it (-u).
    platform::UniqueFd prepare(std::size_t item)
    {
        const PackItem& file = list_.items[item];
        FileResult& result = results_[item];
        platform::UniqueFd fd = openFile(file, result);
        if (!fd)
            return fd;
        struct stat st {};
        ::fstat(fd.get(), &st);
        // -u keeps a file whose time, rounded down to even seconds, is not after the entry's: a
        // file at 1001 against an entry at 1000 is kept.
        if (existingTimes_[item] && dosRounded(st.st_mtime) <= *existingTimes_[item]) {
            result.state = FileResult::State::Kept;
            return {};
        }
        try {
            result.attributes = platform::readDescriptorAttributes(fd.get(), lastComponent(file.relative), file.shown);
        } catch (const platform::DosError& e) {
            result.state = FileResult::State::Failed;
            result.warning = "could not open for reading: " + file.shown + ": " + e.cause();
            return {};
        }
        result.mode = st.st_mode;
        result.modified = st.st_mtime;
        result.size = static_cast<std::uint64_t>(st.st_size);
        // An empty file, or one that worthDeflating rejects, is stored rather than deflated.
        result.store = result.size == 0 || !worthDeflating(fd.get(), result.size);
        return fd;
    }

    // A file to pack, opened beneath its root: a link is followed only
    // while it stays on its drive, and only a plain file is read.
    platform::UniqueFd openFile(const PackItem& file, FileResult& result) const
    {
        // O_NONBLOCK keeps a FIFO from blocking the open; the flag is cleared once the file is
        // known to be plain.
        platform::UniqueFd fd(
            platform::openBeneath(list_.roots[file.root].fd->get(), file.relative, O_RDONLY | O_NONBLOCK));
        struct stat st {};
        std::string why;
        if (!fd)
            why = errno == EXDEV ? "it is a link that leads off its drive"
                                 : platform::DosError::fromHost(errno, "").cause();
        else if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            why = "it is no plain file";
        if (!why.empty()) {
            result.state = FileResult::State::Failed;
            result.warning = "could not open for reading: " + file.shown + ": " + why;
            return {};
        }
        ::fcntl(fd.get(), F_SETFL, O_RDONLY);
        return fd;
    }

    bool startBatch(std::unique_ptr<Batch>& batch, ZipHandle& writing)
    {
        batch = std::make_unique<Batch>();
        try {
            // The work file is made in the archive's own folder.
            batch->fd = anonymousFile(place_.folder, kZipScratchTag, place_.shown);
        } catch (const platform::DosError& e) {
            fail(zip_exit::TempError, "could not create a work file beside " + place_.shown + ": " + e.cause());
            return false;
        }
        batch->output = {-1, batch->fd.get(), false, false};
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = writingSource(batch->output, &error);
        if (source != nullptr) {
            writing.reset(zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error));
            if (!writing)
                zip_source_free(source);
        }
        zip_error_fini(&error);
        if (!writing)
            fail(zip_exit::OutOfMemory, "cannot begin a work archive");
        return static_cast<bool>(writing);
    }

    // The entry an item became gets its attributes, its time and the
    // extended timestamp field.
    bool describe(zip_uint64_t index, mode_t mode, unsigned dosAttributes, std::time_t modified)
    {
        zip_t* archive = archive_.get();
        const std::string times = timesField(modified);
        // Any times field the entry already carries is deleted first, so that only the new one
        // remains.
        zip_file_extra_field_delete_by_id(archive, index, kTimesField, ZIP_EXTRA_FIELD_ALL,
                                          ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
        // The chain stops at the first libzip call that fails, and both callers turn false into an
        // exception.
        return zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                                externalAttributes(mode, dosAttributes))
                == 0
            && zip_file_set_mtime(archive, index, modified, 0) == 0
            && zip_file_extra_field_set(archive, index, kTimesField, ZIP_EXTRA_FIELD_NEW,
                                        reinterpret_cast<const zip_uint8_t*>(times.data()),
                                        static_cast<zip_uint16_t>(times.size()), ZIP_FL_LOCAL | ZIP_FL_CENTRAL)
                   == 0;
    }

    std::optional<zip_uint64_t> addFolder(std::size_t i)
    {
        const PackItem& item = list_.items[i];
        const std::string& name = names_[i];
        if (existingTimes_[i])
            return std::nullopt; // -u keeps a folder the archive has
        const platform::UniqueFd fd(platform::openBeneath(list_.roots[item.root].fd->get(), item.relative, O_PATH));
        struct stat st {};
        unsigned attrs = 0;
        try {
            if (!fd || ::fstat(fd.get(), &st) != 0)
                throw platform::DosError::fromHost(errno, item.shown);
            attrs = platform::readDescriptorAttributes(fd.get(), lastComponent(item.relative), item.shown);
        } catch (const platform::DosError& e) {
            err_ << "zip warning: could not open for reading: " << item.shown << ": " << e.cause() << '\n';
            refused_ = true;
            return std::nullopt;
        }
        // A folder already in the archive is described anew in place; only a missing one is added.
        zip_int64_t index = zip_name_locate(archive_.get(), name.c_str(), 0);
        if (index < 0)
            index = zip_dir_add(archive_.get(), name.c_str(), nameEncoding(name));
        if (index < 0
            || !describe(static_cast<zip_uint64_t>(index), st.st_mode, attrs | attributes::Directory, st.st_mtime))
            throw std::runtime_error(libzipMessage(archive_.get()));
        if (!options_.quiet)
            out_ << "  adding: " << name << " (stored 0%)\n";
        newest_ = std::max(newest_, dosRounded(st.st_mtime));
        return static_cast<zip_uint64_t>(index);
    }

    std::optional<zip_uint64_t> addFile(std::size_t i)
    {
        FileResult& result = results_[i];
        const std::string& name = names_[i];
        // The warning is told here, in list order, not when a worker met it.
        if (result.state == FileResult::State::Failed) {
            err_ << "zip warning: " << result.warning << '\n';
            refused_ = true;
        }
        // Kept and Failed files add nothing; a Kept one still counts for anyKept.
        if (result.state != FileResult::State::Packed && result.state != FileResult::State::Ready)
            return std::nullopt;
        const bool replacing = zip_name_locate(archive_.get(), name.c_str(), 0) >= 0;
        zip_source_t* source = nullptr;
        zip_int32_t method = result.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        zip_uint32_t level = result.store ? 0 : kDeflateLevel;
        if (result.state == FileResult::State::Ready) {
            zip_error_t error;
            zip_error_init(&error);
            source = readingSource(result.fd.get(), result.size, true, &error);
            zip_error_fini(&error);
            if (source != nullptr)
                (void)result.fd.release();
        } else {
            zip_t* reader = batches_[result.batch]->reader.get();
            zip_stat_t st;
            if (zip_stat_index(reader, result.index, 0, &st) != 0)
                throw std::runtime_error(libzipMessage(reader));
            // The compressed data as it is: no byte is deflated twice.
            source = zip_source_zip(archive_.get(), reader, result.index, 0, 0, -1);
            // The method comes from the work archive's entry, so the copied data keeps the method
            // it was written with.
            method = st.comp_method;
            level = 0;
        }
        if (source == nullptr)
            throw std::runtime_error(libzipMessage(archive_.get()));
        const zip_int64_t index
            = zip_file_add(archive_.get(), name.c_str(), source, ZIP_FL_OVERWRITE | nameEncoding(name));
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error(libzipMessage(archive_.get()));
        }
        if (zip_set_file_compression(archive_.get(), static_cast<zip_uint64_t>(index), method, level) != 0
            || !describe(static_cast<zip_uint64_t>(index), result.mode, result.attributes, result.modified))
            throw std::runtime_error(libzipMessage(archive_.get()));
        if (!options_.quiet)
            out_ << (replacing ? "updating: " : "  adding: ") << name << '\n';
        // newest_ collects the latest time, rounded to even seconds, among the entries written,
        // for archiveTime.
        newest_ = std::max(newest_, dosRounded(result.modified));
        return static_cast<zip_uint64_t>(index);
    }

    int assemble()
    {
        std::set<zip_uint64_t> written;
        try {
            for (std::size_t i = 0; i < list_.items.size(); ++i) {
                if (names_[i].empty())
                    continue;
                // List order puts a folder's entry ahead of what it holds.
                const auto index = list_.items[i].folder ? addFolder(i) : addFile(i);
                if (index)
                    written.insert(*index);
            }
        } catch (const std::exception& e) {
            return failure(zip_exit::CannotCreate, e.what());
        }
        // Here nothing is printed, and publish is never reached, so the scratch file is never
        // placed.
        if (written.empty() && anyKept())
            return zip_exit::NothingToDo; // -u with nothing newer: the archive stays as it is, as Info-ZIP leaves it
        if (written.empty())
            return failure(zip_exit::NothingToDo, "Nothing to do! (" + place_.shown + ")");
        if (options_.archiveTime) {
            // The entries kept as they were count too.
            const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
            for (zip_uint64_t k = 0; k < static_cast<zip_uint64_t>(std::max<zip_int64_t>(count, 0)); ++k) {
                zip_stat_t st;
                if (!written.contains(k) && zip_stat_index(archive_.get(), k, 0, &st) == 0
                    && (st.valid & ZIP_STAT_MTIME) != 0)
                    newest_ = std::max(newest_, st.mtime);
            }
        }
        return publish();
    }

    bool anyKept() const
    {
        for (std::size_t i = 0; i < list_.items.size(); ++i) {
            if (results_[i].state == FileResult::State::Kept || (list_.items[i].folder && existingTimes_[i]))
                return true;
        }
        return false;
    }

    int publish()
    {
        // Batches and held files are read during zip_close below, so consume is set just before
        // it.
        for (auto& batch : batches_)
            batch->consume = true;
        // zip_close frees the handle on success and leaves it on failure, so it is released first
        // and discarded by hand on error.
        zip_t* archive = archive_.release();
        if (zip_close(archive) != 0) {
            const int code = zip_error_code_zip(zip_get_error(archive));
            const std::string message = libzipMessage(archive);
            zip_discard(archive);
            return failure(codeOf(code), "cannot write " + place_.shown + ": " + message);
        }
        const int fd = output_->descriptor();
        if (options_.archiveTime) {
            // The archive file's access time and modified time both become newest_.
            const struct timespec times[2] = {{newest_, 0}, {newest_, 0}};
            platform::mutations::setTimes(fd, times);
        }
        if (platform::mutations::flush(fd) != 0)
            return failure(zip_exit::WriteError,
                           "cannot write " + place_.shown + ": " + platform::DosError::fromHost(errno, "").cause());
        try {
            // The scratch file is placed only after the flush, and the folder is then synced.
            output_->place(true);
            platform::syncFolder(place_.folder, place_.shown);
        } catch (const platform::DosError& e) {
            return failure(zip_exit::WriteError, "cannot write " + place_.shown + ": " + e.cause());
        }
        // FileUnread when anything matched went unpacked, whether it was refused in expansion or
        // here.
        return refused_ || list_.refused ? zip_exit::FileUnread : zip_exit::Ok;
    }

    const PackList& list_;
    const ArchivePlace& place_;
    const PackOptions& options_;
    std::ostream& out_;
    std::ostream& err_;

    platform::UniqueFd existing_;
    std::unique_ptr<ScratchFile> output_;
    ArchiveOutput outputState_;
    ZipHandle archive_;

    std::vector<std::string> names_;                        // per item; empty: not stored
    std::vector<std::optional<std::time_t>> existingTimes_; // per item, with -u
    std::vector<std::size_t> files_;                        // the items that are files to pack
    std::vector<FileResult> results_;                       // per item
    std::size_t batchFiles_ = kLeastBatchFiles;

    // Guards batches_, the results that a written batch marks, and the first failure.
    std::mutex mutex_;
    std::vector<std::unique_ptr<Batch>> batches_;
    std::atomic<std::size_t> next_ {0};
    // Stored files the archive reads straight from their own descriptors,
    // each open until the archive is written: no more than this many.
    std::atomic<long> heldLeft_ {0};
    std::atomic<bool> failed_ {false};
    int failureCode_ = zip_exit::Ok;
    std::string failure_;

    // Set by addFile and addFolder during assemble.
    bool refused_ = false;
    std::time_t newest_ = 0;
};

} // namespace

int packArchive(const PackList& list, const ArchivePlace& archive, const PackOptions& options, std::ostream& out,
                std::ostream& err)
{
    return Packer(list, archive, options, out, err).run();
}

} // namespace vantrel::archivers
