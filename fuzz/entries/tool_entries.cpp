/*
 * Fuzz entry functions, each taking one input and failing the run through require when a property
 * breaks. wininit parses the input as a Wininit.exe file and checks each numbered line's order and
 * shape, and that its paths resolve on their drive of the scratch machine. zipArguments and
 * unzipArguments split the input as a command line, parse it, rebuild the arguments with every
 * option in one leading cluster, and require the reparse to give an equal command. zipDirectory
 * and entryNames write archive bytes to a scratch file on drive C and require each entry to be
 * refused with a reason, or placed inside the extraction folder exactly as its checked name reads.
 */
#include "archivers/archiver_options.h"
#include "archivers/archive_entries.h"
#include "archivers/central_directory.h"
#include "archivers/entry_name.h"
#include "archivers/zip_handle.h"
#include "archive_bytes.h"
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
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>

namespace vantrel::fuzz {

using platform::DosError;

namespace {

// True only for non-empty text with no blank or tab at either end and no CR or LF anywhere: "a b"
// passes, " a" and "a\r" fail.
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
    // A value here means the path was refused, and it holds the reason.
    const auto refusal = tools::outsideTheMachine(machine, dosPath);
    // A drive letter, a colon and a separator: "C:\x" is in drive form, "C:x" is not, because its
    // third character is no separator.
    const bool driveForm = dosPath.size() >= 3 && dosPath[1] == ':' && (dosPath[2] == '\\' || dosPath[2] == '/')
                        && ((dosPath[0] >= 'a' && dosPath[0] <= 'z') || (dosPath[0] >= 'A' && dosPath[0] <= 'Z'));
    // Every path not in drive form must have been refused.
    require(driveForm || refusal.has_value(), "the entry path " + dosPath + " names no drive and is let through");
    if (refusal) {
        require(!refusal->empty(), "a refusal says why");
        return;
    }
    // Only a path that names a drive has its staying on that drive checked.
    require(!platform::isDrivePath(machine, dosPath) || platform::staysOnItsDrive(machine, dosPath),
            "the entry path " + dosPath + " leaves its drive and is let through");
    // Resolving may throw; only the bad-name and unavailable-device errors are accepted as ways
    // for a path to fail.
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
        // A program name goes first so that the Windows splitting rules treat the whole input as
        // arguments; that name is then dropped. Input the splitter rejects gives nothing, and the
        // caller skips it.
        auto arguments = platform::splitCommandLine("archiver.exe " + std::string(input));
        arguments.erase(arguments.begin());
        return arguments;
    } catch (const DosError&) {
        return std::nullopt;
    }
}

// Joins the letters whose flag is set after one dash: {{true,'q'},{false,'u'},{true,'r'}} gives
// "-qr". With no flag set it gives an empty string, so no argument is added.
std::string cluster(std::initializer_list<std::pair<bool, char>> options)
{
    std::string letters;
    for (const auto& [on, letter] : options) {
        if (on)
            letters += letter;
    }
    return letters.empty() ? std::string() : "-" + letters;
}

// Where an entry lands below "/exdir" if its name is taken as a path, with
// '/' and '\\' both separating, by a reader that honours junked paths.
std::filesystem::path landing(const std::string& name, bool junkPaths)
{
    // Backslashes become slashes so that both separate. With junkPaths, only the text after the
    // last slash stays; when there is no slash, find_last_of gives npos, and npos + 1 wraps to 0,
    // keeping the whole name.
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (junkPaths)
        slashed = slashed.substr(slashed.find_last_of('/') + 1);
    // Normalising folds "..": "a\..\..\x" becomes "/exdir/a/../../x" and then "/x". An absolute
    // name such as "/etc" replaces "/exdir" entirely.
    return (std::filesystem::path("/exdir") / slashed).lexically_normal();
}

bool landsInside(const std::string& name, bool junkPaths)
{
    const std::string text = landing(name, junkPaths).generic_string();
    // Only "/exdir" itself or a path below it counts; the trailing slash keeps "/exdirx" out.
    return text == "/exdir" || text.starts_with("/exdir/");
}

// unzip.exe's reading of an archive's names: each entry it lets through is
// placed by the very name it checked, and every name any reader of the
// archive takes for it (libzip's, the plain name, the Unicode path field)
// lands inside the extraction folder; an entry whose readers disagree on
// its name is refused.
void requirePlacedAsChecked(std::string_view bytes)
{
    const std::filesystem::path archive = ScratchMachine::instance().driveC() / "temp" / "fuzz.vtz";
    std::filesystem::create_directories(archive.parent_path());
    {
        // The stream is closed at the end of this scope, so the bytes are on disk before the file
        // is opened again.
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const platform::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    require(static_cast<bool>(fd), "the scratch archive opens");
    int code = 0;
    int hostError = 0;
    const archivers::ZipHandle zip = archivers::openForReading(fd.get(), bytes.size(), code, hostError);
    // An archive libzip cannot open, like a format error below, ends the check without a failure.
    if (!zip)
        return;
    std::vector<archivers::ArchiveEntry> entries;
    try {
        entries = archivers::readEntries(zip.get(), fd.get());
    } catch (const archivers::ArchiveFormatError&) {
        return;
    }
    for (const auto& entry : entries) {
        const auto& names = entry.names;
        // A disagreement needs the UTF-8 flag, a Unicode path field and a field that differs from
        // the plain name.
        const bool disagree = names.utf8Flag && names.unicodePath && *names.unicodePath != names.plain;
        // Each entry is checked twice: once with paths kept and once with them junked.
        for (const bool junk : {false, true}) {
            const std::string where = "entry " + names.name + (junk ? " with junked paths" : "");
            const archivers::EntryPlace place = archivers::placeOf(names, junk);
            // A refused entry needs a reason and is not checked further.
            if (place.refusal) {
                require(!place.refusal->empty(), where + ": a refusal says why");
                continue;
            }
            require(!disagree, where + ": its plain name and its Unicode path disagree, and it is let through");
            for (const std::string* view :
                 {&names.name, &names.plain, names.unicodePath ? &*names.unicodePath : nullptr}) {
                // Every name a reader may use must land inside. With junked paths, a name ending
                // in '/' is passed over, since junking leaves it no name.
                if (view != nullptr && !(junk && view->ends_with('/')))
                    require(landsInside(*view, junk), where + ": a reader takes it as " + *view + ", which lands at "
                                                          + landing(*view, junk).string());
            }
            // An entry that is skipped, or has no components, is placed nowhere, so there is
            // nothing to compare.
            if (place.skipped || place.components.empty())
                continue;
            std::string placed;
            for (const auto& component : place.components) {
                // Each component must be one plain name in a folder and a DOS name. The components
                // are joined with '/' to form the placed path.
                require(!component.empty() && component != "." && component != ".."
                            && component.find_first_of("/\\") == std::string::npos,
                        where + ": the component " + component + " is no name in a folder");
                require(archivers::holdsDosName(component), where + ": " + component + " is no DOS name");
                placed += (placed.empty() ? "" : "/") + component;
            }
            // The place is the checked name itself, read as a path.
            std::string checked = landing(names.name, junk).generic_string();
            // A folder entry's checked name keeps its trailing slash through normalising ("d/"
            // gives "/exdir/d/"), so the slash is dropped before comparing.
            if (checked.size() > 1 && checked.back() == '/')
                checked.pop_back();
            require("/exdir/" + placed == checked, where + ": placed as " + placed + ", checked as " + checked);
        }
    }
}

} // namespace

void wininit(std::string_view input)
{
    // Converted from the ANSI code page first, as Wininit.exe reads it.
    const std::string text = platform::ansiToUtf8(input);
    // Counts CR and LF separately, so "a\r\nb" counts three lines. This is an upper bound that no
    // entry's number may exceed.
    const int lines
        = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r'));
    const auto entries = tools::readWininitSections(text);
    platform::Machine machine(ScratchMachine::instance().root());
    int previous = 0;
    for (const auto& entry : entries) {
        const std::string where = "line " + std::to_string(entry.number);
        // Line numbers must rise strictly from 1; previous starts at 0.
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
            // The first '=' splits target from source, so any further '=' belongs to the source.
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
    // Each option the parse recognised becomes one letter in a single cluster before the zip file.
    if (const std::string options = cluster({{command.quiet, 'q'},
                                             {command.update, 'u'},
                                             {command.recurse, 'r'},
                                             {command.grow, 'g'},
                                             {command.archiveTime, 'o'},
                                             {command.systemFiles, 'S'},
                                             {command.junkPaths, 'j'}});
        !options.empty())
        regrouped.push_back(options);
    // The archive comes next, followed by the files in their parsed order.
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
    // Always gives 'o' and Never gives 'n'; any other overwrite setting adds neither letter.
    if (const std::string options = cluster({{command.quiet, 'q'},
                                             {command.junkPaths, 'j'},
                                             {command.overwrite == archivers::Overwrite::Always, 'o'},
                                             {command.overwrite == archivers::Overwrite::Never, 'n'}});
        !options.empty())
        regrouped.push_back(options);
    regrouped.push_back(command.archive);
    // The extraction folder is given as "-d" with its own argument after the archive.
    if (command.exdir) {
        regrouped.emplace_back("-d");
        regrouped.push_back(*command.exdir);
    }
    require(archivers::parseUnzipCommand(regrouped) == command, "the options regrouped mean the same");
}

// The raw input is taken as the bytes of an archive.
void zipDirectory(std::string_view input) { requirePlacedAsChecked(input); }

// The input is read as a list of entries, which is then built into archive bytes.
void entryNames(std::string_view input) { requirePlacedAsChecked(archiveBytes(entriesOfInput(input))); }

} // namespace vantrel::fuzz
