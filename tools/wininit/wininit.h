#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {
class Machine;
}

namespace vantrel::tools {

// Wininit.exe's name as the host knows the running program, and what names
// the scratch copies it makes beside a target on another file system:
// ".<target>.vtmp-wininit-<pid>-XXXXXX".
inline constexpr std::string_view kProgramName = "Wininit.exe";
inline constexpr std::string_view kScratchTag = ".vtmp-wininit";

// One line of WININIT.INI that asks for something, or that is left alone.
struct WininitLine {
    enum class Kind {
        Replace, // target=source
        Delete,  // NUL=target
        Problem, // not understood, or outside a [rename] section
    };
    int number = 0; // counting from 1
    Kind kind = Kind::Problem;
    std::string target;
    std::string source; // Replace only
    std::string text;   // a Problem: what is reported; an entry: its line, for reports

    bool operator==(const WininitLine&) const = default;
};

// Reads the text of WININIT.INI (CR LF, LF or CR line ends) into what it
// asks for, in file order. Blank lines, comments and section lines give
// nothing, other sections than [rename] give a Problem.
std::vector<WininitLine> readWininitSections(std::string_view text);

// Why a path of an entry is refused: it is no full DOS path on a drive
// ("/home/...", "windows\\x"), or it leads out of its drive through a link.
// Nothing for a path on the machine's drives, and for one whose drive is
// missing or whose name no DOS path holds, which resolving reports itself.
std::optional<std::string> outsideTheMachine(const platform::Machine& machine, std::string_view dosPath);

// Carries out WININIT.INI in the Windows directory as Windows 95 does at its
// start: in every [rename] section (the name without regard to case)
// "target=source" replaces the target by the source, keeping the source's
// attributes, "NUL=target" deletes the target, and a source that does not
// exist leaves its target alone. Then the file becomes WININIT.BAK. Lines
// it does not understand are left alone and reported on `err`, and so is
// every entry naming a place outside the machine: nothing outside it is
// moved or deleted. First the scratch copies that a killed run left beside
// the targets go.
//
// Returns 0 when every entry was carried out, 1 when a line was not
// understood, was refused or failed, 2 when WININIT.INI could not be read
// or lies outside the machine; no WININIT.INI is 0 and changes nothing.
int runWininit(platform::Machine& machine, std::string_view windowsDirectory, std::ostream& err);

// Removes the scratch copies that killed runs of Wininit.exe left in the
// Windows directory and beside the targets that WININIT.INI or WININIT.BAK
// name there; only those whose process is gone. The files removed.
std::vector<std::filesystem::path> removeWininitLeftovers(platform::Machine& machine,
                                                          std::string_view windowsDirectory);

} // namespace vantrel::tools
