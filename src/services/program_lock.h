#pragma once

#include "platform/folder_lock.h"
#include "services/messages.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::services {

struct ProgramServices;

// The lock file in the program folder.
inline constexpr std::string_view kLockFile = platform::kProgramLockFile;

// The lock on the program folder for one save, restore, delete or settings
// write. When it cannot be taken the user is told once why (another copy
// at work, or a lock file that cannot be opened), and the caller changes
// nothing.
class ProgramLock {
public:
    // Takes the lock; says why when it cannot.
    explicit ProgramLock(ProgramServices& services);
    // Takes the lock and says nothing when it cannot: for the close box,
    // which must not hold up the end of the program.
    ProgramLock(ProgramServices& services, bool quiet);

    bool held() const { return lock_.held(); }
    platform::FolderLock::Outcome outcome() const { return lock_.outcome(); }
    int hostError() const { return lock_.hostError(); }
    // The lock file as the messages name it.
    const std::string& fileShown() const { return shown_; }
    // Why the lock is not held: ProgramBusy or LockRefused (None when held).
    MessageId refusal() const;

private:
    std::string shown_;
    platform::FolderLock lock_;
};

// The text of the box a second copy shows.
std::string programBusyText();

// The text of the box shown when the lock file `fileShown` cannot be
// opened or locked for the host's reason `hostError` (an errno value): the
// cause, and what would mend it.
std::string lockRefusedText(const std::string& fileShown, int hostError);

} // namespace vantrel::services
