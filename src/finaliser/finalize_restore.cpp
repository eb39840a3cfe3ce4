#include "finaliser/finalize_restore.h"

#include "platform/confinement.h"
#include "platform/directory_search.h"
#include "platform/file_system.h"

#include <exception>
#include <string>

namespace vantrel::finaliser {

namespace {

// One step of the cleanup; false when it failed, which the caller may
// ignore.
template <class Step>
bool attempt(Step&& step)
{
    try {
        step();
        return true;
    } catch (const std::exception&) {
        return false;
    }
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

    // A marker that stays brings the notice back at the next start, which
    // does no harm; the cleanup goes on regardless.
    attempt([&] { files.deleteFiles(kRestoreMarker); });
    showNotice();
    // Emptying a folder that lies elsewhere would delete files that are not
    // the restore's; leave it, and what is in it, alone.
    // kestrun writes the drive letter small, as its log has always shown it.
    std::string staging(kStagingFolder);
    staging.front() = 'c';
    if (!platform::staysOnItsDrive(machine, staging)) {
        log << "kestrun: " << staging << " leads outside drive C:; it is neither emptied nor removed\n";
        return Finalized::NoticeShown;
    }
    attempt([&] { files.deleteFiles(staging + "\\*.*", platform::DeleteScope::AllFiles); });
    attempt([&] { files.removeDirectory(staging); });
    return Finalized::NoticeShown;
}

} // namespace vantrel::finaliser
