#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::archivers {

// The names in a host folder, sorted, so that the archivers walk a folder
// in the same order on every run. A folder that cannot be read has none.
std::vector<std::string> sortedEntries(const std::filesystem::path& folder);

} // namespace vantrel::archivers
