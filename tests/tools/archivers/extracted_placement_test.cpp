/*
 * Tests ExtractedPlacement, which moves what the host unzip wrote into a scratch folder onto the
 * machine's drive C: or another target folder. The Placement fixture writes files into the scratch
 * TempDir through extracted. place then builds a fresh ExtractedPlacement with an overwrite rule,
 * an answer callback, a quiet flag and a target, runs it over scratch and returns the exit code.
 * out and err collect its messages. Tests read the result back through the TestMachine, the
 * placed() map, the messages and the code.
 */
#include "archivers/exit_codes.h"
#include "archivers/extracted_placement.h"
#include "platform/file_attributes.h"
#include "support/test_machine.h"

#include <deque>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using namespace vantrel::archivers;
using namespace vantrel::platform;
using ::testing::HasSubstr;
using vantrel::testing::readBytes;
using vantrel::testing::TempDir;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;

namespace {

// What the host unzip left in a private folder, placed below C:\.
class Placement : public ::testing::Test {
protected:
    void extracted(const std::string& relative, const std::string& bytes)
    {
        // The bytes land in scratch, never on the drive; relative may name subfolders, which
        // writeBytes creates.
        writeBytes(scratch.path() / relative, bytes);
    }

    // Each call replaces placement, so placed() describes the last run only. ask is left empty
    // where the rule is Always or Never.
    int place(Overwrite overwrite, ReplaceQuestion ask = {}, bool quiet = true, const std::string& exdir = "C:\\")
    {
        // out and err are held by reference. They are members declared before placement, so they
        // are destroyed after it.
        placement = std::make_unique<ExtractedPlacement>(m.machine(), exdir,
                                                         ExtractedPlacement::Rules {overwrite, quiet, std::move(ask)},
                                                         out, err);
        return placement->place(scratch.path());
    }

    TestMachine m;
    TempDir scratch;
    std::ostringstream out;
    std::ostringstream err;
    std::unique_ptr<ExtractedPlacement> placement;
};

// answers are handed out in order. firstAfter and secondAfter are the contents expected
// afterwards. questions is how many times ask must be called.
struct OverwriteCase {
    const char* name;
    Overwrite overwrite;
    std::vector<ReplaceAnswer> answers;
    const char* firstAfter;
    const char* secondAfter;
    std::size_t questions;
};

class ExistingFiles : public Placement, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(ExistingFiles, AreReplacedOrKeptAsTold)
{
    const auto& c = GetParam();
    // Two files already exist on the drive and one is new, so every row meets both conflicts and
    // one plain write.
    m.put("temp/first.ini", "old first");
    m.put("temp/second.ini", "old second");
    extracted("temp/first.ini", "new first");
    extracted("temp/second.ini", "new second");
    extracted("temp/third.ini", "new third");
    std::deque<ReplaceAnswer> answers(c.answers.begin(), c.answers.end());
    std::vector<std::string> asked;
    // Each question takes the next answer. A row must supply at least as many answers as
    // questions, since front() on an empty deque is undefined.
    const auto ask = [&](const std::string& dosPath) {
        asked.push_back(dosPath);
        const ReplaceAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    };

    EXPECT_EQ(place(c.overwrite, ask), 0) << err.str();

    EXPECT_EQ(readBytes(m.driveC() / "temp" / "first.ini"), c.firstAfter);
    EXPECT_EQ(readBytes(m.driveC() / "temp" / "second.ini"), c.secondAfter);
    EXPECT_EQ(readBytes(m.driveC() / "temp" / "third.ini"), "new third") << "a new file is always written";
    EXPECT_EQ(asked.size(), c.questions);
    if (!asked.empty()) {
        // The question names the target as a DOS path, and first.ini is asked about before
        // second.ini.
        EXPECT_EQ(asked.front(), "C:\\temp\\first.ini");
    }
}

// Yes and No settle one file each, so both files are asked about. All and None settle every
// remaining conflict, so only one question is asked.
INSTANTIATE_TEST_SUITE_P(
    Table, ExistingFiles,
    ::testing::Values(OverwriteCase {"Always", Overwrite::Always, {}, "new first", "new second", 0},
                      OverwriteCase {"Never", Overwrite::Never, {}, "old first", "old second", 0},
                      OverwriteCase {"AskYesThenNo", Overwrite::Ask, {ReplaceAnswer::Yes, ReplaceAnswer::No},
                                     "new first", "old second", 2},
                      OverwriteCase {"AskAll", Overwrite::Ask, {ReplaceAnswer::All}, "new first", "new second", 1},
                      OverwriteCase {"AskNone", Overwrite::Ask, {ReplaceAnswer::None}, "old first", "old second", 1}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(Placement, AFileKeepsTheAttributesItWasExtractedWith)
{
    extracted("MSDOS.SYS", "[Paths]");
    // The attributes are set on the host copy in scratch, the way the host unzip would leave them;
    // placing must carry them over.
    writeHostAttributes(scratch.path() / "MSDOS.SYS", attributes::Hidden | attributes::System);
    EXPECT_EQ(place(Overwrite::Always), 0);
    EXPECT_EQ(readHostAttributes(m.driveC() / "MSDOS.SYS"), attributes::Hidden | attributes::System);
}

// Never keeps first.ini, so it does not appear in placed(). Folders appear under keys ending in a
// slash, whether created or already there. WINDOWS/ maps to the drive's existing windows folder,
// while Favorites is made as the entry spells it.
TEST_F(Placement, NamesWhereEachPlacedEntryWentAndNoSkippedOne)
{
    m.put("temp/first.ini", "old first");
    fs::create_directories(m.driveC() / "windows");
    extracted("temp/first.ini", "new first");
    extracted("temp/new.ini", "new");
    extracted("WINDOWS/Favorites/Site.url", "site");

    EXPECT_EQ(place(Overwrite::Never), 0) << err.str();

    // Expected paths are built through root()/dosdevices/c:, the form placed() reports.
    const fs::path c = m.root() / "dosdevices" / "c:";
    EXPECT_EQ(placement->placed(), (std::map<std::string, fs::path> {
                                       {"temp/", c / "temp"},
                                       {"temp/new.ini", c / "temp" / "new.ini"},
                                       {"WINDOWS/", c / "windows"},
                                       {"WINDOWS/Favorites/", c / "windows" / "Favorites"},
                                       {"WINDOWS/Favorites/Site.url", c / "windows" / "Favorites" / "Site.url"},
                                   }));
}

TEST_F(Placement, SaysWhatItCreatesAndWritesUnlessQuiet)
{
    m.put("windows/keep.ini");
    extracted("WINDOWS/Favorites/Links/Site.url", "site");

    EXPECT_EQ(place(Overwrite::Always, {}, false), 0);

    // The existing windows folder gets no line. Each new folder gets a creating line ending in a
    // backslash, the file gets an inflating line, and all paths are DOS paths.
    EXPECT_EQ(out.str(), "   creating: C:\\windows\\Favorites\\\n"
                         "   creating: C:\\windows\\Favorites\\Links\\\n"
                         "  inflating: C:\\windows\\Favorites\\Links\\Site.url\n");
}

TEST_F(Placement, PlacesBelowAHostFolderAsItIs)
{
    TempDir host;
    writeBytes(host.path() / "windows" / "old.url", "old");
    extracted("WINDOWS/Favorites/Site.url", "site");

    // The target here is a host path rather than a DOS one.
    EXPECT_EQ(place(Overwrite::Always, {}, true, host.path().string()), 0) << err.str();

    // Below a host folder names are used as they are. WINDOWS is made beside windows instead of
    // being matched to it as on the drive.
    EXPECT_EQ(readBytes(host.path() / "WINDOWS" / "Favorites" / "Site.url"), "site");
    EXPECT_EQ(readBytes(host.path() / "windows" / "old.url"), "old");
}

TEST_F(Placement, SkipsLinksWithoutFollowingThem)
{
    TempDir elsewhere;
    writeBytes(elsewhere.path() / "secret.txt", "secret");
    // Both a file link and a folder link sit in scratch, each pointing outside it.
    fs::create_symlink(elsewhere.path() / "secret.txt", scratch.path() / "link.txt");
    fs::create_directory_symlink(elsewhere.path(), scratch.path() / "linkdir");
    extracted("plain.txt", "plain");

    // Skipping a link still places the rest but lowers the result to Warning.
    EXPECT_EQ(place(Overwrite::Always), unzip_exit::Warning);

    EXPECT_EQ(readBytes(m.driveC() / "plain.txt"), "plain");
    EXPECT_FALSE(fs::exists(fs::symlink_status(m.driveC() / "link.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m.driveC() / "linkdir")));
    // The link's target is left as it was, so nothing was written through the link.
    EXPECT_EQ(readBytes(elsewhere.path() / "secret.txt"), "secret");
    EXPECT_THAT(err.str(), HasSubstr("link.txt"));
    EXPECT_THAT(err.str(), HasSubstr("linkdir"));
}

TEST_F(Placement, KeepsAFileWhereAFolderShouldGoAndAFolderWhereAFileShouldGo)
{
    // The drive holds a file named Links where the folder links must go, and a folder news.url
    // where the file News.url must go. Names match regardless of case.
    m.put("Links", "a file");
    m.put("news.url/inside.txt", "a folder");
    extracted("links/Site.url", "site");
    extracted("News.url", "news");
    extracted("other.url", "other");

    // Both clashes are kept and reported, other.url is still placed, and the run ends with
    // Warning.
    EXPECT_EQ(place(Overwrite::Always), unzip_exit::Warning);

    EXPECT_EQ(readBytes(m.driveC() / "Links"), "a file");
    EXPECT_EQ(readBytes(m.driveC() / "news.url" / "inside.txt"), "a folder");
    EXPECT_EQ(readBytes(m.driveC() / "other.url"), "other");
    EXPECT_THAT(err.str(), HasSubstr("C:\\Links"));
    EXPECT_THAT(err.str(), HasSubstr("C:\\news.url"));
}

} // namespace
