#pragma once

#include "platform/unique_fd.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace vantrel::platform {
class Machine;
}

namespace vantrel::restore {

// The file moves of a restore and of its undoing, by descriptor: a file is
// renamed where it already lies on the right file system, and copied only
// across file systems, into a new file beside its place that is flushed
// before it takes the place.

// An entry of the machine (or of the program folder) opened for changes:
// the folder that holds it, opened beneath its drive's root, and its own
// name there.
struct PlacedEntry {
    platform::UniqueFd folder;
    std::string name;
    std::string shown; // its DOS path, for messages
};

// Raises DosError: for a path off the machine's drives, a drive's root, a
// folder that is missing or leads off its drive.
PlacedEntry placeEntry(const platform::Machine& machine, std::string_view dosPath);
// An entry of a folder already open.
PlacedEntry entryIn(int folder, std::string name, std::string shown);

// What stands at an entry, its link not followed; st_mode 0 when nothing.
struct stat entryStat(const PlacedEntry& entry);
bool entryExists(const PlacedEntry& entry);

// The folders a set of moves changed, each flushed once at the end.
class FolderFlushes {
public:
    void add(int folder);
    // A folder a moved file left: flushed after every folder files went
    // to, so that a power cut between the flushes never finds a file in
    // neither place.
    void addSource(int folder);
    // Flushes each; the first failure raises DosError after the others.
    void flush();

private:
    using Identity = std::pair<dev_t, ino_t>;
    std::set<Identity> seen_;
    std::vector<platform::UniqueFd> folders_;
    std::set<Identity> sourceSeen_;
    std::vector<platform::UniqueFd> sources_;
};

// Keeps what stands at `from` under `to` without taking it away: a second
// link to the same file where both lie on one file system, else a copy
// with its content, attributes, mode and times (flushed). A folder is not
// kept: nothing replaces it. Raises DosError.
enum class Kept { Nothing, File, Folder };
Kept keepAside(const PlacedEntry& from, const PlacedEntry& to, FolderFlushes& flushes);

// Moves the file at `from` over `to`, replacing what stands there: renamed
// where they share a file system, else copied (flushed) and then removed.
// Raises DosError.
void moveOver(const PlacedEntry& from, const PlacedEntry& to, FolderFlushes& flushes);

// Removes the entry when it is there (a file; a folder only when empty).
void removeEntry(const PlacedEntry& entry, FolderFlushes& flushes);

} // namespace vantrel::restore
