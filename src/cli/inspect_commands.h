#pragma once

#include "cli/command_context.h"

namespace vantrel::cli {

// The commands that only look: each prints to ctx.out (plain lines, or one
// JSON document with `json`), reports faults as lines on ctx.err and gives
// an exit code. `slot` is 1 to 5; the caller has checked that.

// `vantrel list`: the five slots as the window's slot lists show them:
// number, description, date, and whether the archives are there.
int listSlots(CommandContext& ctx, bool json);

// `vantrel show N`: the items, the favorites folder, the bookmark file and
// the user files that configuration N's manifest names.
int showConfiguration(CommandContext& ctx, int slot, bool json);

// `vantrel verify N`: every entry of the archives reads back whole, the
// manifest loads, every item and user file it lists is in the archive.
// kExitDone when whole, kExitFault with one line per fault otherwise.
int verifyConfiguration(CommandContext& ctx, int slot, bool json);

// What a comparison that was made found: every file the same; some
// changed, missing, or not in the archive; some that could not be compared
// (unreadable, or refused as leading off the machine's drives).
enum class DiffVerdict { Same, Differs, NotCompared };

// `vantrel diff N`: for every item and user file of configuration N,
// whether the machine's file now is the same, changed (sizes and times) or
// missing; `content` adds a unified diff for the text files. kExitDone
// when the comparison was made, with `verdict` (when given) set to what it
// found; kExitFault when the configuration cannot be read.
int diffConfiguration(CommandContext& ctx, int slot, bool json, bool content, DiffVerdict* verdict = nullptr);

// The same for the undo point (restore/restore_record.h): `list` adds a
// line for it after the slots; `show undo` prints the restore it undoes,
// when that was done and what an undo does to each file; `verify undo`
// reads its index and every file it keeps; `diff undo` compares each kept
// file with the file in its place, and whether each file the undo removes
// or makes stands now. Without an undo point show and diff fail.
int showUndoPoint(CommandContext& ctx, bool json);
int verifyUndoPoint(CommandContext& ctx, bool json);
int diffUndoPoint(CommandContext& ctx, bool json, bool content, DiffVerdict* verdict = nullptr);

} // namespace vantrel::cli
