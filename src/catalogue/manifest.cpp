#include "catalogue/manifest.h"

#include "catalogue/field_syntax.h"
#include "catalogue/keepable_names.h"
#include "catalogue/staging_names.h"
#include "platform/ansi_code_page.h"
#include "platform/case_fold.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "services/messages.h"
#include "services/program_services.h"

#include <map>
#include <vector>

namespace vantrel::catalogue {

using platform::DosError;
using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::CR;
using services::MessageIcon;
namespace dos_errors = platform::dos_errors;

namespace {


// The fields of a manifest before the user files, counted from 0.
constexpr int kDescriptionField = 0;
constexpr int kWindowsDirectoryField = 1;
constexpr int kFirstItemField = 2;
constexpr int kFavoritesField = kFirstItemField + static_cast<int>(kItemCount);
constexpr int kBookmarkField = kFavoritesField + 1;

std::size_t index(int itemNumber) { return static_cast<std::size_t>(itemNumber - 1); }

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
    case dos_errors::InvalidPropertyValue: return "The " + fieldName(field) + " is not 0, 1 or 2";
    case dos_errors::InvalidProcedureCall:
        if (field == kDescriptionField)
            return "The description is longer than 20 characters";
        break;
    default: break;
    }
    return numbered;
}

// A manifest that reads but says something no saved configuration can:
// the reason, in a few words for the user.
struct Damage {
    std::string reason;
};

constexpr std::size_t kMostUserFiles = 21;

// Line `field` (counted from 0) as one field: a line that holds a second
// one would have been written by no save.
std::string fieldOn(const std::vector<std::string>& lines, int field)
{
    if (static_cast<std::size_t>(field) >= lines.size())
        throw DosError(dos_errors::InputPastEndOfFile);
    FieldReader reader(lines[static_cast<std::size_t>(field)]);
    if (reader.atEnd())
        return {};
    std::string value = reader.read();
    if (!reader.atEnd())
        throw Damage {"The " + fieldName(field) + " holds more than one value"};
    return value;
}

// Lines 16 and 17: "None" (not saved), empty (saved without a path), or a
// path of this machine.
std::string browserPath(const services::ProgramServices& services, const std::vector<std::string>& lines, int field)
{
    std::string path = fieldOn(lines, field);
    if (!path.empty() && path != kNotSaved && !platform::isDrivePath(services.machine, path))
        throw Damage {"The " + fieldName(field) + " is no path on this machine"};
    return path;
}

// Lines 18 and on, each a whole line: the full path a user file goes back to.
std::vector<std::string> userFileLines(const services::ProgramServices& services, const std::vector<std::string>& lines,
                                       std::size_t first)
{
    std::vector<std::string> files;
    std::map<std::string, std::size_t> lineOfName;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty())
            continue; // a file that was gone at the save
        const std::string where = "The user file on line " + std::to_string(i + 1);
        if (const auto reason = unkeepableReason(line))
            throw Damage {where + " cannot be restored: " + *reason};
        const auto name = stagedName(line);
        if (!platform::isDrivePath(services.machine, line) || !name || name->size() < 2)
            throw Damage {where + " is no file on this machine"};
        // Both would be taken from the one staged copy.
        const auto [other, added] = lineOfName.emplace(platform::foldedKey(*name), i + 1);
        if (!added)
            throw Damage {where + " has the same name as the one on line " + std::to_string(other->second)};
        if (files.size() == kMostUserFiles)
            throw Damage {"The file names more than " + std::to_string(kMostUserFiles) + " user files"};
        files.push_back(line);
    }
    return files;
}

// Line 16 or 17 as it is written: in quotes where a plain field would not
// read back whole. A path no field can give back is refused.
std::string pathField(const std::string& path)
{
    if (path.find('"') != std::string::npos || !platform::isAnsiRepresentable(path))
        throw DosError(dos_errors::BadFileName, path);
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20)
            throw DosError(dos_errors::BadFileName, path);
    }
    if (path.find(',') != std::string::npos || (!path.empty() && (path.front() == ' ' || path.back() == ' ')))
        return '"' + path + '"';
    return path;
}

} // namespace


void WriteManifest(services::ProgramServices& services, const CatalogueData& state)
{
    WriteManifest(services, state, configurationFile(state.selectedSlot + 1, kManifestSuffix));
}

void WriteManifest(services::ProgramServices& services, const CatalogueData& state, std::string_view fileName)
{
    const auto slot = static_cast<std::size_t>(state.selectedSlot);
    // Everything is made ready first: a value that could not be read back
    // leaves the old manifest as it was.
    const std::string favorites
        = state.saveItems[index(kFavoritesItem)] != 0 ? pathField(state.favoritesFolder) : std::string(kNotSaved);
    const std::string bookmark
        = state.saveItems[index(kBookmarkItem)] != 0 ? pathField(state.bookmarkFile) : std::string(kNotSaved);
    std::vector<std::string> userFiles;
    // A file that is gone has no short form and gives an empty line, which
    // the load skips.
    for (const auto& entry : state.userFiles.entries()) {
        std::string shortName = services.shortNames.GetShortNameFromLongName(entry);
        if (unkeepableReason(shortName))
            throw DosError(dos_errors::BadFileName, shortName);
        userFiles.push_back(std::move(shortName));
    }

    services.makeProgramDirectoryCurrent();
    auto out = services.files.openTextFile(fileName, platform::OpenMode::Output);
    out->writeLine(state.slots.at(slot).description);
    out->writeLine(state.windowsDirectory);
    for (const int value : state.saveItems)
        out->writeLine(numberField(value));
    // Written even while the item's check box is disabled: the value decides.
    out->writeLine(favorites);
    out->writeLine(bookmark);
    for (const auto& line : userFiles)
        out->writeLine(line);
    out->close();
}

std::array<int, kItemCount> ManifestContents::restorableValues() const
{
    std::array<int, kItemCount> restorable = values;
    if (favoritesFolder.empty())
        restorable[index(kFavoritesItem)] = 0;
    if (bookmarkFile.empty())
        restorable[index(kBookmarkItem)] = 0;
    return restorable;
}

ManifestRead ReadManifest(services::ProgramServices& services, const CatalogueData& state, int slotNumber)
{
    ManifestRead read;
    const std::string name = configurationFile(slotNumber, kManifestSuffix);
    ManifestContents contents;
    int field = -1;
    try {
        services.makeProgramDirectoryCurrent();
        const std::vector<std::string> lines = textLines(services.files.readTextFile(name));

        field = kDescriptionField;
        ConfigurationSlot slot = state.slots.at(static_cast<std::size_t>(slotNumber - 1));
        slot.description = fieldOn(lines, field);
        slotLine(slot); // the first question shows it as the slot lists would
        contents.description = slot.description;

        field = kWindowsDirectoryField;
        contents.windowsDirectory = fieldOn(lines, field);
        if (!platform::isDrivePath(services.machine, contents.windowsDirectory))
            throw Damage {"The Windows directory is no folder on this machine"};
        for (std::size_t i = 0; i < kItemCount; ++i) {
            field = kFirstItemField + static_cast<int>(i);
            contents.values[i] = toCheckBoxValue(fieldOn(lines, field));
            read.fault.valuesRead.push_back(contents.values[i]);
        }
        field = kFavoritesField;
        contents.favoritesFolder = browserPath(services, lines, field);
        field = kBookmarkField;
        contents.bookmarkFile = browserPath(services, lines, field);
        contents.userFiles = userFileLines(services, lines, static_cast<std::size_t>(kBookmarkField) + 1);
        read.fault.valuesRead.clear();
        read.contents = std::move(contents);
        return read;
    } catch (const DosError& error) {
        read.fault.id = error.number() == dos_errors::FileNotFound ? services::MessageId::ManifestMissing
                      : field < 0                                  ? services::MessageId::ManifestUnreadable
                                                                   : services::MessageId::ManifestDamaged;
        if (read.fault.id != services::MessageId::ManifestMissing)
            read.fault.reason = failureReason(error, field);
    } catch (const Damage& damage) {
        read.fault.id = services::MessageId::ManifestDamaged;
        read.fault.reason = damage.reason;
    }
    read.fault.file = name;
    return read;
}

ManifestLoad LoadManifest(services::ProgramServices& services, CatalogueData& state)
{
    RestoreSelection& dialog = state.restore;
    dialog.fromManifest = false;
    ManifestRead read = ReadManifest(services, state, state.selectedSlot + 1);
    if (read.contents) {
        ManifestContents& contents = *read.contents;
        // "None" is no path to tell about: its item was written " 0 ".
        if (contents.favoritesFolder.empty())
            services.boxes.show(services::messageBox(services::MessageId::FavoritesNotFound));
        if (contents.bookmarkFile.empty())
            services.boxes.show(services::messageBox(services::MessageId::BookmarkNotFound));
        dialog.values = contents.restorableValues();
        // In the manifest's order; each entry names the file it goes back to.
        dialog.userFiles = std::move(contents.userFiles);
        dialog.userFileSelected.assign(dialog.userFiles.size(), false);
        enableSavedItems(dialog);
        dialog.description = contents.description;
        dialog.windowsDirectory = contents.windowsDirectory;
        dialog.favoritesFolder = contents.favoritesFolder;
        dialog.bookmarkFile = contents.bookmarkFile;
        dialog.fromManifest = true;
        return ManifestLoad::Loaded;
    }
    // The values read before the fault have replaced the dialog's.
    for (std::size_t i = 0; i < read.fault.valuesRead.size(); ++i)
        dialog.values[i] = read.fault.valuesRead[i];
    const ManifestFault& fault = read.fault;
    if (services.boxes.show(services::messageBox(fault.id, {fault.file, fault.reason})) != MessageAnswer::Yes)
        return ManifestLoad::MissingDeclined;
    enableSavedItems(dialog);
    return ManifestLoad::Continued;
}

} // namespace vantrel::catalogue
