#pragma once

#include "platform/unique_fd.h"
#include "restore/archive_contents.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace vantrel::cli {

// A zip archive read in memory, never unpacked: what the commands that only
// look use to test and compare what a save packed. Entry names are shown,
// matched by their own name as the restore's unzip -j places them, and never
// made into a path.
class ArchiveReader {
public:
    struct Entry {
        std::string name; // as stored
        std::uint64_t size = 0;
        std::optional<std::time_t> modified;
        bool folder = false;
        bool link = false;
        unsigned dosAttributes = 0; // read-only, hidden, system and archive as saved
    };

    // What became of reading one entry to its end.
    struct Read {
        std::uint64_t bytes = 0;
        std::optional<std::string> fault; // a CRC error, a short read ...; nothing when whole
    };

    // Takes the chunks of an entry as they are unpacked.
    using Sink = std::function<void(std::string_view chunk)>;

    // Reads the archive open for reading on `file`, with its directory
    // checked; nothing with `fault` set when it is no readable zip archive.
    static std::unique_ptr<ArchiveReader> open(platform::UniqueFd file, std::string& fault);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    // The same entries as the restore reads them, with every name a reader
    // might take.
    const std::vector<restore::ArchiveEntry>& directory() const { return directory_; }

    // Unpacks entry `index` to its end through `sink`; every byte the
    // directory promises must come, with a matching CRC.
    Read read(std::size_t index, const Sink& sink = {}) const;

    // The last plain file entry whose own name (after its last "/") is
    // `name`, compared without regard to case; unzip -jo leaves the last
    // of equal names in place.
    std::optional<std::size_t> fileNamed(std::string_view name) const;

private:
    explicit ArchiveReader(zip* archive);

    zip* archive_;
    std::vector<Entry> entries_;
    std::vector<restore::ArchiveEntry> directory_;
};

} // namespace vantrel::cli
