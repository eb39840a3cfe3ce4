#pragma once

#include "services/file_dialog.h"

#include <QStringList>

namespace vantrel::platform {
class Machine;
}

namespace vantrel::mainwindow {

// Shows the file-open dialog with Qt over the machine's drives: the initial
// folder and the answer are DOS paths, the folders shown the host's.
class QtFileDialogService final : public services::FileDialogService {
public:
    explicit QtFileDialogService(platform::Machine& machine)
        : machine_(machine)
    {
    }

    std::string showOpen(const services::FileOpenRequest& request) override;

private:
    platform::Machine& machine_;
};

// "All Files (*.*)|*.*|INI Files (*.ini)|*.ini|" as Qt name filters that
// match as DOS does: "*.*" every name, letter case aside. The caption stays
// as the program gives it.
QStringList qtNameFilters(const std::string& filter);

} // namespace vantrel::mainwindow
