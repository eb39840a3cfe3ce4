#include "platform/file_attributes.h"
#include "platform/machine_root.h"
#include "support/run_program.h"
#include "support/test_machine.h"
#include "wininit/wininit.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using ::testing::HasSubstr;
using vantrel::testing::readBytes;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TestMachine;

namespace {

struct Outcome {
    int code;
    std::string err;
};

class Wininit : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.put("WINDOWS/SYSTEM.INI", "old system");
        m.put("WINDOWS/WIN.INI", "old win");
        m.put("temp/vantrel/system.ini", "new system");
        m.put("temp/vantrel/Win.ini", "new win");
        m.put("WINDOWS/TEMP/X.TMP", "junk");
    }

    Outcome run(std::string_view ini)
    {
        m.put("WINDOWS/WININIT.INI", ini);
        std::ostringstream err;
        const int code = vantrel::tools::runWininit(m.machine(), "C:\\WINDOWS", err);
        return {code, err.str()};
    }

public:
    std::string file(std::string_view relative) { return readBytes(m.driveC() / relative); }
    bool there(std::string_view relative) { return fs::exists(m.driveC() / relative); }

protected:
    TestMachine m;
};

TEST_F(Wininit, ReplacesEachTargetByItsStagedCopy)
{
    const Outcome out = run("[rename]\r\n"
                            "C:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n"
                            "C:\\WINDOWS\\Win.ini=C:\\temp\\vantrel\\Win.ini\r\n");
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_EQ(file("WINDOWS/SYSTEM.INI"), "new system");
    EXPECT_EQ(file("WINDOWS/WIN.INI"), "new win") << "the existing name is kept, whatever its case";
    EXPECT_FALSE(there("WINDOWS/Win.ini"));
    EXPECT_FALSE(there("temp/vantrel/system.ini")) << "the source is moved, not copied";
    EXPECT_FALSE(there("WINDOWS/WININIT.INI"));
    EXPECT_EQ(file("WINDOWS/WININIT.BAK"),
              "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n"
              "C:\\WINDOWS\\Win.ini=C:\\temp\\vantrel\\Win.ini\r\n");
}

struct EntryCase {
    const char* name;
    const char* ini;
    int code;
    const char* message; // on standard error; "" for none
    std::function<void(Wininit&)> check;
};

class WininitEntries : public Wininit, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(WininitEntries, AreCarriedOutAsWindowsDoes)
{
    const auto& c = GetParam();
    const Outcome out = run(c.ini);
    EXPECT_EQ(out.code, c.code) << out.err;
    if (std::string_view(c.message).empty()) {
        EXPECT_EQ(out.err, "");
    } else {
        EXPECT_THAT(out.err, HasSubstr(c.message));
    }
    EXPECT_FALSE(there("WINDOWS/WININIT.INI")) << "a processed file never runs twice";
    EXPECT_TRUE(there("WINDOWS/WININIT.BAK"));
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WininitEntries,
    ::testing::Values(
        EntryCase {"NulDeletes", "[rename]\r\nNUL=C:\\WINDOWS\\TEMP\\X.TMP\r\n", 0, "",
                   [](Wininit& w) { EXPECT_FALSE(w.there("WINDOWS/TEMP/X.TMP")); }},
        EntryCase {"MissingSourceLeavesTarget", "[rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\gone.ini\r\n", 0,
                   "C:\\temp\\vantrel\\gone.ini is not there",
                   [](Wininit& w) { EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "old system"); }},
        EntryCase {"SectionInOtherCase", "[Rename]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n[RENAME]\r\n"
                                         "NUL=C:\\WINDOWS\\TEMP\\X.TMP\r\n",
                   0, "",
                   [](Wininit& w) {
                       EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "new system");
                       EXPECT_FALSE(w.there("WINDOWS/TEMP/X.TMP"));
                   }},
        EntryCase {"BlanksAroundTheEntry", "[rename]\r\n  C:\\WINDOWS\\system.ini = C:\\temp\\vantrel\\system.ini  \r\n", 0,
                   "", [](Wininit& w) { EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "new system"); }},
        EntryCase {"LfLineEnds", "[rename]\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\n", 0, "",
                   [](Wininit& w) { EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "new system"); }},
        EntryCase {"EmptyFile", "", 0, "", [](Wininit& w) { EXPECT_EQ(w.file("WINDOWS/WININIT.BAK"), ""); }},
        EntryCase {"NoRenameSection", "[CombineVxDs]\r\nC:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n", 1,
                   "section [CombineVxDs] is not carried out",
                   [](Wininit& w) { EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "old system"); }},
        EntryCase {"LineNotUnderstood", "[rename]\r\nthis is no entry\r\nNUL=C:\\WINDOWS\\TEMP\\X.TMP\r\n", 1,
                   "line 2: not understood, left alone: this is no entry",
                   [](Wininit& w) { EXPECT_FALSE(w.there("WINDOWS/TEMP/X.TMP")) << "the other lines are still done"; }},
        EntryCase {"Damaged", "\x01\x02garbage\xff\r\n=\r\n[rename\r\n", 1, "line 1: not in a [rename] section",
                   [](Wininit& w) {
                       EXPECT_EQ(w.file("WINDOWS/SYSTEM.INI"), "old system");
                       EXPECT_EQ(w.file("temp/vantrel/system.ini"), "new system");
                   }},
        EntryCase {"TargetIsAFolder", "[rename]\r\nC:\\WINDOWS\\TEMP=C:\\temp\\vantrel\\system.ini\r\n", 1, "is a folder",
                   [](Wininit& w) { EXPECT_EQ(w.file("temp/vantrel/system.ini"), "new system"); }},
        EntryCase {"TargetFolderMissing", "[rename]\r\nC:\\NOWHERE\\system.ini=C:\\temp\\vantrel\\system.ini\r\n", 1,
                   "Error 76", [](Wininit& w) { EXPECT_EQ(w.file("temp/vantrel/system.ini"), "new system"); }},
        EntryCase {"MissingDrive", "[rename]\r\nQ:\\system.ini=C:\\temp\\vantrel\\system.ini\r\n", 1, "Error 68",
                   [](Wininit& w) { EXPECT_EQ(w.file("temp/vantrel/system.ini"), "new system"); }},
        EntryCase {"CommentsAndEmptyLines", "; written by setup\r\n\r\n[rename]\r\n\r\n; nothing else\r\n", 0, "",
                   [](Wininit&) {}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(Wininit, KeepsTheAttributesOfTheMovedFile)
{
    m.put("temp/vantrel/user.dat", "new hive");
    m.files().setAttributes("C:\\temp\\vantrel\\user.dat", attributes::ReadOnly | attributes::Hidden | attributes::System);
    m.put("WINDOWS/USER.DAT", "old hive");
    m.files().setAttributes("C:\\WINDOWS\\USER.DAT", attributes::ReadOnly | attributes::Hidden);
    const Outcome out = run("[rename]\r\nC:\\WINDOWS\\user.dat=C:\\temp\\vantrel\\user.dat\r\n");
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_EQ(file("WINDOWS/USER.DAT"), "new hive");
    EXPECT_EQ(m.files().attributes("C:\\WINDOWS\\USER.DAT"),
              attributes::ReadOnly | attributes::Hidden | attributes::System);
}

TEST_F(Wininit, ReplacesAnOldBackup)
{
    m.put("WINDOWS/wininit.bak", "from last time");
    const Outcome out = run("[rename]\r\n");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(file("WINDOWS/wininit.bak"), "[rename]\r\n");
    EXPECT_FALSE(there("WINDOWS/WININIT.BAK")) << "no second backup differing only in case";
}

TEST_F(Wininit, DoesNothingWithoutWininitIni)
{
    std::ostringstream err;
    EXPECT_EQ(vantrel::tools::runWininit(m.machine(), "C:\\WINDOWS", err), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(there("WINDOWS/WININIT.BAK"));
    EXPECT_EQ(file("WINDOWS/SYSTEM.INI"), "old system");
}

TEST(WininitProgram, WorksOnTheWindowsDirectoryItLiesIn)
{
    TestMachine m(TestMachine::Content::Template);
    ScopedEnv machine(kMachineVariable, m.root().string());
    const fs::path windows = m.driveC() / "WINDOWS";
    fs::copy_file(vantrel::testing::programFolder() / "Wininit.exe", windows / "Wininit.exe");
    m.put("temp/vantrel/win.ini", "[windows]\r\nload=restored\r\n");
    m.put("WINDOWS/Wininit.ini", "[rename]\r\nC:\\WINDOWS\\Win.ini=C:\\temp\\vantrel\\win.ini\r\n");

    const auto result = vantrel::testing::runProgram(windows / "Wininit.exe", {}, "/");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readBytes(windows / "WIN.INI"), "[windows]\r\nload=restored\r\n");
    EXPECT_TRUE(fs::exists(windows / "WININIT.BAK"));
}

} // namespace
