#include "archivers/unzip_command.h"

#include "archivers/archive_entries.h"
#include "archivers/archiver_options.h"
#include "archivers/central_directory.h"
#include "archivers/exit_codes.h"
#include "archivers/unzip_placement.h"
#include "archivers/unzip_plan.h"
#include "archivers/zip_handle.h"
#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/machine.h"
#include "platform/machine_root.h"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vantrel::archivers {

namespace {

ReplaceQuestion questionOn(std::istream& in, std::ostream& out)
{
    return [&in, &out](const std::string& dosPath) {
        out << "replace " << dosPath << "? [y]es, [n]o, [A]ll, [N]one: " << std::flush;
        std::string answer;
        if (!std::getline(in, answer) || answer.empty())
            return ReplaceAnswer::No;
        switch (answer.front()) {
        case 'y':
        case 'Y': return ReplaceAnswer::Yes;
        case 'A': return ReplaceAnswer::All;
        case 'N': return ReplaceAnswer::None;
        default: return ReplaceAnswer::No;
        }
    };
}

int unzip(const UnzipCommand& command, UnpackRules rules, std::ostream& out, std::ostream& err)
{
    platform::Machine machine(platform::openMachineRoot(platform::runningProgramFile()));
    machine.adoptHostDirectory(fs::current_path());

    // The archive is read through one descriptor, opened beneath its drive's
    // root: a link is followed only while it stays on the drive, and a FIFO
    // or a device in its place is no archive.
    platform::UniqueFd fd;
    try {
        const platform::DrivePlace place = machine.place(command.archive);
        fd = platform::openPlainFileForReading(place.root.get(), place.relative, place.dos);
    } catch (const platform::DosError&) {
        err << "unzip: cannot find or open " << command.archive << ".\n";
        return unzip_exit::NotFound;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        err << "unzip: cannot find or open " << command.archive << ".\n";
        return unzip_exit::NotFound;
    }
    const OpenArchive archive {fd.get(), static_cast<std::uint64_t>(st.st_size)};
    int code = 0;
    int hostError = 0;
    const ZipHandle zip = openForReading(archive.fd, archive.size, code, hostError);
    if (!zip) {
        err << "unzip: " << command.archive << " is no zip archive or is damaged: " << libzipMessage(code, hostError)
            << '\n';
        return code == ZIP_ER_NOZIP || code == ZIP_ER_READ || code == ZIP_ER_SEEK ? unzip_exit::NotFound
                                                                                  : unzip_exit::Severe;
    }
    std::vector<ArchiveEntry> entries;
    try {
        entries = readEntries(zip.get(), archive.fd);
    } catch (const std::exception& e) {
        err << "unzip: refusing " << command.archive << ": " << e.what() << '\n';
        return unzip_exit::Severe;
    }
    if (entries.empty()) {
        err << "unzip: " << command.archive << " holds no files\n";
        return unzip_exit::Warning;
    }
    if (!command.quiet)
        out << "Archive:  " << command.archive << '\n';
    UnpackPlan plan
        = planUnpacking(machine, entries, command.archive, command.exdir.value_or("."), std::move(rules), err);
    if (plan.code > unzip_exit::Warning)
        return plan.code;
    return carryOut(plan, entries, archive, command.quiet, out, err);
}

} // namespace

int runUnzip(const std::vector<std::string>& arguments, std::istream& in, bool interactive, std::ostream& out,
             std::ostream& err)
{
    UnzipCommand command;
    try {
        command = parseUnzipCommand(arguments);
    } catch (const UsageError& e) {
        err << "unzip: " << e.what() << '\n' << kUnzipUsage << '\n';
        return unzip_exit::Usage;
    }

    UnpackRules rules {command.overwrite, command.junkPaths, {}};
    if (rules.overwrite == Overwrite::Ask) {
        // With no one to answer, the question is never asked: existing files stay.
        if (interactive)
            rules.ask = questionOn(in, out);
        else
            rules.overwrite = Overwrite::Never;
    }
    try {
        return unzip(command, std::move(rules), out, err);
    } catch (const platform::DosError& e) {
        err << "unzip: " << e.description() << " (" << e.detail() << ")\n";
    } catch (const std::exception& e) {
        err << "unzip: " << e.what() << '\n';
    }
    return unzip_exit::Error;
}

} // namespace vantrel::archivers
