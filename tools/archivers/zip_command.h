#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vantrel::archivers {

// zip.exe: packs the files that DOS paths name on the hosted machine with
// the host's zip, one run per drive; Info-ZIP's exit code.
int runZip(const std::vector<std::string>& arguments, std::ostream& err);

} // namespace vantrel::archivers
