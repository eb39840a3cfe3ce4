#pragma once

#include "platform/directory_search.h"
#include "platform/file_system.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "services/file_dialog.h"
#include "services/message_box.h"
#include "services/short_names.h"

#include <filesystem>
#include <string>

namespace vantrel::services {

// What the program's procedures reach the machine and the user through.
// HostedProgram builds it: over the hosted machine and the faces' boxes and
// dialogs in the programs, over temporary machines, scripted boxes and
// failing file systems in the tests.
struct ProgramServices {
    // The machine the program runs on: its child processes start there.
    const platform::Machine& machine;
    platform::FileSystem& files;
    platform::DirectorySearch& search;
    platform::Registry& registry;
    MessageBoxService& boxes;
    FileDialogService& fileDialog;
    ShortPathNames& shortNames;
    // The program directory in DOS form ("C:\progs\vantrel1_0"), or the host
    // folder when the program lies outside the machine.
    std::string programDirectory;
    // The same folder on the host, where the archivers are looked for first.
    std::filesystem::path programFolder;

    // Makes the program directory the current directory and its drive the
    // current drive, as every procedure that touches files does first.
    void makeProgramDirectoryCurrent() const
    {
        files.changeDirectory(programDirectory);
        files.changeDrive(programDirectory);
    }

    // The same services with the messages going to `other`: a step that
    // must ask nobody, or whose boxes are kept apart. The short names still
    // report where they did.
    ProgramServices withBoxes(MessageBoxService& other) const
    {
        return {machine, files, search, registry, other, fileDialog, shortNames, programDirectory, programFolder};
    }
};

} // namespace vantrel::services
