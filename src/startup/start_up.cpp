#include "startup/start_up.h"

#include "catalogue/catalogue.h"
#include "platform/dos_error.h"
#include "restore/start_recovery.h"
#include "services/messages.h"
#include "services/program_services.h"

namespace vantrel::startup {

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
    for (const auto& told : restore::recoverAtStart(services))
        services.boxes.show(services::messageBox(told));
    platform::passOverDosError([&] { services.makeProgramDirectoryCurrent(); });
    if (!archiverPresent(services, "zip.exe") || !archiverPresent(services, "unzip.exe"))
        return false;

    info = ReadSystemInfo(services.machine, services.registry, services.shortNames);
    catalogue.useSystemPaths(info.windowsDirectory, info.favoritesFolder, info.bookmarkFile);
    catalogue.LoadSettings();
    catalogue.markSettingsClean();
    return true;
}

} // namespace vantrel::startup
