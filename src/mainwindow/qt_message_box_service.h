#pragma once

#include "services/message_box.h"

class QWidget;

namespace vantrel::mainwindow {

// Shows the program's message boxes with QMessageBox, over the window that
// is active at the moment.
class QtMessageBoxService final : public services::MessageBoxService {
public:
    services::MessageAnswer show(const services::MessageBoxRequest& request) override;
};

} // namespace vantrel::mainwindow
