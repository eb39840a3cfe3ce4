#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::archivers {

// What names the archivers' scratch files: "<.entry><tag>-<pid>-XXXXXX"
// beside the file being written (see ScratchFile), and the folders
// ".unzip-<pid>-XXXXXX" that earlier versions of unzip.exe extracted into.
inline constexpr std::string_view kZipScratchTag = ".zip";
inline constexpr std::string_view kUnzipScratchTag = ".unzip";

// Removes from the open folder `dir` the scratch that runs of zip.exe and
// unzip.exe left when they were killed: only entries named as above whose
// process is gone (or runs another program under a reused id), a plain file
// or a folder, never a link nor what it leads to. Their names.
std::vector<std::string> removeScratchLeftovers(int dir);

// The same for a host folder (a drive's root, at the next start); the
// entries removed.
std::vector<std::filesystem::path> removeScratchLeftovers(const std::filesystem::path& parent);

// Whether `name` is a scratch name of zip.exe or unzip.exe.
bool isScratchName(std::string_view name);

} // namespace vantrel::archivers
