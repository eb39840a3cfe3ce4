#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel::archivers {

// unzip.exe: extracts an archive with the host's unzip into a private
// folder on the target's drive, after refusing any archive an entry of
// which would land outside the target, then moves every entry to its place
// on the hosted machine; Info-ZIP's exit code. `in` answers the question
// before a file is replaced, when `interactive` says someone is there.
int runUnzip(const std::vector<std::string>& arguments, std::istream& in, bool interactive, std::ostream& out,
             std::ostream& err);

} // namespace vantrel::archivers
