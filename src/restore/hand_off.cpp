#include "restore/hand_off.h"

#include "catalogue/catalogue.h"
#include "catalogue/field_syntax.h"
#include "platform/command_line.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/directory_search.h"
#include "platform/file_attributes.h"
#include "platform/file_system.h"
#include "platform/registry_types.h"
#include "services/messages.h"
#include "services/program_places.h"
#include "services/program_services.h"
#include "services/registry_access.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel::restore {

using services::DefaultButton;
using services::MessageButtons;
using services::MessageIcon;

namespace {

using services::inFolder;

// Any entry but a folder counts: Windows runs a hidden Wininit.exe as well.
bool wininitPresent(platform::DirectorySearch& search, std::string_view windowsDirectory)
{
    return platform::findsAFile(search, inFolder(windowsDirectory, kWininitProgram));
}

bool namesRenameSection(std::string_view line)
{
    std::string lower(line);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower.find(kRenameSection) != std::string::npos;
}

void writeEntries(platform::TextFileWriter& out, std::string_view windowsDirectory, const std::vector<int>& items,
                  const std::vector<std::string>& removals)
{
    for (const int number : catalogue::wininitOrder()) {
        if (std::find(items.begin(), items.end(), number) != items.end())
            out.writeLine(std::string(windowsDirectory) + std::string(catalogue::item(number).wininitEntry));
    }
    for (const auto& target : removals)
        out.writeLine("NUL=" + target);
}

} // namespace

bool CheckWininit(services::ProgramServices& services, std::string_view windowsDirectory,
                  const std::function<void()>& termProg)
{
    bool present = false;
    // Only a folder of the machine is looked in: a path read from a file
    // that names none, or leads off its drive, has no Wininit.exe.
    if (platform::staysOnItsDrive(services.machine, windowsDirectory))
        platform::passOverDosError([&] { present = wininitPresent(services.search, windowsDirectory); });
    if (present)
        return true;
    services.boxes.show(services::messageBox(services::MessageId::WininitMissing));
    termProg();
    return false;
}

void WriteWininit(services::ProgramServices& services, std::string_view windowsDirectory, const std::vector<int>& items,
                  const std::vector<std::string>& removals)
{
    platform::FileSystem& files = services.files;
    const std::string wininit = inFolder(windowsDirectory, kWininitFile);

    if (!files.exists(wininit)) {
        auto out = files.openTextFile(wininit, platform::OpenMode::Output);
        out->writeLine(kRenameSection);
        writeEntries(*out, windowsDirectory, items, removals);
        out->close();
        return;
    }

    const std::string workFile = inFolder(windowsDirectory, kWininitWorkFile);
    const std::vector<std::string> lines = catalogue::textLines(files.readTextFile(wininit));
    // What an earlier run left in the work file comes first, as it would
    // have had that run finished.
    std::string earlier;
    const bool leftOver = files.exists(workFile);
    if (leftOver)
        earlier = files.readTextFile(workFile);
    // The new file is made beside WININIT.INI and takes its place whole, so
    // that another program's entries are never lost to a crash half-way.
    auto out = files.openTextFile(wininit, platform::OpenMode::Output);
    out->write(earlier);
    bool section = false;
    for (const std::string& line : lines) {
        out->writeLine(line);
        if (namesRenameSection(line)) {
            writeEntries(*out, windowsDirectory, items, removals);
            section = true;
        }
    }
    // Without the section Wininit.exe would replace nothing.
    if (!section) {
        out->writeLine(kRenameSection);
        writeEntries(*out, windowsDirectory, items, removals);
    }
    out->close();
    if (leftOver)
        files.deleteFiles(workFile, platform::DeleteScope::AllFiles);
}

void WriteRunOnce(services::ProgramServices& services)
{
    services.makeProgramDirectoryCurrent();
    services::CreateRegistryKey(services.registry, kRunOnceKey, platform::HKEY_LOCAL_MACHINE);
    // Quoted where the folder holds blanks, as the next start splits it.
    const std::string command = platform::joinCommandLine({inFolder(services.programDirectory, kFinaliserProgram)});
    services::SetLocalMachineValue(services.registry, kRunOnceKey, kRunOnceValue, services::RegistryValue(command),
                                   services::kTypeText);
}

void ShutDown(const ExitWindowsFunction& exitWindows) { exitWindows(kRestartFlags, 0); }

} // namespace vantrel::restore
