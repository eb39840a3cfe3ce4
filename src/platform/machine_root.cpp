/*
 * Decides which hosted machine a program works on and makes sure that machine exists.
 * chooseMachineRoot prefers the VANTREL_MACHINE variable, then a machine one of whose drives holds
 * the program's folder, then the default under the user's data folder. openMachine creates only
 * that default, and only when allowed, then exports the chosen root so that child processes reuse
 * it.
 */
#include "platform/machine_root.h"

#include "platform/machine.h"
#include "platform/machine_template.h"

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vantrel::platform {

fs::path runningProgramFile()
{
    std::error_code ec;
    fs::path file = fs::read_symlink("/proc/self/exe", ec);
    // Gives an empty path when /proc/self/exe cannot be read; callers then skip the search for a
    // machine holding the program.
    return ec ? fs::path() : file;
}

fs::path defaultMachineRoot()
{
    // A relative XDG_DATA_HOME is ignored, and without HOME the default lands under "/".
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return fs::path(data) / "vantrel" / "machine";
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr && home[0] != '\0' ? home : "/") / ".local" / "share" / "vantrel" / "machine";
}

bool isMachineRoot(const fs::path& folder)
{
    std::error_code ec;
    return fs::is_directory(folder / "dosdevices", ec);
}

std::optional<fs::path> machineHolding(const fs::path& hostPath)
{
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(hostPath, ec);
    if (ec)
        return std::nullopt;
    // Walks from the path itself up to "/". A folder with dosdevices counts only when one of its
    // drives really maps the path, so an unrelated dosdevices folder above the program is passed
    // over.
    for (fs::path folder = target; !folder.empty(); folder = folder.parent_path()) {
        if (isMachineRoot(folder)) {
            const Machine machine(folder);
            const std::string dos = machine.toDosPath(target);
            if (!dos.empty() && dos.front() != '/')
                return folder;
        }
        if (folder == folder.root_path())
            break;
    }
    return std::nullopt;
}

MachineChoice chooseMachineRoot(const fs::path& programFile)
{
    if (const char* named = std::getenv(kMachineVariable); named != nullptr && named[0] != '\0')
        return {fs::absolute(named), false};
    if (!programFile.empty()) {
        if (auto holding = machineHolding(programFile.parent_path()))
            return {*holding, false};
    }
    return {defaultMachineRoot(), true};
}

OpenedMachine openMachine(const fs::path& programFile, MachineCreation creation)
{
    const MachineChoice choice = chooseMachineRoot(programFile);
    OpenedMachine opened {choice.root, false};
    if (!isMachineRoot(choice.root)) {
        const std::string root = choice.root.string();
        // A named machine is never created, whatever `creation` says.
        if (!choice.isDefault)
            throw NoSuchMachine("no hosted machine at " + root + " (create one with: vantrel-machine create " + root
                                + ")");
        if (creation == MachineCreation::Never)
            throw NoSuchMachine("there is no hosted machine at " + root
                                + " yet (the first start of the window or of a save creates it, or: "
                                  "vantrel-machine create "
                                + root + ")");
        createMachine(choice.root, programFile.parent_path());
        opened.created = true;
    }
    ::setenv(kMachineVariable, choice.root.c_str(), 1);
    return opened;
}

fs::path openMachineRoot(const fs::path& programFile)
{
    return openMachine(programFile, MachineCreation::DefaultWhenMissing).root;
}

} // namespace vantrel::platform
