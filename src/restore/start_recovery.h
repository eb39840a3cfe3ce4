#pragma once

#include "services/messages.h"

#include <vector>

namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::restore {

// What every start of Vantrel (the window and the command line) and every
// start of the machine does first, under the program folder's lock:
// - a save cut short after its record was written is finished, or undone
//   when a new file is not whole; one cut short before leaves no trace;
// - a restore cut short before its hand-off was written is undone from its
//   record, or finished when every staged copy it needs is there;
// - a restore marker whose RunOnce value is gone (kestrun cut short) is
//   finished: the staging folder and the marker go once WININIT.INI has
//   nothing left for the next start, else the RunOnce value comes back;
// - a restore's (or an undo's) record becomes the undo point once its next
//   start has finished, in place of the earlier one;
// - what runs cut short left (work files, a staging folder no restore
//   waits for) goes.
// While another copy of Vantrel holds the lock it does nothing. Returns what
// the user is to be told, one message each.
std::vector<services::Message> recoverAtStart(services::ProgramServices& services);

} // namespace vantrel::restore
