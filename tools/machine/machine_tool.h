#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel::tools {

// The machine tool: `arguments` without the program name. Returns the exit
// code: 0 done, 1 an error (one line on `err`), 2 bad arguments.
int runMachineTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   const std::filesystem::path& programFile);

// Opens the machine the tool works on; empty after it reported why not.
using MachineOpener = std::function<std::optional<std::filesystem::path>()>;

// `reg query`, `reg set`, `reg delete`. The arguments are checked before the
// machine is opened.
int runRegistryCommand(const std::vector<std::string>& arguments, const MachineOpener& openMachine, std::ostream& out,
                       std::ostream& err);

} // namespace vantrel::tools
