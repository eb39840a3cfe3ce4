#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace vantrel::platform {

// The environment variable that names the machine root; child processes
// inherit it.
inline constexpr const char* kMachineVariable = "VANTREL_MACHINE";

// The executable of the running program.
std::filesystem::path runningProgramFile();

// $XDG_DATA_HOME/vantrel/machine, or ~/.local/share/vantrel/machine.
std::filesystem::path defaultMachineRoot();

// Whether a folder is a machine root: it holds dosdevices/.
bool isMachineRoot(const std::filesystem::path& folder);

// The machine one of whose drives holds `hostPath`, found by looking at the
// folders above it.
std::optional<std::filesystem::path> machineHolding(const std::filesystem::path& hostPath);

struct MachineChoice {
    std::filesystem::path root;
    bool isDefault = false;
};

// VANTREL_MACHINE when it is set; else the machine whose drive holds the
// program; else the default machine.
MachineChoice chooseMachineRoot(const std::filesystem::path& programFile);

// Whether opening the machine may create the default machine.
enum class MachineCreation {
    // Never: a command that only looks, or a program that runs on a machine
    // that is there already.
    Never,
    // The default machine is created from the template when it is missing,
    // so that a first start just works. A named machine never is.
    DefaultWhenMissing,
};

// What openMachine throws when the chosen machine is not there and may not
// be made: a command line tells it from other faults by its exit code.
class NoSuchMachine : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OpenedMachine {
    std::filesystem::path root;
    bool created = false; // the default machine was made just now
};

// Chooses the machine root for a program, creates the default machine when
// `creation` allows and it is missing, and exports VANTREL_MACHINE so that
// child processes work on the same machine. Throws NoSuchMachine with a
// message for the user, saying how to create one, when the chosen machine
// does not exist and may not be created; std::runtime_error when it cannot
// be created.
OpenedMachine openMachine(const std::filesystem::path& programFile, MachineCreation creation);

// openMachine with the default machine created when it is missing.
std::filesystem::path openMachineRoot(const std::filesystem::path& programFile);

} // namespace vantrel::platform
