// operation-driver: one save or one restore of the program, without a
// window, on the machine that VANTREL_MACHINE names, with the program in
// C:\progs\vantrel1_0. The save and the restore are the program's own; the
// archivers run as children through the hidden process runner. Every
// message box takes its default answer, but the restore's two questions,
// which are answered Yes. The restore goes as far as asking Windows to
// restart, which is only reported. Tests kill it at random moments.
//
//   operation-driver save DESCRIPTION [USERFILE ...]
//   operation-driver restore
//
// Prints each message box ("box: TEXT", carriage returns as "|") as it is
// shown, "restart" at the restart request and "done" at the end.
#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "restore/restore_process.h"
#include "support/machine_state.h"
#include "support/recording_display.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

int usage()
{
    std::cerr << "usage: operation-driver save DESCRIPTION [USERFILE ...] | operation-driver restore\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || (args[0] == "save" && args.size() < 2) || (args[0] != "save" && args[0] != "restore")
        || (args[0] == "restore" && args.size() != 1))
        return usage();
    const char* root = std::getenv("VANTREL_MACHINE");
    if (root == nullptr || *root == '\0') {
        std::cerr << "operation-driver: VANTREL_MACHINE names no machine\n";
        return 2;
    }

    testing::InstalledProgram program(root);
    // Each box on the standard output as it is asked.
    program.boxes().echoTo(std::cout);
    services::ProgramServices& programServices = program.services();
    catalogue::Catalogue catalogue(programServices, [] { return std::string("09-08-1997"); });
    auto& state = catalogue.dataForSetUp();
    // What start-up reads from the registry before the settings file.
    state.windowsDirectory = "C:\\WINDOWS";
    state.favoritesFolder = "C:\\WINDOWS\\Favorites";
    state.bookmarkFile = "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm";
    catalogue.LoadSettings();
    testing::RecordingDisplay display(programServices);

    if (args[0] == "save") {
        state.saveItems[catalogue::kBookmarkItem - 1] = 1;
        state.saveItems[catalogue::kFavoritesItem - 1] = 1;
        for (std::size_t i = 2; i < args.size(); ++i) {
            const auto& entries = state.userFiles.entries();
            if (std::find(entries.begin(), entries.end(), args[i]) == entries.end())
                state.userFiles.add(args[i]);
        }
        backup::SaveProcess save(programServices, catalogue, display);
        save.setPause([](std::chrono::microseconds) {});
        save.run(args[1]);
    } else {
        program.boxes().setNextAnswer(services::MessageAnswer::Yes);
        program.boxes().setNextAnswer(services::MessageAnswer::Yes);
        restore::RestoreHooks hooks;
        restore::RestoreProcess* process = nullptr;
        bool started = false;
        hooks.showDialogModally = [&] {
            if (started)
                return;
            started = true;
            // As the dialog's activation does: every user file chosen.
            state.restore.userFileSelected.assign(state.restore.userFiles.size(), true);
            process->StartRestore();
        };
        hooks.exitWindows = [](unsigned, unsigned) {
            std::cout << "restart" << std::endl;
            return true;
        };
        hooks.pause = [](std::chrono::microseconds) {};
        restore::RestoreProcess restore(programServices, catalogue, display, hooks);
        process = &restore;
        catalogue.clickRestoreList(0);
        restore.RestoreRequest();
    }
    std::cout << "done" << std::endl;
    return 0;
}
