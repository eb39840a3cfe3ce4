/*
 * Checks DOS wildcard matching of a single name against a pattern, and the test for whether a path
 * holds wildcards. A * takes any run of characters, a ? takes exactly one, and case is ignored,
 * non-ASCII letters included.
 */
#include "platform/dos_pattern.h"

#include <gtest/gtest.h>

using vantrel::platform::hasWildcards;
using vantrel::platform::matchesDosPattern;

namespace {

struct PatternCase {
    const char* name;
    const char* pattern;
    bool matches;
};

class DosPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DosPattern, MatchesAsTheDirectorySearchDoes)
{
    const auto& c = GetParam();
    EXPECT_EQ(matchesDosPattern(c.name, c.pattern), c.matches) << c.name << " against " << c.pattern;
}

// *. matches only names with no dot, so readme passes and readme.txt fails; readme.* also takes a
// name with no extension; abcabd against *abd needs the * to give up its first match of ab and try
// again.
INSTANTIATE_TEST_SUITE_P(
    Table, DosPattern,
    ::testing::Values(PatternCase {"win.ini", "*.ini", true}, PatternCase {"WIN.INI", "*.ini", true},
                      PatternCase {"win.ini", "*.dat", false}, PatternCase {"readme", "*.*", true},
                      PatternCase {".hidden", "*.*", true}, PatternCase {"readme", "*", true},
                      PatternCase {"readme", "readme.*", true}, PatternCase {"readme.txt", "readme.*", true},
                      PatternCase {"readme", "*.", true}, PatternCase {"readme.txt", "*.", false},
                      PatternCase {"a.b.c", "*.c", true}, PatternCase {"config.sys", "c?nfig.sys", true},
                      PatternCase {"config.sys", "c?fig.sys", false}, PatternCase {"autoexec.bat", "auto*.bat", true},
                      PatternCase {"autoexec.bak", "auto*.bat", false}, PatternCase {"x", "?", true},
                      PatternCase {"xy", "?", false}, PatternCase {"Restore.ini", "restore.ini", true},
                      PatternCase {"M\u00dcLLER.TXT", "m\u00fcller.*", true}, PatternCase {"abcabd", "*abd", true},
                      PatternCase {"Config1.vtz", "Config?.vtz", true},
                      PatternCase {"Config1f.vtz", "Config?.vtz", false}));

TEST(DosPattern, KnowsWildcards)
{
    EXPECT_TRUE(hasWildcards("*.*"));
    EXPECT_TRUE(hasWildcards("file?.txt"));
    // Backslashes and colons do not count as wildcards.
    EXPECT_FALSE(hasWildcards("C:\\WINDOWS\\win.ini"));
}

} // namespace
