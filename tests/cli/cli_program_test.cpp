// The built vantrel run with arguments, as a script or a timer runs it:
// installed on a machine, with no display and no machine named.
#include "cli/command_line.h"
#include "platform/machine_root.h"
#include "support/operation_runs.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace vantrel::testing {
namespace {

bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A program that does not end fails its test instead of holding up the run.
ProgramResult runWithin(const fs::path& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> line {"--kill-after=5", "60", program.string()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return runProgram("/usr/bin/timeout", line);
}

class VantrelProgram : public ::testing::Test {
protected:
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
    ProgramResult vantrel(const std::vector<std::string>& arguments) { return runWithin(installed() / "vantrel", arguments); }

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
    const auto result = vantrel({"--help"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "usage: " + std::string(cli::programUsage()) + "\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(VantrelProgram, SavesAndListsOnItsOwnMachineWithoutADisplay)
{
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
    const auto result = vantrel(GetParam().arguments);
    EXPECT_EQ(result.exitCode, GetParam().code) << result.err;
    EXPECT_TRUE(holds(result.err, GetParam().line)) << result.err;
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, VantrelExit,
    ::testing::Values(ExitCase {"UnknownCommand", {"backup"}, 2, "vantrel: unknown command: backup\nusage: "},
                      ExitCase {"RestoreWithoutYes", {"restore", "1"}, 2, "restore needs --yes"},
                      ExitCase {"DescriptionWithBlanks", {"save", "1", "two words"}, 1,
                                "Only 'A-Z' and '0-9' without space are allowed!"},
                      ExitCase {"RestoreOfAFreeSlot", {"restore", "3", "--yes"}, 1, "Configuration not available"}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace vantrel::testing
