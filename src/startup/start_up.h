#pragma once

#include "startup/system_info.h"

namespace vantrel::catalogue {
class Catalogue;
}
namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::startup {

// CheckComponents: first a save or a restore that a crash cut short is
// finished or undone (the user is told which); then both archivers must lie
// in the program directory, else the program ends after a message; then the
// system information and the settings file are read into the catalogue, and
// the settings are clean.
// Returns false when the program must end.
bool CheckComponents(services::ProgramServices& services, catalogue::Catalogue& catalogue, SystemInfo& info);

} // namespace vantrel::startup
