#include "services/program_lock.h"

#include "platform/dos_error.h"
#include "services/program_services.h"

#include <cerrno>

namespace vantrel::services {

namespace {

// The lock file by the name the program folder goes by: a DOS path on the
// machine, a host path outside it.
std::string lockFileShown(const ProgramServices& services)
{
    std::string path = services.programDirectory;
    const char separator = !path.empty() && path.front() == '/' ? '/' : '\\';
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += separator;
    return path + std::string(kLockFile);
}

} // namespace

ProgramLock::ProgramLock(ProgramServices& services, bool quiet)
    : shown_(lockFileShown(services))
    , lock_(services.programFolder / kLockFile)
{
    if (lock_.held() || quiet)
        return;
    if (lock_.outcome() == platform::FolderLock::Outcome::Busy)
        services.boxes.show({std::string(programBusyText()), MessageButtons::Ok, MessageIcon::Exclamation,
                             DefaultButton::First, std::string(kProgramTitle)});
    else
        services.boxes.show({lockRefusedText(shown_, lock_.hostError()), MessageButtons::Ok, MessageIcon::Critical,
                             DefaultButton::First, std::string(kProgramTitle)});
}

ProgramLock::ProgramLock(ProgramServices& services)
    : ProgramLock(services, false)
{
}

std::string_view programBusyText()
{
    return "Another Vantrel is working on this program folder.\rNothing was changed. Please try again when it has "
           "finished.";
}

std::string lockRefusedText(const std::string& fileShown, int hostError)
{
    const std::string cause = platform::DosError::fromHost(hostError, fileShown).cause();
    std::string remedy;
    switch (hostError) {
    case EROFS:
        remedy = "The program folder lies on a read-only file system: Vantrel works only from a folder it can "
                 "write to.";
        break;
    case EACCES:
    case EPERM:
        remedy = "Make the program folder and " + std::string(kLockFile) + " writable for you.";
        break;
    case ENOLCK:
        remedy = "The file system of the program folder takes no locks: Vantrel works only from a folder on a "
                 "local disk.";
        break;
    default:
        remedy = "Mend the program folder, then try again.";
        break;
    }
    return "The program folder cannot be locked !\r" + fileShown + ": " + (cause.empty() ? "unknown cause" : cause)
        + "\r\r" + remedy + "\rNothing was changed.";
}

} // namespace vantrel::services
