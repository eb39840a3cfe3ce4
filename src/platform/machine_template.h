#pragma once

#include <filesystem>

namespace vantrel::platform {

// Creates a new machine at `root` from the template: a fresh Windows 95 PC
// with drive C:, the files that Vantrel protects and the registry values it
// reads. `Wininit.exe` is taken from `toolFolder` when it is there. Refuses
// (std::runtime_error) when `root` exists and is not an empty folder.
void createMachine(const std::filesystem::path& root, const std::filesystem::path& toolFolder);

} // namespace vantrel::platform
