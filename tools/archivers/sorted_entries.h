#pragma once

#include <string>
#include <vector>

namespace vantrel::archivers {

// The names in the open folder `dir` (an O_PATH descriptor too), sorted, so
// that the archivers walk a folder in the same order on every run. A folder
// that cannot be read has none.
std::vector<std::string> sortedEntries(int dir);

} // namespace vantrel::archivers
