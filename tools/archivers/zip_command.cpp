#include "archivers/zip_command.h"

#include "archivers/archiver_options.h"
#include "archivers/exit_codes.h"
#include "archivers/host_program.h"
#include "archivers/zip_expansion.h"
#include "platform/dos_error.h"
#include "platform/machine.h"
#include "platform/machine_root.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace vantrel::archivers {

namespace {

std::vector<std::string> hostOptions(const ZipCommand& command, bool grow)
{
    // -nw: the names are exact, and the host must not match them as patterns.
    std::vector<std::string> options {"-nw"};
    for (const auto& [on, option] : {std::pair {command.quiet, "-q"}, {command.update, "-u"}, {grow, "-g"},
                                     {command.archiveTime, "-o"}, {command.junkPaths, "-j"}}) {
        if (on)
            options.emplace_back(option);
    }
    return options;
}

int packDrive(const fs::path& zip, const fs::path& archive, const DriveNames& drive, std::vector<std::string> options)
{
    AnonymousFile list;
    for (const auto& name : drive.names)
        list.write(name + "\n");
    list.rewind();
    options.push_back(archive.string());
    options.emplace_back("-@");
    return runHost({zip, std::move(options), drive.root, list.descriptor()});
}

} // namespace

int runZip(const std::vector<std::string>& arguments, std::ostream& err)
{
    ZipCommand command;
    try {
        command = parseZipCommand(arguments);
    } catch (const UsageError& e) {
        err << "zip error: " << e.what() << '\n' << kZipUsage << '\n';
        return zip_exit::Usage;
    }

    try {
        platform::Machine machine(platform::openMachineRoot(platform::runningProgramFile()));
        machine.adoptHostDirectory(fs::current_path());
        const fs::path archive = fs::absolute(machine.resolve(command.archive));
        const fs::path zip = hostProgram("zip");

        const auto drives = expandZipArguments(machine, command.files,
                                               {.recurse = command.recurse, .systemFiles = command.systemFiles}, err);
        if (drives.empty()) {
            err << "zip error: Nothing to do! (" << command.archive << ")\n";
            return zip_exit::NothingToDo;
        }
        bool grow = command.grow;
        for (const auto& drive : drives) {
            err.flush();
            const int code = packDrive(zip, archive, drive, hostOptions(command, grow));
            if (code != zip_exit::Ok)
                return code;
            // Each later drive adds to what the first one wrote.
            grow = true;
        }
        return zip_exit::Ok;
    } catch (const platform::DosError& e) {
        err << "zip error: " << e.description() << " (" << e.detail() << ")\n";
    } catch (const std::exception& e) {
        err << "zip error: " << e.what() << '\n';
    }
    return zip_exit::CannotCreate;
}

} // namespace vantrel::archivers
