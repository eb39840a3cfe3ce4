/*
 * Runs zip.exe from start to end. It parses the arguments, places the archive's DOS path on the
 * hosted machine and opens the archive's folder beneath the drive's root. It then clears scratch
 * that killed runs left in that folder, expands the file arguments and hands the list to the
 * packer. A failure before packing ends with zip's message on `err` and its exit code, and a usage
 * error also prints the usage text.
 */
#include "archivers/zip_command.h"

#include "archivers/archiver_options.h"
#include "archivers/exit_codes.h"
#include "archivers/scratch_leftovers.h"
#include "archivers/zip_expansion.h"
#include "archivers/zip_packer.h"
#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/machine.h"
#include "platform/machine_root.h"

#include <fcntl.h>
#include <filesystem>

namespace fs = std::filesystem;

namespace vantrel::archivers {

int runZip(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    ZipCommand command;
    try {
        command = parseZipCommand(arguments);
    } catch (const UsageError& e) {
        err << "zip error: " << e.what() << '\n' << kZipUsage << '\n';
        return zip_exit::Usage;
    }

    try {
        // The machine is set up before any path is placed: its root is found from the running
        // program's own file, then the host's current folder is adopted.
        platform::Machine machine(platform::openMachineRoot(platform::runningProgramFile()));
        machine.adoptHostDirectory(fs::current_path());
        const platform::DrivePlace place = machine.place(command.archive);
        const platform::UniqueFd folder(
            platform::openBeneath(place.root.get(), place.folder(), O_RDONLY | O_DIRECTORY));
        // A path whose last name is empty has an opened folder but no file to make in it, so the
        // message says it names a folder. A folder that fails to open takes its cause from errno.
        if (!folder || place.name().empty()) {
            err << "zip error: could not create " << command.archive << ": "
                << (folder ? std::string("it names a folder") : platform::DosError::fromHost(errno, "").cause())
                << '\n';
            return zip_exit::CannotCreate;
        }
        // What killed runs left beside the archive is theirs to lose, not a
        // copy's that still works.
        removeScratchLeftovers(folder.get());

        const PackList list = expandZipArguments(machine, command.files,
                                                 {.recurse = command.recurse, .systemFiles = command.systemFiles}, err);
        if (list.items.empty()) {
            err << "zip error: Nothing to do! (" << command.archive << ")\n";
            return zip_exit::NothingToDo;
        }
        const ArchivePlace archive {place.root.get(), place.relative, folder.get(), place.name(), command.archive};
        return packArchive(list, archive,
                           {.update = command.update,
                            .junkPaths = command.junkPaths,
                            .archiveTime = command.archiveTime,
                            .quiet = command.quiet},
                           out, err);
    } catch (const platform::DosError& e) {
        // Placing, opening and expanding can throw, and every exception ends in CannotCreate
        // below.
        err << "zip error: " << e.description() << " (" << e.detail() << ")\n";
    } catch (const std::exception& e) {
        err << "zip error: " << e.what() << '\n';
    }
    return zip_exit::CannotCreate;
}

} // namespace vantrel::archivers
