#pragma once

#include <string>
#include <vector>

namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::backup {

// zip writes an archive into a file of its own beside it, "zi" and six more
// characters, and leaves that file behind when the disk fills up. Made
// before a run of zip, this notes those in the program folder; after a run
// that failed, removeLeftBehind takes away those the run left.
class ZipScratch {
public:
    explicit ZipScratch(services::ProgramServices& services);
    void removeLeftBehind() const;

private:
    std::vector<std::string> files() const;

    services::ProgramServices& services_;
    std::vector<std::string> before_;
};

} // namespace vantrel::backup
