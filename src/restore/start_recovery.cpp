/*
 * Runs the tidying every start needs, in a fixed order under the program lock, and gathers the
 * messages the user is to see. Each step is wrapped so that a DosError becomes a TidyUpFailed
 * message and the later steps still run. A save's commit is finished first, then a restore is
 * recovered, then the marker work kestrun left undone is finished, then the restore recovery runs
 * again, then stray registry work files go, and last a staging folder nothing waits for.
 */
#include "restore/start_recovery.h"

#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "catalogue/slot_commit.h"
#include "platform/beneath.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/mutations.h"
#include "platform/scratch_names.h"
#include "platform/windows_directory.h"
#include "restore/archive_contents.h"
#include "restore/hand_off.h"
#include "restore/restore_commit.h"
#include "restore/restore_record.h"
#include "services/program_lock.h"
#include "services/program_places.h"
#include "services/program_services.h"
#include "services/registry_access.h"

#include <fcntl.h>
#include <unistd.h>

namespace vantrel::restore {

using platform::DosError;
using platform::passOverDosError;

namespace {

using services::inFolder;

// A pending file of a save is whole when it reads back: every entry of an
// archive, a text file to its last line end.
bool pendingWhole(services::ProgramServices& services, const std::string& pending, const std::string& target)
{
    const std::string path = inFolder(services.programDirectory, pending);
    // whole stays false unless the check inside runs to the end, so a read cut off by an error
    // counts as not whole.
    bool whole = false;
    passOverDosError([&] {
        // A .vtz target is checked as an archive through archiveFault; any other target is read as
        // text, which must not be empty and must end in CR LF, so a file cut mid-line reads as not
        // whole.
        if (target.ends_with(".vtz")) {
            whole = !archiveFault(services.files.openForReading(path), {}, true);
            return;
        }
        const std::string text = services.files.readTextFile(path);
        whole = !text.empty() && text.ends_with("\r\n");
    });
    return whole;
}

bool runOnceThere(services::ProgramServices& services)
{
    platform::Registry registry(services.machine.root());
    const platform::HKEY key = services::OpenRegistryKey(registry, platform::HKEY_LOCAL_MACHINE, kRunOnceKey);
    services::RegistryValue value;
    // True only when the key opens, the value reads with result 0 and it holds text; a value of
    // another type counts as absent.
    const bool there = key != platform::kNullKey
                    && services::ReadRegistryValue(registry, key, kRunOnceValue, value) == 0 && value.isText();
    registry.closeKey(key);
    return there;
}

std::string windowsDirectoryOf(services::ProgramServices& services)
{
    return platform::windowsDirectory(services.machine.root());
}

// kestrun's part, when kestrun did not get to do it.
void finishMarker(services::ProgramServices& services, std::vector<services::Message>& told)
{
    const std::string marker = inFolder(services.programDirectory, catalogue::kRestoreMarker);
    bool present = false;
    passOverDosError([&] { present = services.files.exists(marker); });
    // There is nothing to do without a marker, or while the RunOnce value is still there for
    // kestrun to run.
    if (!present || runOnceThere(services))
        return;
    if (wininitNamesStaging(services, windowsDirectoryOf(services))) {
        // The next start has not carried WININIT.INI out: it runs kestrun
        // again once it has.
        passOverDosError([&] { WriteRunOnce(services); });
        told.push_back({services::MessageId::RestoreFinishesAtNextStart, {}});
        return;
    }
    // The staging folder is emptied and removed only when staysOnItsDrive accepts it, while the
    // marker is deleted either way.
    if (platform::staysOnItsDrive(services.machine, catalogue::kStagingFolder)) {
        passOverDosError([&] {
            services.files.deleteFiles(inFolder(catalogue::kStagingFolder, "*.*"), platform::DeleteScope::AllFiles);
        });
        passOverDosError([&] { services.files.removeDirectory(catalogue::kStagingFolder); });
    }
    passOverDosError([&] { services.files.deleteFiles(marker, platform::DeleteScope::AllFiles); });
}

// A staging folder that no restore waits for is what a save or a restore
// cut short left.
void removeIdleStaging(services::ProgramServices& services)
{
    const std::string marker = inFolder(services.programDirectory, catalogue::kRestoreMarker);
    bool waiting = false;
    passOverDosError([&] { waiting = services.files.exists(marker); });
    // Staging is kept while a marker exists or WININIT.INI names it, since a restore still waits
    // for those copies.
    if (waiting || wininitNamesStaging(services, windowsDirectoryOf(services)))
        return;
    bool there = false;
    passOverDosError([&] { there = services.files.isDirectory(catalogue::kStagingFolder); });
    // It must be a folder that stays on its drive before any of its files are deleted.
    if (!there || !platform::staysOnItsDrive(services.machine, catalogue::kStagingFolder))
        return;
    passOverDosError([&] {
        services.files.deleteFiles(inFolder(catalogue::kStagingFolder, "*.*"), platform::DeleteScope::AllFiles);
    });
    passOverDosError([&] { services.files.removeDirectory(catalogue::kStagingFolder); });
}

// A registry write cut short leaves its work file beside the hive.
void removeRegistryScratch(services::ProgramServices& services)
{
    // The hives' work files lie in the machine root, opened here as a folder; if it cannot be
    // opened, this step does nothing.
    const platform::UniqueFd root(::open(services.machine.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return;
    bool removed = false;
    for (const auto& name : platform::namesIn(root.get())) {
        // Only NewFile scratch names with one of the two hive prefixes are touched; the unlink
        // stands first in the ||, so it still runs for every match once removed is already true.
        if (platform::isNewFileScratch(name) && (name.starts_with(".hklm.reg.") || name.starts_with(".hkcu.reg.")))
            removed = platform::mutations::unlinkAt(root.get(), name.c_str(), 0) == 0 || removed;
    }
    // The root is flushed only when at least one work file went.
    if (removed)
        platform::syncFolder(root.get(), services.machine.root().string());
}

} // namespace

std::vector<services::Message> recoverAtStart(services::ProgramServices& services)
{
    std::vector<services::Message> told;
    const services::ProgramLock lock(services, true);
    // When the lock is not held, nothing is done and the list goes back empty.
    if (!lock.held())
        return told;
    const auto add
        = [&](const std::vector<services::Message>& found) { told.insert(told.end(), found.begin(), found.end()); };
    // Each step catches DosError on its own, so one failure becomes a TidyUpFailed message and the
    // remaining steps still run.
    const auto step = [&](const auto& action) {
        try {
            action();
        } catch (const DosError& e) {
            told.push_back({services::MessageId::TidyUpFailed, {e.what()}});
        }
    };
    step([&] {
        // The save's recovery asks pendingWhole, for each pending file, whether it can be kept or
        // the save must be undone.
        add(catalogue::recoverSlotCommit(services, [&](const std::string& pending, const std::string& target) {
            return pendingWhole(services, pending, target);
        }));
    });
    step([&] { add(recoverRestore(services)); });
    step([&] { finishMarker(services, told); });
    // recoverRestore runs a second time so that it sees the state finishMarker has left.
    step([&] { add(recoverRestore(services)); });
    step([&] { removeRegistryScratch(services); });
    step([&] {
        const platform::UniqueFd programFolder = catalogue::openProgramFolder(services);
        // Staging is tidied only when no restore record is there, because a record that is still
        // present may yet need the staged copies.
        if (!RecordFolder(programFolder.get(), services.programDirectory).exists())
            removeIdleStaging(services);
    });
    return told;
}

} // namespace vantrel::restore
