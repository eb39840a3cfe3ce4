#pragma once

#include "platform/folder_lock.h"

#include <optional>
#include <string_view>

namespace vantrel::services {

struct ProgramServices;

// The lock file in the program folder.
inline constexpr std::string_view kLockFile = "vantrel.lck";

// The lock on the program folder for one save, restore, delete or settings
// write. When another copy of Vantrel holds it, the user is told once and
// the caller changes nothing.
class ProgramLock {
public:
    // Takes the lock; shows "Another Vantrel ..." when it cannot.
    explicit ProgramLock(ProgramServices& services);
    // Takes the lock and says nothing when it cannot: for the close box,
    // which must not hold up the end of the program.
    ProgramLock(ProgramServices& services, bool quiet);

    bool held() const { return lock_.held(); }

private:
    platform::FolderLock lock_;
};

// The text of the box a second copy shows.
std::string_view programBusyText();

} // namespace vantrel::services
