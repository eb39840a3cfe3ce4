#pragma once

#include <ostream>
#include <string_view>

namespace vantrel::platform {
class Machine;
}

namespace vantrel::tools {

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
