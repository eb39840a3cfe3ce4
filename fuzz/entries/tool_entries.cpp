#include "archivers/archiver_options.h"
#include "archivers/central_directory.h"
#include "archivers/entry_check.h"
#include "drive_check.h"
#include "fuzz_entries.h"
#include "platform/ansi_code_page.h"
#include "platform/command_line.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "require.h"
#include "scratch_machine.h"
#include "wininit/wininit.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

namespace vantrel::fuzz {

using platform::DosError;

namespace {

bool trimmedText(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !text.empty() && !blank(text.front()) && !blank(text.back())
        && text.find_first_of("\r\n") == std::string_view::npos;
}

// A path of an entry, as Wininit.exe takes it before it moves or deletes
// anything: a host path, a relative one, or one that leaves its drive is
// refused; what it lets through resolves inside its drive.
void requireResolvesOnDrive(const platform::Machine& machine, const std::string& dosPath)
{
    const auto refusal = tools::outsideTheMachine(machine, dosPath);
    const bool driveForm = dosPath.size() >= 3 && dosPath[1] == ':' && (dosPath[2] == '\\' || dosPath[2] == '/')
        && ((dosPath[0] >= 'a' && dosPath[0] <= 'z') || (dosPath[0] >= 'A' && dosPath[0] <= 'Z'));
    require(driveForm || refusal.has_value(), "the entry path " + dosPath + " names no drive and is let through");
    if (refusal) {
        require(!refusal->empty(), "a refusal says why");
        return;
    }
    require(!platform::isDrivePath(machine, dosPath) || platform::staysOnItsDrive(machine, dosPath),
            "the entry path " + dosPath + " leaves its drive and is let through");
    try {
        requireOnDrive(machine, driveOf(machine, dosPath), machine.resolve(dosPath));
    } catch (const DosError& e) {
        const int number = e.number();
        require(number == platform::dos_errors::BadFileName || number == platform::dos_errors::DeviceUnavailable,
                "a bad entry path fails with 64 or 68, not " + std::to_string(number));
    }
}

// How the program's command lines reach the archivers: split by the
// Windows rules, the program name dropped.
std::optional<std::vector<std::string>> argumentsOf(std::string_view input)
{
    try {
        auto arguments = platform::splitCommandLine("archiver.exe " + std::string(input));
        arguments.erase(arguments.begin());
        return arguments;
    } catch (const DosError&) {
        return std::nullopt;
    }
}

std::string cluster(std::initializer_list<std::pair<bool, char>> options)
{
    std::string letters;
    for (const auto& [on, letter] : options) {
        if (on)
            letters += letter;
    }
    return letters.empty() ? std::string() : "-" + letters;
}

// An entry the check lets through lands in the extraction folder: no step
// climbs out of it, whatever separates the components.
void requireEntryCheck(const std::string& name)
{
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (!archivers::entryEscapes(name, false)) {
        const auto landing = (std::filesystem::path("/exdir") / slashed).lexically_normal();
        const auto below = landing.lexically_relative("/exdir");
        require(!slashed.starts_with('/') && !below.empty() && *below.begin() != "..",
                "entry " + name + " is let through but lands at " + landing.string());
    }
    if (!archivers::entryEscapes(name, true) && !name.ends_with('/')) {
        const std::string last = slashed.substr(slashed.find_last_of('/') + 1);
        require(!last.empty() && last != "." && last != "..", "entry " + name + " is let through with junked paths");
    }
}

} // namespace

void wininit(std::string_view input)
{
    const std::string text = platform::ansiToUtf8(input);
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')
                                           + std::count(text.begin(), text.end(), '\r'));
    const auto entries = tools::readWininitSections(text);
    platform::Machine machine(ScratchMachine::instance().root());
    int previous = 0;
    for (const auto& entry : entries) {
        const std::string where = "line " + std::to_string(entry.number);
        require(entry.number > previous && entry.number <= lines, where + " follows the one before, within the file");
        previous = entry.number;
        switch (entry.kind) {
        case tools::WininitLine::Kind::Problem:
            require(!entry.text.empty(), where + ": a problem says what it is");
            require(entry.target.empty() && entry.source.empty(), where + ": a problem names no file");
            break;
        case tools::WininitLine::Kind::Delete:
            require(trimmedText(entry.target) && entry.source.empty(), where + ": NUL= names one trimmed target");
            requireResolvesOnDrive(machine, entry.target);
            break;
        case tools::WininitLine::Kind::Replace:
            require(trimmedText(entry.target) && trimmedText(entry.source),
                    where + ": target=source names two trimmed paths");
            require(entry.target.find('=') == std::string::npos, where + ": the first = ends the target");
            requireResolvesOnDrive(machine, entry.target);
            requireResolvesOnDrive(machine, entry.source);
            break;
        }
    }
}

void zipArguments(std::string_view input)
{
    const auto arguments = argumentsOf(input);
    if (!arguments)
        return;
    archivers::ZipCommand command;
    try {
        command = archivers::parseZipCommand(*arguments);
    } catch (const archivers::UsageError&) {
        return;
    }
    // Info-ZIP takes its options anywhere: all in one cluster before the
    // zip file mean the same.
    std::vector<std::string> regrouped;
    if (const std::string options = cluster({{command.quiet, 'q'}, {command.update, 'u'}, {command.recurse, 'r'},
                                             {command.grow, 'g'}, {command.archiveTime, 'o'},
                                             {command.systemFiles, 'S'}, {command.junkPaths, 'j'}});
        !options.empty())
        regrouped.push_back(options);
    regrouped.push_back(command.archive);
    regrouped.insert(regrouped.end(), command.files.begin(), command.files.end());
    require(archivers::parseZipCommand(regrouped) == command, "the options regrouped mean the same");
}

void unzipArguments(std::string_view input)
{
    const auto arguments = argumentsOf(input);
    if (!arguments)
        return;
    archivers::UnzipCommand command;
    try {
        command = archivers::parseUnzipCommand(*arguments);
    } catch (const archivers::UsageError&) {
        return;
    }
    std::vector<std::string> regrouped;
    if (const std::string options
        = cluster({{command.quiet, 'q'}, {command.junkPaths, 'j'},
                   {command.overwrite == archivers::Overwrite::Always, 'o'},
                   {command.overwrite == archivers::Overwrite::Never, 'n'}});
        !options.empty())
        regrouped.push_back(options);
    regrouped.push_back(command.archive);
    if (command.exdir) {
        regrouped.emplace_back("-d");
        regrouped.push_back(*command.exdir);
    }
    require(archivers::parseUnzipCommand(regrouped) == command, "the options regrouped mean the same");
}

void zipDirectory(std::string_view input)
{
    const std::filesystem::path archive = ScratchMachine::instance().driveC() / "temp" / "fuzz.vtz";
    // The scratch machine of a fuzz run starts without this folder.
    std::filesystem::create_directories(archive.parent_path());
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    std::vector<archivers::CentralRecord> records;
    try {
        records = archivers::readCentralDirectory(archive);
    } catch (const archivers::ArchiveFormatError&) {
        return;
    }
    for (const auto& record : records)
        requireEntryCheck(record.name);

    // Setting the attributes changes those bytes and nothing else, or, where
    // the records are not where the end record says, nothing at all.
    const auto flipped = [](const archivers::CentralRecord& r) -> std::optional<std::uint8_t> {
        return static_cast<std::uint8_t>(r.dosAttributes() ^ 0x20);
    };
    std::size_t changed = 0;
    try {
        changed = archivers::setDosAttributes(archive, flipped);
    } catch (const archivers::ArchiveFormatError&) {
        std::ifstream in(archive, std::ios::binary);
        const std::string after {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        require(after == input, "a refused archive is left as it was");
        return;
    }
    require(changed == records.size(), "every record is changed");
    std::vector<archivers::CentralRecord> after;
    try {
        after = archivers::readCentralDirectory(archive);
    } catch (const archivers::ArchiveFormatError& e) {
        throw InvariantBroken(std::string("the archive no longer reads after its attributes were set: ") + e.what());
    }
    require(after.size() == records.size(), "the records are all still there");
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto expected = records[i];
        expected.externalAttributes ^= 0x20;
        require(after[i] == expected, "record " + std::to_string(i + 1) + " changed only in its attributes");
    }
}

} // namespace vantrel::fuzz
