#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::catalogue {
class Catalogue;
}
namespace vantrel::services {
class BusyDisplay;
struct ProgramServices;
} // namespace vantrel::services

namespace vantrel::backup {

// The Save tab's "&Save": checks the description, empties the staging
// folder, copies the selected items and user files into it, packs the
// favorites folder and the staging folder with zip.exe into new archives
// beside the old ones, reads them back (every staged file there, whole, with
// the size it was staged with), and only then puts them in place and writes
// the slot's manifest, which lists what the archives hold, the description
// and the settings file. A save that fails leaves the slot as it was.
class SaveProcess {
public:
    using Pause = std::function<void(std::chrono::microseconds)>;

    // The closing progress animation takes about this long in all.
    static constexpr std::chrono::milliseconds kAnimationTime {1000};

    SaveProcess(services::ProgramServices& services, catalogue::Catalogue& catalogue, services::BusyDisplay& display);

    // How the animation pauses before each step (a test passes one that
    // only counts).
    void setPause(Pause pause) { pause_ = std::move(pause); }

    // The Click of Command1 with the description box's text. A save that is
    // already running refuses a second one.
    void run(const std::string& description);

    bool running() const { return running_; }
    // Whether the latest save put its configuration in place: its archives,
    // its manifest and the settings file with its description.
    bool lastSaveCommitted() const { return committed_; }

private:
    struct Job;

    bool descriptionAccepted(const std::string& description);
    bool prepare();
    bool makeProgramDirectoryCurrent();
    bool copyItems(Job& job);
    bool stage(Job& job, const std::string& currentName, const std::string& source, const std::string& target);
    void packFavorites(Job& job);
    void packAndFinish(Job& job);
    bool packConfiguration(Job& job);
    std::vector<std::string> zipScratchFiles();
    void removeZipScratchFiles(const std::vector<std::string>& before);
    std::optional<std::string> unprovenArchive(const Job& job);
    std::optional<std::uint64_t> stagedSize(const std::string& target);
    std::string putInPlace(Job& job);
    void animateProgress();
    std::optional<std::string> stagingFolderLeftovers();
    bool stagingHoldsFiles();
    void emptyStagingFolder();
    bool present(const std::string& name);
    void removeTemporaryArchives(const Job& job);
    void endFailed(const std::string& text);

    services::ProgramServices& services_;
    catalogue::Catalogue& catalogue_;
    services::BusyDisplay& display_;
    Pause pause_;
    bool running_ = false;
    bool committed_ = false;
};

// An error number as the program's messages show it: with a blank before
// it for a number that is not negative (" 76").
std::string basicNumber(int number);

} // namespace vantrel::backup
