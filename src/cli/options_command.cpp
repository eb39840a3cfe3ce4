/*
 * Carries out `vantrel options` by driving the catalogue the way the Options tab's clicks would:
 * removals by list index, additions through the tab's own add-with-dialog path with
 * NamedFileDialog handing over the named path, then item check boxes set one by one. applyChange
 * collects a line for each part the tab would not take, and optionsCommand writes the settings
 * file only when that list is empty, then prints the selection as text or JSON. The dialog's
 * choice is set just before each add and cleared right after, so any other dialog call reaches the
 * wrapped dialog.
 */
#include "cli/options_command.h"

#include "catalogue/catalogue.h"
#include "cli/command_line.h"
#include "cli/inspect_text.h"
#include "platform/case_fold.h"
#include "platform/confinement.h"
#include "platform/directory_search.h"
#include "platform/dos_error.h"
#include "services/message_box.h"
#include "services/program_services.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vantrel::cli {

namespace {

using Json = nlohmann::ordered_json;

// Why an item's check box is greyed out on this machine.
std::string notOffered(int number)
{
    if (number == catalogue::kFavoritesItem)
        return "this machine has no Internet Explorer favorites folder";
    if (number == catalogue::kBookmarkItem)
        return "this machine has no Netscape bookmark file";
    return "this machine does not offer it";
}

// A search that fails with a DosError counts as no file, so a path through a missing folder is
// reported as absent instead of ending the command.
bool plainFileThere(services::ProgramServices& services, const std::string& path)
{
    try {
        return services.search.findFirst(path, platform::SearchFilter::PlainFilesOnly) != nullptr;
    } catch (const platform::DosError&) {
        return false;
    }
}

// The changes made one by one as the tab's clicks make them; a line for
// each that the tab would not take.
std::vector<std::string> applyChange(CommandContext& ctx, NamedFileDialog& dialog, const OptionsChange& change)
{
    std::vector<std::string> refused;
    const auto& state = ctx.catalogue.data();
    for (const auto& path : change.remove) {
        // Read again on every pass, since each removal shifts the list and its indexes.
        const auto& entries = state.userFiles.entries();
        // Matched without regard to case, and only the first match is removed, so a path listed
        // twice needs two --remove.
        const auto listed = std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
            return platform::equalsIgnoreCase(entry, path);
        });
        if (listed == entries.end()) {
            refused.push_back("the user file list holds no " + printable(path));
            continue;
        }
        ctx.catalogue.removeUserFile(static_cast<std::size_t>(listed - entries.begin()));
    }
    for (const auto& path : change.add) {
        // The dialog lets one choose only a file that is there; a path off
        // the machine's drives goes to the tab, which says why it refuses it.
        if (platform::isDrivePath(ctx.machine, path) && !plainFileThere(ctx.services, path)) {
            refused.push_back("there is no file " + printable(path) + " on this machine");
            continue;
        }
        // Copied before the add: the tab's add reports nothing, so a refusal (its box has already
        // said why) shows only as an unchanged list afterwards.
        const std::vector<std::string> before = state.userFiles.entries();
        dialog.choose(path);
        ctx.catalogue.addUserFileWithDialog();
        // Cleared so that a later dialog call is answered by the wrapped dialog and not by this
        // path.
        dialog.choose({});
        if (state.userFiles.entries() == before)
            refused.push_back(printable(path) + " was not added (see above)");
    }
    if (change.items || change.allItems) {
        const std::vector<int> wanted = change.items.value_or(std::vector<int> {});
        for (const int number : wanted) {
            // Item numbers start at 1, so item 3 reads slot 2; a named item the machine does not
            // offer is refused, and the loop below still runs.
            if (!state.saveItemEnabled[static_cast<std::size_t>(number - 1)])
                refused.push_back(itemName(number) + " cannot be taken: " + notOffered(number));
        }
        for (int number = 1; number <= static_cast<int>(catalogue::kItemCount); ++number) {
            // A greyed-out box cannot be clicked.
            if (!state.saveItemEnabled[static_cast<std::size_t>(number - 1)])
                continue;
            const bool taken = change.allItems || std::find(wanted.begin(), wanted.end(), number) != wanted.end();
            // Only a box whose state differs is set, as one click would; with --items 2 and item 2
            // already taken, it is left alone.
            if ((state.saveItems[static_cast<std::size_t>(number - 1)] != 0) != taken)
                ctx.catalogue.setSaveItem(number, taken ? 1 : 0);
        }
    }
    return refused;
}

void printSelection(CommandContext& ctx, bool json)
{
    const auto& state = ctx.catalogue.data();
    if (json) {
        Json items = Json::array();
        for (const auto& item : catalogue::itemTable()) {
            const auto index = static_cast<std::size_t>(item.number - 1);
            items.push_back({{"number", item.number},
                             {"name", itemName(item.number)},
                             {"caption", item.caption},
                             {"taken", state.saveItems[index] != 0},
                             {"offered", state.saveItemEnabled[index]}});
        }
        const Json document = {{"items", items},
                               {"userFiles", state.userFiles.entries()},
                               {"userFileLimit", catalogue::UserFileList::kLimit}};
        // Indented by two; invalid UTF-8 in a user file path is replaced rather than making the
        // dump throw.
        ctx.out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        return;
    }
    ctx.out << "Items:\n";
    for (const auto& item : catalogue::itemTable()) {
        const auto index = static_cast<std::size_t>(item.number - 1);
        std::string name = itemName(item.number);
        // Pads to at least 16 columns and always leaves two spaces, so a 9-letter name is padded
        // to 16 and an 18-letter one to 20.
        name.resize(std::max<std::size_t>(name.size() + 2, 16), ' ');
        ctx.out << "  " << name
                << (!state.saveItemEnabled[index] ? "not on this machine"
                    : state.saveItems[index] != 0 ? "taken"
                                                  : "left out")
                << '\n';
    }
    ctx.out << "User files (" << state.userFiles.size() << " of " << catalogue::UserFileList::kLimit
            << "):" << (state.userFiles.size() == 0 ? " none" : "") << '\n';
    for (const auto& file : state.userFiles.entries())
        ctx.out << "  " << printable(file) << '\n';
}

} // namespace

// The chosen path is handed out once: the exchange empties it, so a second open in the same add
// reaches the wrapped dialog, as does an empty or unset choice.
std::string NamedFileDialog::showOpen(const services::FileOpenRequest& request)
{
    if (chosen_ && !chosen_->empty())
        return std::exchange(*chosen_, std::string());
    return otherwise_.showOpen(request);
}

int optionsCommand(CommandContext& ctx, NamedFileDialog& dialog, const OptionsChange& change, bool json)
{
    if (!change.empty()) {
        const auto refused = applyChange(ctx, dialog, change);
        for (const auto& line : refused)
            ctx.err << "vantrel: " << line << '\n';
        // Returning here skips WriteSettings, so the settings file keeps what it held.
        if (!refused.empty()) {
            ctx.err << "vantrel: nothing was changed\n";
            return kExitFault;
        }
        // "Save settings".
        try {
            ctx.catalogue.WriteSettings();
        } catch (const catalogue::ProgramFolderBusy&) {
            // The lock's box has said why.
            ctx.err << "vantrel: nothing was changed\n";
            return kExitFault;
        } catch (const platform::DosError& e) {
            // The procedure error box the window would show, then a line that names the settings
            // file.
            services::showProcedureError(ctx.services.boxes, "WriteSettings", e.number(), e.description());
            ctx.err << "vantrel: the settings file " << catalogue::kSettingsFile << " could not be written\n";
            return kExitFault;
        }
    }
    printSelection(ctx, json);
    return kExitDone;
}

} // namespace vantrel::cli
