/*
 * Keeps a registry hive as a tree of RegistryKey nodes, each owning its subkeys through unique_ptr
 * and its values in a vector, both in the order they were added. Every lookup is a linear scan
 * with equalsIgnoreCase, so a name matches whatever its case. splitKeyPath turns a backslash path
 * into the list of names that find walks down one level at a time.
 */
#include "platform/registry_tree.h"

#include "platform/case_fold.h"

#include <algorithm>

namespace vantrel::platform {

RegistryKey* RegistryKey::findSubkey(std::string_view name) const
{
    // The first match in stored order wins; subkey and setValue only add a name when no entry of
    // that name, in any case, exists yet.
    for (const auto& key : subkeys_) {
        if (equalsIgnoreCase(key->name(), name))
            return key.get();
    }
    return nullptr;
}

RegistryKey& RegistryKey::subkey(std::string_view name)
{
    if (RegistryKey* existing = findSubkey(name))
        return *existing;
    // A new key keeps the caller's spelling, while an existing one keeps its own:
    // subkey("SOFTWARE") on a key stored as "Software" returns that key unchanged.
    subkeys_.push_back(std::make_unique<RegistryKey>(std::string(name)));
    return *subkeys_.back();
}

bool RegistryKey::removeSubkey(std::string_view name)
{
    const auto it = std::find_if(subkeys_.begin(), subkeys_.end(),
                                 [&](const auto& key) { return equalsIgnoreCase(key->name(), name); });
    if (it == subkeys_.end())
        return false;
    // Erasing the unique_ptr destroys the whole subtree below the key.
    subkeys_.erase(it);
    return true;
}

const RegistryValueRecord* RegistryKey::findValue(std::string_view name) const
{
    for (const auto& value : values_) {
        if (equalsIgnoreCase(value.name, name))
            return &value;
    }
    return nullptr;
}

void RegistryKey::setValue(RegistryValueRecord value)
{
    for (auto& existing : values_) {
        if (equalsIgnoreCase(existing.name, value.name)) {
            // The stored name keeps its first spelling and its place in the order; only the type
            // and the bytes change.
            existing.type = value.type;
            existing.data = std::move(value.data);
            return;
        }
    }
    values_.push_back(std::move(value));
}

bool RegistryKey::removeValue(std::string_view name)
{
    const auto it = std::find_if(values_.begin(), values_.end(),
                                 [&](const auto& value) { return equalsIgnoreCase(value.name, name); });
    if (it == values_.end())
        return false;
    values_.erase(it);
    return true;
}

RegistryKey* RegistryKey::find(const std::vector<std::string>& path)
{
    // An empty path gives this key itself.
    RegistryKey* key = this;
    for (const auto& name : path) {
        key = key->findSubkey(name);
        if (key == nullptr)
            return nullptr;
    }
    return key;
}

std::vector<std::string> splitKeyPath(std::string_view path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Running i up to size() treats the end of the text as one more separator, so the last name is
    // kept; "\Software\\Vantrel\" drops its empty pieces and gives {"Software", "Vantrel"}.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            if (i > start)
                parts.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

} // namespace vantrel::platform
