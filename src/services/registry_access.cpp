/*
 * Reads and writes registry values of type 1 (text) and type 4 (32-bit number) through the
 * platform Registry, converting texts between UTF-8 and the ANSI code page on the way in and out.
 * Keys are opened or created with kRegistryAccess, and each handle a caller opens must be closed
 * by it. A write turns any RegistryValue into the bytes of the requested type, using asNumber for
 * numbers. A read first queries the type and size, then reads into a buffer of that size.
 */
#include "services/registry_access.h"

#include "platform/ansi_code_page.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

namespace vantrel::services {

using platform::Registry;
namespace reg_status = platform::reg_status;

namespace {

// A value as a 32-bit number: a number as it is, empty as 0, a text when
// it holds a decimal integer in range (blanks around it allowed).
std::optional<std::int32_t> asNumber(const RegistryValue& value)
{
    if (value.isNumber())
        return value.number();
    if (value.isEmpty())
        return 0;
    std::string_view text = value.text();
    // from_chars accepts neither blanks nor a leading '+', so these are removed first. For
    // example, " +42 " becomes "42", which gives 42.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int32_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A partial parse such as "4x" stops at 'x' and fails the end check. A value beyond the int32
    // range sets ec. Both give nullopt.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

} // namespace

std::string RegistryValue::toText() const
{
    if (isText())
        return text();
    if (isNumber())
        return std::to_string(number());
    return {};
}

void CreateRegistryKey(Registry& registry, std::string_view keyPath, HKEY root)
{
    HKEY key = platform::kNullKey;
    DWORD disposition = 0;
    registry.createKey(root, keyPath, kRegistryAccess, key, &disposition);
    registry.closeKey(key);
}

HKEY OpenRegistryKey(Registry& registry, HKEY root, std::string_view keyPath)
{
    HKEY key = platform::kNullKey;
    if (registry.openKey(root, keyPath, kRegistryAccess, key) != reg_status::Success)
        return platform::kNullKey;
    return key;
}

void SetLocalMachineValue(Registry& registry, std::string_view keyPath, std::string_view valueName,
                          const RegistryValue& value, DWORD type)
{
    const HKEY key = OpenRegistryKey(registry, platform::HKEY_LOCAL_MACHINE, keyPath);
    WriteRegistryValue(registry, key, valueName, type, value);
    registry.closeKey(key);
}

LONG WriteRegistryValue(Registry& registry, HKEY key, std::string_view valueName, DWORD type,
                        const RegistryValue& value)
{
    if (type == kTypeText) {
        std::string bytes = platform::utf8ToAnsi(value.toText());
        // The stored size counts this terminator, so ReadRegistryValue later returns texts ending
        // in NUL.
        bytes.push_back('\0');
        return registry.setValue(key, valueName, kTypeText, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size()));
    }
    if (type == kTypeNumber) {
        const auto number = asNumber(value);
        if (!number)
            return reg_status::InvalidParameter;
        std::uint8_t bytes[4];
        // Copies the number's four bytes in the machine's byte order without an aliasing cast.
        std::memcpy(bytes, &*number, sizeof bytes);
        return registry.setValue(key, valueName, kTypeNumber, bytes, sizeof bytes);
    }
    return reg_status::Success;
}

LONG ReadRegistryValue(Registry& registry, HKEY key, std::string_view valueName, RegistryValue& holder)
{
    DWORD type = 0;
    DWORD size = 0;
    // With a null buffer, this query only reports the type and the byte count needed.
    LONG status = registry.queryValue(key, valueName, &type, nullptr, &size);
    if (status != reg_status::Success)
        return status;

    if (type == kTypeText) {
        std::vector<std::uint8_t> buffer(size, 0);
        DWORD got = size;
        status = registry.queryValue(key, valueName, nullptr, buffer.data(), &got);
        if (status == reg_status::Success) {
            // min keeps the view inside the buffer even if got comes back larger than size.
            const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), std::min(got, size));
            holder = RegistryValue(platform::ansiToUtf8(bytes));
        } else {
            holder = RegistryValue();
        }
        return status;
    }
    if (type == kTypeNumber) {
        std::int32_t number = 0;
        DWORD got = sizeof number;
        // got starts at 4, so at most four bytes are read into number.
        status = registry.queryValue(key, valueName, nullptr, reinterpret_cast<std::uint8_t*>(&number), &got);
        if (status == reg_status::Success)
            holder = RegistryValue(number);
        return status;
    }
    return -1;
}

std::string textWithoutNul(const RegistryValue& value)
{
    if (!value.isText())
        return {};
    std::string text = value.text();
    // Only one trailing NUL is dropped, so "ab\0\0" becomes "ab\0".
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

} // namespace vantrel::services
