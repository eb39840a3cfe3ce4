#pragma once

#include "catalogue/item_table.h"
#include "cli/command_context.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

// One saved configuration as its manifest describes it, read through the
// manifest load the restore uses, without asking anything.
struct SavedConfiguration {
    int slot = 1; // 1 to 5
    std::string description;
    std::string dateText; // of the slot table, MM-DD-YYYY
    std::string windowsDirectory;
    std::string favoritesFolder; // "None" when not saved, empty when unknown at the save
    std::string bookmarkFile;    // likewise
    std::array<int, catalogue::kItemCount> values {};
    std::vector<std::string> userFiles; // each the full path it goes back to
};

// A file a save staged: what the configuration archive holds it under and
// where it lies on the machine.
struct StagedFile {
    enum class Kind { Item, UserFile };
    Kind kind = Kind::Item;
    int item = 0;        // 1 to 13 for an item
    std::string caption; // the item's caption, or the user file's path
    std::string path;    // the machine's file, a DOS path from the manifest
    std::string ownName; // its name in the archive (unzip -j); empty when the path gives none
};

struct ConfigurationLoad {
    std::optional<SavedConfiguration> configuration;
    std::string fault; // one line, when there is none
};

// "ConfigN.vtz" and "ConfigNf.vtz" of slot 1 to 5.
std::string archiveName(int slot);
std::string favoritesArchiveName(int slot);

// A file of the program directory, in the form the program's file layer takes.
std::string programFile(const CommandContext& ctx, const std::string& name);

// Configuration `slot` (1 to 5): a free slot, or a manifest that is missing
// or damaged, gives the fault as one line.
ConfigurationLoad loadConfiguration(CommandContext& ctx, int slot);

// The items with a staged copy and the user files, in the manifest's order.
std::vector<StagedFile> stagedFiles(const SavedConfiguration& configuration);

// Whether the configuration chose favorites it knows the folder of.
bool savesFavorites(const SavedConfiguration& configuration);

// Whether a browser path of the manifest names a place: neither "None"
// (not saved) nor empty (unknown at the save).
bool knownPath(const std::string& path);

} // namespace vantrel::cli
