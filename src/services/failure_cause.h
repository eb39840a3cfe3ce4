#pragma once

#include "platform/dos_error.h"

#include <filesystem>
#include <string>

namespace vantrel::services {

// The host's words for an error that came from the host ("No space left on
// device"); the error's description when the host gave none.
std::string causeWords(const platform::DosError& error);

// The line a failure message gives for an error that came from the host:
// the file it failed on and the host's words for why ("C:\temp\vantrel:
// Read-only file system").
std::string causeLine(const platform::DosError& error);

// Why a program run without a window (zip.exe, unzip.exe), whose own words
// go nowhere, could not write into `folder`, as the folder's file system
// tells it now: "`shown`: " and the host's words for a read-only file
// system, a folder the user may not write to or a full disk. Empty when it
// tells of no such trouble.
std::string folderWriteCause(const std::string& shown, const std::filesystem::path& folder);

} // namespace vantrel::services
