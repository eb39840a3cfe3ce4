#pragma once

#include <ostream>

namespace vantrel::platform {
class Machine;
}
namespace vantrel::services {
struct ProgramServices;
}
namespace vantrel::catalogue {
class Catalogue;
}

namespace vantrel::cli {

// What every command works with: the machine the program belongs to, the
// program's services over it (message boxes become lines on `err`), the
// catalogue with the settings file already loaded, and the two streams.
struct CommandContext {
    const platform::Machine& machine;
    services::ProgramServices& services;
    catalogue::Catalogue& catalogue;
    std::ostream& out;
    std::ostream& err;
};

// Exit codes, as the machine tool's: done; a fault found or the operation
// refused or failed; a command line that cannot be understood.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFault = 1;
inline constexpr int kExitUsage = 2;

} // namespace vantrel::cli
