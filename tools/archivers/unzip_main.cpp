#include "archivers/unzip_command.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    return vantrel::archivers::runUnzip({argv + 1, argv + argc}, std::cin, ::isatty(STDIN_FILENO) == 1, std::cout,
                                        std::cerr);
}
