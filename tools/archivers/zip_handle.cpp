/*
 * Turns libzip error codes into text, and opens a read-only libzip handle on an open descriptor
 * through readingSource, handing back libzip's and the host's codes when it cannot.
 */
#include "archivers/zip_handle.h"

#include "archivers/descriptor_source.h"

namespace vantrel::archivers {

std::string libzipMessage(int code, int hostError)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, code, hostError);
    // Copied out before zip_error_fini releases the text that libzip made.
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

std::string libzipMessage(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

ZipHandle openForReading(int fd, std::uint64_t size, int& code, int& hostError, const bool* consume)
{
    zip_error_t error;
    zip_error_init(&error);
    ZipHandle archive;
    if (zip_source_t* source = readingSource(fd, size, false, &error, consume)) {
        archive.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        // A source that libzip did not take is freed here; once the archive opens, the handle
        // holds the source.
        if (!archive)
            zip_source_free(source);
    }
    code = archive ? ZIP_ER_OK : zip_error_code_zip(&error);
    hostError = archive ? 0 : zip_error_code_system(&error);
    zip_error_fini(&error);
    return archive;
}

} // namespace vantrel::archivers
