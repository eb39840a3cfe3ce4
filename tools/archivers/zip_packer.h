#pragma once

#include "archivers/zip_expansion.h"

#include <ostream>
#include <string>

namespace vantrel::archivers {

struct PackOptions {
    bool update = false;      // -u: only files newer than their entry, and new ones
    bool junkPaths = false;   // -j: the last component only, no folders
    bool archiveTime = false; // -o: the archive gets its newest entry's time
    bool quiet = false;       // -q
};

// Where the archive goes: the entry `name` of the open folder `folder`, which
// may hold the archive as it was (opened beneath `root` at `relative`, so a
// link in its place is followed only while it stays on its drive).
struct ArchivePlace {
    int root = -1;
    std::string relative;
    int folder = -1;
    std::string name;
    std::string shown; // as the command line named it
};

// Packs the files and folders of `list` into the archive with libzip, as
// Info-ZIP's zip adds to an archive: new names are added, names the archive
// has are replaced (with -u only by newer files), everything else it holds
// is kept as it is. The files are deflated on every processor, each worker
// into private archives of its own; the archive then takes their
// compressed data as it is. Files whose bytes do not pack are stored, read
// once by the archive itself. Stored names lack the drive, names beyond ASCII
// are marked as UTF-8, the external attributes carry the Unix mode and the
// DOS attributes, and zip64 records are written where sizes or offsets need
// them. The new archive is written beside the old one, flushed, and takes
// its place only when it is whole. Info-ZIP's exit code.
int packArchive(const PackList& list, const ArchivePlace& archive, const PackOptions& options, std::ostream& out,
                std::ostream& err);

} // namespace vantrel::archivers
