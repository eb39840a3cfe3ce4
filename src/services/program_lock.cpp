/*
 * Takes the program folder's lock and, unless told to be quiet, shows one box when it cannot:
 * ProgramBusy when the lock's outcome is Busy, otherwise LockRefused filled with the lock file's
 * shown name, the host error's cause and a remedy. The free functions build the same texts without
 * taking a lock, from the same helpers, so a box and a command line's line read alike.
 */
#include "services/program_lock.h"

#include "platform/dos_error.h"
#include "services/program_places.h"
#include "services/program_services.h"

#include <cerrno>

namespace vantrel::services {

namespace {

// The lock file by the name the program folder goes by: a DOS path on the
// machine, a host path outside it.
std::string lockFileShown(const ProgramServices& services) { return inFolder(services.programDirectory, kLockFile); }

// Falls back to "unknown cause" when the DOS error gives an empty cause, so the message's second
// placeholder is never left blank.
std::string lockCause(const std::string& fileShown, int hostError)
{
    const std::string cause = platform::DosError::fromHost(hostError, fileShown).cause();
    return cause.empty() ? "unknown cause" : cause;
}

// What would mend a lock file that cannot be locked.
std::string lockRemedy(int hostError)
{
    // Picks the remedy by errno value; EACCES and EPERM share one text that names the lock file,
    // and any other error gets the general one.
    switch (hostError) {
    case EROFS:
        return "The program folder lies on a read-only file system: Vantrel works only from a folder it can "
               "write to.";
    case EACCES:
    case EPERM: return "Make the program folder and " + std::string(kLockFile) + " writable for you.";
    case ENOLCK:
        return "The file system of the program folder takes no locks: Vantrel works only from a folder on a "
               "local disk.";
    default: return "Mend the program folder, then try again.";
    }
}

} // namespace

ProgramLock::ProgramLock(ProgramServices& services, bool quiet)
    : shown_(lockFileShown(services))
    , lock_(services.programFolder / kLockFile)
{
    // A held lock needs no box, and a quiet lock stays silent whatever its outcome.
    if (lock_.held() || quiet)
        return;
    const MessageId why = refusal();
    // ProgramBusy takes no arguments; LockRefused takes three, in this order: the file, the cause,
    // the remedy.
    if (why == MessageId::ProgramBusy)
        services.boxes.show(messageBox(why));
    else
        services.boxes.show(
            messageBox(why, {shown_, lockCause(shown_, lock_.hostError()), lockRemedy(lock_.hostError())}));
}

ProgramLock::ProgramLock(ProgramServices& services)
    : ProgramLock(services, false)
{
}

// Gives None while the lock is held; a Busy outcome gives ProgramBusy, and any other outcome gives
// LockRefused.
MessageId ProgramLock::refusal() const
{
    if (lock_.held())
        return MessageId::None;
    return lock_.outcome() == platform::FolderLock::Outcome::Busy ? MessageId::ProgramBusy : MessageId::LockRefused;
}

std::string programBusyText() { return messageText(MessageId::ProgramBusy); }

std::string lockRefusedText(const std::string& fileShown, int hostError)
{
    return messageText(MessageId::LockRefused, {fileShown, lockCause(fileShown, hostError), lockRemedy(hostError)});
}

} // namespace vantrel::services
