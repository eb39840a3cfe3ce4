#include "startup/system_info.h"

#include "platform/confinement.h"
#include "platform/registry.h"
#include "services/registry_access.h"
#include "services/short_names.h"

namespace vantrel::startup {

using services::RegistryValue;

namespace {

// A value as a label shows it: a text without its terminating NUL, a number
// as its digits, nothing when it cannot be read.
std::string labelText(platform::Registry& registry, platform::HKEY key, std::string_view name)
{
    RegistryValue holder("");
    services::ReadRegistryValue(registry, key, name, holder);
    return holder.isText() ? services::textWithoutNul(holder) : holder.toText();
}

// A path value: the text without its terminating NUL (a text stored without
// one keeps its last letter). The registry is outside input: anything but a
// full path on a drive of the machine counts as no value.
std::string pathText(const platform::Machine& machine, platform::Registry& registry, platform::HKEY key,
                     std::string_view name)
{
    RegistryValue holder("");
    services::ReadRegistryValue(registry, key, name, holder);
    std::string text = services::textWithoutNul(holder);
    return platform::isDrivePath(machine, text) ? text : std::string();
}

} // namespace

SystemInfo ReadSystemInfo(const platform::Machine& machine, platform::Registry& registry,
                          services::ShortPathNames& shortNames)
{
    SystemInfo info;
    platform::HKEY key = services::OpenRegistryKey(registry, platform::HKEY_LOCAL_MACHINE,
                                                   "Software\\Microsoft\\Windows\\CurrentVersion");
    info.productName = labelText(registry, key, "ProductName");
    info.versionNumber = labelText(registry, key, "VersionNumber");
    info.subVersion = labelText(registry, key, "SubVersionNumber");
    // A SystemRoot that cannot be read leaves the Windows directory empty.
    const std::string systemRoot = pathText(machine, registry, key, "SystemRoot");
    if (!systemRoot.empty())
        info.windowsDirectory = shortNames.GetShortNameFromLongName(systemRoot);
    registry.closeKey(key);

    key = services::OpenRegistryKey(registry, platform::HKEY_LOCAL_MACHINE, "Software\\Maveron Software\\Vantrel\\1.0");
    info.company = labelText(registry, key, "Company");
    info.owner = labelText(registry, key, "Name");
    registry.closeKey(key);

    key = services::OpenRegistryKey(registry, platform::HKEY_CURRENT_USER,
                                    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    info.favoritesFolder = pathText(machine, registry, key, "Favorites");
    registry.closeKey(key);

    key = services::OpenRegistryKey(registry, platform::HKEY_CURRENT_USER,
                                    "Software\\Netscape\\Netscape Navigator\\Bookmark List");
    info.bookmarkFile = pathText(machine, registry, key, "File Location");
    registry.closeKey(key);
    return info;
}

} // namespace vantrel::startup
