/*
 * Tests how FinalizeRestore cleans up after a restore: it removes the marker Restore.ini in the
 * program directory and the staging folder C:\temp\vantrel, shows one notice, and writes what the
 * next start should know to a log stream. The table test builds one machine per row from a
 * FinalizeCase: which marker, how the staged files lie, which delete fails, where the program
 * starts, and what WININIT.INI holds. It then runs FinalizeRestore through RefusingFileSystem and
 * checks the outcome, the notice count, the marker, what is left of the staging folder and the
 * log. The fixed tests below cover cases a row cannot express: another Vantrel holding the lock,
 * when the notice comes, a failing directory search, and which directory is current at the end.
 */
#include "finaliser/finalize_restore.h"

#include "finaliser_machine.h"
#include "platform/dos_error.h"
#include "platform/hosted_directory_search.h"
#include "support/fake_directory_search.h"
#include "support/lock_holder.h"

#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace vantrel::finaliser {
namespace {

using platform::DeleteScope;
using platform::OpenMode;
using testing::FinaliserMachine;
using testing::contentsOf;
using testing::kFilesOfEveryKind;

// The machine's files, except that a delete of one file, or of a pattern in
// one folder, fails with a given error number, as on a disk where that file
// is locked.
class RefusingFileSystem final : public platform::FileSystem {
public:
    // Every call is passed on to `inner` unchanged, except deleteFiles, which can be made to fail.
    explicit RefusingFileSystem(platform::FileSystem& inner)
        : inner_(inner)
    {
    }

    // Only one path is refused at a time; a later call replaces the earlier one.
    void refuseDeletesOf(fs::path hostPath, int errorNumber)
    {
        // Stored in canonical form because deleteFiles canonicalises its target too, so that paths
        // reached through links still compare equal.
        refused_ = fs::weakly_canonical(hostPath);
        errorNumber_ = errorNumber;
    }

    void changeDirectory(std::string_view dosPath) override { inner_.changeDirectory(dosPath); }
    void changeDrive(std::string_view drive) override { inner_.changeDrive(drive); }
    std::string currentDirectory() override { return inner_.currentDirectory(); }
    bool exists(std::string_view dosPath) override { return inner_.exists(dosPath); }
    bool isDirectory(std::string_view dosPath) override { return inner_.isDirectory(dosPath); }
    void makeDirectory(std::string_view dosPath) override { inner_.makeDirectory(dosPath); }
    void removeDirectory(std::string_view dosPath) override { inner_.removeDirectory(dosPath); }
    void copyFile(std::string_view source, std::string_view target) override { inner_.copyFile(source, target); }
    void deleteFiles(std::string_view pattern, DeleteScope scope) override
    {
        // Drives are reached through dosdevices links: compare real paths.
        const fs::path target = fs::weakly_canonical(inner_.hostPath(pattern));
        if (refused_ && (target == *refused_ || target.parent_path() == *refused_))
            throw platform::DosError(errorNumber_, target.string());
        inner_.deleteFiles(pattern, scope);
    }
    void rename(std::string_view from, std::string_view to) override { inner_.rename(from, to); }
    unsigned attributes(std::string_view dosPath) override { return inner_.attributes(dosPath); }
    void setAttributes(std::string_view dosPath, unsigned attributes) override
    {
        inner_.setAttributes(dosPath, attributes);
    }
    std::string readTextFile(std::string_view dosPath) override { return inner_.readTextFile(dosPath); }
    std::unique_ptr<platform::TextFileWriter> openTextFile(std::string_view dosPath, OpenMode mode) override
    {
        return inner_.openTextFile(dosPath, mode);
    }
    platform::UniqueFd openForReading(std::string_view dosPath) override { return inner_.openForReading(dosPath); }
    fs::path hostPath(std::string_view dosPath) override { return inner_.hostPath(dosPath); }

private:
    platform::FileSystem& inner_;
    // Stays nullopt until refuseDeletesOf is called; until then every delete goes through.
    std::optional<fs::path> refused_;
    int errorNumber_ = 0;
};

// How Restore.ini lies in the program folder; UpperCase names it RESTORE.INI.
enum class Marker { None, Plain, UpperCase, Hidden, System, ReadOnly };
// Where the staged files lie: in C:\temp\vantrel, or in a folder outside
// the machine that the staging folder, or its parent C:\temp, links to.
enum class Staging { Missing, Empty, FilesOfEveryKind, FilesAndSubfolder, LinkedOutside, ParentLinkedOutside };
// Which delete the wrapper fails: the marker's, with PathFileAccessError, or any delete in the
// staging folder, with PermissionDenied.
enum class Refused { Nothing, MarkerDelete, StagingDelete };

// The defaults describe the usual run: a plain marker, staged files of every kind, nothing
// refused, a start at C:\, the outcome NoticeShown, the marker removed, the staging folder gone
// and nothing logged. Designated initialisers let each row set only where it differs.
struct FinalizeCase {
    const char* name;
    Marker marker = Marker::Plain;
    Staging staging = Staging::FilesOfEveryKind;
    Refused refused = Refused::Nothing;
    // The current directory and drive the program starts with, and whether
    // a plain Restore.ini lies there that is not the program's.
    const char* startDirectory = "C:\\";
    bool strayMarkerInStartDirectory = false;
    // Passed to FinalizeRestore as is; one row names a folder that does not exist.
    const char* programDirectory = FinaliserMachine::kProgramDirectory;
    // WININIT.INI in the Windows directory as the start left it, if any.
    const char* wininit = nullptr;

    Finalized outcome = Finalized::NoticeShown;
    bool markerStays = false;
    // What is left below the staging folder; nullopt when the folder is gone.
    std::optional<std::set<std::string>> stagingLeft = std::nullopt;
    // What the next start's log is told; "" for nothing.
    const char* logged = "";
};

class FinalizeRestoreTable : public ::testing::TestWithParam<FinalizeCase> {
protected:
    // Drive D with a work folder serves the rows that start at D:\work; C:\WINDOWS holds
    // WININIT.INI and is itself a start directory.
    void SetUp() override
    {
        fs::create_directories(m.machine().addDrive('d') / "work");
        fs::create_directories(m.machine().driveC() / "WINDOWS");
    }

    // Returns the host path of the marker, or an empty path for Marker::None, which tells the test
    // to skip the marker check.
    fs::path layOut(const FinalizeCase& c)
    {
        using namespace platform::attributes;
        fs::path marker;
        switch (c.marker) {
        case Marker::None: break;
        case Marker::Plain: marker = m.writeMarker(); break;
        // Written through put, because writeMarker always uses the name Restore.ini.
        case Marker::UpperCase: marker = m.put("progs/vantrel1_0/RESTORE.INI"); break;
        case Marker::Hidden: marker = m.writeMarker(Hidden); break;
        case Marker::System: marker = m.writeMarker(System); break;
        case Marker::ReadOnly: marker = m.writeMarker(ReadOnly); break;
        }
        switch (c.staging) {
        case Staging::Missing: break;
        case Staging::Empty: fs::create_directories(m.staging()); break;
        case Staging::FilesOfEveryKind: m.stageFilesOfEveryKind(); break;
        case Staging::FilesAndSubfolder:
            m.stageFilesOfEveryKind();
            m.put("temp/vantrel/sub/inner.txt");
            break;
        // Only C:\temp is a real folder here; vantrel is a link to the test's own folder outside
        // the machine. In ParentLinkedOutside, C:\temp itself is the link, so the files go into
        // outside/vantrel.
        case Staging::LinkedOutside:
            fs::create_directories(m.staging().parent_path());
            fs::create_directory_symlink(outside.path(), m.staging());
            stageOutside(outside.path());
            break;
        case Staging::ParentLinkedOutside:
            fs::create_directory_symlink(outside.path(), m.staging().parent_path());
            stageOutside(outside.path() / "vantrel");
            break;
        }
        if (c.wininit != nullptr)
            testing::writeBytes(m.machine().driveC() / "WINDOWS" / "WININIT.INI", c.wininit);
        // Comes after the switch because the marker's path is only known once it has been written
        // there.
        if (c.refused == Refused::MarkerDelete)
            files.refuseDeletesOf(marker, platform::dos_errors::PathFileAccessError);
        if (c.refused == Refused::StagingDelete)
            files.refuseDeletesOf(m.staging(), platform::dos_errors::PermissionDenied);
        return marker;
    }

    // The staged files of every kind, in a host folder of the test.
    static void stageOutside(const fs::path& folder)
    {
        using namespace platform::attributes;
        // The same five names and attributes as stageFilesOfEveryKind, written straight to the
        // host, because the folder lies outside drive C.
        const std::pair<const char*, unsigned> files[] = {{"win.ini", Normal},
                                                          {"user.dat", Hidden},
                                                          {"system.dat", System},
                                                          {"config.sys", ReadOnly},
                                                          {"msdos.sys", ReadOnly | Hidden | System}};
        for (const auto& [name, attributes] : files) {
            testing::writeBytes(folder / name, "[Restore]\r\n");
            if (attributes != Normal)
                platform::writeHostAttributes(folder / name, attributes);
        }
    }

    // Declaration order is construction order: m has to exist before files and search, which are
    // both built from its machine.
    FinaliserMachine m;
    testing::TempDir outside;
    // FinalizeRestore works only through this wrapper, so refusals take effect; the checks below
    // look at host paths directly.
    RefusingFileSystem files {m.machine().files()};
    platform::HostedDirectorySearch search {m.machine().machine()};
};

TEST_P(FinalizeRestoreTable, CleansUpAfterARestoreOnly)
{
    const FinalizeCase& c = GetParam();
    const fs::path marker = layOut(c);

    fs::path stray;
    // The start state is set on the machine's own file system, the same one the wrapper passes
    // calls to.
    m.machine().files().changeDirectory(c.startDirectory);
    m.machine().files().changeDrive(c.startDirectory);
    if (c.strayMarkerInStartDirectory) {
        // Resolved against the current directory just set, so the stray Restore.ini lies in the
        // start directory and not in the program folder.
        stray = m.machine().files().hostPath("Restore.ini");
        testing::writeBytes(stray, "[Restore]\r\n");
    }

    int notices = 0;
    std::ostringstream log;
    const Finalized outcome = FinalizeRestore(
        files, search, m.machine().machine(), c.programDirectory, [&] { ++notices; }, log);

    EXPECT_EQ(outcome, c.outcome);
    // The callback counts notices: exactly one when the outcome is NoticeShown, none otherwise.
    EXPECT_EQ(notices, c.outcome == Finalized::NoticeShown ? 1 : 0);
    if (!marker.empty()) {
        EXPECT_EQ(fs::exists(marker), c.markerStays) << marker;
    }
    if (!stray.empty()) {
        EXPECT_TRUE(fs::exists(stray)) << "a Restore.ini outside the program directory was deleted";
    }
    // With nullopt the staging folder must be gone; otherwise it must still be a directory holding
    // exactly the listed entries.
    if (c.stagingLeft) {
        EXPECT_TRUE(fs::is_directory(m.staging()));
        EXPECT_EQ(contentsOf(m.staging()), *c.stagingLeft);
    } else {
        EXPECT_FALSE(fs::exists(m.staging()));
    }
    // For the linked rows, the folder outside the machine must keep all five files, so nothing may
    // be deleted through the link.
    if (c.staging == Staging::LinkedOutside || c.staging == Staging::ParentLinkedOutside) {
        const fs::path folder = c.staging == Staging::LinkedOutside ? outside.path() : outside.path() / "vantrel";
        EXPECT_EQ(contentsOf(folder), kFilesOfEveryKind) << "a folder outside the machine keeps every file";
    }
    // find("") returns 0, so a row that expects no log always passes this check; the next check
    // then requires the log to be empty.
    EXPECT_EQ(log.str().find(c.logged) != std::string::npos, true) << log.str();
    if (std::string_view(c.logged).empty()) {
        EXPECT_EQ(log.str(), "");
    }
}

// The recursive listing reports both the folder "sub" and "sub/inner.txt"; passing {} means only
// the subfolder is expected to remain once the files are gone.
std::set<std::string> withSubfolder(std::set<std::string> files)
{
    files.insert({"sub", "sub/inner.txt"});
    return files;
}

// Hidden and system markers count as absent and stay. A read-only or locked marker stays, yet the
// notice is still shown and the staging folder is still cleared. A WININIT.INI whose [rename]
// section still names a file under C:\temp\vantrel leads to Waiting and keeps everything; a line
// of another program's does not. The names must be unique identifiers, because the generator uses
// them as test names.
INSTANTIATE_TEST_SUITE_P(
    FinalizeRestore, FinalizeRestoreTable,
    ::testing::Values(
        FinalizeCase {.name = "NoMarkerEndsAtOnceAndKeepsTheStagingFolder",
                      .marker = Marker::None,
                      .outcome = Finalized::NoMarker,
                      .stagingLeft = kFilesOfEveryKind},
        FinalizeCase {.name = "HiddenMarkerCountsAsAbsent",
                      .marker = Marker::Hidden,
                      .outcome = Finalized::NoMarker,
                      .markerStays = true,
                      .stagingLeft = kFilesOfEveryKind},
        FinalizeCase {.name = "SystemMarkerCountsAsAbsent",
                      .marker = Marker::System,
                      .outcome = Finalized::NoMarker,
                      .markerStays = true,
                      .stagingLeft = kFilesOfEveryKind},
        FinalizeCase {.name = "MarkerAndStagedFilesOfEveryKindAreAllRemoved"},
        FinalizeCase {.name = "MarkerIsFoundWhateverTheCaseOfItsName", .marker = Marker::UpperCase},
        FinalizeCase {.name = "StagingFolderEmptiedButKeptForItsSubfolder",
                      .staging = Staging::FilesAndSubfolder,
                      .stagingLeft = withSubfolder({})},
        FinalizeCase {.name = "EmptyStagingFolderIsRemoved", .staging = Staging::Empty},
        FinalizeCase {.name = "MissingStagingFolderStillShowsTheNotice", .staging = Staging::Missing},
        FinalizeCase {.name = "ReadOnlyMarkerStaysAndTheRestGoesOn", .marker = Marker::ReadOnly, .markerStays = true},
        FinalizeCase {.name = "LockedMarkerStaysAndTheRestGoesOn",
                      .refused = Refused::MarkerDelete,
                      .markerStays = true},
        FinalizeCase {.name = "UndeletableStagedFilesKeepTheFolder",
                      .refused = Refused::StagingDelete,
                      .stagingLeft = kFilesOfEveryKind},
        FinalizeCase {.name = "StartedOnAnotherDriveStillFindsTheProgramsMarker",
                      .startDirectory = "D:\\work",
                      .strayMarkerInStartDirectory = true},
        FinalizeCase {.name = "MarkerOnlyInTheStartDirectoryOnAnotherDriveIsIgnored",
                      .marker = Marker::None,
                      .startDirectory = "D:\\work",
                      .strayMarkerInStartDirectory = true,
                      .outcome = Finalized::NoMarker,
                      .stagingLeft = kFilesOfEveryKind},
        FinalizeCase {.name = "MarkerOnlyInTheStartDirectoryOnTheSameDriveIsIgnored",
                      .marker = Marker::None,
                      .startDirectory = "C:\\WINDOWS",
                      .strayMarkerInStartDirectory = true,
                      .outcome = Finalized::NoMarker,
                      .stagingLeft = kFilesOfEveryKind},
        FinalizeCase {.name = "StagingFolderLinkedOutsideTheMachineIsLeftAlone",
                      .staging = Staging::LinkedOutside,
                      .stagingLeft = kFilesOfEveryKind,
                      .logged = "c:\\temp\\vantrel leads outside drive C:"},
        FinalizeCase {.name = "StagingFolderBelowALinkOutsideTheMachineIsLeftAlone",
                      .staging = Staging::ParentLinkedOutside,
                      .stagingLeft = kFilesOfEveryKind,
                      .logged = "c:\\temp\\vantrel leads outside drive C:"},
        FinalizeCase {.name = "NoMarkerLeavesAStagingFolderOutsideTheMachineUnmentioned",
                      .marker = Marker::None,
                      .staging = Staging::LinkedOutside,
                      .outcome = Finalized::NoMarker,
                      .stagingLeft = kFilesOfEveryKind},
        // Wininit.exe was cut short: the copies it has still to move stay,
        // and so does the marker, for a later start to finish.
        FinalizeCase {.name = "WininitIniStillNamingTheStagedCopiesMakesItWait",
                      .wininit = "[rename]\r\nC:\\WINDOWS\\win.ini=C:\\temp\\vantrel\\win.ini\r\n",
                      .outcome = Finalized::Waiting,
                      .markerStays = true,
                      .stagingLeft = kFilesOfEveryKind,
                      .logged = "WININIT.INI still names files in c:\\temp\\vantrel"},
        FinalizeCase {.name = "WininitIniOfAnotherProgramDoesNotHoldItUp",
                      .wininit = "[rename]\r\nNUL=C:\\WINDOWS\\TEMP\\SETUP.TMP\r\n"},
        FinalizeCase {.name = "ProgramDirectoryThatCannotBeEnteredCountsAsNoMarker",
                      .marker = Marker::None,
                      .startDirectory = "C:\\",
                      .strayMarkerInStartDirectory = true,
                      .programDirectory = "C:\\progs\\gone",
                      .outcome = Finalized::NoMarker,
                      .stagingLeft = kFilesOfEveryKind}),
    [](const auto& c) { return std::string(c.param.name); });

// These tests call FinalizeRestore on the machine's own file system, without RefusingFileSystem.
class FinalizeRestoreTest : public ::testing::Test {
protected:
    FinaliserMachine m;
};

// Another Vantrel works in the program folder: kestrun leaves the marker and
// the staged copies to a later start.
TEST_F(FinalizeRestoreTest, WaitsWhileAnotherVantrelHoldsTheProgramFolder)
{
    const fs::path marker = m.writeMarker();
    m.stageFilesOfEveryKind();
    // Holds vantrel.lck in the program folder for the whole test, standing in for the other
    // Vantrel.
    const testing::LockHolder other(m.machine().driveC() / "progs" / "vantrel1_0" / "vantrel.lck");
    ASSERT_TRUE(other.held());
    platform::HostedDirectorySearch search(m.machine().machine());
    std::ostringstream log;
    int notices = 0;
    EXPECT_EQ(FinalizeRestore(
                  m.machine().files(), search, m.machine().machine(), FinaliserMachine::kProgramDirectory,
                  [&] { ++notices; }, log),
              Finalized::Waiting);
    // Waiting means no notice; the marker and all staged copies stay untouched.
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(contentsOf(m.staging()), kFilesOfEveryKind);
}

TEST_F(FinalizeRestoreTest, NoticeShowsOnceTheMarkerIsGoneAndBeforeTheStagingFolderIsEmptied)
{
    m.writeMarker();
    m.stageFilesOfEveryKind();
    platform::HostedDirectorySearch search(m.machine().machine());

    // Starts as true and stagedThen starts empty, so if the callback is never called, both checks
    // below fail.
    bool markerThere = true;
    std::set<std::string> stagedThen;
    std::ostringstream log;
    FinalizeRestore(
        m.machine().files(), search, m.machine().machine(), FinaliserMachine::kProgramDirectory,
        [&] {
            // Records the state at the moment of the notice: the marker is expected to be deleted
            // already, and the staged files to be still there.
            markerThere = fs::exists(m.marker());
            stagedThen = contentsOf(m.staging());
        },
        log);

    EXPECT_FALSE(markerThere);
    EXPECT_EQ(stagedThen, kFilesOfEveryKind);
    // After FinalizeRestore returns, the staging folder is expected to be gone.
    EXPECT_FALSE(fs::exists(m.staging()));
}

TEST_F(FinalizeRestoreTest, SearchThatFailsCountsAsNoMarker)
{
    m.writeMarker();
    m.stageFilesOfEveryKind();
    // The marker is on disk, but the search fails with DeviceIoError; the outcome NoMarker and the
    // untouched files show that the marker counts only when the search finds it.
    testing::FakeDirectorySearch brokenSearch;
    brokenSearch.failWith(platform::dos_errors::DeviceIoError);

    int notices = 0;
    std::ostringstream log;
    const Finalized outcome = FinalizeRestore(
        m.machine().files(), brokenSearch, m.machine().machine(), FinaliserMachine::kProgramDirectory,
        [&] { ++notices; }, log);

    EXPECT_EQ(outcome, Finalized::NoMarker);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(fs::exists(m.marker()));
    EXPECT_EQ(contentsOf(m.staging()), kFilesOfEveryKind);
}

TEST_F(FinalizeRestoreTest, LeavesTheProgramDirectoryCurrent)
{
    m.writeMarker();
    m.machine().addDrive('d');
    // Starting on D: makes the final check show that FinalizeRestore switched both drive and
    // directory to the program directory.
    m.machine().files().changeDrive("D:");

    platform::HostedDirectorySearch search(m.machine().machine());
    std::ostringstream log;
    FinalizeRestore(
        m.machine().files(), search, m.machine().machine(), FinaliserMachine::kProgramDirectory, [] {}, log);

    EXPECT_EQ(m.machine().files().currentDirectory(), FinaliserMachine::kProgramDirectory);
}

} // namespace
} // namespace vantrel::finaliser
