#include "catalogue/manifest.h"

#include "catalogue/field_syntax.h"
#include "platform/dos_error.h"
#include "services/program_services.h"

namespace vantrel::catalogue {

using platform::DosError;
using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;
namespace dos_errors = platform::dos_errors;

namespace {

constexpr char CR = '\r';
constexpr std::string_view kNotSaved = "None";

// The fields of a manifest before the user files, counted from 0.
constexpr int kDescriptionField = 0;
constexpr int kWindowsDirectoryField = 1;
constexpr int kFirstItemField = 2;
constexpr int kFavoritesField = kFirstItemField + static_cast<int>(kItemCount);
constexpr int kBookmarkField = kFavoritesField + 1;

std::size_t index(int itemNumber) { return static_cast<std::size_t>(itemNumber - 1); }

void okBox(services::ProgramServices& services, std::string text)
{
    services.boxes.show({std::move(text), MessageButtons::Ok, MessageIcon::None, DefaultButton::First,
                         std::string(services::kProgramTitle)});
}

// Only items the configuration holds can be chosen.
void enableSavedItems(RestoreSelection& dialog)
{
    for (std::size_t i = 0; i < kItemCount; ++i)
        dialog.enabled[i] = dialog.values[i] != 0;
}

std::string fieldName(int field)
{
    if (field == kDescriptionField)
        return "description";
    if (field == kWindowsDirectoryField)
        return "Windows directory";
    if (field == kFavoritesField)
        return "favorites folder";
    if (field == kBookmarkField)
        return "bookmark file";
    return "entry for " + std::string(item(field - kFirstItemField + 1).caption);
}

// What went wrong at `field` (-1: before anything could be read), in a few
// words for the user.
std::string failureReason(const DosError& error, int field)
{
    const std::string numbered = "Error: " + std::to_string(error.number()) + ", " + std::string(error.description());
    if (field < 0)
        return numbered;
    switch (error.number()) {
    case dos_errors::InputPastEndOfFile:
        return field == kDescriptionField ? "The file is empty" : "The file ends before the " + fieldName(field);
    case dos_errors::TypeMismatch:
    case dos_errors::InvalidPropertyValue:
        return "The " + fieldName(field) + " is not 0, 1 or 2";
    case dos_errors::InvalidProcedureCall:
        if (field == kDescriptionField)
            return "The description is longer than 20 characters";
        break;
    default:
        break;
    }
    return numbered;
}

std::string failurePrompt(const std::string& name, const DosError& error, int field)
{
    if (error.number() == dos_errors::FileNotFound)
        return "File not found !   (" + name + ")" + CR + "If you continue, you can't select files to restore" + CR
            + "All files in the archive where restored" + CR + CR + "Contniue ?";
    const std::string heading = field < 0 ? "Can't read file !   (" : "File damaged !   (";
    return heading + name + ")" + CR + failureReason(error, field) + CR
        + "If you continue, the items shown may not match the archive" + CR + CR + "Continue ?";
}

} // namespace

std::string manifestFileName(int slot) { return "Config" + std::to_string(slot + 1) + ".ini"; }

void WriteManifest(services::ProgramServices& services, const CatalogueState& state)
{
    const auto slot = static_cast<std::size_t>(state.selectedSlot);
    services.makeProgramDirectoryCurrent();
    auto out = services.files.openTextFile(manifestFileName(state.selectedSlot), platform::OpenMode::Output);
    out->writeLine(state.slots.at(slot).description);
    out->writeLine(state.windowsDirectory);
    for (const int value : state.saveItems)
        out->writeLine(numberField(value));
    // Written even while the item's check box is disabled: the value decides.
    out->writeLine(state.saveItems[index(kFavoritesItem)] != 0 ? state.favoritesFolder : kNotSaved);
    out->writeLine(state.saveItems[index(kBookmarkItem)] != 0 ? state.bookmarkFile : kNotSaved);
    // A file that is gone has no short form and gives an empty line, which
    // the load skips.
    for (const auto& entry : state.userFiles.entries())
        out->writeLine(services.shortNames.GetShortNameFromLongName(entry));
    out->close();
}

ManifestLoad LoadManifest(services::ProgramServices& services, CatalogueState& state)
{
    const std::string name = manifestFileName(state.selectedSlot);
    RestoreSelection& dialog = state.restore;
    int field = -1;
    try {
        services.makeProgramDirectoryCurrent();
        FieldReader reader(services.files.readTextFile(name));

        field = kDescriptionField;
        ConfigurationSlot slot = state.slots.at(static_cast<std::size_t>(state.selectedSlot));
        slot.description = reader.read();
        slotLine(slot); // the slot lists must be able to show it, or every later WriteSettings fails
        state.slots[static_cast<std::size_t>(state.selectedSlot)] = slot;

        field = kWindowsDirectoryField;
        state.windowsDirectory = reader.read();
        for (std::size_t i = 0; i < kItemCount; ++i) {
            field = kFirstItemField + static_cast<int>(i);
            dialog.values[i] = toCheckBoxValue(reader.read());
        }
        field = kFavoritesField;
        state.favoritesFolder = reader.read();
        field = kBookmarkField;
        state.bookmarkFile = reader.read();

        // "None" is a path like any other here: its item was written " 0 ".
        if (state.favoritesFolder.empty()) {
            okBox(services, "Microsoft Favorites not found !");
            dialog.values[index(kFavoritesItem)] = 0;
            dialog.enabled[index(kFavoritesItem)] = false;
        }
        if (state.bookmarkFile.empty()) {
            okBox(services, "Netscape Bookmark not found !");
            dialog.values[index(kBookmarkItem)] = 0;
            dialog.enabled[index(kBookmarkItem)] = false;
        }

        // By position and unsorted: the restore pairs each position with the
        // same position of the main window's list.
        dialog.userFiles.clear();
        while (!reader.atEnd()) {
            std::string entry = reader.read();
            if (!entry.empty())
                dialog.userFiles.push_back(std::move(entry));
        }
        dialog.userFileSelected.assign(dialog.userFiles.size(), false);
        enableSavedItems(dialog);
        return ManifestLoad::Loaded;
    } catch (const DosError& error) {
        const MessageBoxRequest question {failurePrompt(name, error, field), MessageButtons::YesNo,
                                          MessageIcon::Critical, DefaultButton::Second, "Warning"};
        if (services.boxes.show(question) != MessageAnswer::Yes)
            return ManifestLoad::MissingDeclined;
        enableSavedItems(dialog);
        return ManifestLoad::Continued;
    }
}

} // namespace vantrel::catalogue
