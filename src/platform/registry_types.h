#pragma once

#include <cstdint>

namespace vantrel::platform {

// The Win32 registry's vocabulary, with its values.
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using REGSAM = std::uint32_t;

// A key handle. 0 is the null handle; the predefined roots are fixed values.
using HKEY = std::uintptr_t;
inline constexpr HKEY kNullKey = 0;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

namespace reg_type {
inline constexpr DWORD None = 0;
inline constexpr DWORD Sz = 1;
inline constexpr DWORD ExpandSz = 2;
inline constexpr DWORD Binary = 3;
inline constexpr DWORD Dword = 4;
} // namespace reg_type

namespace key_access {
inline constexpr REGSAM QueryValue = 0x0001;
inline constexpr REGSAM SetValue = 0x0002;
inline constexpr REGSAM CreateSubKey = 0x0004;
inline constexpr REGSAM EnumerateSubKeys = 0x0008;
inline constexpr REGSAM Notify = 0x0010;
inline constexpr REGSAM CreateLink = 0x0020;
inline constexpr REGSAM AllAccess = 0xF003F;
} // namespace key_access

namespace reg_status {
inline constexpr LONG Success = 0;
inline constexpr LONG FileNotFound = 2;
inline constexpr LONG AccessDenied = 5;
inline constexpr LONG InvalidHandle = 6;
inline constexpr LONG InvalidParameter = 87;
inline constexpr LONG MoreData = 234;
inline constexpr LONG NoMoreItems = 259;
inline constexpr LONG BadDatabase = 1009; // a hive file that does not parse
inline constexpr LONG CantWrite = 1013;   // a hive file that cannot be written
inline constexpr LONG KeyDeleted = 1018;
} // namespace reg_status

} // namespace vantrel::platform
