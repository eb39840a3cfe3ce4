#include "catalogue/catalogue.h"

#include "catalogue/field_syntax.h"
#include "catalogue/keepable_names.h"
#include "catalogue/manifest.h"
#include "catalogue/staging_names.h"
#include "platform/ansi_code_page.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "services/messages.h"
#include "services/program_lock.h"
#include "services/program_services.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace vantrel::catalogue {

using platform::DosError;
using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::CR;
using services::MessageIcon;

namespace {


// Says why a file cannot join the user file list: its own name is taken.
void refuseClash(services::ProgramServices& services, const std::string& path, const std::string& other)
{
    services.boxes.show(services::messageBox(services::MessageId::UserFileSharesName, {path, other}));
}

// Why a file cannot join the user file list: the settings file and the
// manifest could not keep its name, or it lies outside the machine's drives.
std::optional<std::string> refusalReason(const services::ProgramServices& services, const std::string& path)
{
    if (auto reason = unkeepableReason(path))
        return reason;
    if (!platform::isDrivePath(services.machine, path))
        return std::string("it is not on a drive of this machine");
    return std::nullopt;
}

void refuseName(services::ProgramServices& services, const std::string& path, const std::string& reason)
{
    services.boxes.show(services::messageBox(services::MessageId::UserFileNotKept, {path, reason}));
}

// Lines 16 on stand one value to a line: a path may hold a comma.
std::string trimmedLine(FieldReader& reader)
{
    std::string line = reader.readLine();
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

void readSlots(FieldReader& reader, SlotTable& slots)
{
    for (auto& slot : slots) {
        slot.description = reader.read();
        slot.dateText = reader.read();
        slot.reserved = toInteger16(reader.read());
    }
}


// The folder part of a DOS path, for the dialog's habit of making the
// chosen file's folder current.
std::string folderOf(const std::string& path)
{
    const auto sep = path.find_last_of('\\');
    if (sep == std::string::npos)
        return {};
    return sep == 2 && path.size() > 1 && path[1] == ':' ? path.substr(0, 3) : path.substr(0, sep);
}

} // namespace

CatalogueData initialData()
{
    CatalogueData state;
    for (const auto& item : itemTable()) {
        const auto index = static_cast<std::size_t>(item.number - 1);
        state.saveItems[index] = item.checkedByDefault ? 1 : 0;
        state.saveItemEnabled[index] = true;
        // The dialog's form: the system files start disabled, the browser
        // items enabled; all unchecked.
        state.restore.enabled[index] = item.kind != ItemKind::BootFile && item.kind != ItemKind::WindowsFile;
    }
    return state;
}

Catalogue::Catalogue(services::ProgramServices& services, std::function<std::string()> today)
    : services_(services)
    , today_(std::move(today))
    , data_(initialData())
{
}

void Catalogue::notify()
{
    if (changed_)
        changed_();
}

void Catalogue::LoadSettings()
{
    lastLoad_ = SettingsLoad::Read;
    try {
        services_.makeProgramDirectoryCurrent();
        if (!services_.files.exists(kSettingsFile)) {
            // A settings file lost beside saved configurations would hide
            // them, and the next save into a slot "available" would
            // overwrite one.
            if (anyManifest()) {
                lastLoad_ = SettingsLoad::RebuiltMissing;
                rebuildLost();
            } else {
                lastLoad_ = SettingsLoad::Created;
                firstStart();
            }
            notify();
            return;
        }
        FieldReader reader(readSettingsText());
        readSlots(reader, data_.slots);
        fileSlots_ = data_.slots;

        // The file is outside input: a Windows directory off the machine's
        // drives is damage, never taken. Empty is a registry without one.
        std::string windowsDirectory = trimmedLine(reader);
        if (!windowsDirectory.empty() && !platform::isDrivePath(services_.machine, windowsDirectory))
            throw DosError(platform::dos_errors::BadFileName, windowsDirectory);
        data_.windowsDirectory = std::move(windowsDirectory);

        for (std::size_t i = 0; i < kItemCount; ++i) {
            const int value = toCheckBoxValue(reader.readLine());
            if (data_.saveItems[i] != value)
                data_.settingsClean = false; // as a click on the check box would
            data_.saveItems[i] = value;
            data_.restore.enabled[i] = value != 0;
        }

        // Whole lines: a name is never split at a comma. One the file could
        // not have kept, or off the drives, makes the file damaged. What
        // lies past the 21st entry is not read.
        data_.userFiles.clear();
        while (!reader.atEnd() && !data_.userFiles.isFull()) {
            std::string entry = reader.readLine();
            if (entry.empty())
                continue; // a file that was gone at the last write
            if (refusalReason(services_, entry))
                throw DosError(platform::dos_errors::BadFileName, entry);
            data_.restore.userFiles.push_back(entry);
            data_.restore.userFileSelected.push_back(false);
            data_.userFiles.add(std::move(entry));
        }
        data_.restorePending = false;
        RefreshSlotDisplay();
    } catch (const ProgramFolderBusy&) {
        // The first start met another copy writing: the file is its to make.
    } catch (const DosError&) {
        lastLoad_ = SettingsLoad::Damaged;
        if (!lookOnly_)
            askToRebuild();
    }
    notify();
}

// The settings file's text: a plain file of the program folder, read
// beneath its drive (a FIFO would block the start, a folder or a device
// cannot be read, a link must not reach beyond the machine), of a settings
// file's size. Throws DosError 75 otherwise.
std::string Catalogue::readSettingsText()
{
    std::string text = services_.files.readTextFile(kSettingsFile);
    if (text.size() > kSettingsFileLimit)
        throw DosError(platform::dos_errors::PathFileAccessError,
                       "too large: " + services_.programDirectory + "\\" + std::string(kSettingsFile));
    return text;
}

void Catalogue::firstStart()
{
    for (auto& slot : data_.slots) {
        slot.dateText = today_();
        slot.description = std::string(kFreeSlot);
    }
    if (lookOnly_)
        RefreshSlotDisplay();
    else
        WriteSettings();
}

bool Catalogue::anyManifest()
{
    for (int slot = 0; slot < static_cast<int>(kSlotCount); ++slot) {
        bool found = false;
        platform::passOverDosError([&] {
            found = services_.search.findFirst(configurationFile(slot + 1, kManifestSuffix),
                                               platform::SearchFilter::PlainFilesOnly)
                 != nullptr;
        });
        if (found)
            return true;
    }
    return false;
}

// The settings file is gone but configurations are saved: the slots come
// back from their manifests, the rest starts as at a first start. The
// selection of the Options tab is the one a first start has.
void Catalogue::rebuildLost()
{
    recoverSlots(false);
    if (lookOnly_) {
        RefreshSlotDisplay();
        return;
    }
    WriteSettings();
    services_.boxes.show(services::messageBox(services::MessageId::SettingsRebuilt));
}

void Catalogue::askToRebuild()
{
    if (services_.boxes.show(services::messageBox(services::MessageId::SettingsDamaged)) != MessageAnswer::Yes)
        return;
    RebuildSettings();
}

// Every slot free, then each slot whose manifest is there takes the
// description saved with it and the day the manifest was written.
void Catalogue::recoverSlots(bool reportMissing)
{
    for (auto& slot : data_.slots) {
        slot.dateText = std::string(kRebuiltDate);
        slot.description = std::string(kFreeSlot);
    }
    for (int n = 1; n <= static_cast<int>(kSlotCount); ++n) {
        const std::string manifest = configurationFile(n, kManifestSuffix);
        if (!services_.search.findFirst(manifest, platform::SearchFilter::PlainFilesOnly)) {
            if (reportMissing)
                services_.boxes.show(
                    services::messageBox(services::MessageId::ManifestNotFound, {configurationFile(n, "")}));
            continue;
        }
        try {
            FieldReader reader(services_.files.readTextFile(manifest));
            ConfigurationSlot recovered = data_.slots[static_cast<std::size_t>(n - 1)];
            recovered.description = reader.read();
            slotLine(recovered); // a description the slot lists cannot show is not taken
            platform::passOverDosError([&] {
                const platform::UniqueFd file = services_.files.openForReading(manifest);
                struct stat written {};
                if (::fstat(file.get(), &written) == 0)
                    recovered.dateText = localDate(written.st_mtime);
            });
            data_.slots[static_cast<std::size_t>(n - 1)] = recovered;
        } catch (const DosError& e) {
            // This slot stays free; the others are still recovered.
            services::showProcedureError(services_.boxes, "RebuildSettings", e.number(), e.description());
        }
    }
}

void Catalogue::RebuildSettings()
{
    const services::ProgramLock lock(services_);
    if (!lock.held()) {
        notify();
        return;
    }
    try {
        services_.makeProgramDirectoryCurrent();
        try {
            services_.files.deleteFiles(kSettingsFile);
        } catch (const DosError& e) {
            if (e.number() != platform::dos_errors::FileNotFound)
                throw; // nothing to delete is no fault
        }
        recoverSlots(true);
        WriteSettings();
        lastLoad_ = SettingsLoad::RebuiltDamaged;
    } catch (const DosError& e) {
        services::showProcedureError(services_.boxes, "RebuildSettings", e.number(), e.description());
    }
    notify();
}

void Catalogue::WriteSettings()
{
    data_.settingsClean = true;
    const services::ProgramLock lock(services_);
    if (lock.outcome() == platform::FolderLock::Outcome::Busy)
        throw ProgramFolderBusy();
    if (!lock.held())
        throw ProgramFolderBusy(lock.fileShown(), lock.hostError());
    services_.makeProgramDirectoryCurrent();
    takeSlotsSavedElsewhere();
    writeSettingsFile(kSettingsFile);
    fileSlots_ = data_.slots;
    writeMarkerAndRefresh();
}

void Catalogue::writePendingSettings(std::string_view fileName)
{
    data_.settingsClean = true;
    services_.makeProgramDirectoryCurrent();
    takeSlotsSavedElsewhere();
    writeSettingsFile(fileName);
}

void Catalogue::pendingSettingsInPlace()
{
    fileSlots_ = data_.slots;
    if (data_.restorePending)
        services_.makeProgramDirectoryCurrent();
    writeMarkerAndRefresh();
}

void Catalogue::writeSettingsFile(std::string_view fileName)
{
    auto out = services_.files.openTextFile(fileName, platform::OpenMode::Output);
    for (const auto& slot : data_.slots) {
        out->writeLine(slot.description);
        out->writeLine(slot.dateText);
        out->writeLine(numberField(slot.reserved));
    }
    out->writeLine(data_.windowsDirectory);
    for (const int value : data_.saveItems)
        out->writeLine(numberField(value));
    for (const auto& entry : data_.userFiles.entries())
        out->writeLine(services_.shortNames.GetShortNameFromLongName(entry));
    out->close();
}

void Catalogue::writeMarkerAndRefresh()
{
    if (data_.restorePending) {
        auto marker = services_.files.openTextFile(kRestoreMarker, platform::OpenMode::Output);
        marker->writeLine("Restore=1");
        marker->close();
    }
    RefreshSlotDisplay();
    notify();
}

// Another copy may have saved, deleted or rebuilt since this one last read
// or wrote the file. Each slot this program has not changed since takes
// what the file holds now; a slot it changed keeps its own value. A file
// that cannot be read gives nothing to take.
void Catalogue::takeSlotsSavedElsewhere()
{
    if (!fileSlots_)
        return;
    // Read on the host beside the program's own file operations: a look
    // that may fail without harm, not a step of the write.
    SlotTable onDisk;
    try {
        FieldReader reader(readSettingsText());
        readSlots(reader, onDisk);
    } catch (const DosError&) {
        return;
    }
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        if (data_.slots[i] != (*fileSlots_)[i])
            continue;
        try {
            slotLine(onDisk[i]); // one the slot lists cannot show is not taken
        } catch (const DosError&) {
            continue;
        }
        data_.slots[i] = onDisk[i];
    }
}

void Catalogue::RefreshSlotDisplay()
{
    view_.showSlots(data_.slots);
    data_.restore.values = data_.saveItems;
    data_.restore.userFiles = data_.userFiles.entries();
    data_.restore.userFileSelected.assign(data_.restore.userFiles.size(), false);
}

void Catalogue::clickRestoreList(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= view_.slotLines.size())
        return;
    view_.selectedSlotText = view_.slotLines[static_cast<std::size_t>(index)];
    data_.selectedSlot = index;
    data_.restoreSlotChosen = true;
    notify();
}

void Catalogue::clickDeleteList(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= view_.slotLines.size())
        return;
    data_.deleteSelection = index;
    view_.deleteEnabled = !data_.slots[static_cast<std::size_t>(index)].isFree();
    notify();
}

void Catalogue::useSystemPaths(std::string windowsDirectory, std::string favoritesFolder, std::string bookmarkFile)
{
    data_.saveItemEnabled[kFavoritesItem - 1] = !favoritesFolder.empty();
    data_.saveItemEnabled[kBookmarkItem - 1] = !bookmarkFile.empty();
    data_.windowsDirectory = std::move(windowsDirectory);
    data_.favoritesFolder = std::move(favoritesFolder);
    data_.bookmarkFile = std::move(bookmarkFile);
}

void Catalogue::clearRestoreChoice()
{
    view_.selectedSlotText.clear();
    data_.restoreSlotChosen = false;
}

void Catalogue::clearDeleteChoice()
{
    view_.deleteEnabled = false;
    notify();
}

Catalogue::SlotBefore Catalogue::commitDescription(int index, std::string description)
{
    auto& slot = data_.slots.at(static_cast<std::size_t>(index));
    SlotBefore before {slot, data_.settingsClean};
    slot.description = std::move(description);
    slot.dateText = today_();
    return before;
}

void Catalogue::putBack(int index, const SlotBefore& before)
{
    data_.slots.at(static_cast<std::size_t>(index)) = before.slot;
    data_.settingsClean = before.settingsClean;
}

ManifestLoad Catalogue::loadManifest() { return LoadManifest(services_, data_); }

void Catalogue::deleteConfiguration()
{
    const int n = data_.deleteSelection + 1;
    auto& slot = data_.slots[static_cast<std::size_t>(data_.deleteSelection)];
    if (services_.boxes.show(services::messageBox(services::MessageId::ConfirmDelete, {slot.description}))
        != MessageAnswer::Yes)
        return;
    const services::ProgramLock lock(services_);
    if (!lock.held())
        return;
    // Each step goes on when the one before it failed.
    const auto step = [](const auto& action) {
        try {
            action();
        } catch (const DosError&) {
        }
    };
    step([&] { services_.makeProgramDirectoryCurrent(); });
    step([&] { services_.files.deleteFiles(configurationFile(n, kManifestSuffix)); });
    step([&] { services_.files.deleteFiles(configurationFile(n, kArchiveSuffix)); });
    slot.description = std::string(kFreeSlot);
    step([&] { RefreshSlotDisplay(); });
    step([&] { WriteSettings(); });
    notify();
}

void Catalogue::setSaveItem(int number, int value)
{
    data_.saveItems[static_cast<std::size_t>(number - 1)] = value;
    data_.settingsClean = false;
    notify();
}

void Catalogue::addUserFileWithDialog()
{
    if (data_.userFiles.size() > UserFileList::kLimit - 1) {
        services_.boxes.show(services::messageBox(services::MessageId::UserFileLimit));
        return;
    }
    services::FileOpenRequest request;
    request.title = "User Files Select";
    request.filter = "All Files (*.*)|*.*|INI Files (*.ini)|*.ini|DAT Files (*.dat)|*.dat|";
    request.initialFolder = services_.files.currentDirectory();
    request.flags = services::open_flags::ReadOnly | services::open_flags::PathMustExist
                  | services::open_flags::FileMustExist | services::open_flags::Explorer;
    const std::string chosen = services_.fileDialog.showOpen(request);
    const auto refused = chosen.empty() ? std::nullopt : refusalReason(services_, chosen);
    if (refused)
        refuseName(services_, chosen, *refused);
    const auto clash = chosen.empty() || refused ? std::nullopt : stagingClash(data_, chosen);
    if (clash)
        refuseClash(services_, chosen, *clash);
    if (!chosen.empty() && !refused && !clash) {
        data_.userFiles.add(chosen);
        // The dialog leaves the chosen file's folder current.
        try {
            services_.files.changeDirectory(folderOf(chosen));
        } catch (const DosError&) {
        }
    }
    data_.settingsClean = false;
    view_.userListToolTip = std::string(kUserListHint);
    notify();
}

void Catalogue::removeUserFile(std::size_t index)
{
    data_.userFiles.removeAt(index);
    view_.userListToolTip = std::string(kUserListHint);
    data_.settingsClean = false;
    notify();
}

void Catalogue::clickUserFile(std::size_t index)
{
    view_.showUserFile(data_.userFiles, index);
    notify();
}

void Catalogue::dropFiles(const std::vector<std::string>& names)
{
    for (std::size_t i = 0;; ++i) {
        if (data_.userFiles.isFull()) {
            services_.boxes.show(services::messageBox(services::MessageId::UserFileLimit));
            break;
        }
        if (i >= names.size() || names[i].empty())
            break;
        if (const auto reason = refusalReason(services_, names[i])) {
            refuseName(services_, names[i], *reason);
            continue;
        }
        bool plainFile = false;
        try {
            plainFile = services_.search.findFirst(names[i], platform::SearchFilter::PlainFilesOnly) != nullptr;
        } catch (const DosError&) {
        }
        if (!plainFile) {
            services_.boxes.show(services::messageBox(services::MessageId::UserFileIsFolder));
            continue;
        }
        if (const auto clash = stagingClash(data_, names[i])) {
            refuseClash(services_, names[i], *clash);
            continue;
        }
        data_.userFiles.add(names[i]);
    }
    notify();
}

} // namespace vantrel::catalogue
