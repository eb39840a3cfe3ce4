// The files dated by the release (packaging/release_files.cmake): the
// metainfo's release date, the Debian changelog and the date the
// screenshot's configurations carry come from the last commit, or from
// SOURCE_DATE_EPOCH, or outside git from the time of the sources, never
// from the day of the build.
#include "install_support.h"
#include "kit/temp_dir.h"
#include "support/run_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using vantrel::testing::readBytes;
using vantrel::testing::requireTool;
using vantrel::testing::runProgram;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

// The script under test, run in CMake script mode (-P) by write(). VANTREL_SOURCE_DIR is a macro
// this file is compiled with, so each run reads the script from the source tree.
const fs::path kScript = fs::path(VANTREL_SOURCE_DIR) / "packaging" / "release_files.cmake";

// Sources in a repository of their own, outside git, or unpacked in a
// folder of another repository.
enum class Sources { Git, Plain, InAnotherRepository };

// Creates a git repository in `repository` with one commit of a README, dated `time` seconds since
// 1970 in UTC for both author and committer. A failing git step's ASSERT returns only from this
// helper, not from the test.
void commitAt(const fs::path& repository, const std::string& time)
{
    const fs::path git = requireTool("git");
    // Both variables are restored when commitAt returns, so later git runs and the script see the
    // caller's environment again.
    ScopedEnv author("GIT_AUTHOR_DATE", "@" + time + " +0000");
    ScopedEnv committer("GIT_COMMITTER_DATE", "@" + time + " +0000");
    writeBytes(repository / "README", "dated\n");
    // Name and e-mail are given with -c, so the commit succeeds even where git has no identity
    // configured.
    for (const std::vector<std::string>& args :
         {std::vector<std::string> {"init", "-q"},
          {"add", "README"},
          {"-c", "user.name=Someone", "-c", "user.email=someone@example.org", "commit", "-q", "-m", "Dated"}}) {
        const auto run = runProgram(git, args, repository);
        ASSERT_EQ(run.exitCode, 0) << args.front() << ": " << run.err;
    }
}

// A source folder whose last commit, or else whose CMakeLists.txt, has
// `time`; a repository around it has a commit of its own, a day later.
void makeSources(const fs::path& folder, Sources kind, const std::string& time)
{
    // CMakeLists.txt is written for every kind of sources. Outside a repository of their own, its
    // modification time is the only date the sources carry.
    fs::create_directories(folder);
    writeBytes(folder / "CMakeLists.txt", "project(Dated)\n");
    if (kind == Sources::Git) {
        commitAt(folder, time);
        return;
    }
    // Example: "1234567890" becomes sys_seconds 1234567890, which file_clock::from_sys turns into
    // the file time 2009-02-13 23:31:30 UTC. std::stoll throws on text that is not a number, and
    // the table passes only digits here.
    const auto seconds = std::chrono::seconds(std::stoll(time));
    fs::last_write_time(folder / "CMakeLists.txt",
                        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(seconds)));
    // The enclosing repository's commit is 86400 s (one day) later than the sources. A script that
    // took the parent repository's date would therefore write 2009-02-14, and the
    // InAnotherRepository row would fail.
    if (kind == Sources::InAnotherRepository)
        commitAt(folder.parent_path(), std::to_string(std::stoll(time) + 86400));
}

// One row of the table: how the sources are made, SOURCE_DATE_EPOCH (nullopt unsets it), and the
// three dates expected. These are the metainfo date as YYYY-MM-DD, the changelog date as
// dpkg-parsechangelog prints it, and release-date as MM-DD-YYYY.
struct Dating {
    const char* name;
    Sources sources;
    std::string sourceTime;                 // seconds since 1970
    std::optional<std::string> sourceEpoch; // SOURCE_DATE_EPOCH
    const char* metainfoDate;
    const char* changelogTime;
    const char* programDate;
};

class ReleaseFiles : public ::testing::TestWithParam<Dating> {
protected:
    // Runs the script once, with SOURCE_DATE_EPOCH set to `epoch` or unset for the length of this
    // call only. The other -D values are fixed, and the tests look for the version, maintainer,
    // homepage and screenshot URL in the outputs.
    vantrel::testing::ProgramResult write(const std::optional<std::string>& epoch)
    {
        ScopedEnv sourceEpoch("SOURCE_DATE_EPOCH", epoch);
        return runProgram(VANTREL_CMAKE_COMMAND,
                          {"-DSOURCE_DIR=" + sources.string(), "-DOUTPUT_DIR=" + output.string(), "-DVERSION=7.3",
                           "-DMAINTAINER=Some Body <some@example.org>", "-DHOMEPAGE=https://example.org/dated",
                           "-DSCREENSHOT_URL=https://example.org/dated/window.png", "-P", kScript.string()});
    }

    // dir is declared before sources and output because members are initialised in declaration
    // order, and both paths are built from dir.path().
    TempDir dir;
    fs::path sources = dir.path() / "sources";
    fs::path output = dir.path() / "out";
};

TEST_P(ReleaseFiles, CarryTheDateOfTheRelease)
{
    const Dating& c = GetParam();
    // The sources are made before the script runs, and the output folder exists before it is given
    // to the script.
    makeSources(sources, c.sources, c.sourceTime);
    fs::create_directories(output);
    const auto run = write(c.sourceEpoch);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    const std::string metainfo = readBytes(output / "io.github.vantrel.Vantrel.metainfo.xml");
    EXPECT_THAT(metainfo, HasSubstr(std::string("<release version=\"7.3\" date=\"") + c.metainfoDate + "\"/>"));
    EXPECT_THAT(metainfo, HasSubstr("<url type=\"homepage\">https://example.org/dated</url>"));
    EXPECT_THAT(metainfo, HasSubstr(">https://example.org/dated/window.png</image>"));
    // No @NAME@ placeholder may be left unreplaced anywhere in the metainfo.
    EXPECT_FALSE(std::regex_search(metainfo, std::regex("@[A-Z_]+@"))) << metainfo;
    EXPECT_EQ(readBytes(output / "release-date"), std::string(c.programDate) + "\n");

    // The changelog as dpkg reads it, from the gzipped file.
    const auto changelog = runProgram(requireTool("gzip"), {"-dc", (output / "changelog.gz").string()});
    ASSERT_EQ(changelog.exitCode, 0) << changelog.err;
    writeBytes(dir.path() / "changelog", changelog.out);
    const auto parsed = runProgram(requireTool("dpkg-parsechangelog"), {"-l", (dir.path() / "changelog").string()});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    EXPECT_THAT(parsed.out, HasSubstr("\nVersion: 7.3\n"));
    EXPECT_THAT(parsed.out, HasSubstr("\nMaintainer: Some Body <some@example.org>\n"));
    EXPECT_THAT(parsed.out, HasSubstr(std::string("\nDate: ") + c.changelogTime + "\n"));
    // stderr is checked as well as the exit code, so a changelog that parses only with a warning
    // still fails.
    EXPECT_THAT(parsed.err, Not(HasSubstr("warning")));
}

// LastCommit: 981173106 gives 2001-02-03 04:05:06 in all three files. An epoch of 1000000000 takes
// precedence over the commit and gives 2001-09-09 01:46:40. "yesterday" is no number, so the
// commit's date stays. Both non-git kinds take the CMakeLists.txt time 1234567890, 2009-02-13.
// Each instance is named after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseFiles,
    ::testing::Values(Dating {"LastCommit", Sources::Git, "981173106", std::nullopt, "2001-02-03",
                              "Sat, 03 Feb 2001 04:05:06 +0000", "02-03-2001"},
                      Dating {"SourceDateEpochBeforeTheCommit", Sources::Git, "981173106", std::string("1000000000"),
                              "2001-09-09", "Sun, 09 Sep 2001 01:46:40 +0000", "09-09-2001"},
                      Dating {"OutsideGitTheTimeOfTheSources", Sources::Plain, "1234567890", std::nullopt, "2009-02-13",
                              "Fri, 13 Feb 2009 23:31:30 +0000", "02-13-2009"},
                      Dating {"InsideAnotherRepositoryTheTimeOfTheSources", Sources::InAnotherRepository, "1234567890",
                              std::nullopt, "2009-02-13", "Fri, 13 Feb 2009 23:31:30 +0000", "02-13-2009"},
                      Dating {"AnEpochThatIsNoNumberIsPassedOver", Sources::Git, "981173106", std::string("yesterday"),
                              "2001-02-03", "Sat, 03 Feb 2001 04:05:06 +0000", "02-03-2001"}),
    [](const auto& c) { return std::string(c.param.name); });

// The first run writes the three files, and their times are then set a day back. A second run of
// the same release must leave every time unchanged. A run with epoch 1000000000 changes the
// release and must rewrite all three.
TEST_F(ReleaseFiles, AreRewrittenOnlyWhenTheReleaseChanges)
{
    makeSources(sources, Sources::Git, "981173106");
    fs::create_directories(output);
    ASSERT_EQ(write(std::nullopt).exitCode, 0);
    const std::vector<fs::path> files {output / "io.github.vantrel.Vantrel.metainfo.xml", output / "changelog.gz",
                                       output / "release-date"};
    // A day in the past, so any rewrite shows as a new time even if it happens within the same
    // clock tick as the first run.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& file : files)
        fs::last_write_time(file, old);

    // The same release again: what was made from these files stays made.
    ASSERT_EQ(write(std::nullopt).exitCode, 0);
    for (const auto& file : files)
        EXPECT_EQ(fs::last_write_time(file), old) << file;

    ASSERT_EQ(write(std::string("1000000000")).exitCode, 0);
    for (const auto& file : files)
        EXPECT_NE(fs::last_write_time(file), old) << file;
    // 1000000000 seconds is 2001-09-09, the same date as in the table.
    EXPECT_EQ(readBytes(output / "release-date"), "09-09-2001\n");
}

// Checks the gzip header: bytes 0-1 are the magic, byte 3 the flags with 0x08 marking a stored
// file name, bytes 4-7 the modification time, and byte 8 the extra flags. The check expects a
// header with no name and a zero time.
TEST_F(ReleaseFiles, ChangelogIsPackedAtMostWithoutNameOrTime)
{
    makeSources(sources, Sources::Git, "981173106");
    fs::create_directories(output);
    ASSERT_EQ(write(std::nullopt).exitCode, 0);
    const std::string gz = readBytes(output / "changelog.gz");
    // The fixed gzip header is 10 bytes, so the size is asserted before bytes 3 to 8 are indexed.
    ASSERT_GE(gz.size(), 10u);
    EXPECT_EQ(gz.substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(gz[3] & 0x08, 0) << "a file name in the header";
    EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << "a time in the header";
    EXPECT_EQ(static_cast<unsigned char>(gz[8]), 2) << "not packed with -9";
}

} // namespace
