#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

// The entry of a host folder that a DOS name names: the exact name when it
// exists, else the one equal to it without regard to case (the first in byte
// order when several are). Empty when there is none or the folder cannot be
// read.
std::optional<std::string> lookUpEntry(const std::filesystem::path& directory, std::string_view name);

} // namespace vantrel::platform
