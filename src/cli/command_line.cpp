#include "cli/command_line.h"

#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "catalogue/configuration_slot.h"
#include "catalogue/item_table.h"
#include "cli/command_context.h"
#include "cli/inspect_commands.h"
#include "cli/line_busy_display.h"
#include "cli/line_message_boxes.h"
#include "cli/operation_commands.h"
#include "cli/version_command.h"
#include "platform/case_fold.h"
#include "platform/dos_error.h"
#include "platform/interruption.h"
#include "platform/machine_root.h"
#include "restore/restore_process.h"
#include "services/hosted_program.h"
#include "services/registry_access.h"
#include "startup/start_up.h"

#include <algorithm>
#include <cstring>
#include <array>

namespace vantrel::cli {

namespace {

constexpr std::string_view kProgramUsage = R"(vantrel [COMMAND [ARGUMENTS]]

Without a command, opens the window. With one, works without a window (no
display is needed) on the machine the program belongs to: VANTREL_MACHINE,
else the machine whose drive holds the program, else the default machine.

Commands:
  list [--json]                 the five configurations: number, description,
                                date, and whether the archives are there
  show N [--json]               what configuration N holds
  verify N [--json]             test the archives and the manifest of
                                configuration N
  diff N [--content] [--json]   compare configuration N with the files of the
                                machine now; --content adds a unified diff of
                                the text files
  save N DESCRIPTION [--yes]    save the current selection as configuration N
  restore N --yes [--only ITEM,...] [--user-files PATH,...] [--no-restart]
                                put configuration N back and restart
  rebuild                       rebuild a damaged settings file vantrel.ini
                                from the saved configurations
  --version                     the version and build of this program and of
                                the copy installed in the machine

N is 1 to 5. list, show, verify and diff change nothing and create no
machine; a save creates the default machine when there is none yet. The
window's messages are written as lines to standard error.
Exit codes: 0 done; 1 a fault, a question the command may not answer, or an
operation that failed; 2 bad arguments.
"vantrel COMMAND --help" describes one command.)";

constexpr std::string_view kGeneralUsage = "vantrel COMMAND [ARGUMENTS] (see vantrel --help)";

constexpr std::string_view kListUsage = "vantrel list [--json]";
constexpr std::string_view kListHelp = R"(vantrel list [--json]

Prints the five configurations as the window's lists show them: number,
description, date, and whether the archives are there. --json prints one
JSON document instead.)";

constexpr std::string_view kShowUsage = "vantrel show N [--json]";
constexpr std::string_view kShowHelp = R"(vantrel show N [--json]

Prints what configuration N (1 to 5) holds by its manifest: the items, the
favorites folder, the bookmark file and the user files. --json prints one
JSON document instead.)";

constexpr std::string_view kVerifyUsage = "vantrel verify N [--json]";
constexpr std::string_view kVerifyHelp = R"(vantrel verify N [--json]

Tests configuration N (1 to 5): every entry of its archives reads back
whole, the manifest loads, and every item and user file it lists is in the
archive. Exit 0 when it is whole, 1 with one line for each fault otherwise.
--json prints one JSON document instead.)";

constexpr std::string_view kDiffUsage = "vantrel diff N [--content] [--json]";
constexpr std::string_view kDiffHelp = R"(vantrel diff N [--content] [--json]

For every item and user file of configuration N (1 to 5), whether the file
on the machine now is the same, changed (with sizes and times) or missing.
--content adds a unified diff for the text files (the ini files,
AUTOEXEC.BAT, CONFIG.SYS). --json prints one JSON document instead.)";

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
constexpr std::string_view kRestoreHelp = R"(vantrel restore N --yes [--only ITEM,...] [--user-files PATH,...] [--no-restart]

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
start.)";

constexpr std::string_view kRebuildUsage = "vantrel rebuild";
constexpr std::string_view kRebuildHelp = R"(vantrel rebuild

Rebuilds the settings file vantrel.ini when it is damaged, as the window
does when its question is answered Yes: every configuration whose manifest
ConfigN.ini is there comes back with its description and the day it was
saved; the other slots are free. The Options tab's selection is kept as far
as the damaged file gave it. A settings file that is whole is left alone;
a missing one is rebuilt whenever Vantrel starts.)";

enum Option : unsigned {
    Json = 1,
    Content = 2,
    Yes = 4,
    NoRestart = 8,
    Only = 16,
    UserFiles = 32,
};

struct CommandForm {
    std::string_view name;
    Command command;
    std::size_t operands; // N, and for a save the description
    unsigned options;
    std::string_view usage;
    std::string_view help;
};

constexpr std::array<CommandForm, 7> kCommands = {{
    {"list", Command::List, 0, Json, kListUsage, kListHelp},
    {"show", Command::Show, 1, Json, kShowUsage, kShowHelp},
    {"verify", Command::Verify, 1, Json, kVerifyUsage, kVerifyHelp},
    {"diff", Command::Diff, 1, Json | Content, kDiffUsage, kDiffHelp},
    {"save", Command::Save, 2, Yes, kSaveUsage, kSaveHelp},
    {"restore", Command::Restore, 1, Yes | Only | UserFiles | NoRestart, kRestoreUsage, kRestoreHelp},
    {"rebuild", Command::Rebuild, 0, 0, kRebuildUsage, kRebuildHelp},
}};

struct OptionName {
    std::string_view name;
    Option option;
    bool takesList;
};

constexpr std::array<OptionName, 6> kOptions = {{
    {"--json", Json, false},
    {"--content", Content, false},
    {"--yes", Yes, false},
    {"--no-restart", NoRestart, false},
    {"--only", Only, true},
    {"--user-files", UserFiles, true},
}};

CommandLine helpWith(std::string_view text)
{
    CommandLine line;
    line.command = Command::Help;
    line.helpText = std::string(text);
    return line;
}

bool wantsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::vector<std::string> splitAtCommas(std::string_view list)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto comma = list.find(',', start);
        parts.emplace_back(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

std::size_t characters(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The parts of a list option; "none" alone is the empty list.
std::variant<std::vector<std::string>, std::string> listOf(std::string_view option, std::string_view value)
{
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

std::string itemName(int number)
{
    if (number == catalogue::kBookmarkItem)
        return "bookmarks";
    if (number == catalogue::kFavoritesItem)
        return "favorites";
    return lower(catalogue::item(number).caption);
}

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
    if (arguments.empty())
        return UsageError {"a command is missing", std::string(kGeneralUsage)};
    if (wantsHelp(arguments.front()))
        return helpWith(kProgramUsage);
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
    const auto problem = [&](std::string text) { return UsageError {std::move(text), std::string(form->usage)}; };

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
        if (optionsOver || argument.size() < 2 || argument.front() != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsOver = true;
            continue;
        }
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto option = std::find_if(kOptions.begin(), kOptions.end(),
                                         [&](const OptionName& o) { return o.name == name; });
        if (option == kOptions.end())
            return problem("unknown option: " + name);
        if ((form->options & option->option) == 0)
            return problem(name + " does not go with " + std::string(form->name));
        if (!option->takesList) {
            if (equals != std::string::npos)
                return problem(name + " takes no value");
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
            if (i + 1 >= rest.size())
                return problem(name + (option->option == Only ? " takes a list of items" : " takes a list of paths"));
            value = rest[++i];
        }
        if ((option->option == Only && line.onlyItems) || (option->option == UserFiles && line.userFiles))
            return problem(name + " is given twice");
        auto parts = listOf(name, value);
        if (const auto* fault = std::get_if<std::string>(&parts))
            return problem(*fault);
        auto& list = std::get<std::vector<std::string>>(parts);
        if (option->option == UserFiles) {
            line.userFiles = std::move(list);
            continue;
        }
        std::vector<int> items;
        for (const auto& part : list) {
            const auto number = itemByName(part);
            if (!number)
                return problem("unknown item: " + part + " (see vantrel restore --help)");
            if (std::find(items.begin(), items.end(), *number) == items.end())
                items.push_back(*number);
        }
        line.onlyItems = std::move(items);
    }

    if (operands.size() < form->operands)
        return problem(operands.empty() ? "a configuration number is missing" : "a description is missing");
    if (operands.size() > form->operands)
        return problem("too many arguments");
    if (form->operands > 0) {
        const std::string& number = operands.front();
        if (number.size() != 1 || number.front() < '1' || number.front() > '5')
            return problem("N is a configuration number from 1 to 5, not " + number);
        line.slot = number.front() - '0';
    }
    if (form->operands > 1) {
        line.description = operands[1];
        if (characters(line.description) > static_cast<std::size_t>(catalogue::kDescriptionLimit))
            return problem("a description has at most " + std::to_string(catalogue::kDescriptionLimit)
                           + " characters");
    }
    if (line.command == Command::Restore && !line.yes)
        return problem("restore needs --yes: it puts files back and restarts the machine");
    return line;
}

namespace {

bool onlyLooks(Command command)
{
    return command == Command::List || command == Command::Show || command == Command::Verify
        || command == Command::Diff;
}

// `vantrel rebuild`: the load has asked the window's question, if the file
// was damaged, and had Yes for it.
int rebuildSettings(CommandContext& ctx)
{
    using Load = catalogue::Catalogue::SettingsLoad;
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
        const platform::OpenedMachine opened = platform::openMachine(programFile, creation);
        root = opened.root;
        if (opened.created)
            err << "vantrel: created the hosted machine " << root.string() << '\n';
    } catch (const std::exception& e) {
        err << "vantrel: " << e.what() << '\n';
        return kExitFault;
    }
    services::HostedProgram program(root, programFile.parent_path());
    LineMessageBoxes boxes(err);
    CancelledFileDialog fileDialog(err);
    services::ProgramServices& services = program.connect(boxes, fileDialog);
    catalogue::Catalogue catalogue(services, hooks.today ? hooks.today : catalogue::systemDate);
    catalogue.setLookOnly(onlyLooks(line.command));
    boxes.answerYes({services::MessageId::SettingsDamaged}, line.command == Command::Rebuild);

    try {
        services.makeProgramDirectoryCurrent();
    } catch (const platform::DosError&) {
    }
    startup::SystemInfo info;
    if (!startup::CheckComponents(services, catalogue, info))
        return kExitFault;
    CommandContext ctx {program.machine(), services, catalogue, out, err};
    if (line.command == Command::Rebuild)
        return rebuildSettings(ctx);
    if (catalogue.settingsDamaged()) {
        err << "vantrel: the settings file " << catalogue::kSettingsFile
            << " is damaged; nothing was done (vantrel rebuild rebuilds it from the saved configurations)\n";
        return kExitFault;
    }
    if (boxes.declined() || fileDialog.declined()) {
        // The settings file asked about cannot be worked with unanswered.
        err << "vantrel: nothing was done\n";
        return kExitFault;
    }

    switch (line.command) {
    case Command::List: return listSlots(ctx, line.json);
    case Command::Show: return showConfiguration(ctx, line.slot, line.json);
    case Command::Verify: return verifyConfiguration(ctx, line.slot, line.json);
    case Command::Diff: return diffConfiguration(ctx, line.slot, line.json, line.content);
    case Command::Save: return saveConfiguration(ctx, boxes, line);
    case Command::Restore: return restoreConfiguration(ctx, boxes, line, hooks.exitWindows);
    case Command::Help:
    case Command::Version:
    case Command::Rebuild: break;
    }
    return kExitDone;
}

} // namespace

int runCommandLine(const std::vector<std::string>& arguments, const std::filesystem::path& programFile,
                   std::ostream& out, std::ostream& err)
{
    return runCommandLine(arguments, programFile, out, err, CommandLineHooks {});
}

int runCommandLine(const std::vector<std::string>& arguments, const std::filesystem::path& programFile,
                   std::ostream& out, std::ostream& err, const CommandLineHooks& hooks)
{
    const auto parsed = parseCommandLine(arguments);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        err << "vantrel: " << usage->problem << '\n' << "usage: " << usage->usage << '\n';
        return kExitUsage;
    }
    const auto& line = std::get<CommandLine>(parsed);
    if (line.command == Command::Help) {
        out << "usage: " << line.helpText << '\n';
        return kExitDone;
    }
    if (line.command == Command::Version)
        return printVersions(programFile, out);
    // A save or a restore that is interrupted ends its archiver and fails
    // where it stands, removing what it made; a restore past its unpacking
    // finishes, since it changes the machine in one step.
    if (line.command == Command::Save || line.command == Command::Restore)
        platform::catchInterruptions();
    try {
        const int code = runOnMachine(line, programFile, out, err, hooks);
        if (const int signal = platform::interruption(); signal != 0 && code != kExitDone) {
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

} // namespace vantrel::cli
