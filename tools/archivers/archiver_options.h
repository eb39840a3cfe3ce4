#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::archivers {

// A command line that the program does not take; the message names the fault.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kZipUsage = "usage: zip.exe [-qurgoSj] zipfile file ...";
inline constexpr std::string_view kUnzipUsage = "usage: unzip.exe [-jqon] zipfile [-d exdir]";

// zip's options, in one cluster ("-gqouS") or separate, before or after the
// zip file name as Info-ZIP takes them.
struct ZipCommand {
    bool quiet = false;       // -q
    bool update = false;      // -u: only new and changed files
    bool recurse = false;     // -r
    bool grow = false;        // -g: append to the archive
    bool archiveTime = false; // -o: the archive gets its newest entry's time
    bool systemFiles = false; // -S: hidden and system files too
    bool junkPaths = false;   // -j
    std::string archive;
    std::vector<std::string> files;

    bool operator==(const ZipCommand&) const = default;
};

enum class Overwrite {
    Ask,    // unzip's question, where there is someone to answer it
    Always, // -o
    Never,  // -n
};

struct UnzipCommand {
    bool quiet = false;     // -q
    bool junkPaths = false; // -j
    Overwrite overwrite = Overwrite::Ask;
    std::string archive;
    std::optional<std::string> exdir; // -d exdir, -dexdir; else the current folder

    bool operator==(const UnzipCommand&) const = default;
};

// Both throw UsageError.
ZipCommand parseZipCommand(const std::vector<std::string>& args);
UnzipCommand parseUnzipCommand(const std::vector<std::string>& args);

} // namespace vantrel::archivers
