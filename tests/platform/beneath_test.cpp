/*
 * Exercises the descriptor-based calls that keep file access beneath a drive folder. Opening under
 * the drive's root descriptor must refuse every path that leads into the sibling host folder,
 * whether by climbing with "..", by an absolute or relative symlink, by a folder link or by a
 * /proc magic link, while a link that stays on the drive still resolves. openEntry refuses any
 * link and any name that is not one plain component. A FIFO and a file larger than the read limit
 * both raise DosError. NewFile leaves nothing behind unless it is committed, and commit replaces a
 * link rather than writing through it. Attributes are set on an open descriptor.
 */
#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "kit/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::readBytes;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

// A drive folder beside a host folder that holds a victim file.
struct DriveAndHost {
    TempDir dir;
    // The drive and the host folder sit side by side, so "../host" from the drive reaches the
    // victim.
    fs::path drive = dir.path() / "drive_c";
    fs::path host = dir.path() / "host";
    fs::path victim = host / "victim.txt";
    // Holds an O_PATH descriptor to the drive folder, which can serve as the base for the *at
    // calls but cannot read the folder itself.
    UniqueFd root;

    DriveAndHost()
    {
        fs::create_directories(drive / "WINDOWS");
        fs::create_directories(host);
        writeBytes(victim, "host secret");
        writeBytes(drive / "WINDOWS" / "WIN.INI", "[windows]");
        root.reset(::open(drive.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
};

struct Escape {
    const char* name;
    void (*plant)(DriveAndHost&);
    // The path, relative to the drive root, that is handed to openBeneath.
    const char* opened;
};

// Every way out of a drive that a machine folder can hold is refused by the
// open itself.
class OpenBeneathEscape : public ::testing::TestWithParam<Escape> {};

TEST_P(OpenBeneathEscape, IsRefusedAndTheHostFileStaysUnread)
{
    DriveAndHost m;
    GetParam().plant(m);
    const int fd = openBeneath(m.root.get(), GetParam().opened, O_RDONLY);
    EXPECT_LT(fd, 0) << GetParam().opened << " was opened";
    if (fd >= 0)
        ::close(fd);
    EXPECT_EQ(readBytes(m.victim), "host secret");
}

// The magic-link case goes through /proc/self/root, which the kernel resolves to the process's
// root rather than as plain text.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenBeneathEscape,
    ::testing::Values(
        Escape {"DotDot", [](DriveAndHost&) {}, "../host/victim.txt"},
        Escape {"DotDotInside", [](DriveAndHost&) {}, "WINDOWS/../../host/victim.txt"},
        Escape {"AbsoluteLink", [](DriveAndHost& m) { fs::create_symlink(m.victim, m.drive / "AUTOEXEC.BAT"); },
                "AUTOEXEC.BAT"},
        Escape {"RelativeLinkUp",
                [](DriveAndHost& m) { fs::create_symlink("../host/victim.txt", m.drive / "AUTOEXEC.BAT"); },
                "AUTOEXEC.BAT"},
        Escape {"FolderLink", [](DriveAndHost& m) { fs::create_directory_symlink(m.host, m.drive / "temp"); },
                "temp/victim.txt"},
        Escape {"MagicLink",
                [](DriveAndHost& m) { fs::create_symlink("/proc/self/root" + m.victim.string(), m.drive / "x"); },
                "x"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(OpenBeneath, FollowsALinkThatStaysOnTheDrive)
{
    DriveAndHost m;
    // The link's target is relative and lies on the drive, so it is followed and WIN.INI's
    // contents come back.
    fs::create_symlink("WINDOWS/WIN.INI", m.drive / "win.lnk");
    UniqueFd fd(openBeneath(m.root.get(), "win.lnk", O_RDONLY));
    ASSERT_TRUE(fd);
    // 100 is the read limit; WIN.INI's 9 bytes fit within it.
    EXPECT_EQ(readWhole(fd.get(), 100, "win.lnk"), "[windows]");
}

TEST(OpenEntry, NeverFollowsALinkInTheNamedPlace)
{
    DriveAndHost m;
    fs::create_symlink("WINDOWS/WIN.INI", m.drive / "Restore.ini");
    // Even a link whose target stays on the drive is refused, with ELOOP.
    EXPECT_LT(openEntry(m.root.get(), "Restore.ini", O_RDONLY), 0);
    EXPECT_EQ(errno, ELOOP);
    for (const char* bad : {"", ".", "..", "a/b"}) {
        EXPECT_LT(openEntry(m.root.get(), bad, O_RDONLY), 0) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
    }
}

TEST(PlainFileForReading, AFifoIsRefusedAtOnceAndABigFileIsDamage)
{
    DriveAndHost m;
    // Opening a FIFO for reading would ordinarily wait for a writer; here it is refused with
    // PathFileAccessError instead.
    ASSERT_EQ(::mkfifo((m.drive / "AUTOEXEC.BAT").c_str(), 0644), 0);
    try {
        openPlainFileForReading(m.root.get(), "AUTOEXEC.BAT", "C:\\AUTOEXEC.BAT");
        FAIL() << "a FIFO was opened as a file";
    } catch (const DosError& error) {
        EXPECT_EQ(error.number(), dos_errors::PathFileAccessError);
    }
    // Against a 4096-byte limit, the 5000-byte file still opens, and only readWhole throws, so the
    // size is checked when reading.
    writeBytes(m.drive / "big.ini", std::string(5000, 'x'));
    auto fd = openPlainFileForReading(m.root.get(), "big.ini", "C:\\big.ini");
    EXPECT_THROW(readWhole(fd.get(), 4096, "C:\\big.ini"), DosError);
}

TEST(NewFile, ReplacesALinkInItsPlaceInsteadOfWritingThroughIt)
{
    DriveAndHost m;
    fs::create_symlink(m.victim, m.drive / "WINDOWS" / "WININIT.INI");
    UniqueFd windows(openBeneath(m.root.get(), "WINDOWS", O_PATH | O_DIRECTORY));
    ASSERT_TRUE(windows);
    {
        NewFile file(windows.get(), "WININIT.INI", "C:\\WINDOWS\\WININIT.INI");
        file.write("[rename]\r\n");
        // After commit, the entry is a plain file with the new bytes, and the victim the link
        // pointed to is unchanged.
        file.commit();
    }
    EXPECT_EQ(readBytes(m.victim), "host secret");
    EXPECT_FALSE(fs::is_symlink(m.drive / "WINDOWS" / "WININIT.INI"));
    EXPECT_EQ(readBytes(m.drive / "WINDOWS" / "WININIT.INI"), "[rename]\r\n");
}

TEST(NewFile, LeavesNothingBehindWhenNotCommittedAndCommitNewKeepsAnExistingEntry)
{
    DriveAndHost m;
    UniqueFd windows(openBeneath(m.root.get(), "WINDOWS", O_PATH | O_DIRECTORY));
    {
        // Dropped without a commit: WIN.INI must keep its old content.
        NewFile file(windows.get(), "WIN.INI", "C:\\WINDOWS\\WIN.INI");
        file.write("half");
    }
    {
        NewFile file(windows.get(), "WIN.INI", "C:\\WINDOWS\\WIN.INI");
        file.write("new");
        try {
            file.commitNew();
            FAIL() << "an existing entry was replaced";
        } catch (const DosError& error) {
            EXPECT_EQ(error.number(), dos_errors::FileAlreadyExists);
        }
    }
    // Only WIN.INI is listed, so neither uncommitted write left an extra entry in the folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m.drive / "WINDOWS"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> {"WIN.INI"});
    EXPECT_EQ(readBytes(m.drive / "WINDOWS" / "WIN.INI"), "[windows]");
}

TEST(DescriptorAttributes, SetOnTheOpenFileAndReadOnlyLast)
{
    DriveAndHost m;
    // An O_PATH descriptor: the attributes are changed on the open file, not looked up again by
    // path.
    UniqueFd fd(openBeneath(m.root.get(), "WINDOWS/WIN.INI", O_PATH));
    ASSERT_TRUE(fd);
    const unsigned all = attributes::ReadOnly | attributes::Hidden | attributes::System;
    writeDescriptorAttributes(fd.get(), all, "C:\\WINDOWS\\WIN.INI");
    EXPECT_EQ(readDescriptorAttributes(fd.get(), "WIN.INI", "C:\\WINDOWS\\WIN.INI"), all);
    // A read-only file still takes a change of its other bits.
    writeDescriptorAttributes(fd.get(), attributes::ReadOnly | attributes::Archive, "C:\\WINDOWS\\WIN.INI");
    EXPECT_EQ(readHostAttributes(m.drive / "WINDOWS" / "WIN.INI"), attributes::ReadOnly | attributes::Archive);
}

TEST(DescriptorAttributes, ALinkTakesNoneAndItsTargetKeepsItsOwn)
{
    DriveAndHost m;
    ::chmod(m.victim.c_str(), 0444);
    fs::create_symlink(m.victim, m.drive / "MSDOS.SYS");
    UniqueFd root(::open(m.drive.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // With O_PATH, openEntry hands back a descriptor for the link itself instead of failing with
    // ELOOP as it does for O_RDONLY.
    UniqueFd link(openEntry(root.get(), "MSDOS.SYS", O_PATH));
    ASSERT_TRUE(link);
    EXPECT_THROW(writeDescriptorAttributes(link.get(), attributes::Normal, "C:\\MSDOS.SYS"), DosError);
    struct stat st {};
    ASSERT_EQ(::stat(m.victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

} // namespace
