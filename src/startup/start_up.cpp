#include "startup/start_up.h"

#include "catalogue/catalogue.h"
#include "platform/dos_error.h"
#include "restore/start_recovery.h"
#include "services/messages.h"
#include "services/program_services.h"

namespace vantrel::startup {

using services::DefaultButton;
using services::MessageButtons;
using services::MessageIcon;

namespace {

bool archiverPresent(services::ProgramServices& services, std::string_view name)
{
    if (services.search.findFirst(name, platform::SearchFilter::PlainFilesOnly))
        return true;
    services.boxes.show(services::messageBox(services::MessageId::ComponentsMissing));
    return false;
}

} // namespace

bool CheckComponents(services::ProgramServices& services, catalogue::Catalogue& catalogue, SystemInfo& info)
{
    try {
        services.makeProgramDirectoryCurrent();
    } catch (const platform::DosError&) {
        // The archivers are then looked for where the program started.
    }
    // A save or a restore cut short is finished or undone before anything
    // reads the slots or the settings file.
    for (const auto& text : restore::recoverAtStart(services))
        services.boxes.show({text, MessageButtons::Ok, MessageIcon::Information, DefaultButton::First, "Message"});
    platform::passOverDosError([&] { services.makeProgramDirectoryCurrent(); });
    if (!archiverPresent(services, "zip.exe") || !archiverPresent(services, "unzip.exe"))
        return false;

    info = ReadSystemInfo(services.machine, services.registry, services.shortNames);
    auto& state = catalogue.state();
    state.windowsDirectory = info.windowsDirectory;
    state.favoritesFolder = info.favoritesFolder;
    state.bookmarkFile = info.bookmarkFile;
    state.saveItemEnabled[catalogue::kFavoritesItem - 1] = !info.favoritesFolder.empty();
    state.saveItemEnabled[catalogue::kBookmarkItem - 1] = !info.bookmarkFile.empty();

    catalogue.LoadSettings();
    state.settingsClean = true;
    return true;
}

} // namespace vantrel::startup
