#include "archivers/unzip_plan.h"

#include "archivers/entry_attributes.h"
#include "archivers/exit_codes.h"
#include "archivers/scratch_leftovers.h"
#include "archivers/sorted_entries.h"
#include "platform/beneath.h"
#include "platform/case_fold.h"
#include "platform/dos_error.h"
#include "platform/machine.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace vantrel::archivers {

namespace {

std::string joinedDos(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    const char last = folder.back();
    if (last == '\\' || last == '/')
        return folder + name;
    return folder + (folder.front() == '/' ? "/" : "\\") + name;
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// Why a folder of the plan cannot be had: the archive is refused, or the
// entry skipped.
struct Blocked {
    bool refuse = false;
    std::string why;
};

class Planner {
public:
    Planner(const platform::Machine& machine, const std::string& archiveShown, const std::string& exdirDos,
            UnpackRules rules, std::ostream& err)
        : machine_(machine)
        , archiveShown_(archiveShown)
        , exdirDos_(exdirDos)
        , rules_(std::move(rules))
        , err_(err)
        , caseless_(!exdirDos.starts_with('/'))
    {
    }

    UnpackPlan plan(const std::vector<ArchiveEntry>& entries)
    {
        // Every name is checked before anything is planned, let alone placed.
        std::vector<EntryPlace> places;
        places.reserve(entries.size());
        for (const auto& entry : entries) {
            places.push_back(placeOf(entry.names, rules_.junkPaths));
            if (places.back().refusal)
                refuseEntry(entry.names.name, *places.back().refusal);
        }
        if (plan_.code == unzip_exit::Severe || !reachExtractionFolder())
            return std::move(plan_);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const ArchiveEntry& entry = entries[i];
            const EntryPlace& place = places[i];
            const EntryKind kind = entryKind(entry.system, entry.externalAttributes);
            if (kind != EntryKind::FileOrFolder) {
                skip(entry.names.name, kind == EntryKind::Link ? "a link is not made" : "neither a file nor a folder");
                continue;
            }
            if (place.skipped) {
                skip(entry.names.name, *place.skipped);
                continue;
            }
            if (!place.components.empty())
                planEntry(i, entry, place);
        }
        if (plan_.code == unzip_exit::Severe)
            plan_.files.clear();
        return std::move(plan_);
    }

private:
    PlannedFolder& folder(std::size_t index) { return plan_.folders[index]; }

    void refuseEntry(const std::string& name, const std::string& why)
    {
        err_ << "unzip: refusing " << archiveShown_ << ": entry " << name << " would land outside " << exdirDos_ << ": "
             << why << '\n';
        plan_.code = unzip_exit::Severe;
    }

    void skip(const std::string& what, const std::string& why)
    {
        err_ << "unzip: skipped " << what << ": " << why << '\n';
        plan_.code = std::max(plan_.code, unzip_exit::Warning);
    }

    // The folders from the drive's root to the extraction folder: those
    // that are there opened, the others to be made.
    bool reachExtractionFolder()
    {
        platform::DrivePlace place;
        try {
            place = machine_.place(exdirDos_);
        } catch (const platform::DosError& e) {
            err_ << "unzip: cannot reach " << exdirDos_ << ": " << e.description() << '\n';
            plan_.code = unzip_exit::Error;
            return false;
        }
        root_ = std::move(place.root);
        PlannedFolder top;
        top.exists = true;
        top.fd.reset(::openat(root_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<std::string> names;
        for (std::size_t start = 0; start < place.relative.size();) {
            const auto slash = place.relative.find('/', start);
            const auto end = slash == std::string::npos ? place.relative.size() : slash;
            names.push_back(place.relative.substr(start, end - start));
            start = end + 1;
        }
        // The root as the user knows it: "C:\", or the host folder a host path starts in.
        if (place.dos.size() >= 2 && place.dos[1] == ':') {
            top.shown = place.dos.substr(0, 2) + "\\";
        } else {
            std::filesystem::path host(place.dos);
            for (std::size_t k = 0; k < names.size(); ++k)
                host = host.parent_path();
            top.shown = host.string();
        }
        if (!top.fd) {
            err_ << "unzip: cannot reach " << exdirDos_ << ": " << platform::DosError::fromHost(errno, "").cause()
                 << '\n';
            plan_.code = unzip_exit::Error;
            return false;
        }
        plan_.folders.push_back(std::move(top));
        std::size_t at = 0;
        for (const auto& name : names) {
            const auto next = childFolder(at, name);
            if (!next.first) {
                err_ << "unzip: cannot unpack into " << exdirDos_ << ": " << next.second.why << '\n';
                plan_.code = next.second.refuse ? unzip_exit::Severe : unzip_exit::Error;
                return false;
            }
            at = *next.first;
        }
        plan_.extractionFolder = at;
        return true;
    }

    // The path of a folder below the drive's root.
    std::string relativeOf(std::size_t index)
    {
        std::vector<const std::string*> names;
        for (; index != 0; index = folder(index).parent)
            names.push_back(&folder(index).name);
        std::string path;
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            path = joined(path, **name);
        return path;
    }

    void list(PlannedFolder& f)
    {
        if (f.listed)
            return;
        f.listed = true;
        if (!f.exists)
            return;
        for (const auto& name : sortedEntries(f.fd.get())) {
            if (isScratchName(name)) {
                f.holdsScratch = true;
                continue;
            }
            f.exact.insert(name);
            f.folded.try_emplace(platform::foldedKey(name), name); // sorted: the first is the smallest
        }
    }

    // What tells the names of one folder apart.
    std::string keyOf(const std::string& name) const { return caseless_ ? platform::foldedKey(name) : name; }

    // The entry a DOS name names in a folder, as a DOS lookup finds it.
    std::optional<std::string> existing(PlannedFolder& f, const std::string& name)
    {
        list(f);
        if (f.exact.contains(name))
            return name;
        if (!caseless_)
            return std::nullopt;
        const auto found = f.folded.find(platform::foldedKey(name));
        if (found != f.folded.end())
            return found->second;
        return std::nullopt;
    }

    // The folder `name` inside folder `parent`: planned already, there, or
    // to be made.
    std::pair<std::optional<std::size_t>, Blocked> childFolder(std::size_t parent, const std::string& name)
    {
        const std::string key = keyOf(name);
        if (const auto known = folder(parent).children.find(key); known != folder(parent).children.end())
            return {known->second, {}};
        if (folder(parent).files.contains(key))
            return {std::nullopt,
                    {false, "a file of the archive has the name " + joinedDos(folder(parent).shown, name)}};
        PlannedFolder child;
        child.parent = parent;
        child.name = name;
        if (folder(parent).exists) {
            if (const auto there = existing(folder(parent), name)) {
                child.name = *there;
                const std::string shown = joinedDos(folder(parent).shown, child.name);
                struct stat st {};
                if (::fstatat(folder(parent).fd.get(), child.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                    return {std::nullopt, {false, shown + ": " + platform::DosError::fromHost(errno, "").cause()}};
                if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
                    return {std::nullopt, {false, "a file has the name " + shown}};
                // Beneath the root: a link on the way is followed only while it stays on the drive.
                child.fd.reset(
                    platform::openBeneath(root_.get(), joined(relativeOf(parent), child.name), O_RDONLY | O_DIRECTORY));
                if (!child.fd) {
                    switch (errno) {
                    case EXDEV: return {std::nullopt, {true, shown + " is a link that leads off its drive"}};
                    case ELOOP: return {std::nullopt, {true, shown + " is a link that leads round"}};
                    case ENOTDIR: return {std::nullopt, {false, "a file has the name " + shown}};
                    case ENOENT: return {std::nullopt, {false, shown + " is a link that leads nowhere"}};
                    default:
                        return {std::nullopt, {false, shown + ": " + platform::DosError::fromHost(errno, "").cause()}};
                    }
                }
                child.exists = true;
            }
        }
        child.shown = joinedDos(folder(parent).shown, child.name);
        plan_.folders.push_back(std::move(child));
        const std::size_t index = plan_.folders.size() - 1;
        folder(parent).children.emplace(key, index);
        return {index, {}};
    }

    void planEntry(std::size_t entryIndex, const ArchiveEntry& entry, const EntryPlace& place)
    {
        const std::size_t folders = place.folder ? place.components.size() : place.components.size() - 1;
        std::size_t at = plan_.extractionFolder;
        for (std::size_t k = 0; k < folders; ++k) {
            const auto next = childFolder(at, place.components[k]);
            if (!next.first) {
                if (next.second.refuse)
                    refuseEntry(entry.names.name, next.second.why);
                else
                    skip(entry.names.name, next.second.why);
                return;
            }
            at = *next.first;
        }
        if (place.folder) {
            if (at != plan_.extractionFolder) {
                auto& attrs = folder(at).attributes;
                attrs = attrs.value_or(0) | unpackedAttributes(entry.system, entry.externalAttributes, true);
            }
            return;
        }
        planFile(entryIndex, entry, at, place.components.back());
    }

    bool mayReplace(const std::string& shown)
    {
        if (rules_.overwrite == Overwrite::Ask) {
            switch (rules_.ask ? rules_.ask(shown) : ReplaceAnswer::No) {
            case ReplaceAnswer::Yes: return true;
            case ReplaceAnswer::No: return false;
            case ReplaceAnswer::All: rules_.overwrite = Overwrite::Always; break;
            case ReplaceAnswer::None: rules_.overwrite = Overwrite::Never; break;
            }
        }
        return rules_.overwrite == Overwrite::Always;
    }

    void planFile(std::size_t entryIndex, const ArchiveEntry& entry, std::size_t at, const std::string& name)
    {
        PlannedFolder& f = folder(at);
        const std::string key = keyOf(name);
        const unsigned attrs = unpackedAttributes(entry.system, entry.externalAttributes, false);
        if (const auto planned = f.files.find(key); planned != f.files.end()) {
            // An earlier entry gives the same file: the later one replaces
            // what the earlier wrote, as unzip writing them in turn would.
            PlannedFile& file = plan_.files[planned->second];
            if (mayReplace(file.shown)) {
                file.entry = entryIndex;
                file.attributes = attrs;
            }
            return;
        }
        if (f.children.contains(key)) {
            skip(joinedDos(f.shown, name), "a folder of the archive has that name");
            return;
        }
        PlannedFile file;
        file.entry = entryIndex;
        file.folder = at;
        file.name = name;
        file.attributes = attrs;
        if (f.exists) {
            if (const auto there = existing(f, name)) {
                file.name = *there;
                file.shown = joinedDos(f.shown, file.name);
                struct stat st {};
                if (::fstatat(f.fd.get(), file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                    skip(file.shown, "a folder has that name");
                    return;
                }
                if (!mayReplace(file.shown))
                    return;
                file.replace = true;
            }
        }
        // A file that comes there meanwhile is replaced only where every file is.
        file.replace = file.replace || rules_.overwrite == Overwrite::Always;
        file.shown = joinedDos(f.shown, file.name);
        f.files.emplace(key, plan_.files.size());
        plan_.files.push_back(std::move(file));
    }

    const platform::Machine& machine_;
    const std::string& archiveShown_;
    const std::string& exdirDos_;
    UnpackRules rules_;
    std::ostream& err_;
    // Below a DOS path names match without regard to case; below a host
    // path given as such they are taken as they are.
    bool caseless_;
    platform::UniqueFd root_;
    UnpackPlan plan_;
};

} // namespace

UnpackPlan planUnpacking(const platform::Machine& machine, const std::vector<ArchiveEntry>& entries,
                         const std::string& archiveShown, const std::string& exdirDos, UnpackRules rules,
                         std::ostream& err)
{
    return Planner(machine, archiveShown, exdirDos, std::move(rules), err).plan(entries);
}

} // namespace vantrel::archivers
