/*
 * Tests how the machine keeps a DOS current directory: one directory per drive plus a current
 * drive, each stored with the names the entries have on disk and mapped to host paths under the
 * machine root's dosdevices folder. Every test starts from a TestMachine whose drive C holds two
 * files and whose drive D holds Data\notes.txt. A failed change must leave the current directory
 * as it was. A host folder outside the machine can act as a drive until a drive letter is chosen
 * again.
 */
#include "platform/dos_error.h"
#include "platform/machine.h"
#include "support/error_number.h"
#include "support/test_machine.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::errorOf;
using vantrel::testing::TestMachine;

namespace {

class CurrentDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.put("progs/vantrel1_0/vantrel.ini", "settings");
        m.put("WINDOWS/win.ini", "win");
        // addDrive gives back the host folder behind D:, so the file is written there directly
        // rather than through a DOS path.
        driveD = m.addDrive('d');
        vantrel::testing::writeBytes(driveD / "Data" / "notes.txt", "notes");
    }
    TestMachine m;
    fs::path driveD;
};

TEST_F(CurrentDirectory, StartsAtTheRootOfC)
{
    EXPECT_EQ(m.machine().currentDirectory(), "C:\\");
    EXPECT_EQ(m.machine().currentHostDirectory(), m.root() / "dosdevices" / "c:");
}

TEST_F(CurrentDirectory, ChDirTakesTheEntriesOwnNames)
{
    m.machine().changeDirectory("c:\\PROGS\\Vantrel1_0");
    // The drive letter comes out upper case, while the folders take the case found on disk, not
    // the case typed.
    EXPECT_EQ(m.machine().currentDirectory(), "C:\\progs\\vantrel1_0");
    EXPECT_EQ(m.machine().resolve("vantrel.ini"),
              m.root() / "dosdevices" / "c:" / "progs" / "vantrel1_0" / "vantrel.ini");
    // Two .. steps climb from C:\progs\vantrel1_0 back to C:\, and WINDOWS\win.ini is then found
    // from there.
    EXPECT_EQ(m.machine().resolve("..\\..\\WINDOWS\\win.ini"), m.root() / "dosdevices" / "c:" / "WINDOWS" / "win.ini");
}

TEST_F(CurrentDirectory, EachDriveKeepsItsOwnDirectory)
{
    m.machine().changeDirectory("C:\\WINDOWS");
    m.machine().changeDirectory("D:\\Data"); // changes D:'s directory, not the drive
    EXPECT_EQ(m.machine().currentDirectory(), "C:\\WINDOWS");
    EXPECT_EQ(m.machine().currentDirectory('d'), "D:\\Data");
    // D: with no backslash after it is relative to D:'s own directory, here Data.
    EXPECT_EQ(m.machine().resolve("D:notes.txt"), m.root() / "dosdevices" / "d:" / "Data" / "notes.txt");

    m.machine().changeDrive("d");
    EXPECT_EQ(m.machine().currentDirectory(), "D:\\Data");
    EXPECT_EQ(m.machine().resolve("notes.txt"), m.root() / "dosdevices" / "d:" / "Data" / "notes.txt");
    EXPECT_EQ(m.machine().resolve("\\Data"), m.root() / "dosdevices" / "d:" / "Data");

    m.machine().changeDrive("C:\\progs"); // the first character names the drive
    // C: keeps the directory it had before D: was chosen, so the path after the letter is not
    // used.
    EXPECT_EQ(m.machine().currentDirectory(), "C:\\WINDOWS");
}

TEST_F(CurrentDirectory, FailuresKeepTheCurrentDirectory)
{
    m.machine().changeDirectory("C:\\WINDOWS");
    // 76 is Path not found: both a missing folder and a plain file fail this way.
    EXPECT_EQ(errorOf([&] { m.machine().changeDirectory("C:\\NoSuchFolder"); }), 76);
    EXPECT_EQ(errorOf([&] { m.machine().changeDirectory("C:\\WINDOWS\\win.ini"); }), 76);
    // 68 is Device unavailable, given for an unknown drive letter and for a name whose first
    // character is not a letter.
    EXPECT_EQ(errorOf([&] { m.machine().changeDirectory("Q:\\"); }), 68);
    EXPECT_EQ(errorOf([&] { m.machine().changeDrive("Q"); }), 68);
    EXPECT_EQ(errorOf([&] { m.machine().changeDrive("1"); }), 68);
    // An empty drive name is expected to give 0 from errorOf rather than a DOS error number.
    EXPECT_EQ(errorOf([&] { m.machine().changeDrive(""); }), 0);
    EXPECT_EQ(m.machine().currentDirectory(), "C:\\WINDOWS");
}

TEST_F(CurrentDirectory, AProgramStartedInAFolderOfADriveWorksThere)
{
    // A host path inside drive C's folder is turned back into its DOS form.
    m.machine().adoptHostDirectory(m.driveC() / "progs" / "vantrel1_0");
    EXPECT_EQ(m.machine().currentDirectory(), "C:\\progs\\vantrel1_0");
    EXPECT_EQ(m.machine().resolve("vantrel.ini"),
              m.root() / "dosdevices" / "c:" / "progs" / "vantrel1_0" / "vantrel.ini");
}

TEST_F(CurrentDirectory, AProgramFolderOutsideTheMachineActsAsADriveOfItsOwn)
{
    vantrel::testing::TempDir outside;
    vantrel::testing::writeBytes(outside.path() / "bin" / "zip.exe", "zip");
    m.machine().changeDirectory((outside.path() / "bin").string());
    m.machine().changeDrive((outside.path() / "bin").string());
    EXPECT_EQ(m.machine().currentDirectory(), (outside.path() / "bin").string());
    EXPECT_EQ(m.machine().resolve("zip.exe"), outside.path() / "bin" / "zip.exe");
    EXPECT_EQ(m.machine().resolve("..\\bin\\zip.exe"), outside.path() / "bin" / "zip.exe");
    // Drive letters still reach the machine.
    EXPECT_EQ(m.machine().resolve("C:\\WINDOWS\\win.ini"), m.root() / "dosdevices" / "c:" / "WINDOWS" / "win.ini");
    // And a drive letter brings the machine back.
    m.machine().changeDrive("C");
    // C:'s directory was never changed in this test, so it is the root.
    EXPECT_EQ(m.machine().currentDirectory(), "C:\\");
}

} // namespace
