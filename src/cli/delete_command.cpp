/*
 * Deletes a saved configuration the way the window's Delete does. It chooses line N in the
 * catalogue's delete list, answers the confirmation through the line message boxes and runs the
 * catalogue's delete. It then reads back both the slot and the program folder: the slot must be
 * free, and its manifest and archive files must be gone. Each check that fails writes its own line
 * to the error stream and gives kExitFault.
 */
#include "cli/delete_command.h"

#include "catalogue/catalogue.h"
#include "cli/line_message_boxes.h"
#include "cli/inspect_configuration.h"
#include "cli/inspect_text.h"
#include "platform/dos_error.h"
#include "services/program_services.h"

namespace vantrel::cli {

namespace {

// Whether the slot's file with this suffix exists in the program folder; a DOS error while looking
// is passed over and leaves the answer false, so the file counts as gone.
bool programFileThere(CommandContext& ctx, std::string_view suffix, int slot)
{
    bool there = false;
    platform::passOverDosError(
        [&] { there = ctx.services.files.exists(programFile(ctx, catalogue::configurationFile(slot, suffix))); });
    return there;
}

} // namespace

int deleteConfiguration(CommandContext& ctx, LineMessageBoxes& boxes, int slot, bool yes)
{
    const std::string configuration = "configuration " + std::to_string(slot);
    const auto& state = ctx.catalogue.data();
    // The line is chosen first, as in the window: when the catalogue does not take the choice,
    // deleteSelection differs from slot - 1 and the check below refuses the command.
    ctx.catalogue.clickDeleteList(slot - 1);
    // The window's Delete is greyed out on a free line.
    if (state.deleteSelection != slot - 1 || state.slots[static_cast<std::size_t>(slot - 1)].isFree()) {
        ctx.err << "vantrel: " << configuration << " is not saved; there is nothing to delete\n";
        return kExitFault;
    }
    // Copied rather than referenced, because `state` is a live view of the catalogue and the
    // delete below changes this slot.
    const std::string description = state.slots[static_cast<std::size_t>(slot - 1)].description;
    // With `yes` false the slot is expected to stay taken, and the check after the delete reports
    // that as a fault.
    boxes.answerYes({services::MessageId::ConfirmDelete}, yes);
    ctx.catalogue.deleteConfiguration();

    // `state` refers to the catalogue's data, so this reads the slot as the delete left it.
    if (!state.slots[static_cast<std::size_t>(slot - 1)].isFree()) {
        ctx.err << "vantrel: " << configuration << " was not deleted; it holds what it held\n";
        return kExitFault;
    }
    // The window goes on past a step that failed without a word: what is
    // left is read back here.
    bool whole = true;
    // Both files are checked even after the first is found, so each leftover file gets its own
    // line before the summary.
    for (const auto suffix : {catalogue::kManifestSuffix, catalogue::kArchiveSuffix}) {
        if (programFileThere(ctx, suffix, slot)) {
            ctx.err << "vantrel: " << catalogue::configurationFile(slot, suffix) << " could not be deleted\n";
            whole = false;
        }
    }
    if (!whole) {
        ctx.err << "vantrel: " << configuration << " is deleted only in part\n";
        return kExitFault;
    }
    ctx.out << configuration << " (" << printable(description) << ") is deleted\n";
    return kExitDone;
}

} // namespace vantrel::cli
