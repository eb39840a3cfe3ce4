/*
 * Runs the save, restore and undo commands by driving the same processes the window drives, with a
 * display that shows nothing and with message boxes answered on the error stream. Each command
 * first names the questions --yes may answer, then runs its process, then turns the result into
 * one line on out with kExitDone, or into lines on err with kExitFault. Restore and undo then read
 * back from the disk and the registry what the next start needs. They count a restart that could
 * not be asked for as a failure, but --no-restart makes that request always succeed.
 */
#include "cli/operation_commands.h"

#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "cli/command_line.h"
#include "cli/inspect_text.h"
#include "cli/line_busy_display.h"
#include "cli/line_message_boxes.h"
#include "platform/case_fold.h"
#include "platform/dos_error.h"
#include "platform/registry.h"
#include "restore/restore_process.h"
#include "restore/undo_process.h"
#include "services/program_places.h"
#include "services/program_services.h"
#include "services/registry_access.h"

#include <algorithm>

namespace vantrel::cli {

using services::MessageId;

namespace {

// What the next start needs and the restore may have failed to write
// without a word: the restore marker and kestrun's RunOnce value, read back
// from the files.
std::vector<std::string> handOffMissing(services::ProgramServices& services)
{
    // Each missing piece adds one named line. An empty result means the marker file exists and the
    // RunOnce value opens, reads and holds text.
    std::vector<std::string> missing;
    bool marker = false;
    platform::passOverDosError([&] {
        marker = services.files.exists(services::inFolder(services.programDirectory, catalogue::kRestoreMarker));
    });
    if (!marker)
        missing.push_back("the restore marker " + std::string(catalogue::kRestoreMarker));
    platform::Registry written(services.machine.root());
    const platform::HKEY key = services::OpenRegistryKey(written, platform::HKEY_LOCAL_MACHINE, restore::kRunOnceKey);
    services::RegistryValue value;
    // The key must open, the read must return 0, and the value's text before any NUL must be
    // non-empty; an empty value counts as missing.
    const bool runOnce = key != platform::kNullKey
                      && services::ReadRegistryValue(written, key, restore::kRunOnceValue, value) == 0
                      && !services::textWithoutNul(value).empty();
    written.closeKey(key);
    if (!runOnce)
        missing.push_back("the RunOnce value " + std::string(restore::kRunOnceValue));
    return missing;
}

} // namespace

int saveConfiguration(CommandContext& ctx, LineMessageBoxes& boxes, const CommandLine& line)
{
    // A file that is not there, which Yes passes over.
    boxes.answerYes({MessageId::IgnoreMissingFile}, line.yes);
    // The command line numbers configurations from 1, and the catalogue numbers them from 0.
    ctx.catalogue.selectSlot(line.slot - 1);
    LineBusyDisplay display(ctx.services);
    backup::SaveProcess save(ctx.services, ctx.catalogue, display);
    // The closing animation is for the eye: no bar here to move.
    save.setPause([](std::chrono::microseconds) {});
    // committed false means the slot kept its old contents. committed but not complete means the
    // slot changed but lacks some requested parts. Both cases exit with kExitFault.
    const backup::SaveResult result = save.run(line.description);

    const std::string configuration = "configuration " + std::to_string(line.slot);
    if (!result.committed) {
        ctx.err << "vantrel: " << configuration << " was not saved; it holds what it held\n";
        return kExitFault;
    }
    if (!result.complete()) {
        ctx.err << "vantrel: " << configuration << " is saved, but not all that was asked for (see above)\n";
        return kExitFault;
    }
    ctx.out << configuration << " is saved as " << printable(line.description) << '\n';
    return kExitDone;
}

// Applies --only and --user-files to the restore selection the way the dialog would. It collects
// every fault before it decides, and writes values and userFileSelected only when there are none,
// so a bad choice leaves the selection as it was. For example, --only 2 on a slot whose item 2 is
// not enabled adds "holds no ..." and stores nothing.
std::vector<std::string> applyRestoreChoice(catalogue::RestoreSelection& selection, const CommandLine& line,
                                            services::ProgramServices& services)
{
    std::vector<std::string> faults;
    auto values = selection.values;
    if (line.onlyItems) {
        // --only starts from nothing chosen, and each listed item, numbered from 1, is switched
        // on.
        values.fill(0);
        for (const int number : *line.onlyItems) {
            if (!selection.enabled[static_cast<std::size_t>(number - 1)])
                faults.push_back("configuration " + std::to_string(line.slot) + " holds no " + itemName(number));
            values[static_cast<std::size_t>(number - 1)] = 1;
        }
    }
    // The dialog selects every user file when it shows.
    std::vector<bool> chosen(selection.userFiles.size(), !line.userFiles.has_value());
    if (line.userFiles) {
        for (const auto& wanted : *line.userFiles) {
            // A user file matches a list entry case-insensitively, either by the name given or by
            // its short form, so either form of the name can be given.
            const std::string shortForm = services.shortNames.GetShortNameFromLongName(wanted);
            const auto listed
                = std::find_if(selection.userFiles.begin(), selection.userFiles.end(), [&](const std::string& entry) {
                      return platform::equalsIgnoreCase(entry, wanted)
                          || (!shortForm.empty() && platform::equalsIgnoreCase(entry, shortForm));
                  });
            if (listed == selection.userFiles.end())
                faults.push_back("configuration " + std::to_string(line.slot) + " holds no user file " + wanted);
            else
                chosen[static_cast<std::size_t>(listed - selection.userFiles.begin())] = true;
        }
    }
    // OK with nothing checked would still restart the machine for nothing.
    if (faults.empty() && std::none_of(values.begin(), values.end(), [](int v) { return v != 0; })
        && std::find(chosen.begin(), chosen.end(), true) == chosen.end())
        faults.push_back("nothing is chosen to restore: --only and --user-files leave out every item and user file");
    if (!faults.empty())
        return faults;
    selection.values = values;
    selection.userFileSelected = chosen;
    return faults;
}

int restoreConfiguration(CommandContext& ctx, LineMessageBoxes& boxes, const CommandLine& line,
                         const restore::ExitWindowsFunction& exitWindows)
{
    // The two questions before a restore changes anything.
    boxes.answerYes({MessageId::ConfirmRestore, MessageId::ConfirmRestart}, line.yes);
    const std::string configuration = "configuration " + std::to_string(line.slot);
    LineBusyDisplay display(ctx.services);

    std::vector<std::string> choiceFaults;
    bool restartArranged = false;
    // Set once restore exists. The dialog hook reaches StartRestore through it, so it must be set
    // before RestoreRequest runs.
    restore::RestoreProcess* process = nullptr;
    restore::RestoreHooks hooks;
    // The dialog: the choice is made, then OK.
    hooks.showDialogModally = [&] {
        choiceFaults = applyRestoreChoice(ctx.catalogue.restoreSelection(), line, ctx.services);
        if (choiceFaults.empty())
            process->StartRestore();
    };
    // With --no-restart the restart counts as arranged without calling exitWindows. Otherwise it
    // counts only when the function is given and returns true.
    hooks.exitWindows = [&](unsigned flags, unsigned reserved) {
        restartArranged = line.noRestart || (exitWindows && exitWindows(flags, reserved));
        return restartArranged;
    };
    // The pauses only pace a progress display.
    hooks.pause = [](std::chrono::microseconds) {};
    restore::RestoreProcess restore(ctx.services, ctx.catalogue, display, hooks);
    process = &restore;

    // The Restore tab: line N chosen, then Restore.
    ctx.catalogue.clickRestoreList(line.slot - 1);
    const restore::RestoreResult result = restore.RestoreRequest();

    // Checked first: with choice faults StartRestore never ran, so nothing on disk changed,
    // whatever else the result holds.
    if (!choiceFaults.empty()) {
        for (const auto& fault : choiceFaults)
            ctx.err << "vantrel: " << printable(fault) << '\n';
        ctx.err << "vantrel: " << configuration << " was not restored; nothing was changed\n";
        return kExitFault;
    }
    if (!result.restartRequested) {
        ctx.err << "vantrel: " << configuration << " was not restored\n";
        return kExitFault;
    }
    if (!result.handOffFaults.empty()) {
        // The restore's own lines above name each part and its cause.
        ctx.err << "vantrel: " << configuration << " is put back only in part\n";
        return kExitFault;
    }
    // What failed without a word (a registry write) is read back here.
    const auto missing = handOffMissing(ctx.services);
    for (const auto& what : missing)
        ctx.err << "vantrel: the next start lacks " << printable(what) << '\n';
    if (!missing.empty()) {
        ctx.err << "vantrel: " << configuration << " is put back only in part\n";
        return kExitFault;
    }
    // Files and hand-off are complete here, but a failed restart request still exits with
    // kExitFault. The message says that the next start finishes the restore.
    if (!restartArranged) {
        ctx.err << "vantrel: the restart could not be asked for; the next start of the machine "
                   "(vantrel-machine boot) finishes the restore\n";
        return kExitFault;
    }
    // Incompleteness is reported last, after the checks on hand-off and restart.
    if (!result.complete()) {
        ctx.err << "vantrel: " << configuration << " is put back, but not all that was chosen (see above)\n";
        return kExitFault;
    }
    ctx.out << configuration << " is put back; "
            << (line.noRestart ? "the next start of the machine (vantrel-machine boot) finishes the restore"
                               : "the machine restarts once vantrel has ended")
            << '\n';
    return kExitDone;
}

int undoLastRestore(CommandContext& ctx, LineMessageBoxes& boxes, const CommandLine& line,
                    const restore::ExitWindowsFunction& exitWindows)
{
    // The two questions before an undo changes anything.
    boxes.answerYes({MessageId::ConfirmUndo, MessageId::ConfirmRestart}, line.yes);
    bool restartArranged = false;
    const auto restart = [&](unsigned flags, unsigned reserved) {
        restartArranged = line.noRestart || (exitWindows && exitWindows(flags, reserved));
        return restartArranged;
    };
    // Uses the same restart rule as a restore. Any outcome other than Undone means nothing
    // changed, and the command ends before the read-back.
    const restore::UndoResult result = restore::UndoLastRestore(ctx.services, ctx.catalogue, restart);
    if (result.outcome != restore::UndoResult::Outcome::Undone) {
        ctx.err << "vantrel: the last restore was not undone; nothing was changed\n";
        return kExitFault;
    }
    const auto missing = handOffMissing(ctx.services);
    for (const auto& what : missing)
        ctx.err << "vantrel: the next start lacks " << printable(what) << '\n';
    // A partial undo and a missing hand-off piece share one summary line.
    if (!result.complete() || !missing.empty()) {
        ctx.err << "vantrel: the last restore is undone only in part (see above)\n";
        return kExitFault;
    }
    if (!restartArranged) {
        ctx.err << "vantrel: the restart could not be asked for; the next start of the machine "
                   "(vantrel-machine boot) finishes the undo\n";
        return kExitFault;
    }
    ctx.out << "the last restore is undone; "
            << (line.noRestart ? "the next start of the machine (vantrel-machine boot) finishes the undo"
                               : "the machine restarts once vantrel has ended")
            << '\n';
    return kExitDone;
}

} // namespace vantrel::cli
