#pragma once

#include <cstdint>
#include <zip.h>

namespace vantrel::archivers {

// libzip sources over open descriptors: what libzip reads and writes is
// exactly the file that was opened beneath a drive's root, never a name it
// would look up again.

// Reads the first `size` bytes of `fd` with pread, so that several sources
// (one for each thread's handle on an archive) read one descriptor at once,
// each at its own place. A file that ends before `size` is a read error: it
// changed while it was read. With `owned` the source closes the descriptor
// when libzip frees it. nullptr, with `error` set, on failure.
//
// `consume`, where given and once true, makes it a work file that is read
// once from front to back: what lies behind the reading gives its disk space
// back (the file system punches holes where it can), so that work files and
// the archive made of them take about the room of the archive alone.
// Reading behind what was given back is a read error, never zeros.
zip_source_t* readingSource(int fd, std::uint64_t size, bool owned, zip_error_t* error, const bool* consume = nullptr);

// An archive that libzip writes: it reads the archive as it was from
// `input` (-1 for a new one) and writes the new one to `output` from its
// start. Nothing is renamed or removed: the caller publishes `output` once
// zip_close has succeeded. `removed` tells that libzip found no entry left
// to write (it asks for the archive to be removed).
struct ArchiveOutput {
    int input = -1;
    int output = -1;
    // Starts writing back what was written every few megabytes, so that the
    // flush before the archive is published has little left to wait for.
    bool writeBehind = false;
    bool removed = false;
};

// The source libzip opens the archive from; `state` outlives it.
zip_source_t* writingSource(ArchiveOutput& state, zip_error_t* error);

} // namespace vantrel::archivers
