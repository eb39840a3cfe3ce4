#pragma once

#include "restore/hand_off.h"
#include "restore/restore_record.h"
#include "services/messages.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::catalogue {
class Catalogue;
}
namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::restore {

// What became of an undo.
struct UndoResult {
    enum class Outcome {
        Refused,  // stopped before anything changed, for `refusal`
        Declined, // the user said No to a question
        Undone,   // put back and handed to the next start; see what was left out
    };
    Outcome outcome = Outcome::Refused;
    services::Message refusal;
    // Each "file (cause)".
    std::vector<std::string> notPutBack;
    std::vector<std::string> handOffFaults;
    bool restartRequested = false;

    bool complete() const { return outcome == Outcome::Undone && notPutBack.empty() && handOffFaults.empty(); }
};

// What the undo point holds as an undo would carry it out: the files it
// puts back, removes, and leaves to the next start, in that order.
struct UndoPlan {
    RestoreRecord record; // NewFolder, Direct, Remove and Held files
    // Each kept file of the point and its own name in the staging folder.
    std::vector<std::pair<std::string, std::string>> staging;
};
UndoPlan planUndo(const RestoreRecord& point);

// The undo point read from the program folder; nothing when there is none.
// A damaged index raises DosError.
std::optional<RestoreRecord> readUndoPoint(services::ProgramServices& services);

// `vantrel undo`: puts the undo point back by the restore's own path. Asks
// whether to undo and whether to restart; refuses, with nothing changed,
// another copy at work in the program folder, a restore that waits for the
// next start, a machine without an undo point, a missing Wininit.exe where
// a file Windows holds open is to go back, and a staging folder off drive
// C:. Then stages the kept files, keeps what it replaces in a record of its
// own (the next undo point), puts the direct files back, removes what the
// restore made, and leaves the held files, the RunOnce value and the
// restore marker to the next start, whose kestrun cleans up as after a
// restore; asks Windows to restart.
UndoResult UndoLastRestore(services::ProgramServices& services, catalogue::Catalogue& catalogue,
                           const ExitWindowsFunction& exitWindows);

} // namespace vantrel::restore
