/*
 * Turns a slot of the catalogue into a SavedConfiguration that the inspect commands can read, and
 * lists the files a save staged for it. loadConfiguration turns away a free slot before any
 * manifest read. Otherwise it copies the manifest's fields and the slot table's date. stagedFiles
 * walks the item table in order, keeps the items whose value is nonzero, then adds the user files,
 * each with the name it has inside the archive. Faults come back as one text line, not as the
 * restore's messages.
 */
#include "cli/inspect_configuration.h"

#include "catalogue/catalogue.h"
#include "catalogue/manifest.h"
#include "catalogue/staging_names.h"
#include "services/program_places.h"
#include "services/program_services.h"

namespace vantrel::cli {

namespace {

// The manifest's fault made one line: what is wrong, without what the
// restore would go on to do.
std::string manifestFault(const catalogue::ManifestFault& fault)
{
    // Missing and damaged manifests get their own wording; any other message id falls to the
    // general "cannot be read" line with the reason.
    switch (fault.id) {
    case services::MessageId::ManifestMissing: return fault.file + " is missing";
    case services::MessageId::ManifestDamaged: return fault.file + " is damaged: " + fault.reason;
    default: return fault.file + " cannot be read: " + fault.reason;
    }
}

// The part after the last "\" or "/"; empty when there is none.
std::string ownNameOf(std::string_view path)
{
    // The first character of stagedName's result is dropped; a result of one character, or none at
    // all, gives an empty name.
    const auto name = catalogue::stagedName(path);
    return name && name->size() > 1 ? name->substr(1) : std::string();
}

} // namespace

std::string archiveName(int slot) { return catalogue::configurationFile(slot, catalogue::kArchiveSuffix); }
std::string favoritesArchiveName(int slot)
{
    return catalogue::configurationFile(slot, catalogue::kFavoritesArchiveSuffix);
}

std::string programFile(const CommandContext& ctx, const std::string& name)
{
    return services::inFolder(ctx.services.programDirectory, name);
}

bool knownPath(const std::string& path) { return !path.empty() && path != catalogue::kNotSaved; }

ConfigurationLoad loadConfiguration(CommandContext& ctx, int slot)
{
    ConfigurationLoad load;
    const auto& slots = ctx.catalogue.data().slots;
    // slot - 1 turns 1 to 5 into an index 0 to 4, and at() throws rather than reading past the
    // table.
    const auto& entry = slots.at(static_cast<std::size_t>(slot - 1));
    // A free slot is reported without reading a manifest.
    if (entry.isFree()) {
        load.fault = "Configuration " + std::to_string(slot) + " is not saved";
        return load;
    }
    const catalogue::ManifestRead read = catalogue::ReadManifest(ctx.services, ctx.catalogue.data(), slot);
    if (!read.contents) {
        load.fault = manifestFault(read.fault);
        return load;
    }
    const catalogue::ManifestContents& manifest = *read.contents;
    SavedConfiguration configuration;
    configuration.slot = slot;
    configuration.description = manifest.description;
    // The date is the slot table's, not the manifest's.
    configuration.dateText = entry.dateText;
    configuration.windowsDirectory = manifest.windowsDirectory;
    configuration.favoritesFolder = manifest.favoritesFolder;
    configuration.bookmarkFile = manifest.bookmarkFile;
    configuration.values = manifest.restorableValues();
    configuration.userFiles = manifest.userFiles;
    load.configuration = std::move(configuration);
    return load;
}

std::vector<StagedFile> stagedFiles(const SavedConfiguration& configuration)
{
    std::vector<StagedFile> files;
    for (const auto& item : catalogue::itemTable()) {
        // An item the save left at zero has nothing staged; item number N is values[N - 1], so
        // item 3 is values[2].
        if (configuration.values[static_cast<std::size_t>(item.number - 1)] == 0)
            continue;
        StagedFile file;
        file.item = item.number;
        file.caption = item.caption;
        if (!item.stagedPath.empty()) {
            // A Windows-file item is rooted at the Windows directory the manifest recorded; other
            // items keep their save source as it stands.
            file.path = item.kind == catalogue::ItemKind::WindowsFile
                          ? configuration.windowsDirectory + std::string(item.saveSource)
                          : std::string(item.saveSource);
            file.ownName = ownNameOf(item.stagedPath);
        } else if (item.number == catalogue::kBookmarkItem && knownPath(configuration.bookmarkFile)) {
            // Staged under the bookmark file's own name.
            file.path = configuration.bookmarkFile;
            file.ownName = ownNameOf(file.path);
        } else {
            continue; // the favorites have their own archive
        }
        files.push_back(std::move(file));
    }
    // User files come after every item, in the manifest's order, and their path doubles as
    // caption.
    for (const auto& path : configuration.userFiles) {
        StagedFile file;
        file.kind = StagedFile::Kind::UserFile;
        file.caption = path;
        file.path = path;
        file.ownName = ownNameOf(path);
        files.push_back(std::move(file));
    }
    return files;
}

bool savesFavorites(const SavedConfiguration& configuration)
{
    // Both the favorites choice and a known folder are needed; "None" or an empty folder gives
    // false even when the item was chosen.
    return configuration.values[catalogue::kFavoritesItem - 1] != 0 && knownPath(configuration.favoritesFolder);
}

} // namespace vantrel::cli
