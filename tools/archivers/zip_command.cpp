#include "archivers/zip_command.h"

#include "archivers/archiver_options.h"
#include "archivers/central_directory.h"
#include "archivers/entry_attributes.h"
#include "archivers/exit_codes.h"
#include "archivers/host_program.h"
#include "archivers/zip_expansion.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "platform/machine.h"
#include "platform/machine_root.h"

#include <filesystem>
#include <map>
#include <set>
#include <tuple>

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

// What tells a record the host zip kept as it was from one it wrote anew.
using Fingerprint = std::tuple<std::string, std::uint32_t, std::uint64_t, std::uint64_t, std::time_t, std::uint32_t>;

Fingerprint fingerprintOf(const CentralRecord& r)
{
    return {r.name, r.crc, r.compressedSize, r.size, r.modified, r.externalAttributes};
}

// With -u the host keeps the entries of unchanged files as they are, and so
// do these programs. An archive libzip does not take is left to the
// host to judge.
std::set<Fingerprint> recordsBefore(const fs::path& archive)
{
    std::set<Fingerprint> before;
    std::error_code ec;
    if (!fs::exists(archive, ec))
        return before;
    try {
        for (const auto& record : readCentralDirectory(archive))
            before.insert(fingerprintOf(record));
    } catch (const std::exception&) {
    }
    return before;
}

// The name the host zip stores for each name of its list, and the file.
std::map<std::string, fs::path> storedNames(const DriveNames& drive, bool junkPaths)
{
    std::map<std::string, fs::path> stored;
    for (const auto& name : drive.names) {
        const fs::path host = drive.root / name;
        std::error_code ec;
        const bool folder = fs::is_directory(host, ec);
        if (!junkPaths)
            stored.emplace(folder ? name + "/" : name, host);
        else if (!folder) // -j stores no folders
            stored.emplace(host.filename().string(), host);
    }
    return stored;
}

// The host zip on Unix stores a Unix mode and read-only at most; the DOS zip
// keeps hidden, system and archive too, so they go into what this run added.
void keepDosAttributes(const std::string& archiveName, const fs::path& archive,
                       const std::map<std::string, fs::path>& stored, const std::set<Fingerprint>& kept,
                       std::ostream& err)
{
    try {
        setDosAttributes(archive, [&](const CentralRecord& record) -> std::optional<std::uint8_t> {
            const auto file = stored.find(record.name);
            if (file == stored.end() || kept.contains(fingerprintOf(record)))
                return std::nullopt;
            try {
                return storedDosAttributes(platform::readHostAttributes(file->second));
            } catch (const platform::DosError&) {
                return std::nullopt; // gone since the host zip read it
            }
        });
    } catch (const std::exception& e) {
        err << "zip warning: the DOS attributes are not kept in " << archiveName << ": " << e.what() << '\n';
    }
}

// The host zip stores the names as the drives hold them, in UTF-8, but on
// Unix it does not say so; without the mark an unzip in another locale, or
// on Windows, reads them in the DOS code page and shows them garbled.
void markNames(const std::string& archiveName, const fs::path& archive, std::ostream& err)
{
    try {
        markUtf8Names(archive);
    } catch (const std::exception& e) {
        err << "zip warning: the names in " << archiveName << " are not marked as UTF-8: " << e.what() << '\n';
    }
}

int packDrive(const fs::path& zip, const ZipCommand& command, const fs::path& archive, const DriveNames& drive,
              bool grow, std::ostream& err)
{
    const std::set<Fingerprint> kept = command.update ? recordsBefore(archive) : std::set<Fingerprint> {};
    AnonymousFile list;
    for (const auto& name : drive.names)
        list.write(name + "\n");
    list.rewind();
    std::vector<std::string> options = hostOptions(command, grow);
    options.push_back(archive.string());
    options.emplace_back("-@");
    err.flush();
    const int code = runHost({zip, std::move(options), drive.root, list.descriptor()});
    if (code == zip_exit::Ok || code == zip_exit::FileUnread) {
        keepDosAttributes(command.archive, archive, storedNames(drive, command.junkPaths), kept, err);
        markNames(command.archive, archive, err);
    }
    return code;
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
        // Each drive is one run of the host zip, the later ones adding to the
        // archive. A drive with nothing new to add (-u) does not keep the
        // others from being packed; a real failure stops at once.
        bool grow = command.grow;
        int worst = zip_exit::NothingToDo;
        for (const auto& drive : drives) {
            const int code = packDrive(zip, command, archive, drive, grow, err);
            if (code == zip_exit::NothingToDo)
                continue;
            if (code != zip_exit::Ok && code != zip_exit::FileUnread)
                return code;
            if (worst == zip_exit::NothingToDo || code == zip_exit::FileUnread)
                worst = code;
            grow = true;
        }
        return worst;
    } catch (const platform::DosError& e) {
        err << "zip error: " << e.description() << " (" << e.detail() << ")\n";
    } catch (const std::exception& e) {
        err << "zip error: " << e.what() << '\n';
    }
    return zip_exit::CannotCreate;
}

} // namespace vantrel::archivers
