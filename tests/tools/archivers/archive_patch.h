#pragma once

#include "archivers/central_directory.h"
#include "kit/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vantrel::testing {

// Changes a few bytes of an archive's records in place, as another archiver
// might have written them: the archive stays whole (no checksum covers these
// bytes). Each function takes the record's name as libzip reads it and
// gives the new value, or nothing to leave it.
inline void patchRecords(const std::filesystem::path& archive,
                         const std::function<void(std::string& bytes, const archivers::RawRecord&)>& patch)
{
    std::string bytes = readBytes(archive);
    for (const auto& record : archivers::readRawDirectory(archive))
        patch(bytes, record);
    writeBytes(archive, bytes);
}

// The DOS attribute byte of the records `attributesOf` names.
inline void setStoredDosAttributes(const std::filesystem::path& archive,
                                   const std::function<std::optional<std::uint8_t>(const std::string&)>& attributesOf)
{
    patchRecords(archive, [&](std::string& bytes, const archivers::RawRecord& record) {
        if (const auto attrs = attributesOf(record.name))
            bytes[record.position + 38] = static_cast<char>(*attrs);
    });
}

// General purpose bit 11 (the name is UTF-8), in the record and the local header.
inline void markUtf8(const std::filesystem::path& archive)
{
    patchRecords(archive, [](std::string& bytes, const archivers::RawRecord& record) {
        bytes[record.position + 9] = static_cast<char>(bytes[record.position + 9] | 0x08);
        bytes[record.localHeader + 7] = static_cast<char>(bytes[record.localHeader + 7] | 0x08);
    });
}

// Whether an archive holds a zip64 end record.
inline bool isZip64(const std::filesystem::path& archive)
{
    return readBytes(archive).find(std::string("PK\x06\x06", 4)) != std::string::npos;
}

} // namespace vantrel::testing
