/*
 * Tables which entry names entryEscapes refuses, with and without junked paths. Each row gives a
 * name, the junkPaths flag and whether a refusal is expected, and a mismatch prints the refusal
 * reason.
 */
#include "archivers/entry_check.h"

#include <gtest/gtest.h>

using vantrel::archivers::entryEscapes;

namespace {

struct EntryCase {
    const char* name;
    const char* entry;
    bool junkPaths;
    bool escapes;
};

class EntryCheck : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryCheck, RefusesExactlyTheEntriesThatLandOutside)
{
    const auto& c = GetParam();
    // The verdict is whether a reason is present; the text is only there for the failure message.
    const auto reason = entryEscapes(c.entry, c.junkPaths);
    EXPECT_EQ(reason.has_value(), c.escapes) << c.entry << (reason ? ": " + *reason : std::string());
}

// Unjunked, the following escape: any .. component after either separator, a leading slash or
// backslash, a drive prefix at the start, and an empty name. Dots inside a name, lone . components
// and a colon after the first component do not. Junked, only the last component counts, so
// absolute, .. and drive paths pass. A last component that is .., ., empty after a trailing
// backslash, or an empty name is still refused.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryCheck,
    ::testing::Values(
        EntryCase {"PlainFile", "win.ini", false, false},
        EntryCase {"StoredPath", "WINDOWS/Favorites/Links/Site.url", false, false},
        EntryCase {"FolderEntry", "WINDOWS/Favorites/", false, false},
        EntryCase {"DotsInAName", "a/..b/c..", false, false}, EntryCase {"DotComponent", "./a/./b", false, false},
        EntryCase {"ColonLaterOn", "a/C:b", false, false}, EntryCase {"LeadingDotDot", "../evil.txt", false, true},
        EntryCase {"DotDotAlone", "..", false, true}, EntryCase {"DotDotDeeper", "a/b/../../../evil.txt", false, true},
        EntryCase {"DotDotAtTheEnd", "a/..", false, true},
        EntryCase {"DotDotBackslashed", "a\\..\\..\\evil.txt", false, true},
        EntryCase {"DotDotMixed", "a/..\\evil.txt", false, true}, EntryCase {"Absolute", "/etc/passwd", false, true},
        EntryCase {"AbsoluteBackslash", "\\autoexec.bat", false, true},
        EntryCase {"DriveAndRoot", "C:\\autoexec.bat", false, true},
        EntryCase {"DriveRelative", "c:autoexec.bat", false, true}, EntryCase {"EmptyName", "", false, true},
        EntryCase {"JunkedAbsolute", "/etc/passwd", true, false},
        EntryCase {"JunkedDotDotPath", "../../evil.txt", true, false},
        EntryCase {"JunkedDrive", "C:\\WINDOWS\\win.ini", true, false},
        EntryCase {"JunkedFolderEntry", "WINDOWS/Favorites/", true, false},
        EntryCase {"JunkedDotDotLast", "a/..", true, true},
        EntryCase {"JunkedDotDotBackslashLast", "a\\..", true, true}, EntryCase {"JunkedDotLast", "a/.", true, true},
        EntryCase {"JunkedBackslashLast", "a\\", true, true}, EntryCase {"JunkedEmptyName", "", true, true}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
