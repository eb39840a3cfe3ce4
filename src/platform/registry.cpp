/*
 * Implements the Registry class over two REGEDIT4 hive files in the machine folder. Each handle
 * maps to a Target, which holds a hive index, a key path and the granted access; the two
 * predefined roots resolve without a table entry. Reads go through refreshed, which reparses a
 * hive only when its file's stamp has changed, and through keyOf, which finds the key by path in
 * that tree. Changes go through modify, which takes the folder lock, refreshes, applies a callback
 * to the tree and rewrites the whole file, then records the new stamp so that the next read does
 * not reparse its own write. Because handles hold paths rather than pointers, they keep working
 * across reloads and report KeyDeleted once their key is gone.
 */
#include "platform/registry.h"

#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/mutations.h"
#include "platform/regedit4.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vantrel::platform {

namespace {

// A registry file of a Windows 95 machine is a few megabytes at most; one
// much larger is damage, not something to read into memory.
constexpr std::size_t kRegistryFileLimit = 64u << 20;

// The registry file's text: a plain file in the machine folder, never a link
// or a FIFO in its place.
std::string readRegistryFile(const std::filesystem::path& file)
{
    const UniqueFd folder(::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        throw DosError::fromHost(errno, file.string());
    // O_NONBLOCK keeps the open from waiting on a FIFO that stands in the file's place; the fstat
    // check below then rejects anything that is not a regular file.
    const UniqueFd fd(openEntry(folder.get(), file.filename().string(), O_RDONLY | O_NONBLOCK));
    if (!fd) {
        // A file removed between the stat in refreshed and this open ends up here as FileNotFound;
        // other failures are mapped from errno.
        if (errno == ENOENT)
            throw DosError(dos_errors::FileNotFound, file.string(), errno);
        throw DosError::fromHost(errno, file.string());
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw DosError(dos_errors::PathFileAccessError, file.string() + " is no plain file");
    ::fcntl(fd.get(), F_SETFL, O_RDONLY);
    // The F_SETFL call above clears O_NONBLOCK before the read, and readWhole is capped at
    // kRegistryFileLimit.
    return readWhole(fd.get(), kRegistryFileLimit, file.string());
}


// Indexes into hives_; the constructor fixes which file each index refers to.
constexpr std::size_t kLocalMachine = 0;
constexpr std::size_t kCurrentUser = 1;

// Tests each byte as unsigned, so only bytes below 0x20 count and ANSI bytes above 0x7f pass.
bool hasControlCharacter(std::string_view name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20)
            return true;
    }
    return false;
}

// A key name is rejected only for control characters.
bool validKeyName(std::string_view name) { return !hasControlCharacter(name); }

// Holds the machine root's lock while a hive is changed, so that two
// programs never write a hive from two different readings of it.
class RootLock {
public:
    // Takes flock on the machine folder's descriptor and retries when a signal interrupts the
    // wait. The lock is advisory, so it only orders programs that also take it.
    explicit RootLock(const fs::path& root)
        : fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
        }
    }
    // Closing the descriptor releases the flock.
    ~RootLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RootLock(const RootLock&) = delete;
    RootLock& operator=(const RootLock&) = delete;

private:
    int fd_;
};

} // namespace

// Device and inode change when a file is renamed over, so a rewrite by another program is noticed
// even when its size and time match. The present flag makes two missing-file stamps compare equal.
bool Registry::FileStamp::operator==(const FileStamp& other) const
{
    return present == other.present && device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

Registry::Registry(fs::path machineRoot)
    : root_(std::move(machineRoot))
{
    hives_[kLocalMachine].rootName = "HKEY_LOCAL_MACHINE";
    hives_[kLocalMachine].file = root_ / "hklm.reg";
    hives_[kCurrentUser].rootName = "HKEY_CURRENT_USER";
    hives_[kCurrentUser].file = root_ / "hkcu.reg";
}

Registry::~Registry() = default;

// Any key other than HKEY_CURRENT_USER, including an opened handle, maps to the local machine
// file.
fs::path Registry::hiveFile(HKEY root) const
{
    return root == HKEY_CURRENT_USER ? hives_[kCurrentUser].file : hives_[kLocalMachine].file;
}

// The predefined roots give the top of their hive with full access and are never stored in
// handles_; every other handle is copied out of the table.
bool Registry::target(HKEY key, Target& out) const
{
    if (key == HKEY_LOCAL_MACHINE) {
        out = {kLocalMachine, {}, key_access::AllAccess};
        return true;
    }
    if (key == HKEY_CURRENT_USER) {
        out = {kCurrentUser, {}, key_access::AllAccess};
        return true;
    }
    const auto it = handles_.find(key);
    if (it == handles_.end())
        return false;
    out = it->second;
    return true;
}

// Returns the hive, reparsed when its file's stamp differs from the one last read. A missing file
// gives an empty tree named after the root, so reads find nothing and the first change creates the
// file. A file that fails to parse leaves the tree null and keeps the error; because the stamp is
// still stored, the broken file is not read again until it changes.
Registry::Hive* Registry::refreshed(std::size_t index)
{
    Hive& hive = hives_[index];
    FileStamp stamp;
    struct stat st {};
    if (::stat(hive.file.c_str(), &st) == 0) {
        stamp = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    if (hive.loaded && stamp == hive.stamp)
        return &hive;

    hive.loaded = true;
    hive.stamp = stamp;
    hive.error.clear();
    hive.tree.reset();
    if (!stamp.present) {
        hive.tree = std::make_unique<RegistryKey>(hive.rootName);
        return &hive;
    }
    try {
        hive.tree = parseRegedit4(readRegistryFile(hive.file), hive.rootName);
    } catch (const Regedit4Error& e) {
        hive.error = hive.file.string() + " " + e.what();
    } catch (const DosError& e) {
        hive.error = hive.file.string() + ": cannot be read (" + e.what() + ")";
    }
    return &hive;
}

RegistryKey* Registry::keyOf(const Target& t, LONG& status)
{
    Hive* hive = refreshed(t.hive);
    // A hive without a tree fails every call and copies its stored message into lastError_.
    if (!hive->tree) {
        lastError_ = hive->error;
        status = reg_status::BadDatabase;
        return nullptr;
    }
    lastError_.clear();
    RegistryKey* key = hive->tree->find(t.path);
    // A path that is no longer in the tree means the handle's key was deleted.
    status = key ? reg_status::Success : reg_status::KeyDeleted;
    return key;
}

// Applies change to the freshly read tree while holding the root lock, then writes the whole hive
// back. When change returns anything but Success, nothing is written.
LONG Registry::modify(std::size_t index, const std::function<LONG(RegistryKey&)>& change)
{
    RootLock lock(root_);
    Hive* hive = refreshed(index);
    if (!hive->tree) {
        lastError_ = hive->error;
        return reg_status::BadDatabase;
    }
    lastError_.clear();
    const LONG status = change(*hive->tree);
    if (status != reg_status::Success)
        return status;
    try {
        struct stat st {};
        // An existing file keeps its permission bits; a new file gets newFileMode().
        const mode_t mode = ::stat(hive->file.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode();
        const UniqueFd folder(::open(hive->file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder)
            throw DosError::fromHost(errno, hive->file.parent_path().string());
        NewFile file(folder.get(), hive->file.filename().string(), hive->file.string(), mode);
        file.write(formatRegedit4(*hive->tree));
        // Sets the mode explicitly on the new file's descriptor before it is committed.
        if (mutations::changeMode(file.descriptor(), mode) != 0)
            throw DosError::fromHost(errno, hive->file.string());
        file.commit(true);
    } catch (const DosError& e) {
        lastError_ = hive->file.string() + ": cannot be written (" + e.what() + ")";
        hive->loaded = false; // drop the change that did not reach the file
        return reg_status::CantWrite;
    }
    // Records the stamp of the file just written so that the next refreshed keeps this tree. If
    // the stat fails, loaded is cleared and the next call rereads the file.
    struct stat written {};
    if (::stat(hive->file.c_str(), &written) == 0)
        hive->stamp = {true, written.st_dev, written.st_ino, written.st_size, written.st_mtim};
    else
        hive->loaded = false;
    return reg_status::Success;
}

// Handles count up from 0x1000 in steps of 4 and are never reused within one Registry.
HKEY Registry::addHandle(Target t)
{
    const HKEY handle = nextHandle_;
    nextHandle_ += 4;
    handles_.emplace(handle, std::move(t));
    return handle;
}

// The new handle's path is the parent's path plus the split subKey. The key must already exist;
// access is stored for later calls, not checked here.
LONG Registry::openKey(HKEY parent, std::string_view subKey, REGSAM access, HKEY& result)
{
    result = kNullKey;
    Target t;
    if (!target(parent, t))
        return reg_status::InvalidHandle;
    for (auto& part : splitKeyPath(subKey))
        t.path.push_back(std::move(part));
    LONG status = reg_status::Success;
    RegistryKey* key = keyOf(t, status);
    // A missing key is reported as FileNotFound; KeyDeleted is kept only for an empty path, which
    // names the parent itself.
    if (status == reg_status::KeyDeleted)
        return t.path.empty() ? reg_status::KeyDeleted : reg_status::FileNotFound;
    if (key == nullptr)
        return status;
    t.access = access;
    result = addHandle(std::move(t));
    return reg_status::Success;
}

// Checks the names first, then that the parent still exists, so a handle to a deleted key returns
// KeyDeleted instead of recreating it. An existing key is opened with no access check, while
// creating one needs CreateSubKey on the parent handle.
LONG Registry::createKey(HKEY parent, std::string_view subKey, REGSAM access, HKEY& result, DWORD* disposition)
{
    result = kNullKey;
    Target t;
    if (!target(parent, t))
        return reg_status::InvalidHandle;
    const auto parts = splitKeyPath(subKey);
    for (const auto& part : parts) {
        if (!validKeyName(part))
            return reg_status::InvalidParameter;
    }
    LONG status = reg_status::Success;
    if (keyOf(t, status) == nullptr)
        return status;
    Target created = t;
    created.path.insert(created.path.end(), parts.begin(), parts.end());
    created.access = access;

    if (keyOf(created, status) != nullptr) {
        if (disposition)
            *disposition = kOpenedExistingKey;
    } else {
        if (status != reg_status::KeyDeleted)
            return status;
        if ((t.access & key_access::CreateSubKey) == 0)
            return reg_status::AccessDenied;
        // The lambda finds the parent again in the tree read under the lock, because the file may
        // have changed since the check above, then descends through subkey for each part.
        status = modify(t.hive, [&](RegistryKey& root) {
            RegistryKey* key = root.find(t.path);
            if (key == nullptr)
                return reg_status::KeyDeleted;
            for (const auto& part : parts)
                key = &key->subkey(part);
            return reg_status::Success;
        });
        if (status != reg_status::Success)
            return status;
        if (disposition)
            *disposition = kCreatedNewKey;
    }
    result = addHandle(std::move(created));
    return reg_status::Success;
}

// The predefined roots were never added, so closing them always succeeds; any other handle that is
// unknown or already closed gives InvalidHandle.
LONG Registry::closeKey(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER)
        return reg_status::Success;
    return handles_.erase(key) == 1 ? reg_status::Success : reg_status::InvalidHandle;
}

const RegistryKey* Registry::readableKey(HKEY handle, REGSAM needed, LONG& status)
{
    Target t;
    if (!target(handle, t)) {
        status = reg_status::InvalidHandle;
        return nullptr;
    }
    // Access is checked before the hive is read, so a denied call neither reparses the file nor
    // changes lastError_.
    if ((t.access & needed) == 0) {
        status = reg_status::AccessDenied;
        return nullptr;
    }
    return keyOf(t, status);
}

// With data null, only the type and size are returned. When *size is too small, it is set to the
// needed size, MoreData is returned and nothing is copied: a 4-byte dword with *size 2 gives
// MoreData and *size 4.
LONG Registry::queryValue(HKEY handle, std::string_view name, DWORD* type, std::uint8_t* data, DWORD* size)
{
    LONG status = reg_status::Success;
    const RegistryKey* key = readableKey(handle, key_access::QueryValue, status);
    if (key == nullptr)
        return status;
    const RegistryValueRecord* value = key->findValue(name);
    if (value == nullptr)
        return reg_status::FileNotFound;
    if (data != nullptr && size == nullptr)
        return reg_status::InvalidParameter;
    if (type != nullptr)
        *type = value->type;
    const auto needed = static_cast<DWORD>(value->data.size());
    if (data != nullptr) {
        if (*size < needed) {
            *size = needed;
            return reg_status::MoreData;
        }
        std::memcpy(data, value->data.data(), needed);
    }
    if (size != nullptr)
        *size = needed;
    return reg_status::Success;
}

// Null data with size 0 stores an empty value, while null data with a positive size is refused.
// The bytes are copied before modify, and the type is stored as given.
LONG Registry::setValue(HKEY handle, std::string_view name, DWORD type, const std::uint8_t* data, DWORD size)
{
    Target t;
    if (!target(handle, t))
        return reg_status::InvalidHandle;
    if ((t.access & key_access::SetValue) == 0)
        return reg_status::AccessDenied;
    if (hasControlCharacter(name) || (data == nullptr && size > 0))
        return reg_status::InvalidParameter;
    RegistryValueRecord value {std::string(name), type, {}};
    if (size > 0)
        value.data.assign(data, data + size);
    return modify(t.hive, [&](RegistryKey& root) {
        RegistryKey* key = root.find(t.path);
        if (key == nullptr)
            return reg_status::KeyDeleted;
        key->setValue(std::move(value));
        return reg_status::Success;
    });
}

LONG Registry::deleteValue(HKEY handle, std::string_view name)
{
    Target t;
    if (!target(handle, t))
        return reg_status::InvalidHandle;
    if ((t.access & key_access::SetValue) == 0)
        return reg_status::AccessDenied;
    return modify(t.hive, [&](RegistryKey& root) {
        RegistryKey* key = root.find(t.path);
        if (key == nullptr)
            return reg_status::KeyDeleted;
        return key->removeValue(name) ? reg_status::Success : reg_status::FileNotFound;
    });
}

// Splits off the last part and removes it from the key named by the rest; an empty subKey is
// refused, so a handle never deletes its own key. A missing intermediate key gives FileNotFound.
LONG Registry::deleteKey(HKEY parent, std::string_view subKey)
{
    Target t;
    if (!target(parent, t))
        return reg_status::InvalidHandle;
    auto parts = splitKeyPath(subKey);
    if (parts.empty())
        return reg_status::AccessDenied; // a key cannot delete itself
    const std::string last = parts.back();
    parts.pop_back();
    return modify(t.hive, [&](RegistryKey& root) {
        std::vector<std::string> path = t.path;
        path.insert(path.end(), parts.begin(), parts.end());
        RegistryKey* key = root.find(path);
        if (key == nullptr)
            return reg_status::FileNotFound;
        return key->removeSubkey(last) ? reg_status::Success : reg_status::FileNotFound;
    });
}

// The index counts through the values in stored order. Because each call may reload the hive, a
// change by another program between calls can shift which value an index names.
LONG Registry::enumValue(HKEY handle, DWORD index, RegistryValueRecord& out)
{
    LONG status = reg_status::Success;
    const RegistryKey* key = readableKey(handle, key_access::QueryValue, status);
    if (key == nullptr)
        return status;
    if (index >= key->values().size())
        return reg_status::NoMoreItems;
    out = key->values()[index];
    return reg_status::Success;
}

// Needs EnumerateSubKeys and returns only the subkey's name.
LONG Registry::enumKey(HKEY handle, DWORD index, std::string& name)
{
    LONG status = reg_status::Success;
    const RegistryKey* key = readableKey(handle, key_access::EnumerateSubKeys, status);
    if (key == nullptr)
        return status;
    if (index >= key->subkeys().size())
        return reg_status::NoMoreItems;
    name = key->subkeys()[index]->name();
    return reg_status::Success;
}

// The predefined roots report full access.
REGSAM Registry::grantedAccess(HKEY key) const
{
    Target t;
    return target(key, t) ? t.access : 0;
}

} // namespace vantrel::platform
