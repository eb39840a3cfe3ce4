#pragma once

#include "cli/command_context.h"
#include "restore/hand_off.h"

namespace vantrel::catalogue {
struct RestoreSelection;
}

namespace vantrel::cli {

struct CommandLine;
class LineMessageBoxes;

// The commands that change the safe or the machine. Each runs the window's
// own operation on ctx's program, its boxes answered by `boxes`; the
// catalogue has its settings loaded.

// `vantrel save N DESCRIPTION [--yes]`: the Save tab's Save with slot N
// chosen and DESCRIPTION typed. kExitDone only when the slot holds the new
// configuration and nothing but a file --yes passed over was left out.
int saveConfiguration(CommandContext& ctx, LineMessageBoxes& boxes, const CommandLine& line);

// `vantrel restore N --yes ...`: the Restore tab's Restore with line N
// chosen, then the dialog's OK with the items and user files the command
// line names. kExitDone only when everything chosen was put back or handed
// to the next start, and the restart was asked for (or left to the user
// with --no-restart).
int restoreConfiguration(CommandContext& ctx, LineMessageBoxes& boxes, const CommandLine& line,
                         const restore::ExitWindowsFunction& exitWindows);

// `vantrel undo [--yes]`: puts the undo point back by the restore's path
// (restore/undo_process.h). kExitDone only when everything is put back or
// handed to the next start, and the restart was asked for.
int undoLastRestore(CommandContext& ctx, LineMessageBoxes& boxes, const CommandLine& line,
                    const restore::ExitWindowsFunction& exitWindows);

// Puts the command line's choice into the restore dialog's selection, as
// clicks in the dialog would: --only checks exactly the items it names (each
// must be one the configuration holds), --user-files selects exactly the
// files it names (each must be on the configuration's list, by the path the
// list shows or by the file's long path on the machine); without them, what
// the dialog shows checked and every user file, as the dialog selects them
// all when it shows. Gives a line for each name that is not there; the
// selection is then left as it was.
std::vector<std::string> applyRestoreChoice(catalogue::RestoreSelection& selection, const CommandLine& line,
                                            services::ProgramServices& services);

} // namespace vantrel::cli
