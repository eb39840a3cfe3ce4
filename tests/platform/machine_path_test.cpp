#include "platform/dos_error.h"
#include "platform/machine.h"
#include "support/test_machine.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::TempDir;
using vantrel::testing::TestMachine;

namespace {

class MachinePaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mixed-case names give the case-insensitive lookups real entries to find.
        m.put("WINDOWS/win.ini");
        m.put("WINDOWS/Favorites/Links/Best of the Web.url");
        m.put("Program Files/Netscape/Navigator/bookmark.htm");
        m.put("AUTOEXEC.BAT");
    }

    // The resolved path below drive C:, or the host path when it lies outside.
    std::string underC(std::string_view dosPath)
    {
        const fs::path resolved = m.machine().resolve(dosPath);
        const fs::path drive = m.root() / "dosdevices" / "c:";
        // lexically_relative gives an empty path when no relative form exists, and one starting
        // with ".." when the result lies outside the drive; both send back the host path. The
        // drive itself gives ".", which becomes "" so that "C:" and "C:\\" both compare to the
        // empty string.
        const auto relative = resolved.lexically_relative(drive);
        if (relative.empty() || *relative.begin() == "..")
            return resolved.string();
        return relative == "." ? std::string() : relative.generic_string();
    }

    TestMachine m;
};

struct PathCase {
    const char* dos;
    const char* expected; // below drive C:
};

class DosPathResolution : public MachinePaths, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DosPathResolution, ResolvesBelowTheDrive)
{
    EXPECT_EQ(underC(GetParam().dos), GetParam().expected) << GetParam().dos;
}

// Each path that exists comes back in its on-disk case, and a trailing separator is dropped, as
// "C:\\temp\\vantrel\\" shows.
INSTANTIATE_TEST_SUITE_P(
    Table, DosPathResolution,
    ::testing::Values(
        PathCase {"C:\\WINDOWS\\win.ini", "WINDOWS/win.ini"},
        PathCase {"c:\\windows\\WIN.INI", "WINDOWS/win.ini"}, // letter case
        PathCase {"c:/windows/win.ini", "WINDOWS/win.ini"},   // forward slashes
        PathCase {"C:\\WINDOWS/Favorites\\links/BEST OF THE WEB.URL", "WINDOWS/Favorites/Links/Best of the Web.url"},
        PathCase {"C:\\..\\..\\WINDOWS", "WINDOWS"},                     // .. clamped at the root
        PathCase {"C:\\WINDOWS\\..\\..\\..\\etc\\passwd", "etc/passwd"}, // stays on its drive
        PathCase {"C:\\WINDOWS\\.\\.\\win.ini", "WINDOWS/win.ini"},
        PathCase {"C:\\\\WINDOWS\\\\win.ini", "WINDOWS/win.ini"},                            // doubled separators
        PathCase {"C:\\windows\\NewFolder\\New File.txt", "WINDOWS/NewFolder/New File.txt"}, // missing keeps its case
        PathCase {"C:\\temp\\vantrel\\", "temp/vantrel"},
        PathCase {"\\autoexec.bat", "AUTOEXEC.BAT"},                    // root of the current drive
        PathCase {"program files\\netscape", "Program Files/Netscape"}, // relative to C:\ at start
        PathCase {"C:", ""}, PathCase {"C:\\", ""}));

TEST_F(MachinePaths, AnExactMatchWinsOverOneInOtherCase)
{
    m.put("Readme.TXT", "upper");
    m.put("readme.txt", "lower");
    // With both spellings on disk, each exact spelling wins over a case-insensitive match.
    EXPECT_EQ(underC("C:\\readme.txt"), "readme.txt");
    EXPECT_EQ(underC("C:\\Readme.TXT"), "Readme.TXT");
    // No exact match: the first in byte order, so the answer never changes.
    EXPECT_EQ(underC("C:\\README.TXT"), "Readme.TXT");
}

TEST_F(MachinePaths, AnAbsoluteHostPathIsTakenAsItIs)
{
    // A backslash after a host prefix becomes a separator, and ".." is folded lexically.
    EXPECT_EQ(m.machine().resolve("/opt/vantrel/bin/../vantrel"), fs::path("/opt/vantrel/vantrel"));
    EXPECT_EQ(m.machine().resolve("/opt/vantrel/bin\\Config1.vtz"), fs::path("/opt/vantrel/bin/Config1.vtz"))
        << "a DOS name joined to a program folder outside the machine";
}

TEST_F(MachinePaths, AMissingDriveIsDeviceUnavailable)
{
    try {
        m.machine().resolve("Q:\\data\\file.txt");
        FAIL() << "resolved a path on a drive that does not exist";
    } catch (const DosError& e) {
        EXPECT_EQ(e.number(), 68);
    }
}

TEST_F(MachinePaths, ANameNoDosPathCanHoldIsABadFileName)
{
    // Each of these characters must be refused with number 64, including a colon past the drive
    // prefix and a tab.
    for (const char* bad : {"C:\\a<b", "C:\\a>b", "C:\\a|b", "C:\\a\"b", "C:\\dir\\a:b", "C:\\a\tb"}) {
        try {
            m.machine().resolve(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const DosError& e) {
            EXPECT_EQ(e.number(), 64) << bad;
        }
    }
}

TEST_F(MachinePaths, NoDosPathLeavesItsDrive)
{
    // weakly_canonical follows the c: link, so results are compared against the real drive_c
    // folder; every input must land at or below it.
    const fs::path drive = fs::weakly_canonical(m.root() / "drive_c");
    for (const char* nasty :
         {"C:\\..", "C:\\..\\..\\..\\..", "..\\..\\..", "C:..\\..\\hklm.reg", "\\..\\dosdevices",
          "C:\\WINDOWS\\..\\..\\..\\..\\..\\..\\..\\tmp", "C:/../../../root", "..", "C:\\.\\..\\.\\.."}) {
        const fs::path resolved = fs::weakly_canonical(m.machine().resolve(nasty));
        const auto relative = resolved.lexically_relative(drive);
        EXPECT_FALSE(relative.empty() || *relative.begin() == "..") << nasty << " -> " << resolved;
    }
}

TEST_F(MachinePaths, ADriveMayBeALinkToAnotherFolder)
{
    TempDir elsewhere;
    vantrel::testing::writeBytes(elsewhere.path() / "Images" / "disk1.img", "image");
    m.addDrive('d', elsewhere.path());
    EXPECT_TRUE(m.machine().hasDrive('D'));
    // The lower-case drive letter and the mixed-case names still match, and the result runs
    // through the dosdevices/d: link with the on-disk case.
    const fs::path resolved = m.machine().resolve("d:\\images\\DISK1.IMG");
    EXPECT_EQ(resolved, m.root() / "dosdevices" / "d:" / "Images" / "disk1.img");
    EXPECT_EQ(vantrel::testing::readBytes(resolved), "image");
    // drives() lists lower-case letters, although hasDrive took an upper-case one.
    EXPECT_EQ(m.machine().drives(), (std::vector<char> {'c', 'd'}));
}

TEST_F(MachinePaths, ANonAsciiNameRoundTrips)
{
    m.put("My Documents/Brief an M\u00fcller.txt");
    // Case folding reaches beyond ASCII, pairing the upper-case umlaut with the lower-case one.
    EXPECT_EQ(underC("C:\\MY DOCUMENTS\\BRIEF AN M\u00dcLLER.TXT"), "My Documents/Brief an M\u00fcller.txt");
    EXPECT_EQ(m.machine().toDosPath(m.driveC() / "My Documents" / "Brief an M\u00fcller.txt"),
              "C:\\My Documents\\Brief an M\u00fcller.txt");
}

TEST_F(MachinePaths, HostPathsMapBackToDosPaths)
{
    EXPECT_EQ(m.machine().toDosPath(m.driveC() / "WINDOWS" / "win.ini"), "C:\\WINDOWS\\win.ini");
    EXPECT_EQ(m.machine().toDosPath(m.driveC()), "C:\\");
    // A path outside every drive comes back unchanged.
    EXPECT_EQ(m.machine().toDosPath("/usr/bin"), "/usr/bin");
}

} // namespace
