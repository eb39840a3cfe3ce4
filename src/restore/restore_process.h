#pragma once

#include "catalogue/item_table.h"
#include "platform/dos_error.h"
#include "restore/archive_contents.h"
#include "restore/hand_off.h"
#include "restore/restore_record.h"
#include "services/messages.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::catalogue {
class Catalogue;
}
namespace vantrel::services {
class ArchiverRunner;
class ProgramEnd;
class ProgressDisplay;
struct OperationHost;
struct ProgramServices;
} // namespace vantrel::services

namespace vantrel::restore {

class RestoreCommit;

// What the restore needs of the windows around it.
struct RestoreHooks {
    std::function<void()> hideDialog;        // the restore dialog, hidden
    std::function<void()> showDialogModally; // and shown, returning once hidden again
    std::function<void()> showRebootWindow;  // shown without waiting
    ExitWindowsFunction exitWindows = platform::ExitWindowsEx;
    // The short pauses that only pace the progress display.
    std::function<void(std::chrono::microseconds)> pause;
};

// What one restore puts back, taken once when it starts: nothing that
// happens while it runs (a settings write that refreshes the dialog, a
// change of the main window's lists) changes it.
struct RestoreJob {
    int slotNumber = 1;
    std::string description;
    std::string windowsDirectory;
    std::string favoritesFolder; // catalogue::kNotSaved or empty: the favorites do not come back
    std::string bookmarkFile;    // likewise
    std::array<int, catalogue::kItemCount> values {};
    // The chosen user files, each the full path it goes back to.
    std::vector<std::string> userFiles;
    // Without a manifest: every item and listed user file the archive
    // holds, rather than a list the archive must hold whole.
    bool wholeArchive = false;
};

// What became of one restore.
struct RestoreResult {
    enum class Outcome {
        NotRun,   // the dialog was left without OK, or a restore was already under way
        Restored, // put back and handed to the next start; see what was left out
        Refused,  // stopped before anything changed, for `refusal`
        Declined, // the user said No to a question
    };
    Outcome outcome = Outcome::NotRun;
    // Why it was refused: the reason the NotRestored box names, or the box
    // that stopped it (SelectConfiguration, ArchiveNotFound, WininitMissing,
    // ProgramBusy ...).
    services::Message refusal;
    // The favorites were not unpacked, and why; the rest came back.
    std::optional<services::Message> favoritesLeft;
    // Each "file (cause)".
    std::vector<std::string> notPutBack;
    std::vector<std::string> withoutAttributes;
    // What the next start lacks, each with its cause.
    std::vector<std::string> handOffFaults;
    // Windows was asked to restart.
    bool restartRequested = false;

    // Restored with nothing chosen left out.
    bool complete() const
    {
        return outcome == Outcome::Restored && !favoritesLeft && notPutBack.empty() && withoutAttributes.empty()
            && handOffFaults.empty();
    }
};

// The Restore tab's "&Restore" and the restore dialog's OK: puts a saved
// configuration back and hands the rest over to the next start of Windows.
class RestoreProcess {
public:
    // The pause after Wininit.exe was found, and the one before each of the
    // 50 steps of the progress after the unpacking.
    static constexpr std::chrono::milliseconds kFirstPause {5};
    static constexpr std::chrono::milliseconds kProgressStepPause {20};

    RestoreProcess(services::ProgramServices& services, catalogue::Catalogue& catalogue,
                   const services::OperationHost& host, RestoreHooks hooks);

    // The Click of Command4: checks the chosen slot line, loads the slot's
    // manifest into the restore dialog and shows it. A manifest that cannot
    // be loaded, answered Yes, restores everything the archive holds. Gives
    // what became of the restore that ran meanwhile, by the dialog's OK or
    // without a manifest.
    RestoreResult RestoreRequest();

    // The dialog's OK: restores what the dialog holds. Asks twice. Between
    // the two questions it refuses, with nothing changed, another copy at
    // work in the program folder, a missing Wininit.exe, a staging folder
    // that leads off drive C:, and an archive that is damaged, empty, lacks
    // what is chosen or holds a chosen file that does not read whole; it
    // says so of favorites it will not unpack. After Yes to the second it
    // unpacks, copies the files Windows does not hold open back, then
    // leaves the WININIT.INI entries, the restore marker and the RunOnce
    // value for the next start and asks Windows to restart.
    RestoreResult StartRestore();

    // From the first question to the restart request or the stop.
    bool running() const { return running_; }
    // Windows was asked to restart: no further restore starts.
    bool restartRequested() const { return restartRequested_; }

private:
    RestoreJob chosenJob() const;
    RestoreJob wholeArchiveJob() const;
    RestoreResult run(RestoreJob job);
    void runSteps(RestoreJob& job);
    bool archiveFound(const RestoreJob& job);
    bool favoritesArchiveFound(const RestoreJob& job);
    void refuse(services::MessageId id, std::initializer_list<std::string_view> args = {});
    void stop(services::Message why);
    void leaveFavorites(services::Message why);
    bool unpack(const RestoreJob& job);
    RestoreRecord plan(const RestoreJob& job, bool favorites);
    std::optional<RecordedFile> planDirect(const std::string& staged, const std::string& target, int item);
    void planFavorites(const RestoreJob& job, RestoreRecord& record);
    void unpackFavorites(const RestoreJob& job);
    void copyBack(const RestoreRecord& planned, RestoreCommit& commit);
    void checkAttributes(const std::string& target, unsigned wanted, const std::optional<platform::DosError>& fault,
                         const std::string& shown = {});
    void handOver(const RestoreJob& job, RestoreCommit& commit);

    services::ProgramServices& services_;
    catalogue::Catalogue& catalogue_;
    services::ProgressDisplay& display_;
    services::ArchiverRunner& archivers_;
    services::ProgramEnd& end_;
    RestoreHooks hooks_;
    bool running_ = false;
    bool restartRequested_ = false;
    // Of the restore that runs.
    RestoreResult result_;
    // The restore that ran during RestoreRequest, if one did.
    std::optional<RestoreResult> ran_;
    // The DOS attributes the configuration archive keeps, by the own name of
    // each file in it, in lower case.
    std::map<std::string, unsigned> storedAttributes_;
    // The entries of the favorites archive about to be unpacked.
    std::vector<ArchiveEntry> favoriteEntries_;
};

} // namespace vantrel::restore
