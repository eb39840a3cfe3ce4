#include "archivers/unzip_command.h"

#include "archivers/archiver_options.h"
#include "archivers/central_directory.h"
#include "archivers/entry_attributes.h"
#include "archivers/entry_check.h"
#include "archivers/exit_codes.h"
#include "archivers/extracted_placement.h"
#include "archivers/host_program.h"
#include "archivers/private_folder.h"
#include "platform/dos_error.h"
#include "platform/machine.h"
#include "platform/machine_root.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace vantrel::archivers {

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// The folder to extract into first: on the target's drive, so that moving
// from it is a rename.
fs::path scratchParent(const platform::Machine& machine, const fs::path& exdir)
{
    const std::string dos = machine.toDosPath(exdir);
    if (dos.size() >= 2 && dos[1] == ':')
        return machine.driveFolder(dos.front());
    return exdir;
}

ReplaceQuestion questionOn(std::istream& in, std::ostream& out)
{
    return [&in, &out](const std::string& dosPath) {
        out << "replace " << dosPath << "? [y]es, [n]o, [A]ll, [N]one: " << std::flush;
        std::string answer;
        if (!std::getline(in, answer) || answer.empty())
            return ReplaceAnswer::No;
        switch (answer.front()) {
        case 'y': case 'Y': return ReplaceAnswer::Yes;
        case 'A': return ReplaceAnswer::All;
        case 'N': return ReplaceAnswer::None;
        default: return ReplaceAnswer::No;
        }
    };
}

class Unzip {
public:
    Unzip(const UnzipCommand& command, std::ostream& out, std::ostream& err)
        : command_(command)
        , out_(out)
        , err_(err)
        , machine_(platform::openMachineRoot(platform::runningProgramFile()))
        , unzip_(hostProgram("unzip"))
    {
        machine_.adoptHostDirectory(fs::current_path());
    }

    int run(ExtractedPlacement::Rules rules)
    {
        fs::path archive;
        try {
            archive = fs::absolute(machine_.resolve(command_.archive));
        } catch (const platform::DosError&) {
        }
        std::error_code ec;
        if (archive.empty() || !fs::is_regular_file(archive, ec)) {
            err_ << "unzip: cannot find or open " << command_.archive << ".\n";
            return unzip_exit::NotFound;
        }
        // Read before anything is extracted; a directory libzip does not take
        // costs the attributes only, not the files.
        std::vector<CentralRecord> records;
        std::string unreadable;
        try {
            records = readCentralDirectory(archive);
        } catch (const std::exception& e) {
            unreadable = e.what();
        }
        // The names libzip read are those the host unzip writes; only where
        // libzip refuses the directory does the host list it, which costs a
        // run of its own.
        const int checked = unreadable.empty() ? checkNames(records) : checkListing(archive);
        if (checked != unzip_exit::Ok)
            return checked;

        const std::string exdirDos = command_.exdir.value_or(".");
        const fs::path exdir = machine_.resolve(exdirDos);
        fs::create_directories(exdir);

        if (!command_.quiet)
            out_ << "Archive:  " << command_.archive << '\n';
        const fs::path parent = scratchParent(machine_, exdir);
        // What killed runs left there is theirs to lose, not a copy's that still works.
        removeScratchLeftovers(parent);
        const PrivateFolder scratch(parent);
        std::vector<std::string> options {"-q"};
        if (command_.junkPaths)
            options.emplace_back("-j");
        // Within the private folder only entries of equal name meet.
        const bool firstWins = rules.overwrite == Overwrite::Never;
        options.emplace_back(firstWins ? "-n" : "-o");
        options.push_back(archive.string());
        options.emplace_back("-d");
        options.push_back(scratch.path().string());
        out_.flush();
        err_.flush();
        const int extracted = runHost({unzip_, std::move(options), {}, -1});
        // A failed extraction places nothing: half a restore is worse than none.
        if (extracted > unzip_exit::Warning)
            return extracted;
        ExtractedPlacement placement(machine_, exdirDos, std::move(rules), out_, err_);
        const int placed = std::max(extracted, placement.place(scratch.path()));
        if (!unreadable.empty()) {
            err_ << "unzip: the DOS attributes in " << command_.archive << " are not restored: " << unreadable << '\n';
            return std::max(placed, unzip_exit::Warning);
        }
        return std::max(placed, restoreAttributes(records, placement.placed(), firstWins));
    }

private:
    // Only what was placed: a skipped entry leaves the file there as it was.
    int restoreAttributes(const std::vector<CentralRecord>& records, const std::map<std::string, fs::path>& placed,
                          bool firstWins)
    {
        int code = unzip_exit::Ok;
        for (const auto& [name, stored] : storedAttributesByName(records, command_.junkPaths, firstWins)) {
            const auto target = placed.find(name);
            if (target == placed.end())
                continue;
            try {
                addStoredAttributes(target->second, stored);
            } catch (const platform::DosError& e) {
                err_ << "unzip: cannot set the attributes of " << machine_.toDosPath(target->second) << ": "
                     << e.description() << '\n';
                code = unzip_exit::Warning;
            }
        }
        return code;
    }

    int checkNames(const std::vector<CentralRecord>& records)
    {
        if (records.empty()) {
            err_ << "unzip: " << command_.archive << " holds no files\n";
            return unzip_exit::Warning;
        }
        std::vector<std::string> names;
        names.reserve(records.size());
        for (const auto& record : records)
            names.push_back(record.name);
        return checkEscapes(names);
    }

    int checkListing(const fs::path& archive)
    {
        const CapturedRun listing = captureHost({unzip_, {"-Z1", archive.string()}, {}, -1});
        const auto names = lines(listing.output);
        if (listing.exitCode > unzip_exit::Warning || names.empty()) {
            if (names.empty() && listing.exitCode == unzip_exit::Warning)
                err_ << "unzip: " << command_.archive << " holds no files\n";
            else
                err_ << "unzip: " << command_.archive << " is no zip archive or is damaged\n";
            return listing.exitCode == unzip_exit::Ok ? unzip_exit::Error : listing.exitCode;
        }
        return checkEscapes(names);
    }

    int checkEscapes(const std::vector<std::string>& names)
    {
        int code = unzip_exit::Ok;
        for (const auto& name : names) {
            if (const auto reason = entryEscapes(name, command_.junkPaths)) {
                err_ << "unzip: refusing " << command_.archive << ": entry " << name << " would land outside "
                     << command_.exdir.value_or(".") << ": " << *reason << '\n';
                code = unzip_exit::Severe;
            }
        }
        return code;
    }

    const UnzipCommand& command_;
    std::ostream& out_;
    std::ostream& err_;
    platform::Machine machine_;
    fs::path unzip_;
};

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

    ExtractedPlacement::Rules rules {command.overwrite, command.quiet, {}};
    if (rules.overwrite == Overwrite::Ask) {
        // With no one to answer, the question is never asked: existing files stay.
        if (interactive)
            rules.ask = questionOn(in, out);
        else
            rules.overwrite = Overwrite::Never;
    }
    try {
        return Unzip(command, out, err).run(std::move(rules));
    } catch (const platform::DosError& e) {
        err << "unzip: " << e.description() << " (" << e.detail() << ")\n";
    } catch (const std::exception& e) {
        err << "unzip: " << e.what() << '\n';
    }
    return unzip_exit::Error;
}

} // namespace vantrel::archivers
