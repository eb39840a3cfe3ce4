/*
 * Lists an archive's entries by reading its central directory twice, through libzip and through
 * readRawDirectory's own byte parser, and refuses the archive with ArchiveFormatError when the two
 * readings disagree on the entry count or on any entry's effective name. Each entry joins libzip's
 * stat data, decoded name and external attributes with the raw record's name bytes, Unicode path
 * and UTF-8 flag. Encrypted entries and entries packed with a method libzip lacks stay in the
 * list, marked unreadable.
 */
#include "archivers/archive_entries.h"

#include "archivers/central_directory.h"
#include "archivers/entry_attributes.h"
#include "archivers/zip_handle.h"

namespace vantrel::archivers {

std::vector<ArchiveEntry> readEntries(zip_t* archive, int fd)
{
    const std::vector<RawRecord> raw = readRawDirectory(fd);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // A negative count is libzip's error result and is refused here, so the cast only ever sees a
    // count of zero or more.
    if (count < 0 || static_cast<std::uint64_t>(count) != raw.size())
        throw ArchiveFormatError("its directory reads as " + std::to_string(raw.size()) + " entries and as "
                                 + std::to_string(count));
    std::vector<ArchiveEntry> entries;
    entries.reserve(raw.size());
    for (zip_uint64_t index = 0; index < raw.size(); ++index) {
        const RawRecord& record = raw[index];
        const std::string where = "entry " + std::to_string(index + 1);
        // The raw reading is the one compared with the record bytes below; the default reading is
        // the decoded name the entry carries.
        const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        const char* name = zip_get_name(archive, index, 0);
        zip_stat_t st;
        zip_uint8_t system = 0;
        zip_uint32_t external = 0;
        if (rawName == nullptr || name == nullptr || zip_stat_index(archive, index, 0, &st) != 0
            || zip_file_get_external_attributes(archive, index, 0, &system, &external) != 0)
            throw ArchiveFormatError(where + ": " + libzipMessage(archive));
        // libzip takes a Unicode path field that applies in place of the
        // plain name; the second reading must say the same.
        if (rawName != record.unicodePath.value_or(record.name))
            throw ArchiveFormatError(where + " is named " + rawName + " by one reading of the directory and "
                                     + record.unicodePath.value_or(record.name) + " by another");
        ArchiveEntry entry;
        entry.index = index;
        entry.names = {name, record.name, record.unicodePath, (record.flags & kUtf8NameFlag) != 0};
        entry.system = system;
        entry.externalAttributes = external;
        entry.size = st.size;
        entry.modified = st.mtime;
        zip_uint16_t length = 0;
        // Only the central directory's copy of the timestamp field is read; when it is absent, or
        // modifiedTimeOf finds no time in it, the DOS time from zip_stat stays.
        const zip_uint8_t* times
            = zip_file_extra_field_get_by_id(archive, index, kTimesField, 0, &length, ZIP_FL_CENTRAL);
        if (times != nullptr) {
            if (const auto exact = modifiedTimeOf({reinterpret_cast<const char*>(times), length}))
                entry.modified = *exact;
        }
        // Encryption is tested first, so an entry that is both encrypted and of an unsupported
        // method is reported as encrypted.
        if (st.encryption_method != ZIP_EM_NONE)
            entry.unreadable = "it is encrypted";
        else if (!zip_compression_method_supported(static_cast<zip_int32_t>(st.comp_method), 0))
            entry.unreadable = "it is packed with method " + std::to_string(st.comp_method);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace vantrel::archivers
