#pragma once

#include "platform/registry.h"
#include "services/registry_value.h"

#include <string_view>

namespace vantrel::services {

using platform::DWORD;
using platform::HKEY;
using platform::LONG;

// Every open and create asks for exactly these rights: query, set, create
// subkey, enumerate, notify and create link; not KEY_ALL_ACCESS.
inline constexpr platform::REGSAM kRegistryAccess = 0x3F;

inline constexpr DWORD kTypeText = 1;   // REG_SZ
inline constexpr DWORD kTypeNumber = 4; // REG_DWORD

// The five registry operations the program uses. None of them shows a
// message or raises an error.

// Creates every missing key along the path (an existing key is merely
// opened) and closes it again; the outcome is not reported.
void CreateRegistryKey(platform::Registry& registry, std::string_view keyPath, HKEY root);

// Opens a key; the null handle when it cannot be opened. The caller closes
// the handle, also the null one.
HKEY OpenRegistryKey(platform::Registry& registry, HKEY root, std::string_view keyPath);

// Opens the key under HKEY_LOCAL_MACHINE (it does not create it), writes
// the value and closes the key; no status reaches the caller.
void SetLocalMachineValue(platform::Registry& registry, std::string_view keyPath, std::string_view valueName,
                          const RegistryValue& value, DWORD type);

// Type 1 writes the value as text with a NUL appended (an empty text is one
// byte); type 4 as a 32-bit number; any other type writes nothing and
// returns 0.
LONG WriteRegistryValue(platform::Registry& registry, HKEY key, std::string_view valueName, DWORD type,
                        const RegistryValue& value);

// Reads a value of type 1 or 4 into the holder. A text comes back with its
// stored bytes, so a text stored with its NUL ends with that NUL. A failed
// size query or a number that cannot be read leaves the holder untouched; a
// text that cannot be read empties it; another type returns -1 and leaves it.
LONG ReadRegistryValue(platform::Registry& registry, HKEY key, std::string_view valueName, RegistryValue& holder);

// A text as the program keeps it: without its terminating NUL where it has
// one; a text stored without one keeps its last character. "" for a holder
// that holds no text.
std::string textWithoutNul(const RegistryValue& value);

} // namespace vantrel::services
