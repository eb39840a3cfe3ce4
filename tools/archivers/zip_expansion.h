#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel::platform {
class Machine;
}

namespace vantrel::archivers {

// The names that the host zip gets for the files on one drive: it runs with
// the drive's folder as working directory, so the stored names lack the
// drive as on DOS ("WINDOWS/Favorites/Links/x.url").
struct DriveNames {
    std::filesystem::path root;     // a drive's folder, or "/" for host folders
    std::vector<std::string> names; // relative to root, '/' between components

    bool operator==(const DriveNames&) const = default;
};

struct ExpansionRules {
    bool recurse = false;     // -r: into folders, folders listed too
    bool systemFiles = false; // -S: hidden and system entries too
};

// Expands zip's file arguments as DOS zip does: DOS paths resolved through
// the machine, wildcards in the last component matched as DOS matches them
// (a wildcard takes files only, unless -r), hidden and system entries found
// by a wildcard or in a folder left out unless -S. A name that is given
// whole is taken whatever its attributes. The drives come in the order they
// are first named. Each argument that matches nothing, and each name that
// cannot go through zip's name list (a line break), gets zip's warning on
// `err`.
std::vector<DriveNames> expandZipArguments(const platform::Machine& machine, const std::vector<std::string>& arguments,
                                           ExpansionRules rules, std::ostream& err);

} // namespace vantrel::archivers
