#include "finaliser/finalize_restore.h"

#include "platform/beneath.h"
#include "platform/case_fold.h"
#include "platform/confinement.h"
#include "platform/directory_search.h"
#include "platform/file_system.h"
#include "platform/folder_lock.h"
#include "platform/machine.h"
#include "platform/windows_directory.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <string>

namespace vantrel::finaliser {

namespace {

// The program folder's lock file, as every Vantrel program takes it.
constexpr std::string_view kLockFile = platform::kProgramLockFile;

// One step of the cleanup; false when it failed, which the caller may
// ignore.
template <class Step> bool attempt(Step&& step)
{
    try {
        step();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The folder that holds `dosPath`, flushed, so that what was removed from
// it stays removed.
void flushFolderOf(const platform::Machine& machine, std::string_view dosPath)
{
    const platform::DrivePlace place = machine.place(dosPath);
    const platform::UniqueFd folder(platform::openBeneath(place.root.get(), place.folder(), O_RDONLY | O_DIRECTORY));
    if (folder)
        platform::syncFolder(folder.get(), place.dos);
}

// Whether WININIT.INI in the machine's Windows directory has an entry whose
// copy lies in the staging folder.
bool wininitNamesStaging(platform::FileSystem& files, const platform::Machine& machine)
{
    std::string text;
    attempt([&] { text = files.readTextFile(platform::windowsDirectory(machine.root()) + "\\WININIT.INI"); });
    return platform::lowerCase(text).find(std::string(services::kStagingFolderLowerCase) + "\\") != std::string::npos;
}

} // namespace

Finalized FinalizeRestore(platform::FileSystem& files, platform::DirectorySearch& search,
                          const platform::Machine& machine, std::string_view programDirectory,
                          const std::function<void()>& showNotice, std::ostream& log)
{
    // Without the program directory current, the search below would look in
    // whatever directory the program started in, and a marker there is not
    // ours: count it as absent.
    if (!attempt([&] {
            files.changeDirectory(programDirectory);
            files.changeDrive(programDirectory);
        }))
        return Finalized::NoMarker;

    bool found = false;
    attempt([&] { found = search.findFirst(kRestoreMarker, platform::SearchFilter::PlainFilesOnly) != nullptr; });
    if (!found)
        return Finalized::NoMarker;

    // Staged copies that WININIT.INI still names are the next start's to
    // move: the cleanup waits until Wininit.exe has carried them out.
    if (wininitNamesStaging(files, machine)) {
        log << "kestrun: WININIT.INI still names files in " << services::kStagingFolderLowerCase
            << "; the restore is finished at a later start\n";
        return Finalized::Waiting;
    }
    std::optional<platform::FolderLock> lock;
    attempt([&] { lock.emplace(machine.resolve(programDirectory) / kLockFile); });
    if (!lock || !lock->held()) {
        log << "kestrun: another Vantrel works in " << programDirectory << "; the restore is finished later\n";
        return Finalized::Waiting;
    }

    // A marker that stays brings the notice back at the next start, which
    // does no harm; the cleanup goes on regardless.
    attempt([&] { files.deleteFiles(kRestoreMarker); });
    showNotice();
    // Emptying a folder that lies elsewhere would delete files that are not
    // the restore's; leave it, and what is in it, alone.
    // kestrun writes the drive letter small, as its log has always shown it.
    const std::string staging(services::kStagingFolderLowerCase);
    if (!platform::staysOnItsDrive(machine, staging)) {
        log << "kestrun: " << staging << " leads outside drive C:; it is neither emptied nor removed\n";
        attempt([&] { flushFolderOf(machine, std::string(programDirectory) + "\\" + std::string(kRestoreMarker)); });
        return Finalized::NoticeShown;
    }
    attempt([&] { files.deleteFiles(staging + "\\*.*", platform::DeleteScope::AllFiles); });
    attempt([&] { files.removeDirectory(staging); });
    attempt([&] { flushFolderOf(machine, staging); });
    attempt([&] { flushFolderOf(machine, std::string(programDirectory) + "\\" + std::string(kRestoreMarker)); });
    return Finalized::NoticeShown;
}

} // namespace vantrel::finaliser
