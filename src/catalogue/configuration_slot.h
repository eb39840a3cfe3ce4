#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vantrel::catalogue {

// The description of a free slot; compared exactly, letter case included.
inline constexpr std::string_view kFreeSlot = "available";
// The date text a rebuild of the settings file gives a slot without a
// manifest.
inline constexpr std::string_view kRebuiltDate = "00-00-0000";
inline constexpr std::size_t kSlotCount = 5;
// The most characters a description has, as the Save tab's box and
// `vantrel save` take them.
inline constexpr int kDescriptionLimit = 15;

// The files of a saved configuration beside the program are named "Config",
// its number (1 to 5) and a suffix: the manifest, the configuration archive
// and the favorites archive.
inline constexpr std::string_view kManifestSuffix = ".ini";
inline constexpr std::string_view kArchiveSuffix = ".vtz";
inline constexpr std::string_view kFavoritesArchiveSuffix = "f.vtz";
// "Config" + number + suffix: configurationFile(1, kArchiveSuffix) is
// "Config1.vtz".
std::string configurationFile(int number, std::string_view suffix);

struct ConfigurationSlot {
    std::string description {kFreeSlot};
    std::string dateText;      // MM-DD-YYYY
    std::int16_t reserved = 0; // kept in the settings file, used nowhere

    bool isFree() const { return description == kFreeSlot; }
    bool operator==(const ConfigurationSlot&) const = default;
};

using SlotTable = std::array<ConfigurationSlot, kSlotCount>;

// How a slot shows in the slot lists: "available" for a free slot, else the
// description padded with blanks to 20 characters and the date text.
// Throws DosError 5 for a description longer than 20 characters.
std::string slotLine(const ConfigurationSlot& slot);

// MM-DD-YYYY.
std::string dateText(int year, unsigned month, unsigned day);

// The local date of a moment as MM-DD-YYYY.
std::string localDate(std::time_t moment);

// Today's local date as MM-DD-YYYY, as a save stamps it.
std::string systemDate();

} // namespace vantrel::catalogue
