/*
 * Tests whether a DOS path from outside input names a place on the machine's drives. isDrivePath
 * checks the form, the drive and that Machine::resolve accepts the path. staysOnItsDrive adds that
 * the resolved host place, canonicalised with links followed, lies within the canonical drive
 * folder.
 */
#include "platform/confinement.h"

#include "platform/dos_error.h"
#include "platform/machine.h"

#include <system_error>

namespace vantrel::platform {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `inner` is `outer` or lies below it; both already canonical.
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    auto i = inner.begin();
    // Every component of outer must match inner's in order, so /d/c contains /d/c/x but not /d/cx.
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue; // the empty name after a trailing separator
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

} // namespace

bool isDrivePath(const Machine& machine, std::string_view dosPath)
{
    if (dosPath.size() < 3 || !isLetter(dosPath[0]) || dosPath[1] != ':' || (dosPath[2] != '\\' && dosPath[2] != '/'))
        return false;
    for (const char c : dosPath) {
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    if (!machine.hasDrive(lower(dosPath[0])))
        return false;
    try {
        machine.resolve(dosPath);
    } catch (const DosError&) {
        return false;
    }
    return true;
}

bool staysOnItsDrive(const Machine& machine, std::string_view dosPath)
{
    if (!isDrivePath(machine, dosPath))
        return false;
    std::error_code error;
    // weakly_canonical resolves the part that exists and keeps the rest as written, so a file not
    // made yet can still be checked.
    const auto drive = std::filesystem::weakly_canonical(machine.driveFolder(lower(dosPath[0])), error);
    if (error)
        return false;
    std::filesystem::path place;
    try {
        place = machine.resolve(dosPath);
    } catch (const DosError&) {
        return false;
    }
    const auto resolved = std::filesystem::weakly_canonical(place, error);
    return !error && within(resolved, drive);
}

} // namespace vantrel::platform
