#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace vantrel::catalogue {
class Catalogue;
}
namespace vantrel::services {
class BusyDisplay;
struct ProgramServices;
} // namespace vantrel::services

namespace vantrel::backup {

// The Save tab's "&Save": checks the description, records it in the slot
// table, writes the settings file and the slot's manifest, copies the
// selected items and user files into the staging folder, packs the
// favorites folder and the staging folder with zip.exe, removes the staging
// folder and reports success.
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

private:
    bool descriptionAccepted(const std::string& description);
    bool prepare(int slotNumber, const std::string& description);
    bool makeProgramDirectoryCurrent();
    bool copyItems();
    bool packFavorites();
    void packAndFinish(int slotNumber);
    void animateProgress();
    std::string missingArchive(int slotNumber, bool configurationPacked, bool emptyConfiguration);
    void emptyStagingFolder();

    services::ProgramServices& services_;
    catalogue::Catalogue& catalogue_;
    services::BusyDisplay& display_;
    Pause pause_;
    bool running_ = false;
    bool favoritesPacked_ = false; // by the running save
    int copiesAsked_ = 0;          // by the running save, failed ones too
};

// An error number as the program's messages show it: with a blank before
// it for a number that is not negative (" 76").
std::string basicNumber(int number);

} // namespace vantrel::backup
