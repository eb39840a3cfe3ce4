#pragma once

#include <filesystem>
#include <iosfwd>

namespace vantrel::cli {

// `vantrel --version`: the version and build of this program, from the stamp
// beside it, and of the copy installed in the machine it would work on, so
// that a user can tell which build a machine holds. Creates no machine and
// changes nothing.
int printVersions(const std::filesystem::path& programFile, std::ostream& out);

} // namespace vantrel::cli
