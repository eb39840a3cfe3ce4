// The [rename] entries that make Windows put the six Windows-directory files
// back at its next start.
#include "restore/hand_off.h"

#include "kit/temp_dir.h"
#include "platform/file_attributes.h"
#include "restore_dialog_fixture.h"
#include "support/error_number.h"
#include "support/program_fixture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace vantrel::testing {
namespace {

using services::DefaultButton;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;

// Each expected entry names the Windows-directory file, then its staged copy under
// C:\temp\vantrel, and ends with CRLF. Win.ini keeps its capital W in both paths.
constexpr const char* kSystemIni = "C:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n";
constexpr const char* kProtocolIni = "C:\\WINDOWS\\protocol.ini=C:\\temp\\vantrel\\protocol.ini\r\n";
constexpr const char* kControlIni = "C:\\WINDOWS\\control.ini=C:\\temp\\vantrel\\control.ini\r\n";
constexpr const char* kUserDat = "C:\\WINDOWS\\user.dat=C:\\temp\\vantrel\\user.dat\r\n";
constexpr const char* kSystemDat = "C:\\WINDOWS\\system.dat=C:\\temp\\vantrel\\system.dat\r\n";
constexpr const char* kWinIni = "C:\\WINDOWS\\Win.ini=C:\\temp\\vantrel\\Win.ini\r\n";

// Every item that is no Windows-directory file: none of them has an entry.
const std::vector<int> kOtherItems = {1, 2, 4, 10, 11, 12, 13};

// A template machine with Wininit.exe in C:\WINDOWS, which the state names
// as the Windows directory.
class Wininit : public ::testing::Test {
public:
    // Puts Wininit.exe where CheckWininit looks, so every test passes the check unless it removes
    // or moves the program.
    Wininit() { fixture.machine().put("WINDOWS/Wininit.exe", "MZ"); }

    fs::path windows() { return fixture.machine().driveC() / "WINDOWS"; }
    fs::path ini() { return windows() / "Wininit.ini"; }
    // The work file beside Wininit.ini. A left-over one is read first and is gone afterwards when
    // Wininit.ini existed; beside a newly made Wininit.ini it stays.
    fs::path workFile() { return windows() / "Wininit.in1"; }

    // Appends, so repeated calls add up; the order given never changes the order of the entries
    // written.
    void check(const std::vector<int>& numbers) { items.insert(items.end(), numbers.begin(), numbers.end()); }

    // What the restore does: looks for Wininit.exe, then writes the entries.
    bool write()
    {
        // CheckWininit gets a callback that counts program ends. When it returns false,
        // WriteWininit is not reached, so a failed check leaves every file as it was.
        if (!restore::CheckWininit(fixture.services(), windowsDirectory, [this] { ++ended; }))
            return false;
        restore::WriteWininit(fixture.services(), windowsDirectory, items);
        return true;
    }

    ProgramFixture fixture {TestMachine::Content::Template};
    std::string windowsDirectory = "C:\\WINDOWS";
    std::vector<int> items; // the Windows-directory items to put back, in any order
    // How often the end callback ran: 1 after a failed check, 0 otherwise.
    int ended = 0;
};

// --- what the file holds afterwards --------------------------------------

struct ContentCase {
    const char* name;
    std::vector<int> checked;
    std::optional<std::string> existing;      // Wininit.ini before; none when missing
    std::optional<std::string> leftover;      // Wininit.in1 before
    std::string expected;                     // Wininit.ini after
    std::optional<std::string> leftoverAfter; // Wininit.in1 after; gone when none
};

// Entries come in one order, system.ini, protocol.ini, control.ini, user.dat, system.dat, Win.ini,
// whatever order the items are checked in, as the {9, 3, 7, 5, 8, 6} case shows. They go right
// after every line holding [rename] in any letter case, even a comment line, and before the lines
// already there. A line reading [renamed does not count, and a file with no such line gets the
// section at its end.
const ContentCase kContentCases[] = {
    {"NewFileWithSystemIniAndWinIni",
     {7, 9},
     std::nullopt,
     std::nullopt,
     "[rename]\r\n" + std::string(kSystemIni) + kWinIni,
     std::nullopt},
    {"NewFileWithNoneOfTheSixChecked", kOtherItems, std::nullopt, std::nullopt, "[rename]\r\n", std::nullopt},
    {"NewFileWithAllSixInTheirOrder",
     {3, 5, 6, 7, 8, 9},
     std::nullopt,
     std::nullopt,
     "[rename]\r\n" + std::string(kSystemIni) + kProtocolIni + kControlIni + kUserDat + kSystemDat + kWinIni,
     std::nullopt},
    {"EntriesFollowTheSectionAndComeBeforeItsLines",
     {7, 9},
     "[Rename]\r\nNUL=C:\\WINDOWS\\TEMP\\X.TMP\r\n",
     std::nullopt,
     "[Rename]\r\n" + std::string(kSystemIni) + kWinIni + "NUL=C:\\WINDOWS\\TEMP\\X.TMP\r\n",
     std::nullopt},
    {"SectionNamedInAnyCaseAnywhereInTheLine",
     {8},
     "[boot]\r\n ; [RENAME] below\r\n",
     std::nullopt,
     "[boot]\r\n ; [RENAME] below\r\n" + std::string(kUserDat),
     std::nullopt},
    {"WithoutASectionTheSectionIsAddedAtTheEnd",
     {9, 3, 7, 5, 8, 6},
     "[boot]\r\nrename=NUL\r\n[renamed\r\n",
     std::nullopt,
     "[boot]\r\nrename=NUL\r\n[renamed\r\n[rename]\r\n" + std::string(kSystemIni) + kProtocolIni + kControlIni
         + kUserDat + kSystemDat + kWinIni,
     std::nullopt},
    {"OnlyCombineVxDsLinesKeepTheirsAndGetTheSection",
     {7},
     "[CombineVxDs]\r\nC:\\WINDOWS\\SYSTEM\\VMM32.VXD=C:\\WINDOWS\\SYSTEM\\VMM32\\IOS.VXD\r\n",
     std::nullopt,
     "[CombineVxDs]\r\nC:\\WINDOWS\\SYSTEM\\VMM32.VXD=C:\\WINDOWS\\SYSTEM\\VMM32\\IOS.VXD\r\n[rename]\r\n"
         + std::string(kSystemIni),
     std::nullopt},
    {"TwoSectionsGetTheEntriesEach",
     {5},
     "[rename]\r\nNUL=C:\\A.TMP\r\n[RENAME]\r\n",
     std::nullopt,
     "[rename]\r\n" + std::string(kProtocolIni) + "NUL=C:\\A.TMP\r\n[RENAME]\r\n" + kProtocolIni,
     std::nullopt},
    {"AnEmptyFileGetsTheSection",
     {3, 5, 6, 7, 8, 9},
     "",
     std::nullopt,
     "[rename]\r\n" + std::string(kSystemIni) + kProtocolIni + kControlIni + kUserDat + kSystemDat + kWinIni,
     std::nullopt},
    {"LinesComeBackAsTheyWere",
     {6},
     "[rename]\r\n  NUL=C:\\A.TMP , B \r\n,\r\n\r\n \t\r\nC:\\M\xdcLLER.TXT=C:\\temp\\m\xfcller.txt  \r\n",
     std::nullopt,
     "[rename]\r\n" + std::string(kSystemDat)
         + "  NUL=C:\\A.TMP , B \r\n,\r\n\r\n \t\r\nC:\\M\xdcLLER.TXT=C:\\temp\\m\xfcller.txt  \r\n",
     std::nullopt},
    {"ALastLineWithoutItsEndGetsOne",
     {9},
     "[rename]\r\nNUL=C:\\A.TMP",
     std::nullopt,
     "[rename]\r\n" + std::string(kWinIni) + "NUL=C:\\A.TMP\r\n",
     std::nullopt},
    {"LineFeedsAndCarriageReturnsEndLinesToo",
     {9},
     "[rename]\nNUL=C:\\A.TMP\rNUL=C:\\B.TMP\n",
     std::nullopt,
     "[rename]\r\n" + std::string(kWinIni) + "NUL=C:\\A.TMP\r\nNUL=C:\\B.TMP\r\n",
     std::nullopt},
    {"ALeftoverWorkFileComesFirst",
     {9},
     "[rename]\r\nNUL=C:\\X.TMP\r\n",
     "[rename]\r\nNUL=C:\\OLD.TMP\r\n",
     "[rename]\r\nNUL=C:\\OLD.TMP\r\n[rename]\r\n" + std::string(kWinIni) + "NUL=C:\\X.TMP\r\n",
     std::nullopt},
    {"ALeftoverWorkFileStaysBesideANewFile",
     {9},
     std::nullopt,
     "[rename]\r\nNUL=C:\\OLD.TMP\r\n",
     "[rename]\r\n" + std::string(kWinIni),
     "[rename]\r\nNUL=C:\\OLD.TMP\r\n"},
};

class WininitContent : public Wininit, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(WininitContent, HoldsTheEntriesOfTheCheckedItems)
{
    const ContentCase& c = GetParam();
    check(c.checked);
    if (c.existing)
        writeBytes(ini(), *c.existing);
    if (c.leftover)
        writeBytes(workFile(), *c.leftover);

    EXPECT_TRUE(write());

    // Lone LF or CR ends become CRLF, and a last line without an end gets one. Everything else in
    // a line, including blanks, tabs and bytes above 127, comes back unchanged.
    EXPECT_EQ(readBytes(ini()), c.expected);
    if (c.leftoverAfter)
        EXPECT_EQ(readBytes(workFile()), *c.leftoverAfter);
    else
        EXPECT_FALSE(fs::exists(workFile()));
    // A successful write shows no message box and never calls the end callback.
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_EQ(ended, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, WininitContent, ::testing::ValuesIn(kContentCases), CaseName {});

TEST_F(Wininit, UsesTheWindowsDirectoryItIsGiven)
{
    // As for a configuration saved on a machine with C:\WIN95.
    fixture.machine().put("WIN95/WININIT.EXE", "MZ");
    // The Windows directory comes from the caller, not the machine: with C:\WIN95 the entries name
    // C:\WIN95, and only C:\WIN95\Wininit.ini is written.
    windowsDirectory = "C:\\WIN95";
    check({7, 9});
    // A Wininit.ini in C:\WINDOWS that must stay as it is.
    writeBytes(windows() / "Wininit.ini", "[rename]\r\n");

    ASSERT_TRUE(write());

    EXPECT_EQ(readBytes(fixture.machine().driveC() / "WIN95" / "Wininit.ini"),
              "[rename]\r\nC:\\WIN95\\system.ini=C:\\temp\\vantrel\\system.ini\r\n"
              "C:\\WIN95\\Win.ini=C:\\temp\\vantrel\\Win.ini\r\n");
    EXPECT_EQ(readBytes(windows() / "Wininit.ini"), "[rename]\r\n") << "the other Windows directory is left alone";
}

TEST_F(Wininit, AnExistingFileOfAnotherLetterCaseIsTheOneUpdated)
{
    // Only an upper-case WININIT.INI exists, and the write must update it rather than add a
    // Wininit.ini beside it.
    writeBytes(windows() / "WININIT.INI", "[RENAME]\r\n");
    check({7});
    ASSERT_TRUE(write());
    // One file of that name, not an old and a new one side by side.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(windows())) {
        std::string name = entry.path().filename().string();
        // Lower-cased so that two files differing only in letter case would show up as a repeated
        // name.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name.starts_with("wininit."))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"wininit.exe", "wininit.ini"}));
    // Read through hostPath in another spelling, which has to reach that same one file.
    EXPECT_EQ(readBytes(fixture.services().files.hostPath("C:\\WINDOWS\\Wininit.ini")),
              "[RENAME]\r\n" + std::string(kSystemIni));
}

// --- Wininit.exe ---------------------------------------------------------

struct FoundCase {
    const char* name;
    const char* file;
    unsigned attributes;
};

class WininitProgramFound : public Wininit, public ::testing::WithParamInterface<FoundCase> {};

// Wininit.exe is found in any letter case and whatever its attributes, hidden, system and
// read-only included.
TEST_P(WininitProgramFound, LetsTheEntriesBeWritten)
{
    // Removes the constructor's copy, so only the spelling under test exists.
    fs::remove(windows() / "Wininit.exe");
    const fs::path program = fixture.machine().put(std::string("WINDOWS/") + GetParam().file, "MZ");
    platform::writeHostAttributes(program, GetParam().attributes);
    check({7});

    EXPECT_TRUE(write());
    EXPECT_EQ(readBytes(ini()), "[rename]\r\n" + std::string(kSystemIni));
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_EQ(ended, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, WininitProgramFound,
                         ::testing::Values(FoundCase {"UpperCase", "WININIT.EXE", platform::attributes::Normal},
                                           FoundCase {"LowerCase", "wininit.exe", platform::attributes::Archive},
                                           FoundCase {"HiddenSystemReadOnly", "Wininit.exe",
                                                      platform::attributes::Hidden | platform::attributes::System
                                                          | platform::attributes::ReadOnly}),
                         CaseName {});

// The one box a missing Wininit.exe must raise, with an OK button, the critical icon and the title
// Warning; its text is compared exactly.
const MessageBoxRequest kMissingProgram {"File 'Wininit.exe' not found\r\rIgnore ?", MessageButtons::Ok,
                                         MessageIcon::Critical, DefaultButton::First, "Warning"};

struct MissingCase {
    const char* name;
    // Given the Windows folder and a folder outside the machine; sets the
    // Windows directory the restore goes by.
    std::function<void(std::string& windowsDirectory, const fs::path& windows, const fs::path& outside)> setUp;
};

// Each case leaves no Wininit.exe that the check may accept. The cases are: none at all, a folder
// of that name, one only in a directory other than the one given, a directory that does not exist,
// a host folder, a drive the machine lacks, and a link from drive C to a folder outside the
// machine.
const MissingCase kMissingCases[] = {
    {"NotInTheWindowsDirectory",
     [](std::string&, const fs::path& w, const fs::path&) { fs::remove(w / "Wininit.exe"); }},
    {"AFolderOfThatName",
     [](std::string&, const fs::path& w, const fs::path&) {
         fs::remove(w / "Wininit.exe");
         fs::create_directory(w / "Wininit.exe");
     }},
    {"OnlyInAnotherWindowsDirectory",
     [](std::string& directory, const fs::path& w, const fs::path&) {
         // C:\WINDOWS still holds Wininit.exe, so this case shows the check looks only in the
         // directory it is given.
         fs::create_directory(w.parent_path() / "WIN95");
         directory = "C:\\WIN95";
     }},
    {"TheWindowsDirectoryIsGone",
     [](std::string& directory, const fs::path&, const fs::path&) { directory = "C:\\GONE"; }},
    // Paths read from a manifest: a host folder that holds a Wininit.exe is
    // still no Windows directory of the machine.
    {"AHostFolder",
     [](std::string& directory, const fs::path&, const fs::path& outside) {
         writeBytes(outside / "Wininit.exe", "MZ");
         directory = outside.string();
     }},
    {"ADriveTheMachineLacks",
     [](std::string& directory, const fs::path&, const fs::path&) { directory = "Q:\\WINDOWS"; }},
    {"ALinkOffTheDrive",
     [](std::string& directory, const fs::path& w, const fs::path& outside) {
         writeBytes(outside / "Wininit.exe", "MZ");
         // The link lies on drive C, yet its target is outside the machine, so the Wininit.exe
         // reached through it does not count.
         fs::create_directory_symlink(outside, w.parent_path() / "LINKWIN");
         directory = "C:\\LINKWIN";
     }},
};

class WininitProgramMissing : public Wininit, public ::testing::WithParamInterface<MissingCase> {
protected:
    // Every path below drive C, sorted, so comparing before and after shows any file or folder
    // made or removed.
    std::vector<fs::path> driveEntries()
    {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::recursive_directory_iterator(fixture.machine().driveC()))
            entries.push_back(entry.path());
        std::sort(entries.begin(), entries.end());
        return entries;
    }
};

TEST_P(WininitProgramMissing, EndsTheProgramWithoutWritingAnything)
{
    // All six items are checked and Wininit.ini already exists, so any entry written would show.
    check({3, 5, 6, 7, 8, 9});
    writeBytes(ini(), "[rename]\r\nNUL=C:\\X.TMP\r\n");
    // A host folder outside the machine, used by the AHostFolder and ALinkOffTheDrive cases.
    const TempDir outside;
    GetParam().setUp(windowsDirectory, windows(), outside.path());
    // Taken after the set-up, so only what write() changes counts.
    const std::vector<fs::path> before = driveEntries();

    EXPECT_FALSE(write());

    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {kMissingProgram});
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(readBytes(ini()), "[rename]\r\nNUL=C:\\X.TMP\r\n");
    EXPECT_EQ(driveEntries(), before) << "something was made";
    std::vector<fs::path> outsideEntries;
    for (const auto& entry : fs::directory_iterator(outside.path()))
        outsideEntries.push_back(entry.path().filename());
    // The outside folder may hold only the Wininit.exe its case put there; nothing may be written
    // beside it.
    EXPECT_TRUE(outsideEntries.empty() || outsideEntries == std::vector<fs::path> {"Wininit.exe"});
}

INSTANTIATE_TEST_SUITE_P(Table, WininitProgramMissing, ::testing::ValuesIn(kMissingCases), CaseName {});

// --- a step that fails ---------------------------------------------------

struct FailureCase {
    const char* name;
    std::function<void(Wininit&)> setUp;
    // The error number errorOf is expected to report; the read-only left-over case expects 0
    // together with a complete write.
    int error;
    std::string iniAfter;
    std::optional<std::string> workFileAfter; // none: no file of that name
};

constexpr const char* kExisting = "[rename]\r\nNUL=C:\\X.TMP\r\n";

const FailureCase kFailureCases[] = {
    // A file that may not be replaced is left as it is, with nothing half
    // written beside it.
    {"ReadOnlyWininitIni",
     [](Wininit& t) {
         writeBytes(t.ini(), kExisting);
         // A read-only Wininit.ini ends with error 75, keeps its bytes and leaves no work file.
         t.fixture.services().files.setAttributes("C:\\WINDOWS\\Wininit.ini", platform::attributes::ReadOnly);
     },
     75, kExisting, std::nullopt},
    {"FolderNamedWininitIn1",
     [](Wininit& t) {
         writeBytes(t.ini(), kExisting);
         // A folder where the work file would go also gives 75 and leaves Wininit.ini unchanged.
         // The folder itself stays, which is why the check below asks only that no regular file be
         // there.
         fs::create_directory(t.workFile());
     },
     75, kExisting, std::nullopt},
    // A work file left over is only read: read-only, it still comes first
    // and goes.
    {"ReadOnlyLeftoverWininitIn1",
     [](Wininit& t) {
         writeBytes(t.ini(), kExisting);
         writeBytes(t.workFile(), "[rename]\r\n");
         // Read-only does not stop the left-over work file from being read and removed. Its
         // [rename] line comes first, then Wininit.ini's own section with the system.ini entry.
         t.fixture.services().files.setAttributes("C:\\WINDOWS\\Wininit.in1", platform::attributes::ReadOnly);
     },
     0, "[rename]\r\n[rename]\r\n" + std::string(kSystemIni) + "NUL=C:\\X.TMP\r\n", std::nullopt},
};

class WininitFailure : public Wininit, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WininitFailure, EndsWithItsErrorAndLeavesTheFilesAsFarAsItGot)
{
    check({7});
    GetParam().setUp(*this);

    // The result of write() is ignored; only the error number errorOf reports is checked.
    EXPECT_EQ(errorOf([this] { write(); }), GetParam().error);

    EXPECT_EQ(readBytes(ini()), GetParam().iniAfter);
    if (GetParam().workFileAfter)
        EXPECT_EQ(readBytes(workFile()), *GetParam().workFileAfter);
    else
        EXPECT_FALSE(fs::is_regular_file(workFile()));
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_EQ(ended, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, WininitFailure, ::testing::ValuesIn(kFailureCases), CaseName {});

} // namespace
} // namespace vantrel::testing
