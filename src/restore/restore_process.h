#pragma once

#include "restore/hand_off.h"

#include <chrono>
#include <functional>

namespace vantrel::catalogue {
class Catalogue;
}
namespace vantrel::services {
class BusyDisplay;
struct ProgramServices;
} // namespace vantrel::services

namespace vantrel::restore {

// What the restore needs of the windows around it.
struct RestoreHooks {
    std::function<void()> hideDialog;        // the restore dialog, hidden
    std::function<void()> showDialogModally; // and shown, returning once hidden again
    std::function<void()> showRebootWindow;  // shown without waiting
    ExitWindowsFunction exitWindows = platform::ExitWindowsEx;
    // The short pauses that only pace the progress display.
    std::function<void(std::chrono::microseconds)> pause;
};

// The Restore tab's "&Restore" and the restore dialog's OK: puts a saved
// configuration back and hands the rest over to the next start of Windows.
class RestoreProcess {
public:
    // The pause after the WININIT.INI entries, and the one before each of
    // the 50 steps of the progress after the unpacking.
    static constexpr std::chrono::milliseconds kFirstPause {5};
    static constexpr std::chrono::milliseconds kProgressStepPause {20};

    RestoreProcess(services::ProgramServices& services, catalogue::Catalogue& catalogue, services::BusyDisplay& display,
                   RestoreHooks hooks);

    // The Click of Command4: checks the chosen slot line, loads the slot's
    // manifest into the restore dialog and shows it.
    void RestoreRequest();

    // Asks twice, writes the WININIT.INI entries, unpacks the archives,
    // copies the files Windows does not hold open back, and asks Windows to
    // restart. From the archive test on, every step that fails is passed
    // over silently, but for an archive that cannot be unpacked.
    void StartRestore();

    bool running() const { return running_; }

private:
    bool confirmed();
    bool unpack(int slotNumber);
    void copyBack();
    void copyBootFile(int number);
    void copyMsdosSys();
    void copyUserFiles();
    void handOver();

    services::ProgramServices& services_;
    catalogue::Catalogue& catalogue_;
    services::BusyDisplay& display_;
    RestoreHooks hooks_;
    bool running_ = false;
};

} // namespace vantrel::restore
