#pragma once

#include "platform/dos_error.h"
#include "restore/entry_moves.h"
#include "restore/restore_record.h"
#include "services/messages.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::restore {

// A staged copy took its place, but without the attributes it was to get.
struct AttributesNotSet {
    platform::DosError error;
};

// One restore as a transaction over its record (restore_record.h): what it
// will replace is kept before the first file of the machine changes; the
// staged copies then take their places by rename; once the hand-off to the
// next start is written the record says so, and the next start removes it.
class RestoreCommit {
public:
    // `plan` names every file the restore will replace and how; what was
    // there is filled in by prepare().
    RestoreCommit(services::ProgramServices& services, RestoreRecord plan);

    // Keeps the old file of every target, WININIT.INI, and whether the
    // restore marker and kestrun's RunOnce value were there, in a new
    // record, flushed. Raises DosError; nothing of the machine has changed.
    void prepare();
    // The favorites archive is unpacked (unzip flushed what it placed).
    void favoritesPlaced();
    // A direct file's staged copy takes its target's place (with the
    // attributes the plan gives it). Raises DosError, the target then as it
    // was, or AttributesNotSet once it is in place without them.
    void place(const RecordedFile& file);
    // A Remove file's target goes (a folder only when empty). Raises
    // DosError.
    void remove(const RecordedFile& file);
    // Every folder the moves changed reaches the disk.
    void flushPlaced();
    // The hand-off to the next start is written: the restore is done.
    void handedOver();

    // A record that could not be made whole goes again.
    void abandon();

    const RestoreRecord& record() const { return record_; }
    // Where the record lies, for messages.
    std::string recordShown() const;

private:
    services::ProgramServices& services_;
    RestoreRecord record_;
    platform::UniqueFd programFolder_;
    std::optional<RecordFolder> folder_;
    FolderFlushes flushes_;
};

// The DOS path of a staged copy: the staging folder and its own name.
std::string stagedPath(std::string_view ownName);

// What the next start does with a restore that a crash cut short before
// its hand-off was written: finishes it when every staged copy it still
// needs is there and the favorites were unpacked, and otherwise puts back
// every kept file (and WININIT.INI, the marker, the RunOnce value) and
// removes what the restore made. A finished restore's record becomes the
// undo point once its next start is done. Needs the program folder's lock, which the caller
// holds. What the user is to be told, if anything.
std::vector<services::Message> recoverRestore(services::ProgramServices& services);

// Whether WININIT.INI in `windowsDirectory` still has entries whose source
// lies in the staging folder: the next start has not carried them out yet.
bool wininitNamesStaging(services::ProgramServices& services, std::string_view windowsDirectory);

} // namespace vantrel::restore
