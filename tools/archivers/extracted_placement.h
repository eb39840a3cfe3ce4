#pragma once

#include "archivers/archiver_options.h"

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace vantrel::platform {
class Machine;
}

namespace vantrel::archivers {

// unzip's question before it replaces a file.
enum class ReplaceAnswer { Yes, No, All, None };
using ReplaceQuestion = std::function<ReplaceAnswer(const std::string& dosPath)>;

// Moves what the host unzip wrote into a private folder to its place below
// the extraction folder, as DOS unzip would have written it there: each
// place resolved as a DOS path, so that an existing "windows\favorites"
// takes the entries of "WINDOWS/Favorites" and no second folder differing
// only in case appears. Files are renamed, so they keep their attributes.
// Links and other special entries are skipped with a warning, never
// followed. Each target folder is read once, however many entries go into
// it: an archive of many small files takes time in proportion to them.
class ExtractedPlacement {
public:
    struct Rules {
        Overwrite overwrite = Overwrite::Never;
        bool quiet = false;
        ReplaceQuestion ask; // asked with Overwrite::Ask
    };

    ExtractedPlacement(const platform::Machine& machine, std::string exdirDos, Rules rules, std::ostream& out,
                       std::ostream& err);

    // unzip's exit code: 0, 1 when an entry was skipped, 2 when one could
    // not be written.
    int place(const std::filesystem::path& extracted);

    // Where each entry went that place() put in its place, folders it merged
    // into included, by its name in the private folder ('/' between
    // components, folders ending in '/'). Skipped entries are not here.
    const std::map<std::string, std::filesystem::path>& placed() const { return placed_; }

private:
    // A target folder as it is being filled: where it is, its DOS form, and
    // its entries by exact and by folded name.
    struct Folder;
    void placeFolder(const std::filesystem::path& folder, const std::string& relative, Folder& target);
    bool placeFile(const std::filesystem::path& source, const std::filesystem::path& target,
                   const std::string& targetDos);
    bool mayReplace(const std::string& targetDos);
    void problem(int code, const std::string& message);

    const platform::Machine& machine_;
    std::string exdirDos_;
    Rules rules_;
    std::ostream& out_;
    std::ostream& err_;
    int code_ = 0;
    std::map<std::string, std::filesystem::path> placed_;
};

} // namespace vantrel::archivers
