#include "platform/machine.h"
#include "platform/machine_root.h"
#include "platform/windows_directory.h"
#include "wininit/wininit.h"

#include <iostream>

// Wininit.exe lies in the Windows directory and works on the WININIT.INI
// beside it; a copy elsewhere works on the machine's Windows directory.
int main()
{
    using namespace vantrel::platform;
    const auto program = runningProgramFile();
    std::filesystem::path root;
    try {
        root = openMachineRoot(program);
    } catch (const std::exception& e) {
        std::cerr << "Wininit.exe: " << e.what() << '\n';
        return 2;
    }
    Machine machine(root);
    std::string windows = machine.toDosPath(program.parent_path());
    if (windows.empty() || windows.front() == '/')
        windows = windowsDirectory(root);
    return vantrel::tools::runWininit(machine, windows, std::cerr);
}
