#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel::archivers {

// unzip.exe: unpacks an archive with libzip onto the hosted machine, the
// names it checks being the names it places: an archive any entry of which
// would land outside the extraction folder is refused before anything is
// placed, and every file is placed by descriptor beneath its drive's root;
// Info-ZIP's exit code. `in` answers the question before a file is
// replaced, when `interactive` says someone is there.
int runUnzip(const std::vector<std::string>& arguments, std::istream& in, bool interactive, std::ostream& out,
             std::ostream& err);

} // namespace vantrel::archivers
