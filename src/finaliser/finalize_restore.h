#pragma once

#include "services/program_places.h"

#include <functional>
#include <ostream>
#include <string_view>

namespace vantrel::platform {
class DirectorySearch;
class FileSystem;
class Machine;
} // namespace vantrel::platform

namespace vantrel::finaliser {

// What vantrel leaves behind for the start after a restore: the marker in
// the program directory, and the folder it staged the restored files in.
using services::kRestoreMarker;
using services::kStagingFolder;

enum class Finalized {
    // No restore to finish: the program ends at once and shows nothing.
    NoMarker,
    // The marker was there: the notice is up and is to stay for a while.
    NoticeShown,
    // The marker is there, but WININIT.INI still has entries whose copies
    // lie in the staging folder (Wininit.exe was cut short), or another
    // Vantrel works in the program folder: nothing is touched and nothing
    // shown; a later start finishes the restore.
    Waiting,
};

// Cleans up after a restore: makes the program directory current, looks
// there for a plain (neither hidden nor system) marker, deletes it, shows
// the notice through `showNotice`, empties the staging folder (every file,
// whatever its attributes; subfolders stay) and removes it. A failing step
// is skipped and the next one runs, without a word, since nobody is there
// to read it at start-up.
//
// A staging folder that leads out of drive C: on `machine` (a link, or a
// parent that is one) is not the restore's: it is neither emptied nor
// removed, and one line on `log` says so (the next start's log).
//
// It holds the program folder's lock while it works, and what it removed is
// flushed: the folder of the staging folder, then the program folder.
Finalized FinalizeRestore(platform::FileSystem& files, platform::DirectorySearch& search,
                          const platform::Machine& machine, std::string_view programDirectory,
                          const std::function<void()>& showNotice, std::ostream& log);

} // namespace vantrel::finaliser
