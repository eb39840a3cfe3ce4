#pragma once

#include "platform/intent_record.h"
#include "platform/unique_fd.h"
#include "services/messages.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::catalogue {

// A save changes its slot in one recorded step: the new archives, the new
// manifest and the settings file with the new description are written
// under pending names beside the old ones, then the intent record
// "vantrel.jnl" puts them all in place at once (platform/intent_record.h).
// A slot is always entirely old or entirely new.
inline constexpr std::string_view kSaveRecord = "vantrel.jnl";
inline constexpr std::string_view kPendingSettings = "vantrel.new";

// The pending names of a save into slot number N (1 to 5).
std::string pendingArchive(int slotNumber);          // ConfigN.new
std::string pendingFavoritesArchive(int slotNumber); // ConfigNf.new
std::string pendingManifest(int slotNumber);         // ConfigNi.new

// The program folder, opened for the changes made in it by descriptor.
// Raises DosError.
platform::UniqueFd openProgramFolder(const services::ProgramServices& services);

// Puts the pending files of a save into slot number `slotNumber` in place,
// as one step (see above). `changes` name the entries of the program folder
// and the pending files that replace them (none: the entry goes). Raises
// DosError when it could not; the slot then holds what it held.
void commitSlot(services::ProgramServices& services, int slotNumber, const std::string& description,
                const std::vector<platform::IntentChange>& changes);

// Whether a pending file that a cut-short save left is whole: it can take
// the place of `target`.
using PendingFileCheck = std::function<bool(const std::string& pending, const std::string& target)>;

// At a start: a save cut short after its record was written is finished
// when every pending file is whole, and undone otherwise; pending files a
// save left before its record, and the scratch files of writes cut short,
// go. Needs the program folder's lock, which the caller holds. Returns what
// the user is to be told, one message each.
std::vector<services::Message> recoverSlotCommit(services::ProgramServices& services, const PendingFileCheck& whole);

} // namespace vantrel::catalogue
