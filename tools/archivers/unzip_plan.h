#pragma once

#include "archivers/archive_entries.h"
#include "archivers/archiver_options.h"
#include "platform/unique_fd.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace vantrel::platform {
class Machine;
}

namespace vantrel::archivers {

// unzip's question before it replaces a file.
enum class ReplaceAnswer { Yes, No, All, None };
using ReplaceQuestion = std::function<ReplaceAnswer(const std::string& dosPath)>;

struct UnpackRules {
    Overwrite overwrite = Overwrite::Never;
    bool junkPaths = false;
    ReplaceQuestion ask; // asked with Overwrite::Ask
};

// A folder an archive's entries go into, below the extraction folder's
// drive root: one that is there (opened beneath the root, so a link on the
// way was followed only while it stayed on the drive) or one to make.
struct PlannedFolder {
    std::size_t parent = 0; // the root (index 0) is its own parent
    std::string name;       // in the parent, in the letter case it has or gets
    std::string shown;      // its DOS path
    platform::UniqueFd fd;  // once it exists
    bool exists = false;
    bool holdsScratch = false;          // scratch of a killed run lies in it
    std::optional<unsigned> attributes; // added from the folder's own entry
    // Its entries, read once, by exact and by folded name (the first in byte
    // order), with those the plan puts there.
    bool listed = false;
    std::set<std::string> exact;
    std::map<std::string, std::string> folded;
    std::map<std::string, std::size_t> children; // folded name -> folder
    std::map<std::string, std::size_t> files;    // folded name -> planned file
};

// A file to unpack: entry `entry` of the archive, into entry `name` of a
// folder.
struct PlannedFile {
    std::size_t entry = 0; // in the entries
    std::size_t folder = 0;
    std::string name;
    std::string shown;
    bool replace = false; // an entry of that name is there and gives way
    unsigned attributes = 0;
};

struct UnpackPlan {
    std::vector<PlannedFolder> folders;
    std::vector<PlannedFile> files;
    std::size_t extractionFolder = 0;
    // unzip's exit code so far: 1 when an entry is skipped, 3 when the
    // archive is refused (nothing may then be placed).
    int code = 0;
};

// Decides where every entry goes below the extraction folder `exdirDos`,
// changing nothing: each name is checked as every reader of the archive
// would take it, each existing folder on the way is opened beneath the
// drive's root (a link that leads off the drive refuses the archive), and
// names are matched to the entries there without regard to case, as DOS
// matches them (below a host path given as such, as they are), so an existing "windows\favorites" takes the entries of
// "WINDOWS/Favorites". Existing files are replaced, kept or asked about as
// the rules say; where two entries give one file, the later wins if files
// are replaced, else the first. A refused entry, a skipped one and a
// folder that cannot be reached are told on `err`, one line each.
UnpackPlan planUnpacking(const platform::Machine& machine, const std::vector<ArchiveEntry>& entries,
                         const std::string& archiveShown, const std::string& exdirDos, UnpackRules rules,
                         std::ostream& err);

} // namespace vantrel::archivers
