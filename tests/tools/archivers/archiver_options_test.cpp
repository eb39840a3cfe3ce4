/*
 * Table tests for the zip and unzip command-line parsers. Each row gives a word list and either
 * the ZipCommand or UnzipCommand it must equal, or the text its UsageError must contain. The zip
 * and unzip helpers build an expected command from defaults: a lambda sets the flags, then the
 * archive and the file list or folder are filled in. Each suite's last argument turns the row name
 * into the test name.
 */
#include "archivers/archiver_options.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vantrel::archivers;
using Args = std::vector<std::string>;

namespace {

// set runs before archive and files are assigned, so those fields would be overwritten here; the
// lambda is only for flags.
ZipCommand zip(std::function<void(ZipCommand&)> set, std::string archive, Args files)
{
    ZipCommand c;
    set(c);
    c.archive = std::move(archive);
    c.files = std::move(files);
    return c;
}

struct ZipLine {
    const char* name;
    Args args;
    ZipCommand expected;
};

class ZipOptions : public ::testing::TestWithParam<ZipLine> {};

TEST_P(ZipOptions, ParseAsInfoZipDoes) { EXPECT_EQ(parseZipCommand(GetParam().args), GetParam().expected); }

// The rows cover a cluster that sets five flags at once (-gqouS), options split apart and placed
// after the archive name, and an archive given with no files. In the split case only the first
// non-option word is the archive and the later ones are files.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipOptions,
    ::testing::Values(
        ZipLine {"Cluster",
                 {"-gqouS", "Config1.vtz", "c:\\temp\\vantrel\\*.*"},
                 zip([](ZipCommand& c) { c.grow = c.quiet = c.archiveTime = c.update = c.systemFiles = true; },
                     "Config1.vtz", {"c:\\temp\\vantrel\\*.*"})},
        ZipLine {"QuietUpdateRecurse",
                 {"-qur", "Config1f.vtz", "C:\\Program Files\\My Favorites"},
                 zip([](ZipCommand& c) { c.quiet = c.update = c.recurse = true; }, "Config1f.vtz",
                     {"C:\\Program Files\\My Favorites"})},
        ZipLine {"SeparateAndAfterTheArchive",
                 {"-q", "a.zip", "-j", "x.txt", "-r", "y"},
                 zip([](ZipCommand& c) { c.quiet = c.junkPaths = c.recurse = true; }, "a.zip", {"x.txt", "y"})},
        ZipLine {"NoFiles", {"a.zip"}, zip([](ZipCommand&) {}, "a.zip", {})}),
    [](const auto& c) { return std::string(c.param.name); });

// Same order as zip(): flags first, then archive and exdir; an empty exdir means the line had no
// -d.
UnzipCommand unzip(std::function<void(UnzipCommand&)> set, std::string archive, std::optional<std::string> exdir)
{
    UnzipCommand c;
    set(c);
    c.archive = std::move(archive);
    c.exdir = std::move(exdir);
    return c;
}

struct UnzipLine {
    const char* name;
    Args args;
    UnzipCommand expected;
};

class UnzipOptions : public ::testing::TestWithParam<UnzipLine> {};

TEST_P(UnzipOptions, ParseAsInfoZipDoes) { EXPECT_EQ(parseUnzipCommand(GetParam().args), GetParam().expected); }

// The -d folder may be the next word or be glued to the option, even at the end of a cluster,
// where the rest of the word is taken, space included. Of -o and -n the later one wins. With
// neither, overwrite keeps UnzipCommand's default.
INSTANTIATE_TEST_SUITE_P(
    Table, UnzipOptions,
    ::testing::Values(
        UnzipLine {"JunkQuietOverwrite",
                   {"-jqo", "Config1.vtz", "-d", "c:\\temp\\vantrel\\"},
                   unzip([](UnzipCommand& c) { c.junkPaths = c.quiet = true, c.overwrite = Overwrite::Always; },
                         "Config1.vtz", "c:\\temp\\vantrel\\")},
        UnzipLine {"FolderGlued",
                   {"-o", "Config1f.vtz", "-dC:\\"},
                   unzip([](UnzipCommand& c) { c.overwrite = Overwrite::Always; }, "Config1f.vtz", "C:\\")},
        UnzipLine {"FolderEndsACluster",
                   {"-qd", "C:\\x", "a.vtz"},
                   unzip([](UnzipCommand& c) { c.quiet = true; }, "a.vtz", "C:\\x")},
        UnzipLine {"FolderGluedInACluster",
                   {"a.vtz", "-qdC:\\x y"},
                   unzip([](UnzipCommand& c) { c.quiet = true; }, "a.vtz", "C:\\x y")},
        UnzipLine {"Never",
                   {"-n", "a.zip"},
                   unzip([](UnzipCommand& c) { c.overwrite = Overwrite::Never; }, "a.zip", {})},
        UnzipLine {"LaterOfOAndNWins",
                   {"-o", "-n", "a.zip"},
                   unzip([](UnzipCommand& c) { c.overwrite = Overwrite::Never; }, "a.zip", {})},
        UnzipLine {"AsksByDefault", {"a.zip"}, unzip([](UnzipCommand&) {}, "a.zip", {})}),
    [](const auto& c) { return std::string(c.param.name); });

// fault is text the UsageError message must contain, mostly the refused option itself.
struct BadLine {
    const char* name;
    Args args;
    const char* fault;
};

class ZipRefusedOptions : public ::testing::TestWithParam<BadLine> {};

// Reaching FAIL() means the parser accepted the line; an exception other than UsageError escapes
// the catch and fails the test as well.
TEST_P(ZipRefusedOptions, AreUsageErrors)
{
    try {
        parseZipCommand(GetParam().args);
        FAIL() << "accepted";
    } catch (const UsageError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(GetParam().fault));
    }
}

// An unknown letter inside a cluster is reported alone as -x; -@ and -d are refused, and so is a
// line with no archive name, even when it has options.
INSTANTIATE_TEST_SUITE_P(Table, ZipRefusedOptions,
                         ::testing::Values(BadLine {"UnknownInACluster", {"-gqx", "a.zip", "b"}, "-x"},
                                           BadLine {"NameListFromInput", {"-@", "a.zip"}, "-@"},
                                           BadLine {"Delete", {"-d", "a.zip", "b"}, "-d"},
                                           BadLine {"OptionsOnly", {"-qur"}, "no zip file"},
                                           BadLine {"Nothing", {}, "no zip file"}),
                         [](const auto& c) { return std::string(c.param.name); });

class UnzipRefusedOptions : public ::testing::TestWithParam<BadLine> {};

TEST_P(UnzipRefusedOptions, AreUsageErrors)
{
    try {
        parseUnzipCommand(GetParam().args);
        FAIL() << "accepted";
    } catch (const UsageError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(GetParam().fault));
    }
}

// unzip refuses -S, which zip takes, and -Z. A trailing -d with no folder has its own message, and
// a word after the archive that is not an option is refused by name.
INSTANTIATE_TEST_SUITE_P(Table, UnzipRefusedOptions,
                         ::testing::Values(BadLine {"UnknownInACluster", {"-jqx", "a.zip"}, "-x"},
                                           BadLine {"ZipInfo", {"-Z1", "a.zip"}, "-Z"},
                                           BadLine {"SystemFilesIsZipsOnly", {"-S", "a.zip"}, "-S"},
                                           BadLine {"FolderMissing", {"a.zip", "-d"}, "-d needs a folder"},
                                           BadLine {"MemberNames", {"a.zip", "win.ini"}, "win.ini"},
                                           BadLine {"OptionsOnly", {"-o"}, "no zip file"}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
