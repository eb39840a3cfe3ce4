/*
 * Names the pending files of a save and puts them in place through an intent record written in the
 * program folder. All folder work goes through a descriptor from openProgramFolder. commitSlot
 * stores the slot and description as notes next to the changes. At a start, recoverSlotCommit
 * finishes or undoes a recorded save, depending on whether its pending files are whole. It then
 * deletes leftover pending and kept files, returns any old names from earlier versions, clears
 * scratch files, and returns the messages to show.
 */
#include "catalogue/slot_commit.h"

#include "catalogue/configuration_slot.h"

#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/mutations.h"
#include "platform/scratch_names.h"
#include "services/messages.h"
#include "services/program_services.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>

namespace vantrel::catalogue {

namespace {

bool present(int dir, const std::string& name)
{
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a symbolic link count as present in itself, even when its target
    // is gone.
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void removeIfThere(int dir, const std::string& name)
{
    // Unlinks only a name that is there, so a missing one is not treated as a failure.
    if (present(dir, name))
        platform::mutations::unlinkAt(dir, name.c_str(), 0);
}

// The slot number a pending name of a save belongs to; 0 for none.
int slotOfPending(std::string_view name)
{
    // Slots run from 1 to 5; for example, "Config3i.new" yields 3.
    for (int n = 1; n <= 5; ++n) {
        if (name == pendingArchive(n) || name == pendingFavoritesArchive(n) || name == pendingManifest(n))
            return n;
    }
    return 0;
}

// What saves of earlier versions left when they were cut short: the old
// archives and manifest under ".old" names. One whose entry is gone goes
// back; any other is no longer needed.
void putBackOldNames(int dir)
{
    for (int n = 1; n <= 5; ++n) {
        const std::pair<std::string, std::string> names[]
            = {{configurationFile(n, ".old"), configurationFile(n, kArchiveSuffix)},
               {configurationFile(n, "f.old"), configurationFile(n, kFavoritesArchiveSuffix)},
               {configurationFile(n, "i.old"), configurationFile(n, kManifestSuffix)}};
        for (const auto& [old, entry] : names) {
            if (!present(dir, old))
                continue;
            // RENAME_NOREPLACE never overwrites an entry; the old copy returns only where its
            // entry is missing.
            if (!present(dir, entry))
                platform::mutations::renameAt(dir, old.c_str(), dir, entry.c_str(), RENAME_NOREPLACE);
            // After a successful rename the old name is already gone; otherwise the stale copy is
            // deleted.
            removeIfThere(dir, old);
        }
    }
}

} // namespace

std::string pendingArchive(int slotNumber) { return configurationFile(slotNumber, ".new"); }
std::string pendingFavoritesArchive(int slotNumber) { return configurationFile(slotNumber, "f.new"); }
std::string pendingManifest(int slotNumber) { return configurationFile(slotNumber, "i.new"); }

platform::UniqueFd openProgramFolder(const services::ProgramServices& services)
{
    // O_PATH opens the folder only as an anchor for the *at calls, not for reading.
    platform::UniqueFd dir(::open(services.programFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        throw platform::DosError::fromHost(errno, services.programDirectory);
    return dir;
}

void commitSlot(services::ProgramServices& services, int slotNumber, const std::string& description,
                const std::vector<platform::IntentChange>& changes)
{
    const platform::UniqueFd dir = openProgramFolder(services);
    platform::IntentRecord record;
    // recoverSlotCommit reads the slot and description notes back for its messages.
    record.notes = {{"operation", "save"}, {"slot", std::to_string(slotNumber)}, {"description", description}};
    record.changes = changes;
    platform::commitIntent(dir.get(), kSaveRecord, std::move(record), services.programDirectory);
}

std::vector<services::Message> recoverSlotCommit(services::ProgramServices& services, const PendingFileCheck& whole)
{
    using services::MessageId;
    std::vector<services::Message> told;
    const platform::UniqueFd dir = openProgramFolder(services);
    const std::string& shown = services.programDirectory;

    std::optional<platform::IntentRecord> record;
    try {
        record = platform::readIntent(dir.get(), kSaveRecord, shown);
    } catch (const platform::DosError&) {
        // A record that cannot be read was never put in place whole: its
        // save changed nothing.
        removeIfThere(dir.get(), std::string(kSaveRecord));
    }
    if (record) {
        bool allWhole = true;
        for (const auto& change : record->changes) {
            // An empty fresh name, meaning the entry is removed, does not count against wholeness.
            // Neither does a pending file that is already gone. Only a present pending file that
            // fails `whole` forces a rollback.
            if (!change.fresh.empty() && present(dir.get(), change.fresh) && !whole(change.fresh, change.target))
                allWhole = false;
        }
        // atoi yields 0 for a slot note that is not a number.
        const int slotNumber = std::atoi(record->note("slot").c_str());
        if (allWhole) {
            platform::rollForward(dir.get(), kSaveRecord, *record, shown);
            told.push_back({MessageId::SaveFinishedAtStart, {std::to_string(slotNumber), record->note("description")}});
        } else {
            platform::rollBack(dir.get(), kSaveRecord, *record, shown);
            told.push_back({MessageId::SaveUndoneAtStart, {std::to_string(slotNumber)}});
        }
    }

    // Pending files without a record: the save stopped before it changed
    // anything of its slot.
    int untouched = 0;
    bool removed = false;
    for (const auto& name : platform::namesIn(dir.get())) {
        const int slotNumber = slotOfPending(name);
        // Matches names such as ".a.vtold": the leading dot plus ".vtold" take 7 characters, so at
        // least one more is needed.
        const bool kept = name.size() > 7 && name.front() == '.' && name.ends_with(".vtold");
        if (slotNumber == 0 && name != kPendingSettings && !kept)
            continue;
        removeIfThere(dir.get(), name);
        removed = true;
        // When several slots left pending files, only the last one seen is reported.
        if (slotNumber != 0)
            untouched = slotNumber;
    }
    putBackOldNames(dir.get());
    if (!platform::removeScratch(dir.get()).empty())
        removed = true;
    // The folder is synced only when this cleanup deleted something.
    if (removed)
        platform::syncFolder(dir.get(), shown);
    // Reported only when no record was handled, since a handled record already produced its own
    // message.
    if (untouched != 0 && !record)
        told.push_back({MessageId::SaveLeftAtStart, {std::to_string(untouched)}});
    return told;
}

} // namespace vantrel::catalogue
