#pragma once

#include "platform/registry_types.h"

#include <string>

namespace vantrel::services {

// What the save and the restore show while they work: the status text, the
// two Exit buttons, the mouse pointer and the progress bars (ProgressBar1 on
// the Save tab, 0 to 200; ProgressBar2 on the Restore tab, 0 to 100).
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;

    virtual void setStatusText(const std::string& text) = 0;
    virtual void setSaveExitEnabled(bool enabled) = 0;    // Command2
    virtual void setRestoreExitEnabled(bool enabled) = 0; // Command5
    virtual void setHourglass(bool on) = 0;

    virtual double progress1() const = 0;
    // Shown at once, also while no window events are handled.
    virtual void setProgress1(double value) = 0;
    virtual double progress2() const = 0;
    virtual void setProgress2(double value) = 0;

    // Both Exit buttons enabled, the normal pointer, both bars at 0.
    virtual void ResetBusyDisplay() = 0;
    virtual void focusDescription() = 0; // the Save tab's Text1
};

// Runs zip.exe and unzip.exe for the save and the restore.
class ArchiverRunner {
public:
    virtual ~ArchiverRunner() = default;
    // Runs a command line hidden and waits for it, keeping the display alive
    // meanwhile; gives its exit status. Throws DosError when the command
    // cannot be started.
    virtual platform::DWORD Shell32Bit(const std::string& jobToDo) = 0;
};

// The end of the program, which a save ends with when the user will not go
// on without a missing file, and a restore when Wininit.exe is missing.
class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    virtual void TermProg() = 0;
};

// The three in one object: what a command line or a test offers.
class BusyDisplay : public ProgressDisplay, public ArchiverRunner, public ProgramEnd {};

// What an operation is given of the program around it.
struct OperationHost {
    OperationHost(ProgressDisplay& display, ArchiverRunner& runner, ProgramEnd& ending)
        : progress(display)
        , archivers(runner)
        , end(ending)
    {
    }
    // NOLINTNEXTLINE(google-explicit-constructor): one object that is all three
    OperationHost(BusyDisplay& all)
        : OperationHost(all, all, all)
    {
    }

    ProgressDisplay& progress;
    ArchiverRunner& archivers;
    ProgramEnd& end;
};

} // namespace vantrel::services
