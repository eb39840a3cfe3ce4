/*
 * Turns vantrel's arguments into a CommandLine or a UsageError, then runs the command without a
 * window on the machine the program belongs to and maps each outcome to an exit code. The tables
 * kCommands and kOptions drive parseCommandLine: the first argument picks a CommandForm, whose
 * option bits and operand count decide what else is accepted. runCommandLine handles help and
 * version itself, and passes every other command through runParsed (interruptions) to runOnMachine
 * (opens the machine, builds the services, boxes and catalogue) and then runCommand (checks
 * components and the settings file, then dispatches). With --json the command's standard output is
 * captured in a string and its messages are copied through a CopyingBuffer, so that
 * printJsonResult can stamp the document or build an error object. WatchedBoxes sees every message
 * box so that a ProgramBusy refusal becomes exit code 3 instead of 1.
 */
#include "cli/command_line.h"

#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "catalogue/configuration_slot.h"
#include "catalogue/item_table.h"
#include "cli/command_context.h"
#include "cli/delete_command.h"
#include "cli/inspect_commands.h"
#include "cli/line_busy_display.h"
#include "cli/line_message_boxes.h"
#include "cli/operation_commands.h"
#include "cli/options_command.h"
#include "cli/version_command.h"
#include "platform/case_fold.h"
#include "platform/dos_error.h"
#include "platform/interruption.h"
#include "platform/machine_root.h"
#include "restore/restore_process.h"
#include "services/hosted_program.h"
#include "services/program_lock.h"
#include "services/registry_access.h"
#include "startup/start_up.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <streambuf>

namespace vantrel::cli {

namespace {

// Shown only for --help or -h as the first argument, and returned by programUsage; the parser
// never reads it, so it has to be kept in step with kCommands and kOptions by hand.
constexpr std::string_view kProgramUsage = R"(vantrel [COMMAND [ARGUMENTS]]

Without a command, opens the window. With one, works without a window (no
display is needed) on the machine the program belongs to: VANTREL_MACHINE,
else the machine whose drive holds the program, else the default machine.

Commands:
  list [--json]                 the five configurations: number, description,
                                time of the save, and whether the archives
                                are there
  show N [--json]               what configuration N holds
  verify N [--json]             test the archives and the manifest of
                                configuration N
  diff N [--content] [--json]   compare configuration N with the files of the
                                machine now; --content adds a unified diff of
                                the text files
  save N DESCRIPTION [--yes]    save the current selection as configuration N
  restore N --yes [--only ITEM,...] [--user-files PATH,...] [--no-restart]
                                put configuration N back and restart
  undo [--yes] [--no-restart]   put back what the last restore replaced
                                (the undo point) and restart
  delete N [--yes]              delete configuration N
  options [--items ITEM,...] [--add PATH] [--remove PATH] [--json]
                                show or set what a save takes: the items and
                                the user files of the Options tab
  rebuild                       rebuild a damaged settings file vantrel.ini
                                from the saved configurations
  --version                     the version and build of this program and of
                                the copy installed in the machine

N is 1 to 5; show, verify and diff also take "undo" for the undo point.
list, show, verify, diff and options without a change change
nothing and create no machine; a save creates the default machine when
there is none yet. Results go to standard output; the window's messages
and every other message are written as lines to standard error. With
--json, standard output holds one JSON document, an error object when the
command failed.
Exit codes: 0 done; 1 a fault, a refusal, a question the command may not
answer, or an operation that failed; 2 bad arguments; 3 another Vantrel
holds the program folder; 4 no such machine; diff: 0 the same, 1
differences, 5 could not compare. 128 + N when ended by signal N.
"vantrel COMMAND --help" describes one command.)";

// The usage line for errors found before a command is known: no arguments at all, an unknown
// command, or --version followed by anything.
constexpr std::string_view kGeneralUsage = "vantrel COMMAND [ARGUMENTS] (see vantrel --help)";

// Each command has two texts: a one-line usage printed after "usage: " on a UsageError, and a help
// text printed for --help or -h anywhere among its arguments before a "--".
constexpr std::string_view kListUsage = "vantrel list [--json]";
constexpr std::string_view kListHelp = R"(vantrel list [--json]

Prints the five configurations as the window's lists show them: number,
description, the date and time of the save, and whether the archives are
there, then the undo point: the restore it undoes and when that restore
was done, or that there is none. --json prints one JSON document instead.)";

constexpr std::string_view kShowUsage = "vantrel show N|undo [--json]";
constexpr std::string_view kShowHelp = R"(vantrel show N|undo [--json]

Prints what configuration N (1 to 5) holds by its manifest: the items, the
favorites folder, the bookmark file and the user files. "undo" prints the
undo point instead: the restore it undoes, when that was done, and each
file an undo puts back or removes. --json prints one JSON document
instead.)";

constexpr std::string_view kVerifyUsage = "vantrel verify N|undo [--json]";
constexpr std::string_view kVerifyHelp = R"(vantrel verify N|undo [--json]

Tests configuration N (1 to 5): every entry of its archives reads back
whole, the manifest loads, and every item and user file it lists is in the
archive. "undo" tests the undo point: its index reads whole and every file
it keeps is there. Exit 0 when it is whole, 1 with one line for each fault
otherwise. --json prints one JSON document instead.)";

constexpr std::string_view kDiffUsage = "vantrel diff N|undo [--content] [--json]";
constexpr std::string_view kDiffHelp = R"(vantrel diff N|undo [--content] [--json]

For every item and user file of configuration N (1 to 5), whether the file
on the machine now is the same, changed (with sizes and times) or missing.
"undo" compares the undo point instead: each file it keeps with the file
in its place, and each file the restore made ("absent" while it is not
there). --content adds a unified diff for the text files (the ini files,
AUTOEXEC.BAT, CONFIG.SYS). --json prints one JSON document instead.
Exit 0 when every file is the same, 1 when one differs (changed, missing
or not in the archive), 5 when a file or the configuration could not be
compared.)";

constexpr std::string_view kUndoUsage = "vantrel undo [--yes] [--no-restart]";
constexpr std::string_view kUndoHelp = R"(vantrel undo [--yes] [--no-restart]

Puts back what the last restore replaced, as that restore was before its
next start: the undo point, which every restore leaves beside the program
once its next start is done. Each file the restore replaced comes back
with its content and attributes, and each file it made goes: the files
Windows does not hold open at once, the others at the next start; the
machine is asked to restart, and kestrun cleans up as after a restore.
The undo keeps what it replaces as the next undo point, so that it can be
undone in turn. --yes answers the two questions before the undo; without
it nothing is changed and the command fails. --no-restart does not
restart: the next start of the machine (vantrel-machine boot) finishes
the undo. A machine without an undo
point, or with a restore that waits for the next start, is refused with
nothing changed. Exit 0 only when everything is put back or handed over
to the next start.)";

constexpr std::string_view kSaveUsage = "vantrel save N DESCRIPTION [--yes]";
constexpr std::string_view kSaveHelp = R"(vantrel save N DESCRIPTION [--yes]

Saves configuration N (1 to 5) as the window's Save does: the items and the
user files that the settings file selects (the Options tab), under
DESCRIPTION (up to 15 letters and digits, no blanks). The window's messages
are written as lines to standard error. A file that is not found is a
question: --yes answers it Yes and the save goes on without the file;
without --yes the save stops. Exit 0 only when configuration N holds the new
save, with nothing left out but what --yes passed over.)";

constexpr std::string_view kRestoreUsage
    = "vantrel restore N --yes [--only ITEM,...] [--user-files PATH,...] [--no-restart]";
constexpr std::string_view kRestoreHelp
    = R"(vantrel restore N --yes [--only ITEM,...] [--user-files PATH,...] [--no-restart]

Puts configuration N (1 to 5) back as the window's Restore and OK do, and
asks the machine to restart: the files Windows holds open are put in place
at the next start, and kestrun cleans up. --yes is needed: it answers the
two questions before the restore.

  --only ITEM,...        only these items; without it every item the
                         configuration holds. ITEM is autoexec.bat,
                         config.sys, control.ini, msdos.sys, protocol.ini,
                         system.dat, system.ini, user.dat, win.ini,
                         bookmarks, favorites, autoexec.dos or config.dos, in
                         any letter case; "none" for no item.
  --user-files PATH,...  only these user files, as "vantrel show N" lists
                         them; without it every user file the configuration
                         holds; "none" for no user file.
  --no-restart           does not restart: the next start of the machine
                         (vantrel-machine boot) finishes the restore.

Exit 0 only when everything chosen is put back or handed over to the next
start. A restore with nothing chosen is refused.)";

constexpr std::string_view kDeleteUsage = "vantrel delete N [--yes]";
constexpr std::string_view kDeleteHelp = R"(vantrel delete N [--yes]

Deletes configuration N (1 to 5) as the Tools tab's Delete does: its
manifest and its archive go, and the slot is free. The window's question
is answered Yes by --yes; without it nothing is deleted and the command
fails.)";

constexpr std::string_view kOptionsUsage = "vantrel options [--items ITEM,...] [--add PATH] [--remove PATH] [--json]";
constexpr std::string_view kOptionsHelp = R"(vantrel options [--items ITEM,...] [--add PATH] [--remove PATH] [--json]

Without an option but --json, prints what a save takes as the settings
file vantrel.ini holds it: each item of the Options tab, taken or left
out, and the user file list. With options, changes it as the tab does and
writes the settings file, then prints it:

  --items ITEM,...  exactly these items taken, the others left out; ITEM
                    as for vantrel restore --only; "none" for no item,
                    "all" for every item this machine offers
  --add PATH        adds a user file, a DOS path such as
                    "C:\My Documents\Budget.xls" (may be given again)
  --remove PATH     takes a user file off the list (may be given again)

The removals come first, then the additions, then --items. What the tab
would refuse (a file that is not there, a name that cannot be kept, a
twenty-second file, an item this machine does not offer) is refused with
the tab's message, and then nothing is changed.)";

constexpr std::string_view kRebuildUsage = "vantrel rebuild";
constexpr std::string_view kRebuildHelp = R"(vantrel rebuild

Rebuilds the settings file vantrel.ini when it is damaged, as the window
does when its question is answered Yes: every configuration whose manifest
ConfigN.ini is there comes back with its description and the day it was
saved; the other slots are free. The Options tab's selection is kept as far
as the damaged file gave it. A settings file that is whole is left alone;
a missing one is rebuilt whenever Vantrel starts.)";

// Each option is its own bit, so a command's allowed options combine with | in
// CommandForm::options and the parser tests one with &.
enum Option : unsigned {
    Json = 1,
    Content = 2,
    Yes = 4,
    NoRestart = 8,
    Only = 16,
    UserFiles = 32,
    Items = 64,
    Add = 128,
    Remove = 256,
};

// One row per command. operands is an exact count: the parser refuses both fewer and more, so save
// needs N and DESCRIPTION, and list needs nothing.
struct CommandForm {
    std::string_view name;
    Command command;
    std::size_t operands; // N, and for a save the description
    unsigned options;
    std::string_view usage;
    std::string_view help;
};

// Looked up by an exact, case-sensitive match on the first argument. Help and Version have no row
// because parseCommandLine handles them before the lookup, and the array size must grow with each
// row added.
constexpr std::array<CommandForm, 10> kCommands = {{
    {"list", Command::List, 0, Json, kListUsage, kListHelp},
    {"show", Command::Show, 1, Json, kShowUsage, kShowHelp},
    {"verify", Command::Verify, 1, Json, kVerifyUsage, kVerifyHelp},
    {"diff", Command::Diff, 1, Json | Content, kDiffUsage, kDiffHelp},
    {"save", Command::Save, 2, Yes, kSaveUsage, kSaveHelp},
    {"restore", Command::Restore, 1, Yes | Only | UserFiles | NoRestart, kRestoreUsage, kRestoreHelp},
    {"rebuild", Command::Rebuild, 0, 0, kRebuildUsage, kRebuildHelp},
    {"delete", Command::Delete, 1, Yes, kDeleteUsage, kDeleteHelp},
    {"options", Command::Options, 0, Json | Items | Add | Remove, kOptionsUsage, kOptionsHelp},
    {"undo", Command::Undo, 0, Yes | NoRestart, kUndoUsage, kUndoHelp},
}};

// How an option gets its value: Nothing refuses "=value", List splits the value at commas and may
// be given once, and Path keeps the value whole and may be repeated.
enum class Takes { Nothing, List, Path };

struct OptionName {
    std::string_view name;
    Option option;
    Takes takes;
};

// Matched exactly against the part of an argument before its first '=', so "--JSON" and "--jso"
// are unknown options.
constexpr std::array<OptionName, 9> kOptions = {{
    {"--json", Json, Takes::Nothing},
    {"--content", Content, Takes::Nothing},
    {"--yes", Yes, Takes::Nothing},
    {"--no-restart", NoRestart, Takes::Nothing},
    {"--only", Only, Takes::List},
    {"--user-files", UserFiles, Takes::List},
    {"--items", Items, Takes::List},
    {"--add", Add, Takes::Path},
    {"--remove", Remove, Takes::Path},
}};

// A Help line whose text runCommandLine prints after "usage: " on standard output, even when
// --json was given.
CommandLine helpWith(std::string_view text)
{
    CommandLine line;
    line.command = Command::Help;
    line.helpText = std::string(text);
    return line;
}

bool wantsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// ASCII lower-casing byte by byte. The cast to unsigned char is needed because std::tolower is
// undefined for negative values other than EOF, and bytes above 0x7F are negative in a plain char.
std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Always yields at least one part, empty parts included: "" gives {""}, "a,,b" gives {"a","","b"}
// and "a," gives {"a",""}. listOf is what refuses the empty ones.
std::vector<std::string> splitAtCommas(std::string_view list)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto comma = list.find(',', start);
        parts.emplace_back(
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

// Counts UTF-8 code points by skipping the continuation bytes (10xxxxxx), so "Ä" is two bytes but
// one character. It does not check that the text is valid UTF-8.
std::size_t characters(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The parts of a list option; "none" alone is the empty list.
std::variant<std::vector<std::string>, std::string> listOf(std::string_view option, std::string_view value)
{
    // Worked cases: "none" or "NONE" gives the empty list; "none,win.ini" is refused because none
    // must stand alone; "win.ini," is refused for its empty last part.
    std::vector<std::string> parts = splitAtCommas(value);
    for (const auto& part : parts) {
        if (part.empty())
            return std::string(option) + " takes a list parted by commas, without empty parts";
        if (lower(part) == "none" && parts.size() > 1)
            return std::string(option) + ": none stands alone";
    }
    if (parts.size() == 1 && lower(parts.front()) == "none")
        parts.clear();
    return parts;
}

} // namespace

std::string_view programUsage() { return kProgramUsage; }

// These names are what --only and --items accept and what itemByName compares against: two fixed
// names for the bookmark and favorites items, and each other item's caption in lower case.
std::string itemName(int number)
{
    if (number == catalogue::kBookmarkItem)
        return "bookmarks";
    if (number == catalogue::kFavoritesItem)
        return "favorites";
    return lower(catalogue::item(number).caption);
}

// A linear search over item numbers 1 to kItemCount in which the first match wins; input of any
// letter case matches because both sides are lower-cased.
std::optional<int> itemByName(std::string_view name)
{
    const std::string wanted = lower(name);
    for (int number = 1; number <= static_cast<int>(catalogue::kItemCount); ++number) {
        if (itemName(number) == wanted)
            return number;
    }
    return std::nullopt;
}

std::variant<CommandLine, UsageError> parseCommandLine(const std::vector<std::string>& arguments)
{
    // An empty list is a usage error at this level; parseCommandLine itself never opens the
    // window.
    if (arguments.empty())
        return UsageError {"a command is missing", std::string(kGeneralUsage)};
    // Only the first argument is checked here; a --help after a command name is caught by the
    // per-command scan below.
    if (wantsHelp(arguments.front()))
        return helpWith(kProgramUsage);
    // --version must stand alone: "--version --json" is a usage error.
    if (arguments.front() == "--version") {
        if (arguments.size() > 1)
            return UsageError {"--version takes no arguments", std::string(kGeneralUsage)};
        CommandLine line;
        line.command = Command::Version;
        return line;
    }
    const auto form = std::find_if(kCommands.begin(), kCommands.end(),
                                   [&](const CommandForm& s) { return s.name == arguments.front(); });
    if (form == kCommands.end())
        return UsageError {"unknown command: " + arguments.front(), std::string(kGeneralUsage)};
    // Every later usage error carries this command's own usage line, not the general one.
    const auto problem = [&](std::string text) { return UsageError {std::move(text), std::string(form->usage)}; };

    // Help is looked for before any option or operand is checked, so "save --help" prints help
    // even with operands missing or bad options present. The scan stops at "--", so a "--help"
    // after it stays an operand.
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    for (const auto& argument : rest) {
        if (argument == "--")
            break;
        if (wantsHelp(argument))
            return helpWith(form->help);
    }

    CommandLine line;
    line.command = form->command;
    std::vector<std::string> operands;
    bool optionsOver = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& argument = rest[i];
        // An operand is any argument after "--", any argument shorter than two characters (a lone
        // "-"), or any argument not starting with '-'. A negative number such as "-1" is therefore
        // taken as an unknown option.
        if (optionsOver || argument.size() < 2 || argument.front() != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsOver = true;
            continue;
        }
        // For "--name=value" the name ends at the first '=', and for an option that takes a value
        // everything after that '=' is the value, even when it is empty.
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto option
            = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionName& o) { return o.name == name; });
        if (option == kOptions.end())
            return problem("unknown option: " + name);
        // A known option the command does not allow is refused by name, e.g. "list --yes" gives
        // "--yes does not go with list".
        if ((form->options & option->option) == 0)
            return problem(name + " does not go with " + std::string(form->name));
        if (option->takes == Takes::Nothing) {
            if (equals != std::string::npos)
                return problem(name + " takes no value");
            // Flags are set by OR, so giving one twice is harmless.
            line.json = line.json || option->option == Json;
            line.content = line.content || option->option == Content;
            line.yes = line.yes || option->option == Yes;
            line.noRestart = line.noRestart || option->option == NoRestart;
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else {
            // The separate form needs a following argument; the message names what was expected,
            // e.g. "--only takes a list of items".
            if (i + 1 >= rest.size())
                return problem(name
                               + (option->takes == Takes::Path  ? " takes a path"
                                  : option->option == UserFiles ? " takes a list of paths"
                                                                : " takes a list of items"));
            // The next argument is taken as the value even if it starts with '-': "--add --json"
            // adds the path "--json".
            value = rest[++i];
        }
        // An empty path can only come from "--add=" or an empty next argument. Repeated --add and
        // --remove values are kept in the order given.
        if (option->takes == Takes::Path) {
            if (value.empty())
                return problem(name + " takes a path");
            (option->option == Add ? line.addFiles : line.removeFiles).push_back(value);
            continue;
        }
        // Each list option may appear only once; "--items all" and an item list both count as the
        // one --items.
        if ((option->option == Only && line.onlyItems) || (option->option == UserFiles && line.userFiles)
            || (option->option == Items && (line.items || line.allItems)))
            return problem(name + " is given twice");
        // "all" is recognised only as the whole value; "all,win.ini" goes through listOf and fails
        // with unknown item "all".
        if (option->option == Items && lower(value) == "all") {
            line.allItems = true;
            continue;
        }
        auto parts = listOf(name, value);
        if (const auto* fault = std::get_if<std::string>(&parts))
            return problem(*fault);
        auto& list = std::get<std::vector<std::string>>(parts);
        // User file paths are kept as typed; nothing here checks that they exist or that a
        // configuration holds them.
        if (option->option == UserFiles) {
            line.userFiles = std::move(list);
            continue;
        }
        // Names become item numbers, with duplicates dropped and first-seen order kept:
        // "win.ini,WIN.INI,system.ini" gives two numbers. One unknown name refuses the whole
        // command line.
        std::vector<int> items;
        for (const auto& part : list) {
            const auto number = itemByName(part);
            if (!number)
                return problem("unknown item: " + part + " (see vantrel " + std::string(form->name) + " --help)");
            if (std::find(items.begin(), items.end(), *number) == items.end())
                items.push_back(*number);
        }
        (option->option == Items ? line.items : line.onlyItems) = std::move(items);
    }

    // Only save needs two operands, so "a description is missing" can appear only when N was given
    // but DESCRIPTION was not.
    if (operands.size() < form->operands)
        return problem(operands.empty() ? "a configuration number is missing" : "a description is missing");
    if (operands.size() > form->operands)
        return problem("too many arguments");
    // show, verify and diff take exactly one operand, checked just above, so operands.front()
    // exists whenever takesUndo is true.
    const bool takesUndo
        = line.command == Command::Show || line.command == Command::Verify || line.command == Command::Diff;
    if (takesUndo && operands.front() == "undo") {
        line.undoPoint = true;
    } else if (form->operands > 0) {
        const std::string& number = operands.front();
        // N must be exactly one character from '1' to '5': "05", "10" and "6" are all refused.
        if (number.size() != 1 || number.front() < '1' || number.front() > '5')
            return problem("N is a configuration number from 1 to 5, not " + number);
        line.slot = number.front() - '0';
    }
    if (form->operands > 1) {
        line.description = operands[1];
        // The limit counts characters rather than bytes, so accented letters each use one place of
        // kDescriptionLimit.
        if (characters(line.description) > static_cast<std::size_t>(catalogue::kDescriptionLimit))
            return problem("a description has at most " + std::to_string(catalogue::kDescriptionLimit) + " characters");
    }
    // Checked last, so any other usage error is reported first. undo and delete without --yes are
    // not refused here; line.yes is passed on to their commands.
    if (line.command == Command::Restore && !line.yes)
        return problem("restore needs --yes: it puts files back and restarts the machine");
    return line;
}

namespace {

// Read-only commands: list, show, verify, diff, and options when none of --add, --remove or
// --items is given. The result goes to Catalogue::setLookOnly.
bool onlyLooks(const CommandLine& line)
{
    const bool optionsChange = !line.addFiles.empty() || !line.removeFiles.empty() || line.items || line.allItems;
    return line.command == Command::List || line.command == Command::Show || line.command == Command::Verify
        || line.command == Command::Diff || (line.command == Command::Options && !optionsChange);
}

// The boxes of a command as LineMessageBoxes shows them, watched for the
// one that says another Vantrel holds the program folder: that refusal has
// an exit code of its own.
class WatchedBoxes final : public services::MessageBoxService {
public:
    // Wraps the boxes that actually print; the services are connected with this wrapper, so every
    // box of the command passes through it.
    explicit WatchedBoxes(services::MessageBoxService& shown)
        : shown_(shown)
    {
    }
    // Records whether a ProgramBusy box was ever shown, a flag that stays set once raised, and
    // forwards the request unchanged so that the answer is the wrapped box's own.
    services::MessageAnswer show(const services::MessageBoxRequest& request) override
    {
        busy_ = busy_ || request.id == services::MessageId::ProgramBusy;
        return shown_.show(request);
    }
    bool busy() const { return busy_; }

private:
    services::MessageBoxService& shown_;
    bool busy_ = false;
};

// Any non-zero return from the diff functions means the comparison itself failed and gives 5
// whatever the verdict says; otherwise the verdict decides: Same gives 0, Differs gives 1.
int diffExitCode(CommandContext& ctx, const CommandLine& line)
{
    DiffVerdict verdict = DiffVerdict::Same;
    const int compared = line.undoPoint ? diffUndoPoint(ctx, line.json, line.content, &verdict)
                                        : diffConfiguration(ctx, line.slot, line.json, line.content, &verdict);
    if (compared != kExitDone)
        return kExitNotCompared;
    switch (verdict) {
    case DiffVerdict::Same: return kExitDone;
    case DiffVerdict::Differs: return kExitDiffers;
    case DiffVerdict::NotCompared: break;
    }
    // Reached for NotCompared, and for any verdict value the switch does not name.
    return kExitNotCompared;
}

// `vantrel rebuild`: the load has asked the window's question, if the file
// was damaged, and had Yes for it.
int rebuildSettings(CommandContext& ctx)
{
    using Load = catalogue::Catalogue::SettingsLoad;
    // Every load outcome except Damaged counts as success. For Damaged the fault message points
    // back to what was already written to standard error.
    const std::string file(catalogue::kSettingsFile);
    switch (ctx.catalogue.lastLoad()) {
    case Load::Read: ctx.out << file << " is whole; nothing was rebuilt\n"; return kExitDone;
    case Load::Created: ctx.out << file << " was missing, and no configuration is saved: it is new\n"; return kExitDone;
    case Load::RebuiltMissing:
    case Load::RebuiltDamaged: ctx.out << file << " is rebuilt from the saved configurations\n"; return kExitDone;
    case Load::Damaged: break;
    }
    ctx.err << "vantrel: " << file << " could not be rebuilt (see above)\n";
    return kExitFault;
}

// Declared here so that runOnMachine, defined first, can call it.
int runCommand(const CommandLine& line, services::ProgramServices& services, services::HostedProgram& program,
               catalogue::Catalogue& catalogue, LineMessageBoxes& boxes, CancelledFileDialog& cancelled,
               NamedFileDialog& fileDialog, std::ostream& out, std::ostream& err, const CommandLineHooks& hooks);

// The command on the machine the program belongs to, with the program's
// services over it as the window builds them, the components checked and
// the settings loaded as the window does at its start.
int runOnMachine(const CommandLine& line, const std::filesystem::path& programFile, std::ostream& out,
                 std::ostream& err, const CommandLineHooks& hooks)
{
    // A typo must leave no machine behind: only a save makes the default
    // machine, as the window's first start does.
    const auto creation = line.command == Command::Save ? platform::MachineCreation::DefaultWhenMissing
                                                        : platform::MachineCreation::Never;
    std::filesystem::path root;
    try {
        // NoSuchMachine is caught before the general handler so that it gets its own exit code 4
        // rather than 1.
        const platform::OpenedMachine opened = platform::openMachine(programFile, creation);
        root = opened.root;
        if (opened.created)
            err << "vantrel: created the hosted machine " << root.string() << '\n';
    } catch (const platform::NoSuchMachine& e) {
        err << "vantrel: " << e.what() << '\n';
        return kExitNoMachine;
    } catch (const std::exception& e) {
        err << "vantrel: " << e.what() << '\n';
        return kExitFault;
    }
    // The program is built on the machine's root and the folder that holds the program file.
    services::HostedProgram program(root, programFile.parent_path());
    LineMessageBoxes boxes(err);
    // The services are connected to watched rather than boxes, so that a ProgramBusy refusal
    // raised anywhere in the command can be seen afterwards.
    WatchedBoxes watched(boxes);
    CancelledFileDialog cancelled(err);
    NamedFileDialog fileDialog(cancelled);
    services::ProgramServices& services = program.connect(watched, fileDialog);
    // hooks.today, when set, replaces the system date that the catalogue uses.
    catalogue::Catalogue catalogue(services, hooks.today ? hooks.today : catalogue::systemDate);
    catalogue.setLookOnly(onlyLooks(line));
    // Only rebuild answers the damaged-settings question with Yes; every other command reaches the
    // settingsDamaged check in runCommand instead.
    boxes.answerYes({services::MessageId::SettingsDamaged}, line.command == Command::Rebuild);

    // A failure to make the program folder current is ignored, and the command goes on from the
    // current directory.
    try {
        services.makeProgramDirectoryCurrent();
    } catch (const platform::DosError&) {
    }
    const int code = runCommand(line, services, program, catalogue, boxes, cancelled, fileDialog, out, err, hooks);
    // Another Vantrel at work is told apart from the command's own faults.
    return code == kExitFault && watched.busy() ? kExitBusy : code;
}

int runCommand(const CommandLine& line, services::ProgramServices& services, services::HostedProgram& program,
               catalogue::Catalogue& catalogue, LineMessageBoxes& boxes, CancelledFileDialog& cancelled,
               NamedFileDialog& fileDialog, std::ostream& out, std::ostream& err, const CommandLineHooks& hooks)
{
    startup::SystemInfo info;
    // A failed component check ends with a fault, and its own messages have already gone out
    // through the boxes.
    if (!startup::CheckComponents(services, catalogue, info))
        return kExitFault;
    CommandContext ctx {program.machine(), services, catalogue, out, err};
    // Rebuild is handled before the damaged-settings check because it is the one command meant to
    // work on a damaged file.
    if (line.command == Command::Rebuild)
        return rebuildSettings(ctx);
    if (catalogue.settingsDamaged()) {
        err << "vantrel: the settings file " << catalogue::kSettingsFile
            << " is damaged; nothing was done (vantrel rebuild rebuilds it from the saved configurations)\n";
        return kExitFault;
    }
    if (boxes.declined() || cancelled.declined()) {
        // The settings file asked about cannot be worked with unanswered.
        err << "vantrel: nothing was done\n";
        return kExitFault;
    }

    // Help, Version and Rebuild never reach this switch: the first two return in runCommandLine
    // and Rebuild returns above. They fall through to 0.
    switch (line.command) {
    case Command::List: return listSlots(ctx, line.json);
    case Command::Show:
        return line.undoPoint ? showUndoPoint(ctx, line.json) : showConfiguration(ctx, line.slot, line.json);
    case Command::Verify:
        return line.undoPoint ? verifyUndoPoint(ctx, line.json) : verifyConfiguration(ctx, line.slot, line.json);
    case Command::Undo: return undoLastRestore(ctx, boxes, line, hooks.exitWindows);
    case Command::Diff: return diffExitCode(ctx, line);
    case Command::Save: return saveConfiguration(ctx, boxes, line);
    case Command::Restore: return restoreConfiguration(ctx, boxes, line, hooks.exitWindows);
    case Command::Delete: return deleteConfiguration(ctx, boxes, line.slot, line.yes);
    case Command::Options:
        return optionsCommand(ctx, fileDialog,
                              OptionsChange {line.items, line.allItems, line.addFiles, line.removeFiles}, line.json);
    case Command::Help:
    case Command::Version:
    case Command::Rebuild: break;
    }
    return kExitDone;
}

} // namespace

// The same as the overload below, with default hooks.
int runCommandLine(const std::vector<std::string>& arguments, const std::filesystem::path& programFile,
                   std::ostream& out, std::ostream& err)
{
    return runCommandLine(arguments, programFile, out, err, CommandLineHooks {});
}

namespace {

// Writes to a stream and keeps a copy: the messages of a command with
// --json go to standard error as always, and into its error object.
class CopyingBuffer final : public std::streambuf {
public:
    // Has no put area of its own, so each character written reaches overflow or xsputn at once,
    // and the copy and the shown stream never lag behind each other.
    explicit CopyingBuffer(std::streambuf* shown)
        : shown_(shown)
    {
    }
    const std::string& copy() const { return copy_; }

protected:
    // EOF means there is nothing to write and is reported as success. The character is copied even
    // if writing it to the shown buffer fails.
    int overflow(int c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        copy_.push_back(traits_type::to_char_type(c));
        return shown_->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        copy_.append(text, static_cast<std::size_t>(count));
        return shown_->sputn(text, count);
    }
    // Flushing the copying stream flushes the real standard error behind it.
    int sync() override { return shown_->pubsync(); }

private:
    std::streambuf* shown_;
    std::string copy_;
};

// Whether the arguments ask for JSON, before a "--" that ends the options.
bool asksForJson(const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments) {
        if (argument == "--")
            return false;
        if (argument == "--json")
            return true;
    }
    return false;
}

// 128 itself cannot occur, because runParsed adds 128 only to a non-zero signal. Exit 1 and any
// other unnamed code are reported as "fault".
std::string_view errorKind(int code)
{
    switch (code) {
    case kExitUsage: return "usage";
    case kExitBusy: return "busy";
    case kExitNoMachine: return "no machine";
    case kExitNotCompared: return "not compared";
    default: return code > 128 ? "interrupted" : "fault";
    }
}

// The command's document with its format version first; when it gave
// none, an error object with the exit code and the messages it wrote.
void printJsonResult(std::ostream& out, const std::string& document, int code, const std::string& messages)
{
    using Json = nlohmann::ordered_json;
    // ordered_json keeps insertion order, so "format" comes before the command's own keys.
    Json stamped = {{"format", kJsonFormat}};
    if (!document.empty()) {
        // With no callback and exceptions turned off, invalid JSON parses to a discarded value,
        // which is not an object, so the raw text is passed through as it is.
        const Json body = Json::parse(document, nullptr, false);
        if (!body.is_object()) {
            out << document; // not to be: every command prints one object
            return;
        }
        for (const auto& [key, value] : body.items())
            stamped[key] = value;
    } else {
        // The messages are split at newlines and empty lines are dropped: "a\n\nb\n" gives
        // ["a","b"].
        Json lines = Json::array();
        std::size_t start = 0;
        while (start < messages.size()) {
            const auto end = messages.find('\n', start);
            const auto stop = end == std::string::npos ? messages.size() : end;
            if (stop > start)
                lines.push_back(messages.substr(start, stop - start));
            start = stop + 1;
        }
        stamped["error"] = {{"exitCode", code}, {"kind", errorKind(code)}, {"messages", lines}};
    }
    // Indented by two spaces, without escaping non-ASCII characters; invalid UTF-8 in a message is
    // replaced with U+FFFD instead of making dump throw.
    out << stamped.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

// The command from its parsed line on: its exit code.
int runParsed(const CommandLine& line, const std::filesystem::path& programFile, std::ostream& out, std::ostream& err,
              const CommandLineHooks& hooks)
{
    // A save or a restore that is interrupted ends its archiver and fails
    // where it stands, removing what it made; a restore past its unpacking
    // finishes, since it changes the machine in one step.
    if (line.command == Command::Save || line.command == Command::Restore)
        platform::catchInterruptions();
    try {
        const int code = runOnMachine(line, programFile, out, err, hooks);
        // An interruption decides the exit code only when the command did not finish: a signal
        // that arrives after a command completed keeps exit 0. SIGINT, signal 2, gives 130.
        if (const int signal = platform::interruption(); signal != 0 && code != kExitDone) {
            // sigabbrev_np is a GNU C library call that gives the signal's name without "SIG", or
            // null for an unknown number, in which case the number is printed instead.
            const char* name = sigabbrev_np(signal);
            err << "vantrel: interrupted by SIG" << (name != nullptr ? name : std::to_string(signal))
                << "; nothing of the command's own work is left behind\n";
            return 128 + signal;
        }
        return code;
    } catch (const std::exception& e) {
        err << "vantrel: " << e.what() << '\n';
        return kExitFault;
    }
}

} // namespace

int runCommandLine(const std::vector<std::string>& arguments, const std::filesystem::path& programFile,
                   std::ostream& out, std::ostream& err, const CommandLineHooks& hooks)
{
    const bool json = asksForJson(arguments);
    // copying writes through to err's own buffer and keeps a copy; the messages stream built on it
    // replaces err only when JSON was asked for.
    CopyingBuffer copying(err.rdbuf());
    std::ostream messages(&copying);
    std::ostream& errors = json ? messages : err;
    const auto parsed = parseCommandLine(arguments);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        errors << "vantrel: " << usage->problem << '\n' << "usage: " << usage->usage << '\n';
        // The error object for a usage error holds only the problem line; the usage line goes to
        // standard error alone.
        if (json)
            printJsonResult(out, {}, kExitUsage, "vantrel: " + usage->problem);
        return kExitUsage;
    }
    const auto& line = std::get<CommandLine>(parsed);
    if (line.command == Command::Help) {
        out << "usage: " << line.helpText << '\n';
        return kExitDone;
    }
    // Version never reaches runParsed, so it opens no machine and is never printed as JSON.
    if (line.command == Command::Version)
        return printVersions(programFile, out);
    if (!json)
        return runParsed(line, programFile, out, err, hooks);
    // In JSON mode the command writes its document into a string, and writes its messages to the
    // copying stream, which still reaches standard error.
    std::ostringstream document;
    const int code = runParsed(line, programFile, document, errors, hooks);
    // Flushed before the JSON goes to standard output, so that the messages appear first on
    // standard error.
    errors.flush();
    // An empty document means the command printed nothing, and the copy of its messages becomes
    // the error object.
    printJsonResult(out, document.str(), code, copying.copy());
    return code;
}

} // namespace vantrel::cli
