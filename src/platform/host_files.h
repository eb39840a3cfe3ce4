#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantrel::platform {

// Raises the DosError for a failed host call on `path`. A missing entry is
// 53 (file not found), or 76 (path not found) when the folder that should
// hold it is missing too.
[[noreturn]] void raiseHostError(int hostError, const std::filesystem::path& path);

// The bytes of a host file. Throws DosError (75 for a folder).
std::string readHostFile(const std::filesystem::path& path);

// The mode a new file gets from the process's umask.
mode_t defaultFileMode();

// Copies a host file's content, mode, DOS attributes and times over
// `target`, with the kernel's copy where it can.
void copyHostFile(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace vantrel::platform
