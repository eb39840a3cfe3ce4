/*
 * Copies packaged program files from a host folder into the machine's program folder, and starts
 * the program installed there. installCommand opens that folder beneath drive C:'s root, making it
 * when missing, and takes its folder lock so that no save or restore works there meanwhile. With
 * --if-newer it may stop when the installed stamp is new enough; otherwise it copies each present
 * file of kProgramFiles, then maybe Wininit.exe, and the stamp last, each through installFile.
 * runInstalledProgram replaces this process with the installed program. Any DosError from the
 * helpers becomes one line on `err` and the failure exit code.
 */
#include "machine/install_command.h"

#include "services/program_version.h"
#include "machine/tool_output.h"
#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/folder_lock.h"
#include "platform/hosted_file_system.h"
#include "platform/machine.h"
#include "platform/mutations.h"
#include "platform/process.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;

namespace vantrel::tools {

using services::kVersionFileName;
using services::parseProgramVersion;
using services::ProgramVersion;
using services::readProgramVersion;

namespace {

// Copied in this order. A file that the source folder lacks is skipped, not an error. The version
// stamp is not listed because it is copied apart, after all the others.
constexpr std::array<std::string_view, 6> kProgramFiles = {
    "vantrel", "kestrun", "zip.exe", "unzip.exe", "vantrel.HLP", "Readme.txt",
};

// A stamp is a few lines; anything longer is not one.
constexpr std::size_t kStampLimit = 4096;

// A folder of the machine, opened beneath its drive's root; made (with the
// folders above it) when missing. A folder that leads off the drive through
// a link is refused, never followed.
UniqueFd openMachineFolder(Machine& machine, const std::string& dos)
{
    HostedFileSystem files(machine);
    std::string made;
    // Walks the path one component at a time. For "C:\progs\vantrel1_0": start 3 gives end 8 and
    // made "C:\progs"; then start 9 gives end npos, so made is the whole path and the loop stops.
    std::size_t start = 3; // after "C:\"
    while (start <= dos.size()) {
        const std::size_t end = dos.find('\\', start);
        made = dos.substr(0, end);
        if (!files.isDirectory(made)) {
            try {
                files.makeDirectory(made);
            } catch (const DosError&) {
                // A failed makeDirectory is forgiven when the folder is there after all. Only a
                // name that is still no folder, such as a file or a link off the drive, ends the
                // install.
                if (!files.isDirectory(made))
                    throw DosError(dos_errors::PathFileAccessError,
                                   made + " is no folder on drive C: (a file, or a link that leads off the drive)");
            }
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const DrivePlace place = machine.place(dos);
    // The folders were made by DOS name; the folder is now opened again from the drive's root
    // descriptor. A component that is a link leading off the drive then gives fd < 0 instead of
    // being followed. O_PATH makes the result usable only as an anchor for *at calls.
    const int fd = openBeneath(place.root.get(), place.relative, O_PATH | O_DIRECTORY);
    if (fd < 0)
        throw DosError(dos_errors::PathFileAccessError, dos + " leads off its drive through a link");
    return UniqueFd(fd);
}

// The installed stamp: a plain file of the folder, never a link or a FIFO in
// its place; nothing when there is none or it is no stamp.
std::optional<ProgramVersion> installedVersion(int folder)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO put in the stamp's place. fstat then
    // refuses anything but a regular file, and the fcntl below clears O_NONBLOCK again before
    // reading.
    const UniqueFd fd(openEntry(folder, kVersionFileName, O_RDONLY | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    ::fcntl(fd.get(), F_SETFL, O_RDONLY);
    try {
        // At most kStampLimit bytes are read. A read or parse failure counts as no stamp, which
        // lets the caller install.
        return parseProgramVersion(readWhole(fd.get(), kStampLimit, kVersionFileName));
    } catch (const DosError&) {
        return std::nullopt;
    }
}

bool hasPlainFile(int folder, std::string_view name)
{
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link named like the file count as absent.
    return ::fstatat(folder, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Whether the machine's programs are to be left as they are: they are there,
// and FOLDER's are no newer (or carry no stamp to tell).
bool keepsItsPrograms(const fs::path& folder, int target, std::ostream& out)
{
    if (!hasPlainFile(target, "vantrel"))
        return false;
    const auto offered = readProgramVersion(folder / kVersionFileName);
    const auto installed = installedVersion(target);
    // Installs when the offered stamp exists and the installed one is missing or older. Installed
    // 1.2 against offered 1.3 returns false here. Installed 1.3 against offered 1.2 keeps the
    // programs and reports "newer". With no offered stamp the programs are kept, whatever is
    // installed.
    if (offered && (!installed || *installed < *offered))
        return false;
    if (!offered)
        out << kProgramFolder << " is left as it is: " << folder.string() << " has no version stamp\n";
    else if (*installed == *offered)
        out << kProgramFolder << " is up to date (" << installed->text << ")\n";
    else
        out << kProgramFolder << " holds a newer version (" << installed->text << ") than " << folder.string() << " ("
            << offered->text << ") and is left as it is\n";
    return true;
}

// Copies a host file (the package's own) into the open folder of the
// machine under `name`: made new beside it, flushed and renamed in.
void installFile(const fs::path& source, int folder, const std::string& name, const std::string& shown)
{
    // The same guard against a FIFO as for the stamp. errno comes from open when `in` is empty,
    // else from fstat.
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!in || ::fstat(in.get(), &st) != 0)
        throw DosError::fromHost(errno, source.string());
    if (!S_ISREG(st.st_mode))
        throw DosError(dos_errors::PathFileAccessError, source.string() + " is no plain file");
    ::fcntl(in.get(), F_SETFL, O_RDONLY);
    // The copy is made under another name beside `name`, with the source's permission bits; `name`
    // is replaced only at commit.
    NewFile copy(folder, name, shown, st.st_mode & 07777);
    std::array<char, 1 << 16> buffer {};
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw DosError::fromHost(errno, source.string());
        }
        copy.write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    // The bits are set again on the descriptor, so the copy carries exactly the source's mode
    // whatever the creation step left.
    if (mutations::changeMode(copy.descriptor(), st.st_mode & 07777) != 0)
        throw DosError::fromHost(errno, shown);
    copy.commit(true);
}

bool isPlainHostFile(const fs::path& path)
{
    struct stat st {};
    // stat follows links, unlike hasPlainFile: a host link to a regular file counts as a plain
    // file here.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

int installCommand(const InstallRequest& request, std::ostream& out, std::ostream& err, const fs::path& root)
{
    const fs::path& folder = request.folder;
    try {
        Machine machine(root);
        const UniqueFd target = openMachineFolder(machine, std::string(kProgramFolder));
        // Not under a save or a restore that works with the programs there.
        const std::string lockShown = std::string(kProgramFolder) + '\\' + std::string(kProgramLockFile);
        // Held until the function returns, so every copy below happens under the lock. It fails
        // either as Busy (another holder) or with a host errno.
        const FolderLock lock(target.get(), std::string(kProgramLockFile), lockShown, startLockWait());
        if (!lock.held())
            return fail(err, "cannot install: " + lockShown + ": "
                                 + (lock.outcome() == FolderLock::Outcome::Busy
                                        ? std::string("another Vantrel kept working on the program folder")
                                        : std::string(std::strerror(lock.hostError()))));
        if (request.ifNewer && keepsItsPrograms(folder, target.get(), out))
            return kExitOk;
        // Counts the program files copied. With none, the command fails before Wininit.exe or the
        // stamp are touched.
        int installed = 0;
        for (const auto name : kProgramFiles) {
            const fs::path source = folder / name;
            if (!isPlainHostFile(source))
                continue;
            const std::string shown = std::string(kProgramFolder) + '\\' + std::string(name);
            installFile(source, target.get(), std::string(name), shown);
            out << "installed " << shown << '\n';
            ++installed;
        }
        if (installed == 0)
            return fail(err, "no program files in " + folder.string());
        const fs::path wininit = folder / "Wininit.exe";
        HostedFileSystem files(machine);
        // Wininit.exe goes only into an existing C:\WINDOWS. Without --if-newer it goes only when
        // the machine lacks it. With --if-newer it is always replaced, since reaching here means
        // the programs were not kept.
        if (isPlainHostFile(wininit) && files.isDirectory("C:\\WINDOWS")
            && (request.ifNewer || !files.exists("C:\\WINDOWS\\Wininit.exe"))) {
            const DrivePlace windows = machine.place("C:\\WINDOWS");
            // Opened beneath the drive's root like the program folder, so a C:\WINDOWS that is a
            // link off the drive is refused.
            const UniqueFd windowsFolder(openBeneath(windows.root.get(), windows.relative, O_PATH | O_DIRECTORY));
            if (!windowsFolder)
                throw DosError(dos_errors::PathFileAccessError, "C:\\WINDOWS leads off its drive through a link");
            installFile(wininit, windowsFolder.get(), "Wininit.exe", "C:\\WINDOWS\\Wininit.exe");
            out << "installed C:\\WINDOWS\\Wininit.exe\n";
        }
        // The stamp goes last: an install cut short leaves the old stamp (or
        // none), so the next one with --if-newer copies everything again.
        const fs::path stamp = folder / kVersionFileName;
        if (isPlainHostFile(stamp)) {
            const std::string shown = std::string(kProgramFolder) + '\\' + std::string(kVersionFileName);
            installFile(stamp, target.get(), std::string(kVersionFileName), shown);
            out << "installed " << shown << '\n';
        }
    } catch (const DosError& e) {
        return fail(err, std::string("cannot install: ") + e.what());
    }
    return kExitOk;
}

// Returns only on failure; on success the process becomes the installed program.
int runInstalledProgram(const std::vector<std::string>& arguments, std::ostream& err, const fs::path& root)
{
    const Machine machine(root);
    const std::string dos = std::string(kProgramFolder) + "\\vantrel";
    const auto program = findMachineProgram(machine, dos);
    if (!program)
        return fail(err,
                    "Vantrel is not installed on the machine at " + root.string() + " (no " + dos + " on drive C:)");
    // The program starts in its own folder, so its relative paths resolve there.
    if (::chdir(program->parent_path().c_str()) != 0)
        return fail(err, "cannot enter " + program->parent_path().string() + ": " + std::strerror(errno));
    // argv[0] is the program's host path. `owned` holds the strings, so the pointers in argv stay
    // valid through execv.
    std::vector<std::string> owned {program->string()};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program->c_str(), argv.data());
    // Reached only when execv fails, with errno telling why.
    return fail(err, "cannot start " + program->string() + ": " + std::strerror(errno));
}

} // namespace vantrel::tools
