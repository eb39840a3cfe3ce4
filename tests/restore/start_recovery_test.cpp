// What a start of Vantrel makes of what an operation cut short left, and of a
// restore whose next start was cut short: the restore record reads back as
// written, whatever its names hold; a marker without its RunOnce value is
// finished or handed to the next start again; left-overs go; a swap of undo
// points cut short leaves the newest point; nothing is touched while
// another Vantrel works in the program folder.
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "restore/hand_off.h"
#include "restore/restore_record.h"
#include "restore/start_recovery.h"
#include "run_once_value.h"
#include "services/program_lock.h"
#include "services/registry_access.h"
#include "support/lock_holder.h"
#include "support/program_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace vantrel;
using restore::RecordedFile;
using restore::RestoreRecord;
using vantrel::testing::readBytes;
using vantrel::testing::writeBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

TEST(RestoreRecordText, ReadsBackWhateverItsNamesHold)
{
    RestoreRecord record;
    record.slotNumber = 3;
    record.description = "Cfg|7%";
    record.state = restore::RecordState::Placing;
    record.windowsDirectory = "C:\\WINDOWS";
    record.wininitKept = "F0009";
    record.markerBefore = true;
    record.runOnceBefore = "C:\\progs\\vantrel1_0\\kestrun";
    record.files = {
        {RecordedFile::Way::Direct, "C:\\Msdos.sys", "msdos.sys", "F0001", 7u, 4},
        {RecordedFile::Way::Favorite, "C:\\WINDOWS\\Favorites\\a|b%20\r\nc.url", "", "", std::nullopt, 0},
        {RecordedFile::Way::NewFolder, "C:\\WINDOWS\\Favorites\\New", "", "", std::nullopt, 0},
        {RecordedFile::Way::Held, "C:\\WINDOWS\\system.dat", "system.dat", ":folder", std::nullopt, 6},
        // An undo's: a file and a folder to remove, a held file removed at the next start.
        {RecordedFile::Way::Remove, "C:\\My Documents\\new.txt", "", "F0002", std::nullopt, 0},
        {RecordedFile::Way::Remove, "C:\\WINDOWS\\Favorites\\New", "", ":folder", std::nullopt, 0},
        {RecordedFile::Way::Held, "C:\\WINDOWS\\control.ini", "", "F0003", std::nullopt, 3},
    };
    const std::string text = restore::recordText(record);
    EXPECT_EQ(restore::parseRecord(text), record);
    // Cut anywhere before its end, it is no record.
    for (std::size_t length : {std::size_t {0}, text.size() / 3, text.size() / 2, text.size() - 3})
        EXPECT_EQ(restore::parseRecord(text.substr(0, length)), std::nullopt) << length;
    // A kept name that leaves its folder is no record either.
    std::string climbing = text;
    climbing.replace(climbing.find("F0001"), 5, "../x1");
    EXPECT_EQ(restore::parseRecord(climbing), std::nullopt);
}

class StartRecovery : public ::testing::Test {
protected:
    fs::path program(std::string_view name) const { return fixture.programFolder() / name; }
    fs::path c(std::string_view below) { return fixture.machine().driveC() / below; }

    void putMarker() { writeBytes(program("Restore.ini"), "Restore=1\r\n"); }
    void putStaging()
    {
        writeBytes(c("temp/vantrel/system.ini"), "staged system.ini");
        writeBytes(c("temp/vantrel/win.ini"), "staged win.ini");
    }
    void putRunOnce() { restore::WriteRunOnce(fixture.services()); }
    std::string runOnce() { return vantrel::testing::runOnceKestrun(fixture.machine().root()); }

    std::vector<services::Message> recoverMessages() { return restore::recoverAtStart(fixture.services()); }
    std::vector<std::string> recover()
    {
        std::vector<std::string> texts;
        for (const auto& told : recoverMessages())
            texts.push_back(services::messageText(told));
        return texts;
    }

    vantrel::testing::ProgramFixture fixture {vantrel::testing::TestMachine::Content::Template};
    vantrel::testing::ScopedEnv machine {platform::kMachineVariable, fixture.machine().root().string()};
};

// What a start finds of the undo point when a swap of points was cut short
// between its steps: the older point set aside (Undo.was), the newer in
// place, a finished restore's record still waiting. The start leaves the
// newest point there is, and never none.
struct SwapCase {
    const char* name;
    std::vector<const char*> folders; // each holds a point whose one kept file is its own name
    const char* left;                 // the folder whose point Undo.rec then holds
};

void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.name; }

class UndoPointSwapCutShort : public StartRecovery, public ::testing::WithParamInterface<SwapCase> {
protected:
    void putPoint(const char* folder)
    {
        RestoreRecord record;
        record.slotNumber = 2;
        record.description = folder;
        record.state = restore::RecordState::HandedOver;
        record.windowsDirectory = "C:\\WINDOWS";
        record.files = {{RecordedFile::Way::Direct, "C:\\AUTOEXEC.BAT", "autoexec.bat", "F0001", std::nullopt, 1}};
        writeBytes(program(folder) / "F0001", folder);
        writeBytes(program(folder) / "Record.ini", restore::recordText(record));
    }
};

TEST_P(UndoPointSwapCutShort, LeavesTheNewestPoint)
{
    for (const char* folder : GetParam().folders)
        putPoint(folder);
    EXPECT_THAT(recover(), IsEmpty());
    EXPECT_EQ(readBytes(program("Undo.rec") / "F0001"), GetParam().left);
    EXPECT_FALSE(fs::exists(program("Undo.was")));
    EXPECT_FALSE(fs::exists(program("Restore.rec")));
    // The next start finds it settled.
    EXPECT_THAT(recover(), IsEmpty());
    EXPECT_EQ(readBytes(program("Undo.rec") / "F0001"), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UndoPointSwapCutShort,
    ::testing::Values(SwapCase {"TheOlderAsideTheNewerInPlace", {"Undo.was", "Undo.rec"}, "Undo.rec"},
                      SwapCase {"TheOlderAsideAlone", {"Undo.was"}, "Undo.was"},
                      SwapCase {"TheOlderAsideTheRecordWaiting", {"Undo.was", "Restore.rec"}, "Restore.rec"},
                      SwapCase {"TheOlderInPlaceTheRecordWaiting", {"Undo.rec", "Restore.rec"}, "Restore.rec"},
                      SwapCase {"AllThree", {"Undo.was", "Undo.rec", "Restore.rec"}, "Restore.rec"}),
    [](const auto& c) { return std::string(c.param.name); });

// kestrun was cut short after the start had taken its RunOnce value: the
// next start of Vantrel does what kestrun did not.
TEST_F(StartRecovery, FinishesAMarkerThatLostItsRunOnceValue)
{
    putMarker();
    putStaging();
    writeBytes(c("WINDOWS/WININIT.BAK"), "[rename]\r\nC:\\WINDOWS\\win.ini=C:\\temp\\vantrel\\win.ini\r\n");
    EXPECT_THAT(recover(), IsEmpty());
    EXPECT_FALSE(fs::exists(program("Restore.ini")));
    EXPECT_FALSE(fs::exists(c("temp/vantrel")));
}

// Wininit.exe was cut short too: the staged copies are the next start's to
// move, so they stay, and kestrun is to run again after it.
TEST_F(StartRecovery, HandsAMarkerBackToTheNextStartWhileWininitIniNamesTheStagedCopies)
{
    putMarker();
    putStaging();
    writeBytes(c("WINDOWS/WININIT.INI"), "[rename]\r\nC:\\WINDOWS\\win.ini=C:\\temp\\vantrel\\win.ini\r\n");
    const auto told = recover();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_THAT(told.front(), HasSubstr("next start of the machine"));
    EXPECT_TRUE(fs::exists(program("Restore.ini")));
    EXPECT_TRUE(fs::exists(c("temp/vantrel/win.ini")));
    EXPECT_THAT(runOnce(), HasSubstr("C:\\progs\\vantrel1_0\\kestrun"));
}

// A restore that waits for its next start, RunOnce value and all, is left
// to it.
TEST_F(StartRecovery, LeavesARestoreThatWaitsForItsNextStart)
{
    putMarker();
    putStaging();
    putRunOnce();
    writeBytes(c("WINDOWS/WININIT.INI"), "[rename]\r\nC:\\WINDOWS\\win.ini=C:\\temp\\vantrel\\win.ini\r\n");
    EXPECT_THAT(recover(), IsEmpty());
    EXPECT_TRUE(fs::exists(program("Restore.ini")));
    EXPECT_TRUE(fs::exists(c("temp/vantrel/win.ini")));
    EXPECT_TRUE(fs::exists(c("WINDOWS/WININIT.INI")));
}

// What earlier versions left when a save was cut short between its renames,
// and what this one leaves before its record: the slot keeps what it held.
TEST_F(StartRecovery, PutsBackOrRemovesWhatASaveCutShortLeft)
{
    writeBytes(program("Config1.old"), "earlier archive");
    writeBytes(program("Config1i.old"), "earlier manifest, no longer needed");
    writeBytes(program("Config1.ini"), "the manifest");
    writeBytes(program("Config2.new"), "a new archive without its record");
    writeBytes(program(".vantrel.ini.vtmp-Ab3dE6"), "a settings file cut short");
    writeBytes(program(".Config1.vtz.vtold"), "a kept name without its record");
    const auto told = recover();
    EXPECT_EQ(readBytes(program("Config1.vtz")), "earlier archive");
    EXPECT_EQ(readBytes(program("Config1.ini")), "the manifest");
    for (const char* gone :
         {"Config1.old", "Config1i.old", "Config2.new", ".vantrel.ini.vtmp-Ab3dE6", ".Config1.vtz.vtold"})
        EXPECT_FALSE(fs::exists(program(gone))) << gone;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_THAT(told.front(), HasSubstr("Configuration 2 holds what it held before."));
}

// A staging folder that no restore waits for is a left-over; one a restore
// waits for is not.
// The command line and the window go by what happened, not by its wording:
// with every text blank the messages still say it.
TEST_F(StartRecovery, SaysWhatItFoundByIdentifierWhateverTheWording)
{
    const services::MessageTextTable blank {};
    const services::ScopedMessageTexts wording(blank);
    struct Case {
        const char* name;
        std::function<void()> leave;
        services::Message expected;
    };
    const Case cases[] = {
        {"a save stopped before its record",
         [&] { writeBytes(program("Config3.new"), "a new archive without its record"); },
         {services::MessageId::SaveLeftAtStart, {"3"}}},
        {"a restore whose next start has not run Wininit.exe",
         [&] {
             putMarker();
             putStaging();
             writeBytes(c("WINDOWS/WININIT.INI"), "[rename]\r\nC:\\WINDOWS\\win.ini=C:\\temp\\vantrel\\win.ini\r\n");
         },
         {services::MessageId::RestoreFinishesAtNextStart, {}}},
    };
    for (const auto& found : cases) {
        found.leave();
        EXPECT_THAT(recoverMessages(), ElementsAre(found.expected)) << found.name;
    }
}

TEST_F(StartRecovery, RemovesAStagingFolderOnlyWhenNoRestoreWaitsForIt)
{
    putStaging();
    recover();
    EXPECT_FALSE(fs::exists(c("temp/vantrel")));

    putStaging();
    putMarker();
    putRunOnce();
    recover();
    EXPECT_TRUE(fs::exists(c("temp/vantrel/system.ini")));
}

// Another Vantrel at work holds the program folder: what lies there is its
// own, half written or not.
TEST_F(StartRecovery, TouchesNothingWhileAnotherVantrelHoldsTheProgramFolder)
{
    writeBytes(program("Config2.new"), "being packed");
    writeBytes(program("vantrel.jnl"), "being written");
    putStaging();
    const vantrel::testing::LockHolder other(program(services::kLockFile));
    EXPECT_THAT(recover(), IsEmpty());
    EXPECT_TRUE(fs::exists(program("Config2.new")));
    EXPECT_TRUE(fs::exists(program("vantrel.jnl")));
    EXPECT_TRUE(fs::exists(c("temp/vantrel/system.ini")));
}

} // namespace
