#pragma once

#include "cli/command_context.h"

namespace vantrel::cli {

class LineMessageBoxes;

// `vantrel delete N [--yes]`: the Tools tab's Delete with line N chosen.
// The window's question is answered Yes only with `yes`; without it the
// command is refused and nothing changes. kExitDone only when slot N is
// free afterwards and its manifest and archive are gone.
int deleteConfiguration(CommandContext& ctx, LineMessageBoxes& boxes, int slot, bool yes);

} // namespace vantrel::cli
