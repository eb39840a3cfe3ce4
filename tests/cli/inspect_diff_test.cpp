/*
 * Tests the diff command against a machine changed in known ways after slot 1 was saved. The Diff
 * fixture saves slot 1 and then edits, grows, flips a byte in, changes and removes files, and
 * deletes one entry from the archive with zip. The tests then check each file's status, in the
 * order of kExpected, in both plain and JSON output. They also check the content diff, refusal of
 * paths that lead off the machine's drives, and exit code kExitFault for slots or archives that
 * cannot be read.
 */
#include "inspect_fixture.h"

#include "support/run_program.h"

#include <gmock/gmock.h>

using namespace vantrel;
using namespace vantrel::testing::inspect_tests;
using vantrel::testing::readBytes;
using vantrel::testing::writeBytes;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using vantrel::testing::runProgram;

namespace {

// Appended to CONFIG.SYS after the save. Its 26 bytes, counting the CRLF, are exactly what the
// current size must exceed the saved size by.
const std::string kAddedLine = "DEVICE=C:\\DOS\\EMM386.EXE\r\n";


// A machine changed in known ways since slot 1 was saved.
class Diff : public Inspect {
protected:
    void SetUp() override
    {
        // The explicit length 7 is needed because the content holds NUL bytes; built from the
        // literal alone, the string would stop at 4 bytes.
        fixture.machine().put("My Documents/image.bin", std::string("\x89PNG\0\0\x01", 7));
        // Selects the bookmark item for saving, which is why bookmark.htm appears in kExpected;
        // saveItems counts from 0 while item numbers count from 1.
        state().saveItems[catalogue::kBookmarkItem - 1] = 1;
        for (const char* file :
             {"C:\\My Documents\\Todo.txt", "C:\\My Documents\\Budget 1997.csv", "C:\\My Documents\\image.bin"})
            state().userFiles.add(file);
        // Known content before the save, so the edit below changes only the run= line that
        // ContentShowsTheEditedLines looks for.
        writeBytes(c() / "WINDOWS" / "WIN.INI", "[windows]\r\nload=\r\nrun=\r\n[Desktop]\r\nWallpaper=(None)\r\n");
        saveSlot(1, "Office97");

        // Edited, one line.
        writeBytes(c() / "WINDOWS" / "WIN.INI", "[windows]\r\nload=\r\nrun=C:\\GAMES\\DOOM.EXE\r\n[Desktop]\r\n"
                                                "Wallpaper=(None)\r\n");
        // Grown.
        writeBytes(c() / "CONFIG.SYS", readBytes(c() / "CONFIG.SYS") + kAddedLine);
        // Same size, one byte other: sizes alone would call it the same.
        const std::string control = readBytes(c() / "WINDOWS" / "CONTROL.INI");
        // XOR with 0x20 on the first byte keeps the size but changes the bytes, so "changed" for
        // CONTROL.INI can only come from comparing content.
        std::string flipped = control;
        flipped[0] = static_cast<char>(flipped[0] ^ 0x20);
        writeBytes(c() / "WINDOWS" / "CONTROL.INI", flipped);
        // Binary, changed.
        writeBytes(c() / "My Documents" / "image.bin", std::string("\x89PNG\0\0\x02", 7));
        // Removed.
        fs::remove(c() / "My Documents" / "Todo.txt");
        // Left out of the archive since.
        const auto removed
            = runProgram("/usr/bin/zip", {"-qd", program("Config1.vtz").string(), "Temp/vantrel/config.dos"});
        // A nonzero exit means the entry was not removed, and the "not in archive" row would then
        // test nothing.
        ASSERT_EQ(removed.exitCode, 0) << removed.err;
    }
};

// One row of diff output: the path as the command prints it and its status word.
struct Expected {
    const char* path;
    const char* status;
};

const std::vector<Expected> kExpected = {
    {"C:\\autoexec.bat", "same"},
    {"C:\\config.sys", "changed"},
    {"C:\\WINDOWS\\control.ini", "changed"},
    {"C:\\msdos.sys", "same"},
    {"C:\\WINDOWS\\protocol.ini", "same"},
    {"C:\\WINDOWS\\system.dat", "same"},
    {"C:\\WINDOWS\\system.ini", "same"},
    {"C:\\WINDOWS\\user.dat", "same"},
    {"C:\\WINDOWS\\win.ini", "changed"},
    {"C:\\Program Files\\Netscape\\Navigator\\bookmark.htm", "same"},
    {"C:\\autoexec.dos", "same"},
    {"C:\\config.dos", "not in archive"},
    {"C:\\My Documents\\Budget 1997.csv", "same"},
    {"C:\\My Documents\\image.bin", "changed"},
    {"C:\\My Documents\\Todo.txt", "missing"},
};

// A date and a time to the second, followed by a signed hours:minutes offset.
const std::string kTime = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}";

TEST_F(Diff, TellsEachFilesStatusInBothForms)
{
    // Taken before both diffs and compared at the end, so nothing either form wrote may reach the
    // machine folder.
    const auto before = snapshot();
    const Outcome plain = diff(1);
    EXPECT_EQ(plain.exitCode, cli::kExitDone);
    EXPECT_EQ(plain.err, "");
    const auto lines = plain.outLines();
    ASSERT_EQ(lines.size(), kExpected.size()) << plain.out;

    const Outcome json = diff(1, true);
    EXPECT_EQ(json.exitCode, cli::kExitDone);
    const auto document = json.json();
    EXPECT_EQ(document["slot"], 1);
    ASSERT_EQ(document["files"].size(), kExpected.size());

    for (std::size_t i = 0; i < kExpected.size(); ++i) {
        const auto& expected = kExpected[i];
        SCOPED_TRACE(expected.path);
        // The status is padded to 16 columns and followed by the path: "changed" gets 9 spaces.
        // Only this prefix is compared, because changed rows continue with sizes and times.
        const std::string head
            = std::string(expected.status) + std::string(16 - std::string(expected.status).size(), ' ') + expected.path;
        EXPECT_EQ(lines[i].substr(0, head.size()), head);
        const auto& file = document["files"][i];
        EXPECT_EQ(file["path"], expected.path);
        EXPECT_EQ(file["status"], expected.status);
        const std::string status = expected.status;
        // "saved" is absent only for an entry missing from the archive, and "current" is present
        // only when both sides exist, so a missing file has no "current".
        EXPECT_EQ(file.contains("saved"), status != "not in archive");
        EXPECT_EQ(file.contains("current"), status == "same" || status == "changed");
        if (status == "changed") {
            // Both sides with their sizes and times.
            EXPECT_THAT(lines[i],
                        MatchesRegex(".*\\(saved [0-9]+ bytes, " + kTime + "; now [0-9]+ bytes, " + kTime + "\\)"));
            EXPECT_THAT(file["saved"]["modified"].get<std::string>(), MatchesRegex(kTime));
            EXPECT_THAT(file["current"]["modified"].get<std::string>(), MatchesRegex(kTime));
            EXPECT_FALSE(file.contains("diff")) << "only with --content";
        }
    }
    const auto& config = document["files"][1];
    EXPECT_EQ(config["item"], 2);
    EXPECT_EQ(config["kind"], "item");
    // Grown by kAddedLine, so the current size is the saved size plus 26.
    EXPECT_EQ(config["current"]["size"].get<std::uint64_t>(),
              config["saved"]["size"].get<std::uint64_t>() + kAddedLine.size());
    const auto& control = document["files"][2];
    // Equal sizes, yet its status is "changed" in kExpected.
    EXPECT_EQ(control["current"]["size"], control["saved"]["size"]);
    EXPECT_EQ(document["files"][14]["kind"], "user file");
    EXPECT_EQ(snapshot(), before) << "nothing is unpacked onto the machine";
}

TEST_F(Diff, ContentShowsTheEditedLines)
{
    // The third argument asks for content.
    const Outcome plain = diff(1, false, true);
    EXPECT_EQ(plain.exitCode, cli::kExitDone);
    const auto lines = plain.outLines();
    EXPECT_THAT(lines, Contains("--- C:\\WINDOWS\\win.ini (Config1.vtz)"));
    EXPECT_THAT(lines, Contains("+++ C:\\WINDOWS\\win.ini (machine)"));
    EXPECT_THAT(lines, Contains("-run="));
    EXPECT_THAT(lines, Contains("+run=C:\\GAMES\\DOOM.EXE"));
    EXPECT_THAT(lines, Contains(" load="));
    EXPECT_THAT(lines, Contains("+DEVICE=C:\\DOS\\EMM386.EXE"));
    EXPECT_THAT(lines, Contains("  (not text: no content shown)"));
    // The files use CRLF, but the diff is printed with plain newlines.
    EXPECT_THAT(plain.out, Not(HasSubstr("\r"))) << "line ends are the terminal's";

    const auto document = diff(1, true, true).json();
    // The path is asserted first so that a shift in order fails here rather than checking the
    // wrong file.
    const auto& win = document["files"][8];
    ASSERT_EQ(win["path"], "C:\\WINDOWS\\win.ini");
    EXPECT_EQ(win["text"], true);
    EXPECT_THAT(win["diff"].get<std::string>(), HasSubstr("\n-run=\n+run=C:\\GAMES\\DOOM.EXE\n"));
    const auto& image = document["files"][13];
    EXPECT_EQ(image["text"], false);
    EXPECT_FALSE(image.contains("diff"));
    EXPECT_FALSE(document["files"][0].contains("diff")) << "a file that is the same has none";
}

// Paths come from the manifest: a file behind a link that leaves the
// machine's drives is not read, and a path off the drives makes the
// manifest unreadable.
TEST_F(Inspect, DiffRefusesPathsOutsideTheMachine)
{
    // Saved with its own text before the folder is swapped for a link.
    fixture.machine().put("Docs/secret.txt", "saved");
    state().userFiles.add("C:\\Docs\\secret.txt");
    saveSlot(1, "Office97");

    const vantrel::testing::TempDir outside;
    writeBytes(outside.path() / "secret.txt", "host secret");
    fs::remove_all(c() / "Docs");
    // Docs now leads to a folder outside the machine whose file holds different text that must
    // never appear in the output.
    fs::create_directory_symlink(outside.path(), c() / "Docs");

    const Outcome outcome = diff(1, false, true);
    EXPECT_EQ(outcome.exitCode, cli::kExitDone);
    // "refused" is padded to 16 columns like every other status.
    EXPECT_THAT(outcome.outLines(), Contains("refused         C:\\Docs\\secret.txt  (leads outside its drive)"));
    EXPECT_THAT(outcome.out, Not(HasSubstr("host secret")));
    // User files come after items, so the refused file is the last entry.
    EXPECT_EQ(diff(1, true).json()["files"].back()["status"], "refused");

    struct HostileLine {
        std::size_t line;
        const char* text;
    };
    // Restored before each case so each hostile line is tried alone on an otherwise good manifest.
    const std::string manifest = readBytes(program("Config1.ini"));
    // Host paths and a drive path, each put on a manifest line; every one must make the whole
    // manifest unreadable.
    for (const auto& hostile :
         {HostileLine {2, "/etc"}, HostileLine {18, "/etc/passwd"}, HostileLine {18, "Q:\\x.txt"}}) {
        SCOPED_TRACE(hostile.text);
        writeBytes(program("Config1.ini"), manifest);
        setManifestLine(1, hostile.line, hostile.text);
        const Outcome refused = diff(1);
        // A damaged manifest fails the whole command and prints nothing on out.
        EXPECT_EQ(refused.exitCode, cli::kExitFault);
        EXPECT_EQ(refused.out, "");
        EXPECT_THAT(refused.err, HasSubstr("Config1.ini is damaged: "));
    }
}

TEST_F(Inspect, DiffOfWhatCannotBeReadIsExit1)
{
    // Slot 2 has not been saved yet.
    const Outcome freeSlot = diff(2);
    EXPECT_EQ(freeSlot.exitCode, cli::kExitFault);
    EXPECT_EQ(freeSlot.err, "Configuration 2 is not saved\n");

    saveSlot(2, "Office97");
    // A local-header signature followed by junk, so the archive cannot be read.
    writeBytes(program("Config2.vtz"), "PK\x03\x04 cut short");
    const Outcome damaged = diff(2);
    EXPECT_EQ(damaged.exitCode, cli::kExitFault);
    EXPECT_THAT(damaged.err, ::testing::StartsWith("Config2.vtz cannot be read: "));
    EXPECT_EQ(damaged.out, "");
}

TEST_F(Inspect, DiffOfAnEntryDamagedInTheArchiveSaysSo)
{
    fixture.machine().put("My Documents/text.txt", std::string(3000, 'a'));
    state().userFiles.add("C:\\My Documents\\text.txt");
    saveSlot(1, "Office97");
    // The stored CRC of the entry, in its central directory record, made wrong.
    std::string bytes = readBytes(program("Config1.vtz"));
    // rfind finds the name in the central directory record, which follows the local header. The
    // fixed part of that record is 46 bytes before the name, and its CRC-32 sits at offset 16.
    const auto central = bytes.rfind("Temp/vantrel/text.txt");
    ASSERT_NE(central, std::string::npos);
    const std::size_t record = central - 46;
    ASSERT_EQ(bytes.substr(record, 4), "PK\x01\x02");
    bytes[record + 16] = static_cast<char>(bytes[record + 16] ^ 1);
    const auto local = bytes.find("Temp/vantrel/text.txt");
    // The local header's fixed part is 30 bytes and its CRC sits at offset 14. Both copies are
    // flipped alike so they still agree and only the data check fails.
    bytes[local - 30 + 14] = static_cast<char>(bytes[local - 30 + 14] ^ 1);
    writeBytes(program("Config1.vtz"), bytes);

    const auto document = diff(1, true).json();
    const auto& file = document["files"].back();
    EXPECT_EQ(file["path"], "C:\\My Documents\\text.txt");
    EXPECT_EQ(file["status"], "unreadable");
    EXPECT_THAT(file["reason"].get<std::string>(), HasSubstr("CRC"));
}

} // namespace
