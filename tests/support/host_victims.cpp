/*
 * Builds a fixed set of host files and a zip archive holding a secret, records each entry's state,
 * and later compares against that record to list what was deleted, changed or created.
 * archivesHoldingTheSecret scans zip archives for the secret text. ExchangeRacer runs a thread
 * that keeps swapping two folder entries until it is stopped.
 */
#include "support/host_victims.h"

#include "kit/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;

namespace vantrel::testing {

namespace {

// Uses lstat so a link is described, not followed: it returns at once with its target text. A
// missing entry is "gone", and a regular file adds its full bytes, so any change of mode, size,
// content or user.DOSATTRIB alters the string.
std::string describe(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "gone";
    std::string text = "mode " + std::to_string(st.st_mode) + " size " + std::to_string(st.st_size);
    if (S_ISLNK(st.st_mode))
        return text + " link " + fs::read_symlink(path).string();
    char attribute[64] = {};
    const ssize_t size = ::lgetxattr(path.c_str(), "user.DOSATTRIB", attribute, sizeof attribute);
    if (size > 0)
        text += " dosattrib " + std::string(attribute, static_cast<std::size_t>(size));
    if (S_ISREG(st.st_mode)) {
        // Read-only victims are read as root or through their owner's read
        // permission, which every victim keeps.
        text += " bytes " + readBytes(path);
    }
    return text;
}

} // namespace

HostVictims::HostVictims(fs::path folder)
    : folder_(std::move(folder))
{
    fs::create_directories(subfolder());
    const std::string content = std::string(kSecret) + "\r\n";
    writeBytes(file(), content);
    // Written before its mode drops to 0444 below, which would refuse the write.
    writeBytes(readOnlyFile(), content);
    writeBytes(subfolder() / "letter.txt", content);
    ::setxattr(readOnlyFile().c_str(), "user.DOSATTRIB", "0x6", 3, 0);
    ::chmod(readOnlyFile().c_str(), 0444);
    {
        TempDir staged;
        for (const char* name : {"autoexec.bat", "config.sys", "win.ini", "system.ini"})
            writeBytes(staged.path() / name, content);
        // ZIP_EXCL makes the open fail if the archive already exists. libzip reads the staged
        // files only at zip_close, so the TempDir block must last until after it.
        zip_t* zip = zip_open(archive().c_str(), ZIP_CREATE | ZIP_EXCL, nullptr);
        for (const char* name : {"autoexec.bat", "config.sys", "win.ini", "system.ini"}) {
            zip_source_t* source = zip_source_file(zip, (staged.path() / name).c_str(), 0, -1);
            // Each entry is stored as temp/vantrel/ plus the lower-case name.
            zip_file_add(zip, (std::string("temp/vantrel/") + name).c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        zip_close(zip);
    }
    // Taken last, so the baseline already holds the archive and the mode and attribute set above.
    before_ = snapshot();
}

std::map<std::string, std::string> HostVictims::snapshot() const
{
    std::map<std::string, std::string> entries;
    // The folder itself is keyed ".", so a change to its own mode shows. The iterator does not
    // follow directory links, so a link made inside is recorded as a link.
    entries["."] = describe(folder_);
    for (auto it = fs::recursive_directory_iterator(folder_); it != fs::recursive_directory_iterator(); ++it)
        entries[fs::relative(it->path(), folder_).string()] = describe(it->path());
    return entries;
}

std::vector<std::string> HostVictims::changes() const
{
    std::vector<std::string> lines;
    const auto now = snapshot();
    // A key gone from now is reported deleted, a differing description changed with both texts,
    // and a key only in now created.
    for (const auto& [name, was] : before_) {
        const auto it = now.find(name);
        if (it == now.end())
            lines.push_back("deleted: " + name);
        else if (it->second != was)
            lines.push_back("changed: " + name + " (" + was + " -> " + it->second + ")");
    }
    for (const auto& [name, is] : now) {
        if (!before_.contains(name))
            lines.push_back("created: " + name);
    }
    return lines;
}

std::vector<std::string> archivesHoldingTheSecret(const fs::path& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    // The error_code form gives an empty list, not an exception, when the folder cannot be read.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        // A link in the folder is the attack itself, not what was written.
        if (entry.is_symlink() || !entry.is_regular_file() || entry.path().extension() != ".vtz")
            continue;
        int code = 0;
        zip_t* archive = zip_open(entry.path().c_str(), ZIP_RDONLY, &code);
        if (archive == nullptr)
            continue;
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            if (file == nullptr)
                continue;
            std::string bytes;
            char buffer[8192];
            for (zip_int64_t got; (got = zip_fread(file, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<std::size_t>(got));
            zip_fclose(file);
            if (bytes.find(HostVictims::kSecret) != std::string::npos)
                found.push_back(entry.path().filename().string() + ": "
                                + zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
        }
        // Closes the archive without writing anything back.
        zip_discard(archive);
    }
    return found;
}

ExchangeRacer::ExchangeRacer(fs::path first, fs::path second)
    : first_(std::move(first))
    , second_(std::move(second))
{
    thread_ = std::thread([this] {
        // Each successful exchange is counted; failed ones are simply retried.
        while (running_) {
            if (::renameat2(AT_FDCWD, first_.c_str(), AT_FDCWD, second_.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps_;
        }
    });
}

ExchangeRacer::~ExchangeRacer() { stop(); }

void ExchangeRacer::stop()
{
    if (!thread_.joinable())
        return;
    running_ = false;
    thread_.join();
    // An odd count leaves the entries exchanged, so one more exchange puts them back. A second
    // stop, such as the destructor's, returns early because the thread is no longer joinable.
    if (swaps_ % 2 != 0)
        ::renameat2(AT_FDCWD, first_.c_str(), AT_FDCWD, second_.c_str(), RENAME_EXCHANGE);
}

} // namespace vantrel::testing
