#pragma once

#include <filesystem>
#include <string_view>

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

// The same on an open descriptor (an O_PATH one too), so that the file whose
// attributes are read or set is the one that was opened, never what a link
// put in its place meanwhile leads to. `name` is the entry's own name (for
// the hidden dot where the file system keeps no attributes), `shown` how
// the user knows it. Only a plain file or a folder takes attributes; a
// link, a FIFO or a device raises 75.
unsigned readDescriptorAttributes(int fd, std::string_view name, std::string_view shown);
void writeDescriptorAttributes(int fd, unsigned attributes, std::string_view shown);

} // namespace vantrel::platform
