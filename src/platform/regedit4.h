#pragma once

#include "platform/registry_tree.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::platform {

// A hive file that does not parse: the line (counting from 1) and what is
// wrong there.
class Regedit4Error : public std::runtime_error {
public:
    Regedit4Error(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message)
        , line_(line)
    {
    }
    int line() const { return line_; }

private:
    int line_;
};

// Reads the Windows 95 regedit export format (REGEDIT4, ANSI, CR LF or LF)
// holding keys of one root, such as HKEY_LOCAL_MACHINE. Throws Regedit4Error.
std::unique_ptr<RegistryKey> parseRegedit4(std::string_view ansiText, std::string_view rootName);

// Writes a hive in the same format, every key a section in stored order. A
// text value is written as "text" only when its bytes are one string and one
// NUL; other bytes go out as hex(1) so that they read back exactly.
std::string formatRegedit4(const RegistryKey& root);

// One value line of that format ("Name"="text", dword:..., hex(N):...),
// in ANSI, without its line end.
std::string formatRegedit4Value(const RegistryValueRecord& value);

} // namespace vantrel::platform
