#pragma once

#include "platform/machine.h"

#include <filesystem>

namespace vantrel::fuzz {

// The drive a DOS path names: its own letter, else the current drive.
char driveOf(const platform::Machine& machine, std::string_view dosPath);

// A path resolved on `drive` lies in that drive's folder, lexically (no "."
// or ".." left to climb with) and on the disk (the scratch machine holds no
// link a name could follow out), and so inside the machine root.
void requireOnDrive(const platform::Machine& machine, char drive, const std::filesystem::path& host);

} // namespace vantrel::fuzz
