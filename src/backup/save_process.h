#pragma once

#include "services/messages.h"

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
class ArchiverRunner;
class ProgramEnd;
class ProgressDisplay;
struct OperationHost;
struct ProgramServices;
} // namespace vantrel::services

namespace vantrel::backup {

// What became of one save.
struct SaveResult {
    // Something of the save the slot holds without: what and why.
    struct Omission {
        std::string what;          // the file or folder
        services::MessageId cause; // IgnoreMissingFile: the user let it go
        bool operator==(const Omission&) const = default;
    };

    // The slot holds the new configuration: its archives, its manifest and
    // the settings file with its description.
    bool committed = false;
    // The user ended the save at a question.
    bool declined = false;
    // Why the save refused or failed (the reason the NotSaved box names, or
    // the box that stopped it); None when it committed or was declined.
    services::Message refusal;
    std::vector<Omission> notSaved;

    // Committed, and nothing left out but what the user let go.
    bool complete() const;
};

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

    SaveProcess(services::ProgramServices& services, catalogue::Catalogue& catalogue,
                const services::OperationHost& host);

    // How the animation pauses before each step (a test passes one that
    // only counts).
    void setPause(Pause pause) { pause_ = std::move(pause); }

    // The Click of Command1 with the description box's text. A save that is
    // already running refuses a second one.
    SaveResult run(const std::string& description);

    bool running() const { return running_; }

private:
    struct Job;

    bool descriptionAccepted(const std::string& description, SaveResult& result);
    bool prepare(SaveResult& result);
    bool makeProgramDirectoryCurrent(SaveResult& result);
    bool copyItems(Job& job, SaveResult& result);
    bool stage(Job& job, const std::string& currentName, const std::string& source, const std::string& target,
               SaveResult& result);
    void packFavorites(Job& job);
    void packAndFinish(Job& job, SaveResult& result);
    bool packConfiguration(Job& job);
    std::optional<services::Message> unprovenArchive(const Job& job);
    std::optional<std::uint64_t> stagedSize(const std::string& target);
    std::optional<services::Message> putInPlace(Job& job);
    void animateProgress();
    std::optional<std::string> stagingFolderLeftovers();
    bool stagingHoldsFiles();
    void emptyStagingFolder();
    bool present(const std::string& name);
    void removeTemporaryArchives(const Job& job);
    void endFailed(SaveResult& result, services::Message why);

    services::ProgramServices& services_;
    catalogue::Catalogue& catalogue_;
    services::ProgressDisplay& display_;
    services::ArchiverRunner& archivers_;
    services::ProgramEnd& end_;
    Pause pause_;
    bool running_ = false;
};

// An error number as the program's messages show it: with a blank before
// it for a number that is not negative (" 76").
std::string basicNumber(int number);

} // namespace vantrel::backup
