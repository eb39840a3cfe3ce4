#include "drive_check.h"
#include "fuzz_entries.h"
#include "platform/command_line.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/machine.h"
#include "platform/regedit4.h"
#include "require.h"
#include "scratch_machine.h"

#include <algorithm>

namespace vantrel::fuzz {

using platform::DosError;
namespace dos_errors = platform::dos_errors;

namespace {

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";

int lineCount(std::string_view text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

void requireSameKey(const platform::RegistryKey& a, const platform::RegistryKey& b, const std::string& path)
{
    require(a.name() == b.name(), "key " + path + " keeps its name");
    require(a.values().size() == b.values().size(), "key " + path + " keeps its values");
    for (std::size_t i = 0; i < a.values().size(); ++i) {
        const auto& x = a.values()[i];
        const auto& y = b.values()[i];
        require(x.name == y.name && x.type == y.type && x.data == y.data,
                "value \"" + x.name + "\" of " + path + " reads back with its type and bytes");
    }
    require(a.subkeys().size() == b.subkeys().size(), "key " + path + " keeps its subkeys");
    for (std::size_t i = 0; i < a.subkeys().size(); ++i)
        requireSameKey(*a.subkeys()[i], *b.subkeys()[i], path + "\\" + a.subkeys()[i]->name());
}

bool isExpectedPathError(const DosError& e)
{
    return e.number() == dos_errors::BadFileName || e.number() == dos_errors::DeviceUnavailable
        || e.number() == dos_errors::PathNotFound;
}

} // namespace

void regedit4(std::string_view input)
{
    std::unique_ptr<platform::RegistryKey> hive;
    try {
        hive = platform::parseRegedit4(input, kRoot);
    } catch (const platform::Regedit4Error& e) {
        require(e.line() >= 1 && e.line() <= lineCount(input),
                std::string("the fault names a line of the file: ") + e.what());
        return;
    }
    // A registry change writes the whole hive: what was read must come back
    // exactly, or the next change would alter values nobody touched.
    const std::string written = platform::formatRegedit4(*hive);
    std::unique_ptr<platform::RegistryKey> again;
    try {
        again = platform::parseRegedit4(written, kRoot);
    } catch (const platform::Regedit4Error& e) {
        throw InvariantBroken(std::string("a written hive does not read back: ") + e.what() + "\n" + written);
    }
    requireSameKey(*hive, *again, std::string(kRoot));
    require(platform::formatRegedit4(*again) == written, "a hive read back is written the same");
}

void commandLine(std::string_view input)
{
    // A line splits into arguments that join into a line splitting the same.
    try {
        const auto arguments = platform::splitCommandLine(input);
        const std::string joined = platform::joinCommandLine(arguments);
        require(platform::splitCommandLine(joined) == arguments, "the joined line splits the same: " + joined);
    } catch (const DosError& e) {
        require(e.number() == dos_errors::InvalidProcedureCall, "an open quote fails with 5");
    }

    // Arguments (NUL between them) join into a line that splits back into
    // them; a program name holds no quote, as no file name does.
    std::vector<std::string> arguments;
    for (const auto part : split(input, '\0'))
        arguments.emplace_back(part);
    std::erase(arguments.front(), '"');
    const std::string joined = platform::joinCommandLine(arguments);
    require(platform::splitCommandLine(joined) == arguments, "the arguments come back from: " + joined);
}

void dosPath(std::string_view input)
{
    platform::Machine machine(ScratchMachine::instance().root());
    auto lines = split(input, '\n');
    const std::string_view last = lines.back();
    lines.pop_back();
    // Host paths are taken as they are, so only DOS paths are followed.
    for (const auto line : lines) {
        if (line.starts_with('/'))
            continue;
        try {
            machine.changeDirectory(line);
            machine.changeDrive(line);
        } catch (const DosError& e) {
            require(isExpectedPathError(e),
                    "a bad directory fails with 64, 68 or 76, not " + std::to_string(e.number()));
        }
        requireOnDrive(machine, driveOf(machine, ""), machine.currentHostDirectory());
    }
    // Confinement: a host path is never a drive path; a path that stays on
    // its drive is one; and on the scratch machine, which holds no link
    // leading out, every drive path stays on its drive and resolves there.
    const bool drivePath = platform::isDrivePath(machine, last);
    const bool staysOnDrive = platform::staysOnItsDrive(machine, last);
    require(!last.starts_with('/') || !drivePath, std::string(last) + " is a host path taken for a drive path");
    require(!staysOnDrive || drivePath, std::string(last) + " stays on a drive without being a drive path");
    require(drivePath == staysOnDrive, std::string(last) + " leaves its drive on a machine without links");
    if (drivePath)
        requireOnDrive(machine, driveOf(machine, last), machine.resolve(last));
    if (last.starts_with('/'))
        return;

    std::filesystem::path host;
    try {
        host = machine.resolve(last);
    } catch (const DosError& e) {
        require(isExpectedPathError(e), "a bad path fails with 64 or 68, not " + std::to_string(e.number()));
        return;
    }
    const char drive = driveOf(machine, last);
    requireOnDrive(machine, drive, host);
    // Its DOS form names the same file again.
    const std::string dos = machine.toDosPath(host);
    require(machine.resolve(dos) == host, host.string() + " is " + dos + ", which names it again");

    // What exists is found whatever the letter case (the scratch machine
    // holds no two names that differ in case only).
    std::error_code ec;
    if (std::filesystem::symlink_status(host, ec).type() != std::filesystem::file_type::not_found && !ec) {
        std::string swapped(last);
        for (char& c : swapped) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        require(machine.resolve(swapped) == host, swapped + " names " + host.string() + " too");
    }
}

} // namespace vantrel::fuzz
