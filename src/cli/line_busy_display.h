#pragma once

#include "services/busy_display.h"

namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::cli {

// What the save and the restore drive of the window, without a window: the
// archivers run hidden and are waited for, the bars and the status are kept
// but shown nowhere, and the end of the program (TermProg) is noted rather
// than carried out, so that the command ends with its code.
class LineBusyDisplay final : public services::BusyDisplay {
public:
    explicit LineBusyDisplay(const services::ProgramServices& services)
        : services_(services)
    {
    }

    void setStatusText(const std::string& text) override { status_ = text; }
    void setSaveExitEnabled(bool) override {}
    void setRestoreExitEnabled(bool) override {}
    void setHourglass(bool) override {}
    double progress1() const override { return progress1_; }
    void setProgress1(double value) override { progress1_ = value; }
    double progress2() const override { return progress2_; }
    void setProgress2(double value) override { progress2_ = value; }
    platform::DWORD Shell32Bit(const std::string& jobToDo) override;
    void ResetBusyDisplay() override { progress1_ = progress2_ = 0; }
    void focusDescription() override {}
    void TermProg() override { ended_ = true; }

    // The operation ended the program where the window would have closed.
    bool ended() const { return ended_; }
    const std::string& statusText() const { return status_; }

private:
    const services::ProgramServices& services_;
    std::string status_;
    double progress1_ = 0;
    double progress2_ = 0;
    bool ended_ = false;
};

} // namespace vantrel::cli
