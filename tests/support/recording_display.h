/*
 * Stands in for the main window's busy display and records every call in public fields that tests
 * read. Shell32Bit() really runs the command through runHiddenAndWait(), with hooks that count
 * event rounds, always sleep 10 ms, and raise both bars by 1 on each advance. ResetBusyDisplay()
 * restores the enabled, pointer and bar defaults but keeps the recorded histories and texts.
 */
#pragma once

#include "services/busy_display.h"
#include "services/hidden_process_runner.h"

#include <string>
#include <thread>
#include <vector>

namespace vantrel::services {
// Only a reference is held here, so a declaration is enough.
struct ProgramServices;
}

namespace vantrel::testing {

// The main window as the save and the restore see it, without a window:
// keeps every status text, the Exit buttons, the pointer and the bars, and
// runs the archivers for real (polling every 10 ms).
class RecordingDisplay final : public services::BusyDisplay {
public:
    // Only the reference is kept, so `services` must outlive the display.
    explicit RecordingDisplay(const services::ProgramServices& services)
        : services_(services)
    {
    }

    void setStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void setSaveExitEnabled(bool enabled) override { saveExitEnabled = enabled; }
    void setRestoreExitEnabled(bool enabled) override { restoreExitEnabled = enabled; }
    void setHourglass(bool on) override { hourglass = on; }
    double progress1() const override { return progress1Value; }
    // progress1Value holds the latest value, and the history records only values set through this
    // method.
    void setProgress1(double value) override
    {
        progress1Value = value;
        progress1History.push_back(value);
    }
    double progress2() const override { return progress2Value; }
    void setProgress2(double value) override
    {
        progress2Value = value;
        progress2History.push_back(value);
    }
    platform::DWORD Shell32Bit(const std::string& jobToDo) override
    {
        commandLines.push_back(jobToDo);
        services::RunnerHooks hooks;
        hooks.handleEvents = [this] { ++eventRounds; };
        // The requested duration is ignored; every pause is 10 ms.
        hooks.sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
        // These increments change the values without adding to the histories, so the histories
        // show only what the caller set.
        hooks.advanceBars = [this] {
            progress1Value += 1;
            progress2Value += 1;
        };
        return services::runHiddenAndWait(services_, jobToDo, hooks);
    }
    // statusTexts, commandLines and the histories are kept, so a test can still inspect them after
    // a reset.
    void ResetBusyDisplay() override
    {
        ++resets;
        saveExitEnabled = restoreExitEnabled = true;
        hourglass = false;
        progress1Value = progress2Value = 0;
    }
    void focusDescription() override { ++descriptionFocused; }
    void TermProg() override { ++terminated; }

    std::vector<std::string> statusTexts;
    std::vector<std::string> commandLines;
    std::vector<double> progress1History;
    std::vector<double> progress2History;
    bool saveExitEnabled = true;
    bool restoreExitEnabled = true;
    bool hourglass = false;
    double progress1Value = 0;
    double progress2Value = 0;
    int eventRounds = 0;
    int resets = 0;
    int descriptionFocused = 0;
    int terminated = 0;

private:
    const services::ProgramServices& services_;
};

} // namespace vantrel::testing
