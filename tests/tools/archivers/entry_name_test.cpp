/*
 * Checks placeOf, which turns an entry's names into the path components where it is placed, a
 * refusal, or a skip. Each row builds EntryNames with plainly or withUnicodePath and gives the
 * junkPaths flag. The test compares components and the folder flag only when the entry is neither
 * refused nor skipped, because such rows leave them empty.
 */
#include "archivers/entry_name.h"

#include <gtest/gtest.h>

using namespace vantrel::archivers;
using Names = std::vector<std::string>;

namespace {

struct NameCase {
    const char* name;
    EntryNames names;
    bool junkPaths;
    // Components are relative to the target folder, with . and empty parts gone.
    Names components; // where it is placed; none when refused or skipped
    bool folder = false;
    // refused is for a name that would land outside the target. skipped is for a name that stays
    // inside but cannot be made, judged by the last rows.
    bool refused = false;
    bool skipped = false;
};

// Both names the same, no Unicode path field and no UTF-8 flag: the ordinary entry.
EntryNames plainly(std::string name) { return {name, name, std::nullopt, false}; }

// libzip names an entry by its Unicode path field wherever one applies.
EntryNames withUnicodePath(std::string plain, std::string unicodePath, bool utf8Flag)
{
    // The first member is the name libzip reports, which is the Unicode path here; the plain name
    // and the field itself follow. unicodePath is copied twice and only plain is moved.
    return {unicodePath, std::move(plain), unicodePath, utf8Flag};
}

class EntryPlaces : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryPlaces, AreTheCheckedNameItself)
{
    const auto& c = GetParam();
    // One call yields everything the row checks: refusal, skip, components and folder flag.
    const EntryPlace place = placeOf(c.names, c.junkPaths);
    EXPECT_EQ(place.refusal.has_value(), c.refused) << place.refusal.value_or("");
    EXPECT_EQ(place.skipped.has_value(), c.skipped);
    if (!c.refused && !c.skipped) {
        EXPECT_EQ(place.components, c.components);
        EXPECT_EQ(place.folder, c.folder);
    }
}

// Backslashes split like slashes, a trailing separator marks a folder, and junking keeps only the
// last component. A junked folder therefore places nothing. .., absolute and drive names are
// refused, even when junked if the last component is ...
INSTANTIATE_TEST_SUITE_P(
    Table, EntryPlaces,
    ::testing::Values(
        NameCase {"Plain", plainly("WINDOWS/Favorites/a.url"), false, {"WINDOWS", "Favorites", "a.url"}},
        NameCase {"Backslashes", plainly("WINDOWS\\Favorites\\a.url"), false, {"WINDOWS", "Favorites", "a.url"}},
        NameCase {"DotsAndEmptyComponents", plainly("./a//./b.txt"), false, {"a", "b.txt"}},
        NameCase {"Folder", plainly("WINDOWS/Favorites/"), false, {"WINDOWS", "Favorites"}, true},
        NameCase {"JunkedPath", plainly("temp/vantrel/win.ini"), true, {"win.ini"}},
        NameCase {"JunkedFolderMakesNothing", plainly("temp/vantrel/"), true, {}, true},
        NameCase {"DotDot", plainly("../evil.txt"), false, {}, false, true},
        NameCase {"DotDotBelowAFolder", plainly("a\\..\\..\\evil.txt"), false, {}, false, true},
        NameCase {"Absolute", plainly("/tmp/evil.txt"), false, {}, false, true},
        NameCase {"Drive", plainly("C:/evil.txt"), false, {}, false, true},
        NameCase {"JunkedDotDot", plainly("sub/.."), true, {}, false, true},
        // Readers that honour the field and readers that do not each take
        // their own name; every one is checked.
        NameCase {"UnicodePathClimbsOut", withUnicodePath("a.url", "../../evil.url", false), false, {}, false, true},
        NameCase {"PlainNameClimbsOut",
                  withUnicodePath("../../progs/kestrun", "WINDOWS/Favorites/a.url", false),
                  false,
                  {},
                  false,
                  true},
        // Without the UTF-8 bit every reader takes the field: it is the name.
        NameCase {"UnicodePathNamesTheEntry",
                  withUnicodePath("progs/vantrel1_0/kestrun", "WINDOWS/Favorites/a.url", false),
                  false,
                  {"WINDOWS", "Favorites", "a.url"}},
        // With it, some readers take the plain name and some the field: refused.
        NameCase {"UnicodePathDisagreesWithAUtf8Name",
                  withUnicodePath("progs/vantrel1_0/kestrun", "WINDOWS/Favorites/a.url", true),
                  false,
                  {},
                  false,
                  true},
        NameCase {"UnicodePathAgreesWithAUtf8Name",
                  withUnicodePath("B\xC3\xBC"
                                  "cher.url",
                                  "B\xC3\xBC"
                                  "cher.url",
                                  true),
                  false,
                  {"B\xC3\xBC"
                   "cher.url"}},
        NameCase {"NoDosName", plainly("WINDOWS/a<b>.url"), false, {}, false, false, true},
        NameCase {"ControlCharacter", plainly("WINDOWS/two\nlines.url"), false, {}, false, false, true}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
