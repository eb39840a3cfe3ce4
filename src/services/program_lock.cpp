#include "services/program_lock.h"

#include "services/program_services.h"

namespace vantrel::services {

ProgramLock::ProgramLock(ProgramServices& services, bool quiet)
    : lock_(services.programFolder / kLockFile)
{
    if (!lock_.held() && !quiet)
        services.boxes.show({std::string(programBusyText()), MessageButtons::Ok, MessageIcon::Exclamation,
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

} // namespace vantrel::services
