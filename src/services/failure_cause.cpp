/*
 * Turns a host error into the words a failure message shows, and asks a folder's file system why a
 * program without a window could not write there.
 */
#include "services/failure_cause.h"

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vantrel::services {

std::string causeWords(const platform::DosError& error)
{
    std::string words = error.cause();
    // The host's own words come first; the error's description is used only when the host gave
    // none.
    return words.empty() ? std::string(error.description()) : words;
}

std::string causeLine(const platform::DosError& error)
{
    const std::string words = causeWords(error);
    return error.detail().empty() ? words : error.detail() + ": " + words;
}

std::string folderWriteCause(const std::string& shown, const std::filesystem::path& folder)
{
    const auto cause = [&](int error) { return causeLine(platform::DosError::fromHost(error, shown)); };
    struct statvfs fileSystem {};
    // The checks run in order: statvfs failing, a read-only mount, no write permission for this
    // user, then fewer than 16 free blocks. The first that hits gives the cause.
    if (::statvfs(folder.c_str(), &fileSystem) != 0)
        return cause(errno);
    if ((fileSystem.f_flag & ST_RDONLY) != 0)
        return cause(EROFS);
    if (::access(folder.c_str(), W_OK) != 0)
        return cause(errno);
    // A few blocks to spare are as good as none: what was written did not fit.
    constexpr unsigned long kFewBlocks = 16;
    if (fileSystem.f_bavail < kFewBlocks)
        return cause(ENOSPC);
    return {};
}

} // namespace vantrel::services
