#include "archivers/host_program.h"

#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vantrel::archivers {

namespace {

[[noreturn]] void fail(std::string_view what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

platform::SpawnRequest requestFor(const HostRun& run)
{
    platform::SpawnRequest request;
    request.program = run.program;
    request.arguments = run.arguments;
    request.workingDirectory = run.workingDirectory;
    request.input = run.input >= 0 ? run.input : platform::SpawnRequest::kNull;
    // Names are UTF-8 on the drives. In another locale the host unzip turns
    // the names an archive marks as UTF-8 into #Uxxxx escapes, and the host
    // zip may add paths converted from what it takes for the local set.
    request.environment = {"LC_ALL=C.UTF-8"};
    return request;
}

} // namespace

AnonymousFile::AnonymousFile()
{
    // Without a name from the start, so that a run killed at any moment
    // leaves nothing behind; the name below is for file systems without it.
    fd_ = ::open(fs::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0)
        return;
    std::string pattern = (fs::temp_directory_path() / "vantrel-archiver-XXXXXX").string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        fail("cannot create a temporary file in " + fs::temp_directory_path().string());
    ::unlink(pattern.c_str());
}

AnonymousFile::~AnonymousFile() { ::close(fd_); }

void AnonymousFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write a temporary file");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void AnonymousFile::rewind()
{
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        fail("cannot rewind a temporary file");
}

std::string AnonymousFile::contents()
{
    rewind();
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail("cannot read a temporary file");
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    rewind();
    return text;
}

fs::path hostProgram(std::string_view name)
{
    if (auto found = platform::findOnPath(name))
        return *found;
    throw std::runtime_error("the host program " + std::string(name) + " is missing (Debian package "
                             + std::string(name) + ")");
}

int runHost(const HostRun& run)
{
    platform::SpawnRequest request = requestFor(run);
    request.output = platform::SpawnRequest::kInherit;
    request.error = platform::SpawnRequest::kInherit;
    return static_cast<int>(platform::runAndWait(request));
}

CapturedRun captureHost(const HostRun& run)
{
    AnonymousFile output;
    platform::SpawnRequest request = requestFor(run);
    request.output = output.descriptor();
    const int code = static_cast<int>(platform::runAndWait(request));
    return {code, output.contents()};
}

} // namespace vantrel::archivers
