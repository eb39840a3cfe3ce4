/*
 * Turns zip's file arguments into the list of files and folders to pack. Each argument is split at
 * its last separator, and the folder part is resolved to a root and a path below it. The last part
 * is then matched as a DOS wildcard, or the path is taken as named, and folders are walked depth
 * first with -r. Roots are opened once and shared by device and inode, so each item keeps a root
 * index and a relative path. matched_ is raised by adds and refusals alike, and it decides whether
 * an argument gets the "name not matched" warning.
 */
#include "archivers/zip_expansion.h"

#include "archivers/sorted_entries.h"
#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/file_attributes.h"
#include "platform/machine.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
namespace attributes = vantrel::platform::attributes;

namespace vantrel::archivers {

namespace {

std::string joined(const std::string& folder, const std::string& name)
{
    // An empty relative path is the root itself, so a name directly below it gets no leading
    // slash.
    return folder.empty() ? name : folder + "/" + name;
}

std::string joinedDos(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // The shown path keeps its own style: "C:\WINDOWS" gives "C:\WINDOWS\WIN.INI", "C:" gives
    // "C:WIN.INI" with no separator added, and a host path "/tmp" gives "/tmp/WIN.INI".
    const char last = folder.back();
    if (last == '\\' || last == '/' || last == ':')
        return folder + name;
    return folder + (folder.front() == '/' ? "/" : "\\") + name;
}

// "C:\WINDOWS\*.ini" -> "C:\WINDOWS\" and "*.ini"; "C:*.*" -> "C:" and "*.*".
std::pair<std::string, std::string> splitLast(const std::string& dosPath)
{
    const auto sep = dosPath.find_last_of("\\/");
    if (sep != std::string::npos)
        return {dosPath.substr(0, sep + 1), dosPath.substr(sep + 1)};
    // The drive prefix is split off only when there is no separator; a bare "*.TXT" leaves the
    // folder empty, which addArgument walks as ".".
    if (dosPath.size() >= 2 && dosPath[1] == ':')
        return {dosPath.substr(0, 2), dosPath.substr(2)};
    return {std::string {}, dosPath};
}

// A place to walk from: a root and a path below it.
struct Start {
    std::size_t root = 0;
    std::string relative;
    std::string shown;
};

// What an entry turned out to be when it was opened (O_PATH, a link
// followed only while it stays beneath the root).
struct Found {
    platform::UniqueFd fd;
    struct stat st {};
    std::optional<std::string> refusal;
    bool missing = false; // nothing of that name (a dangling link is refused instead)
};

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
        // Any match or refusal after this point silences the warning below; a DosError leaves the
        // count unchanged, so the argument is warned of.
        const std::size_t before = matched_;
        try {
            const auto [folder, last] = splitLast(argument);
            if (platform::hasWildcards(last)) {
                if (const auto start = startAt(folder.empty() ? "." : folder))
                    addMatches(*start, last);
            } else if (const auto start = startAt(argument)) {
                addNamed(*start);
            }
        } catch (const platform::DosError&) {
            // A missing drive or a name no DOS path can hold matches nothing.
        }
        if (matched_ == before)
            err_ << "zip warning: name not matched: " << argument << '\n';
    }

    // Callable only on an rvalue, so the list is moved out once, after the last argument; refused_
    // is copied in because any argument may have set it.
    PackList result() &&
    {
        list_.refused = refused_;
        return std::move(list_);
    }

private:
    std::optional<Start> startAt(const std::string& path)
    {
        platform::UniqueFd root;
        Start start;
        // A leading slash marks a host path, which is walked from the host's own root and not
        // through a drive.
        if (!path.empty() && path.front() == '/') {
            // A host path given on the command line is taken as it is.
            root.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            // The path is normalised lexically and made relative, with trailing slashes stripped:
            // "/home//x/./y/" gives "home/x/y".
            start.relative = fs::path(path).lexically_normal().relative_path().generic_string();
            while (!start.relative.empty() && start.relative.back() == '/')
                start.relative.pop_back();
            start.shown = path;
        } else {
            platform::DrivePlace place = machine_.place(path);
            root = std::move(place.root);
            start.relative = place.relative;
            start.shown = place.dos;
        }
        struct stat st {};
        // A root that did not open, or cannot be statted, leaves the argument unmatched.
        if (!root || ::fstat(root.get(), &st) != 0)
            return std::nullopt;
        start.root = rootIndex(std::move(root), st);
        return start;
    }

    std::size_t rootIndex(platform::UniqueFd fd, const struct stat& st)
    {
        // A second argument on the same drive finds that drive's root here and reuses it, and the
        // descriptor just opened is dropped.
        for (std::size_t i = 0; i < list_.roots.size(); ++i) {
            if (list_.roots[i].device == st.st_dev && list_.roots[i].inode == st.st_ino)
                return i;
        }
        list_.roots.push_back({std::make_shared<platform::UniqueFd>(std::move(fd)), st.st_dev, st.st_ino});
        return list_.roots.size() - 1;
    }

    int rootFd(std::size_t root) const { return list_.roots[root].fd->get(); }

    // Opens `relative` as it is in the folder `dir` (one that the walk opened), or
    // beneath the root where it is a link.
    Found open(std::size_t root, int dir, const std::string& name, const std::string& relative)
    {
        Found found;
        // With a folder descriptor, the entry is first statted without following it. A plain entry
        // is then opened in that folder, while a link is resolved again from the root along the
        // whole relative path. With dir < 0, for a name given whole, the entry is always resolved
        // from the root.
        bool link = true;
        if (dir >= 0) {
            struct stat own {};
            // An entry that vanished after the listing gives an empty Found, neither refused nor
            // missing, so the caller skips it without a word.
            if (::fstatat(dir, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
                return found;
            link = S_ISLNK(own.st_mode);
        }
        found.fd.reset(link ? platform::openBeneath(rootFd(root), relative, O_PATH)
                            : platform::openEntry(dir, name, O_PATH));
        if (!found.fd) {
            switch (errno) {
            case EXDEV: found.refusal = "is a link that leads off its drive"; break;
            case ENOENT:
                // ENOENT means plain absence for a named path or a non-link; for a link found in a
                // listing, it means the target is gone, and that is refused.
                found.missing = dir < 0 || !link;
                if (!found.missing)
                    found.refusal = "is a link that leads nowhere";
                break;
            case ELOOP: found.refusal = "is a link that leads round"; break;
            default: found.refusal = "cannot be opened: " + platform::DosError::fromHost(errno, "").cause(); break;
            }
            return found;
        }
        // Only plain files and folders pass; anything else is refused and its descriptor closed.
        if (::fstat(found.fd.get(), &found.st) != 0 || !(S_ISREG(found.st.st_mode) || S_ISDIR(found.st.st_mode))) {
            found.refusal = "is neither a file nor a folder";
            found.fd.reset();
        }
        return found;
    }

    // Whether a search may take the entry: not a hidden or system one without -S.
    bool admitted(const Found& found, const std::string& name, const std::string& shown) const
    {
        // Without -S, attributes are read from the descriptor, and an entry whose attributes
        // cannot be read is left out without a warning.
        if (rules_.systemFiles)
            return true;
        try {
            const unsigned attrs = platform::readDescriptorAttributes(found.fd.get(), name, shown);
            return (attrs & (attributes::Hidden | attributes::System)) == 0;
        } catch (const platform::DosError&) {
            return false;
        }
    }

    void refuse(const std::string& shown, const std::string& why)
    {
        // A refusal counts as a match, so the argument gets only the refusal's warning, not "name
        // not matched" as well.
        ++matched_;
        refused_ = true;
        err_ << "zip warning: not packed: " << shown << ' ' << why << '\n';
    }

    void addMatches(const Start& start, const std::string& pattern)
    {
        // A folder part that does not open leaves the argument unmatched.
        const platform::UniqueFd dir(platform::openBeneath(rootFd(start.root), start.relative, O_PATH | O_DIRECTORY));
        if (!dir)
            return;
        for (const auto& name : sortedEntries(dir.get())) {
            if (!platform::matchesDosPattern(name, pattern))
                continue;
            const std::string relative = joined(start.relative, name);
            const std::string shown = joinedDos(start.shown, name);
            Found found = open(start.root, dir.get(), name, relative);
            if (found.refusal) {
                refuse(shown, *found.refusal);
                continue;
            }
            if (!found.fd || !admitted(found, name, shown))
                continue;
            // A wildcard takes a folder only with -r, together with its contents. Without -r a
            // matched folder is skipped and does not count as a match.
            if (S_ISREG(found.st.st_mode))
                add(start.root, relative, shown, false, found.st.st_size);
            else if (rules_.recurse)
                addFolder(start.root, relative, shown, found);
        }
    }

    void addNamed(const Start& start)
    {
        if (start.relative.empty()) {
            // A drive's root: there is no folder entry, only what it holds.
            if (rules_.recurse) {
                Found root;
                root.fd.reset(::openat(rootFd(start.root), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (root.fd && ::fstat(root.fd.get(), &root.st) == 0)
                    addContents(start.root, start.relative, start.shown, root);
            }
            // Without -r a drive's root adds nothing, so the argument is warned of as not matched.
            return;
        }
        Found found = open(start.root, -1, {}, start.relative);
        if (found.refusal)
            refuse(start.shown, *found.refusal);
        if (!found.fd)
            return;
        // A folder named whole without -r becomes one folder item with nothing below it.
        if (S_ISDIR(found.st.st_mode) && rules_.recurse)
            addFolder(start.root, start.relative, start.shown, found);
        else
            add(start.root, start.relative, start.shown, S_ISDIR(found.st.st_mode), found.st.st_size);
    }

    void addFolder(std::size_t root, const std::string& relative, const std::string& shown, const Found& folder)
    {
        // A link back up the tree would lead round for ever.
        const std::pair key {folder.st.st_dev, folder.st.st_ino};
        // open_ holds only the folders on the current path, each erased after its walk, so a
        // folder reached again through another path is walked again under that path's names.
        if (!open_.insert(key).second)
            return;
        // The folder is added before its contents, so the list has each folder ahead of what it
        // holds.
        add(root, relative, shown, true);
        addContents(root, relative, shown, folder);
        open_.erase(key);
    }

    void addContents(std::size_t root, const std::string& relative, const std::string& shown, const Found& folder)
    {
        for (const auto& name : sortedEntries(folder.fd.get())) {
            const std::string inner = joined(relative, name);
            const std::string innerShown = joinedDos(shown, name);
            Found found = open(root, folder.fd.get(), name, inner);
            if (found.refusal) {
                refuse(innerShown, *found.refusal);
                continue;
            }
            if (!found.fd || !admitted(found, name, innerShown))
                continue;
            if (S_ISDIR(found.st.st_mode))
                addFolder(root, inner, innerShown, found);
            else
                add(root, inner, innerShown, false, found.st.st_size);
        }
    }

    void add(std::size_t root, const std::string& relative, const std::string& shown, bool folder, off_t size = 0)
    {
        ++matched_;
        // matched_ grows even for a repeat, so naming a file twice adds no warning, while seen_
        // keeps one item per root and relative path.
        if (seen_.insert({root, relative}).second)
            list_.items.push_back({root, relative, shown, folder, folder ? 0 : static_cast<std::uint64_t>(size)});
    }

    const platform::Machine& machine_;
    ExpansionRules rules_;
    std::ostream& err_;
    PackList list_;
    bool refused_ = false;
    std::set<std::pair<dev_t, ino_t>> open_;
    std::set<std::pair<std::size_t, std::string>> seen_;
    std::size_t matched_ = 0;
};

} // namespace

PackList expandZipArguments(const platform::Machine& machine, const std::vector<std::string>& arguments,
                            ExpansionRules rules, std::ostream& err)
{
    Expansion expansion(machine, rules, err);
    for (const auto& argument : arguments)
        expansion.addArgument(argument);
    return std::move(expansion).result();
}

} // namespace vantrel::archivers
