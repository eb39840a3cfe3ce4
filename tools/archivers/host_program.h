#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::archivers {

// A temporary file without a name: it is gone once its descriptor is closed,
// whatever happens to the program. It carries the name list to the host zip
// and takes the output of the host unzip's listing.
class AnonymousFile {
public:
    AnonymousFile();
    ~AnonymousFile();
    AnonymousFile(const AnonymousFile&) = delete;
    AnonymousFile& operator=(const AnonymousFile&) = delete;

    int descriptor() const { return fd_; }
    void write(std::string_view bytes);
    // Everything in the file, read from the start; leaves it at the start too.
    std::string contents();
    void rewind();

private:
    int fd_ = -1;
};

// The host program `name` on PATH ("zip" -> /usr/bin/zip). Throws
// std::runtime_error naming the missing Debian package.
std::filesystem::path hostProgram(std::string_view name);

struct HostRun {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path workingDirectory; // empty: this program's
    int input = -1;                         // a descriptor; -1: /dev/null
};

// Runs a host program with this program's output and error streams; its
// exit code. Throws DosError when it cannot be started.
int runHost(const HostRun& run);

struct CapturedRun {
    int exitCode = 0;
    std::string output;
};

// Runs a host program, keeping its output and its error stream to itself.
CapturedRun captureHost(const HostRun& run);

} // namespace vantrel::archivers
