#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::services {

// Where the programs keep their files on the machine. vantrel, kestrun and
// the machine tool all take them from here; the tools that link nothing but
// the platform include this header alone.

// The program folder that installing fills and the launcher starts from.
inline constexpr std::string_view kProgramDirectory = "C:\\progs\\vantrel1_0";

// Where a save gathers the files it packs and a restore unpacks them; kestrun
// empties it after the next start.
inline constexpr std::string_view kStagingFolder = "C:\\temp\\vantrel";

namespace places_detail {
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool sameNameAnyCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

constexpr auto loweredStagingFolder()
{
    std::array<char, kStagingFolder.size()> text {};
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = lowerAscii(kStagingFolder[i]);
    return text;
}
inline constexpr auto kLoweredStagingFolder = loweredStagingFolder();
} // namespace places_detail

// The staging folder as zip.exe and unzip.exe are given it, all in lower case.
inline constexpr std::string_view kStagingFolderLowerCase {places_detail::kLoweredStagingFolder.data(),
                                                           places_detail::kLoweredStagingFolder.size()};

// The letter cases in which the save makes the staging folder and the
// folder it lies in, and the restore looks for it. The drives take them
// alike, but the folder made keeps its case on the host and the paths show
// in messages, so they stay as they always were.
inline constexpr std::string_view kStagingParentAsMade = "C:\\Temp";
inline constexpr std::string_view kStagingFolderAsMade = "C:\\Temp\\Vantrel";
inline constexpr std::string_view kStagingFolderAsLooked = "c:\\temp\\Vantrel";
static_assert(places_detail::sameNameAnyCase(kStagingFolderAsMade, kStagingFolder));
static_assert(places_detail::sameNameAnyCase(kStagingFolderAsLooked, kStagingFolder));
static_assert(places_detail::sameNameAnyCase(kStagingParentAsMade,
                                             kStagingFolder.substr(0, kStagingParentAsMade.size())));

// The marker a restore leaves in the program folder for kestrun, at the
// next start.
inline constexpr std::string_view kRestoreMarker = "Restore.ini";

// `name` in `folder` (the program folder, the staging folder ...), named so
// that whatever directory is current does not matter. A host folder
// (outside the machine) takes its names after a slash; a drive root already
// ends in its separator.
inline std::string inFolder(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    const char separator = !path.empty() && path.front() == '/' ? '/' : '\\';
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += separator;
    return path + std::string(name);
}

} // namespace vantrel::services
