/*
 * Wraps open descriptors as libzip function sources. A Reading state serves an archive with pread
 * from its own position, and can punch holes behind that position so the disk space comes back. A
 * Writing state reads the old archive through an embedded Reading and writes the new one to the
 * output descriptor. It gathers writes in a buffer of about 1 MiB, writes it with pwrite at a
 * known offset, and can start writeback every 8 MiB. Each callback casts libzip's user pointer
 * back to its state and dispatches on the command. The state belongs to the source once it is
 * created and is deleted on ZIP_SOURCE_FREE.
 */
#include "archivers/descriptor_source.h"

#include "platform/mutations.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/falloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::archivers {

namespace {

// The ACCEPT_EMPTY bit makes libzip ask the callback whether an empty file is acceptable; the
// reading callback answers no, the writing one yes.
constexpr zip_int64_t kReadable
    = ZIP_SOURCE_SUPPORTS_SEEKABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
constexpr zip_int64_t kWritable
    = ZIP_SOURCE_SUPPORTS_WRITABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
// libzip writes in pieces of a few kilobytes; they go to the file in larger ones.
constexpr std::size_t kWriteBuffer = 1 << 20;
// Writeback starts once at least this much has been written since the last start: with 1 MiB
// flushes, after about the eighth flush.
constexpr off_t kWriteBehindStep = 8 << 20;

// Records the libzip code and errno in the state's error, which ZIP_SOURCE_ERROR hands back, and
// returns -1, the value libzip takes as failure from a callback.
zip_int64_t failed(zip_error_t& error, int code, int hostError)
{
    zip_error_set(&error, code, hostError);
    return -1;
}

// Fills only the size and marks only that field valid; ZIP_SOURCE_GET_ARGS returns null and sets
// the error when libzip's buffer is shorter than a zip_stat_t.
zip_int64_t statOf(void* data, zip_uint64_t length, std::uint64_t size, zip_error_t& error)
{
    auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
    if (st == nullptr)
        return -1;
    zip_stat_init(st);
    st->size = size;
    st->valid |= ZIP_STAT_SIZE;
    return sizeof(zip_stat_t);
}

// Disk space is given back in pieces of this many bytes.
constexpr std::uint64_t kGiveBackStep = 64 << 10;

// Read state; `consume` is dereferenced on every read, so the caller can turn hole punching on
// after the source exists, and the flag must outlive the source.
struct Reading {
    int fd;
    std::uint64_t size;
    bool owned;
    const bool* consume = nullptr;
    std::uint64_t position = 0;
    std::uint64_t givenBack = 0; // the bytes before this are holes
    zip_error_t error {};

    void giveBack()
    {
        // Punches only whole 64 KiB steps behind the position: at position 200000, upTo is 196608
        // and the hole runs from givenBack to it. fallocate's result is not checked, and givenBack
        // advances either way.
        const std::uint64_t upTo = position - position % kGiveBackStep;
        if (upTo <= givenBack)
            return;
        ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(givenBack),
                    static_cast<off_t>(upTo - givenBack));
        givenBack = upTo;
    }

    zip_int64_t read(void* data, zip_uint64_t length)
    {
        // Clamped to the bytes left before `size`, so a read at the end returns 0, which libzip
        // takes as end of data; with size 0 no pread is made.
        const std::uint64_t wanted = std::min<std::uint64_t>(length, size - position);
        std::uint64_t done = 0;
        while (done < wanted) {
            const ssize_t got
                = ::pread(fd, static_cast<char*>(data) + done, wanted - done, static_cast<off_t>(position + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return failed(error, ZIP_ER_READ, errno);
            // pread giving 0 before `wanted` means the file is now shorter than the size taken
            // when the source was made.
            if (got == 0)
                return failed(error, ZIP_ER_READ, ENODATA); // cut short since it was opened
            done += static_cast<std::uint64_t>(got);
        }
        position += done;
        // Holes are punched only after a read has fully succeeded, so bytes are given back only
        // once they have been handed to libzip.
        if (consume != nullptr && *consume)
            giveBack();
        return static_cast<zip_int64_t>(done);
    }
};

zip_int64_t readingCallback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* self = static_cast<Reading*>(user);
    switch (command) {
    case ZIP_SOURCE_SUPPORTS: return kReadable;
    case ZIP_SOURCE_ACCEPT_EMPTY: return 0; // an empty file is no archive, as Info-ZIP's unzip says
    case ZIP_SOURCE_OPEN: self->position = 0; return 0;
    case ZIP_SOURCE_READ: return self->read(data, length);
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: return statOf(data, length, self->size, self->error);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error, data, length);
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(self->position, self->size, data, length, &self->error);
        if (to < 0)
            return -1;
        // A seek into given-back space is refused, so libzip gets an error instead of the zeros
        // the holes would read as.
        if (static_cast<std::uint64_t>(to) < self->givenBack)
            return failed(self->error, ZIP_ER_SEEK, ESPIPE); // gone: reading it again would give zeros
        self->position = static_cast<std::uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(self->position);
    // Closes the descriptor only when `owned`, then releases the error and deletes the state;
    // libzip sends this once when it frees the source.
    case ZIP_SOURCE_FREE:
        if (self->owned)
            ::close(self->fd);
        zip_error_fini(&self->error);
        delete self;
        return 0;
    default: return failed(self->error, ZIP_ER_OPNOTSUPP, 0);
    }
}

// State of the archive being rewritten. The embedded Reading has owned false and no consume flag,
// so the old archive is neither closed nor hole-punched here. A new archive (input -1) gets size
// 0, so every read returns 0.
struct Writing {
    Writing(ArchiveOutput& output, std::uint64_t inputSize)
        : state(output)
        , input {output.input, inputSize, false, nullptr}
    {
    }

    ArchiveOutput& state;
    Reading input;
    std::string buffer;
    std::uint64_t bufferAt = 0; // where the buffer's first byte goes
    std::uint64_t position = 0; // where the next byte goes
    std::uint64_t end = 0;      // the size of what was written
    off_t behind = 0;           // written back up to here
    zip_error_t error {};

    // Writes the whole buffer at bufferAt, retrying short writes and EINTR. On success the buffer
    // restarts at `position`; on failure the buffer is kept and the error is recorded.
    bool flush()
    {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t put = ::pwrite(state.output, buffer.data() + done, buffer.size() - done,
                                         static_cast<off_t>(bufferAt + done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                zip_error_set(&error, ZIP_ER_WRITE, errno);
                return false;
            }
            done += static_cast<std::size_t>(put);
        }
        const std::uint64_t written = bufferAt + buffer.size();
        buffer.clear();
        bufferAt = position;
        // Only starts writeback (SYNC_FILE_RANGE_WRITE does not wait) of the range since the last
        // start, and its result is not checked.
        if (state.writeBehind && static_cast<off_t>(written) >= behind + kWriteBehindStep) {
            ::sync_file_range(state.output, behind, static_cast<off_t>(written) - behind, SYNC_FILE_RANGE_WRITE);
            behind = static_cast<off_t>(written);
        }
        return true;
    }

    zip_int64_t write(const void* data, zip_uint64_t length)
    {
        // A write that does not continue the buffered bytes flushes them first, so the buffer
        // always covers one contiguous range starting at bufferAt.
        if (position != bufferAt + buffer.size() && !flush())
            return -1;
        if (buffer.empty())
            bufferAt = position;
        buffer.append(static_cast<const char*>(data), length);
        position += length;
        // `end` is the highest byte written so far; seeks relative to the end count from it, not
        // from the file's size.
        end = std::max(end, position);
        if (buffer.size() >= kWriteBuffer && !flush())
            return -1;
        return static_cast<zip_int64_t>(length);
    }

    zip_int64_t seek(void* data, zip_uint64_t length)
    {
        const zip_int64_t to = zip_source_seek_compute_offset(position, end, data, length, &error);
        if (to < 0)
            return -1;
        // Flushing before moving lands the buffered bytes at their own offsets; seeking back to
        // patch headers then starts a fresh buffer at the new place.
        if (!flush())
            return -1;
        position = static_cast<std::uint64_t>(to);
        bufferAt = position;
        return 0;
    }

    // BEGIN_WRITE starts over: the buffer and offsets are reset and the output is truncated, so
    // nothing of its earlier content is left past the new archive's end.
    zip_int64_t begin()
    {
        buffer.clear();
        position = bufferAt = end = 0;
        behind = 0;
        if (vantrel::platform::mutations::truncateTo(state.output, 0) != 0)
            return failed(error, ZIP_ER_WRITE, errno);
        return 0;
    }
};

zip_int64_t writingCallback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* self = static_cast<Writing*>(user);
    switch (command) {
    case ZIP_SOURCE_SUPPORTS: return kWritable;
    case ZIP_SOURCE_ACCEPT_EMPTY: return 1; // a new archive starts empty
    case ZIP_SOURCE_OPEN: self->input.position = 0; return 0;
    // The input's error is copied into the Writing state's error because ZIP_SOURCE_ERROR reports
    // only that one.
    case ZIP_SOURCE_READ: {
        const zip_int64_t got = self->input.read(data, length);
        if (got < 0)
            zip_error_set(&self->error, zip_error_code_zip(&self->input.error),
                          zip_error_code_system(&self->input.error));
        return got;
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: return statOf(data, length, self->input.size, self->error);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error, data, length);
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to
            = zip_source_seek_compute_offset(self->input.position, self->input.size, data, length, &self->error);
        if (to < 0)
            return -1;
        self->input.position = static_cast<std::uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(self->input.position);
    case ZIP_SOURCE_BEGIN_WRITE: return self->begin();
    case ZIP_SOURCE_WRITE: return self->write(data, length);
    case ZIP_SOURCE_SEEK_WRITE: return self->seek(data, length);
    case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(self->position);
    // Commit only pushes out the last buffered bytes; syncing and publishing the output are left
    // to the caller.
    case ZIP_SOURCE_COMMIT_WRITE: return self->flush() ? 0 : -1;
    // Both paths return 0, so a rollback never reports failure.
    case ZIP_SOURCE_ROLLBACK_WRITE:
        self->buffer.clear();
        // A work file given up is removed after; emptying it only returns
        // its room sooner, so a failure here changes nothing.
        if (vantrel::platform::mutations::truncateTo(self->state.output, 0) != 0)
            return 0;
        return 0;
    // Only records the request; the file is neither removed nor renamed here.
    case ZIP_SOURCE_REMOVE: self->state.removed = true; return 0;
    // Neither descriptor is closed: both belong to the caller's ArchiveOutput.
    case ZIP_SOURCE_FREE:
        zip_error_fini(&self->error);
        zip_error_fini(&self->input.error);
        delete self;
        return 0;
    default: return failed(self->error, ZIP_ER_OPNOTSUPP, 0);
    }
}

} // namespace

// On success the state belongs to the source and is freed by ZIP_SOURCE_FREE; when creation fails
// it is released here and null is returned with `error` set by libzip.
zip_source_t* readingSource(int fd, std::uint64_t size, bool owned, zip_error_t* error, const bool* consume)
{
    auto* state = new Reading {fd, size, owned, consume};
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function_create(readingCallback, state, error);
    if (source == nullptr) {
        zip_error_fini(&state->error);
        delete state;
    }
    return source;
}

// The old archive's size is taken from fstat now, so the Reading inside treats any later shrinking
// as a read error; with input -1 the size stays 0.
zip_source_t* writingSource(ArchiveOutput& output, zip_error_t* error)
{
    std::uint64_t size = 0;
    if (output.input >= 0) {
        struct stat st {};
        if (::fstat(output.input, &st) != 0) {
            zip_error_set(error, ZIP_ER_READ, errno);
            return nullptr;
        }
        size = static_cast<std::uint64_t>(st.st_size);
    }
    auto* state = new Writing(output, size);
    zip_error_init(&state->error);
    zip_error_init(&state->input.error);
    zip_source_t* source = zip_source_function_create(writingCallback, state, error);
    if (source == nullptr) {
        zip_error_fini(&state->error);
        zip_error_fini(&state->input.error);
        delete state;
    }
    return source;
}

} // namespace vantrel::archivers
