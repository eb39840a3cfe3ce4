/*
 * Passes every argument but the program name to runMachineTool and returns its exit code.
 */
#include "machine/machine_tool.h"
#include "platform/machine_root.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return vantrel::tools::runMachineTool(arguments, std::cout, std::cerr, vantrel::platform::runningProgramFile());
}
