#include "restore/hand_off.h"

#include "catalogue/catalogue.h"
#include "platform/command_line.h"
#include "platform/directory_search.h"
#include "platform/file_attributes.h"
#include "platform/file_system.h"
#include "platform/registry_types.h"
#include "services/program_services.h"
#include "services/registry_access.h"

#include <string>
#include <vector>

namespace vantrel::restore {

using services::DefaultButton;
using services::MessageButtons;
using services::MessageIcon;

namespace {

std::string inFolder(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    // A host folder (outside the machine) takes its name after a slash; a
    // drive root already ends in its separator.
    const char separator = !path.empty() && path.front() == '/' ? '/' : '\\';
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += separator;
    path += name;
    return path;
}

// Any entry but a folder counts: Windows runs a hidden Wininit.exe as well.
bool wininitPresent(platform::DirectorySearch& search, std::string_view windowsDirectory)
{
    auto found = search.findFirst(inFolder(windowsDirectory, kWininitProgram));
    if (!found)
        return false;
    do {
        if ((found->current().attributes & platform::attributes::Directory) == 0)
            return true;
    } while (found->next());
    return false;
}

// The lines as Line Input reads them: CR LF, LF or CR ends a line, and a
// last line without an end is a line all the same.
std::vector<std::string> textLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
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

void writeEntries(platform::TextFileWriter& out, const catalogue::CatalogueState& state)
{
    for (const int number : catalogue::wininitOrder()) {
        // Selected means not 0, as everywhere: a grey box is selected too.
        if (state.restore.values[static_cast<std::size_t>(number - 1)] != 0)
            out.writeLine(state.windowsDirectory + std::string(catalogue::item(number).wininitEntry));
    }
}

} // namespace

bool WriteWininit(services::ProgramServices& services, const catalogue::CatalogueState& state,
                  const std::function<void()>& termProg)
{
    if (!wininitPresent(services.search, state.windowsDirectory)) {
        services.boxes.show({"File 'Wininit.exe' not found\r\rIgnore ?", MessageButtons::Ok, MessageIcon::Critical,
                             DefaultButton::First, "Warning"});
        termProg();
        return false;
    }

    platform::FileSystem& files = services.files;
    const std::string wininit = inFolder(state.windowsDirectory, kWininitFile);

    if (!files.exists(wininit)) {
        auto out = files.openTextFile(wininit, platform::OpenMode::Output);
        out->writeLine(kRenameSection);
        writeEntries(*out, state);
        out->close();
        return true;
    }

    const std::string workFile = inFolder(state.windowsDirectory, kWininitWorkFile);
    const std::vector<std::string> lines = textLines(files.readTextFile(wininit));
    // Appended to, so that what an earlier run left there comes first.
    auto out = files.openTextFile(workFile, platform::OpenMode::Append);
    for (const std::string& line : lines) {
        out->writeLine(line);
        if (namesRenameSection(line))
            writeEntries(*out, state);
    }
    out->close();
    files.deleteFiles(wininit);
    files.rename(workFile, wininit);
    return true;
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

void ShutDown(const ExitWindowsFunction& exitWindows)
{
    exitWindows(kRestartFlags, 0);
}

} // namespace vantrel::restore
