#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::fuzz {

// What each fuzz target feeds one input through. The faults an input may
// rightly cause (a DosError for a damaged file, a UsageError for a bad
// command line ...) are taken here; anything else escapes: a broken rule
// as InvariantBroken, a fault of our code as whatever it throws. Without
// libFuzzer, so the regression tests replay the same inputs under g++.
class InvariantBroken : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The settings file's field reader and its number conversions.
void fieldReader(std::string_view input);
// LoadSettings over a machine whose vantrel.ini holds the input.
void settingsFile(std::string_view input);
// LoadManifest over a machine whose Config1.ini holds the input.
void manifest(std::string_view input);
// A hive file in the REGEDIT4 format.
void regedit4(std::string_view input);
// A Windows command line, split and joined again.
void commandLine(std::string_view input);
// DOS paths, one a line: the last is resolved after the others were made
// current.
void dosPath(std::string_view input);
// The text of WININIT.INI.
void wininit(std::string_view input);
// zip.exe's and unzip.exe's command lines, after the program name.
void zipArguments(std::string_view input);
void unzipArguments(std::string_view input);
// An archive's bytes: the names unzip.exe checks and places, against what
// every reader of the archive takes them for.
void zipDirectory(std::string_view input);
// The same for an archive made of entry names (see entriesOfInput): plain
// names, the UTF-8 bit on and off, Unicode path fields that disagree.
void entryNames(std::string_view input);

} // namespace vantrel::fuzz
