#include "archivers/zip_expansion.h"

#include "archivers/sorted_entries.h"
#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/file_attributes.h"
#include "platform/machine.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
namespace attributes = vantrel::platform::attributes;

namespace vantrel::archivers {

namespace {

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// Where a host folder lies: the folder of its drive and the path below it.
struct Place {
    fs::path root;
    std::string relative;
};

// "C:\WINDOWS\*.ini" -> "C:\WINDOWS\" and "*.ini"; "C:*.*" -> "C:" and "*.*".
std::pair<std::string, std::string> splitLast(const std::string& dosPath)
{
    const auto sep = dosPath.find_last_of("\\/");
    if (sep != std::string::npos)
        return {dosPath.substr(0, sep + 1), dosPath.substr(sep + 1)};
    if (dosPath.size() >= 2 && dosPath[1] == ':')
        return {dosPath.substr(0, 2), dosPath.substr(2)};
    return {std::string {}, dosPath};
}

class Expansion {
public:
    Expansion(const platform::Machine& machine, ExpansionRules rules, std::ostream& err)
        : machine_(machine)
        , rules_(rules)
        , err_(err)
    {
    }

    void addArgument(const std::string& argument)
    {
        const std::size_t before = count_;
        try {
            const auto [folder, last] = splitLast(argument);
            if (platform::hasWildcards(last))
                addMatches(machine_.resolve(folder), last);
            else
                addNamed(machine_.resolve(argument));
        } catch (const platform::DosError&) {
            // A missing drive or a name no DOS path can hold matches nothing.
        }
        if (count_ == before)
            err_ << "zip warning: name not matched: " << argument << '\n';
    }

    std::vector<DriveNames> result() && { return std::move(drives_); }

private:
    // Paths that the machine resolved lie below a drive's folder as they are;
    // only a host path given as such needs its DOS form looked up.
    Place placeOf(const fs::path& hostFolder) const
    {
        for (const char drive : machine_.drives()) {
            const fs::path driveFolder = machine_.driveFolder(drive);
            const fs::path relative = hostFolder.lexically_relative(driveFolder);
            if (!relative.empty() && *relative.begin() != "..")
                return {driveFolder, relative == "." ? std::string {} : relative.generic_string()};
        }
        const std::string dos = machine_.toDosPath(hostFolder);
        if (dos.empty() || dos.front() == '/')
            return {"/", fs::path(dos).lexically_normal().relative_path().generic_string()};
        std::string relative = dos.substr(3);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        return {machine_.driveFolder(dos.front()), relative};
    }

    void addMatches(const fs::path& folder, const std::string& pattern)
    {
        const Place place = placeOf(folder);
        for (const auto& name : sortedEntries(folder)) {
            if (!platform::matchesDosPattern(name, pattern))
                continue;
            const auto attrs = admitted(folder / name);
            if (!attrs)
                continue;
            if ((*attrs & attributes::Directory) == 0)
                add(place, name, folder / name);
            else if (rules_.recurse)
                addFolder(place, name, folder / name);
        }
    }

    void addNamed(fs::path host)
    {
        if (!host.has_filename())
            host = host.parent_path();
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0)
            return;
        const Place own = placeOf(host);
        if (S_ISDIR(st.st_mode) && own.relative.empty()) {
            // A drive's root: there is no folder entry, only what it holds.
            if (rules_.recurse)
                addContents(own, host);
            return;
        }
        const Place parent = placeOf(host.parent_path());
        const std::string name = host.filename().string();
        if (S_ISDIR(st.st_mode) && rules_.recurse)
            addFolder(parent, name, host);
        else
            add(parent, name, host);
    }

    void addFolder(const Place& place, const std::string& name, const fs::path& host)
    {
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0)
            return;
        // A link back up the tree would lead round for ever.
        const std::pair key {st.st_dev, st.st_ino};
        if (!open_.insert(key).second)
            return;
        add(place, name, host);
        addContents({place.root, joined(place.relative, name)}, host);
        open_.erase(key);
    }

    void addContents(const Place& place, const fs::path& folder)
    {
        for (const auto& name : sortedEntries(folder)) {
            const auto attrs = admitted(folder / name);
            if (!attrs)
                continue;
            if (*attrs & attributes::Directory)
                addFolder(place, name, folder / name);
            else
                add(place, name, folder / name);
        }
    }

    // The attributes of an entry that a search may take; none for a hidden
    // or system one without -S, or for a dangling link.
    std::optional<unsigned> admitted(const fs::path& host) const
    {
        try {
            const unsigned attrs = platform::readHostAttributes(host);
            if (!rules_.systemFiles && (attrs & (attributes::Hidden | attributes::System)) != 0)
                return std::nullopt;
            return attrs;
        } catch (const platform::DosError&) {
            return std::nullopt;
        }
    }

    void add(const Place& place, const std::string& name, const fs::path& host)
    {
        ++count_;
        const std::string relative = joined(place.relative, name);
        // zip reads its name list line by line and drops a trailing CR.
        if (relative.find_first_of("\r\n") != std::string::npos) {
            err_ << "zip warning: name with a line break left out: " << host.string() << '\n';
            return;
        }
        auto drive = std::find_if(drives_.begin(), drives_.end(),
                                  [&](const DriveNames& d) { return d.root == place.root; });
        if (drive == drives_.end())
            drive = drives_.insert(drives_.end(), DriveNames {place.root, {}});
        if (seen_.insert({place.root, relative}).second)
            drive->names.push_back(relative);
    }

    const platform::Machine& machine_;
    ExpansionRules rules_;
    std::ostream& err_;
    std::vector<DriveNames> drives_;
    std::set<std::pair<dev_t, ino_t>> open_;
    std::set<std::pair<fs::path, std::string>> seen_;
    std::size_t count_ = 0;
};

} // namespace

std::vector<DriveNames> expandZipArguments(const platform::Machine& machine, const std::vector<std::string>& arguments,
                                           ExpansionRules rules, std::ostream& err)
{
    Expansion expansion(machine, rules, err);
    for (const auto& argument : arguments)
        expansion.addArgument(argument);
    return std::move(expansion).result();
}

} // namespace vantrel::archivers
