#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {
class Machine;
}

namespace vantrel::tools {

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

// Carries out WININIT.INI in the Windows directory as Windows 95 does at its
// start: in every [rename] section (the name without regard to case)
// "target=source" replaces the target by the source, keeping the source's
// attributes, "NUL=target" deletes the target, and a source that does not
// exist leaves its target alone. Then the file becomes WININIT.BAK. Lines
// it does not understand are left alone and reported on `err`.
//
// Returns 0 when every entry was carried out, 1 when a line was not
// understood or an entry failed, 2 when WININIT.INI could not be read; no
// WININIT.INI is 0 and changes nothing.
int runWininit(platform::Machine& machine, std::string_view windowsDirectory, std::ostream& err);

} // namespace vantrel::tools
