#include "backup/save_process.h"

#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "catalogue/manifest.h"
#include "catalogue/staging_names.h"
#include "platform/ansi_code_page.h"
#include "platform/command_line.h"
#include "platform/dos_error.h"
#include "services/busy_display.h"
#include "services/program_services.h"

#include <cmath>
#include <thread>

namespace vantrel::backup {

using platform::DosError;
using platform::passOverDosError;
using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;

namespace {

constexpr char CR = '\r';
constexpr const char* kWorking = "Saving your configuration. Please wait !";
constexpr const char* kStagingFiles = "C:\\temp\\vantrel\\*.*";
constexpr const char* kStagingPattern = "c:\\temp\\vantrel\\*.*"; // as zip.exe is given it

MessageBoxRequest messageBox(std::string text, MessageButtons buttons = MessageButtons::Ok,
                             MessageIcon icon = MessageIcon::Critical)
{
    return {std::move(text), buttons, icon, DefaultButton::First, "Message"};
}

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

std::string archiveName(int slotNumber) { return "Config" + std::to_string(slotNumber) + ".vtz"; }

std::string favoritesArchiveName(int slotNumber) { return "Config" + std::to_string(slotNumber) + "f.vtz"; }

// zip's codes for a run that left the archive holding what it was given:
// done, nothing to add to an archive that holds it all already, or done
// without a file it could not read. Any other code (a damaged archive that
// could not be updated, a full disk) leaves an archive that is not this save's.
constexpr platform::DWORD kNothingToDo = 12;
bool packed(platform::DWORD status) { return status == 0 || status == kNothingToDo || status == 18; }

// A file of the program directory, named so that whatever directory is
// current does not matter.
std::string inProgramDirectory(const std::string& programDirectory, const std::string& name)
{
    std::string path = programDirectory;
    // A host folder (outside the machine) takes its name after a slash.
    const char separator = !path.empty() && path.front() == '/' ? '/' : '\\';
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += separator;
    return path + name;
}

// The staged copy of a bookmark or user file: the staging folder and the
// file's own name. A path without a "\" names no file that can be staged.
std::string stagingTarget(const std::string& source)
{
    const auto name = catalogue::stagedName(source);
    if (!name)
        throw DosError(platform::dos_errors::BadFileNameOrNumber, source);
    return "C:\\Temp\\Vantrel" + *name;
}

} // namespace

std::string basicNumber(int number) { return (number < 0 ? "" : " ") + std::to_string(number); }

SaveProcess::SaveProcess(services::ProgramServices& services, catalogue::Catalogue& catalogue,
                         services::BusyDisplay& display)
    : services_(services)
    , catalogue_(catalogue)
    , display_(display)
    , pause_([](std::chrono::microseconds time) { std::this_thread::sleep_for(time); })
{
}

void SaveProcess::run(const std::string& description)
{
    if (running_)
        return;
    const Running running(running_);
    if (!descriptionAccepted(description))
        return;
    const int slotNumber = catalogue_.state().selectedSlot + 1;
    if (!prepare(slotNumber, description))
        return;
    if (!makeProgramDirectoryCurrent())
        return;
    if (!copyItems())
        return;
    packAndFinish(slotNumber);
}

bool SaveProcess::descriptionAccepted(const std::string& description)
{
    const auto refuse = [&](const std::string& text) {
        services_.boxes.show(messageBox(text));
        display_.focusDescription();
        return false;
    };
    if (description.empty() || description == catalogue::kFreeSlot)
        return refuse("Please enter a description   ");
    // Blanks are what the message names; commas and quotes would also break
    // the settings file and the manifest, and a character the ANSI code page
    // lacks would not read back.
    if (description.find_first_of(" ,\"") != std::string::npos || !platform::isAnsiRepresentable(description))
        return refuse("Only 'A-Z' and '0-9' without space are allowed!   ");
    // Two user files of one name would overwrite each other in the staging
    // folder; the list may hold such a pair from before (a settings file).
    const auto clashing = catalogue::clashingUserFiles(catalogue_.state());
    if (!clashing.empty()) {
        std::string text = "These files have the same name as another saved file:";
        for (const auto& path : clashing)
            text += CR + path;
        services_.boxes.show(messageBox(text + CR + CR + "Only one file of a name can be saved."));
        return false;
    }
    return true;
}

// Steps 4 to 13. A full disk or a file in use ends the program after its
// message and an emptied staging folder; any other failure is shown by its
// number and the save goes on with the next step.
bool SaveProcess::prepare(int slotNumber, const std::string& description)
{
    bool ended = false;
    const auto step = [&](const auto& action) {
        if (ended)
            return;
        try {
            action();
        } catch (const DosError& e) {
            if (e.number() == platform::dos_errors::DiskFull || e.number() == platform::dos_errors::FileAlreadyOpen) {
                services_.boxes.show(messageBox(e.number() == platform::dos_errors::DiskFull
                                                    ? std::string("Not enough disk space !") + CR + "Abort !"
                                                    : std::string("File already in use !") + CR + "Please close all programm."));
                emptyStagingFolder();
                display_.TermProg();
                ended = true;
                return;
            }
            services_.boxes.show(messageBox("Error Nr.   " + basicNumber(e.number())));
        }
    };
    auto& state = catalogue_.state();
    display_.setStatusText(kWorking);
    display_.setSaveExitEnabled(false);
    state.slots[static_cast<std::size_t>(slotNumber - 1)].description = description;
    step([&] { catalogue_.WriteSettings(); });
    step([&] { catalogue::WriteManifest(services_, state); });
    step([&] { display_.setHourglass(true); });
    step([&] {
        if (!services_.files.exists("C:\\Temp"))
            services_.files.makeDirectory("C:\\Temp");
    });
    step([&] {
        if (!services_.files.exists("C:\\Temp\\Vantrel"))
            services_.files.makeDirectory("C:\\temp\\vantrel");
    });
    return !ended;
}

// Step 14: error 75 is passed over; any other failure asks whether to go on.
bool SaveProcess::makeProgramDirectoryCurrent()
{
    const auto step = [&](const auto& action) {
        try {
            action();
            return true;
        } catch (const DosError& e) {
            if (e.number() == platform::dos_errors::PathFileAccessError)
                return true;
            MessageBoxRequest question = messageBox(std::string("Can't create directory ") + CR + CR + "Ignore ?"
                                                        + basicNumber(e.number()),
                                                    MessageButtons::YesNo);
            if (services_.boxes.show(question) == MessageAnswer::Yes)
                return true;
            display_.ResetBusyDisplay();
            return false;
        }
    };
    return step([&] { services_.files.changeDirectory(services_.programDirectory); })
        && step([&] { services_.files.changeDrive(services_.programDirectory); });
}

// Steps 15 to 18. A copy that fails asks whether to go on; No ends the
// program at once.
bool SaveProcess::copyItems()
{
    copiesAsked_ = 0;
    const auto copy = [&](const std::string& currentName, const std::string& source, const std::string& target) {
        ++copiesAsked_;
        try {
            if (target.empty())
                throw DosError(platform::dos_errors::BadFileNameOrNumber, source);
            services_.files.copyFile(source, target);
            return true;
        } catch (const DosError&) {
            MessageBoxRequest question = messageBox("File " + currentName + " not found !" + CR + CR + "Ignore ?",
                                                    MessageButtons::YesNo);
            if (services_.boxes.show(question) == MessageAnswer::Yes)
                return true;
            display_.TermProg();
            return false;
        }
    };
    const auto staged = [](const std::string& source) -> std::string {
        try {
            return stagingTarget(source);
        } catch (const DosError&) {
            return {}; // no place to stage it: reported as a copy that failed
        }
    };

    const auto& state = catalogue_.state();
    for (const int number : catalogue::saveOrder()) {
        const auto& item = catalogue::item(number);
        if (item.kind != catalogue::ItemKind::BootFile && item.kind != catalogue::ItemKind::WindowsFile)
            continue;
        if (state.saveItems[static_cast<std::size_t>(number - 1)] == 0)
            continue;
        const std::string source = item.kind == catalogue::ItemKind::WindowsFile
            ? state.windowsDirectory + std::string(item.saveSource)
            : std::string(item.saveSource);
        if (!copy(std::string(item.caption), source, std::string(item.stagedPath)))
            return false;
    }
    if (!state.bookmarkFile.empty() && state.saveItems[catalogue::kBookmarkItem - 1] != 0) {
        const std::string bookmark = state.bookmarkFile;
        if (!copy(bookmark, bookmark, staged(bookmark)))
            return false;
    }
    favoritesPacked_ = packFavorites();
    // The window answers while the favorites are packed, so the list may
    // have changed: take it as it is now.
    const std::vector<std::string> userFiles = catalogue_.state().userFiles.entries();
    for (const auto& entry : userFiles) {
        if (!copy(entry, entry, staged(entry)))
            return false;
    }
    return true;
}

// Step 17, every part of it passed over when it fails. Whether zip packed
// the favorites.
bool SaveProcess::packFavorites()
{
    const auto& state = catalogue_.state();
    if (state.favoritesFolder.empty() || state.saveItems[catalogue::kFavoritesItem - 1] == 0)
        return false;
    const int slotNumber = state.selectedSlot + 1;
    const std::string archive = favoritesArchiveName(slotNumber);
    const std::string folder = state.favoritesFolder;
    passOverDosError([&] { display_.setStatusText("Saving Microsoft Favorites. Please wait !"); });
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    passOverDosError([&] { services_.files.deleteFiles(archive); });
    passOverDosError([&] { display_.setStatusText(kWorking); });
    // Quoted where it must be: a folder path holding a blank is one argument.
    bool done = false;
    passOverDosError([&] {
        done = packed(display_.Shell32Bit(platform::joinCommandLine({"zip.exe", "-qur", archive, folder})));
    });
    return done;
}

// Steps 19 to 28, each passed over when it fails: the save reports success
// whatever the archiver did.
void SaveProcess::packAndFinish(int slotNumber)
{
    const std::string archive = archiveName(slotNumber);
    // The window answered during the favorites; the archives belong in the
    // program directory whatever became current meanwhile.
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    passOverDosError([&] { services_.files.deleteFiles(archive); });
    passOverDosError([&] { display_.setStatusText("Delete " + archive); });
    passOverDosError([&] { display_.setStatusText(kWorking); });
    // A save of nothing (no file asked for, nothing left in the staging
    // folder) gives zip nothing to do and leaves no archive, which is then
    // no failure. Copies that all failed are one: nothing the user asked
    // for would be in the safe.
    bool nothingToPack = false;
    passOverDosError([&] {
        nothingToPack = copiesAsked_ == 0
            && services_.search.findFirst(kStagingFiles, platform::SearchFilter::AnyEntry) == nullptr;
    });
    bool done = false;
    passOverDosError([&] {
        const platform::DWORD status = display_.Shell32Bit("zip.exe -gqouS " + archive + " " + kStagingPattern);
        done = nothingToPack ? status == kNothingToDo : packed(status);
    });
    passOverDosError([&] { animateProgress(); });
    emptyStagingFolder();
    passOverDosError([&] { display_.setHourglass(false); });
    passOverDosError([&] { display_.setProgress1(0); });
    passOverDosError([&] { display_.setProgress2(0); });
    // Success is only reported when the archiver really wrote the archives:
    // a configuration safe must not say a configuration is safe when it is not.
    const std::string missing = missingArchive(slotNumber, done, nothingToPack);
    if (missing.empty()) {
        services_.boxes.show(messageBox("Configuration saved successfull ", MessageButtons::Ok, MessageIcon::Information));
        passOverDosError([&] { display_.setStatusText("Saving finished"); });
    } else {
        services_.boxes.show(messageBox(std::string("Configuration not saved !") + CR + "The archive " + missing
                                        + " could not be written."));
        passOverDosError([&] { display_.setStatusText("Saving failed"); });
    }
    passOverDosError([&] { display_.setSaveExitEnabled(true); });
}

// The archive this save should have written and did not, if any: the
// configuration archive always, the favorites archive when they were saved.
// An archive counts as written when zip packed it and it is there. An empty
// configuration has no archive: one still there is an earlier save's that
// could not be deleted.
std::string SaveProcess::missingArchive(int slotNumber, bool configurationPacked, bool emptyConfiguration)
{
    struct Expected {
        std::string name;
        bool packed;
        bool present; // whether it should be there now
    };
    const auto& state = catalogue_.state();
    std::vector<Expected> expected {{archiveName(slotNumber), configurationPacked, !emptyConfiguration}};
    if (!state.favoritesFolder.empty() && state.saveItems[catalogue::kFavoritesItem - 1] != 0)
        expected.push_back({favoritesArchiveName(slotNumber), favoritesPacked_, true});
    for (const auto& archive : expected) {
        bool found = false;
        // Looked for by its full name: a failed change of directory must not
        // make a written archive look missing.
        passOverDosError([&] {
            found = services_.search.findFirst(inProgramDirectory(services_.programDirectory, archive.name),
                                               platform::SearchFilter::PlainFilesOnly)
                != nullptr;
        });
        if (!archive.packed || found != archive.present)
            return archive.name;
    }
    return {};
}

// Step 23: the Save tab's bar runs up to its end in about one second,
// handling no events; the pause before each step is the whole time shared
// out, whatever the processor's speed.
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

// Every file goes, hidden, system and read-only ones too (the staged
// Msdos.sys keeps its attributes), then the folder itself.
void SaveProcess::emptyStagingFolder()
{
    passOverDosError([&] { services_.files.deleteFiles(kStagingFiles, platform::DeleteScope::AllFiles); });
    passOverDosError([&] { services_.files.removeDirectory("C:\\temp\\vantrel"); });
}

} // namespace vantrel::backup
