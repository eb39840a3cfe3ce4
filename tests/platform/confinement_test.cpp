/*
 * Tests the two checks that decide whether a DOS path belongs to the test machine. isDrivePath
 * accepts only a drive letter, a colon and a separator on a drive the machine has, with either
 * slash and in any case, and stops ".." climbs at the drive root. staysOnItsDrive also follows
 * symlinks on the host and refuses a path whose existing part leads out of the drive folder. A
 * drive that is itself a link to another host folder is taken as it stands.
 */
#include "platform/confinement.h"
#include "platform/machine.h"
#include "support/test_machine.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::TempDir;
using vantrel::testing::TestMachine;

namespace {

// A path and whether it must count as a full path on the machine.
struct DrivePathCase {
    const char* path;
    bool onTheMachine;
};

class DrivePaths : public ::testing::TestWithParam<DrivePathCase> {
protected:
    TestMachine m;
};

TEST_P(DrivePaths, OnlyFullPathsOnExistingDrives)
{
    // Only WINDOWS/win.ini exists, yet "C:\Not There\yet.txt" still counts, so the path need not
    // exist.
    m.put("WINDOWS/win.ini");
    EXPECT_EQ(isDrivePath(m.machine(), GetParam().path), GetParam().onTheMachine) << GetParam().path;
}

// A relative path, a root-relative path, a drive-relative path, a bare "C:", a UNC path, host
// paths and a name with a tab all fail, and D: fails because only C: exists.
INSTANTIATE_TEST_SUITE_P(
    Table, DrivePaths,
    ::testing::Values(DrivePathCase {"C:\\WINDOWS", true}, DrivePathCase {"c:/windows/win.ini", true},
                      DrivePathCase {"C:\\", true}, DrivePathCase {"C:\\Not There\\yet.txt", true},
                      DrivePathCase {"C:\\..\\..\\etc", true}, // climbs stop at the drive root
                      DrivePathCase {"/", false}, DrivePathCase {"/home/user/.ssh/authorized_keys", false},
                      DrivePathCase {"//server/share", false}, DrivePathCase {"\\autoexec.bat", false},
                      DrivePathCase {"WINDOWS\\win.ini", false}, DrivePathCase {"C:", false},
                      DrivePathCase {"C:WINDOWS", false}, DrivePathCase {"D:\\data", false}, // no drive D:
                      DrivePathCase {"1:\\x", false}, DrivePathCase {"C:\\a\tb", false}, DrivePathCase {"", false},
                      DrivePathCase {"None", false}));

TEST(StaysOnItsDrive, LinksLeadingOutOfTheDriveAreRefused)
{
    TestMachine m;
    TempDir outside;
    m.put("WINDOWS/win.ini");
    fs::create_directories(m.driveC() / "temp");
    // temp\vantrel and elsewhere lead out of the drive, while win leads back into it.
    fs::create_symlink(outside.path(), m.driveC() / "temp" / "vantrel");
    fs::create_symlink(outside.path(), m.driveC() / "elsewhere");
    fs::create_symlink(m.driveC() / "WINDOWS", m.driveC() / "win");

    EXPECT_TRUE(staysOnItsDrive(m.machine(), "C:\\WINDOWS\\win.ini"));
    EXPECT_TRUE(staysOnItsDrive(m.machine(), "C:\\win\\win.ini")) << "a link within the drive";
    EXPECT_TRUE(staysOnItsDrive(m.machine(), "C:\\temp\\missing\\folder")) << "nothing there yet";
    EXPECT_FALSE(staysOnItsDrive(m.machine(), "C:\\temp\\vantrel"));
    // On the host the folder is named temp, so this is refused only because drive paths are
    // matched without regard to case.
    EXPECT_FALSE(staysOnItsDrive(m.machine(), "c:\\TEMP\\Vantrel\\win.ini"));
    // A missing tail does not save a path whose existing part already leaves the drive.
    EXPECT_FALSE(staysOnItsDrive(m.machine(), "C:\\elsewhere\\not\\there"));
    EXPECT_FALSE(staysOnItsDrive(m.machine(), "/tmp"));
}

TEST(StaysOnItsDrive, ADriveThatIsALinkIsTheOwnersChoice)
{
    TestMachine m;
    TempDir disk;
    m.addDrive('d', disk.path());
    fs::create_directories(disk.path() / "DATA");
    EXPECT_TRUE(staysOnItsDrive(m.machine(), "D:\\DATA"));
    // Climbs stop at the root of D:, so this lands at D:\etc and stays on the drive.
    EXPECT_TRUE(staysOnItsDrive(m.machine(), "D:\\DATA\\..\\..\\..\\etc"));
}

} // namespace
