/*
 * Reads a zip archive through libzip in memory, never writing its entries anywhere. open lists
 * every entry with its size, time, folder and link flags and DOS attributes. It then reads the
 * directory a second time through the restore's reader and refuses the archive when that reading
 * gives nothing. read streams one entry through an optional sink and reports a failed or short
 * read; fileNamed finds an entry by the name it has once its folders are dropped. The reader owns
 * the libzip handle and discards it when destroyed.
 */
#include "cli/inspect_archive.h"

#include "archivers/central_directory.h"
#include "archivers/entry_attributes.h"

#include "platform/case_fold.h"
#include "platform/file_attributes.h"
#include "restore/archive_contents.h"
#include "restore/zip_entry_kind.h"

#include <zip.h>

namespace vantrel::cli {

namespace {

// Turns a libzip error code into its message through a temporary zip_error_t, released before the
// text is returned.
std::string errorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The part after the last slash: "a/b/win.ini" gives "win.ini", "win.ini" stays as it is, and a
// folder name "a/" gives an empty string.
std::string_view ownName(std::string_view name)
{
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

} // namespace

std::unique_ptr<ArchiveReader> ArchiveReader::open(platform::UniqueFd file, std::string& fault)
{
    int code = 0;
    // On failure `code` holds the libzip error, which becomes the fault text.
    zip_t* archive = restore::openArchiveOn(file.get(), code);
    if (archive == nullptr) {
        fault = "cannot be read: " + errorText(code);
        return nullptr;
    }
    // The descriptor number is kept for the second reading of the directory below.
    const int fd = file.get();
    // Made before the entries are read, so every early return below discards the libzip handle
    // through the destructor.
    std::unique_ptr<ArchiveReader> reader(new ArchiveReader(archive));
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        fault = "cannot be read: " + std::string(zip_strerror(archive));
        return nullptr;
    }
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // An entry that cannot be stat'ed or has no name makes the whole archive unreadable; the
        // fault counts entries from 1.
        if (zip_stat_index(archive, i, ZIP_FL_ENC_GUESS, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
            fault = "cannot be read: entry " + std::to_string(i + 1) + ": " + zip_strerror(archive);
            return nullptr;
        }
        Entry entry;
        entry.name = stat.name;
        // A size libzip does not report is taken as 0, and read then expects the entry to end at
        // once.
        entry.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
        if ((stat.valid & ZIP_STAT_MTIME) != 0)
            entry.modified = stat.mtime;
        // The DOS time is local time of wherever the save ran; the extended
        // timestamp, when the archiver wrote one, is the moment itself.
        zip_uint16_t length = 0;
        const zip_uint8_t* times
            = zip_file_extra_field_get_by_id(archive, i, archivers::kTimesField, 0, &length, ZIP_FL_CENTRAL);
        if (times != nullptr) {
            if (const auto exact = archivers::modifiedTimeOf({reinterpret_cast<const char*>(times), length}))
                entry.modified = *exact;
        }
        // A stored name ending in "/" is a folder entry; an empty name is not.
        entry.folder = !entry.name.empty() && entry.name.back() == '/';
        entry.link = restore::isSymbolicLinkEntry(archive, i);
        // The archivers keep the DOS attributes in the low byte.
        zip_uint8_t system = 0;
        zip_uint32_t external = 0;
        if (zip_file_get_external_attributes(archive, i, 0, &system, &external) == 0)
            entry.dosAttributes = external & platform::attributes::Settable;
        reader->entries_.push_back(std::move(entry));
    }
    // The names as unzip.exe's reader sees them, for the rule of where
    // the favorites may go.
    auto directory = restore::readOpenArchiveDirectory(archive, fd);
    if (!directory) {
        fault = "cannot be read: its readers do not read its directory alike";
        return nullptr;
    }
    reader->directory_ = std::move(*directory);
    return reader;
}

ArchiveReader::ArchiveReader(zip* archive)
    : archive_(archive)
{
}

// The archive was only read, so it is discarded without writing anything back.
ArchiveReader::~ArchiveReader() { zip_discard(archive_); }

ArchiveReader::Read ArchiveReader::read(std::size_t index, const Sink& sink) const
{
    Read result;
    // at() throws on an index out of range before libzip is asked for it.
    const Entry& entry = entries_.at(index);
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) {
        result.fault = zip_strerror(archive_);
        return result;
    }
    // Chunks of at most 64 KiB; the sink sees each chunk once, in order.
    char buffer[64 * 1024];
    while (true) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            // libzip checks the CRC when the last byte has been read.
            result.fault = zip_file_strerror(file);
            break;
        }
        // A read of 0 bytes marks the entry's end.
        if (got == 0)
            break;
        result.bytes += static_cast<std::uint64_t>(got);
        // Without a sink the bytes are only counted, which tests the entry without keeping it.
        if (sink)
            sink(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    const int closed = zip_fclose(file);
    // The first fault stays: a failed close is reported only when the reading itself went well.
    if (!result.fault && closed != 0)
        result.fault = errorText(closed);
    // The count is held against the directory's size: 600 bytes read of an entry stated as 1000
    // gives "ends after 600 of 1000 bytes".
    if (!result.fault && result.bytes != entry.size)
        result.fault = "ends after " + std::to_string(result.bytes) + " of " + std::to_string(entry.size) + " bytes";
    return result;
}

std::optional<std::size_t> ArchiveReader::fileNamed(std::string_view name) const
{
    std::optional<std::size_t> found;
    // The search does not stop at the first match, so with "a/win.ini" and then "b/WIN.INI" the
    // index of the second is returned.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (!entry.folder && !entry.link && platform::equalsIgnoreCase(ownName(entry.name), name))
            found = i;
    }
    return found;
}

} // namespace vantrel::cli
