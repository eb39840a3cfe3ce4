/*
 * Parses and carries out `reg query`, `reg set` and `reg delete` against the registry of a
 * machine. runRegistryCommand checks the arguments in a fixed order: help, command, argument
 * count, key root, then type and data. Each failed check is a usage error with code 2, and none of
 * them opens the machine. Only after all checks pass does it call openMachine and build a Registry
 * on the returned root, then hand the parsed key to query, set or remove. Each of those opens a
 * handle, acts, closes it, and turns a failed status into one error line through statusText.
 */
#include "machine/machine_tool.h"

#include "machine/tool_output.h"
#include "platform/ansi_code_page.h"
#include "platform/case_fold.h"
#include "platform/regedit4.h"
#include "platform/registry.h"

#include <charconv>
#include <optional>

namespace fs = std::filesystem;
using namespace vantrel::platform;

namespace vantrel::tools {

namespace {

constexpr std::string_view kRegUsage
    = "vantrel-machine reg query KEY [VALUE] | set KEY VALUE TYPE DATA | delete KEY [VALUE]";
constexpr std::string_view kRegHelp = R"(vantrel-machine reg query KEY [VALUE]
       vantrel-machine reg set KEY VALUE TYPE DATA
       vantrel-machine reg delete KEY [VALUE]

KEY is a full key path that begins with HKEY_LOCAL_MACHINE (or HKLM) or
HKEY_CURRENT_USER (or HKCU), e.g.
  HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion

query   prints the key's values in regedit form, then its subkeys in [ ];
        with VALUE, only that value.
set     creates the key when it is missing and sets VALUE ("" names the
        default value). TYPE and DATA:
          REG_SZ, REG_EXPAND_SZ   a text; it is stored with its NUL
          REG_DWORD               a number, decimal or 0x hex
          REG_BINARY              bytes in hex, e.g. 01,02,ff
delete  deletes VALUE, or without it the key and everything below it.)";

// A parsed KEY. root is the predefined handle, rootName is its long spelling used in messages and
// output, and path is everything after the first backslash, empty when the key is the root itself.
struct KeyName {
    HKEY root = kNullKey;
    std::string rootName;
    std::string path;
};

// Compares the text before the first backslash with the long and short root names, ignoring case.
// For example, "hklm\Software\X" gives HKEY_LOCAL_MACHINE with path "Software\X", and "HKLM" alone
// gives an empty path. Any other root yields nullopt.
std::optional<KeyName> parseKey(std::string_view text)
{
    const auto sep = text.find('\\');
    const std::string_view first = text.substr(0, sep);
    KeyName key;
    if (equalsIgnoreCase(first, "HKEY_LOCAL_MACHINE") || equalsIgnoreCase(first, "HKLM")) {
        key.root = HKEY_LOCAL_MACHINE;
        key.rootName = "HKEY_LOCAL_MACHINE";
    } else if (equalsIgnoreCase(first, "HKEY_CURRENT_USER") || equalsIgnoreCase(first, "HKCU")) {
        key.root = HKEY_CURRENT_USER;
        key.rootName = "HKEY_CURRENT_USER";
    } else {
        return std::nullopt;
    }
    if (sep != std::string_view::npos)
        key.path = std::string(text.substr(sep + 1));
    return key;
}

// Rebuilds the name with the long root spelling, so "hkcu\A" is printed as HKEY_CURRENT_USER\A.
std::string fullName(const KeyName& key) { return key.path.empty() ? key.rootName : key.rootName + "\\" + key.path; }

// A message recorded by the Registry takes precedence over the status code. Otherwise three
// statuses get words, and any other status is shown by its number.
std::string statusText(LONG status, const Registry& registry)
{
    if (!registry.lastError().empty())
        return registry.lastError();
    switch (status) {
    case reg_status::FileNotFound: return "not found";
    case reg_status::AccessDenied: return "access denied";
    case reg_status::InvalidParameter: return "a name holds a character that the registry file cannot hold";
    default: return "registry status " + std::to_string(status);
    }
}

// Turns DATA into the stored bytes for TYPE. Text is converted from UTF-8 to the ANSI code page
// and given a NUL, a DWORD becomes four bytes, and any other type is read as hex byte pairs.
std::optional<std::vector<std::uint8_t>> parseData(DWORD type, const std::string& data)
{
    std::vector<std::uint8_t> bytes;
    if (type == reg_type::Sz || type == reg_type::ExpandSz) {
        const std::string ansi = utf8ToAnsi(data);
        bytes.assign(ansi.begin(), ansi.end());
        // The NUL is part of the stored bytes, so "ab" is written as three bytes.
        bytes.push_back(0);
        return bytes;
    }
    if (type == reg_type::Dword) {
        std::string_view text = data;
        int base = 10;
        if (text.starts_with("0x") || text.starts_with("0X")) {
            text.remove_prefix(2);
            base = 16;
        }
        std::int64_t number = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, base);
        // The whole text must be consumed, and the number must fit 32 bits either signed or
        // unsigned. "-1" passes and is stored as ff,ff,ff,ff after the cast. "0x" alone leaves the
        // text empty and is refused.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number < INT32_MIN
            || number > UINT32_MAX)
            return std::nullopt;
        const auto value = static_cast<std::uint32_t>(number);
        // Least significant byte first, so 0x01020304 is stored as 04,03,02,01.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return bytes;
    }
    // Commas and spaces only separate bytes, so "01,02,ff" and "0102ff" give the same three bytes.
    // An odd digit count is refused, while empty DATA gives an empty binary value.
    std::string digits;
    for (const char c : data) {
        if (c != ',' && c != ' ')
            digits += c;
    }
    if (digits.size() % 2 != 0)
        return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        // Each pair must be exactly two hex digits. "0g" stops after one digit, so end falls short
        // and the pair is refused.
        const auto [end, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
        if (ec != std::errc() || end != digits.data() + i + 2)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// Accepts the four names in any case, or the digits 1 to 4 exactly as typed. Any other TYPE is
// refused.
std::optional<DWORD> parseType(std::string_view text)
{
    if (equalsIgnoreCase(text, "REG_SZ") || text == "1")
        return reg_type::Sz;
    if (equalsIgnoreCase(text, "REG_EXPAND_SZ") || text == "2")
        return reg_type::ExpandSz;
    if (equalsIgnoreCase(text, "REG_BINARY") || text == "3")
        return reg_type::Binary;
    if (equalsIgnoreCase(text, "REG_DWORD") || text == "4")
        return reg_type::Dword;
    return std::nullopt;
}

// Opens the key for reading values and listing subkeys. With VALUE, it prints only the first value
// whose name matches. Without VALUE, it prints the key name, every value indented, then every
// subkey in brackets. Each enumeration stops at the first index whose status is not Success.
int query(Registry& registry, const KeyName& key, const std::vector<std::string>& args, std::ostream& out,
          std::ostream& err)
{
    HKEY handle = kNullKey;
    LONG status = registry.openKey(key.root, key.path, key_access::QueryValue | key_access::EnumerateSubKeys, handle);
    if (status != reg_status::Success)
        return fail(err, fullName(key) + ": " + statusText(status, registry));

    int result = kExitOk;
    if (args.size() == 3) {
        RegistryValueRecord value;
        bool found = false;
        // The value is found by enumeration rather than looked up by name, so the match ignores
        // case. A name that is never matched gives exit code 1.
        for (DWORD i = 0; registry.enumValue(handle, i, value) == reg_status::Success; ++i) {
            if (equalsIgnoreCase(value.name, args[2])) {
                out << ansiToUtf8(formatRegedit4Value(value)) << '\n';
                found = true;
                break;
            }
        }
        if (!found)
            result = fail(err, fullName(key) + ": no value \"" + args[2] + "\"");
    } else {
        out << fullName(key) << '\n';
        RegistryValueRecord value;
        for (DWORD i = 0; registry.enumValue(handle, i, value) == reg_status::Success; ++i)
            out << "    " << ansiToUtf8(formatRegedit4Value(value)) << '\n';
        std::string name;
        for (DWORD i = 0; registry.enumKey(handle, i, name) == reg_status::Success; ++i)
            out << "    [" << name << "]\n";
    }
    // The handle is closed whether or not the value was found. result carries a not-found failure
    // past the close.
    registry.closeKey(handle);
    return result;
}

// Creates the key, or opens it if it exists, then writes the value named by args[2]; an empty name
// is the default value. The handle is closed before the write status is checked, so it is released
// on both outcomes.
int set(Registry& registry, const KeyName& key, const std::vector<std::string>& args, DWORD type,
        const std::vector<std::uint8_t>& data, std::ostream& err)
{
    HKEY handle = kNullKey;
    LONG status = registry.createKey(key.root, key.path, 0x3F, handle);
    if (status != reg_status::Success)
        return fail(err, fullName(key) + ": " + statusText(status, registry));
    status = registry.setValue(handle, args[2], type, data.data(), static_cast<DWORD>(data.size()));
    registry.closeKey(handle);
    if (status != reg_status::Success)
        return fail(err, fullName(key) + ": cannot set \"" + args[2] + "\": " + statusText(status, registry));
    return kExitOk;
}

// With VALUE, opens the key for setting values and deletes only that value. Without VALUE,
// deleteKey removes the key and what lies below it. The error line names the value when one was
// given.
int remove(Registry& registry, const KeyName& key, const std::vector<std::string>& args, std::ostream& err)
{
    LONG status = reg_status::Success;
    if (args.size() == 3) {
        HKEY handle = kNullKey;
        status = registry.openKey(key.root, key.path, key_access::SetValue, handle);
        if (status == reg_status::Success) {
            status = registry.deleteValue(handle, args[2]);
            registry.closeKey(handle);
        }
    } else {
        status = registry.deleteKey(key.root, key.path);
    }
    if (status != reg_status::Success)
        return fail(err, fullName(key) + (args.size() == 3 ? " \"" + args[2] + "\"" : std::string()) + ": "
                             + statusText(status, registry));
    return kExitOk;
}

} // namespace

int runRegistryCommand(const std::vector<std::string>& args, const MachineOpener& openMachine, std::ostream& out,
                       std::ostream& err)
{
    if (args.empty())
        return usageError(err, kRegUsage, "a reg command is missing");
    // --help or -h as the command or as the second argument prints the long help and succeeds, for
    // example "reg set --help".
    if (wantsHelp(args[0]) || (args.size() > 1 && wantsHelp(args[1]))) {
        out << "usage: " << kRegHelp << '\n';
        return kExitOk;
    }
    const std::string& command = args[0];
    // The counts include the command word: "query KEY VALUE" is three arguments and "set KEY VALUE
    // TYPE DATA" is five.
    const bool knownArity = (command == "query" && (args.size() == 2 || args.size() == 3))
                         || (command == "set" && args.size() == 5)
                         || (command == "delete" && (args.size() == 2 || args.size() == 3));
    // The command is checked before knownArity is used, so an unknown command is reported as
    // unknown rather than as a wrong count.
    if (command != "query" && command != "set" && command != "delete")
        return usageError(err, kRegUsage, "unknown reg command: " + command);
    if (!knownArity)
        return usageError(err, kRegUsage, "wrong number of arguments for reg " + command);
    const auto key = parseKey(args[1]);
    if (!key)
        return usageError(err, kRegUsage, "KEY must begin with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER: " + args[1]);

    std::optional<DWORD> type;
    std::optional<std::vector<std::uint8_t>> data;
    if (command == "set") {
        type = parseType(args[3]);
        if (!type)
            return usageError(err, kRegUsage,
                              "unknown type " + args[3] + " (REG_SZ, REG_DWORD, REG_EXPAND_SZ, REG_BINARY)");
        // DATA is parsed before the machine is opened, so data that does not match TYPE is a usage
        // error (2) and never reaches the registry.
        data = parseData(*type, args[4]);
        if (!data)
            return usageError(err, kRegUsage, "the data does not fit type " + args[3] + ": " + args[4]);
    }
    // A bare root such as "HKLM" cannot be deleted, but a value directly under a root ("delete
    // HKLM NAME") still passes.
    if (command == "delete" && args.size() == 2 && key->path.empty())
        return usageError(err, kRegUsage, "a whole root cannot be deleted");

    // The opener reports its own failure, so only the exit code is returned here.
    const auto root = openMachine();
    if (!root)
        return kExitError;
    Registry registry(*root);
    if (command == "query")
        return query(registry, *key, args, out, err);
    if (command == "set")
        return set(registry, *key, args, *type, *data, err);
    return remove(registry, *key, args, err);
}

} // namespace vantrel::tools
