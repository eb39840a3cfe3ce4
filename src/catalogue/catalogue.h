#pragma once

#include "catalogue/catalogue_view.h"
#include "catalogue/configuration_slot.h"
#include "catalogue/item_table.h"
#include "catalogue/user_file_list.h"
#include "platform/dos_error.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::catalogue {

inline constexpr std::string_view kSettingsFile = "vantrel.ini";
using services::kRestoreMarker;
// A settings file is a few kilobytes; a larger one is damaged, not read.
inline constexpr std::uintmax_t kSettingsFileLimit = 4u << 20;

// What WriteSettings throws when it could not take the program folder's
// lock: another copy of Vantrel holds it (error 70, permission denied), or
// the lock file cannot be opened (the host's error on it). The user has
// been told why, and nothing was written.
class ProgramFolderBusy : public platform::DosError {
public:
    ProgramFolderBusy()
        : DosError(platform::dos_errors::PermissionDenied, "another Vantrel holds the program folder")
    {
    }
    ProgramFolderBusy(std::string lockFile, int hostError)
        : DosError(DosError::fromHost(hostError, std::move(lockFile)))
    {
    }
};

enum class ManifestLoad;

// The restore dialog's selection: one check box per item and its own user
// file list, each entry the full path it is restored to.
struct RestoreSelection {
    std::array<int, kItemCount> values {};
    std::array<bool, kItemCount> enabled {};
    std::vector<std::string> userFiles;
    std::vector<bool> userFileSelected; // beside userFiles, position by position

    // What the manifest last loaded says of its configuration, for the
    // restore that it starts alone; the program's own values stay as they
    // are. Unset while no manifest is loaded (a missing or damaged one).
    bool fromManifest = false;
    std::string description;
    std::string windowsDirectory;
    std::string favoritesFolder; // "None" when not saved, empty when unknown at the save
    std::string bookmarkFile;    // likewise
};

// What the program keeps from run to run and works on: the slot table, the
// item selection of the Options tab, the user file list, the paths read at
// start-up, the restore dialog's selection, the slots chosen and the flags
// around them. The windows and the command line read it and hand the user's
// changes to the catalogue's methods; what is only shown is CatalogueView.
struct CatalogueData {
    SlotTable slots;
    std::string windowsDirectory; // short form
    std::string favoritesFolder;  // long form, empty when unknown
    std::string bookmarkFile;     // long form, empty when unknown

    // The Options tab's item check boxes, by item number - 1.
    std::array<int, kItemCount> saveItems {};
    std::array<bool, kItemCount> saveItemEnabled {};
    UserFileList userFiles;

    RestoreSelection restore;

    bool settingsClean = false;
    bool restorePending = false;

    // The slot a save or a restore works on, by number - 1.
    int selectedSlot = 0;
    // A line of the Restore tab's list has been chosen for the restore.
    bool restoreSlotChosen = false;
    // The slot the Tools tab's Delete works on, by number - 1.
    int deleteSelection = 0;
};

CatalogueData initialData();

// The catalogue of the five configuration slots and the settings file that
// carries them, the item selection and the user file list from one run to
// the next.
class Catalogue {
public:
    // `today` gives the system date as MM-DD-YYYY.
    Catalogue(services::ProgramServices& services, std::function<std::string()> today);

    const CatalogueData& data() const { return data_; }
    const CatalogueView& view() const { return view_; }
    // For tests and benchmarks that lay out a catalogue as a run would have
    // left it. The program changes the data only through the methods here.
    CatalogueData& dataForSetUp() { return data_; }
    CatalogueView& viewForSetUp() { return view_; }

    // What start-up read of the system: the Windows directory (short form),
    // the favorites folder and the bookmark file (long forms, empty when
    // unknown). The Options tab offers those two items only when known.
    void useSystemPaths(std::string windowsDirectory, std::string favoritesFolder, std::string bookmarkFile);
    // The settings file holds what the program holds: no question at the
    // next change of tab.
    void markSettingsClean() { data_.settingsClean = true; }
    // A restore has handed its files to the next start: the next write of
    // the settings file leaves the restore marker beside it.
    void markRestorePending() { data_.restorePending = true; }

    // The slot the next save writes into (the Save tab's option button).
    void selectSlot(int index) { data_.selectedSlot = index; }
    // No line of the Restore tab's list is chosen: a restore asks for one.
    void clearRestoreChoice();
    // The line the Tools tab's Delete works on, as the list highlights it.
    void chooseForDelete(int index) { data_.deleteSelection = index; }
    // No line of the Tools tab's list is highlighted: Delete is greyed out.
    void clearDeleteChoice();

    // What a save changes of its slot in memory, to be put back when the
    // save cannot put its files in place.
    struct SlotBefore {
        ConfigurationSlot slot;
        bool settingsClean = false;
    };
    // A save's new description for the slot at `index`, dated today.
    SlotBefore commitDescription(int index, std::string description);
    // The slot as it was before commitDescription.
    void putBack(int index, const SlotBefore& before);

    // The restore dialog's selection, which the dialog (and the command
    // line in its place) changes as the user chooses.
    RestoreSelection& restoreSelection() { return data_.restore; }
    const RestoreSelection& restoreSelection() const { return data_.restore; }
    // LoadManifest for the selected slot, into the restore dialog's selection.
    ManifestLoad loadManifest();

    // Called after every procedure here that changed what the windows show.
    void setChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

    // Loads the settings file once at start-up: creates it at the first
    // start, rebuilds it from the manifests when it is missing beside them
    // (so that no saved configuration is hidden), and offers to rebuild it
    // when it is damaged. Returns normally in every case.
    void LoadSettings();

    // For a command that only looks: the load writes nothing. A first start
    // and a lost settings file are made in memory only, and a damaged file
    // is left as it is without a question.
    void setLookOnly(bool lookOnly) { lookOnly_ = lookOnly; }
    // What the latest load found and did.
    enum class SettingsLoad { Read, Created, RebuiltMissing, RebuiltDamaged, Damaged };
    SettingsLoad lastLoad() const { return lastLoad_; }
    // Whether the latest load found the settings file damaged and left it so.
    bool settingsDamaged() const { return lastLoad_ == SettingsLoad::Damaged; }

    // Today's date as MM-DD-YYYY: the date a save gives its slot.
    std::string today() const { return today_(); }

    // Writes the settings file (and the restore marker while a restore is
    // pending), then refreshes the slot display. Throws DosError on any
    // fault, with the settings-clean flag already set, and
    // ProgramFolderBusy when the program folder's lock cannot be taken. Under
    // the lock, a slot this program left as it was loaded or last written
    // first takes the value the file holds now, so a save of another copy
    // since then stays.
    void WriteSettings();

    // For a save, which puts the settings file in place together with the
    // slot's archives and manifest: the file as WriteSettings would write
    // it, under `fileName` beside it, while the caller holds the program
    // folder's lock. Throws DosError.
    void writePendingSettings(std::string_view fileName);
    // Once the save has put that file in place: the rest of WriteSettings
    // (the restore marker while a restore is pending, the slot display).
    void pendingSettingsInPlace();

    // Deletes the settings file and writes it again with every slot free
    // but those whose manifest names their description; such a slot's date
    // is the day its manifest was written. Each slot without a manifest is
    // reported. Does nothing but say so while the program folder's lock
    // cannot be taken.
    void RebuildSettings();

    // Shows the slot table in the slot lists and mirrors the item selection
    // and the user file list into the restore dialog. Throws DosError 5 for
    // a description longer than 20 characters.
    void RefreshSlotDisplay();

    // A click on a line of the Restore tab's slot list (List2).
    void clickRestoreList(int index);
    // A click on a line of the Tools tab's slot list (List3).
    void clickDeleteList(int index);
    // The Tools tab's "Delete" (Command13): asks, then deletes the manifest
    // and the configuration archive of the slot and frees it; changes
    // nothing while another copy holds the program folder.
    void deleteConfiguration();

    // A click on an item check box of the Options tab.
    void setSaveItem(int number, int value);

    // "Add...": one file through the file-open dialog. A name the settings
    // file cannot keep or a file outside the machine's drives is refused
    // with a box.
    void addUserFileWithDialog();
    // "Remove": the entry at `index`.
    void removeUserFile(std::size_t index);
    // A click on an entry of the user file list.
    void clickUserFile(std::size_t index);
    // Files dropped onto the user file list, in drop order. An empty name
    // ends the list, as a name that cannot be read does. Names refused as
    // by Add... get their box and the drop goes on with the next.
    void dropFiles(const std::vector<std::string>& names);

private:
    void firstStart();
    bool anyManifest();
    void rebuildLost();
    void recoverSlots(bool reportMissing);
    void askToRebuild();
    void notify();
    std::string readSettingsText();
    void takeSlotsSavedElsewhere();
    void writeSettingsFile(std::string_view fileName);
    void writeMarkerAndRefresh();

    services::ProgramServices& services_;
    std::function<std::string()> today_;
    std::function<void()> changed_;
    CatalogueData data_;
    CatalogueView view_;
    bool lookOnly_ = false;
    SettingsLoad lastLoad_ = SettingsLoad::Read;
    // The slot table as the settings file held it when this program last
    // loaded or wrote it; none before that.
    std::optional<SlotTable> fileSlots_;
};

} // namespace vantrel::catalogue
