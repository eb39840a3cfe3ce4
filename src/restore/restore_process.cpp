#include "restore/restore_process.h"

#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "catalogue/manifest.h"
#include "catalogue/staging_names.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "restore/archive_contents.h"
#include "services/busy_display.h"
#include "services/program_lock.h"
#include "services/program_services.h"

#include <algorithm>
#include <set>
#include <thread>

namespace vantrel::restore {

using platform::passOverDosError;
using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;

namespace {

constexpr char CR = '\r';
constexpr const char* kStagingFolder = "C:\\temp\\vantrel";
constexpr std::string_view kNotSaved = "None";

class Running {
public:
    explicit Running(bool& flag)
        : flag_(flag)
        , was_(flag)
    {
        flag_ = true;
    }
    ~Running() { flag_ = was_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& flag_;
    bool was_;
};

// unzip's own codes: 0 done, 1 done with a warning; anything above means it
// placed nothing. A command that could not be started did nothing either.
constexpr platform::DWORD kUnpackFailed = 2;
bool unpacked(platform::DWORD status) { return status <= 1; }

std::string slotFile(int slotNumber, const char* suffix) { return "Config" + std::to_string(slotNumber) + suffix; }

std::size_t index(int number) { return static_cast<std::size_t>(number - 1); }

bool knownPath(const std::string& path) { return !path.empty() && path != kNotSaved; }

// The name a file has in the staging folder and in the archive, without
// its leading "\"; empty when the path gives none.
std::string ownName(std::string_view path)
{
    const auto name = catalogue::stagedName(path);
    return name && name->size() > 1 ? name->substr(1) : std::string();
}

// The items whose staged copy the configuration archive carries.
bool stagedItem(int number) { return !catalogue::item(number).stagedPath.empty(); }

// Whether anything chosen comes out of the configuration archive. A
// configuration of the favorites alone has none: nothing was staged for it.
bool needsStagedFiles(const RestoreJob& job)
{
    if (job.wholeArchive || !job.userFiles.empty())
        return true;
    for (const auto& item : catalogue::itemTable()) {
        if (job.values[index(item.number)] == 0)
            continue;
        if (stagedItem(item.number) || (item.number == catalogue::kBookmarkItem && knownPath(job.bookmarkFile)))
            return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : std::string(1, CR)) + name;
    return text;
}

} // namespace

RestoreProcess::RestoreProcess(services::ProgramServices& services, catalogue::Catalogue& catalogue,
                               services::BusyDisplay& display, RestoreHooks hooks)
    : services_(services)
    , catalogue_(catalogue)
    , display_(display)
    , hooks_(std::move(hooks))
{
    if (!hooks_.pause)
        hooks_.pause = [](std::chrono::microseconds time) { std::this_thread::sleep_for(time); };
}

void RestoreProcess::RestoreRequest()
{
    if (running_ || restartRequested_)
        return;
    const auto& state = catalogue_.state();
    const auto refuse = [&](const char* text) {
        services_.boxes.show({text, MessageButtons::Ok, MessageIcon::Critical, DefaultButton::First, "Message"});
    };
    if (state.selectedSlotText.empty())
        return refuse("Please select Configuration   ");
    if (state.selectedSlotText.find(catalogue::kFreeSlot) != std::string::npos)
        return refuse("Configuration not available   ");
    if (hooks_.hideDialog)
        hooks_.hideDialog();
    const catalogue::ManifestLoad result = catalogue::LoadManifest(services_, catalogue_.state());
    if (result == catalogue::ManifestLoad::MissingDeclined)
        return;
    if (result == catalogue::ManifestLoad::Continued) {
        const Running running(running_);
        run(wholeArchiveJob());
    }
    if (restartRequested_)
        return;
    if (hooks_.showDialogModally)
        hooks_.showDialogModally();
}

void RestoreProcess::StartRestore()
{
    if (running_ || restartRequested_)
        return;
    const Running running(running_);
    run(chosenJob());
}

// What the dialog holds at OK, with the configuration's own paths when its
// manifest was loaded.
RestoreJob RestoreProcess::chosenJob() const
{
    const auto& state = catalogue_.state();
    const auto& selection = state.restore;
    RestoreJob job;
    job.slotNumber = state.selectedSlot + 1;
    if (selection.fromManifest) {
        job.description = selection.description;
        job.windowsDirectory = selection.windowsDirectory;
        job.favoritesFolder = selection.favoritesFolder;
        job.bookmarkFile = selection.bookmarkFile;
    } else {
        job.description = state.slots.at(static_cast<std::size_t>(state.selectedSlot)).description;
        job.windowsDirectory = state.windowsDirectory;
        job.favoritesFolder = state.favoritesFolder;
        job.bookmarkFile = state.bookmarkFile;
    }
    job.values = selection.values;
    for (std::size_t i = 0; i < selection.userFiles.size(); ++i) {
        if (i < selection.userFileSelected.size() && selection.userFileSelected[i])
            job.userFiles.push_back(selection.userFiles[i]);
    }
    return job;
}

// Without a manifest: everything the program knows a place for, narrowed
// to what the archive holds once it has been read.
RestoreJob RestoreProcess::wholeArchiveJob() const
{
    const auto& state = catalogue_.state();
    RestoreJob job;
    job.slotNumber = state.selectedSlot + 1;
    job.description = state.slots.at(static_cast<std::size_t>(state.selectedSlot)).description;
    job.windowsDirectory = state.windowsDirectory;
    job.favoritesFolder = state.favoritesFolder;
    job.bookmarkFile = state.bookmarkFile;
    for (const auto& item : catalogue::itemTable())
        job.values[index(item.number)] = 1;
    job.values[index(catalogue::kBookmarkItem)] = knownPath(job.bookmarkFile) ? 1 : 0;
    job.values[index(catalogue::kFavoritesItem)] = knownPath(job.favoritesFolder) ? 1 : 0;
    job.userFiles = state.userFiles.entries();
    job.wholeArchive = true;
    return job;
}

void RestoreProcess::run(RestoreJob job)
{
    notPutBack_.clear();
    if (!confirmed(job))
        return;

    // The archive must be there; a free slot has none to restore, whatever
    // lies in the program directory.
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    const auto& state = catalogue_.state();
    const bool archivePresent = archiveFound(job);
    if ((!archivePresent && (needsStagedFiles(job) || !favoritesArchiveFound(job)))
        || state.slots.at(index(job.slotNumber)).isFree()) {
        services_.boxes.show({std::string("Configuration file ") + CR + "Config" + std::to_string(job.slotNumber)
                                  + " not found",
                              MessageButtons::Ok, MessageIcon::Critical, DefaultButton::First, "Message"});
        display_.ResetBusyDisplay();
        return;
    }

    // From the checks on, no other copy works on this program folder: what
    // they found still holds when the files change.
    const services::ProgramLock lock(services_);
    if (!lock.held())
        return;

    // Everything that can refuse the restore is asked before the restart is
    // agreed, so that a Yes there is followed by the restart.
    if (!CheckWininit(services_, job.windowsDirectory, [&] { display_.TermProg(); }))
        return; // the program has ended
    if (!platform::staysOnItsDrive(services_.machine, kStagingFolder)) {
        stop(std::string("Configuration not restored !") + CR + "The folder " + kStagingFolder
             + " leads outside drive C:.");
        return;
    }
    if (archivePresent && !configurationArchiveHolds(job))
        return;
    const bool favorites = favoritesMayBeUnpacked(job);

    const MessageBoxRequest restart {std::string("Your system will be restarted") + CR + "after the restore process. " + CR
                                         + CR + "Please save and close all your open files before continue." + CR + CR
                                         + "Restore system now ?",
                                     MessageButtons::YesNo, MessageIcon::Critical, DefaultButton::Second, "Warning"};
    if (services_.boxes.show(restart) != MessageAnswer::Yes)
        return;

    if (hooks_.hideDialog)
        hooks_.hideDialog();
    hooks_.pause(kFirstPause);

    display_.setStatusText("Restore your configuration. Please wait !");
    display_.setRestoreExitEnabled(false);
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    display_.setHourglass(true);

    if (archivePresent && !unpack(job))
        return;
    if (favorites)
        unpackFavorites(job);
    copyBack(job);

    display_.setHourglass(false);
    display_.setProgress2(0);
    display_.setStatusText("Restore finish");
    display_.setRestoreExitEnabled(true);
    handOver(job);
}

bool RestoreProcess::confirmed(const RestoreJob& job)
{
    const MessageBoxRequest question {std::string("Are you sure to restore the ") + CR + "following configuration ? " + CR
                                          + job.description,
                                      MessageButtons::YesNo, MessageIcon::Question, DefaultButton::First, "Confirmation"};
    return services_.boxes.show(question) == MessageAnswer::Yes;
}

bool RestoreProcess::archiveFound(const RestoreJob& job)
{
    bool found = false;
    passOverDosError([&] {
        found = services_.search.findFirst(slotFile(job.slotNumber, ".vtz"), platform::SearchFilter::PlainFilesOnly)
            != nullptr;
    });
    return found;
}

// The favorites archive of a configuration that chose the favorites.
bool RestoreProcess::favoritesArchiveFound(const RestoreJob& job)
{
    if (job.values[index(catalogue::kFavoritesItem)] == 0 || !knownPath(job.favoritesFolder))
        return false;
    bool found = false;
    passOverDosError([&] {
        found = services_.search.findFirst(slotFile(job.slotNumber, "f.vtz"), platform::SearchFilter::PlainFilesOnly)
            != nullptr;
    });
    return found;
}

// A restore that stops before anything was changed.
void RestoreProcess::stop(const std::string& text)
{
    services_.boxes.show({text, MessageButtons::Ok, MessageIcon::Critical, DefaultButton::First, "Message"});
    display_.ResetBusyDisplay();
    display_.setStatusText("Restore failed");
}

// The configuration archive must be a whole zip holding the staged copy of
// every file chosen; without a manifest the choice becomes what it holds.
bool RestoreProcess::configurationArchiveHolds(RestoreJob& job)
{
    const std::string archive = slotFile(job.slotNumber, ".vtz");
    const std::string notRestored = std::string("Configuration not restored !") + CR + "The archive " + archive;
    std::optional<std::vector<ArchiveEntry>> entries;
    passOverDosError([&] { entries = readArchiveDirectory(services_.files.hostPath(archive)); });
    if (!entries) {
        stop(notRestored + " could not be unpacked.");
        return false;
    }
    if (std::none_of(entries->begin(), entries->end(), [](const ArchiveEntry& e) { return !e.folder && !e.link; })) {
        stop(notRestored + " holds no files.");
        return false;
    }

    std::vector<std::string> lacking;
    const auto needs = [&](const std::string& name, const std::string& shown) {
        const bool held = !name.empty() && holdsFileNamed(*entries, name);
        if (!held && !job.wholeArchive)
            lacking.push_back(shown);
        return held;
    };
    for (const auto& item : catalogue::itemTable()) {
        int& value = job.values[index(item.number)];
        if (value == 0)
            continue;
        if (stagedItem(item.number)) {
            if (!needs(ownName(item.stagedPath), std::string(item.caption)))
                value = 0;
        } else if (item.number == catalogue::kBookmarkItem && knownPath(job.bookmarkFile)) {
            if (!needs(ownName(job.bookmarkFile), job.bookmarkFile))
                value = 0;
        }
    }
    std::vector<std::string> userFiles;
    for (const auto& file : job.userFiles) {
        if (needs(ownName(file), file))
            userFiles.push_back(file);
    }
    job.userFiles = std::move(userFiles);
    if (!lacking.empty()) {
        stop(notRestored + " lacks" + CR + joined(lacking));
        return false;
    }

    // A bookmark file named like an item shares the item's staged copy:
    // one of the two would come back with the other's content.
    if (job.values[index(catalogue::kBookmarkItem)] != 0 && knownPath(job.bookmarkFile)) {
        const auto number = catalogue::itemStagedLike(job.bookmarkFile, job.windowsDirectory);
        if (number && job.values[index(*number)] != 0) {
            stop(notRestored + " holds one file for both" + CR + job.bookmarkFile + CR + "and "
                 + std::string(catalogue::item(*number).caption) + ".");
            return false;
        }
    }

    // Every file that comes out of it must read whole, before anything is
    // unpacked.
    std::vector<ExpectedFile> chosen;
    for (const auto& item : catalogue::itemTable()) {
        if (job.values[index(item.number)] == 0)
            continue;
        if (stagedItem(item.number))
            chosen.push_back({ownName(item.stagedPath), std::nullopt});
        else if (item.number == catalogue::kBookmarkItem && knownPath(job.bookmarkFile))
            chosen.push_back({ownName(job.bookmarkFile), std::nullopt});
    }
    for (const auto& file : job.userFiles)
        chosen.push_back({ownName(file), std::nullopt});
    std::optional<std::string> fault;
    if (!passOverDosError([&] { fault = archiveFault(services_.files.hostPath(archive), chosen); }))
        fault = "could not be read";
    if (fault) {
        stop(notRestored + " " + *fault + ".");
        return false;
    }
    return true;
}

// The favorites archive goes back only below the favorites folder, on the
// machine's own drive: an archive holding anything else is not unpacked,
// and the rest of the configuration still comes back.
bool RestoreProcess::favoritesMayBeUnpacked(const RestoreJob& job)
{
    if (job.values[index(catalogue::kFavoritesItem)] == 0 || !knownPath(job.favoritesFolder))
        return false;
    const std::string archive = slotFile(job.slotNumber, "f.vtz");
    const std::string& folder = job.favoritesFolder;
    const auto refuse = [&](const std::string& reason) {
        services_.boxes.show({std::string("Favorites not restored !") + CR + reason, MessageButtons::Ok,
                              MessageIcon::Critical, DefaultButton::First, "Message"});
        return false;
    };
    if (!platform::staysOnItsDrive(services_.machine, folder))
        return refuse("The folder " + folder + " is no folder on this machine.");
    if (job.wholeArchive) {
        // Without a manifest nobody said there were favorites to restore.
        bool present = false;
        passOverDosError([&] { present = services_.files.exists(archive); });
        if (!present)
            return false;
    }
    std::optional<std::vector<ArchiveEntry>> entries;
    passOverDosError([&] { entries = readArchiveDirectory(services_.files.hostPath(archive)); });
    if (!entries)
        return refuse("The archive " + archive + " could not be unpacked.");
    if (const auto outside = entryOutside(*entries, folder))
        return refuse("The archive " + archive + " holds" + CR + *outside + CR + "outside " + folder + ".");
    // Every folder an entry lands in must stay on the drive, links and all.
    std::set<std::string> folders;
    const std::string drive = folder.substr(0, 3);
    for (const auto& entry : *entries) {
        const auto slash = entry.name.rfind('/');
        if (slash != std::string::npos)
            folders.insert(entry.name.substr(0, slash));
    }
    for (std::string place : folders) {
        for (char& c : place) {
            if (c == '/')
                c = '\\';
        }
        if (!platform::staysOnItsDrive(services_.machine, drive + place))
            return refuse("The folder " + drive + place + " leads outside drive " + drive.substr(0, 2) + ".");
    }
    return true;
}

// An emptied staging folder with the configuration archive unpacked into
// it. False, with the folder emptied again, when unzip.exe failed: nothing
// has been put back.
bool RestoreProcess::unpack(const RestoreJob& job)
{
    auto& files = services_.files;
    passOverDosError([&] {
        if (!files.exists("C:\\Temp"))
            files.makeDirectory("C:\\Temp");
    });
    passOverDosError([&] {
        if (!files.exists("c:\\temp\\Vantrel"))
            files.makeDirectory(kStagingFolder);
        else
            files.deleteFiles("C:\\temp\\vantrel\\*.*", platform::DeleteScope::AllFiles);
    });
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    platform::DWORD status = kUnpackFailed;
    const std::string archive = slotFile(job.slotNumber, ".vtz");
    passOverDosError([&] { status = display_.Shell32Bit("unzip.exe -jqo " + archive + " -d c:\\temp\\vantrel\\"); });
    if (!unpacked(status)) {
        passOverDosError([&] { files.deleteFiles("C:\\temp\\vantrel\\*.*", platform::DeleteScope::AllFiles); });
        stop(std::string("Configuration not restored !") + CR + "The archive " + archive + " could not be unpacked.");
        return false;
    }

    for (int k = 1; k <= 50; ++k) {
        hooks_.pause(kProgressStepPause);
        display_.setProgress2(k);
    }
    return true;
}

void RestoreProcess::unpackFavorites(const RestoreJob& job)
{
    display_.setStatusText(std::string(catalogue::item(catalogue::kFavoritesItem).restoreStatus));
    display_.setProgress2(0);
    // The window answered meanwhile: the archive lies in the program directory.
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    const std::string archive = slotFile(job.slotNumber, "f.vtz");
    platform::DWORD status = kUnpackFailed;
    passOverDosError(
        [&] { status = display_.Shell32Bit("unzip.exe -o " + archive + " -d" + job.favoritesFolder.substr(0, 3)); });
    display_.setProgress2(100);
    // The favorites are the user's to lose; the rest still goes back.
    if (!unpacked(status))
        services_.boxes.show({std::string("Favorites not restored !") + CR + "The archive " + archive
                                  + " could not be unpacked.",
                              MessageButtons::Ok, MessageIcon::Critical, DefaultButton::First, "Message"});
}

// The files Windows does not hold open go straight back.
void RestoreProcess::copyBack(const RestoreJob& job)
{
    display_.setStatusText("Updating files");
    const auto checked = [&](int number) { return job.values[index(number)] != 0; };
    for (const int number : {1, 2, 12, 13}) {
        if (checked(number))
            copyBootFile(number);
    }
    if (checked(4))
        copyMsdosSys();
    if (checked(catalogue::kBookmarkItem) && knownPath(job.bookmarkFile)) {
        display_.setStatusText(std::string(catalogue::item(catalogue::kBookmarkItem).restoreStatus));
        // Taken back under the name it was staged under: the bookmark file's own.
        copyToTarget(kStagingFolder + ("\\" + ownName(job.bookmarkFile)), job.bookmarkFile);
    }
    // Each chosen file by its own path, whatever the main window lists now.
    for (const auto& target : job.userFiles) {
        display_.setStatusText(target);
        copyToTarget(kStagingFolder + ("\\" + ownName(target)), target);
    }
}

// A staged copy goes only once it stands in its target's place; a copy that
// fails keeps it, and the target is named as not put back.
void RestoreProcess::copyToTarget(const std::string& staged, const std::string& target)
{
    if (ownName(target).empty() || !platform::staysOnItsDrive(services_.machine, target)) {
        notPutBack_.push_back(target);
        return;
    }
    if (passOverDosError([&] { services_.files.copyFile(staged, target); }))
        passOverDosError([&] { services_.files.deleteFiles(staged); });
    else
        notPutBack_.push_back(target);
}

void RestoreProcess::copyBootFile(int number)
{
    const auto& item = catalogue::item(number);
    display_.setStatusText(std::string(item.restoreStatus));
    copyToTarget(std::string(item.stagedPath), std::string(item.restoreTarget));
}

// Msdos.sys is read-only, hidden and system. It is only touched when its
// staged copy is there, and the copy replaces it in one step, so the root
// of C: is never without it.
void RestoreProcess::copyMsdosSys()
{
    const auto& item = catalogue::item(4);
    display_.setStatusText(std::string(item.restoreStatus));
    const std::string staged(item.stagedPath);
    const std::string target(item.restoreTarget);
    // A look that fails is passed over like any step here: nothing to put back.
    bool present = false;
    passOverDosError([&] { present = services_.files.exists(staged); });
    if (!present) {
        notPutBack_.push_back(target);
        return;
    }
    constexpr unsigned kSystemFile = platform::attributes::ReadOnly | platform::attributes::Hidden
        | platform::attributes::System;
    passOverDosError([&] { services_.files.setAttributes(target, platform::attributes::Normal); });
    const bool copied = passOverDosError([&] { services_.files.copyFile(staged, target); });
    passOverDosError([&] { services_.files.setAttributes(target, kSystemFile); });
    if (copied)
        passOverDosError([&] { services_.files.deleteFiles(staged); });
    else
        notPutBack_.push_back(target);
}

// What the next start carries out, written in one go once everything else
// is back: kestrun's RunOnce value and the restore marker first, the
// WININIT.INI entries last, so that entries never wait without the clean-up
// that follows them.
void RestoreProcess::handOver(const RestoreJob& job)
{
    passOverDosError([&] { WriteRunOnce(services_); });
    catalogue_.state().restorePending = true;
    passOverDosError([&] { catalogue_.WriteSettings(); });

    std::vector<int> scheduled;
    std::vector<std::string> scheduledNames;
    for (const int number : catalogue::wininitOrder()) {
        if (job.values[index(number)] == 0)
            continue;
        const auto& item = catalogue::item(number);
        const std::string name = job.windowsDirectory + std::string(item.saveSource);
        // An entry whose staged copy is missing would replace nothing.
        bool staged = false;
        passOverDosError([&] { staged = services_.files.exists(item.stagedPath); });
        if (staged) {
            scheduled.push_back(number);
            scheduledNames.push_back(name);
        } else {
            notPutBack_.push_back(name);
        }
    }
    if (!scheduled.empty()
        && !passOverDosError([&] { WriteWininit(services_, job.windowsDirectory, scheduled); }))
        notPutBack_.insert(notPutBack_.end(), scheduledNames.begin(), scheduledNames.end());

    if (!notPutBack_.empty())
        services_.boxes.show({std::string("Restore finish") + CR + "These files were not put back:" + CR
                                  + joined(notPutBack_),
                              MessageButtons::Ok, MessageIcon::Exclamation, DefaultButton::First, "Message"});
    if (hooks_.showRebootWindow)
        hooks_.showRebootWindow();
    restartRequested_ = true;
    ShutDown(hooks_.exitWindows);
}

} // namespace vantrel::restore
