#include "backup/save_process.h"

#include "backup/zip_scratch.h"
#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "catalogue/manifest.h"
#include "catalogue/slot_commit.h"
#include "catalogue/staging_names.h"
#include "platform/ansi_code_page.h"
#include "platform/command_line.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "restore/archive_contents.h"
#include "services/busy_display.h"
#include "services/failure_cause.h"
#include "services/program_lock.h"
#include "services/program_places.h"
#include "services/messages.h"
#include "services/program_services.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace vantrel::backup {

using platform::DosError;
using platform::passOverDosError;
using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;
using services::MessageId;
using services::messageBox;
using Message = services::Message;
namespace dos_errors = platform::dos_errors;

namespace {

using services::CR;
using services::inFolder;
using services::kStagingFolder;
using services::kStagingFolderAsMade;
using services::kStagingParentAsMade;
constexpr const char* kWorking = "Saving your configuration. Please wait !";

std::string stagingFiles() { return std::string(kStagingFolder) + "\\*.*"; }

// zip.exe is given the staging folder's files in lower case.
std::string stagingPattern() { return std::string(services::kStagingFolderLowerCase) + "\\*.*"; }

// Clears the running flag whichever way the save ends.
class Running {
public:
    explicit Running(bool& flag)
        : flag_(flag)
    {
        flag_ = true;
    }
    ~Running() { flag_ = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& flag_;
};

// zip's codes for a run that left the archive holding what it was given:
// done, nothing to add to an archive that holds it all already, or done
// without a file it could not read. Any other code (a damaged archive that
// could not be updated, a full disk) leaves an archive that is not this save's.
constexpr platform::DWORD kNothingToDo = 12;
bool packed(platform::DWORD status) { return status == 0 || status == kNothingToDo || status == 18; }

// The staged copy of a bookmark or user file: the staging folder and the
// file's own name. A path without a "\" names no file that can be staged.
std::string stagingTarget(const std::string& source)
{
    const auto name = catalogue::stagedName(source);
    if (!name)
        throw DosError(dos_errors::BadFileNameOrNumber, source);
    return std::string(kStagingFolderAsMade) + *name;
}

// What went wrong, after the heading: the program's words for a full disk
// or a file in use, then the file and the host's cause.
std::string failureLines(const DosError& e)
{
    std::string text;
    if (e.number() == dos_errors::DiskFull)
        text = std::string("Not enough disk space !") + CR;
    else if (e.number() == dos_errors::FileAlreadyOpen)
        text = std::string("File already in use !") + CR;
    return text + services::causeLine(e);
}

// A line of further text after a message, when there is one.
std::string furtherLine(const std::string& text) { return text.empty() ? text : CR + text; }

} // namespace

// The working values of one save. The selection is taken as the save
// begins: the window answers while zip runs, and what is packed, what the
// manifest lists and what the archives hold must be one and the same.
struct SaveProcess::Job {
    enum class Favorites {
        NotSaved,      // not selected, or no folder known: the old archive stays
        Packed,        // in the new favorites archive
        FolderMissing, // the folder the registry names is not there
        NotPacked,     // zip could not pack it
    };

    int slot = 0;
    int slotNumber = 1;
    std::string description;
    catalogue::CatalogueData taken;
    int copiesAsked = 0; // failed ones too
    // What went into the staging folder, by its own name there and the size
    // it had: what the new archive must hold whole.
    std::vector<restore::ExpectedFile> staged;
    std::set<int> itemsStaged;
    bool bookmarkStaged = false;
    std::vector<std::string> userFilesStaged;
    Favorites favorites = Favorites::NotSaved;
    bool configurationArchived = false; // false: a save of nothing, which has no archive
    std::string packCause;              // why zip could not write the archive, when it can be told

    std::string archive() const { return catalogue::configurationFile(slotNumber, catalogue::kArchiveSuffix); }
    std::string favoritesArchive() const
    {
        return catalogue::configurationFile(slotNumber, catalogue::kFavoritesArchiveSuffix);
    }
    // The new archives are packed under these names (zip adds ".zip" to a
    // name without a dot) and renamed into place once they are whole.
    std::string newArchive() const { return catalogue::pendingArchive(slotNumber); }
    std::string newFavoritesArchive() const { return catalogue::pendingFavoritesArchive(slotNumber); }

    bool favoritesWanted() const
    {
        return !taken.favoritesFolder.empty() && taken.saveItems[catalogue::kFavoritesItem - 1] != 0;
    }
};

std::string basicNumber(int number) { return (number < 0 ? "" : " ") + std::to_string(number); }

SaveProcess::SaveProcess(services::ProgramServices& services, catalogue::Catalogue& catalogue,
                         const services::OperationHost& host)
    : services_(services)
    , catalogue_(catalogue)
    , display_(host.progress)
    , archivers_(host.archivers)
    , end_(host.end)
    , pause_([](std::chrono::microseconds time) { std::this_thread::sleep_for(time); })
{
}

bool SaveResult::complete() const
{
    return committed && std::all_of(notSaved.begin(), notSaved.end(), [](const Omission& o) {
               return o.cause == MessageId::IgnoreMissingFile;
           });
}

SaveResult SaveProcess::run(const std::string& description)
{
    SaveResult result;
    if (running_)
        return result;
    const Running running(running_);
    if (!descriptionAccepted(description, result))
        return result;
    // Another copy of the program working on this folder would pull the
    // slot from under the save: nothing starts without the lock, and it is
    // held to the end.
    const services::ProgramLock lock(services_);
    if (!lock.held()) {
        result.refusal = {lock.refusal(), {}};
        return result;
    }

    Job job;
    job.taken = catalogue_.data();
    job.slot = job.taken.selectedSlot;
    job.slotNumber = job.slot + 1;
    job.description = description;
    if (!prepare(result))
        return result;
    if (!makeProgramDirectoryCurrent(result))
        return result;
    if (!copyItems(job, result))
        return result;
    packAndFinish(job, result);
    return result;
}

bool SaveProcess::descriptionAccepted(const std::string& description, SaveResult& result)
{
    const auto refuse = [&](MessageId why) {
        result.refusal = {why, {}};
        services_.boxes.show(messageBox(why));
        display_.focusDescription();
        return false;
    };
    if (description.empty() || description == catalogue::kFreeSlot)
        return refuse(MessageId::EnterDescription);
    // Blanks are what the message names; commas and quotes would also break
    // the settings file and the manifest, and a character the ANSI code page
    // lacks would not read back.
    if (description.find_first_of(" ,\"") != std::string::npos || !platform::isAnsiRepresentable(description))
        return refuse(MessageId::DescriptionCharacters);
    // Two user files of one name would overwrite each other in the staging
    // folder; the list may hold such a pair from before (a settings file).
    const auto clashing = catalogue::clashingUserFiles(catalogue_.data());
    if (!clashing.empty()) {
        std::string lines;
        for (const auto& path : clashing)
            lines += CR + path;
        result.refusal = {MessageId::UserFilesShareName, {lines}};
        services_.boxes.show(messageBox(MessageId::UserFilesShareName, {lines}));
        return false;
    }
    // The bookmark file comes from the registry: one named like a file the
    // save takes itself would be staged over that file's copy, and a restore
    // would put the bookmarks in its place.
    const auto& state = catalogue_.data();
    if (state.saveItems[catalogue::kBookmarkItem - 1] != 0 && !state.bookmarkFile.empty()) {
        if (const auto number = catalogue::itemStagedLike(state.bookmarkFile, state.windowsDirectory)) {
            result.refusal
                = {MessageId::BookmarkSharesName, {state.bookmarkFile, std::string(catalogue::item(*number).caption)}};
            services_.boxes.show(messageBox(MessageId::NotSaved, {services::messageText(result.refusal)}));
            return false;
        }
    }
    return true;
}

// Up to the copies. A staging folder that cannot be made or emptied stops
// the save with the cause: every copy into it would fail. Nothing of the
// slot has changed yet.
bool SaveProcess::prepare(SaveResult& result)
{
    const auto step = [&](const auto& action) {
        try {
            action();
        } catch (const DosError& e) {
            services_.boxes.show(messageBox(MessageId::StepError, {basicNumber(e.number())}));
        }
    };
    const auto folderStep = [&](const auto& action) {
        try {
            action();
            return true;
        } catch (const DosError& e) {
            endFailed(result, {MessageId::StagingNotMade, {std::string(kStagingFolder), failureLines(e)}});
            return false;
        }
    };
    display_.setStatusText(kWorking);
    display_.setSaveExitEnabled(false);
    step([&] { display_.setHourglass(true); });
    // A restore that waits for the next start keeps its copies in the
    // staging folder, which a save empties and fills: the restart would then
    // put back nothing, or today's files under the restored configuration.
    const std::string marker = services_.programDirectory + "\\" + std::string(services::kRestoreMarker);
    try {
        if (services_.files.exists(marker)) {
            endFailed(result, {MessageId::RestoreWaits, {}});
            return false;
        }
    } catch (const DosError& e) {
        endFailed(result, {MessageId::MarkerUnreadable, {marker, failureLines(e)}});
        return false;
    }
    // Whatever lies behind a link out of drive C: is not the save's to fill
    // or to empty.
    if (!platform::staysOnItsDrive(services_.machine, kStagingFolder)) {
        endFailed(result, {MessageId::StagingOffDrive, {std::string(kStagingFolder)}});
        return false;
    }
    const bool made = folderStep([&] {
                          if (!services_.files.exists(kStagingParentAsMade))
                              services_.files.makeDirectory(kStagingParentAsMade);
                      })
                   && folderStep([&] {
                          if (!services_.files.exists(kStagingFolderAsMade))
                              services_.files.makeDirectory(kStagingFolder);
                      });
    if (!made)
        return false;
    // Copies left by a save or a restore that did not finish would be
    // packed as if they were today's.
    if (const auto why = stagingFolderLeftovers(); why) {
        endFailed(result, {MessageId::StagingNotEmptied, {std::string(kStagingFolder), furtherLine(*why)}});
        return false;
    }
    return true;
}

// Error 75 is passed over; any other failure asks whether to go on.
bool SaveProcess::makeProgramDirectoryCurrent(SaveResult& result)
{
    const auto step = [&](const auto& action) {
        try {
            action();
            return true;
        } catch (const DosError& e) {
            if (e.number() == dos_errors::PathFileAccessError)
                return true;
            if (services_.boxes.show(messageBox(MessageId::CannotCreateDirectory, {basicNumber(e.number())}))
                == MessageAnswer::Yes)
                return true;
            result.declined = true;
            display_.ResetBusyDisplay();
            return false;
        }
    };
    return step([&] { services_.files.changeDirectory(services_.programDirectory); })
        && step([&] { services_.files.changeDrive(services_.programDirectory); });
}

// The items, the bookmark file, the favorites and the user files. False
// when the save has ended.
bool SaveProcess::copyItems(Job& job, SaveResult& result)
{
    const auto staged = [](const std::string& source) -> std::string {
        try {
            return stagingTarget(source);
        } catch (const DosError&) {
            return {}; // no place to stage it: reported as a copy that failed
        }
    };

    const auto& taken = job.taken;
    for (const int number : catalogue::saveOrder()) {
        const auto& item = catalogue::item(number);
        if (item.kind != catalogue::ItemKind::BootFile && item.kind != catalogue::ItemKind::WindowsFile)
            continue;
        if (taken.saveItems[static_cast<std::size_t>(number - 1)] == 0)
            continue;
        const std::string source = item.kind == catalogue::ItemKind::WindowsFile
                                     ? taken.windowsDirectory + std::string(item.saveSource)
                                     : std::string(item.saveSource);
        const std::size_t before = job.staged.size();
        if (!stage(job, std::string(item.caption), source, std::string(item.stagedPath), result))
            return false;
        if (job.staged.size() > before)
            job.itemsStaged.insert(number);
    }
    if (!taken.bookmarkFile.empty() && taken.saveItems[catalogue::kBookmarkItem - 1] != 0) {
        const std::string& bookmark = taken.bookmarkFile;
        const std::size_t before = job.staged.size();
        if (!stage(job, bookmark, bookmark, staged(bookmark), result))
            return false;
        job.bookmarkStaged = job.staged.size() > before;
    }
    packFavorites(job);
    for (const auto& entry : taken.userFiles.entries()) {
        const std::size_t before = job.staged.size();
        if (!stage(job, entry, entry, staged(entry), result))
            return false;
        if (job.staged.size() > before)
            job.userFilesStaged.push_back(entry);
    }
    return true;
}

// One copy into the staging folder, which was emptied at the start: a copy
// that fails leaves nothing there. A file that is not there asks whether to
// go on without it (No ends the program); any other failure (a full disk, a
// staging folder that cannot be written, a file that cannot be read) ends
// the save with its cause.
bool SaveProcess::stage(Job& job, const std::string& currentName, const std::string& source, const std::string& target,
                        SaveResult& result)
{
    ++job.copiesAsked;
    std::optional<DosError> failure;
    try {
        if (target.empty())
            throw DosError(dos_errors::BadFileNameOrNumber, source);
        services_.files.copyFile(source, target);
        job.staged.push_back({catalogue::stagedName(target).value_or("\\").substr(1), stagedSize(target)});
        return true;
    } catch (const DosError& e) {
        if (!target.empty())
            failure = e;
    }
    if (failure) {
        // Only a source that is not there is a file the save can go on
        // without; ignoring a target that cannot be written would ask the
        // same of every file after it.
        bool sourceThere = true;
        try {
            sourceThere = services_.files.exists(source);
        } catch (const DosError& e) {
            failure = e;
        }
        if (sourceThere) {
            removeTemporaryArchives(job);
            emptyStagingFolder();
            endFailed(result, {MessageId::CopyFailed, {failureLines(*failure)}});
            return false;
        }
    }
    if (services_.boxes.show(messageBox(MessageId::IgnoreMissingFile, {currentName})) == MessageAnswer::Yes) {
        result.notSaved.push_back({currentName, MessageId::IgnoreMissingFile});
        return true;
    }
    result.declined = true;
    removeTemporaryArchives(job);
    end_.TermProg();
    return false;
}

// The favorites folder into its new archive, every part of it passed over
// when it fails; what became of it decides what the manifest records.
void SaveProcess::packFavorites(Job& job)
{
    if (!job.favoritesWanted())
        return;
    const std::string archive = job.newFavoritesArchive();
    const std::string folder = job.taken.favoritesFolder;
    job.favorites = Job::Favorites::NotPacked;
    passOverDosError([&] { display_.setStatusText("Saving Microsoft Favorites. Please wait !"); });
    // zip runs in the current directory, which the window may have changed.
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    const std::string path = inFolder(services_.programDirectory, archive);
    // An archive left by a save that did not finish would be added to.
    if (present(path))
        passOverDosError([&] { services_.files.deleteFiles(path, platform::DeleteScope::AllFiles); });
    passOverDosError([&] { display_.setStatusText(kWorking); });
    if (present(path))
        return;
    bool folderThere = false;
    if (!passOverDosError([&] { folderThere = services_.files.isDirectory(folder); }))
        return; // cannot be looked at, so cannot be packed
    if (!folderThere) {
        job.favorites = Job::Favorites::FolderMissing;
        return;
    }
    // Quoted where it must be: a folder path holding a blank is one argument.
    const ZipScratch scratch(services_);
    bool done = false;
    passOverDosError([&] {
        done = packed(archivers_.Shell32Bit(platform::joinCommandLine({"zip.exe", "-qur", archive, folder})));
    });
    if (done && present(path)) {
        job.favorites = Job::Favorites::Packed;
        return;
    }
    if (present(path))
        passOverDosError([&] { services_.files.deleteFiles(path, platform::DeleteScope::AllFiles); });
    scratch.removeLeftBehind();
}

// The staging folder into the new configuration archive; then, when it is
// whole, the new configuration takes the slot's place. The save reports
// what became of it.
void SaveProcess::packAndFinish(Job& job, SaveResult& result)
{
    std::optional<Message> failure;
    if (!packConfiguration(job))
        failure = Message {MessageId::ArchiveNotWritten, {job.archive(), furtherLine(job.packCause)}};
    else if (const auto fault = unprovenArchive(job))
        failure = fault;
    else
        failure = putInPlace(job);
    result.committed = !failure;
    if (failure) {
        result.refusal = *failure;
        removeTemporaryArchives(job);
    }
    passOverDosError([&] { animateProgress(); });
    emptyStagingFolder();
    passOverDosError([&] { display_.setHourglass(false); });
    passOverDosError([&] { display_.setProgress1(0); });
    passOverDosError([&] { display_.setProgress2(0); });
    if (failure) {
        services_.boxes.show(messageBox(MessageId::NotSaved, {services::messageText(*failure)}));
        passOverDosError([&] { display_.setStatusText("Saving failed"); });
    } else if (job.favorites == Job::Favorites::FolderMissing || job.favorites == Job::Favorites::NotPacked) {
        const MessageId why = job.favorites == Job::Favorites::FolderMissing ? MessageId::FavoritesFolderMissing
                                                                             : MessageId::FavoritesNotPacked;
        result.notSaved.push_back({job.taken.favoritesFolder, why});
        services_.boxes.show(
            messageBox(MessageId::SavedWithoutFavorites, {services::messageText(why, {job.taken.favoritesFolder})}));
        passOverDosError([&] { display_.setStatusText("Saving finished"); });
    } else {
        services_.boxes.show(messageBox(MessageId::Saved));
        passOverDosError([&] { display_.setStatusText("Saving finished"); });
    }
    passOverDosError([&] { display_.setSaveExitEnabled(true); });
}

// Whether the staging folder went into the new configuration archive, whole.
// A save of nothing (no file asked for) gives zip nothing to do and has no
// archive, which is no failure; copies that all failed are one: nothing the
// user asked for would be in the safe.
bool SaveProcess::packConfiguration(Job& job)
{
    const std::string archive = job.newArchive();
    const std::string path = inFolder(services_.programDirectory, archive);
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    if (present(path))
        passOverDosError([&] { services_.files.deleteFiles(path, platform::DeleteScope::AllFiles); });
    passOverDosError([&] { display_.setStatusText("Delete " + job.archive()); });
    passOverDosError([&] { display_.setStatusText(kWorking); });
    if (present(path))
        return false; // zip would add to it
    const bool nothingToPack = job.copiesAsked == 0 && !stagingHoldsFiles();
    const ZipScratch scratch(services_);
    bool done = false;
    passOverDosError([&] {
        const platform::DWORD status = archivers_.Shell32Bit("zip.exe -gqouS " + archive + " " + stagingPattern());
        done = nothingToPack ? status == kNothingToDo : packed(status);
    });
    job.configurationArchived = !nothingToPack;
    if (done && present(path) == job.configurationArchived)
        return true;
    // Asked before zip's scratch file goes, while a full disk is still full.
    job.packCause = services::folderWriteCause(services_.programDirectory, services_.programFolder);
    scratch.removeLeftBehind();
    return false;
}

// The new archives read back before anything of the slot changes: the
// configuration archive holds every staged file whole with the size it was
// staged with, and every entry of the favorites archive reads whole. zip's
// word alone is not enough: a disk that lies or a file changed under it
// would leave a slot that cannot be restored. The reason, for the user,
// when they do not.
std::optional<Message> SaveProcess::unprovenArchive(const Job& job)
{
    const auto fault = [&](const std::string& name, const std::vector<restore::ExpectedFile>& files,
                           bool everyEntry) -> std::optional<std::string> {
        std::optional<std::string> found;
        try {
            found = restore::archiveFault(services_.files.openForReading(inFolder(services_.programDirectory, name)),
                                          files, everyEntry);
        } catch (const DosError& e) {
            found = "cannot be read: " + std::string(e.description());
        }
        return found;
    };
    if (job.configurationArchived) {
        if (const auto why = fault(job.newArchive(), job.staged, false))
            return Message {MessageId::ArchiveFault, {job.archive(), *why}};
    }
    if (job.favorites == Job::Favorites::Packed) {
        if (const auto why = fault(job.newFavoritesArchive(), {}, true))
            return Message {MessageId::ArchiveFault, {job.favoritesArchive(), *why}};
    }
    return std::nullopt;
}

// The size of a staged copy, as the host tells it; nothing when it cannot.
std::optional<std::uint64_t> SaveProcess::stagedSize(const std::string& target)
{
    try {
        const platform::UniqueFd file = services_.files.openForReading(target);
        struct stat st {};
        if (file && ::fstat(file.get(), &st) == 0)
            return static_cast<std::uint64_t>(st.st_size);
    } catch (const DosError&) {
    }
    return std::nullopt;
}

// The new archives, the manifest that lists what they hold and the settings
// file with the description take the slot's place in one recorded step:
// each is written under its pending name first, then all are put in place
// at once, so that the slot is entirely the earlier configuration or
// entirely this one, whatever stops the save. Gives why it failed, nothing
// when the new configuration is in place.
std::optional<Message> SaveProcess::putInPlace(Job& job)
{
    // The manifest lists what the archives hold: the favorites as not saved
    // when they were not, and no item, bookmark file or user file whose copy
    // failed and was passed over.
    catalogue::CatalogueData manifest = job.taken;
    manifest.selectedSlot = job.slot;
    manifest.slots[static_cast<std::size_t>(job.slot)].description = job.description;
    if (job.favorites != Job::Favorites::NotSaved && job.favorites != Job::Favorites::Packed)
        manifest.saveItems[catalogue::kFavoritesItem - 1] = 0;
    for (const auto& item : catalogue::itemTable()) {
        if (!item.stagedPath.empty() && !job.itemsStaged.contains(item.number))
            manifest.saveItems[static_cast<std::size_t>(item.number - 1)] = 0;
    }
    if (!job.taken.bookmarkFile.empty() && !job.bookmarkStaged)
        manifest.saveItems[catalogue::kBookmarkItem - 1] = 0;
    manifest.userFiles.clear();
    for (const auto& entry : job.userFilesStaged)
        manifest.userFiles.add(entry);
    const std::string manifestName = catalogue::configurationFile(job.slot + 1, catalogue::kManifestSuffix);

    // A save of nothing has no archive, and favorites that were asked for
    // and could not be packed take the old archive with the configuration
    // it belonged to; favorites that were not saved leave it alone.
    std::vector<platform::IntentChange> changes;
    changes.push_back({job.archive(), job.configurationArchived ? job.newArchive() : "", false});
    if (job.favorites != Job::Favorites::NotSaved)
        changes.push_back(
            {job.favoritesArchive(), job.favorites == Job::Favorites::Packed ? job.newFavoritesArchive() : "", false});
    changes.push_back({manifestName, catalogue::pendingManifest(job.slotNumber), false});
    changes.push_back({std::string(catalogue::kSettingsFile), std::string(catalogue::kPendingSettings), false});

    std::optional<catalogue::Catalogue::SlotBefore> before;
    Message failed;
    try {
        failed = {MessageId::FileNotWritten, {manifestName}};
        catalogue::WriteManifest(services_, manifest, catalogue::pendingManifest(job.slotNumber));
        failed = {MessageId::FileNotWritten, {std::string(catalogue::kSettingsFile)}};
        // The slot shows the day of its save, so two configurations can be
        // told apart in the lists.
        before = catalogue_.commitDescription(job.slot, job.description);
        catalogue_.writePendingSettings(catalogue::kPendingSettings);
        failed = {MessageId::NotPutInPlace, {}};
        catalogue::commitSlot(services_, job.slotNumber, job.description, changes);
    } catch (const DosError& e) {
        if (before)
            catalogue_.putBack(job.slot, *before);
        removeTemporaryArchives(job);
        failed.args.push_back(failureLines(e));
        return failed;
    }
    // What follows the settings file is no part of the slot.
    passOverDosError([&] { catalogue_.pendingSettingsInPlace(); });
    return std::nullopt;
}

// The Save tab's bar runs up to its end in about one second, handling no
// events; the pause before each step is the whole time shared out, whatever
// the processor's speed.
void SaveProcess::animateProgress()
{
    const int first = static_cast<int>(std::ceil(display_.progress1()));
    const int steps = std::max(1, 200 - first + 1);
    const auto pause = std::chrono::duration_cast<std::chrono::microseconds>(kAnimationTime) / steps;
    for (int value = first; value <= 200; ++value) {
        pause_(pause);
        display_.setProgress1(value);
    }
}

// Empties the staging folder: every file goes, hidden, system and read-only
// ones too. Nothing when none is left; else why some stayed, the cause of
// the delete that failed (empty when none did).
std::optional<std::string> SaveProcess::stagingFolderLeftovers()
{
    std::string cause;
    try {
        services_.files.deleteFiles(stagingFiles(), platform::DeleteScope::AllFiles);
    } catch (const DosError& e) {
        if (e.number() != dos_errors::FileNotFound)
            cause = services::causeLine(e);
    }
    if (!stagingHoldsFiles())
        return std::nullopt;
    return cause;
}

// Whether a file lies directly in the staging folder, which is what zip packs.
bool SaveProcess::stagingHoldsFiles() { return platform::findsAFile(services_.search, stagingFiles()); }

// Every file goes, hidden, system and read-only ones too (the staged
// Msdos.sys keeps its attributes), then the folder itself. Never through a
// link off drive C:.
void SaveProcess::emptyStagingFolder()
{
    if (!platform::staysOnItsDrive(services_.machine, kStagingFolder))
        return;
    passOverDosError([&] { services_.files.deleteFiles(stagingFiles(), platform::DeleteScope::AllFiles); });
    passOverDosError([&] { services_.files.removeDirectory(kStagingFolder); });
}

// Whether a file of this full name is there, hidden or not. Looked for
// rather than asked of the file system, so that a failing look is no step
// of the save.
bool SaveProcess::present(const std::string& path)
{
    const auto found = services_.search.findFirst(path, platform::SearchFilter::AnyEntry);
    return found && (found->current().attributes & platform::attributes::Directory) == 0;
}

void SaveProcess::removeTemporaryArchives(const Job& job)
{
    for (const auto& name : {job.newArchive(), job.newFavoritesArchive(), catalogue::pendingManifest(job.slotNumber),
                             std::string(catalogue::kPendingSettings)}) {
        const std::string path = inFolder(services_.programDirectory, name);
        if (present(path))
            passOverDosError([&] { services_.files.deleteFiles(path, platform::DeleteScope::AllFiles); });
    }
}

// A save that ends before anything of the slot changed: the idle display,
// and why.
void SaveProcess::endFailed(SaveResult& result, Message why)
{
    passOverDosError([&] { display_.setHourglass(false); });
    passOverDosError([&] { display_.setProgress1(0); });
    passOverDosError([&] { display_.setProgress2(0); });
    result.refusal = std::move(why);
    services_.boxes.show(messageBox(MessageId::NotSaved, {services::messageText(result.refusal)}));
    passOverDosError([&] { display_.setStatusText("Saving failed"); });
    passOverDosError([&] { display_.setSaveExitEnabled(true); });
}

} // namespace vantrel::backup
