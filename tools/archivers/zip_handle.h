#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <zip.h>

namespace vantrel::archivers {

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// A libzip handle on an archive; dropped without writing anything.
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

// libzip's words for an error code, with the host's cause where it has one.
std::string libzipMessage(int code, int hostError = 0);
std::string libzipMessage(zip_t* archive);

// A handle of its own on the archive of the open descriptor, which holds
// `size` bytes: each thread that reads the archive opens one. Empty, with
// `code` set to libzip's error, when libzip refuses the archive.
// `consume` as readingSource takes it.
ZipHandle openForReading(int fd, std::uint64_t size, int& code, int& hostError, const bool* consume = nullptr);

} // namespace vantrel::archivers
