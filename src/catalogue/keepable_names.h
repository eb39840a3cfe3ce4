#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::catalogue {

// The settings file and the manifest keep a user file as one field of a
// line in Windows-1252: a field ends at a comma, a leading quote starts a
// quoted field, blanks around a field are dropped, and a character the code
// page lacks is written as "?", which then acts as a wildcard, as "*" and
// "?" in the name itself would (the host allows them in a name). A name that
// holds any of these cannot come back as it went in, so it is refused where
// it comes in and read as damage where it is found.

// Why `path` cannot be kept ("it holds a comma"), or nothing when it can.
std::optional<std::string> unkeepableReason(std::string_view path);

} // namespace vantrel::catalogue
