// Debian's own check of the package: lintian finds no error and no warning,
// and every note it makes is one the package keeps on purpose.
#include "install_support.h"
#include "kit/temp_dir.h"
#include "support/run_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using vantrel::testing::buildPackage;
using vantrel::testing::requireTool;
using vantrel::testing::runProgram;
using vantrel::testing::TempDir;

namespace {

// The notes (lintian's I: tags) that stay, with what they must be about.
struct KeptNote {
    const char* tag;
    const char* about; // a regex for the rest of the line
    const char* why;
};

const KeptNote kKeptNotes[] = {
    {"package-contains-documentation-outside-usr-share-doc", R"(\[usr/lib/vantrel/Readme\.txt\])",
     "the program shows its Readme.txt from its own folder, and vantrel copies it into each machine's "
     "program folder"},
    {"spelling-error-in-binary", R"(programm program \[usr/lib/vantrel/vantrel\])",
     "\"Quit programm\" and \"Please close all programm.\" are the program's texts word for word"},
    {"spelling-error-in-binary", R"(successfull successful \[usr/lib/vantrel/vantrel\])",
     "\"Configuration saved successfull \" is the program's text word for word"},
    {"spelling-error-in-binary", R"(successfull successful \[usr/lib/vantrel/vantrel-machine\])",
     "the program's one table of messages holds that text word for word, and vantrel-machine links it"},
};

// lintian reads every run of letters in a program as text, machine code
// included, where a few bytes can spell a misspelled word (" mor"). Such a
// note is no text of ours: the word is in none of the program's strings.
bool machineCodeReadAsAWord(const std::string& tag, const std::string& about)
{
    std::smatch match;
    if (tag != "spelling-error-in-binary"
        || !std::regex_match(about, match, std::regex(R"((\S+) \S+ \[usr/lib/vantrel/([^/\]]+)\])")))
        return false;
    const auto strings = runProgram(requireTool("readelf"),
                                    {"-p", ".rodata", (fs::path(VANTREL_BUILD_DIR) / "bin" / match[2].str()).string()});
    return strings.exitCode == 0 && !strings.out.empty()
        && !std::regex_search(strings.out, std::regex("\\b" + match[1].str() + "\\b"));
}

TEST(Lintian, FindsNoErrorNorWarningInThePackage)
{
    if (!VANTREL_HARDENED)
        GTEST_SKIP() << "this build has no hardening flags, which lintian asks for; the package is built with them";
    const fs::path lintian = requireTool("lintian");
    TempDir dir;
    const fs::path deb = buildPackage(dir.path());
    const auto run = runProgram(lintian, {"--fail-on", "error,warning", "--display-info", "--tag-display-limit", "0",
                                          deb.string()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::istringstream lines(run.out);
    const std::regex tagLine(R"(([EWIP]): vantrel(?: [a-z]+)?: (\S+)(?: (.*))?)");
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.starts_with("N: "))
            continue;
        ASSERT_TRUE(std::regex_match(line, match, tagLine)) << "a line lintian wrote: " << line;
        const std::string level = match[1];
        const std::string tag = match[2];
        const std::string about = match[3];
        if (level == "E" || level == "W") {
            ADD_FAILURE() << line;
            continue;
        }
        const bool kept = std::any_of(std::begin(kKeptNotes), std::end(kKeptNotes),
                                      [&](const KeptNote& note) {
                                          return tag == note.tag && std::regex_match(about, std::regex(note.about));
                                      })
                       || machineCodeReadAsAWord(tag, about);
        EXPECT_TRUE(kept) << "a note nobody said why the package keeps: " << line;
    }
    EXPECT_THAT(run.err, Not(HasSubstr("error"))) << run.err;
}

} // namespace
