#pragma once

#include "platform/registry_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// One stored value: its name (UTF-8; "" is the key's default value), its type
// code and its exact bytes. Text values hold ANSI bytes with whatever NUL the
// writer gave them.
struct RegistryValueRecord {
    std::string name;
    DWORD type = reg_type::None;
    std::vector<std::uint8_t> data;
};

// A key of a hive in memory. Names compare without regard to case; keys and
// values keep the order in which they were stored.
class RegistryKey {
public:
    explicit RegistryKey(std::string name)
        : name_(std::move(name))
    {
    }

    const std::string& name() const { return name_; }

    RegistryKey* findSubkey(std::string_view name) const;
    // The subkey of that name, created when missing.
    RegistryKey& subkey(std::string_view name);
    bool removeSubkey(std::string_view name);
    const std::vector<std::unique_ptr<RegistryKey>>& subkeys() const { return subkeys_; }

    const RegistryValueRecord* findValue(std::string_view name) const;
    // Replaces a value of the same name in its place, or adds it at the end.
    void setValue(RegistryValueRecord value);
    bool removeValue(std::string_view name);
    const std::vector<RegistryValueRecord>& values() const { return values_; }

    // The key at a path of '\'-separated names below this one (empty names
    // are skipped); null when a part is missing.
    RegistryKey* find(const std::vector<std::string>& path);

private:
    std::string name_;
    std::vector<std::unique_ptr<RegistryKey>> subkeys_;
    std::vector<RegistryValueRecord> values_;
};

std::vector<std::string> splitKeyPath(std::string_view path);

} // namespace vantrel::platform
