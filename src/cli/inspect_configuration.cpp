#include "cli/inspect_configuration.h"

#include "catalogue/catalogue.h"
#include "catalogue/manifest.h"
#include "catalogue/staging_names.h"
#include "services/program_services.h"

namespace vantrel::cli {

namespace {

// Keeps the boxes the manifest load would show and answers each question
// No: a command asks nothing, and a manifest that cannot be loaded is a
// fault here, never a restore of the whole archive.
class QuietBoxes final : public services::MessageBoxService {
public:
    services::MessageAnswer show(const services::MessageBoxRequest& request) override
    {
        asked.push_back(request.text);
        return request.buttons == services::MessageButtons::YesNo ? services::MessageAnswer::No
                                                                   : services::MessageAnswer::Ok;
    }
    std::vector<std::string> asked;
};

std::vector<std::string> boxLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == services::CR) {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

// The manifest load's question made one line: what is wrong, without what
// the restore would go on to do.
std::string manifestFault(const std::string& name, const std::string& question)
{
    const std::vector<std::string> lines = boxLines(question);
    const std::string& heading = lines.front();
    const std::string reason = lines.size() > 1 && !lines[1].starts_with("If you continue") ? lines[1] : "";
    if (heading.starts_with("File not found"))
        return name + " is missing";
    if (heading.starts_with("File damaged"))
        return name + " is damaged: " + reason;
    if (heading.starts_with("Can't read file"))
        return name + " cannot be read: " + reason;
    return name + ": " + heading + (reason.empty() ? "" : " " + reason);
}

// The part after the last "\" or "/"; empty when there is none.
std::string ownNameOf(std::string_view path)
{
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
    std::string path = ctx.services.programDirectory;
    // A host folder (outside the machine) takes its name after a slash.
    const char separator = !path.empty() && path.front() == '/' ? '/' : '\\';
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += separator;
    return path + name;
}

bool knownPath(const std::string& path) { return !path.empty() && path != catalogue::kNotSaved; }

ConfigurationLoad loadConfiguration(CommandContext& ctx, int slot)
{
    ConfigurationLoad load;
    const auto& slots = ctx.catalogue.state().slots;
    const auto& entry = slots.at(static_cast<std::size_t>(slot - 1));
    if (entry.isFree()) {
        load.fault = "Configuration " + std::to_string(slot) + " is not saved";
        return load;
    }
    // The load fills the restore dialog's selection; a copy takes it, so the
    // program's own state stays as it is.
    catalogue::CatalogueState state = ctx.catalogue.state();
    state.selectedSlot = slot - 1;
    QuietBoxes boxes;
    services::ProgramServices quiet = ctx.services.withBoxes(boxes);
    const std::string name = catalogue::configurationFile(slot, catalogue::kManifestSuffix);
    if (catalogue::LoadManifest(quiet, state) != catalogue::ManifestLoad::Loaded || !state.restore.fromManifest) {
        load.fault = boxes.asked.empty() ? name + " cannot be read" : manifestFault(name, boxes.asked.back());
        return load;
    }
    const auto& selection = state.restore;
    SavedConfiguration configuration;
    configuration.slot = slot;
    configuration.description = selection.description;
    configuration.dateText = entry.dateText;
    configuration.windowsDirectory = selection.windowsDirectory;
    configuration.favoritesFolder = selection.favoritesFolder;
    configuration.bookmarkFile = selection.bookmarkFile;
    configuration.values = selection.values;
    configuration.userFiles = selection.userFiles;
    load.configuration = std::move(configuration);
    return load;
}

std::vector<StagedFile> stagedFiles(const SavedConfiguration& configuration)
{
    std::vector<StagedFile> files;
    for (const auto& item : catalogue::itemTable()) {
        if (configuration.values[static_cast<std::size_t>(item.number - 1)] == 0)
            continue;
        StagedFile file;
        file.item = item.number;
        file.caption = item.caption;
        if (!item.stagedPath.empty()) {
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
    return configuration.values[catalogue::kFavoritesItem - 1] != 0 && knownPath(configuration.favoritesFolder);
}

} // namespace vantrel::cli
