// What has the next start of Windows run kestrun once, and the restart.
#include "restore/hand_off.h"

#include "platform/command_line.h"
#include "platform/registry.h"
#include "restore_dialog_fixture.h"
#include "services/registry_access.h"
#include "support/error_number.h"
#include "support/program_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace vantrel::testing {
namespace {

using platform::HKEY;
using platform::HKEY_LOCAL_MACHINE;
using platform::kNullKey;
using platform::RegistryValueRecord;

// The key WriteRunOnce fills under HKEY_LOCAL_MACHINE; the tests read and write it directly to see
// exactly what a restore leaves there.
constexpr const char* kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// One value as stored: name, type and bytes.
struct StoredValue {
    std::string name;
    platform::DWORD type;
    std::string bytes;

    // The defaulted equality compares name, type and bytes. A missing or extra NUL, or a name in
    // another letter case, makes two values differ.
    bool operator==(const StoredValue&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const StoredValue& value)
    {
        return out << value.name << " type " << value.type << ": " << ::testing::PrintToString(value.bytes);
    }
};

// A text value of type 1 as the program writes it: its NUL included.
StoredValue textValue(std::string name, std::string_view text)
{
    // For example, textValue("Kestrun", "C:\kestrun") holds 11 bytes: the ten characters and the
    // NUL.
    return {std::move(name), platform::reg_type::Sz, std::string(text) + '\0'};
}

class RunOnce : public ::testing::Test {
protected:
    // Template is the default machine. It already holds the RunOnce key, and its program directory
    // is C:\progs\vantrel1_0, as the expected values show. RunOnceOnABareMachine passes Bare
    // instead.
    explicit RunOnce(TestMachine::Content content = TestMachine::Content::Template)
        : fixture(content)
    {
    }

    platform::Registry& registry() { return fixture.services().registry; }

    // The values under RunOnce in their stored order, with their exact
    // bytes; none when the key is missing.
    std::optional<std::vector<StoredValue>> runOnceValues()
    {
        // A missing key gives kNullKey and is reported as nullopt. This lets
        // CreatesTheKeyWhenItIsMissing tell a missing key apart from the empty key that
        // AProgramFolderThatIsGoneEndsItBeforeTheRegistry expects.
        const HKEY key = services::OpenRegistryKey(registry(), HKEY_LOCAL_MACHINE, kRunOnce);
        if (key == kNullKey)
            return std::nullopt;
        std::vector<StoredValue> values;
        RegistryValueRecord value;
        // Indexes rise from 0 until enumValue returns anything but Success, which ends the list;
        // the same record is refilled on each pass.
        for (platform::DWORD i = 0; registry().enumValue(key, i, value) == platform::reg_status::Success; ++i)
            values.push_back({value.name, value.type, std::string(value.data.begin(), value.data.end())});
        registry().closeKey(key);
        return values;
    }

    void setRunOnce(const std::string& name, const std::string& text)
    {
        // Creates the key first, so the value can be set even where the key is missing.
        services::CreateRegistryKey(registry(), kRunOnce, HKEY_LOCAL_MACHINE);
        services::SetLocalMachineValue(registry(), kRunOnce, name, services::RegistryValue(text), 1);
    }

    ProgramFixture fixture;
};

// --- the command line ---------------------------------------------------

struct CommandCase {
    const char* name;
    const char* programDirectory;
    const char* folder; // below drive C:, made before
    const char* expected;
};

const CommandCase kCommandCases[] = {
    {"InstalledFolder", "C:\\progs\\vantrel1_0", "progs/vantrel1_0", "C:\\progs\\vantrel1_0\\kestrun"},
    {"FolderWithBlanksIsQuoted", "C:\\Program Files\\Maveron Vantrel", "Program Files/Maveron Vantrel",
     "\"C:\\Program Files\\Maveron Vantrel\\kestrun\""},
    {"RootOfADrive", "C:\\", "", "C:\\kestrun"},
};

class RunOnceCommand : public RunOnce, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(RunOnceCommand, StartsKestrunFromTheProgramFolder)
{
    const CommandCase& c = GetParam();
    fs::create_directories(fixture.machine().driveC() / c.folder);
    fixture.services().programDirectory = c.programDirectory;

    restore::WriteRunOnce(fixture.services());

    const auto values = runOnceValues();
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, std::vector<StoredValue> {textValue("Kestrun", c.expected)});
    // The next start splits it back into kestrun's path alone.
    const std::string folder = c.programDirectory;
    EXPECT_EQ(platform::splitCommandLine(c.expected),
              std::vector<std::string> {folder + (folder.ends_with('\\') ? "" : "\\") + "kestrun"});
}

INSTANTIATE_TEST_SUITE_P(Table, RunOnceCommand, ::testing::ValuesIn(kCommandCases), CaseName {});

TEST_F(RunOnce, AProgramFolderOutsideTheMachineIsNamedAsTheHostNamesIt)
{
    // Beside the machine root, not below it, so no drive of the machine holds it. The blank in
    // "build dir" makes the stored command quoted.
    const fs::path outside = fixture.machine().root().parent_path() / "build dir" / "bin";
    fs::create_directories(outside);
    fixture.services().programDirectory = outside.string();

    restore::WriteRunOnce(fixture.services());

    const std::string kestrun = (outside / "kestrun").string();
    const auto values = runOnceValues();
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, std::vector<StoredValue> {textValue("Kestrun", "\"" + kestrun + "\"")});
}

// --- the key and its other values ----------------------------------------

TEST_F(RunOnce, MakesTheProgramFolderCurrent)
{
    // Starts from another directory so the check shows that WriteRunOnce moved to the program
    // folder; fs::equivalent compares the host paths whatever their spelling.
    fixture.services().files.changeDirectory("C:\\WINDOWS");
    restore::WriteRunOnce(fixture.services());
    EXPECT_TRUE(fs::equivalent(fixture.services().files.hostPath(fixture.services().files.currentDirectory()),
                               fixture.programFolder()))
        << fixture.services().files.currentDirectory();
}

TEST_F(RunOnce, CreatesTheKeyWhenItIsMissing)
{
    // The template machine holds the key, so the delete must succeed, and runOnceValues then
    // reports the key missing.
    ASSERT_EQ(registry().deleteKey(HKEY_LOCAL_MACHINE, kRunOnce), platform::reg_status::Success);
    ASSERT_FALSE(runOnceValues());

    restore::WriteRunOnce(fixture.services());

    EXPECT_EQ(runOnceValues(), std::vector<StoredValue> {textValue("Kestrun", "C:\\progs\\vantrel1_0\\kestrun")});
}

class RunOnceOnABareMachine : public RunOnce {
protected:
    RunOnceOnABareMachine()
        : RunOnce(TestMachine::Content::Bare)
    {
    }
};

// On the bare machine no level of the key path exists, so every level has to be created.
TEST_F(RunOnceOnABareMachine, CreatesTheWholeKeyPath)
{
    restore::WriteRunOnce(fixture.services());
    EXPECT_EQ(runOnceValues(), std::vector<StoredValue> {textValue("Kestrun", "C:\\progs\\vantrel1_0\\kestrun")});
}

TEST_F(RunOnce, KeepsTheOtherValues)
{
    setRunOnce("Defrag", "C:\\WINDOWS\\DEFRAG.EXE /all");
    restore::WriteRunOnce(fixture.services());
    // The value already there stays unchanged and first in stored order; Kestrun is added after
    // it.
    EXPECT_EQ(runOnceValues(), (std::vector<StoredValue> {
                                   textValue("Defrag", "C:\\WINDOWS\\DEFRAG.EXE /all"),
                                   textValue("Kestrun", "C:\\progs\\vantrel1_0\\kestrun"),
                               }));
}

TEST_F(RunOnce, ReplacesAKestrunValueLeftFromAnEarlierRestore)
{
    setRunOnce("KESTRUN", "C:\\OLD\\kestrun");
    restore::WriteRunOnce(fixture.services());
    const auto values = runOnceValues();
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 1u);
    // Only the bytes are compared, so either letter case of the one remaining name passes. That
    // there is one value, not two, shows the old one was replaced.
    EXPECT_EQ(values->front().bytes, textValue("", "C:\\progs\\vantrel1_0\\kestrun").bytes);
}

TEST_F(RunOnce, AProgramFolderThatIsGoneEndsItBeforeTheRegistry)
{
    fixture.services().programDirectory = "C:\\gone";
    // The test expects an empty list, not nullopt: the template's key stays, with no value added.
    EXPECT_EQ(errorOf([this] { restore::WriteRunOnce(fixture.services()); }), 76);
    EXPECT_EQ(runOnceValues(), std::vector<StoredValue> {});
}

// --- the restart ---------------------------------------------------------

TEST(ShutDown, AsksForARestartOnce)
{
    std::vector<std::pair<unsigned, unsigned>> calls;
    // The callback reports failure, yet exactly one call is expected, so ShutDown does not ask
    // again.
    restore::ShutDown([&calls](unsigned flags, unsigned reserved) {
        calls.emplace_back(flags, reserved);
        return false;
    });
    // EWX_SHUTDOWN | EWX_REBOOT, reserved 0.
    EXPECT_EQ(calls, (std::vector<std::pair<unsigned, unsigned>> {{3u, 0u}}));
}

} // namespace
} // namespace vantrel::testing
