#pragma once

#include "cli/command_context.h"
#include "services/file_dialog.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

// What `vantrel options` is asked to change: unset or empty, nothing.
struct OptionsChange {
    // --items: exactly these items taken (empty: none), the others left
    // out; `allItems` for every item this machine offers.
    std::optional<std::vector<int>> items;
    bool allItems = false;
    std::vector<std::string> add;    // --add, in order
    std::vector<std::string> remove; // --remove, in order

    bool empty() const { return !items && !allItems && add.empty() && remove.empty(); }
};

// The file dialog of a command: nobody can choose a file there, so it is
// cancelled by `otherwise`, but for the file `options --add` names, which
// it gives as if it had been chosen.
class NamedFileDialog final : public services::FileDialogService {
public:
    explicit NamedFileDialog(services::FileDialogService& otherwise)
        : otherwise_(otherwise)
    {
    }
    void choose(std::string path) { chosen_ = std::move(path); }
    std::string showOpen(const services::FileOpenRequest& request) override;

private:
    services::FileDialogService& otherwise_;
    std::optional<std::string> chosen_;
};

// `vantrel options [--items LIST] [--add PATH]... [--remove PATH]... [--json]`:
// the Options tab. Without a change, prints the item selection and the
// user file list as the settings file holds them. With one, makes it as
// the tab's clicks would (--remove, then --add through the tab's Add...
// with `dialog` answering, then --items), refused as the tab refuses, and
// writes the settings file as "Save settings" does; a refusal of any part
// changes nothing. Then prints the selection.
int optionsCommand(CommandContext& ctx, NamedFileDialog& dialog, const OptionsChange& change, bool json);

} // namespace vantrel::cli
