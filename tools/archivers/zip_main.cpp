/*
 * Passes each argument after the program's name to runZip, with the standard streams.
 */
#include "archivers/zip_command.h"

#include <iostream>

int main(int argc, char** argv) { return vantrel::archivers::runZip({argv + 1, argv + argc}, std::cout, std::cerr); }
