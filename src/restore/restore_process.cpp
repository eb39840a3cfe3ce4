#include "restore/restore_process.h"

#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "catalogue/manifest.h"
#include "catalogue/staging_names.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "restore/archive_contents.h"
#include "restore/restore_checks.h"
#include "restore/restore_commit.h"
#include "services/busy_display.h"
#include "services/failure_cause.h"
#include "services/program_lock.h"
#include "services/messages.h"
#include "services/program_services.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace vantrel::restore {

using platform::DosError;
using platform::passOverDosError;
using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;
using services::MessageId;
using services::messageBox;
using Outcome = RestoreResult::Outcome;

namespace {

using catalogue::configurationFile;
using services::CR;
const std::string kStagingFolder(services::kStagingFolder);
const std::string kStagingFiles = kStagingFolder + "\\*.*";
using services::kStagingFolderAsLooked;
using services::kStagingParentAsMade;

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
constexpr platform::DWORD kUnzipDiskFull = 50; // Info-ZIP's code for a disk that filled up
bool unpacked(platform::DWORD status) { return status <= 1; }

std::size_t index(int number) { return static_cast<std::size_t>(number - 1); }

// The attributes a message names: "read-only, hidden, system".
std::string attributeNames(unsigned attributes)
{
    std::string names;
    const auto add = [&](unsigned bit, const char* name) {
        if ((attributes & bit) != 0)
            names += (names.empty() ? "" : ", ") + std::string(name);
    };
    add(platform::attributes::ReadOnly, "read-only");
    add(platform::attributes::Hidden, "hidden");
    add(platform::attributes::System, "system");
    return names;
}

// The bits a restore puts back and checks; the archive bit is the
// machine's own business.
constexpr unsigned kKeptAttributes
    = platform::attributes::ReadOnly | platform::attributes::Hidden | platform::attributes::System;

} // namespace

RestoreProcess::RestoreProcess(services::ProgramServices& services, catalogue::Catalogue& catalogue,
                               const services::OperationHost& host, RestoreHooks hooks)
    : services_(services)
    , catalogue_(catalogue)
    , display_(host.progress)
    , archivers_(host.archivers)
    , end_(host.end)
    , hooks_(std::move(hooks))
{
    if (!hooks_.pause)
        hooks_.pause = [](std::chrono::microseconds time) { std::this_thread::sleep_for(time); };
}

RestoreResult RestoreProcess::RestoreRequest()
{
    if (running_ || restartRequested_)
        return {};
    ran_.reset();
    const auto& state = catalogue_.data();
    const auto refused = [&](MessageId why) {
        services_.boxes.show(messageBox(why));
        RestoreResult result;
        result.outcome = Outcome::Refused;
        result.refusal = {why, {}};
        return result;
    };
    if (!state.restoreSlotChosen)
        return refused(MessageId::SelectConfiguration);
    if (state.slots.at(static_cast<std::size_t>(state.selectedSlot)).isFree())
        return refused(MessageId::ConfigurationNotAvailable);
    if (hooks_.hideDialog)
        hooks_.hideDialog();
    const catalogue::ManifestLoad load = catalogue_.loadManifest();
    if (load == catalogue::ManifestLoad::MissingDeclined) {
        RestoreResult result;
        result.outcome = Outcome::Declined;
        return result;
    }
    if (load == catalogue::ManifestLoad::Continued) {
        const Running running(running_);
        run(wholeArchiveJob());
    }
    if (!restartRequested_ && hooks_.showDialogModally)
        hooks_.showDialogModally();
    return ran_.value_or(RestoreResult {});
}

RestoreResult RestoreProcess::StartRestore()
{
    if (running_ || restartRequested_)
        return {};
    const Running running(running_);
    return run(chosenJob());
}

// What the dialog holds at OK, with the configuration's own paths when its
// manifest was loaded.
RestoreJob RestoreProcess::chosenJob() const
{
    const auto& state = catalogue_.data();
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
    const auto& state = catalogue_.data();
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

RestoreResult RestoreProcess::run(RestoreJob job)
{
    result_ = {};
    storedAttributes_.clear();
    favoriteEntries_.clear();
    runSteps(job);
    result_.restartRequested = restartRequested_;
    ran_ = result_;
    return result_;
}

void RestoreProcess::runSteps(RestoreJob& job)
{
    if (services_.boxes.show(messageBox(MessageId::ConfirmRestore, {job.description})) != MessageAnswer::Yes) {
        result_.outcome = Outcome::Declined;
        return;
    }

    // The archive must be there; a free slot has none to restore, whatever
    // lies in the program directory.
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    const auto& state = catalogue_.data();
    const bool archivePresent = archiveFound(job);
    if ((!archivePresent && (needsStagedFiles(job) || !favoritesArchiveFound(job)))
        || state.slots.at(index(job.slotNumber)).isFree()) {
        refuse(MessageId::ArchiveNotFound, {std::to_string(job.slotNumber)});
        display_.ResetBusyDisplay();
        return;
    }

    // From the checks on, no other copy works on this program folder: what
    // they found still holds when the files change.
    const services::ProgramLock lock(services_);
    if (!lock.held()) {
        result_.outcome = Outcome::Refused;
        result_.refusal = {lock.refusal(), {}};
        return;
    }

    // Everything that can refuse the restore is asked before the restart is
    // agreed, so that a Yes there is followed by the restart.
    if (!CheckWininit(services_, job.windowsDirectory, [&] { end_.TermProg(); })) {
        result_.outcome = Outcome::Refused;
        result_.refusal = {MessageId::WininitMissing, {}};
        return; // the program has ended
    }
    if (!platform::staysOnItsDrive(services_.machine, kStagingFolder)) {
        stop({MessageId::StagingOffDrive, {kStagingFolder}});
        return;
    }
    if (archivePresent) {
        if (auto why = configurationArchiveRefusal(services_, job, storedAttributes_)) {
            stop(std::move(*why));
            return;
        }
    }
    FavoritesCheck favoritesCheck = checkFavoritesArchive(services_, job);
    if (favoritesCheck.refusal)
        leaveFavorites(std::move(*favoritesCheck.refusal));
    const bool favorites = favoritesCheck.unpack;
    favoriteEntries_ = std::move(favoritesCheck.entries);

    if (services_.boxes.show(messageBox(MessageId::ConfirmRestart)) != MessageAnswer::Yes) {
        result_.outcome = Outcome::Declined;
        return;
    }

    if (hooks_.hideDialog)
        hooks_.hideDialog();
    hooks_.pause(kFirstPause);

    display_.setStatusText("Restore your configuration. Please wait !");
    display_.setRestoreExitEnabled(false);
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    display_.setHourglass(true);

    if (archivePresent && !unpack(job))
        return;
    // What the restore replaces is kept before the first file of the
    // machine changes: a crash from here on is undone, or finished, at the
    // next start.
    const RestoreRecord planned = plan(job, favorites);
    RestoreCommit commit(services_, planned);
    try {
        commit.prepare();
    } catch (const DosError& e) {
        passOverDosError([&] { commit.abandon(); });
        passOverDosError([&] { services_.files.deleteFiles(kStagingFiles, platform::DeleteScope::AllFiles); });
        stop({MessageId::RecordNotKept, {commit.recordShown(), services::causeLine(e)}});
        return;
    }
    if (favorites) {
        unpackFavorites(job);
        passOverDosError([&] { commit.favoritesPlaced(); });
    }
    copyBack(commit.record(), commit);

    display_.setHourglass(false);
    display_.setProgress2(0);
    display_.setStatusText("Restore finish");
    display_.setRestoreExitEnabled(true);
    result_.outcome = Outcome::Restored;
    handOver(job, commit);
}

bool RestoreProcess::archiveFound(const RestoreJob& job)
{
    bool found = false;
    passOverDosError([&] {
        found = services_.search.findFirst(configurationFile(job.slotNumber, catalogue::kArchiveSuffix),
                                           platform::SearchFilter::PlainFilesOnly)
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
        found = services_.search.findFirst(configurationFile(job.slotNumber, catalogue::kFavoritesArchiveSuffix),
                                           platform::SearchFilter::PlainFilesOnly)
             != nullptr;
    });
    return found;
}

// A box that refuses the restore, nothing changed.
void RestoreProcess::refuse(MessageId id, std::initializer_list<std::string_view> args)
{
    result_.outcome = Outcome::Refused;
    result_.refusal.id = id;
    result_.refusal.args.assign(args.begin(), args.end());
    services_.boxes.show(messageBox(id, args));
}

// A restore that stops before anything was changed.
void RestoreProcess::stop(services::Message why)
{
    result_.outcome = Outcome::Refused;
    result_.refusal = std::move(why);
    services_.boxes.show(messageBox(MessageId::NotRestored, {services::messageText(result_.refusal)}));
    display_.ResetBusyDisplay();
    display_.setStatusText("Restore failed");
}

// The favorites stay as they are; the rest still comes back.
void RestoreProcess::leaveFavorites(services::Message why)
{
    services_.boxes.show(messageBox(MessageId::FavoritesNotRestored, {services::messageText(why)}));
    result_.favoritesLeft = std::move(why);
}

// An emptied staging folder with the configuration archive unpacked into
// it. False, with the folder emptied again, when unzip.exe failed: nothing
// has been put back.
bool RestoreProcess::unpack(const RestoreJob& job)
{
    auto& files = services_.files;
    // A staging folder that cannot be made or emptied would take no copy,
    // or mix old ones in: nothing has been put back yet, so the restore stops.
    const auto stopFor = [&](const DosError& e) {
        stop({MessageId::StagingNotPrepared, {kStagingFolder, services::causeLine(e)}});
        return false;
    };
    bool there = false;
    try {
        if (!files.exists(kStagingParentAsMade))
            files.makeDirectory(kStagingParentAsMade);
        there = files.exists(kStagingFolderAsLooked);
        if (!there)
            files.makeDirectory(kStagingFolder);
    } catch (const DosError& e) {
        return stopFor(e);
    }
    if (there) {
        try {
            files.deleteFiles(kStagingFiles, platform::DeleteScope::AllFiles);
        } catch (const DosError& e) {
            if (e.number() != platform::dos_errors::FileNotFound) // an empty folder
                return stopFor(e);
        }
    }
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    platform::DWORD status = kUnpackFailed;
    const std::string archive = configurationFile(job.slotNumber, catalogue::kArchiveSuffix);
    // unzip.exe is given the staging folder in lower case.
    passOverDosError([&] {
        status = archivers_.Shell32Bit("unzip.exe -jqo " + archive + " -d "
                                       + std::string(services::kStagingFolderLowerCase) + "\\");
    });
    if (!unpacked(status)) {
        // unzip.exe says why on no stream the user sees: the folder it
        // wrote into tells, while a full disk is still full.
        std::string cause;
        if (status == kUnzipDiskFull)
            cause = services::causeLine(DosError::fromHost(ENOSPC, kStagingFolder));
        else
            passOverDosError(
                [&] { cause = services::folderWriteCause(kStagingFolder, files.hostPath(kStagingFolder)); });
        passOverDosError([&] { files.deleteFiles(kStagingFiles, platform::DeleteScope::AllFiles); });
        stop({MessageId::ArchiveNotUnpacked, {archive, cause.empty() ? "" : CR + cause}});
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
    const std::string archive = configurationFile(job.slotNumber, catalogue::kFavoritesArchiveSuffix);
    platform::DWORD status = kUnpackFailed;
    passOverDosError(
        [&] { status = archivers_.Shell32Bit("unzip.exe -o " + archive + " -d" + job.favoritesFolder.substr(0, 3)); });
    display_.setProgress2(100);
    // The favorites are the user's to lose; the rest still goes back.
    if (!unpacked(status))
        leaveFavorites({MessageId::ArchiveNotUnpacked, {archive, ""}});
}

// What the restore will replace once the archive is unpacked, in the order
// it puts the files back: the boot files, Msdos.sys, the bookmark file, the
// user files, the favorites the archive holds (and the folders it makes),
// and the files Windows holds open. A file that cannot be put back is named
// now and left out.
RestoreRecord RestoreProcess::plan(const RestoreJob& job, bool favorites)
{
    RestoreRecord record;
    record.slotNumber = job.slotNumber;
    record.description = job.description;
    record.windowsDirectory = job.windowsDirectory;
    const auto checked = [&](int number) { return job.values[index(number)] != 0; };
    const auto add = [&](std::optional<RecordedFile> file) {
        if (file)
            record.files.push_back(std::move(*file));
    };
    for (const int number : {1, 2, 12, 13}) {
        if (checked(number))
            add(planDirect(std::string(catalogue::item(number).stagedPath),
                           std::string(catalogue::item(number).restoreTarget), number));
    }
    if (checked(4)) {
        // Msdos.sys is touched only when its staged copy is there, and it is
        // read-only, hidden and system once it is back.
        const auto& item = catalogue::item(4);
        bool present = false;
        passOverDosError([&] { present = services_.files.exists(item.stagedPath); });
        if (!present) {
            result_.notPutBack.push_back(std::string(item.restoreTarget) + " (no saved copy was unpacked)");
        } else {
            RecordedFile file {RecordedFile::Way::Direct,
                               std::string(item.restoreTarget),
                               ownName(item.stagedPath),
                               {},
                               platform::attributes::ReadOnly | platform::attributes::Hidden
                                   | platform::attributes::System,
                               4};
            add(file);
        }
    }
    if (checked(catalogue::kBookmarkItem) && knownPath(job.bookmarkFile))
        add(planDirect(kStagingFolder + ("\\" + ownName(job.bookmarkFile)), job.bookmarkFile,
                       catalogue::kBookmarkItem));
    // Each chosen file by its own path, whatever the main window lists now.
    for (const auto& target : job.userFiles)
        add(planDirect(kStagingFolder + ("\\" + ownName(target)), target, 0));
    if (favorites)
        planFavorites(job, record);
    for (const int number : catalogue::wininitOrder()) {
        if (!checked(number))
            continue;
        const auto& item = catalogue::item(number);
        bool staged = false;
        passOverDosError([&] { staged = services_.files.exists(item.stagedPath); });
        if (staged)
            record.files.push_back({RecordedFile::Way::Held,
                                    job.windowsDirectory + std::string(item.saveSource),
                                    ownName(item.stagedPath),
                                    {},
                                    std::nullopt,
                                    number});
    }
    return record;
}

// A staged copy that will take its target's place; nothing, with the target
// named, when it cannot: no place on this machine, no staged copy, or a
// target that is read-only or a folder.
std::optional<RecordedFile> RestoreProcess::planDirect(const std::string& staged, const std::string& target, int item)
{
    if (ownName(target).empty() || !platform::staysOnItsDrive(services_.machine, target)) {
        result_.notPutBack.push_back(target + " (no place on this machine)");
        return std::nullopt;
    }
    try {
        if (!services_.files.exists(staged))
            throw DosError(platform::dos_errors::FileNotFound, staged, ENOENT);
        const PlacedEntry place = placeEntry(services_.machine, target);
        const struct stat st = entryStat(place);
        if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0))
            throw DosError(platform::dos_errors::PathFileAccessError, place.shown);
    } catch (const DosError& e) {
        result_.notPutBack.push_back(target + " (" + services::causeWords(e) + ")");
        return std::nullopt;
    }
    return RecordedFile {RecordedFile::Way::Direct, target, ownName(staged), {}, std::nullopt, item};
}

// The favorites the archive holds, each where unzip places it below the
// root of the favorites folder's drive, and the folders it makes there,
// outer ones first.
void RestoreProcess::planFavorites(const RestoreJob& job, RestoreRecord& record)
{
    const std::string drive = job.favoritesFolder.substr(0, 3);
    std::set<std::string> folders;
    for (const auto& entry : favoriteEntries_) {
        std::string name = entry.name;
        std::replace(name.begin(), name.end(), '/', '\\');
        while (!name.empty() && name.back() == '\\')
            name.pop_back();
        if (name.empty())
            continue;
        for (auto slash = name.find('\\'); slash != std::string::npos; slash = name.find('\\', slash + 1))
            folders.insert(name.substr(0, slash));
        if (entry.folder)
            folders.insert(name);
        else
            record.files.push_back({RecordedFile::Way::Favorite, drive + name, {}, {}, std::nullopt, 0});
    }
    std::vector<std::string> made;
    for (const auto& folder : folders) {
        bool there = true;
        passOverDosError([&] { there = services_.files.exists(drive + folder); });
        if (!there)
            made.push_back(folder);
    }
    std::sort(made.begin(), made.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    for (const auto& folder : made)
        record.files.push_back({RecordedFile::Way::NewFolder, drive + folder, {}, {}, std::nullopt, 0});
}

// The files Windows does not hold open go straight back: each staged copy
// takes its target's place by rename (a copy only onto another file
// system), carrying the attributes the archive keeps.
void RestoreProcess::copyBack(const RestoreRecord& planned, RestoreCommit& commit)
{
    display_.setStatusText("Updating files");
    for (const auto& file : planned.files) {
        if (file.way != RecordedFile::Way::Direct)
            continue;
        if (file.item != 0 && !catalogue::item(file.item).restoreStatus.empty())
            display_.setStatusText(std::string(catalogue::item(file.item).restoreStatus));
        else
            display_.setStatusText(file.target);
        // The copy takes the staged file's attributes along; one whose
        // attributes did not stay is named.
        std::optional<unsigned> wanted = file.attributes;
        if (!wanted)
            passOverDosError([&] { wanted = services_.files.attributes(stagedPath(file.staged)) & kKeptAttributes; });
        std::optional<DosError> attributeFault;
        try {
            commit.place(file);
        } catch (const AttributesNotSet& e) {
            // Moved in without them: named, never passed over in silence.
            attributeFault = e.error;
        } catch (const DosError& e) {
            result_.notPutBack.push_back(file.target + " (" + services::causeWords(e) + ")");
            continue;
        }
        if (wanted)
            checkAttributes(file.target, *wanted, attributeFault);
    }
    passOverDosError([&] { commit.flushPlaced(); });
}

// Whether `target` has the attributes it was to get; a file without them
// is named at the end, with the cause of the step that was to set them
// when it failed. A look that fails believes a step that did not.
void RestoreProcess::checkAttributes(const std::string& target, unsigned wanted, const std::optional<DosError>& fault,
                                     const std::string& shown)
{
    std::optional<unsigned> now;
    passOverDosError([&] { now = services_.files.attributes(target) & kKeptAttributes; });
    if (now ? *now == wanted : !fault)
        return;
    const unsigned lacking = now ? wanted & ~*now : wanted;
    std::string line = (shown.empty() ? target : shown) + " ("
                     + (lacking != 0 ? "not " + attributeNames(lacking) : std::string("attributes not as saved"));
    if (fault)
        line += ": " + services::causeWords(*fault);
    result_.withoutAttributes.push_back(line + ")");
}

// What the next start carries out, written in one go once everything else
// is back: kestrun's RunOnce value and the restore marker first, the
// WININIT.INI entries last, so that entries never wait without the clean-up
// that follows them.
void RestoreProcess::handOver(const RestoreJob& job, RestoreCommit& commit)
{
    // Each part the next start needs that cannot be written is named with
    // its cause; the rest is still handed over.
    const auto handOffStep = [&](const auto& step) {
        try {
            step();
        } catch (const DosError& e) {
            result_.handOffFaults.push_back(services::causeLine(e));
        }
    };
    handOffStep([&] { WriteRunOnce(services_); });
    catalogue_.markRestorePending();
    handOffStep([&] { catalogue_.WriteSettings(); });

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
        if (!staged) {
            result_.notPutBack.push_back(name + " (no saved copy was unpacked)");
            continue;
        }
        scheduled.push_back(number);
        scheduledNames.push_back(name);
        // The next start renames the staged copy into place as it is: it
        // must carry the attributes the archive keeps.
        const auto stored = storedAttributes_.find(lowerCase(ownName(item.stagedPath)));
        if (stored != storedAttributes_.end())
            checkAttributes(std::string(item.stagedPath), stored->second & kKeptAttributes, std::nullopt, name);
    }
    if (!scheduled.empty()) {
        try {
            WriteWininit(services_, job.windowsDirectory, scheduled);
        } catch (const DosError& e) {
            for (const auto& name : scheduledNames)
                result_.notPutBack.push_back(name + " (" + services::causeWords(e) + ")");
        }
    }

    // The restore is done; its record waits for the next start.
    handOffStep([&] { commit.handedOver(); });

    std::string report;
    const auto section = [&](MessageId heading, const std::vector<std::string>& lines) {
        if (!lines.empty())
            report += CR + services::messageText(heading) + CR + joinedLines(lines);
    };
    section(MessageId::NotPutBackHeading, result_.notPutBack);
    section(MessageId::WithoutAttributesHeading, result_.withoutAttributes);
    section(MessageId::HandOffFaultsHeading, result_.handOffFaults);
    if (!report.empty())
        services_.boxes.show(messageBox(MessageId::RestoreReport, {report}));
    if (hooks_.showRebootWindow)
        hooks_.showRebootWindow();
    restartRequested_ = true;
    ShutDown(hooks_.exitWindows);
}

} // namespace vantrel::restore
