/*
 * Maps DOS paths onto the folders of a hosted machine and keeps the DOS view that a program has of
 * them. resolveParts splits a path into a drive letter and names, folds "." and ".." against the
 * drive's current directory, and matches letter case. place reopens the same names beneath the
 * drive's open root so that the result stays on the drive. The constructor records the machine
 * folder and its ancestors once, and every drive check compares a drive's folder against that set.
 * currentDrive_, driveDirectories_ and hostDirectory_ are the state that changeDirectory,
 * changeDrive and adoptHostDirectory move, and relative paths start from them.
 */
#include "platform/machine.h"

#include "platform/beneath.h"
#include "platform/case_fold.h"
#include "platform/dos_error.h"
#include "platform/host_entry_lookup.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vantrel::platform {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isDirectory(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Both separators split and empty components are dropped, so "\\a\\\\b\\" gives {"a", "b"} and a
// bare separator gives none.
std::vector<std::string_view> splitComponents(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || isSeparator(path[i])) {
            if (i > start)
                parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Characters that no DOS file name can hold. Wildcards pass: a search
// pattern is resolved like a name.
void checkComponent(std::string_view name, std::string_view wholePath)
{
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes below 0x20 and the five reserved marks reject the whole path with BadFileName,
        // naming it in full; bytes from 0x80 up pass.
        if (c < 0x20 || ch == '<' || ch == '>' || ch == '|' || ch == '"' || ch == ':')
            throw DosError(dos_errors::BadFileName, std::string(wholePath));
    }
}

std::string joinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const auto& name : names) {
        if (!joined.empty())
            joined += '/';
        joined += name;
    }
    return joined;
}

// The entry of the open folder `dir` whose name equals `name` but for
// letter case (the smallest such name when there are several).
std::optional<std::string> caseInsensitiveEntry(int dir, std::string_view name)
{
    // `dir` may be an O_PATH descriptor, which cannot be read, so a readable descriptor of the
    // same folder is opened for fdopendir; fdopendir then owns it and closedir closes it.
    const int readable = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return std::nullopt;
    DIR* stream = ::fdopendir(readable);
    if (stream == nullptr) {
        ::close(readable);
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..")
            continue;
        // With "readme.txt" wanted and both "README.TXT" and "ReadMe.txt" present, the byte-wise
        // smaller "README.TXT" wins, whatever order readdir gives.
        if (equalsIgnoreCase(candidate, name) && (!best || candidate < *best))
            best = std::string(candidate);
    }
    ::closedir(stream);
    return best;
}

} // namespace

std::string DrivePlace::folder() const
{
    // For relative "WINDOWS/WIN.INI" the slash is at 7, giving folder "WINDOWS" and name
    // "WIN.INI"; a single name has no slash, so the folder is "" and the name is all of it.
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string DrivePlace::name() const
{
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

Machine::Machine(fs::path root)
    : root_(std::move(root))
{
    // The machine folder and the folders above it: a drive that is one of
    // them would make every host file a file of the machine.
    int fd = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Climbs by opening ".." from each folder. At "/" the parent is the same folder, so the insert
    // finds its pair already present and the loop ends; a failed open or fstat also ends it.
    while (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !machineAndAbove_.emplace(st.st_dev, st.st_ino).second) {
            ::close(fd);
            break;
        }
        const int parent = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
    }
    // When C: is missing, the first drive in letter order becomes current; with no drive at all,
    // the current drive stays 'c'.
    const auto available = drives();
    if (!available.empty() && !hasDrive('c'))
        currentDrive_ = available.front();
}

bool Machine::holdsMachine(int driveFolder) const
{
    struct stat st {};
    // A folder that cannot be examined counts as holding the machine, so the drive is refused
    // rather than allowed.
    if (::fstat(driveFolder, &st) != 0)
        return true;
    return machineAndAbove_.count({st.st_dev, st.st_ino}) != 0;
}

UniqueFd Machine::openDrive(char letter) const
{
    if (isLetter(letter)) {
        // The drive's own link is the machine owner's and is followed; below
        // it nothing leaves the folder.
        UniqueFd fd(::open(driveFolder(letter).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        // A failed open and a drive that holds the machine both fall through to the throw.
        if (fd && !holdsMachine(fd.get()))
            return fd;
    }
    throw DosError(dos_errors::DeviceUnavailable,
                   std::string("drive ") + static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))
                       + ": does not exist");
}

std::vector<std::string> Machine::matchBeneath(int root, std::vector<std::string> names) const
{
    UniqueFd dir(::openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string prefix;
    // Each name is looked up in the folder reached so far. An exact entry keeps its spelling, and
    // only on ENOENT is a case-insensitive entry searched. Any other error, no match, or a folder
    // that cannot be opened stops the walk, and the remaining names are returned as given.
    for (std::size_t i = 0; i < names.size() && dir; ++i) {
        auto& name = names[i];
        struct stat st {};
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                break;
            const auto entry = caseInsensitiveEntry(dir.get(), name);
            if (!entry)
                break;
            name = *entry;
        }
        // The last name may be a file or may not exist yet, so it is matched but never opened as a
        // folder.
        if (i + 1 == names.size())
            break;
        prefix += (prefix.empty() ? "" : "/") + name;
        // The next folder is opened from the drive's root, so a link on the
        // way is followed only while it stays on the drive.
        dir.reset(openBeneath(root, prefix, O_PATH | O_DIRECTORY));
    }
    return names;
}

DrivePlace Machine::place(std::string_view dosPath) const
{
    Resolved r;
    const bool hostPath = !dosPath.empty() && dosPath.front() == '/';
    // Case is not matched here, because matchBeneath does it on open descriptors below the drive
    // root.
    r = resolveParts(dosPath, false);
    if (hostPath || r.drive == kHostDrive) {
        // A host path is given by the system (the program's own folder), not
        // read from a file: its folder is opened as named, and only its last
        // component is resolved beneath it.
        DrivePlace place;
        const fs::path host = r.host;
        const fs::path parent = host.has_filename() ? host.parent_path() : host;
        place.root.reset(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        place.relative = host.has_filename() ? host.filename().string() : std::string();
        // When the parent folder cannot be opened, the place falls back to the host root, with the
        // whole path as the relative part.
        if (!place.root) {
            place.root.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            place.relative = host.relative_path().string();
        }
        place.dos = host.string();
        return place;
    }
    DrivePlace place;
    place.root = openDrive(r.drive);
    const auto names = matchBeneath(place.root.get(), r.names);
    place.relative = joinNames(names);
    place.dos = dosForm(r.drive, names);
    return place;
}

fs::path Machine::driveFolder(char letter) const
{
    const char lower = lowerAscii(letter);
    const fs::path devices = root_ / "dosdevices";
    // Lower case "c:" is tried first. "C:" is used only when "c:" does not exist and "C:" does;
    // otherwise the lower-case path is returned even if it is absent.
    const fs::path usual = devices / std::string {lower, ':'};
    std::error_code ec;
    if (!fs::exists(usual, ec)) {
        const fs::path upper = devices / std::string {static_cast<char>(lower - 'a' + 'A'), ':'};
        if (fs::exists(upper, ec))
            return upper;
    }
    return usual;
}

bool Machine::hasDrive(char letter) const
{
    if (!isLetter(letter))
        return false;
    const UniqueFd fd(::open(driveFolder(letter).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd && !holdsMachine(fd.get());
}

std::vector<char> Machine::drives() const
{
    std::vector<char> result;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        if (hasDrive(letter))
            result.push_back(letter);
    }
    return result;
}

Machine::Resolved Machine::resolveParts(std::string_view dosPath, bool matchCase) const
{
    Resolved r;
    if (!dosPath.empty() && dosPath.front() == '/') {
        // A host path still splits at "\" as well, so a DOS name joined to a
        // program folder outside the machine names a file in it.
        std::string host(dosPath);
        std::replace(host.begin(), host.end(), '\\', '/');
        r.host = fs::path(host).lexically_normal();
        return r;
    }

    std::string_view rest = dosPath;
    r.drive = currentDrive_;
    // A leading letter and colon choose the drive, "d:foo" included; without them the current
    // drive applies, which may be the host drive.
    if (rest.size() >= 2 && rest[1] == ':' && isLetter(rest[0])) {
        r.drive = lowerAscii(rest[0]);
        rest.remove_prefix(2);
    }
    const bool fromRoot = !rest.empty() && isSeparator(rest.front());

    if (r.drive == kHostDrive) {
        // On the host drive, a path with a leading separator starts at "/" and any other starts at
        // hostDirectory_; lexically_normal then folds "." and ".." textually.
        fs::path base = fromRoot ? fs::path("/") : hostDirectory_;
        for (const auto part : splitComponents(rest)) {
            checkComponent(part, dosPath);
            base /= std::string(part);
        }
        r.host = base.lexically_normal();
        return r;
    }

    if (!hasDrive(r.drive))
        throw DosError(dos_errors::DeviceUnavailable,
                       std::string("drive ") + static_cast<char>(r.drive - 'a' + 'A') + ": does not exist");

    // A relative path continues from the drive's current directory. With C:\WINDOWS current,
    // "..\..\TEMP" pops WINDOWS, finds nothing more to pop and gives {"TEMP"}, so ".." stops at
    // the drive root.
    if (!fromRoot)
        r.names = driveDirectories_[static_cast<std::size_t>(r.drive - 'a')];
    for (const auto part : splitComponents(rest)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!r.names.empty())
                r.names.pop_back();
            continue;
        }
        checkComponent(part, dosPath);
        r.names.emplace_back(part);
    }

    r.host = driveFolder(r.drive);
    // Once one name has no entry, nothing below it can exist, so later names are appended as
    // given.
    bool matching = matchCase;
    for (auto& name : r.names) {
        if (matching) {
            if (auto entry = lookUpEntry(r.host, name))
                name = *entry;
            else
                matching = false;
        }
        r.host /= name;
    }
    return r;
}

fs::path Machine::resolve(std::string_view dosPath) const { return resolveParts(dosPath).host; }

std::string Machine::dosForm(char drive, const std::vector<std::string>& names) const
{
    std::string out {static_cast<char>(drive - 'a' + 'A'), ':', '\\'};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += '\\';
        out += names[i];
    }
    return out;
}

std::string Machine::toDosPath(const fs::path& hostPath) const
{
    std::error_code ec;
    // weakly_canonical resolves links in the existing part of the path, so a path reached through
    // a link onto a drive still maps to that drive; on failure the host form is returned.
    const fs::path target = fs::weakly_canonical(hostPath, ec);
    if (ec)
        return hostPath.string();

    char bestDrive = 0;
    std::size_t bestDepth = 0;
    std::vector<std::string> bestNames;
    for (const char drive : drives()) {
        const fs::path folder = fs::canonical(driveFolder(drive), ec);
        if (ec)
            continue;
        const fs::path relative = target.lexically_relative(folder);
        // A path outside the folder yields a relative path beginning with "..". The drive folder
        // itself yields ".", which is dropped below and gives "C:\".
        if (relative.empty() || *relative.begin() == "..")
            continue;
        const auto depth = static_cast<std::size_t>(std::distance(folder.begin(), folder.end()));
        // The drive whose folder is deepest wins, and on equal depth the earlier letter stays.
        // With C: at /m/drive_c and D: at /m/drive_c/data, /m/drive_c/data/x gives D:\x.
        if (bestDrive != 0 && depth <= bestDepth)
            continue;
        bestDrive = drive;
        bestDepth = depth;
        bestNames.clear();
        for (const auto& part : relative) {
            if (part != ".")
                bestNames.push_back(part.string());
        }
    }
    if (bestDrive == 0)
        return hostPath.string();
    return dosForm(bestDrive, bestNames);
}

std::string Machine::currentDirectory() const
{
    if (currentDrive_ == kHostDrive)
        return hostDirectory_.string();
    return currentDirectory(currentDrive_);
}

std::string Machine::currentDirectory(char letter) const
{
    const char drive = lowerAscii(letter);
    // driveDirectories_ starts empty for each letter, so an unchanged drive reports its root,
    // "C:\".
    if (!isLetter(drive))
        throw DosError(dos_errors::DeviceUnavailable, std::string(1, letter));
    return dosForm(drive, driveDirectories_[static_cast<std::size_t>(drive - 'a')]);
}

fs::path Machine::currentHostDirectory() const
{
    if (currentDrive_ == kHostDrive)
        return hostDirectory_;
    // A drive's directory is kept as names, so its host path is found again by resolving the DOS
    // form, which also rechecks the drive.
    return resolve(currentDirectory());
}

void Machine::changeDirectory(std::string_view dosPath)
{
    Resolved r = resolveParts(dosPath);
    // resolveParts throws for a missing drive or a bad name before this check, and only then is a
    // non-folder reported as PathNotFound. The stored names carry the letter case found on disk.
    if (!isDirectory(r.host))
        throw DosError(dos_errors::PathNotFound, std::string(dosPath));
    if (r.drive == kHostDrive)
        hostDirectory_ = r.host;
    else
        driveDirectories_[static_cast<std::size_t>(r.drive - 'a')] = std::move(r.names);
}

void Machine::changeDrive(std::string_view drive)
{
    if (drive.empty())
        return;
    if (drive.front() == '/') {
        currentDrive_ = kHostDrive;
        return;
    }
    // Only the first character counts, so "C", "c:" and "c:\progs" all select drive C without the
    // rest being looked at.
    if (!hasDrive(drive.front()))
        throw DosError(dos_errors::DeviceUnavailable, std::string(drive));
    currentDrive_ = lowerAscii(drive.front());
}

void Machine::adoptHostDirectory(const fs::path& hostDirectory)
{
    const std::string dos = toDosPath(hostDirectory);
    if (!dos.empty() && dos.front() == '/') {
        currentDrive_ = kHostDrive;
        hostDirectory_ = fs::path(dos).lexically_normal();
        return;
    }
    // The directory is changed first, so if it throws, the current drive is left as it was.
    changeDirectory(dos);
    changeDrive(dos);
}

} // namespace vantrel::platform
