// Bash completion of vantrel and vantrel-machine as installed: bash-completion
// finds it under both names, and it offers what the programs take.
#include "install_support.h"
#include "kit/temp_dir.h"
#include "support/run_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;
using vantrel::testing::readBytes;
using vantrel::testing::requireTool;
using vantrel::testing::runProgram;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

// The build folder, passed in by the build as a compile definition.
const fs::path kBuild = VANTREL_BUILD_DIR;

// getline drops the empty piece after a final newline, but blank lines in the middle of the text
// are kept.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The build installed into a temporary prefix, once for the suite.
class Completion : public ::testing::Test {
protected:
    // The install runs once for the whole suite; the TempDir lives on the heap so it outlives each
    // test, and the install's side files go into its "scratch" folder.
    static void SetUpTestSuite()
    {
        prefixDir_ = new TempDir;
        vantrel::testing::installBuild(prefix(), prefixDir_->path() / "scratch");
    }
    // Deleting the TempDir removes the installed prefix with it.
    static void TearDownTestSuite()
    {
        delete prefixDir_;
        prefixDir_ = nullptr;
    }
    static fs::path prefix() { return prefixDir_->path() / "usr"; }
    static fs::path completions() { return prefix() / "share" / "bash-completion" / "completions"; }

    // What bash offers for `words`, the last of which is the word at the
    // cursor: the completion function that `complete -p` names for the
    // command, called as bash calls it.
    static std::vector<std::string> offered(const std::vector<std::string>& words)
    {
        static const std::string script = R"(source "$1" || exit 9
shift
registered=$(complete -p "${1##*/}") || exit 8
function=${registered#*-F }
function=${function%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}")";
        // "bash" becomes $0 and the completion file $1. Only the file named vantrel is sourced,
        // even for vantrel-machine words, so that one file has to register both commands.
        std::vector<std::string> args {"-c", script, "bash", (completions() / "vantrel").string()};
        args.insert(args.end(), words.begin(), words.end());
        const auto run = runProgram(requireTool("bash"), args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        auto result = lines(run.out);
        // With COMPREPLY empty, printf still prints its format once, giving one empty line;
        // erasing empties turns that into an empty list.
        std::erase(result, "");
        // Sorted so that the order of the offers does not matter; the expected lists are sorted
        // the same way before comparing.
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    static TempDir* prefixDir_;
};

TempDir* Completion::prefixDir_ = nullptr;

TEST_F(Completion, BashCompletionLoadsItForEitherCommandByItsName)
{
    // The system's bash-completion loader, which looks up a command's completion file on first
    // use.
    const fs::path loader = "/usr/share/bash-completion/bash_completion";
    ASSERT_TRUE(fs::exists(loader)) << "bash-completion is not installed (scripts/install-deps installs it)";
    TempDir home;
    // HOME is a fresh folder, the user completion folder is one that does not exist, and
    // XDG_DATA_DIRS names only the prefix's share, so the loader can find the installed file and
    // no other.
    ScopedEnv homeVariable("HOME", home.path().string());
    ScopedEnv userDir("BASH_COMPLETION_USER_DIR", (home.path() / "none").string());
    ScopedEnv dataDirs("XDG_DATA_DIRS", (prefix() / "share").string());
    for (const std::string command : {"vantrel", "vantrel-machine"}) {
        // As the default completion does at the first Tab after the command.
        const auto run
            = runProgram(requireTool("bash"), {"-c", "source \"$1\"; _completion_loader \"$2\"; complete -p \"$2\"",
                                               "bash", loader.string(), command});
        EXPECT_EQ(run.exitCode, 0) << command << ": " << run.err;
        // The whole output has to be a single `complete -F <function> <command>` line, which shows
        // the loader found a file under that exact name.
        EXPECT_TRUE(std::regex_match(run.out, std::regex("complete -F \\S+ " + command + "\n"))) << run.out;
    }
}

struct Case {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> expected;
};

// The five save slots; show, verify and diff also take the undo point, which kSlotsOrUndo adds.
const std::vector<std::string> kSlots {"1", "2", "3", "4", "5"};
const std::vector<std::string> kSlotsOrUndo {"1", "2", "3", "4", "5", "undo"};
// The item names offered for --only and --items.
const std::vector<std::string> kItems {"autoexec.bat", "autoexec.dos", "bookmarks", "config.dos", "config.sys",
                                       "control.ini",  "favorites",    "msdos.sys", "none",       "protocol.ini",
                                       "system.dat",   "system.ini",   "user.dat",  "win.ini"};

class Completes : public Completion, public ::testing::WithParamInterface<Case> {};

TEST_P(Completes, OffersWhatTheCommandTakesThere)
{
    std::vector<std::string> expected = GetParam().expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_THAT(offered(GetParam().words), ElementsAreArray(expected));
}

// In each case the last word is the one at the cursor; an empty last word means the cursor sits
// after a blank, so everything that fits there is offered.
INSTANTIATE_TEST_SUITE_P(
    Vantrel, Completes,
    ::testing::Values(
        Case {"Commands",
              {"vantrel", ""},
              {"list", "show", "verify", "diff", "save", "restore", "rebuild", "delete", "options", "undo", "--help",
               "--version"}},
        Case {"CommandByItsStart", {"vantrel", "res"}, {"restore"}},
        Case {"CalledByItsPath", {"/usr/bin/vantrel", "sh"}, {"show"}},
        Case {"SlotOfShow", {"vantrel", "show", ""}, kSlotsOrUndo},
        Case {"SlotOfVerify", {"vantrel", "verify", "3"}, {"3"}},
        Case {"SlotOfDiff", {"vantrel", "diff", ""}, kSlotsOrUndo},
        Case {"TheUndoPoint", {"vantrel", "verify", "u"}, {"undo"}},
        Case {"NoUndoPointForRestore", {"vantrel", "restore", "u"}, {}},
        Case {"OptionsOfUndo", {"vantrel", "undo", "--"}, {"--help", "--yes", "--no-restart"}},
        Case {"SlotOfSave", {"vantrel", "save", ""}, kSlots},
        Case {"SlotOfRestoreAfterAnOption", {"vantrel", "restore", "--yes", ""}, kSlots},
        Case {"SlotOfRestoreAfterAListOption", {"vantrel", "restore", "--only", "win.ini", ""}, kSlots},
        Case {"NoSlotForList", {"vantrel", "list", ""}, {"--help", "--json"}},
        Case {"DescriptionIsFreeText", {"vantrel", "save", "2", ""}, {}},
        Case {"OptionsOfTheCommand", {"vantrel", "diff", "1", "--"}, {"--content", "--json", "--help"}},
        Case {"OptionsOfRestore",
              {"vantrel", "restore", "2", "--"},
              {"--help", "--yes", "--only", "--user-files", "--no-restart"}},
        Case {"OptionsOnceTheOperandsAreThere", {"vantrel", "show", "4", ""}, {"--help", "--json"}},
        Case {"Items", {"vantrel", "restore", "2", "--only", ""}, kItems},
        Case {"ItemsAfterAComma",
              {"vantrel", "restore", "2", "--only", "win.ini,sy"},
              {"win.ini,system.dat", "win.ini,system.ini"}},
        Case {"AnItemIsNotOfferedTwice", {"vantrel", "restore", "2", "--only", "user.dat,us"}, {}},
        // bash parts "--only=..." at the "=": only the value is replaced.
        Case {"ItemsAfterEqualsParted", {"vantrel", "restore", "2", "--only", "=", ""}, kItems},
        Case {"ItemsAfterEqualsPartedStarted", {"vantrel", "restore", "2", "--only", "=", "fav"}, {"favorites"}},
        Case {"ItemsAfterEqualsWhole", {"vantrel", "restore", "2", "--only=fav"}, {"--only=favorites"}},
        Case {"UserFilesAreTheUsersToType", {"vantrel", "restore", "2", "--user-files", ""}, {}},
        Case {"SlotOfDelete", {"vantrel", "delete", ""}, kSlots},
        Case {"OptionsOfOptions", {"vantrel", "options", "--"}, {"--help", "--items", "--add", "--remove", "--json"}},
        Case {"ItemsOfOptionsOrAll", {"vantrel", "options", "--items", "a"}, {"all", "autoexec.bat", "autoexec.dos"}},
        Case {"AllStandsAlone",
              {"vantrel", "options", "--items", "win.ini,a"},
              {"win.ini,autoexec.bat", "win.ini,autoexec.dos"}},
        Case {"PathsAreTheUsersToType", {"vantrel", "options", "--add", ""}, {}},
        Case {"NothingAfterTheProgramsOwnOption", {"vantrel", "--help", ""}, {}},
        Case {"NothingForAnUnknownCommand", {"vantrel", "frobnicate", ""}, {}}),
    [](const auto& c) { return std::string(c.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Machine, Completes,
    ::testing::Values(
        Case {"Commands", {"vantrel-machine", ""}, {"create", "path", "reg", "install", "boot", "run", "--help"}},
        Case {"RegCommands", {"vantrel-machine", "reg", ""}, {"query", "set", "delete"}},
        Case {"KeyRoots", {"vantrel-machine", "reg", "query", "HKEY"}, {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}},
        Case {"ValueNameIsFreeText", {"vantrel-machine", "reg", "set", "HKCU\\Software", ""}, {}},
        Case {"Types",
              {"vantrel-machine", "reg", "set", "HKCU\\Software", "Name", ""},
              {"REG_SZ", "REG_EXPAND_SZ", "REG_DWORD", "REG_BINARY"}},
        Case {"InstallOptions", {"vantrel-machine", "install", "--"}, {"--help", "--if-newer"}},
        Case {"BootOptions", {"vantrel-machine", "boot", "--"}, {"--help", "--after", "--timeout"}},
        Case {"PidIsTyped", {"vantrel-machine", "boot", "--after", ""}, {}},
        Case {"NoSlots", {"vantrel-machine", "path", ""}, {}}),
    [](const auto& c) { return std::string(c.param.name); });

// Only the folders starting with "ma" are offered, as full paths; "map" is a file, so it is left
// out.
TEST_F(Completion, OffersFoldersForTheFoldersOfTheMachineTool)
{
    TempDir dir;
    fs::create_directories(dir.path() / "machines");
    fs::create_directories(dir.path() / "mail");
    writeBytes(dir.path() / "map", "a file");
    const std::string start = (dir.path() / "ma").string();
    const std::vector<std::string> folders {(dir.path() / "machines").string(), (dir.path() / "mail").string()};
    EXPECT_THAT(offered({"vantrel-machine", "create", start}), ElementsAreArray(folders));
    EXPECT_THAT(offered({"vantrel-machine", "install", "--if-newer", start}), ElementsAreArray(folders));
}

// The commands a program's --help lists, each as its words ("reg query"),
// and the options its own --help names.
struct Listed {
    std::vector<std::string> words;
    std::vector<std::string> options;
};

// Reads the lines after "Commands:" in --help. A line indented by two blanks with a lowercase
// letter in the third place is a command, and any other non-blank line is skipped; a blank line
// ends the list. For "  reg query <key>  Sets ...", the column up to the double blank gives the
// words "reg" and "query", which stop at "<key>". Each command's own --help is then run, and every
// --option on the first line of its output is collected.
std::vector<Listed> listedCommands(const fs::path& program)
{
    const auto help = runProgram(program, {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    std::vector<Listed> commands;
    bool inList = false;
    for (const auto& line : lines(help.out)) {
        if (line == "Commands:") {
            inList = true;
            continue;
        }
        if (!inList || line.rfind("  ", 0) != 0 || line.size() < 3
            || !std::islower(static_cast<unsigned char>(line[2]))) {
            // The list stays open past lines that are not commands, and closes at the first empty
            // line.
            inList = inList && !line.empty();
            continue;
        }
        Listed command;
        // The command's own column ends where two blanks part it from what
        // it does.
        std::istringstream words(line.substr(0, line.find("  ", 2)));
        for (std::string word; words >> word && std::regex_match(word, std::regex("[a-z][a-z-]*"));)
            command.words.push_back(word);
        std::vector<std::string> askHelp = command.words;
        askHelp.push_back("--help");
        const auto own = runProgram(program, askHelp);
        // A command whose help prints nothing gives an empty usage, and so no options.
        const std::string usage = lines(own.out).empty() ? "" : lines(own.out).front();
        const std::regex option("--[a-z][a-z-]*");
        for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it)
            command.options.push_back(it->str());
        commands.push_back(command);
    }
    return commands;
}

// For each listed command, every word has to be offered at the cursor after the words before it,
// and all of the command's options after "--".
TEST_F(Completion, KnowsEveryCommandAndOptionTheProgramsList)
{
    for (const std::string program : {"vantrel", "vantrel-machine"}) {
        const auto commands = listedCommands(kBuild / "bin" / program);
        ASSERT_GE(commands.size(), 5u) << program << " --help lists its commands";
        for (const auto& command : commands) {
            std::vector<std::string> words {program};
            for (const auto& word : command.words) {
                // An empty word at the cursor asks what fits there; it is then replaced by the
                // command's word, so the next round completes one word further.
                words.push_back("");
                EXPECT_THAT(offered(words), ::testing::Contains(word)) << program << " ... " << word;
                words.back() = word;
            }
            words.push_back("--");
            EXPECT_THAT(offered(words), IsSupersetOf(command.options)) << program << " " << command.words.front();
        }
    }
}

} // namespace
