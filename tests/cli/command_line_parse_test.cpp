// Reading the command line: what is understood, and what is a usage error.
#include "cli/command_line.h"

#include <gtest/gtest.h>
#include <set>

namespace vantrel::cli {

// Lets GoogleTest show a command line in a failure.
void PrintTo(const CommandLine& line, std::ostream* out)
{
    *out << "{command " << static_cast<int>(line.command) << ", slot " << line.slot << ", \"" << line.description
         << "\", json " << line.json << ", content " << line.content << ", yes " << line.yes << ", no-restart "
         << line.noRestart << ", only";
    // When onlyItems is absent it prints as "-", which keeps it apart from a present but empty
    // list (from "--only none"), which prints nothing after "only".
    if (line.onlyItems) {
        for (const int item : *line.onlyItems)
            *out << ' ' << item;
    } else {
        *out << " -";
    }
    *out << ", user files";
    // userFiles has the same three states as onlyItems: absent, present and empty (from
    // "--user-files NONE"), or holding paths.
    if (line.userFiles) {
        for (const auto& file : *line.userFiles)
            *out << " \"" << file << '"';
    } else {
        *out << " -";
    }
    *out << '}';
}

namespace {

using Args = std::vector<std::string>;

// Shows a failing parameter as the command line that was typed, with each argument in single
// quotes so that spaces and empty arguments can be seen. For example, {"save", "1", "a b"} prints
// as vantrel 'save' '1' 'a b'.
void PrintArguments(const Args& arguments, std::ostream* out)
{
    *out << "vantrel";
    for (const auto& argument : arguments)
        *out << " '" << argument << "'";
}

// Builds the expected line for a table row. Every field except command and slot keeps the value a
// default-constructed CommandLine gives it. Slot 0 stands for commands without a number and for
// the "undo" target.
CommandLine command(Command kind, int slot = 0)
{
    CommandLine line;
    line.command = kind;
    line.slot = slot;
    return line;
}

// Takes the line by value, so the caller's line stays as it was. It applies the change to the copy
// and returns the copy, which lets a table row build its expectation in one expression and lets
// the test clear a const parse result's help text.
template <typename Change> CommandLine with(CommandLine line, Change change)
{
    change(line);
    return line;
}

// One argument list and the exact CommandLine it must parse to, compared with the help text
// cleared.
struct GoodCase {
    Args arguments;
    CommandLine expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is named by its
// command line rather than by a dump of its bytes.
void PrintTo(const GoodCase& c, std::ostream* out) { PrintArguments(c.arguments, out); }

class Understood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(Understood, AsTheCommandItNames)
{
    const auto parsed = parseCommandLine(GetParam().arguments);
    // GoogleTest builds the streamed message only when the assertion fails, and only then does
    // parsed hold a UsageError. So std::get does not throw there, and the message names the
    // parser's complaint.
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<UsageError>(parsed).problem;
    const auto& line = std::get<CommandLine>(parsed);
    // Help texts are compared by where they come from, below.
    EXPECT_EQ(with(line, [](CommandLine& l) { l.helpText.clear(); }), GetParam().expected);
}

// Options may come before or after the number, and "--" ends option reading. The 15-character
// description passes and the 16-character one in the bad table fails. "Übergrößenäöüß" has 14
// letters but 21 bytes in UTF-8, and it still passes.
INSTANTIATE_TEST_SUITE_P(
    Table, Understood,
    ::testing::Values(
        GoodCase {{"list"}, command(Command::List)},
        GoodCase {{"list", "--json"}, with(command(Command::List), [](auto& l) { l.json = true; })},
        GoodCase {{"show", "5"}, command(Command::Show, 5)},
        GoodCase {{"verify", "--json", "1"}, with(command(Command::Verify, 1), [](auto& l) { l.json = true; })},
        GoodCase {{"diff", "3", "--content", "--json"},
                  with(command(Command::Diff, 3),
                       [](auto& l) {
                           l.content = true;
                           l.json = true;
                       })},
        GoodCase {{"save", "2", "Nightly"},
                  with(command(Command::Save, 2), [](auto& l) { l.description = "Nightly"; })},
        GoodCase {{"save", "--yes", "2", "Nightly"},
                  with(command(Command::Save, 2),
                       [](auto& l) {
                           // Here --yes comes before the slot, and the parse is the same as when
                           // it follows.
                           l.description = "Nightly";
                           l.yes = true;
                       })},
        // A description may begin with a hyphen after "--", and is the save's to judge.
        GoodCase {{"save", "4", "--", "-x"}, with(command(Command::Save, 4), [](auto& l) { l.description = "-x"; })},
        GoodCase {{"save", "1", "Exactly15Letter"},
                  with(command(Command::Save, 1), [](auto& l) { l.description = "Exactly15Letter"; })},
        GoodCase {{"save", "1", "Übergrößenäöüß"},
                  with(command(Command::Save, 1), [](auto& l) { l.description = "Übergrößenäöüß"; })},
        GoodCase {{"restore", "1", "--yes"}, with(command(Command::Restore, 1), [](auto& l) { l.yes = true; })},
        GoodCase {{"restore", "--yes", "--no-restart", "2"},
                  with(command(Command::Restore, 2),
                       [](auto& l) {
                           // Both switches come before the number. Their order among themselves
                           // does not matter.
                           l.yes = true;
                           l.noRestart = true;
                       })},
        GoodCase {{"restore", "1", "--yes", "--only", "Win.INI,favorites,win.ini,bookmarks,config.dos"},
                  with(command(Command::Restore, 1),
                       [](auto& l) {
                           // Item names are read without regard to case, so "Win.INI" and
                           // "win.ini" are one item, 9. The repeat is dropped, and the list keeps
                           // the order in which items first appear: five names give {9, 11, 10,
                           // 13}, not a sorted list.
                           l.yes = true;
                           l.onlyItems = std::vector<int> {9, 11, 10, 13};
                       })},
        GoodCase {{"restore", "1", "--yes", "--only=none", "--user-files=NONE"},
                  with(command(Command::Restore, 1),
                       [](auto& l) {
                           // "none" in any case gives a present but empty list, as opposed to no
                           // --only at all. The "=value" form reads like the separate-argument
                           // form.
                           l.yes = true;
                           l.onlyItems = std::vector<int> {};
                           l.userFiles = std::vector<std::string> {};
                       })},
        GoodCase {{"restore", "5", "--user-files", "C:\\My Documents\\a b.txt,C:\\x.ini", "--yes"},
                  with(command(Command::Restore, 5),
                       [](auto& l) {
                           // The --user-files list is split only at commas, so a space inside a
                           // path stays part of that path.
                           l.yes = true;
                           l.userFiles = std::vector<std::string> {"C:\\My Documents\\a b.txt", "C:\\x.ini"};
                       })},
        GoodCase {{"delete", "--yes", "2"}, with(command(Command::Delete, 2), [](auto& l) { l.yes = true; })},
        GoodCase {{"undo"}, command(Command::Undo)},
        GoodCase {{"undo", "--no-restart", "--yes"},
                  with(command(Command::Undo),
                       [](auto& l) {
                           // undo takes no number, so slot keeps 0 from command().
                           l.yes = true;
                           l.noRestart = true;
                       })},
        GoodCase {{"show", "undo"}, with(command(Command::Show), [](auto& l) { l.undoPoint = true; })},
        GoodCase {{"verify", "undo", "--json"},
                  with(command(Command::Verify),
                       [](auto& l) {
                           // The word "undo" in place of N sets undoPoint and leaves slot at 0.
                           // Only show, verify and diff accept it; the bad table rejects it for
                           // restore and delete.
                           l.undoPoint = true;
                           l.json = true;
                       })},
        GoodCase {{"diff", "--content", "undo"},
                  with(command(Command::Diff),
                       [](auto& l) {
                           l.undoPoint = true;
                           l.content = true;
                       })},
        GoodCase {{"options"}, command(Command::Options)},
        GoodCase {{"options", "--items", "none"},
                  with(command(Command::Options), [](auto& l) { l.items = std::vector<int> {}; })},
        // A path is one value: a comma is part of it.
        GoodCase {{"options", "--items=ALL", "--add", "C:\\a,b.txt", "--remove", "C:\\d.txt", "--add=C:\\c.txt",
                   "--json"},
                  with(command(Command::Options), [](auto& l) {
                      // "--items=ALL" sets allItems instead of filling items.
                      l.allItems = true;
                      // --add may repeat, in both the separate and the "=" form, and the values
                      // gather in order. Unlike --user-files, a comma stays inside the one path it
                      // takes.
                      l.addFiles = {"C:\\a,b.txt", "C:\\c.txt"};
                      l.removeFiles = {"C:\\d.txt"};
                      l.json = true;
                  })}));

struct BadCase {
    Args arguments;
    std::string problem;
    // Only a prefix is compared, so the usage text can grow below its first line without breaking
    // these rows.
    std::string usageStart; // the usage shown begins so
};

void PrintTo(const BadCase& c, std::ostream* out) { PrintArguments(c.arguments, out); }

class NotUnderstood : public ::testing::TestWithParam<BadCase> {};

TEST_P(NotUnderstood, IsAUsageErrorThatSaysWhy)
{
    const auto parsed = parseCommandLine(GetParam().arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    const auto& error = std::get<UsageError>(parsed);
    // The problem text must match exactly, word for word.
    EXPECT_EQ(error.problem, GetParam().problem);
    EXPECT_TRUE(error.usage.starts_with(GetParam().usageStart)) << error.usage;
}

// A leading option is read as an unknown command. A number is echoed as it was typed, so "01" is
// refused, not read as 1. restore without --yes fails even with --no-restart, and its usage then
// begins with the --yes form. "all" is known to --items only alone, and "none" to --only only
// alone.
INSTANTIATE_TEST_SUITE_P(
    Table, NotUnderstood,
    ::testing::Values(
        BadCase {{}, "a command is missing", "vantrel COMMAND"},
        BadCase {{"backup"}, "unknown command: backup", "vantrel COMMAND"},
        BadCase {{"--json"}, "unknown command: --json", "vantrel COMMAND"},
        BadCase {{"list", "1"}, "too many arguments", "vantrel list"},
        BadCase {{"show"}, "a configuration number is missing", "vantrel show N|undo"},
        BadCase {{"show", "0"}, "N is a configuration number from 1 to 5, not 0", "vantrel show N|undo"},
        BadCase {{"verify", "6"}, "N is a configuration number from 1 to 5, not 6", "vantrel verify N|undo"},
        BadCase {{"diff", "01"}, "N is a configuration number from 1 to 5, not 01", "vantrel diff N|undo"},
        BadCase {{"show", "1", "2"}, "too many arguments", "vantrel show N|undo"},
        BadCase {{"show", "1", "--content"}, "--content does not go with show", "vantrel show N|undo"},
        BadCase {{"undo", "1"}, "too many arguments", "vantrel undo"},
        BadCase {{"undo", "--only", "win.ini"}, "--only does not go with undo", "vantrel undo"},
        BadCase {{"restore", "undo", "--yes"}, "N is a configuration number from 1 to 5, not undo", "vantrel restore"},
        BadCase {{"delete", "undo"}, "N is a configuration number from 1 to 5, not undo", "vantrel delete"},
        BadCase {{"list", "--yes"}, "--yes does not go with list", "vantrel list"},
        BadCase {{"save", "1", "X", "--json"}, "--json does not go with save", "vantrel save N"},
        BadCase {{"save", "1", "X", "--only", "win.ini"}, "--only does not go with save", "vantrel save N"},
        BadCase {{"list", "--verbose"}, "unknown option: --verbose", "vantrel list"},
        BadCase {{"list", "--json=yes"}, "--json takes no value", "vantrel list"},
        BadCase {{"save", "1"}, "a description is missing", "vantrel save N"},
        BadCase {{"save"}, "a configuration number is missing", "vantrel save N"},
        BadCase {{"save", "1", "Sixteen16Letters"}, "a description has at most 15 characters", "vantrel save N"},
        BadCase {{"save", "1", "A", "B"}, "too many arguments", "vantrel save N"},
        BadCase {{"delete"}, "a configuration number is missing", "vantrel delete N"},
        BadCase {{"delete", "1", "--json"}, "--json does not go with delete", "vantrel delete N"},
        BadCase {{"options", "1"}, "too many arguments", "vantrel options"},
        BadCase {{"options", "--add"}, "--add takes a path", "vantrel options"},
        BadCase {{"options", "--remove="}, "--remove takes a path", "vantrel options"},
        BadCase {{"options", "--items", "all,win.ini"},
                 "unknown item: all (see vantrel options --help)",
                 "vantrel options"},
        BadCase {{"options", "--items", "none", "--items=all"}, "--items is given twice", "vantrel options"},
        BadCase {{"options", "--only", "win.ini"}, "--only does not go with options", "vantrel options"},
        BadCase {{"restore", "1"},
                 "restore needs --yes: it puts files back and restarts the machine",
                 "vantrel restore N --yes"},
        BadCase {{"restore", "1", "--no-restart"},
                 "restore needs --yes: it puts files back and restarts the machine",
                 "vantrel restore N --yes"},
        BadCase {{"restore", "1", "--yes", "--only"}, "--only takes a list of items", "vantrel restore N"},
        BadCase {{"restore", "1", "--yes", "--user-files"}, "--user-files takes a list of paths", "vantrel restore N"},
        BadCase {{"restore", "1", "--yes", "--only", "win.ini,,system.ini"},
                 "--only takes a list parted by commas, without empty parts",
                 "vantrel restore N"},
        BadCase {{"restore", "1", "--yes", "--only="},
                 "--only takes a list parted by commas, without empty parts",
                 "vantrel restore N"},
        BadCase {{"restore", "1", "--yes", "--only", "none,win.ini"}, "--only: none stands alone", "vantrel restore N"},
        BadCase {{"restore", "1", "--yes", "--only", "boot.ini"},
                 "unknown item: boot.ini (see vantrel restore --help)",
                 "vantrel restore N"},
        BadCase {{"restore", "1", "--yes", "--only", "Netscape Navigator Bookmarks 3.x"},
                 "unknown item: Netscape Navigator Bookmarks 3.x (see vantrel restore --help)",
                 "vantrel restore N"},
        BadCase {{"restore", "1", "--yes", "--only", "win.ini", "--only", "user.dat"},
                 "--only is given twice",
                 "vantrel restore N"}));

struct HelpCase {
    Args arguments;
    // Compared as a prefix, like usageStart.
    std::string start; // the help text begins so
};

void PrintTo(const HelpCase& c, std::ostream* out) { PrintArguments(c.arguments, out); }

class Help : public ::testing::TestWithParam<HelpCase> {};

TEST_P(Help, IsTheProgramsOrTheCommands)
{
    const auto parsed = parseCommandLine(GetParam().arguments);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<UsageError>(parsed).problem;
    const auto& line = std::get<CommandLine>(parsed);
    // Help replaces whatever command was named, and the text itself says which help was asked for.
    EXPECT_EQ(line.command, Command::Help);
    EXPECT_TRUE(line.helpText.starts_with(GetParam().start)) << line.helpText;
}

// A help flag wins over every other problem on the line. "-h" before a command gives the program's
// usage, and a help flag after a command gives that command's help even with a number outside 1 to
// 5 ("9") or an unknown option ("--bogus").
INSTANTIATE_TEST_SUITE_P(
    Table, Help,
    ::testing::Values(HelpCase {{"--help"}, std::string(programUsage())},
                      HelpCase {{"-h", "list"}, std::string(programUsage())},
                      HelpCase {{"list", "--help"}, "vantrel list [--json]\n\n"},
                      HelpCase {{"show", "-h"}, "vantrel show N|undo [--json]\n\n"},
                      HelpCase {{"verify", "--help"}, "vantrel verify N|undo [--json]\n\n"},
                      HelpCase {{"diff", "9", "--help"}, "vantrel diff N|undo [--content] [--json]\n\n"},
                      // Asked for help, a bad line still gets it.
                      HelpCase {{"save", "--bogus", "--help"}, "vantrel save N DESCRIPTION [--yes]\n\n"},
                      HelpCase {{"restore", "--help"}, "vantrel restore N --yes [--only ITEM,...]"}));

// Every item has a name of its own that --only reads back.
TEST(ItemNames, ReadBackToTheirItem)
{
    // Collects the names seen so far, so a name given to two items fails the insert below.
    std::set<std::string> names;
    // The loop takes the items to be numbered 1 to 13 with no gaps.
    for (int number = 1; number <= 13; ++number) {
        const std::string name = itemName(number);
        // Each name must read back to its own number through itemByName.
        EXPECT_EQ(itemByName(name), number) << name;
        EXPECT_TRUE(names.insert(name).second) << name;
        // A name with a comma would split inside an --only list, and the bad table shows that a
        // spaced name is not read as an item. So each name holds neither character.
        EXPECT_EQ(name.find_first_of(" ,"), std::string::npos) << name;
        // The restore's help lists every one.
        const auto help = std::get<CommandLine>(parseCommandLine({"restore", "--help"})).helpText;
        // The help text is parsed afresh for each item, and each name must appear in it.
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
    // "none" is kept for the empty list and never names an item.
    EXPECT_EQ(itemByName("none"), std::nullopt);
}

} // namespace
} // namespace vantrel::cli
