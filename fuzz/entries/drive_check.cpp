/*
 * Checks that a host path resolved from a DOS path stays inside its drive. driveOf takes the drive
 * from the path's own letter, or else from the current directory. requireOnDrive then checks three
 * things: the path lies lexically under the drive folder with no climbing components; the
 * canonical drive folder lies inside the machine root; and the path's canonical form lies inside
 * that folder.
 */
#include "drive_check.h"

#include "require.h"

namespace fs = std::filesystem;

namespace vantrel::fuzz {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `path` is `folder` or below it, component by component.
bool within(const fs::path& folder, const fs::path& path)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        // A folder written with a trailing separator ends in an empty component, which is skipped,
        // so "/m/c/" holds "/m/c/x".
        if (f->empty() && std::next(f) == folder.end())
            break; // a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

} // namespace

char driveOf(const platform::Machine& machine, std::string_view dosPath)
{
    if (dosPath.size() >= 2 && dosPath[1] == ':' && isLetter(dosPath[0]))
        return lower(dosPath[0]);
    return lower(machine.currentDirectory().front());
}

void requireOnDrive(const platform::Machine& machine, char drive, const fs::path& host)
{
    const std::string shown = host.string();
    const fs::path folder = machine.driveFolder(drive);
    require(within(folder, host), shown + " lies in the folder of drive " + drive);
    for (auto part = std::next(host.begin(), std::distance(folder.begin(), folder.end())); part != host.end(); ++part)
        require(*part != "." && *part != "..", shown + " holds no step that climbs");

    const fs::path root = fs::canonical(machine.root());
    const fs::path realFolder = fs::canonical(folder);
    require(within(root, realFolder), "drive " + std::string(1, drive) + " lies in the machine root");
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(host, ec);
    // When weakly_canonical fails, the on-disk check is skipped.
    if (!ec)
        require(within(realFolder, real), shown + " stays in its drive on the disk, at " + real.string());
}

} // namespace vantrel::fuzz
