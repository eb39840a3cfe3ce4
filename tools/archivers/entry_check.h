#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::archivers {

// Why an archive entry would land outside the folder it is extracted to: an
// absolute name, a drive, or a ".." step, with '/' and '\' both separating.
// With junked paths only the last component counts, and a directory entry
// (a name ending in '/') creates nothing. Empty when the entry stays inside.
std::optional<std::string> entryEscapes(std::string_view name, bool junkPaths);

} // namespace vantrel::archivers
