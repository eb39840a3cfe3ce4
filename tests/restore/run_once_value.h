#pragma once

#include "platform/registry.h"
#include "restore/hand_off.h"
#include "services/registry_access.h"

#include <filesystem>
#include <string>

namespace vantrel::testing {

// The RunOnce value a restore leaves for the next start, as stored (with its
// NUL); empty when there is none.
inline std::string runOnceKestrun(const std::filesystem::path& machineRoot)
{
    platform::Registry registry(machineRoot);
    const auto key
        = services::OpenRegistryKey(registry, platform::HKEY_LOCAL_MACHINE, std::string(restore::kRunOnceKey));
    services::RegistryValue value;
    services::ReadRegistryValue(registry, key, std::string(restore::kRunOnceValue), value);
    registry.closeKey(key);
    return value.toText();
}

} // namespace vantrel::testing
