/*
 * Undoes the last restore from its undo point by turning the point's record into a new record that
 * the restore's own commit carries out. planUndo builds that record and the list of kept files to
 * put into the staging folder. UndoLastRestore checks the state, asks the user twice, links the
 * kept files into staging, prepares a RestoreCommit with the plan, places or removes each file,
 * then writes the hand-off and asks Windows to restart. Held files are not touched now:
 * WININIT.INI replaces or deletes them at the next start.
 */
#include "restore/undo_process.h"

#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "catalogue/slot_commit.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/windows_directory.h"
#include "restore/entry_moves.h"
#include "restore/restore_checks.h"
#include "restore/restore_commit.h"
#include "services/failure_cause.h"
#include "services/program_lock.h"
#include "services/program_places.h"
#include "services/program_services.h"

#include <algorithm>

namespace vantrel::restore {

using platform::DosError;
using platform::passOverDosError;
using services::MessageAnswer;
using services::MessageId;
using services::messageBox;
using Outcome = UndoResult::Outcome;
using Way = RecordedFile::Way;

namespace {

// The kept value meaning a folder stood where the entry is recorded; keptFile excludes it and the
// empty value, so only real kept files are staged.
constexpr std::string_view kFolderStood = ":folder";
const std::string kStagingFolder(services::kStagingFolder);
constexpr const char* kStagingParent = "C:\\Temp";

bool keptFile(const RecordedFile& file) { return !file.kept.empty() && file.kept != kFolderStood; }

// The staging folder made and emptied, as the restore has it before it unpacks.
void prepareStaging(services::ProgramServices& services)
{
    auto& files = services.files;
    if (!files.exists(kStagingParent))
        files.makeDirectory(kStagingParent);
    if (!files.exists(kStagingFolder)) {
        files.makeDirectory(kStagingFolder);
        return;
    }
    // An existing staging folder is emptied rather than made again.
    try {
        files.deleteFiles(kStagingFolder + "\\*.*", platform::DeleteScope::AllFiles);
    } catch (const DosError& e) {
        if (e.number() != platform::dos_errors::FileNotFound) // an empty folder
            throw;
    }
}

void clearStaging(services::ProgramServices& services)
{
    // Empties staging after a failure, and its own errors do not replace the refusal being
    // reported.
    passOverDosError([&] { services.files.deleteFiles(kStagingFolder + "\\*.*", platform::DeleteScope::AllFiles); });
}

} // namespace

// Builds a record with slot 0 whose files reverse the point's: for point files [NewFolder D,
// Direct D\f with kept "", Direct C\g with kept "g.1"] the plan is [Direct C\g staged "g.1",
// Remove D\f, Remove D], with staging pair ("g.1", "g.1"). state stays Prepared, and wininitKept,
// markerBefore and runOnceBefore are left unset.
UndoPlan planUndo(const RestoreRecord& point)
{
    UndoPlan plan;
    plan.record.slotNumber = 0;
    plan.record.description = point.description;
    plan.record.windowsDirectory = point.windowsDirectory;
    // Folders to make come first (outer ones first), the files next, the
    // folders to remove last (inner ones first): the undone restore's order
    // taken backwards.
    std::vector<RecordedFile> made;
    std::vector<RecordedFile> files;
    std::vector<RecordedFile> removedFolders;
    for (auto file = point.files.rbegin(); file != point.files.rend(); ++file) {
        const RecordedFile& was = *file;
        if (was.way == Way::NewFolder) {
            // A folder the restore made goes again; Remove takes a folder only when it is empty.
            removedFolders.push_back({Way::Remove, was.target, {}, {}, std::nullopt, 0});
            continue;
        }
        if (was.kept == kFolderStood) {
            // A folder an undo removed comes back; one that stood where a
            // restore put a file was never replaced.
            if (was.way == Way::Remove)
                made.push_back({Way::NewFolder, was.target, {}, {}, std::nullopt, 0});
            continue;
        }
        if (was.way == Way::Held) {
            // A Held file whose old version was kept goes back under the name its item stages to,
            // for WININIT.INI to move in at the next start; with nothing kept, staged stays empty,
            // which has the next start delete the target.
            const std::string staged = keptFile(was) ? ownName(catalogue::item(was.item).stagedPath) : std::string();
            files.push_back({Way::Held, was.target, staged, {}, std::nullopt, was.item});
            if (keptFile(was))
                plan.staging.emplace_back(was.kept, staged);
            continue;
        }
        // Nothing stood there before the restore, so the file the restore placed is removed.
        if (!keptFile(was)) {
            files.push_back({Way::Remove, was.target, {}, {}, std::nullopt, was.item});
            continue;
        }
        // The kept file carries its own attributes: it is the very file.
        files.push_back({Way::Direct, was.target, was.kept, {}, std::nullopt, was.item});
        // A Direct file is staged under its kept name unchanged: kept "g.1" is linked into staging
        // as "g.1".
        plan.staging.emplace_back(was.kept, was.kept);
    }
    // Joined in the order made, then files, then removed folders.
    for (auto* part : {&made, &files, &removedFolders})
        plan.record.files.insert(plan.record.files.end(), part->begin(), part->end());
    return plan;
}

std::optional<RestoreRecord> readUndoPoint(services::ProgramServices& services)
{
    const platform::UniqueFd programFolder = catalogue::openProgramFolder(services);
    return RecordFolder(programFolder.get(), services.programDirectory, kUndoFolder).read();
}

UndoResult UndoLastRestore(services::ProgramServices& services, catalogue::Catalogue& catalogue,
                           const ExitWindowsFunction& exitWindows)
{
    UndoResult result;
    // Every refusal goes through here: it shows NotUndone with the reason unless a box was already
    // shown, then returns the result marked Refused.
    const auto refuse = [&](services::Message why, bool shown = false) {
        if (!shown)
            services.boxes.show(messageBox(MessageId::NotUndone, {services::messageText(why)}));
        result.outcome = Outcome::Refused;
        result.refusal = std::move(why);
        return result;
    };
    const services::ProgramLock lock(services);
    if (!lock.held())
        return refuse({lock.refusal(), {}}, true);

    // The restore's copies still wait in the staging folder: an undo now
    // would take their place there.
    const std::string marker = services::inFolder(services.programDirectory, catalogue::kRestoreMarker);
    bool waiting = false;
    passOverDosError([&] { waiting = services.files.exists(marker); });
    // Either sign alone refuses: a marker file, or WININIT.INI still naming the staging folder.
    if (waiting || wininitNamesStaging(services, platform::windowsDirectory(services.machine.root()))) {
        services.boxes.show(messageBox(MessageId::UndoWaits));
        return refuse({MessageId::UndoWaits, {}}, true);
    }

    const platform::UniqueFd programFolder = catalogue::openProgramFolder(services);
    RecordFolder pointFolder(programFolder.get(), services.programDirectory, kUndoFolder);
    std::optional<RestoreRecord> point;
    try {
        point = pointFolder.read();
    } catch (const DosError& e) {
        // An index that cannot be read or does not parse refuses with its cause; an absent one is
        // handled next.
        return refuse({MessageId::CopyFailed, {services::causeLine(e)}});
    }
    if (!point) {
        services.boxes.show(messageBox(MessageId::NoUndoPoint));
        return refuse({MessageId::NoUndoPoint, {}}, true);
    }
    const UndoPlan plan = planUndo(*point);

    // A point with slot 0 was itself an undo, so the prompt names the restore that undo reversed.
    const std::string undone = point->slotNumber == 0
                                 ? "The undo of the restore of " + point->description
                                 : "Configuration " + std::to_string(point->slotNumber) + ": " + point->description;
    if (services.boxes.show(messageBox(MessageId::ConfirmUndo, {undone})) != MessageAnswer::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }
    const bool held = std::any_of(plan.record.files.begin(), plan.record.files.end(),
                                  [](const RecordedFile& f) { return f.way == Way::Held; });
    // WININIT.INI is checked only when some file is Held, and CheckWininit is given an empty
    // callback.
    if (held && !CheckWininit(services, plan.record.windowsDirectory, [] {}))
        return refuse({MessageId::WininitMissing, {}}, true);
    if (!platform::staysOnItsDrive(services.machine, kStagingFolder))
        return refuse({MessageId::StagingOffDrive, {kStagingFolder}});
    // Every kept file must be there before anything changes.
    for (const auto& [kept, staged] : plan.staging) {
        // Every kept file is checked before the restart prompt, so a missing one refuses while
        // nothing has changed yet.
        if (!entryExists(entryIn(pointFolder.descriptor(), kept, pointFolder.shownEntry(kept))))
            return refuse({MessageId::CopyFailed, {"File " + pointFolder.shownEntry(kept) + " not found !"}});
    }
    if (services.boxes.show(messageBox(MessageId::ConfirmRestart)) != MessageAnswer::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }

    // The kept files go to the staging folder as the restore's unpacked
    // copies do: second links, which cost no room.
    try {
        // Staging is made and emptied first, then each kept file is put there under its staged
        // name, with the folder flushes gathered and done together.
        prepareStaging(services);
        FolderFlushes flushes;
        for (const auto& [kept, staged] : plan.staging)
            keepAside(entryIn(pointFolder.descriptor(), kept, pointFolder.shownEntry(kept)),
                      placeEntry(services.machine, stagedPath(staged)), flushes);
        flushes.flush();
    } catch (const DosError& e) {
        // On failure whatever was already linked is cleared, so no half-filled staging remains.
        clearStaging(services);
        return refuse({MessageId::StagingNotPrepared, {kStagingFolder, services::causeLine(e)}});
    }

    // If prepare fails, the commit is abandoned and staging cleared before refusing; once it
    // succeeds, the outcome is Undone even when some files then fail.
    RestoreCommit commit(services, plan.record);
    try {
        commit.prepare();
    } catch (const DosError& e) {
        passOverDosError([&] { commit.abandon(); });
        clearStaging(services);
        return refuse({MessageId::RecordNotKept, {commit.recordShown(), services::causeLine(e)}});
    }
    result.outcome = Outcome::Undone;
    // Walks the commit's record; Held entries fall to default and are left for WININIT.INI, and a
    // failure on one file is noted while the loop goes on.
    for (const auto& file : commit.record().files) {
        try {
            switch (file.way) {
            case Way::NewFolder:
                if (!services.files.exists(file.target))
                    services.files.makeDirectory(file.target);
                break;
            case Way::Direct: commit.place(file); break;
            case Way::Remove: commit.remove(file); break;
            default: break;
            }
        } catch (const AttributesNotSet&) {
            // No attributes are set: the kept file carries its own.
        } catch (const DosError& e) {
            result.notPutBack.push_back(file.target + " (" + services::causeWords(e) + ")");
        }
    }
    // One flush covers every file placed in the loop.
    passOverDosError([&] { commit.flushPlaced(); });

    // The hand-off as the restore writes it.
    const auto handOffStep = [&](const auto& step) {
        try {
            step();
        } catch (const DosError& e) {
            result.handOffFaults.push_back(services::causeLine(e));
        }
    };
    // The hand-off follows the restore's order: RunOnce, the pending mark and settings,
    // WININIT.INI, then handedOver; each fault is collected instead of stopping the rest.
    handOffStep([&] { WriteRunOnce(services); });
    catalogue.markRestorePending();
    handOffStep([&] { catalogue.WriteSettings(); });
    std::vector<int> items;
    std::vector<std::string> removals;
    // A Held entry with an empty staged name is deleted at the next start; one with a staged name
    // has its item's staged copy moved in.
    for (const auto& file : commit.record().files) {
        if (file.way == Way::Held && file.staged.empty())
            removals.push_back(file.target);
        else if (file.way == Way::Held)
            items.push_back(file.item);
    }
    if (!items.empty() || !removals.empty()) {
        try {
            WriteWininit(services, plan.record.windowsDirectory, items, removals);
        } catch (const DosError& e) {
            // When WININIT.INI cannot be written, no Held file will be put back, so every Held
            // target is reported.
            for (const auto& file : commit.record().files) {
                if (file.way == Way::Held)
                    result.notPutBack.push_back(file.target + " (" + services::causeWords(e) + ")");
            }
        }
    }
    handOffStep([&] { commit.handedOver(); });

    // Only sections that have lines go into the report, and no box is shown when both are empty.
    std::string report;
    const auto section = [&](MessageId heading, const std::vector<std::string>& lines) {
        if (!lines.empty())
            report += services::CR + services::messageText(heading) + services::CR + joinedLines(lines);
    };
    section(MessageId::NotPutBackHeading, result.notPutBack);
    section(MessageId::HandOffFaultsHeading, result.handOffFaults);
    if (!report.empty())
        services.boxes.show(messageBox(MessageId::RestoreReport, {report}));
    // restartRequested is set before ShutDown, whose result is not checked here.
    result.restartRequested = true;
    ShutDown(exitWindows);
    return result;
}

} // namespace vantrel::restore
