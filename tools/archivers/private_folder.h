#pragma once

#include <filesystem>

namespace vantrel::archivers {

// A fresh folder that only this program uses, made inside `parent` (so that
// what lands in it can be renamed to its place on the same file system), and
// removed with everything in it when the object goes, after a failure too.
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

} // namespace vantrel::archivers
