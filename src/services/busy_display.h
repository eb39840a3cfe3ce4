#pragma once

#include "platform/registry_types.h"

#include <string>

namespace vantrel::services {

// What the save and the restore drive of the main window while they work:
// the status text, the two Exit buttons, the mouse pointer, the progress
// bars (ProgressBar1 on the Save tab, 0 to 200; ProgressBar2 on the
// Restore tab, 0 to 100), the hidden process runner that waits for the
// archivers, and the end of the program.
class BusyDisplay {
public:
    virtual ~BusyDisplay() = default;

    virtual void setStatusText(const std::string& text) = 0;
    virtual void setSaveExitEnabled(bool enabled) = 0;    // Command2
    virtual void setRestoreExitEnabled(bool enabled) = 0; // Command5
    virtual void setHourglass(bool on) = 0;

    virtual double progress1() const = 0;
    // Shown at once, also while no window events are handled.
    virtual void setProgress1(double value) = 0;
    virtual double progress2() const = 0;
    virtual void setProgress2(double value) = 0;

    // Runs a command line hidden and waits for it, handling the window's
    // events and moving both bars meanwhile; gives its exit status. Throws
    // DosError when the command cannot be started.
    virtual platform::DWORD Shell32Bit(const std::string& jobToDo) = 0;
    // Both Exit buttons enabled, the normal pointer, both bars at 0.
    virtual void ResetBusyDisplay() = 0;

    virtual void focusDescription() = 0; // the Save tab's Text1
    virtual void TermProg() = 0;
};

} // namespace vantrel::services
