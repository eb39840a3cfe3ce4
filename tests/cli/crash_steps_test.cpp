// Every mutating step of a save, of a restore and of the next start after a
// restore, each in its turn the last before a kill or a power cut (which
// first takes back whatever was not flushed). After the next start of
// Vantrel, and for a restore of the machine, the slot is entirely the
// earlier configuration or entirely the new one; every file of drive C: is
// entirely as before the restore or entirely as after it, as the user is
// told; another program's WININIT.INI entries are carried out; and nothing
// of the run that was cut short is left. A restore over an undo point and
// an undo keep the undo point whole through every step.
#include "cli_machine.h"

#include "support/crash_runs.h"
#include "support/machine_state.h"
#include "support/run_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using namespace vantrel::testing;
using ::testing::IsEmpty;

namespace {

enum class Operation { Save, Restore, NextStart };

struct CrashCase {
    const char* name;
    Operation operation;
    bool powerCut;
    int shard; // the steps whose index leaves this remainder by kShards
};

// The steps of one run are shared out among this many cases, which run side
// by side.
constexpr std::size_t kShards = 2;

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

// Another program's entries, waiting in WININIT.INI when the restore runs.
constexpr const char* kForeignWininit = "[rename]\r\nNUL=C:\\WINDOWS\\TEMP\\SETUP.TMP\r\n"
                                        "C:\\WINDOWS\\SETUP.DLL=C:\\WINDOWS\\SETUP.NEW\r\n";

const std::vector<std::string> kSaveArguments {"save", "1", "After", "--yes"};
const std::vector<std::string> kRestoreArguments {"restore", "1", "--yes", "--no-restart"};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// What a slot is as the user can tell: its manifest, its line of the
// settings file, what its archives hold.
struct SlotView {
    std::string manifest;
    std::string description;
    std::map<std::string, std::string> archive;
    std::map<std::string, std::string> favorites;
    bool operator==(const SlotView&) const = default;
};

SlotView slotOf(const fs::path& programFolder)
{
    SlotView view;
    view.manifest = readAll(programFolder / "Config1.ini");
    // The description of slot 1 is the settings file's first line.
    const std::string settings = readAll(programFolder / "vantrel.ini");
    view.description = settings.substr(0, settings.find("\r\n"));
    view.archive = archiveContents(programFolder / "Config1.vtz");
    view.favorites = archiveContents(programFolder / "Config1f.vtz");
    return view;
}

std::string stepText(const CrashRuns::Step& step, bool powerCut)
{
    return (powerCut ? "power cut before " : "kill before ") + step.program + " step " + std::to_string(step.ordinal)
         + " (" + step.kind + " " + step.name + ")";
}

// What the machine holds of the restore: every file of drive C: but the
// program's own and what Windows keeps of WININIT.INI, and the hand-off
// that must be gone after the next start.
std::map<std::string, std::string> restoredDrive(const CrashRuns& runs)
{
    return driveWithAttributes(runs.copyDriveC(), {"progs/vantrel1_0", "windows/wininit.bak"});
}

std::vector<std::string> handOffLeft(const CrashRuns& runs)
{
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(runs.copyDriveC() / "WINDOWS")) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "wininit.ini")
            left.push_back("WININIT.INI holds " + readAll(entry.path()));
    }
    if (fs::exists(runs.copyProgramFolder() / "Restore.ini"))
        left.push_back("the restore marker");
    if (fs::exists(runs.copyDriveC() / "temp" / "vantrel") || fs::exists(runs.copyDriveC() / "Temp" / "vantrel"))
        left.push_back("the staging folder");
    for (const auto& scratch : scratchLeftBelow(runs.copyDriveC()))
        left.push_back(scratch);
    // The registry's work files lie beside its hives.
    for (const auto& entry : fs::directory_iterator(runs.copy())) {
        if (entry.path().filename().string().find(".vtmp-") != std::string::npos)
            left.push_back(entry.path().filename().string());
    }
    return left;
}

class CrashSteps : public ::testing::TestWithParam<CrashCase> {
protected:
    CrashSteps()
    {
        const auto saved = machine.vantrel({"save", "1", "Before", "--yes"});
        EXPECT_EQ(saved.code, 0) << saved.err;
        // Today's files differ from those the configuration holds.
        changeFiles(machine.driveC(), CliMachine::protectedFiles());
        write(machine.driveC() / "WINDOWS" / "WININIT.INI", kForeignWininit);
        write(machine.driveC() / "WINDOWS" / "TEMP" / "SETUP.TMP", "setup's scratch");
        write(machine.driveC() / "WINDOWS" / "SETUP.DLL", "old setup library");
        write(machine.driveC() / "WINDOWS" / "SETUP.NEW", "new setup library");
    }

    CliMachine machine;
    CrashRuns runs {machine.root()};
};

TEST_P(CrashSteps, LeaveTheSlotAndTheDriveBeforeOrAfter)
{
    const CrashCase& c = GetParam();
    const bool powerCut = c.powerCut;

    if (c.operation == Operation::Save) {
        const SlotView before = slotOf(machine.programFolder());
        const auto steps = runs.steps(kSaveArguments);
        const SlotView after = slotOf(runs.copyProgramFolder());
        ASSERT_NE(before, after);
        const auto drive = driveWithAttributes(machine.driveC(), {"progs/vantrel1_0"});
        ASSERT_GT(steps.size(), 20u);
        for (std::size_t index = static_cast<std::size_t>(c.shard); index < steps.size(); index += kShards) {
            const auto& step = steps[index];
            SCOPED_TRACE(stepText(step, powerCut));
            const auto crashed = runs.crashAt(kSaveArguments, step, powerCut);
            const auto started = runs.vantrel({"list"});
            EXPECT_EQ(started.exitCode, 0) << started.err;
            const SlotView now = slotOf(runs.copyProgramFolder());
            EXPECT_TRUE(now == before || now == after)
                << "the slot is neither the earlier configuration nor the new one";
            // The user is told what became of a save whose record was left.
            if (started.err.find("The save has been finished") != std::string::npos) {
                EXPECT_EQ(now, after) << started.err;
            }
            if (started.err.find("holds what it held before") != std::string::npos) {
                EXPECT_EQ(now, before) << started.err;
            }
            EXPECT_EQ(driveWithAttributes(runs.copyDriveC(), {"progs/vantrel1_0"}), drive)
                << "a save changes no file of the drive";
            EXPECT_THAT(scratchLeftBelow(runs.copyDriveC()), IsEmpty());
            EXPECT_THAT(catalogueFaults(runs.copy()), IsEmpty());
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "the cut-short run said:\n"
                              << crashed.err << "\nthe next start said:\n"
                              << started.err;
                break;
            }
        }
        return;
    }

    // The machine as it is when nothing is restored, and as a whole restore
    // leaves it, each after the next start.
    runs.freshCopy();
    ASSERT_EQ(runs.boot().exitCode, 0);
    const auto before = restoredDrive(runs);
    runs.freshCopy();
    const auto restored = runs.vantrel(kRestoreArguments);
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    const auto bootSteps = runs.bootSteps();
    const auto after = restoredDrive(runs);
    ASSERT_THAT(handOffLeft(runs), IsEmpty());
    ASSERT_NE(before, after);
    ASSERT_FALSE(after.contains("windows/temp/setup.tmp")) << "the other program's entries are carried out";
    ASSERT_EQ(after.at("windows/setup.dll"), "new setup library|0");

    // The next start is cut short on the machine as the restore left it.
    const TempDir restoredMachine;
    std::optional<CrashRuns> afterRestore;
    if (c.operation == Operation::NextStart) {
        runs.freshCopy();
        ASSERT_EQ(runs.vantrel(kRestoreArguments).exitCode, 0);
        const auto copied
            = runProgram("/bin/cp", {"-a", runs.copy().string(), (restoredMachine.path() / "m").string()});
        ASSERT_EQ(copied.exitCode, 0) << copied.err;
        afterRestore.emplace(restoredMachine.path() / "m");
    }
    CrashRuns& cut = afterRestore ? *afterRestore : runs;

    const auto steps = c.operation == Operation::Restore ? runs.steps(kRestoreArguments) : bootSteps;
    ASSERT_GT(steps.size(), 10u);
    for (std::size_t index = static_cast<std::size_t>(c.shard); index < steps.size(); index += kShards) {
        const auto& step = steps[index];
        SCOPED_TRACE(stepText(step, powerCut));
        std::string said;
        if (c.operation == Operation::Restore) {
            said = runs.crashAt(kRestoreArguments, step, powerCut).err;
        } else {
            cut.freshCopy();
            said = cut.bootCrashingAt(step, powerCut).out;
        }
        // The next start of Vantrel, then of the machine.
        const auto started = cut.vantrel({"list"});
        EXPECT_EQ(started.exitCode, 0) << started.err;
        const auto booted = cut.boot();
        const auto now = restoredDrive(cut);
        EXPECT_TRUE(now == before || now == after) << "the drive is neither as before the restore nor as after it";
        if (started.err.find("The restore has been undone") != std::string::npos) {
            EXPECT_EQ(now, before);
        }
        if (started.err.find("The restore has been finished") != std::string::npos) {
            EXPECT_EQ(now, after);
        }
        if (c.operation == Operation::NextStart) {
            EXPECT_EQ(now, after) << "a next start cut short is finished by the next";
        }
        EXPECT_FALSE(now.contains("windows/temp/setup.tmp")) << "the other program's entries are carried out";
        EXPECT_THAT(handOffLeft(cut), IsEmpty());
        EXPECT_THAT(catalogueFaults(cut.copy()), IsEmpty());
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "the cut-short run said:\n"
                          << said << "\nthe next start of Vantrel said:\n"
                          << started.err << "\nthe next start of the machine said:\n"
                          << booted.out << booted.err;
            break;
        }
    }
}

std::vector<CrashCase> crashCases()
{
    const std::pair<const char*, Operation> operations[]
        = {{"Save", Operation::Save}, {"Restore", Operation::Restore}, {"NextStart", Operation::NextStart}};
    static std::vector<std::string> names;
    std::vector<CrashCase> cases;
    for (const auto& [operation, kind] : operations) {
        for (const bool powerCut : {false, true}) {
            for (int shard = 0; shard < static_cast<int>(kShards); ++shard) {
                names.push_back(std::string(operation) + (powerCut ? "PowerCut" : "Killed") + "_"
                                + std::to_string(shard));
                cases.push_back({nullptr, kind, powerCut, shard});
            }
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].name = names[i].c_str();
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, CrashSteps, ::testing::ValuesIn(crashCases()),
                         [](const auto& c) { return std::string(c.param.name); });

// The same for a restore over an earlier restore's undo point and for an
// undo: the undo point is the earlier one while the drive is as before the
// cut-short run, the new one once it is as after it, never gone; an undo
// is finished or given up like a restore.
enum class OverPoint { Restore, Undo };

struct UndoCrashCase {
    const char* name;
    OverPoint operation;
    bool powerCut;
    int shard;
};

void PrintTo(const UndoCrashCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kUndoArguments {"undo", "--yes", "--no-restart"};

// Every file of the undo point with its bytes and attributes; empty when
// there is none.
std::map<std::string, std::string> undoPointOf(const CrashRuns& runs)
{
    const fs::path point = runs.copyProgramFolder() / "Undo.rec";
    return fs::exists(point) ? driveWithAttributes(point, {}) : std::map<std::string, std::string> {};
}

class UndoCrashSteps : public ::testing::TestWithParam<UndoCrashCase> {
protected:
    UndoCrashSteps()
    {
        EXPECT_EQ(machine.vantrel({"save", "1", "Before", "--yes"}).code, 0);
        changeFiles(machine.driveC(), CliMachine::protectedFiles());
        const auto restored = machine.vantrel({"restore", "1", "--yes", "--no-restart"});
        EXPECT_EQ(restored.code, 0) << restored.err;
        EXPECT_EQ(machine.nextStart(), std::vector<std::string> {});
        EXPECT_EQ(machine.vantrel({"list"}).code, 0);
        // Today's files differ again from those the configuration holds,
        // and from those the undo point keeps.
        for (const auto& name : CliMachine::protectedFiles()) {
            const fs::path file = machine.driveC() / name;
            const auto mode = fs::status(file).permissions();
            fs::permissions(file, mode | fs::perms::owner_write);
            std::ofstream(file, std::ios::binary | std::ios::app) << "; changed once more\r\n";
            fs::permissions(file, mode);
        }
    }

    CliMachine machine;
    CrashRuns runs {machine.root()};
};

TEST_P(UndoCrashSteps, LeaveTheDriveAndTheUndoPointBeforeOrAfter)
{
    const UndoCrashCase& c = GetParam();
    const auto& arguments = c.operation == OverPoint::Restore ? kRestoreArguments : kUndoArguments;
    const std::string operation = c.operation == OverPoint::Restore ? "restore" : "undo";

    runs.freshCopy();
    ASSERT_EQ(runs.vantrel({"list"}).exitCode, 0);
    ASSERT_EQ(runs.boot().exitCode, 0);
    const auto before = restoredDrive(runs);
    const auto pointBefore = undoPointOf(runs);
    ASSERT_FALSE(pointBefore.empty());
    runs.freshCopy();
    const auto whole = runs.vantrel(arguments);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_EQ(runs.boot().exitCode, 0);
    const auto after = restoredDrive(runs);
    const auto pointAfter = undoPointOf(runs);
    ASSERT_THAT(handOffLeft(runs), IsEmpty());
    ASSERT_NE(before, after);
    ASSERT_NE(pointBefore, pointAfter);

    const auto steps = runs.steps(arguments);
    ASSERT_GT(steps.size(), 10u);
    for (std::size_t index = static_cast<std::size_t>(c.shard); index < steps.size(); index += kShards) {
        const auto& step = steps[index];
        SCOPED_TRACE(stepText(step, c.powerCut));
        const std::string said = runs.crashAt(arguments, step, c.powerCut).err;
        const auto started = runs.vantrel({"list"});
        EXPECT_EQ(started.exitCode, 0) << started.err;
        const auto booted = runs.boot();
        const auto now = restoredDrive(runs);
        const auto point = undoPointOf(runs);
        EXPECT_TRUE(now == before || now == after)
            << "the drive is neither as before the " << operation << " nor as after it";
        if (now == before) {
            EXPECT_EQ(point, pointBefore) << "the drive is as before, and the undo point is not the earlier one";
        }
        if (now == after) {
            EXPECT_EQ(point, pointAfter) << "the drive is as after, and the undo point is not the new one";
        }
        if (started.err.find("has been undone") != std::string::npos
            || started.err.find("has been given up") != std::string::npos) {
            EXPECT_EQ(now, before) << started.err;
        }
        if (started.err.find("has been finished") != std::string::npos) {
            EXPECT_EQ(now, after) << started.err;
        }
        EXPECT_THAT(handOffLeft(runs), IsEmpty());
        EXPECT_THAT(catalogueFaults(runs.copy()), IsEmpty());
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "the cut-short run said:\n"
                          << said << "\nthe next start of Vantrel said:\n"
                          << started.err << "\nthe next start of the machine said:\n"
                          << booted.out << booted.err;
            break;
        }
    }
}

std::vector<UndoCrashCase> undoCrashCases()
{
    static std::vector<std::string> names;
    std::vector<UndoCrashCase> cases;
    for (const auto& [operation, kind] :
         {std::pair {"RestoreOverAnUndoPoint", OverPoint::Restore}, std::pair {"Undo", OverPoint::Undo}}) {
        for (const bool powerCut : {false, true}) {
            for (int shard = 0; shard < static_cast<int>(kShards); ++shard) {
                names.push_back(std::string(operation) + (powerCut ? "PowerCut" : "Killed") + "_"
                                + std::to_string(shard));
                cases.push_back({nullptr, kind, powerCut, shard});
            }
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].name = names[i].c_str();
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, UndoCrashSteps, ::testing::ValuesIn(undoCrashCases()),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
