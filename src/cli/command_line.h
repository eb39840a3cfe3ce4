#pragma once

#include "catalogue/configuration_slot.h"
#include "restore/hand_off.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::cli {

enum class Command { Help, Version, List, Show, Verify, Diff, Save, Restore, Rebuild, Delete, Options, Undo };

// A command line that was understood.
struct CommandLine {
    Command command = Command::Help;
    std::string helpText;   // for Help: what to print after "usage: "
    int slot = 0;           // 1 to 5; 0 with undoPoint
    bool undoPoint = false; // show, verify, diff: "undo" instead of N
    std::string description;
    bool json = false;
    bool content = false;
    bool yes = false;
    bool noRestart = false;
    // --only: the item numbers to restore (empty: none); unset: all it holds.
    std::optional<std::vector<int>> onlyItems;
    // --user-files: the user files to restore (empty: none); unset: all.
    std::optional<std::vector<std::string>> userFiles;
    // options --items: the items to take (empty: none); unset: as they are.
    std::optional<std::vector<int>> items;
    bool allItems = false; // --items all
    // options --add and --remove, each once for every path, in order.
    std::vector<std::string> addFiles;
    std::vector<std::string> removeFiles;

    bool operator==(const CommandLine&) const = default;
};

// A command line that was not: what is wrong, and the usage to show.
struct UsageError {
    std::string problem;
    std::string usage;

    bool operator==(const UsageError&) const = default;
};

// Reads the arguments after the program's name. Looks at nothing else.
std::variant<CommandLine, UsageError> parseCommandLine(const std::vector<std::string>& arguments);

// What `vantrel --help` prints after "usage: ".
std::string_view programUsage();

// The name --only takes for item `number` (1 to 13): the file name in lower
// case, "bookmarks" and "favorites" for the two browser items.
std::string itemName(int number);
// The item a name stands for, in any letter case.
std::optional<int> itemByName(std::string_view name);

// What a command takes from outside besides the machine: the date, and how
// the restart is asked for.
struct CommandLineHooks {
    std::function<std::string()> today = catalogue::systemDate;
    restore::ExitWindowsFunction exitWindows = platform::ExitWindowsEx;
};

// `vantrel` with arguments: runs the command on the machine the program
// `programFile` belongs to, without a window, and gives the exit code of
// command_context.h: 0 done, 1 a fault (a message, a question the command
// may not answer, a failed operation), 2 a command line that cannot be
// understood, 3 another Vantrel holds the program folder, 4 no such
// machine; diff 1 for differences and 5 when it could not compare. Results
// go to `out`, messages to `err`; with --json, `out` has one JSON document
// whatever happened, an error object when the command gave no result.
int runCommandLine(const std::vector<std::string>& arguments, const std::filesystem::path& programFile,
                   std::ostream& out, std::ostream& err);
int runCommandLine(const std::vector<std::string>& arguments, const std::filesystem::path& programFile,
                   std::ostream& out, std::ostream& err, const CommandLineHooks& hooks);

} // namespace vantrel::cli
