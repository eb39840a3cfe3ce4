#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace vantrel::archivers {

// What names unzip.exe's scratch folders: ".unzip-<pid>-XXXXXX".
inline constexpr std::string_view kScratchTag = ".unzip";

// A fresh folder that only this program uses, made inside `parent` (so that
// what lands in it can be renamed to its place on the same file system), and
// removed with everything in it when the object goes, after a failure too.
// Its name carries this process's id, so that what a killed run leaves can
// be told from the folder of a run that still works.
class PrivateFolder {
public:
    // Throws std::runtime_error when the folder cannot be made.
    explicit PrivateFolder(const std::filesystem::path& parent);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Removes the scratch folders in `parent` that runs of unzip.exe left when
// they were killed: only folders named as PrivateFolder names them whose
// process is gone. The folders removed.
std::vector<std::filesystem::path> removeScratchLeftovers(const std::filesystem::path& parent);

} // namespace vantrel::archivers
