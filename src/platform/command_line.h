#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// Splits a command line into its arguments by the rules of Windows (the C
// runtime's and CommandLineToArgvW's):
// - blanks and tabs separate arguments; double quotes group, and "" inside
//   quotes is one literal quote;
// - 2n backslashes before a quote give n backslashes and the quote groups;
//   2n+1 give n backslashes and a literal quote; other backslashes are kept;
// - in the program name (the first argument) backslashes are always kept,
//   so "C:\progs\vantrel1_0\kestrun" is a path, not an escape.
// Throws DosError 5 when a quote is left open: such a line is refused
// rather than guessed at.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// The command line that splits back into these arguments: each quoted
// where it must be, with backslashes before quotes doubled.
std::string joinCommandLine(const std::vector<std::string>& arguments);

} // namespace vantrel::platform
