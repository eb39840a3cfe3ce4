#pragma once

#include "restore/archive_contents.h"
#include "restore/restore_process.h"
#include "platform/case_fold.h"
#include "services/messages.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::restore {

// The checks before a restore changes anything, each asking nothing and
// giving why it refuses.

// The configuration archive must be a whole zip holding the staged copy of
// every file chosen; without a manifest the choice becomes what it holds
// (`job` is narrowed to it). Keeps the DOS attributes of each file it holds
// by its own name in lower case.
std::optional<services::Message> configurationArchiveRefusal(services::ProgramServices& services, RestoreJob& job,
                                                             std::map<std::string, unsigned>& storedAttributes);

// Whether the favorites archive is unpacked, and its entries: only below the
// favorites folder, on the machine's own drive. An archive holding anything
// else is not unpacked, for `refusal`, and the rest still comes back.
struct FavoritesCheck {
    bool unpack = false;
    std::optional<services::Message> refusal;
    std::vector<ArchiveEntry> entries;
};
FavoritesCheck checkFavoritesArchive(services::ProgramServices& services, const RestoreJob& job);

// Whether anything chosen comes out of the configuration archive. A
// configuration of the favorites alone has none: nothing was staged for it.
bool needsStagedFiles(const RestoreJob& job);

// Whether a browser path of a configuration names a place: neither
// catalogue::kNotSaved (not saved) nor empty (unknown at the save).
bool knownPath(const std::string& path);

// The name a file has in the staging folder and in the archive, without
// its leading "\"; empty when the path gives none.
std::string ownName(std::string_view path);

using platform::lowerCase;

// One line each, joined by CR.
std::string joinedLines(const std::vector<std::string>& lines);

} // namespace vantrel::restore
