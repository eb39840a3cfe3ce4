/*
 * Covers how the machine root is picked. The variable named by kMachineVariable comes first, then
 * a machine whose drive holds the program, then a default under XDG_DATA_HOME or, when that is
 * unset, HOME/.local/share. openMachineRoot creates only the default when it is missing, and
 * exports it to the environment. A named machine that is absent throws instead. ScopedEnv sets or
 * unsets one variable for its scope.
 */
#include "platform/machine_root.h"
#include "platform/machine_template.h"
#include "kit/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

TEST(MachineRoot, TheVariableNamesTheMachine)
{
    TempDir dir;
    // The folder does not exist, yet the variable's choice is taken as it stands.
    ScopedEnv machine(kMachineVariable, (dir.path() / "m").string());
    const auto choice = chooseMachineRoot("/usr/bin/vantrel");
    EXPECT_EQ(choice.root, dir.path() / "m");
    EXPECT_FALSE(choice.isDefault);
}

TEST(MachineRoot, AProgramOnAMachineDriveWorksOnThatMachine)
{
    TempDir dir;
    ScopedEnv machine(kMachineVariable, std::nullopt);
    createMachine(dir.path() / "pc", {});
    // The program sits several folders deep in drive_c, and its machine root is still found.
    writeBytes(dir.path() / "pc" / "drive_c" / "progs" / "vantrel1_0" / "vantrel", "");
    const auto choice = chooseMachineRoot(dir.path() / "pc" / "drive_c" / "progs" / "vantrel1_0" / "vantrel");
    EXPECT_EQ(choice.root, dir.path() / "pc");
    EXPECT_FALSE(choice.isDefault);
}

TEST(MachineRoot, OtherwiseTheDefaultMachineUnderXdgDataHome)
{
    TempDir dir;
    ScopedEnv machine(kMachineVariable, std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", dir.path().string());
    const auto choice = chooseMachineRoot("/usr/bin/vantrel");
    EXPECT_EQ(choice.root, dir.path() / "vantrel" / "machine");
    EXPECT_TRUE(choice.isDefault);

    // Unsetting XDG_DATA_HOME makes the default fall back to HOME.
    ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", (dir.path() / "home").string());
    EXPECT_EQ(defaultMachineRoot(), dir.path() / "home" / ".local" / "share" / "vantrel" / "machine");
}

TEST(MachineRoot, AMissingDefaultMachineIsCreatedOnFirstUseAndExported)
{
    TempDir dir;
    ScopedEnv machine(kMachineVariable, std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", dir.path().string());
    const fs::path root = openMachineRoot("/usr/bin/vantrel");
    EXPECT_EQ(root, dir.path() / "vantrel" / "machine");
    EXPECT_TRUE(isMachineRoot(root));
    EXPECT_TRUE(fs::exists(root / "hklm.reg"));
    EXPECT_STREQ(std::getenv(kMachineVariable), root.c_str()) << "child processes inherit the machine";
}

TEST(MachineRoot, ANamedMachineThatDoesNotExistIsAnError)
{
    TempDir dir;
    ScopedEnv machine(kMachineVariable, (dir.path() / "nowhere").string());
    try {
        openMachineRoot("/usr/bin/vantrel");
        FAIL() << "opened a machine that does not exist";
    } catch (const std::runtime_error& e) {
        // The message must name the create command for the user to run.
        EXPECT_NE(std::string(e.what()).find("vantrel-machine create"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere")) << "only the default machine is made on its own";
}

} // namespace
