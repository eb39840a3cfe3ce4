#pragma once

#include "platform/registry_tree.h"
#include "platform/registry_types.h"

#include <array>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vantrel::platform {

// The registry of a hosted machine: HKEY_LOCAL_MACHINE in <root>/hklm.reg
// and HKEY_CURRENT_USER in <root>/hkcu.reg, both REGEDIT4 files. The methods
// are the Win32 registry functions with their status codes and their handle
// rules. Names and texts are UTF-8 here; value data are the stored bytes.
//
// Each call reads a hive file again when another program changed it. Every
// change is written to a temporary file that is renamed over the old one,
// under a lock on the machine root. A hive file that does not parse makes
// every call on it fail with 1009, names the file and line in lastError(),
// and is never written over.
class Registry {
public:
    explicit Registry(std::filesystem::path machineRoot);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    static constexpr DWORD kCreatedNewKey = 1;
    static constexpr DWORD kOpenedExistingKey = 2;

    LONG openKey(HKEY parent, std::string_view subKey, REGSAM access, HKEY& result); // RegOpenKeyExA
    LONG createKey(HKEY parent, std::string_view subKey, REGSAM access, HKEY& result,
                   DWORD* disposition = nullptr);                                                   // RegCreateKeyExA
    LONG closeKey(HKEY key);                                                                        // RegCloseKey
    LONG queryValue(HKEY key, std::string_view name, DWORD* type, std::uint8_t* data, DWORD* size); // RegQueryValueExA
    LONG setValue(HKEY key, std::string_view name, DWORD type, const std::uint8_t* data, DWORD size); // RegSetValueExA
    LONG deleteValue(HKEY key, std::string_view name);                                                // RegDeleteValueA
    LONG deleteKey(HKEY parent, std::string_view subKey);                                             // RegDeleteKeyA
    LONG enumValue(HKEY key, DWORD index, RegistryValueRecord& value);                                // RegEnumValueA
    LONG enumKey(HKEY key, DWORD index, std::string& name);                                           // RegEnumKeyA

    // The access rights an open handle was granted; 0 for an unknown handle.
    REGSAM grantedAccess(HKEY key) const;
    std::size_t openHandleCount() const { return handles_.size(); }

    // What went wrong with a hive file, naming the file (and the line for a
    // file that does not parse); empty after a call that met no such fault.
    const std::string& lastError() const { return lastError_; }

    std::filesystem::path hiveFile(HKEY root) const;

private:
    struct FileStamp {
        bool present = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {};
        bool operator==(const FileStamp& other) const;
    };
    struct Hive {
        std::string rootName;
        std::filesystem::path file;
        std::unique_ptr<RegistryKey> tree; // null while the file does not parse
        std::string error;
        FileStamp stamp;
        bool loaded = false;
    };
    struct Target {
        std::size_t hive;
        std::vector<std::string> path;
        REGSAM access;
    };

    bool target(HKEY key, Target& out) const;
    Hive* refreshed(std::size_t hive);
    LONG modify(std::size_t hive, const std::function<LONG(RegistryKey&)>& change);
    HKEY addHandle(Target target);
    RegistryKey* keyOf(const Target& target, LONG& status);
    // The key of a handle that was granted `needed`; null with the status.
    const RegistryKey* readableKey(HKEY handle, REGSAM needed, LONG& status);

    std::filesystem::path root_;
    std::array<Hive, 2> hives_;
    std::map<HKEY, Target> handles_;
    HKEY nextHandle_ = 0x1000;
    std::string lastError_;
};

} // namespace vantrel::platform
