// The DOS attributes through the whole cycle, as an ordinary user runs it:
// a new machine, a save, the files changed, a restore, the next start with
// Wininit.exe and kestrun. MSDOS.SYS, SYSTEM.DAT and USER.DAT come back
// read-only, hidden and system, a user file with its own attributes; and
// where they cannot be set, the restore says so and does not end in success.
#include "kit/temp_dir.h"
#include "platform/file_attributes.h"
#include "platform/machine_root.h"
#include "support/rerun_test.h"
#include "support/run_program.h"

#include <cerrno>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
namespace attributes = vantrel::platform::attributes;

namespace vantrel::testing {
namespace {

constexpr unsigned kSystemFile = attributes::ReadOnly | attributes::Hidden | attributes::System;
constexpr unsigned kKept = kSystemFile;

// The files and the attributes they are saved with, below drive C:.
const std::map<std::string, unsigned> kSaved {{"MSDOS.SYS", kSystemFile},
                                              {"WINDOWS/SYSTEM.DAT", kSystemFile},
                                              {"WINDOWS/USER.DAT", kSystemFile},
                                              {"My Documents/Todo.txt", attributes::ReadOnly | attributes::Hidden}};

// A machine made by the machine tool in `folder`, with Vantrel installed.
class ToolMachine {
public:
    explicit ToolMachine(const fs::path& folder)
        : root_(folder / "machine")
    {
        const fs::path tool = programFolder() / "vantrel-machine";
        const auto created = runProgram(tool, {"create", root_.string()});
        if (created.exitCode != 0)
            throw std::runtime_error(created.err);
        const ScopedEnv named(platform::kMachineVariable, root_.string());
        const auto installed = runProgram(tool, {"install"});
        if (installed.exitCode != 0)
            throw std::runtime_error(installed.err);
    }

    fs::path c() const { return root_ / "drive_c"; }
    fs::path program() const { return c() / "progs" / "vantrel1_0"; }
    unsigned attributesOf(const std::string& file) const { return platform::readHostAttributes(c() / file) & kKept; }

    ProgramResult vantrel(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> line {"--kill-after=5", "60", (program() / "vantrel").string()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        return runProgram("/usr/bin/timeout", line);
    }

    // The next start: Wininit.exe, then kestrun from RunOnce.
    ProgramResult boot() const
    {
        const ScopedEnv named(platform::kMachineVariable, root_.string());
        const ScopedEnv notice("KESTRUN_NOTICE_MS", "50");
        return runProgram("/usr/bin/timeout",
                          {"--kill-after=5", "60", (programFolder() / "vantrel-machine").string(), "boot"});
    }

    // The Options tab's list holds the user file.
    void listUserFile()
    {
        const auto made = vantrel({"rebuild"}); // the settings file of a first start
        if (made.exitCode != 0)
            throw std::runtime_error(made.err);
        writeBytes(program() / "vantrel.ini", readBytes(program() / "vantrel.ini") + "C:\\My Documents\\Todo.txt\r\n");
    }

private:
    fs::path root_;
};

class Attributes : public ::testing::Test {
protected:
    TempDir dir;
    TempDir home;
    ScopedEnv display {"DISPLAY", std::nullopt};
    ScopedEnv unnamed {platform::kMachineVariable, std::nullopt};
    ScopedEnv homeFolder {"HOME", home.path().string()};
};

TEST_F(Attributes, ComeBackThroughASaveARestoreAndTheNextStart)
{
    ToolMachine m(dir.path());
    for (const char* file : {"MSDOS.SYS", "WINDOWS/SYSTEM.DAT", "WINDOWS/USER.DAT"})
        EXPECT_EQ(m.attributesOf(file), kSystemFile) << file << " of a new machine";
    m.listUserFile();
    platform::writeHostAttributes(m.c() / "My Documents" / "Todo.txt", attributes::ReadOnly | attributes::Hidden);
    std::map<std::string, std::string> saved;
    for (const auto& [file, wanted] : kSaved)
        saved[file] = readBytes(m.c() / file);
    const auto save = m.vantrel({"save", "1", "Attributes"});
    ASSERT_EQ(save.exitCode, 0) << save.err;

    // Every file changed, and plain.
    for (const auto& [file, wanted] : kSaved) {
        platform::writeHostAttributes(m.c() / file, attributes::Normal);
        writeBytes(m.c() / file, "changed " + file);
    }
    const auto changed = m.vantrel({"diff", "1"});
    EXPECT_EQ(changed.exitCode, 1) << "differences, as git diff --exit-code says them: " << changed.err;
    EXPECT_THAT(changed.out, HasSubstr("changed         C:\\msdos.sys  (saved ")) << changed.out;
    EXPECT_THAT(changed.out, HasSubstr("; attributes saved: read-only, hidden; now: none)\n")) << changed.out;

    const auto restore = m.vantrel({"restore", "1", "--yes", "--no-restart"});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_THAT(restore.err, Not(HasSubstr("attributes"))) << restore.err;
    const auto boot = m.boot();
    EXPECT_EQ(boot.exitCode, 0) << boot.out << boot.err;
    EXPECT_FALSE(fs::exists(m.program() / "Restore.ini")) << "kestrun finished the restore";

    for (const auto& [file, wanted] : kSaved) {
        EXPECT_EQ(readBytes(m.c() / file), saved[file]) << file;
        EXPECT_EQ(m.attributesOf(file), wanted) << file;
    }
    const auto same = m.vantrel({"diff", "1"});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_THAT(same.out, Not(HasSubstr("changed"))) << same.out;

    // The same bytes without the hidden attribute are not the file saved.
    platform::writeHostAttributes(m.c() / "MSDOS.SYS", attributes::ReadOnly | attributes::System);
    const auto diff = m.vantrel({"diff", "1"});
    EXPECT_EQ(diff.exitCode, 1) << diff.err;
    EXPECT_THAT(diff.out, HasSubstr("changed         C:\\msdos.sys  (attributes saved: read-only, hidden, system; "
                                    "now: read-only, system)\n"))
        << diff.out;
}

// A file system that keeps no DOS attributes (ramfs has no extended
// attributes): the restore puts MSDOS.SYS back but cannot make it hidden and
// system, and says so instead of ending in success.
TEST_F(Attributes, ThatCannotBeSetAreNamedAndTheRestoreIsNoSuccess)
{
    if (::geteuid() != 0) {
        const auto run = rerunAsNamespaceRoot();
        if (!run.available)
            GTEST_SKIP() << run.why;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.ran) << run.output;
        return;
    }
    const fs::path folder = dir.path() / "ramfs";
    fs::create_directory(folder);
    ASSERT_EQ(::mount("ramfs", folder.c_str(), "ramfs", 0, nullptr), 0) << std::strerror(errno);
    struct Unmount {
        fs::path folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount {folder};

    ToolMachine m(folder);
    const auto save = m.vantrel({"save", "1", "Plain"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const auto restore = m.vantrel({"restore", "1", "--yes", "--no-restart"});
    EXPECT_EQ(restore.exitCode, 1) << restore.err;
    EXPECT_THAT(restore.err,
                HasSubstr("\n  These files came back without their attributes:\n  C:\\Msdos.sys (not hidden, "
                          "system)\n"))
        << restore.err;
    EXPECT_EQ(m.attributesOf("MSDOS.SYS") & (attributes::Hidden | attributes::System), 0u) << "as the message says";
}

} // namespace
} // namespace vantrel::testing
