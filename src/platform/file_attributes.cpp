/*
 * Maps DOS attributes onto a host file: read-only is the owner's write bit, and hidden, system and
 * archive are hex text in the user.DOSATTRIB extended attribute, with a dot name read as hidden
 * where the file system keeps no extended attributes. The descriptor and path forms share
 * parseXattr for reading. Writing follows one order: lift write permission, set or remove the
 * attribute, then apply the final mode. Any failure after the first chmod puts the old mode back
 * before throwing.
 */
#include "platform/file_attributes.h"

#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/mutations.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace vantrel::platform {

namespace {

constexpr const char* kXattrName = "user.DOSATTRIB";
// Only these three bits are stored in the attribute; read-only and directory come from the mode,
// so stored text never sets them.
constexpr unsigned kXattrBits = attributes::Hidden | attributes::System | attributes::Archive;

// ENOTSUP is what a file system without extended attributes returns; callers take it as no stored
// bits, not as a failure.
bool noXattrSupport(int error) { return error == ENOTSUP; }

[[noreturn]] void throwHostError(int error, const std::filesystem::path& path)
{
    throw DosError::fromHost(error, path.string());
}

// Parses "0x26" (with or without a trailing NUL). Anything else, such as the
// binary form of newer Samba releases, reads as no bits.
unsigned parseXattr(const char* data, std::size_t size)
{
    std::string_view text(data, size);
    // A trailing NUL may be stored with the text; stripping it lets "0x26\0" parse like "0x26".
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return 0;
    unsigned value = 0;
    const auto* first = text.data() + 2;
    const auto* last = text.data() + text.size();
    // Parsing stops at the first non-hex character, and end != last then rejects the whole text,
    // so "0x2g" gives 0.
    auto [end, ec] = std::from_chars(first, last, value, 16);
    if (ec != std::errc() || end != last)
        return 0;
    // Masking drops bits that are not kept here: "0x27" reads as 0x26 (Hidden, System, Archive),
    // without the stored read-only bit.
    return value & kXattrBits;
}

// The bits of a stat and of the attribute text together.
unsigned attributesFrom(const struct stat& st, ssize_t size, const char* text, int error, std::string_view name)
{
    unsigned result = attributes::Normal;
    if (S_ISDIR(st.st_mode))
        result |= attributes::Directory;
    if ((st.st_mode & S_IWUSR) == 0)
        result |= attributes::ReadOnly;
    // A negative size means the read failed; only the no-support case falls back to the dot rule,
    // so a dot file with no attribute (ENODATA) is not hidden.
    if (size >= 0)
        result |= parseXattr(text, static_cast<std::size_t>(size));
    else if (noXattrSupport(error) && !name.empty() && name[0] == '.')
        result |= attributes::Hidden;
    return result;
}

} // namespace

unsigned readDescriptorAttributes(int fd, std::string_view name, std::string_view shown)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw DosError::fromHost(errno, std::string(shown));
    std::array<char, 64> buffer {};
    ssize_t size = -1;
    int error = ENODATA;
    // Only plain files and folders are asked for the attribute; for anything else size stays -1
    // and error ENODATA, so only the mode bits count.
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        size = ::fgetxattr(fd, kXattrName, buffer.data(), buffer.size());
        if (size < 0 && errno == EBADF) // an O_PATH descriptor
            size = ::getxattr(descriptorPath(fd).c_str(), kXattrName, buffer.data(), buffer.size());
        error = size < 0 ? errno : 0;
        // ERANGE (text longer than the 64-byte buffer) and ENODATA read as no stored bits rather
        // than errors.
        if (size < 0 && !noXattrSupport(error) && error != ENODATA && error != ERANGE)
            throw DosError::fromHost(error, std::string(shown));
    }
    return attributesFrom(st, size, buffer.data(), error, name);
}

void writeDescriptorAttributes(int fd, unsigned attrs, std::string_view shown)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw DosError::fromHost(errno, std::string(shown));
    // Links, FIFOs and devices are refused with 75 before anything is changed.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw DosError(dos_errors::PathFileAccessError, std::string(shown) + " is no plain file");
    auto changeMode = [&](mode_t mode) { return mutations::changeMode(fd, mode) == 0 ? 0 : errno; };

    // Keeps the permission, setuid, setgid and sticky bits and drops the file type, so the value
    // can be passed back to chmod.
    const mode_t oldMode = st.st_mode & 07777;
    mode_t mode = oldMode;
    // Read-only clears every write bit, while clearing it adds back only the owner's: 0664 with
    // ReadOnly gives 0444, and 0444 without it gives 0644.
    if (attrs & attributes::ReadOnly)
        mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;

    // Only root may change a user.* attribute of a file without write
    // permission: the attribute is written while the file is writable.
    const mode_t writable = oldMode | S_IWUSR;
    if (writable != oldMode) {
        if (const int error = changeMode(writable))
            throw DosError::fromHost(error, std::string(shown));
    }
    // Puts the original mode back before throwing, so a failed write leaves the permissions as
    // they were found.
    auto failed = [&](int error) {
        changeMode(oldMode);
        throw DosError::fromHost(error, std::string(shown));
    };

    const unsigned bits = attrs & kXattrBits;
    int result = 0;
    // No stored bits means the attribute is removed rather than written as "0x0"; a file without
    // the attribute (ENODATA) is already in that state.
    if (bits == 0) {
        result = mutations::removeAttribute(fd, kXattrName);
        if (result != 0 && errno != ENODATA && !noXattrSupport(errno))
            failed(errno);
    } else {
        std::array<char, 16> text {};
        // Lowercase hex without a NUL: Hidden|System gives "0x6", length 3.
        const int length = std::snprintf(text.data(), text.size(), "0x%x", bits);
        result = mutations::setAttribute(fd, kXattrName, text.data(), static_cast<std::size_t>(length));
        // Without extended attribute support the error is ignored, so hidden, system and archive
        // are dropped without notice while the mode is still applied.
        if (result != 0 && !noXattrSupport(errno))
            failed(errno);
    }
    // The last chmod is skipped when the wanted mode equals the writable one already set.
    if (mode != writable) {
        if (const int error = changeMode(mode))
            failed(error);
    }
}

// The same reading as readDescriptorAttributes, but by path with stat, which follows a final link
// and reads the attribute of any file type.
unsigned readHostAttributes(const std::filesystem::path& hostPath)
{
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0)
        throwHostError(errno, hostPath);

    unsigned result = attributes::Normal;
    if (S_ISDIR(st.st_mode))
        result |= attributes::Directory;
    if ((st.st_mode & S_IWUSR) == 0)
        result |= attributes::ReadOnly;

    std::array<char, 64> buffer {};
    const ssize_t size = ::getxattr(hostPath.c_str(), kXattrName, buffer.data(), buffer.size());
    if (size >= 0) {
        result |= parseXattr(buffer.data(), static_cast<std::size_t>(size));
    } else if (noXattrSupport(errno)) {
        const std::string name = hostPath.filename().string();
        if (!name.empty() && name[0] == '.')
            result |= attributes::Hidden;
    } else if (errno != ENODATA && errno != ERANGE) {
        throwHostError(errno, hostPath);
    }
    return result;
}

// The path form of writeDescriptorAttributes, with the same order of mode and attribute steps, but
// through chmod and setxattr on the path, with no check of the file type.
void writeHostAttributes(const std::filesystem::path& hostPath, unsigned attrs)
{
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0)
        throwHostError(errno, hostPath);

    const mode_t oldMode = st.st_mode & 07777;
    mode_t mode = oldMode;
    if (attrs & attributes::ReadOnly)
        mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;

    // The kernel lets only root change a user.* attribute of a file without
    // write permission, so the attribute is written while the file is
    // writable: read-only is lifted first where it is set, and put on last.
    const mode_t writable = oldMode | S_IWUSR;
    if (writable != oldMode && ::chmod(hostPath.c_str(), writable) != 0)
        throwHostError(errno, hostPath);
    auto restoreOnFailure = [&](int error) {
        ::chmod(hostPath.c_str(), oldMode);
        throwHostError(error, hostPath);
    };

    const unsigned bits = attrs & kXattrBits;
    if (bits == 0) {
        if (::removexattr(hostPath.c_str(), kXattrName) != 0 && errno != ENODATA && !noXattrSupport(errno))
            restoreOnFailure(errno);
    } else {
        std::array<char, 16> text {};
        const int length = std::snprintf(text.data(), text.size(), "0x%x", bits);
        if (::setxattr(hostPath.c_str(), kXattrName, text.data(), static_cast<std::size_t>(length), 0) != 0
            && !noXattrSupport(errno))
            restoreOnFailure(errno);
    }
    if (mode != writable && ::chmod(hostPath.c_str(), mode) != 0)
        restoreOnFailure(errno);
}

} // namespace vantrel::platform
