#pragma once

#include "services/program_places.h"

#include <filesystem>
#include <ostream>
#include <string_view>
#include <vector>

namespace vantrel::tools {

// Where Vantrel lies on the machine.
inline constexpr std::string_view kProgramFolder = services::kProgramDirectory;

struct InstallRequest {
    std::filesystem::path folder; // the built or packaged programs, on the host
    bool ifNewer = false;
};

// `install`: copies the programs of the request's folder into the machine's
// program folder (and Wininit.exe into C:\WINDOWS), every file made new
// beside its place beneath drive C:'s root and renamed in, so that a program
// folder that leads off the drive through a link receives nothing and a
// running copy is never written over in place. The stamp goes last.
int installCommand(const InstallRequest& request, std::ostream& out, std::ostream& err,
                   const std::filesystem::path& root);

// `run`: starts the machine's Vantrel with `arguments`, as the launcher does:
// the program found beneath drive C:'s root (never through a link leading
// off it), started from its own folder. Returns only when it cannot start.
int runInstalledProgram(const std::vector<std::string>& arguments, std::ostream& err,
                        const std::filesystem::path& root);

} // namespace vantrel::tools
