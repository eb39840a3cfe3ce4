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

// Exit codes, the same for every command: done; a fault found or the
// operation refused or failed; a command line that cannot be understood;
// another Vantrel holds the program folder; no such machine. diff answers
// as `git diff --exit-code` does: 0 the same, 1 differences, a code above 1
// when it could not compare. An interrupted command exits with 128 + the
// signal.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFault = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitBusy = 3;
inline constexpr int kExitNoMachine = 4;
inline constexpr int kExitDiffers = 1;
inline constexpr int kExitNotCompared = 5;

// The version of the JSON documents the commands print with --json, their
// "format" field: raised when a field changes its meaning or goes away.
inline constexpr int kJsonFormat = 1;

} // namespace vantrel::cli
