/*
 * Writes error and usage lines to the error stream, each prefixed with the program name, and
 * returns codes 1 and 2. It also recognises the help flags.
 */
#include "machine/tool_output.h"

namespace vantrel::tools {

int fail(std::ostream& err, std::string_view message)
{
    err << "vantrel-machine: " << message << '\n';
    return kExitError;
}

int usageError(std::ostream& err, std::string_view usage, std::string_view problem)
{
    err << "vantrel-machine: " << problem << '\n' << "usage: " << usage << '\n';
    return kExitUsage;
}

bool wantsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

} // namespace vantrel::tools
