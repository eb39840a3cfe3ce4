#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::services {

// The stamp the build writes beside the programs and `install` copies with
// them, so that a later install can tell an update from a downgrade:
//   [Vantrel]
//   Version=1.0
//   Build=20261213183241
inline constexpr std::string_view kVersionFileName = "vantrel.ver";

struct ProgramVersion {
    std::vector<unsigned long long> numbers; // the version's parts, then the build
    std::string text;                        // "1.0 build 20261213183241"

    std::strong_ordering operator<=>(const ProgramVersion& other) const { return numbers <=> other.numbers; }
    bool operator==(const ProgramVersion& other) const { return numbers == other.numbers; }
};

// The stamp's contents; nothing when there is no stamp or it is not one.
std::optional<ProgramVersion> parseProgramVersion(std::string_view contents);
std::optional<ProgramVersion> readProgramVersion(const std::filesystem::path& file);

} // namespace vantrel::services
