/*
 * Tests the hosted file system that carries out DOS file operations on the machine's drive
 * folders: copying, deleting by pattern, making and removing folders, renaming, attributes, and
 * text files in the ANSI code page with CRLF line ends. Paths are given in DOS form in any case
 * and are found by the names on disk. Failures are raised as DOS errors, which the tests read
 * through errorOf, and a failed step must leave the files as they were. Text output reaches the
 * file only on close, and relative names follow the current directory set through the file system.
 */
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "platform/hosted_file_system.h"
#include "support/error_number.h"
#include "support/test_machine.h"

#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::readBytes;
using vantrel::testing::errorOf;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;

namespace {

// Lists the names in a host folder, sorted, so tests can compare whole folder contents, stray work
// files included.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class HostedFiles : public ::testing::Test {
protected:
    FileSystem& files() { return m.files(); }
    TestMachine m;
};

// --- copy --------------------------------------------------------------

TEST_F(HostedFiles, CopyKeepsContentTimeAndAttributes)
{
    const fs::path source = m.put("MSDOS.SYS", "[Paths]\r\nWinDir=C:\\WINDOWS\r\n");
    files().setAttributes("C:\\MSDOS.SYS", attributes::ReadOnly | attributes::Hidden | attributes::System);
    fs::create_directories(m.driveC() / "temp" / "vantrel");
    struct stat before {};
    ASSERT_EQ(::stat(source.c_str(), &before), 0);

    // Source and target are named in lower case though the source is MSDOS.SYS on disk; the copy
    // is made under the name given.
    files().copyFile("C:\\msdos.sys", "C:\\temp\\vantrel\\msdos.sys");

    const fs::path copy = m.driveC() / "temp" / "vantrel" / "msdos.sys";
    EXPECT_EQ(readBytes(copy), "[Paths]\r\nWinDir=C:\\WINDOWS\r\n");
    EXPECT_EQ(files().attributes("C:\\temp\\vantrel\\msdos.sys"),
              attributes::ReadOnly | attributes::Hidden | attributes::System);
    struct stat after {};
    ASSERT_EQ(::stat(copy.c_str(), &after), 0);
    // Both the seconds and the nanoseconds of the modification time must match, so the time is
    // copied exactly, not rounded.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(HostedFiles, CopyReplacesATargetAndLeavesNoWorkFiles)
{
    m.put("autoexec.bat", "new");
    // The old target is longer than the new content, so a copy that wrote over it in place without
    // cutting it short would leave a tail.
    m.put("temp/vantrel/autoexec.bat", "old content that is longer");
    files().copyFile("C:\\autoexec.bat", "C:\\temp\\vantrel\\autoexec.bat");
    EXPECT_EQ(readBytes(m.driveC() / "temp" / "vantrel" / "autoexec.bat"), "new");
    // Only the target name may remain, so any file used while copying must be gone.
    EXPECT_EQ(namesIn(m.driveC() / "temp" / "vantrel"), std::vector<std::string> {"autoexec.bat"});
}

TEST_F(HostedFiles, CopyCopiesALargeFileWhole)
{
    // 5 MiB plus 17 bytes, so the size is not a power of two and a last partial piece must be
    // copied too.
    std::string big(5 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    m.put("big.bin", big);
    files().copyFile("C:\\big.bin", "C:\\copy.bin");
    EXPECT_EQ(readBytes(m.driveC() / "copy.bin"), big);
}

// One failing copy: a name for the test, extra set-up on the machine, DOS source and target paths,
// and the expected error number.
struct CopyFailure {
    const char* name;
    std::function<void(TestMachine&)> setUp;
    const char* source;
    const char* target;
    int number;
};

class CopyFailures : public HostedFiles, public ::testing::WithParamInterface<CopyFailure> {};

TEST_P(CopyFailures, RaiseTheirNumberAndChangeNothing)
{
    const auto& c = GetParam();
    m.put("config.sys", "DOS=HIGH");
    m.put("temp/target.txt", "keep me");
    c.setUp(m);
    // Taken after setUp, so folders a row makes itself already count as there.
    const auto before = namesIn(m.driveC() / "temp");
    EXPECT_EQ(errorOf([&] { files().copyFile(c.source, c.target); }), c.number);
    EXPECT_EQ(readBytes(m.driveC() / "temp" / "target.txt"), "keep me");
    EXPECT_EQ(namesIn(m.driveC() / "temp"), before) << "no work file is left behind";
}

// 53 is File not found, 76 Path not found, 75 Path/File access error and 68 Device unavailable; a
// read-only target and a folder as source or target all give 75.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyFailures,
    ::testing::Values(
        CopyFailure {"MissingSource", [](TestMachine&) {}, "C:\\config.dos", "C:\\temp\\config.dos", 53},
        CopyFailure {"MissingTargetFolder", [](TestMachine&) {}, "C:\\config.sys", "C:\\nowhere\\config.sys", 76},
        CopyFailure {"ReadOnlyTarget",
                     [](TestMachine& m) { m.files().setAttributes("C:\\temp\\target.txt", attributes::ReadOnly); },
                     "C:\\config.sys", "C:\\temp\\target.txt", 75},
        CopyFailure {"SourceIsAFolder", [](TestMachine& m) { fs::create_directories(m.driveC() / "folder"); },
                     "C:\\folder", "C:\\temp\\folder", 75},
        CopyFailure {"TargetIsAFolder", [](TestMachine& m) { fs::create_directories(m.driveC() / "temp" / "sub"); },
                     "C:\\config.sys", "C:\\temp\\sub", 75},
        CopyFailure {"Wildcard", [](TestMachine&) {}, "C:\\*.sys", "C:\\temp\\x", 64},
        CopyFailure {"MissingDrive", [](TestMachine&) {}, "Q:\\config.sys", "C:\\temp\\config.sys", 68}),
    [](const auto& c) { return std::string(c.param.name); });

// --- delete ------------------------------------------------------------

class DeletePattern : public HostedFiles {
protected:
    void SetUp() override
    {
        // Six files in one folder, plus a sub folder; msdos.sys becomes hidden and system and
        // hidden.txt becomes hidden, to test which scopes take them.
        for (const char* name : {"autoexec.bat", "win.ini", "README", "msdos.sys", "hidden.txt", "locked.txt"})
            m.put(std::string("temp/vantrel/") + name, name);
        fs::create_directories(m.driveC() / "temp" / "vantrel" / "sub");
        files().setAttributes("C:\\temp\\vantrel\\msdos.sys", attributes::Hidden | attributes::System);
        files().setAttributes("C:\\temp\\vantrel\\hidden.txt", attributes::Hidden);
    }
    fs::path folder() const { return m.driveC() / "temp" / "vantrel"; }
};

TEST_F(DeletePattern, KillTakesPlainFilesAndLeavesHiddenSystemAndFolders)
{
    files().deleteFiles("C:\\temp\\vantrel\\*.*", DeleteScope::PlainFiles);
    EXPECT_EQ(namesIn(folder()), (std::vector<std::string> {"hidden.txt", "msdos.sys", "sub"}));
}

TEST_F(DeletePattern, KillStopsAtAReadOnlyFile)
{
    files().setAttributes("C:\\temp\\vantrel\\locked.txt", attributes::ReadOnly);
    // A read-only match fails the delete with 75, and the file stays.
    EXPECT_EQ(errorOf([&] { files().deleteFiles("C:\\temp\\vantrel\\locked.*", DeleteScope::PlainFiles); }), 75);
    EXPECT_TRUE(fs::exists(folder() / "locked.txt"));
}

TEST_F(DeletePattern, AllFilesTakesHiddenSystemAndReadOnlyToo)
{
    files().setAttributes("C:\\temp\\vantrel\\locked.txt", attributes::ReadOnly);
    // The pattern is given in upper case and still matches the lower-case folders and files.
    files().deleteFiles("C:\\TEMP\\VANTREL\\*.*", DeleteScope::AllFiles);
    EXPECT_EQ(namesIn(folder()), std::vector<std::string> {"sub"});
}

TEST_F(DeletePattern, APatternTakesOnlyItsMatches)
{
    files().deleteFiles("C:\\temp\\vantrel\\*.ini", DeleteScope::PlainFiles);
    EXPECT_FALSE(fs::exists(folder() / "win.ini"));
    EXPECT_TRUE(fs::exists(folder() / "autoexec.bat"));
}

TEST_F(DeletePattern, OneNamedFileIsDeletedEvenWhenHidden)
{
    // A name without wildcards is deleted even though PlainFiles would leave it out of a pattern
    // match, and its case need not match.
    files().deleteFiles("C:\\temp\\vantrel\\HIDDEN.TXT", DeleteScope::PlainFiles);
    EXPECT_FALSE(fs::exists(folder() / "hidden.txt"));
}

TEST_F(DeletePattern, NothingToDeleteIsAnError)
{
    // No match in an existing folder gives 53, File not found, even where the name is a folder
    // such as sub; a missing folder gives 76, Path not found, with or without wildcards.
    EXPECT_EQ(errorOf([&] { files().deleteFiles("C:\\temp\\vantrel\\*.dat"); }), 53);
    EXPECT_EQ(errorOf([&] { files().deleteFiles("C:\\temp\\vantrel\\missing.txt"); }), 53);
    EXPECT_EQ(errorOf([&] { files().deleteFiles("C:\\temp\\vantrel\\sub"); }), 53);
    EXPECT_EQ(errorOf([&] { files().deleteFiles("C:\\temp\\nowhere\\*.*"); }), 76);
    EXPECT_EQ(errorOf([&] { files().deleteFiles("C:\\temp\\nowhere\\file.txt"); }), 76);
}

// --- folders, rename, existence ----------------------------------------

TEST_F(HostedFiles, FoldersAreMadeAndRemovedAsMkDirAndRmDirDo)
{
    files().makeDirectory("C:\\Temp");
    files().makeDirectory("c:\\temp\\vantrel");
    EXPECT_TRUE(files().isDirectory("C:\\TEMP\\VANTREL"));
    // Making a folder that already exists gives 75, and making one whose parent is missing gives
    // 76.
    EXPECT_EQ(errorOf([&] { files().makeDirectory("C:\\temp\\vantrel"); }), 75);
    EXPECT_EQ(errorOf([&] { files().makeDirectory("C:\\nowhere\\deeper"); }), 76);

    m.put("temp/vantrel/leftover.txt");
    // A folder that still holds a file cannot be removed, giving 75.
    EXPECT_EQ(errorOf([&] { files().removeDirectory("C:\\temp\\vantrel"); }), 75);
    fs::remove(m.driveC() / "temp" / "vantrel" / "leftover.txt");
    files().removeDirectory("C:\\temp\\vantrel");
    EXPECT_FALSE(files().exists("C:\\temp\\vantrel"));
    EXPECT_EQ(errorOf([&] { files().removeDirectory("C:\\temp\\vantrel"); }), 76);
}

TEST_F(HostedFiles, ExistsSeesFilesAndFolders)
{
    // Temp is made as a file, so it exists but is not a folder.
    m.put("Temp");
    EXPECT_TRUE(files().exists("C:\\temp"));
    EXPECT_FALSE(files().isDirectory("C:\\temp"));
    // A path that goes through a file, as if it were a folder, is reported as not existing rather
    // than failing.
    EXPECT_FALSE(files().exists("C:\\temp\\vantrel"));
    EXPECT_TRUE(files().isDirectory("C:\\"));
}

TEST_F(HostedFiles, RenameNeverReplaces)
{
    m.put("WINDOWS/Wininit.in1", "[rename]");
    m.put("WINDOWS/Wininit.ini", "old");
    // Rename fails with 58 when the target name is already taken.
    EXPECT_EQ(errorOf([&] { files().rename("C:\\WINDOWS\\Wininit.in1", "C:\\WINDOWS\\Wininit.ini"); }), 58);
    fs::remove(m.driveC() / "WINDOWS" / "Wininit.ini");
    // The source is found whatever case is typed, and the renamed file takes the target name as
    // given.
    files().rename("C:\\WINDOWS\\WININIT.IN1", "C:\\WINDOWS\\Wininit.ini");
    EXPECT_EQ(readBytes(m.driveC() / "WINDOWS" / "Wininit.ini"), "[rename]");
    // With the source already renamed away, the same call gives 53.
    EXPECT_EQ(errorOf([&] { files().rename("C:\\WINDOWS\\Wininit.in1", "C:\\WINDOWS\\x"); }), 53);
}

TEST_F(HostedFiles, AttributesOfAMissingFileAreFileNotFound)
{
    EXPECT_EQ(errorOf([&] { files().attributes("C:\\missing.sys"); }), 53);
    EXPECT_EQ(errorOf([&] { files().setAttributes("C:\\missing.sys", attributes::Hidden); }), 53);
    // A missing folder on the way gives 76 instead of 53.
    EXPECT_EQ(errorOf([&] { files().setAttributes("C:\\nowhere\\x.sys", attributes::Hidden); }), 76);
}

// --- text files --------------------------------------------------------

TEST_F(HostedFiles, TextFilesAreAnsiWithCrLf)
{
    auto out = files().openTextFile("C:\\vantrel.ini", OpenMode::Output);
    // Grüße is written as one byte per letter, ü as 0xFC and ß as 0xDF, and each writeLine ends in
    // CRLF.
    out->writeLine("Gr\u00fc\u00dfe");
    out->writeLine(" 1 ");
    out->writeLine("");
    out->close();
    // The literal is split after \xdf because e is a hex digit and would otherwise be read into
    // the escape.
    EXPECT_EQ(readBytes(m.driveC() / "vantrel.ini"), "Gr\xfc\xdf"
                                                     "e\r\n 1 \r\n\r\n");
    // Reading gives UTF-8 back and keeps the CRLF line ends as they are.
    EXPECT_EQ(files().readTextFile("C:\\VANTREL.INI"), "Gr\u00fc\u00dfe\r\n 1 \r\n\r\n");
}

// A manifest or settings file is outside input: something that only looks
// like a file must not hold the program up.
TEST_F(HostedFiles, OnlyPlainFilesAreReadAndAFifoDoesNotBlock)
{
    ASSERT_EQ(::mkfifo((m.driveC() / "Config1.ini").c_str(), 0644), 0);
    fs::create_directories(m.driveC() / "folder.ini");
    const auto started = std::chrono::steady_clock::now();
    // A fifo and a folder both fail with the Path/File access error.
    EXPECT_EQ(errorOf([&] { files().readTextFile("C:\\Config1.ini"); }), dos_errors::PathFileAccessError);
    EXPECT_EQ(errorOf([&] { files().readTextFile("C:\\folder.ini"); }), dos_errors::PathFileAccessError);
    // Opening a fifo with no writer for reading would block, so finishing within two seconds shows
    // it was not waited on.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(HostedFiles, OutputReplacesTheOldFileOnlyWhenClosed)
{
    m.put("vantrel.ini", "old settings\r\n");
    {
        auto out = files().openTextFile("C:\\vantrel.ini", OpenMode::Output);
        out->writeLine("half of the new");
        // Until close, the written line is not in the file and the old content is still there.
        EXPECT_EQ(readBytes(m.driveC() / "vantrel.ini"), "old settings\r\n");
        // Dropped without close, as when a failure leaves the writer.
    }
    EXPECT_EQ(readBytes(m.driveC() / "vantrel.ini"), "old settings\r\n");
    // Dropping the writer leaves no work file in the drive's root.
    EXPECT_EQ(namesIn(m.driveC()), std::vector<std::string> {"vantrel.ini"});

    auto out = files().openTextFile("C:\\vantrel.ini", OpenMode::Output);
    out->writeLine("new settings");
    out->close();
    EXPECT_EQ(readBytes(m.driveC() / "vantrel.ini"), "new settings\r\n");
}

TEST_F(HostedFiles, OutputKeepsTheModeOfTheFileItReplaces)
{
    const fs::path file = m.put("Restore.ini", "Restore=1\r\n");
    ::chmod(file.c_str(), 0640);
    auto out = files().openTextFile("C:\\Restore.ini", OpenMode::Output);
    out->writeLine("Restore=1");
    out->close();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(HostedFiles, AppendAddsToTheEnd)
{
    m.put("WINDOWS/Wininit.in1", "[rename]\r\n");
    auto out = files().openTextFile("C:\\WINDOWS\\Wininit.in1", OpenMode::Append);
    out->writeLine("NUL=C:\\WINDOWS\\TEMP\\X.TMP");
    out->close();
    EXPECT_EQ(readBytes(m.driveC() / "WINDOWS" / "Wininit.in1"), "[rename]\r\nNUL=C:\\WINDOWS\\TEMP\\X.TMP\r\n");

    // Append on a missing file creates it, and write adds text with no line end.
    auto created = files().openTextFile("C:\\new.txt", OpenMode::Append);
    created->write("x");
    created->close();
    EXPECT_EQ(readBytes(m.driveC() / "new.txt"), "x");
}

TEST_F(HostedFiles, TextFileFailuresHaveTheirNumbers)
{
    m.put("readonly.ini", "r");
    files().setAttributes("C:\\readonly.ini", attributes::ReadOnly);
    fs::create_directories(m.driveC() / "folder");
    // A read-only file gives 75 for both Output and Append, as does a folder opened for Output; a
    // missing folder gives 76.
    EXPECT_EQ(errorOf([&] { files().openTextFile("C:\\readonly.ini", OpenMode::Output); }), 75);
    EXPECT_EQ(errorOf([&] { files().openTextFile("C:\\readonly.ini", OpenMode::Append); }), 75);
    EXPECT_EQ(errorOf([&] { files().openTextFile("C:\\folder", OpenMode::Output); }), 75);
    EXPECT_EQ(errorOf([&] { files().openTextFile("C:\\nowhere\\x.ini", OpenMode::Output); }), 76);
    // Reading gives 53 for a missing file, 76 for a missing folder and 75 for a folder.
    EXPECT_EQ(errorOf([&] { files().readTextFile("C:\\missing.ini"); }), 53);
    EXPECT_EQ(errorOf([&] { files().readTextFile("C:\\nowhere\\x.ini"); }), 76);
    EXPECT_EQ(errorOf([&] { files().readTextFile("C:\\folder"); }), 75);
}

TEST_F(HostedFiles, CurrentDirectoryGoesThroughTheFileSystem)
{
    m.put("progs/vantrel1_0/vantrel.ini", "x");
    files().changeDirectory("C:\\progs\\vantrel1_0");
    // changeDrive is given the whole path and only its drive letter counts, so the directory set
    // just before stays.
    files().changeDrive("C:\\progs\\vantrel1_0");
    EXPECT_EQ(files().currentDirectory(), "C:\\progs\\vantrel1_0");
    EXPECT_TRUE(files().exists("vantrel.ini"));
    // hostPath resolves a relative name against the current directory to its host file under the
    // drive's dosdevices folder.
    EXPECT_EQ(files().hostPath("vantrel.ini"), m.root() / "dosdevices" / "c:" / "progs" / "vantrel1_0" / "vantrel.ini");
}

} // namespace
