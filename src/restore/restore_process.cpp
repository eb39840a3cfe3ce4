#include "restore/restore_process.h"

#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "catalogue/manifest.h"
#include "catalogue/staging_names.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "services/busy_display.h"
#include "services/program_services.h"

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
    if (result == catalogue::ManifestLoad::Continued)
        StartRestore();
    if (hooks_.showDialogModally)
        hooks_.showDialogModally();
}

void RestoreProcess::StartRestore()
{
    if (running_)
        return;
    const Running running(running_);
    auto& state = catalogue_.state();
    const int slotNumber = state.selectedSlot + 1;
    if (!confirmed())
        return;

    // The archive must be there; a free slot has none to restore, whatever
    // lies in the program directory.
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    bool archiveFound = false;
    passOverDosError([&] {
        archiveFound = services_.search.findFirst(slotFile(slotNumber, ".vtz"), platform::SearchFilter::PlainFilesOnly)
            != nullptr;
    });
    if (!archiveFound || state.slots[static_cast<std::size_t>(state.selectedSlot)].isFree()) {
        services_.boxes.show({std::string("Configuration file ") + CR + "Config" + std::to_string(slotNumber) + " not found",
                              MessageButtons::Ok, MessageIcon::Critical, DefaultButton::First, "Message"});
        display_.ResetBusyDisplay();
        return;
    }

    const MessageBoxRequest restart {std::string("Your system will be restarted") + CR + "after the restore process. " + CR
                                         + CR + "Please save and close all your open files before continue." + CR + CR
                                         + "Restore system now ?",
                                     MessageButtons::YesNo, MessageIcon::Critical, DefaultButton::Second, "Warning"};
    if (services_.boxes.show(restart) != MessageAnswer::Yes)
        return;

    if (hooks_.hideDialog)
        hooks_.hideDialog();
    bool ended = false;
    passOverDosError([&] { ended = !WriteWininit(services_, state, [&] { display_.TermProg(); }); });
    if (ended)
        return; // Wininit.exe is missing: the program has ended
    hooks_.pause(kFirstPause);

    display_.setStatusText("Restore your configuration. Please wait !");
    display_.setRestoreExitEnabled(false);
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    display_.setHourglass(true);
    if (!unpack(slotNumber)) {
        // Nothing was staged, so the entries just written have nothing to
        // put in place: no restart, the machine stays as it is.
        services_.boxes.show({std::string("Configuration not restored !") + CR + "The archive "
                                  + slotFile(slotNumber, ".vtz") + " could not be unpacked.",
                              MessageButtons::Ok, MessageIcon::Critical, DefaultButton::First, "Message"});
        display_.ResetBusyDisplay();
        display_.setStatusText("Restore failed");
        return;
    }
    copyBack();

    display_.setHourglass(false);
    display_.setProgress2(0);
    display_.setStatusText("Restore finish");
    display_.setRestoreExitEnabled(true);
    handOver();
}

bool RestoreProcess::confirmed()
{
    const auto& state = catalogue_.state();
    const MessageBoxRequest question {std::string("Are you sure to restore the ") + CR + "following configuration ? " + CR
                                          + state.slots[static_cast<std::size_t>(state.selectedSlot)].description,
                                      MessageButtons::YesNo, MessageIcon::Question, DefaultButton::First, "Confirmation"};
    return services_.boxes.show(question) == MessageAnswer::Yes;
}

// Steps 9 to 13: an emptied staging folder, the configuration archive
// unpacked into it, the favorites archive unpacked into place. False when
// the configuration archive could not be unpacked; unzip.exe then placed
// nothing of it.
bool RestoreProcess::unpack(int slotNumber)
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
    passOverDosError([&] { status = display_.Shell32Bit("unzip.exe -jqo " + slotFile(slotNumber, ".vtz") + " -d c:\\temp\\vantrel\\"); });
    if (!unpacked(status))
        return false;

    for (int k = 1; k <= 50; ++k) {
        hooks_.pause(kProgressStepPause);
        display_.setProgress2(k);
    }

    const auto& state = catalogue_.state();
    if (state.restore.values[catalogue::kFavoritesItem - 1] == 0)
        return true;
    display_.setStatusText(std::string(catalogue::item(catalogue::kFavoritesItem).restoreStatus));
    display_.setProgress2(0);
    // The window answered meanwhile: the archive lies in the program directory.
    passOverDosError([&] { services_.makeProgramDirectoryCurrent(); });
    status = kUnpackFailed;
    passOverDosError([&] {
        status = display_.Shell32Bit("unzip.exe -o " + slotFile(slotNumber, "f.vtz") + " -d"
                                     + state.favoritesFolder.substr(0, 3));
    });
    display_.setProgress2(100);
    // The favorites are the user's to lose; the rest still goes back.
    if (!unpacked(status))
        services_.boxes.show({std::string("Favorites not restored !") + CR + "The archive "
                                  + slotFile(slotNumber, "f.vtz") + " could not be unpacked.",
                              MessageButtons::Ok, MessageIcon::Critical, DefaultButton::First, "Message"});
    return true;
}

// Steps 14 to 16: the files Windows does not hold open go straight back.
void RestoreProcess::copyBack()
{
    display_.setStatusText("Updating files");
    const auto& state = catalogue_.state();
    const auto checked = [&](int number) { return state.restore.values[static_cast<std::size_t>(number - 1)] != 0; };
    for (const int number : {1, 2, 12, 13}) {
        if (checked(number))
            copyBootFile(number);
    }
    if (checked(4))
        copyMsdosSys();
    if (checked(catalogue::kBookmarkItem) && !state.bookmarkFile.empty()) {
        display_.setStatusText(std::string(catalogue::item(catalogue::kBookmarkItem).restoreStatus));
        // Taken back under the name it was staged under: the bookmark file's own.
        if (const auto name = catalogue::stagedName(state.bookmarkFile)) {
            const std::string staged = kStagingFolder + *name;
            if (passOverDosError([&] { services_.files.copyFile(staged, state.bookmarkFile); }))
                passOverDosError([&] { services_.files.deleteFiles(staged); });
        }
    }
    copyUserFiles();
}

// A staged copy goes only once it stands in its target's place; a copy that
// fails keeps it for the next try.
void RestoreProcess::copyBootFile(int number)
{
    const auto& item = catalogue::item(number);
    display_.setStatusText(std::string(item.restoreStatus));
    const std::string staged(item.stagedPath);
    if (passOverDosError([&] { services_.files.copyFile(staged, item.restoreTarget); }))
        passOverDosError([&] { services_.files.deleteFiles(staged); });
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
    if (!present)
        return;
    constexpr unsigned kSystemFile = platform::attributes::ReadOnly | platform::attributes::Hidden
        | platform::attributes::System;
    passOverDosError([&] { services_.files.setAttributes(target, platform::attributes::Normal); });
    const bool copied = passOverDosError([&] { services_.files.copyFile(staged, target); });
    passOverDosError([&] { services_.files.setAttributes(target, kSystemFile); });
    if (copied)
        passOverDosError([&] { services_.files.deleteFiles(staged); });
}

// Step 16: each user file chosen in the dialog, by its place in the list,
// back over the file at the same place of the main window's list.
void RestoreProcess::copyUserFiles()
{
    const auto& state = catalogue_.state();
    const std::vector<std::string> targets = state.userFiles.entries();
    const auto& selected = state.restore.userFileSelected;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The list may have grown since the save: a place the dialog has no
        // entry for is not restored.
        if (i >= selected.size() || i >= state.restore.userFiles.size() || !selected[i])
            continue;
        const std::string& target = targets[i];
        display_.setStatusText(target);
        const auto name = catalogue::stagedName(target);
        if (!name)
            continue; // no folder, no file of its own name
        const std::string staged = kStagingFolder + *name;
        if (passOverDosError([&] { services_.files.copyFile(staged, target); }))
            passOverDosError([&] { services_.files.deleteFiles(staged); });
    }
}

// Steps 18 to 21.
void RestoreProcess::handOver()
{
    catalogue_.state().restorePending = true;
    passOverDosError([&] { catalogue_.WriteSettings(); });
    if (hooks_.showRebootWindow)
        hooks_.showRebootWindow();
    passOverDosError([&] { WriteRunOnce(services_); });
    ShutDown(hooks_.exitWindows);
}

} // namespace vantrel::restore
