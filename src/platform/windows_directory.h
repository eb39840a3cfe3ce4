#pragma once

#include <filesystem>
#include <string>

namespace vantrel::platform {

// GetWindowsDirectory: the machine's "SystemRoot" from the registry (a text
// value, without its NUL), else C:\WINDOWS.
std::string windowsDirectory(const std::filesystem::path& machineRoot);

} // namespace vantrel::platform
