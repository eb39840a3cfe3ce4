/*
 * Carries a restore or an undo through a record folder in the program directory, so that a crash
 * at any point can be finished or undone at the next start. RestoreCommit::prepare keeps aside
 * every target but new folders, and WININIT.INI, under numbered names. It notes the marker and the
 * RunOnce value, then writes the record as Prepared. favoritesPlaced, place, remove, flushPlaced
 * and handedOver move the record on to Placing and HandedOver. recoverRestore keeps a handed-over
 * record as the undo point, rolls an unfinished one forward when its staged copies are there, and
 * otherwise rolls it back from the kept files.
 */
#include "restore/restore_commit.h"

#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "catalogue/slot_commit.h"
#include "platform/beneath.h"
#include "platform/case_fold.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "platform/mutations.h"
#include "platform/scratch_names.h"
#include "restore/hand_off.h"
#include "services/program_places.h"
#include "services/program_services.h"
#include "services/registry_access.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace vantrel::restore {

using platform::DosError;
using platform::passOverDosError;

namespace {

using services::CR;

using services::inFolder;

using platform::lowerCase;

// The kept name of a place where a folder stood: no file has it.
constexpr std::string_view kFolderStood = ":folder";

// Zero-pads to four digits after an F: 7 gives "F0007", and 12345 gives "F12345".
std::string keptName(std::size_t index)
{
    std::string digits = std::to_string(index);
    return "F" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

// kestrun's RunOnce value as it stands; nothing when there is none.
std::optional<std::string> runOnceValue(services::ProgramServices& services)
{
    // Uses a registry of its own over the machine root. Only a text value counts, so a missing
    // key, a missing value or a value of another type all give nothing.
    platform::Registry registry(services.machine.root());
    const platform::HKEY key = services::OpenRegistryKey(registry, platform::HKEY_LOCAL_MACHINE, kRunOnceKey);
    std::optional<std::string> text;
    services::RegistryValue value;
    if (key != platform::kNullKey && services::ReadRegistryValue(registry, key, kRunOnceValue, value) == 0
        && value.isText())
        text = services::textWithoutNul(value);
    registry.closeKey(key);
    return text;
}

// Puts the value back as text, or deletes just the value when there was none before.
void setRunOnce(services::ProgramServices& services, const std::optional<std::string>& text)
{
    if (text) {
        services::CreateRegistryKey(services.registry, kRunOnceKey, platform::HKEY_LOCAL_MACHINE);
        services::SetLocalMachineValue(services.registry, kRunOnceKey, kRunOnceValue, services::RegistryValue(*text),
                                       services::kTypeText);
        return;
    }
    platform::Registry registry(services.machine.root());
    const platform::HKEY key = services::OpenRegistryKey(registry, platform::HKEY_LOCAL_MACHINE, kRunOnceKey);
    if (key != platform::kNullKey)
        registry.deleteValue(key, kRunOnceValue);
    registry.closeKey(key);
}

std::string markerPath(const services::ProgramServices& services)
{
    return inFolder(services.programDirectory, catalogue::kRestoreMarker);
}

bool markerPresent(services::ProgramServices& services)
{
    // Any DosError while looking counts as no marker.
    bool present = false;
    passOverDosError([&] { present = services.files.exists(markerPath(services)); });
    return present;
}

void writeMarker(services::ProgramServices& services)
{
    auto marker = services.files.openTextFile(markerPath(services), platform::OpenMode::Output);
    marker->writeLine("Restore=1");
    marker->close();
}

std::string wininitPath(std::string_view windowsDirectory) { return inFolder(windowsDirectory, kWininitFile); }

// What an undo removes: a file, or a folder once it is empty.
void removeTarget(const PlacedEntry& target, FolderFlushes& flushes)
{
    // Unlike removeEntry, a folder that cannot be removed is passed over instead of throwing.
    const struct stat st = entryStat(target);
    if (st.st_mode == 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (platform::mutations::unlinkAt(target.folder.get(), target.name.c_str(), AT_REMOVEDIR) == 0)
            flushes.add(target.folder.get());
        return; // a folder that holds something stays
    }
    removeEntry(target, flushes);
}

bool stagingUsable(const services::ProgramServices& services)
{
    return platform::staysOnItsDrive(services.machine, catalogue::kStagingFolder);
}

// Empties and removes the staging folder, every file whatever its
// attributes, as kestrun does after a restart.
void clearStaging(services::ProgramServices& services)
{
    // Nothing happens when the staging path leaves its drive or is not a folder.
    if (!stagingUsable(services) || !services.files.isDirectory(catalogue::kStagingFolder))
        return;
    passOverDosError([&] {
        services.files.deleteFiles(inFolder(catalogue::kStagingFolder, "*.*"), platform::DeleteScope::AllFiles);
    });
    // The scratch files and then the folder itself are removed through descriptors. removeEntry
    // throws for a folder that still holds something, and passOverDosError lets it stand.
    passOverDosError([&] {
        FolderFlushes flushes;
        const PlacedEntry staging = placeEntry(services.machine, catalogue::kStagingFolder);
        const platform::UniqueFd inside(
            platform::openEntry(staging.folder.get(), staging.name, O_RDONLY | O_DIRECTORY));
        if (inside)
            platform::removeScratch(inside.get());
        removeEntry(staging, flushes);
        flushes.flush();
    });
}

// The scratch files a move cut short left beside the targets.
void removeScratchBeside(services::ProgramServices& services, const RestoreRecord& record)
{
    // Folders are gathered lower-cased with their trailing backslash, so two spellings of one
    // folder are visited once. The Windows directory is always added.
    std::set<std::string> folders;
    for (const auto& file : record.files) {
        const auto slash = file.target.find_last_of('\\');
        if (slash != std::string::npos)
            folders.insert(lowerCase(file.target.substr(0, slash + 1)));
    }
    folders.insert(lowerCase(inFolder(record.windowsDirectory, "")));
    for (const auto& folder : folders) {
        passOverDosError([&] {
            if (!platform::staysOnItsDrive(services.machine, folder))
                return;
            // The name "x" is appended so that placeEntry opens the folder itself as the holding
            // folder: "c:\windows\" gives the folder c:\windows and the name x. The folder is
            // synced only when something was removed.
            const PlacedEntry place = placeEntry(services.machine, folder + "x");
            const platform::UniqueFd readable(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (readable && !platform::removeScratch(readable.get()).empty())
                platform::syncFolder(readable.get(), folder);
        });
    }
}

bool canFinish(services::ProgramServices& services, const RestoreRecord& record)
{
    // A record still Prepared that lists favorites is never finished here. Every held file with a
    // staged name needs its staged copy, or the restore is rolled back.
    const bool favorites = std::any_of(record.files.begin(), record.files.end(),
                                       [](const RecordedFile& f) { return f.way == RecordedFile::Way::Favorite; });
    if (record.state == RecordState::Prepared && favorites)
        return false;
    for (const auto& file : record.files) {
        if (file.way != RecordedFile::Way::Held || file.staged.empty())
            continue;
        bool staged = false;
        passOverDosError([&] { staged = entryExists(placeEntry(services.machine, stagedPath(file.staged))); });
        if (!staged)
            return false;
    }
    return true;
}

// WININIT.INI as it was before the restore: the kept one back in its place,
// or none where there was none.
void putBackWininit(services::ProgramServices& services, const RestoreRecord& record, const RecordFolder& folder,
                    FolderFlushes& flushes)
{
    const PlacedEntry wininit = placeEntry(services.machine, wininitPath(record.windowsDirectory));
    // A kept copy that is gone leaves WININIT.INI as it stands. No kept name means there was no
    // WININIT.INI, so the current one is removed.
    if (!record.wininitKept.empty()) {
        const PlacedEntry kept
            = entryIn(folder.descriptor(), record.wininitKept, folder.shownEntry(record.wininitKept));
        if (entryExists(kept))
            moveOver(kept, wininit, flushes);
    } else {
        removeEntry(wininit, flushes);
    }
}

void rollBack(services::ProgramServices& services, const RestoreRecord& record, RecordFolder& folder)
{
    FolderFlushes flushes;
    for (auto file = record.files.rbegin(); file != record.files.rend(); ++file) {
        // A made folder goes only when it is empty, and any failure is passed over.
        if (file->way == RecordedFile::Way::NewFolder) {
            passOverDosError([&] {
                const PlacedEntry made = placeEntry(services.machine, file->target);
                if (platform::mutations::unlinkAt(made.folder.get(), made.name.c_str(), AT_REMOVEDIR) == 0)
                    flushes.add(made.folder.get());
            });
            continue;
        }
        const PlacedEntry target = placeEntry(services.machine, file->target);
        if (file->way == RecordedFile::Way::Remove && file->kept == kFolderStood) {
            // The folder an undo removed comes back, empty as it was.
            if (!entryExists(target)
                && platform::mutations::makeFolderAt(target.folder.get(), target.name.c_str(), 0755) == 0)
                flushes.add(target.folder.get());
            continue;
        }
        // No kept name means nothing stood there before, so what the restore put there is removed.
        if (file->kept.empty()) {
            removeEntry(target, flushes);
            continue;
        }
        // When the kept entry is missing, the target is left as it stands.
        const PlacedEntry kept = entryIn(folder.descriptor(), file->kept, folder.shownEntry(file->kept));
        if (entryExists(kept))
            moveOver(kept, target, flushes);
    }
    putBackWininit(services, record, folder, flushes);
    flushes.flush();
    // Only after the files and folders are flushed is the RunOnce value restored and a marker that
    // was absent before deleted. The staging folder is cleared unless WININIT.INI still names a
    // path in it.
    setRunOnce(services, record.runOnceBefore);
    if (!record.markerBefore)
        passOverDosError([&] { services.files.deleteFiles(markerPath(services), platform::DeleteScope::AllFiles); });
    if (!wininitNamesStaging(services, record.windowsDirectory))
        clearStaging(services);
}

// Takes the record by value because it changes the state before writing it. Held entries with a
// staged name become WININIT.INI items, and those without one become NUL removals.
void rollForward(services::ProgramServices& services, RestoreRecord record, RecordFolder& folder)
{
    FolderFlushes flushes;
    std::vector<int> held;
    std::vector<std::string> heldRemovals;
    for (const auto& file : record.files) {
        if (file.way == RecordedFile::Way::Held && file.staged.empty())
            heldRemovals.push_back(file.target);
        else if (file.way == RecordedFile::Way::Held)
            held.push_back(file.item);
        if (file.way == RecordedFile::Way::Remove) {
            removeTarget(placeEntry(services.machine, file.target), flushes);
            continue;
        }
        if (file.way == RecordedFile::Way::NewFolder && record.slotNumber == 0) {
            // An undo makes its folders itself; unzip made a restore's.
            const PlacedEntry made = placeEntry(services.machine, file.target);
            if (!entryExists(made)
                && platform::mutations::makeFolderAt(made.folder.get(), made.name.c_str(), 0755) == 0)
                flushes.add(made.folder.get());
            continue;
        }
        if (file.way != RecordedFile::Way::Direct)
            continue;
        const PlacedEntry staged = placeEntry(services.machine, stagedPath(file.staged));
        if (!entryExists(staged))
            continue; // already in its place
        // As in place, the attributes go on the staged copy first, and a failure there does not
        // stop the move.
        if (file.attributes)
            passOverDosError([&] { services.files.setAttributes(stagedPath(file.staged), *file.attributes); });
        moveOver(staged, placeEntry(services.machine, file.target), flushes);
    }
    flushes.flush();
    // The hand-off as the restore writes it, from what was there before.
    WriteRunOnce(services);
    writeMarker(services);
    // The kept WININIT.INI is put back first, so the held entries are written into the file as it
    // was before the restore.
    putBackWininit(services, record, folder, flushes);
    flushes.flush();
    if (!held.empty() || !heldRemovals.empty())
        WriteWininit(services, record.windowsDirectory, held, heldRemovals);
    // Only after every step is the record marked HandedOver; until then recovery sees it as
    // unfinished.
    record.state = RecordState::HandedOver;
    folder.write(record);
}

} // namespace

std::string stagedPath(std::string_view ownName) { return inFolder(catalogue::kStagingFolder, ownName); }

RestoreCommit::RestoreCommit(services::ProgramServices& services, RestoreRecord plan)
    : services_(services)
    , record_(std::move(plan))
{
}

// Must run before the other steps: it opens the program folder and creates the record folder they
// write to.
void RestoreCommit::prepare()
{
    programFolder_ = catalogue::openProgramFolder(services_);
    folder_.emplace(programFolder_.get(), services_.programDirectory);
    folder_->create();
    std::size_t next = 0;
    // Keeps the entry at `dosPath` under the next name, F0001 for the first call, and returns what
    // the record stores. That is an empty string when nothing stood there or its folder does not
    // exist yet, the kept name for a file, or ":folder" for a folder. Any other DosError ends
    // prepare.
    const auto keep = [&](const std::string& dosPath) {
        const std::string name = keptName(++next);
        std::optional<PlacedEntry> from;
        try {
            from = placeEntry(services_.machine, dosPath);
        } catch (const DosError& e) {
            // A folder the restore makes holds nothing yet.
            if (e.number() == platform::dos_errors::PathNotFound)
                return std::string();
            throw;
        }
        const PlacedEntry to = entryIn(folder_->descriptor(), name, folder_->shownEntry(name));
        switch (keepAside(*from, to, flushes_)) {
        case Kept::Nothing: return std::string();
        case Kept::File: return name;
        case Kept::Folder: break;
        }
        // Nothing replaces a folder, so nothing is to be put back either.
        return std::string(kFolderStood);
    };
    for (auto& file : record_.files) {
        if (file.way == RecordedFile::Way::NewFolder)
            continue;
        file.kept = keep(file.target);
    }
    record_.wininitKept = keep(wininitPath(record_.windowsDirectory));
    // The marker and the RunOnce value as they were before, so a rollback can put both back.
    record_.markerBefore = markerPresent(services_);
    record_.runOnceBefore = runOnceValue(services_);
    record_.state = RecordState::Prepared;
    // Copies made across file systems were flushed each; the links reach
    // the disk with the index, which flushes the record folder, and that
    // folder with the program folder.
    flushes_ = FolderFlushes();
    folder_->write(record_);
    platform::syncFolder(programFolder_.get(), services_.programDirectory);
}

void RestoreCommit::favoritesPlaced()
{
    record_.state = RecordState::Placing;
    folder_->write(record_);
}

// A failed attribute change does not stop the move. It is thrown afterwards as AttributesNotSet,
// when the file is already in place.
void RestoreCommit::place(const RecordedFile& file)
{
    // The attributes go on while the copy is still staged, so that it takes
    // its place with them in one step.
    std::optional<DosError> fault;
    if (file.attributes) {
        try {
            services_.files.setAttributes(stagedPath(file.staged), *file.attributes);
        } catch (const DosError& e) {
            fault = e;
        }
    }
    moveOver(placeEntry(services_.machine, stagedPath(file.staged)), placeEntry(services_.machine, file.target),
             flushes_);
    if (fault)
        throw AttributesNotSet {*fault};
}

void RestoreCommit::remove(const RecordedFile& file)
{
    removeTarget(placeEntry(services_.machine, file.target), flushes_);
}

// Only after prepare has opened a record folder is there one to remove.
void RestoreCommit::abandon()
{
    if (folder_)
        folder_->remove();
}

std::string RestoreCommit::recordShown() const { return inFolder(services_.programDirectory, kRecordFolder); }

void RestoreCommit::flushPlaced() { flushes_.flush(); }

void RestoreCommit::handedOver()
{
    record_.state = RecordState::HandedOver;
    folder_->write(record_);
}

// A WININIT.INI that is missing or cannot be read counts as naming nothing. The match ignores case
// and needs the staging folder followed by a backslash.
bool wininitNamesStaging(services::ProgramServices& services, std::string_view windowsDirectory)
{
    std::string text;
    if (!passOverDosError([&] { text = services.files.readTextFile(wininitPath(windowsDirectory)); }))
        return false;
    return lowerCase(text).find(std::string(services::kStagingFolderLowerCase) + "\\") != std::string::npos;
}

std::vector<services::Message> recoverRestore(services::ProgramServices& services)
{
    std::vector<services::Message> told;
    const platform::UniqueFd programFolder = catalogue::openProgramFolder(services);
    RecordFolder folder(programFolder.get(), services.programDirectory);
    // With no record folder there is nothing to recover, so only the undo point is settled.
    if (!folder.exists()) {
        settleUndoPoint(programFolder.get(), services.programDirectory);
        return told;
    }
    std::optional<RestoreRecord> record;
    try {
        record = folder.read();
    } catch (const DosError&) {
        // Never written whole: its restore changed nothing.
    }
    // A record that cannot be read is discarded, and the staging folder is cleared unless the
    // restore marker is present.
    if (!record) {
        folder.remove();
        if (!markerPresent(services))
            clearStaging(services);
        return told;
    }
    // Scratch files are cleared whatever the state.
    removeScratchBeside(services, *record);
    if (record->state == RecordState::HandedOver) {
        // Kept until the next start has carried out the hand-off, then as
        // the undo point.
        if (!markerPresent(services) && !wininitNamesStaging(services, record->windowsDirectory))
            keepAsUndoPoint(programFolder.get(), services.programDirectory);
        return told;
    }
    if (canFinish(services, *record)) {
        // Slot 0 is an undo, and the message carries the slot number.
        rollForward(services, *record, folder);
        told.push_back({record->slotNumber == 0 ? services::MessageId::UndoFinishedAtStart
                                                : services::MessageId::RestoreFinishedAtStart,
                        {std::to_string(record->slotNumber)}});
        return told;
    }
    // Once rolled back, the record folder is removed and the undo point settled.
    rollBack(services, *record, folder);
    folder.remove();
    settleUndoPoint(programFolder.get(), services.programDirectory);
    told.push_back(
        {record->slotNumber == 0 ? services::MessageId::UndoGivenUpAtStart : services::MessageId::RestoreUndoneAtStart,
         {std::to_string(record->slotNumber)}});
    return told;
}

} // namespace vantrel::restore
