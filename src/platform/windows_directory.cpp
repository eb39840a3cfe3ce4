/*
 * Reads the machine's SystemRoot from its registry hive, and falls back to C:\WINDOWS when the
 * key, the value or its text is missing.
 */
#include "platform/windows_directory.h"

#include "platform/ansi_code_page.h"
#include "platform/registry.h"

namespace vantrel::platform {

std::string windowsDirectory(const std::filesystem::path& machineRoot)
{
    Registry registry(machineRoot);
    HKEY key = kNullKey;
    std::string result = "C:\\WINDOWS";
    if (registry.openKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", key_access::QueryValue,
                         key)
        != reg_status::Success)
        return result;
    DWORD type = 0;
    DWORD size = 0;
    // The first query, with no buffer, only reports the type and the byte size; size > 1 rules out
    // an empty value or a lone NUL.
    if (registry.queryValue(key, "SystemRoot", &type, nullptr, &size) == reg_status::Success && type == reg_type::Sz
        && size > 1) {
        std::string text(size, '\0');
        registry.queryValue(key, "SystemRoot", &type, reinterpret_cast<std::uint8_t*>(text.data()), &size);
        text.resize(size);
        // Trailing NULs stored by the writer are dropped before the ANSI bytes are converted to
        // UTF-8.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        if (!text.empty())
            result = ansiToUtf8(text);
    }
    // Reached only after openKey succeeded, so the key is closed on every path that opened it.
    registry.closeKey(key);
    return result;
}

} // namespace vantrel::platform
