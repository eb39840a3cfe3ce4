#pragma once

#include <ostream>
#include <string_view>

namespace vantrel::tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

// One clear line on the error stream, and the exit code for a failure.
int fail(std::ostream& err, std::string_view message);

// A usage line (and the hint to --help) for bad arguments.
int usageError(std::ostream& err, std::string_view usage, std::string_view problem);

bool wantsHelp(std::string_view argument);

} // namespace vantrel::tools
