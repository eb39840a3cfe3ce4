#pragma once

#include "platform/unique_fd.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrel::platform {
class Machine;
}

namespace vantrel::archivers {

// The open root folder of a drive that files to pack lie on (or of the
// host, for a host path given on the command line): every file is opened
// beneath it, so a link is followed only while it stays on its drive.
struct PackRoot {
    std::shared_ptr<platform::UniqueFd> fd;
    dev_t device = 0;
    ino_t inode = 0;
};

// One file or folder to pack, as the walk found it.
struct PackItem {
    std::size_t root = 0; // in PackList::roots
    std::string relative; // below the root, '/' between components: the stored name
    std::string shown;    // its DOS path, for messages
    bool folder = false;
    std::uint64_t size = 0; // as the walk found it
};

struct PackList {
    std::vector<PackRoot> roots;
    std::vector<PackItem> items;
    // Something matched that is not packed: a link that leads off its drive
    // or nowhere, a FIFO, a device; each is named in a warning.
    bool refused = false;
};

struct ExpansionRules {
    bool recurse = false;     // -r: into folders, folders listed too
    bool systemFiles = false; // -S: hidden and system entries too
};

// Expands zip's file arguments as DOS zip does, walking the folders by
// descriptor beneath each drive's root: DOS paths resolved through the
// machine, wildcards in the last component matched as DOS matches them (a
// wildcard takes files only, unless -r), hidden and system entries found by
// a wildcard or in a folder left out unless -S, a name given whole taken
// whatever its attributes. Folders come before what they hold, each
// folder's entries in byte order. A link is followed only while it stays
// beneath its drive's root; one that leads off it (or nowhere), a FIFO, a
// device or a socket is refused with a warning on `err`, never opened for
// reading. Each argument that matches nothing gets zip's warning.
PackList expandZipArguments(const platform::Machine& machine, const std::vector<std::string>& arguments,
                            ExpansionRules rules, std::ostream& err);

} // namespace vantrel::archivers
