#pragma once

#include <optional>

namespace vantrel::platform {

// The whole number of 0 or more that the environment variable `name` holds,
// if it holds one and nothing else. The programs take their test and
// benchmark timings (a shorter splash or notice) this way.
std::optional<int> environmentNumber(const char* name);

} // namespace vantrel::platform
