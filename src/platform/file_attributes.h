#pragma once

#include <filesystem>

namespace vantrel::platform {

// DOS file attribute bits, with the values the program's code uses.
namespace attributes {
inline constexpr unsigned Normal = 0x00;
inline constexpr unsigned ReadOnly = 0x01;
inline constexpr unsigned Hidden = 0x02;
inline constexpr unsigned System = 0x04;
inline constexpr unsigned Directory = 0x10;
inline constexpr unsigned Archive = 0x20;
// The bits that SetAttr may change.
inline constexpr unsigned Settable = ReadOnly | Hidden | System | Archive;
} // namespace attributes

// Read-only is the host's write permission; hidden, system and archive live
// in the extended attribute user.DOSATTRIB as text ("0x6"), the form Samba and
// Wine use. On a file system without extended attributes a name beginning
// with '.' reads as hidden and the other bits as clear.
//
// Both throw DosError (53 for a missing file).
unsigned readHostAttributes(const std::filesystem::path& hostPath);
void writeHostAttributes(const std::filesystem::path& hostPath, unsigned attributes);

} // namespace vantrel::platform
