#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vantrel::archivers {

// zip.exe: packs the files that DOS paths name on the hosted machine with
// libzip, each read by descriptor beneath its drive's root, into one
// archive; Info-ZIP's exit code.
int runZip(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace vantrel::archivers
