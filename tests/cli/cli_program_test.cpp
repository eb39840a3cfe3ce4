// The built vantrel run with arguments, as a script or a timer runs it:
// installed on a machine, with no display and no machine named.
#include "cli/command_line.h"
#include "kit/temp_dir.h"
#include "platform/machine_root.h"
#include "support/operation_runs.h"
#include "support/run_program.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;

namespace vantrel::testing {
namespace {

bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A program that does not end fails its test instead of holding up the run.
ProgramResult runWithin(const fs::path& program, const std::vector<std::string>& arguments)
{
    // timeout sends its signal after 60 seconds and a kill 5 seconds later if the program is still
    // running; its exit code then differs from the program's, so the test fails instead of
    // hanging.
    std::vector<std::string> line {"--kill-after=5", "60", program.string()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return runProgram("/usr/bin/timeout", line);
}

class VantrelProgram : public ::testing::Test {
protected:
    // The member initialisers run before this body, so create and install already see the cleared
    // display variables and the temporary HOME. The machine is named only for the install, in a
    // ScopedEnv that ends with the body; the tests then run vantrel with no machine named.
    VantrelProgram()
    {
        const fs::path tool = programFolder() / "vantrel-machine";
        const auto created = runProgram(tool, {"create", machine().string()});
        if (created.exitCode != 0)
            throw std::runtime_error(created.err);
        const ScopedEnv machineNamed(platform::kMachineVariable, machine().string());
        const auto installed = runProgram(tool, {"install"});
        if (installed.exitCode != 0)
            throw std::runtime_error(installed.err);
    }

    fs::path machine() const { return dir.path() / "machine"; }
    fs::path installed() const { return machine() / "drive_c" / "progs" / "vantrel1_0"; }
    ProgramResult vantrel(const std::vector<std::string>& arguments)
    {
        return runWithin(installed() / "vantrel", arguments);
    }

    // dir and home are declared before the ScopedEnv members, so home's path exists when
    // homeFolder and dataHome are set from it.
    TempDir dir;
    TempDir home;
    // No display, and no machine named: the program works on the machine
    // whose drive holds it, and nowhere else.
    ScopedEnv display {"DISPLAY", std::nullopt};
    ScopedEnv wayland {"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnv platform {"QT_QPA_PLATFORM", std::nullopt};
    ScopedEnv unnamed {platform::kMachineVariable, std::nullopt};
    ScopedEnv homeFolder {"HOME", home.path().string()};
    ScopedEnv dataHome {"XDG_DATA_HOME", (home.path() / "data").string()};
};

TEST_F(VantrelProgram, PrintsItsUsage)
{
    // The usage goes to standard output as exactly one line, the prefix and the text, with nothing
    // on standard error.
    const auto result = vantrel({"--help"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "usage: " + std::string(cli::programUsage()) + "\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(VantrelProgram, SavesAndListsOnItsOwnMachineWithoutADisplay)
{
    // A save into slot 1 writes Config1.vtz beside the installed program and the description into
    // vantrel.ini. The success message goes to standard error, and the next list shows the
    // description. An empty home folder shows nothing was looked for or written there.
    const auto before = vantrel({"list"});
    EXPECT_EQ(before.exitCode, 0) << before.err;
    EXPECT_FALSE(holds(before.out, "Nightly")) << before.out;

    const auto saved = vantrel({"save", "1", "Nightly"});
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(holds(saved.err, "Message: Configuration saved successfull")) << saved.err;
    EXPECT_TRUE(fs::exists(installed() / "Config1.vtz"));
    EXPECT_TRUE(holds(readBytes(installed() / "vantrel.ini"), "Nightly"));

    const auto after = vantrel({"list"});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    EXPECT_TRUE(holds(after.out, "Nightly")) << after.out;
    EXPECT_TRUE(treeOf(home.path()).empty()) << "the program looked for a machine elsewhere";
}

TEST_F(VantrelProgram, RestoresForTheNextStartOfTheMachine)
{
    // AUTOEXEC.BAT is saved as it was and then changed; the restore with --no-restart only
    // prepares and names the boot command. The boot by vantrel-machine, with the machine named,
    // must bring the saved bytes back and leave no Restore.ini.
    ASSERT_EQ(vantrel({"save", "2", "Good"}).exitCode, 0);
    const fs::path autoexec = machine() / "drive_c" / "AUTOEXEC.BAT";
    const std::string good = readBytes(autoexec);
    writeBytes(autoexec, "@ECHO changed\r\n");

    const auto restored = vantrel({"restore", "2", "--yes", "--no-restart"});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_TRUE(holds(restored.out, "vantrel-machine boot")) << restored.out;

    const ScopedEnv machineNamed(platform::kMachineVariable, machine().string());
    const ScopedEnv notice("KESTRUN_NOTICE_MS", "50");
    const auto boot = runWithin(programFolder() / "vantrel-machine", {"boot"});
    EXPECT_EQ(boot.exitCode, 0) << boot.err;
    EXPECT_EQ(readBytes(autoexec), good);
    EXPECT_FALSE(fs::exists(installed() / "Restore.ini"));
}

struct ExitCase {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    const char* line; // on standard error
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class VantrelExit : public VantrelProgram, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(VantrelExit, SaysWhyOnStandardError)
{
    // Every failing case prints nothing on standard output.
    const auto result = vantrel(GetParam().arguments);
    EXPECT_EQ(result.exitCode, GetParam().code) << result.err;
    EXPECT_TRUE(holds(result.err, GetParam().line)) << result.err;
    EXPECT_EQ(result.out, "");
}

// Usage mistakes end with 2; refusals by the operation itself, such as a description with a blank
// or a free slot, end with 1.
INSTANTIATE_TEST_SUITE_P(
    Codes, VantrelExit,
    ::testing::Values(ExitCase {"UnknownCommand", {"backup"}, 2, "vantrel: unknown command: backup\nusage: "},
                      ExitCase {"RestoreWithoutYes", {"restore", "1"}, 2, "restore needs --yes"},
                      ExitCase {"DescriptionWithBlanks",
                                {"save", "1", "two words"},
                                1,
                                "Only 'A-Z' and '0-9' without space are allowed!"},
                      ExitCase {"RestoreOfAFreeSlot", {"restore", "3", "--yes"}, 1, "Configuration not available"}),
    [](const auto& c) { return std::string(c.param.name); });

// --- a settings file lost or damaged --------------------------------------

// Saved configurations stay in sight when their settings file is lost: a
// look shows them and writes nothing; a save into another slot rebuilds the
// file and keeps them.
TEST_F(VantrelProgram, ALostSettingsFileHidesNoConfiguration)
{
    // Slot 2 is saved, then vantrel.ini is removed. list still shows the line "2     Good " and
    // creates no file. A save into slot 3 warns, rebuilds the file with both descriptions and
    // leaves Config2.vtz in place.
    ASSERT_EQ(vantrel({"save", "2", "Good"}).exitCode, 0);
    fs::remove(installed() / "vantrel.ini");

    const auto listed = vantrel({"list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(holds(listed.out, "\n2     Good ")) << listed.out;
    EXPECT_FALSE(fs::exists(installed() / "vantrel.ini")) << "looking writes nothing";

    const auto saved = vantrel({"save", "3", "Other"});
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(holds(saved.err, "File Vantrel.ini was missing !")) << saved.err;
    const std::string settings = readBytes(installed() / "vantrel.ini");
    EXPECT_TRUE(holds(settings, "Good\r\n")) << settings;
    EXPECT_TRUE(holds(settings, "Other\r\n")) << settings;
    EXPECT_TRUE(fs::exists(installed() / "Config2.vtz"));
}

TEST_F(VantrelProgram, ADamagedSettingsFileIsRebuiltWhenAsked)
{
    ASSERT_EQ(vantrel({"save", "4", "Good"}).exitCode, 0);
    // Both list and save refuse with 1, point at the rebuild command and leave the damaged bytes
    // untouched, and the refused save writes no Config1.vtz. rebuild then brings slot 4 back, and
    // a second rebuild finds the file whole.
    writeBytes(installed() / "vantrel.ini", "damaged\r\n");

    for (const std::vector<std::string>& command :
         {std::vector<std::string> {"list"}, std::vector<std::string> {"save", "1", "Other"}}) {
        const auto refused = vantrel(command);
        EXPECT_EQ(refused.exitCode, 1) << command.front();
        EXPECT_TRUE(holds(refused.err, "vantrel rebuild")) << refused.err;
        EXPECT_EQ(readBytes(installed() / "vantrel.ini"), "damaged\r\n") << command.front();
    }
    EXPECT_FALSE(fs::exists(installed() / "Config1.vtz"));

    const auto rebuilt = vantrel({"rebuild"});
    EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_TRUE(holds(rebuilt.out, "vantrel.ini is rebuilt")) << rebuilt.out;
    const auto listed = vantrel({"list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(holds(listed.out, "\n4     Good ")) << listed.out;

    const auto again = vantrel({"rebuild"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(holds(again.out, "is whole; nothing was rebuilt")) << again.out;
}

// --- no machine ------------------------------------------------------------

// The programs in a folder of their own, outside any machine, with no
// machine named and no display: where a typo lands.
class NoMachine : public ::testing::Test {
protected:
    // vantrel and the two archivers are copied from the built programs into a bare temporary
    // folder that belongs to no machine.
    NoMachine()
    {
        for (const char* name : {"vantrel", "zip.exe", "unzip.exe"})
            fs::copy_file(programFolder() / name, programs.path() / name);
    }

    // The default machine location below XDG_DATA_HOME, which this fixture points into the
    // temporary home.
    fs::path defaultMachine() const { return home.path() / "data" / "vantrel" / "machine"; }
    ProgramResult vantrel(const std::vector<std::string>& arguments)
    {
        return runWithin(programs.path() / "vantrel", arguments);
    }

    TempDir programs;
    TempDir home;
    // As in VantrelProgram: the display and machine variables are cleared, and HOME and
    // XDG_DATA_HOME lead into the temporary home.
    ScopedEnv display {"DISPLAY", std::nullopt};
    ScopedEnv wayland {"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnv platform {"QT_QPA_PLATFORM", std::nullopt};
    ScopedEnv unnamed {platform::kMachineVariable, std::nullopt};
    ScopedEnv homeFolder {"HOME", home.path().string()};
    ScopedEnv dataHome {"XDG_DATA_HOME", (home.path() / "data").string()};
};

struct TypoCase {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    const char* line; // on standard error
};

void PrintTo(const TypoCase& c, std::ostream* out) { *out << c.name; }

class CommandWithoutAMachine : public NoMachine, public ::testing::WithParamInterface<TypoCase> {};

TEST_P(CommandWithoutAMachine, CreatesNone)
{
    // Whatever the code, neither the default machine nor any entry below home may appear; a code 4
    // must also name the create command with the default path.
    const auto& c = GetParam();
    const auto result = vantrel(c.arguments);
    EXPECT_EQ(result.exitCode, c.code) << result.err;
    EXPECT_TRUE(holds(result.err, c.line)) << result.err;
    if (c.code == 4) {
        EXPECT_TRUE(holds(result.err, "vantrel-machine create " + defaultMachine().string())) << "says how to make one";
    }
    EXPECT_FALSE(fs::exists(defaultMachine())) << result.err;
    EXPECT_TRUE(treeOf(home.path()).empty());
}

// Help and version end with 0, mistakes in the words with 2, and each command that needs a machine
// with 4. save is absent here because it creates the default machine.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandWithoutAMachine,
    ::testing::Values(TypoCase {"Help", {"--help"}, 0, ""}, TypoCase {"CommandHelp", {"save", "--help"}, 0, ""},
                      TypoCase {"UnknownCommand", {"lsit"}, 2, "unknown command: lsit"},
                      TypoCase {"UnknownOption", {"list", "--jsno"}, 2, "unknown option: --jsno"},
                      TypoCase {"List", {"list"}, 4, "there is no hosted machine at "},
                      TypoCase {"Show", {"show", "1"}, 4, "there is no hosted machine at "},
                      TypoCase {"Verify", {"verify", "1"}, 4, "there is no hosted machine at "},
                      TypoCase {"Diff", {"diff", "1"}, 4, "there is no hosted machine at "},
                      TypoCase {"Restore", {"restore", "1", "--yes"}, 4, "there is no hosted machine at "},
                      TypoCase {"Rebuild", {"rebuild"}, 4, "there is no hosted machine at "},
                      TypoCase {"Version", {"--version"}, 0, ""},
                      TypoCase {"VersionWithAnArgument", {"--version", "1"}, 2, "--version takes no arguments"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(NoMachine, ASaveCreatesTheDefaultMachineAndSaysSo)
{
    // The save creates the default machine, says so on standard error and leaves Config1.vtz in
    // the programs folder beside the binary; dosdevices shows the machine was laid out.
    const auto result = vantrel({"save", "1", "First"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(holds(result.err, "vantrel: created the hosted machine " + defaultMachine().string() + "\n"))
        << result.err;
    EXPECT_TRUE(fs::is_directory(defaultMachine() / "dosdevices"));
    EXPECT_TRUE(fs::exists(programs.path() / "Config1.vtz"));
    // Once there, it is only used.
    const auto listed = vantrel({"list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_FALSE(holds(listed.err, "created")) << listed.err;
}

TEST_F(NoMachine, ANamedMachineThatIsNotThereIsAnErrorForEveryCommand)
{
    // A named machine is never swapped for the default: both list and save end with 4, the message
    // names the typo and how to create it, and neither path comes into being.
    const fs::path typo = home.path() / "machnie";
    const ScopedEnv named(platform::kMachineVariable, typo.string());
    for (const std::vector<std::string>& command :
         {std::vector<std::string> {"list"}, std::vector<std::string> {"save", "1", "First"}}) {
        const auto result = vantrel(command);
        EXPECT_EQ(result.exitCode, 4) << command.front();
        EXPECT_TRUE(holds(result.err, "no hosted machine at " + typo.string()
                                          + " (create one with: "
                                            "vantrel-machine create "
                                          + typo.string() + ")"))
            << result.err;
    }
    EXPECT_FALSE(fs::exists(typo));
    EXPECT_FALSE(fs::exists(defaultMachine()));
}

// --version tells this program's build from the one installed in the
// machine, which an older or newer package may have put there, and changes
// neither.
TEST_F(NoMachine, VersionTellsThisProgramFromTheMachinesCopy)
{
    // Writes a version file in the form the output below reflects: a [Vantrel] section with
    // Version and Build.
    auto stamp = [](const fs::path& file, const std::string& version, const std::string& build) {
        std::ofstream(file) << "[Vantrel]\nVersion=" << version << "\nBuild=" << build << '\n';
    };
    stamp(programs.path() / "vantrel.ver", "1.2", "20261214101500");
    const fs::path machine = home.path() / "pc";
    const ScopedEnv named(platform::kMachineVariable, machine.string());
    const fs::path tool = programFolder() / "vantrel-machine";
    ASSERT_EQ(runProgram(tool, {"create", machine.string()}).exitCode, 0);

    // Before the install the machine holds no copy, so the second line reports none.
    const auto bare = vantrel({"--version"});
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_TRUE(holds(bare.out, "vantrel 1.2 build 20261214101500\n")) << bare.out;
    EXPECT_TRUE(holds(bare.out, "installed in the machine " + machine.string() + ": none (")) << bare.out;

    ASSERT_EQ(runProgram(tool, {"install"}).exitCode, 0);
    const fs::path installed = machine / "drive_c" / "progs" / "vantrel1_0" / "vantrel.ver";
    // After the install, the machine's copy is restamped 1.1 build 7; --version must report both
    // builds exactly and change no file in the machine.
    stamp(installed, "1.1", "7");
    const auto before = treeOf(machine);
    const auto withCopy = vantrel({"--version"});
    EXPECT_EQ(withCopy.exitCode, 0) << withCopy.err;
    EXPECT_EQ(withCopy.out, "vantrel 1.2 build 20261214101500\ninstalled in the machine " + machine.string()
                                + ": vantrel 1.1 build 7\n");
    EXPECT_EQ(treeOf(machine), before);
}

// The window with no display to show it on: one line that says so and
// where the command line is, instead of Qt's abort.
struct DisplayCase {
    const char* name;
    std::optional<std::string> display;
    std::optional<std::string> platform;
};

class WindowWithoutADisplay : public NoMachine, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(WindowWithoutADisplay, SaysSoInOneLineAndEnds)
{
    const ScopedEnv noDisplay("DISPLAY", GetParam().display);
    const ScopedEnv qtPlatform("QT_QPA_PLATFORM", GetParam().platform);
    // No arguments ask for the window. It must end with 1 and exactly one line on standard error
    // that points to the help, and it must create no machine.
    const auto result = vantrel({});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.starts_with("vantrel: no display to show the window on")) << result.err;
    EXPECT_TRUE(holds(result.err, "vantrel --help")) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(defaultMachine())) << "nothing is made for a window that cannot show";
}

// No display at all, a display ":77" named that is not there, and the X11 platform asked for with
// no display.
INSTANTIATE_TEST_SUITE_P(Table, WindowWithoutADisplay,
                         ::testing::Values(DisplayCase {"NoneNamed", std::nullopt, std::nullopt},
                                           DisplayCase {"OneThatIsNotThere", ":77", std::nullopt},
                                           DisplayCase {"X11AskedForWithoutOne", std::nullopt, "xcb"}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace vantrel::testing
