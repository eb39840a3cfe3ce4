/*
 * Tests expandZipArguments, which turns zip arguments written as DOS paths and wildcards into a
 * PackList of roots and of items relative to them, using the machine's drives and current folder.
 * The Expansion fixture builds drive C: with plain, hidden and system files under temp/vantrel and
 * a favorites tree. It then runs the expansion and regroups the items by root, finding each root's
 * drive folder by device and inode. Table cases cover wildcards, case, recursion, hidden and
 * system files and duplicate names. Further tests cover relative names, several drives, warnings
 * for unmatched arguments, and the refusal of links off the drive, dangling links and fifos.
 */
#include "archivers/zip_expansion.h"
#include "platform/file_attributes.h"
#include "support/test_machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace vantrel::archivers;
using namespace vantrel::platform;
using ::testing::HasSubstr;
using vantrel::testing::TempDir;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;
using Names = std::vector<std::string>;

namespace {

// One root's drive folder and the relative names packed under it. The defaulted == lets whole
// result vectors be compared in one check.
struct DriveNames {
    fs::path root;
    Names names;
    bool operator==(const DriveNames&) const = default;
};

// C:\temp\vantrel as the save leaves it, and a favorites folder.
class Expansion : public ::testing::Test {
protected:
    // MSDOS.SYS is read-only, hidden and system, and hidden.txt and desktop.ini are hidden, so
    // only the systemFiles rule takes them. The Secret folder is hidden too, which keeps its
    // contents out of recursion without systemFiles. Empty is created directly because no file
    // makes it.
    Expansion()
    {
        for (const char* name : {"WIN.INI", "system.ini", "README", "autoexec.bat"})
            m.put(std::string("temp/vantrel/") + name);
        writeHostAttributes(m.put("temp/vantrel/MSDOS.SYS"),
                            attributes::ReadOnly | attributes::Hidden | attributes::System);
        writeHostAttributes(m.put("temp/vantrel/hidden.txt"), attributes::Hidden);
        m.put("temp/vantrel/sub/inner.txt");

        m.put("WINDOWS/Favorites/News.url");
        m.put("WINDOWS/Favorites/Links/Site.url");
        writeHostAttributes(m.put("WINDOWS/Favorites/desktop.ini"), attributes::Hidden);
        m.put("WINDOWS/Favorites/Secret/inside.url");
        writeHostAttributes(m.driveC() / "WINDOWS" / "Favorites" / "Secret", attributes::Hidden);
        fs::create_directories(m.driveC() / "WINDOWS" / "Favorites" / "Empty");
    }

    // The names found on each drive, drives in the order named.
    std::vector<DriveNames> expand(const Names& args, ExpansionRules rules)
    {
        // Expansion writes its warnings to the warnings stream. list stays in the fixture so tests
        // can read list.refused afterwards.
        list = expandZipArguments(m.machine(), args, rules, warnings);
        std::vector<DriveNames> drives;
        // Items refer to roots by index. Roots keep their order in list.roots, and a root with no
        // items is left out of the result.
        for (std::size_t root = 0; root < list.roots.size(); ++root) {
            DriveNames drive {folderOf(list.roots[root]), {}};
            for (const auto& item : list.items) {
                if (item.root == root)
                    drive.names.push_back(item.relative);
            }
            if (!drive.names.empty())
                drives.push_back(drive);
        }
        return drives;
    }

    // The drive folder a root was opened from.
    fs::path folderOf(const PackRoot& root)
    {
        // A root carries a device and inode rather than a path, so the drive folder whose stat
        // matches is returned. If none matches, an empty path is returned.
        for (const char letter : m.machine().drives()) {
            struct stat st {};
            const fs::path folder = m.machine().driveFolder(letter);
            if (::stat(folder.c_str(), &st) == 0 && st.st_dev == root.device && st.st_ino == root.inode)
                return folder;
        }
        return {};
    }

    // The expected root of drive C:, built from the machine root, against which roots are
    // compared.
    fs::path c() const { return m.root() / "dosdevices" / "c:"; }

    TestMachine m;
    std::ostringstream warnings;
    PackList list;
};

struct ExpansionCase {
    const char* name;
    Names args;
    ExpansionRules rules;
    Names expected; // on drive C:
};

class ExpandsAsDos : public Expansion, public ::testing::WithParamInterface<ExpansionCase> {};

// Each case must expand without any warning into one root, drive C:. The names keep the drive's
// spelling, and the expected lists are in byte order, with README before autoexec.bat.
TEST_P(ExpandsAsDos, OnDriveC)
{
    const auto& c = GetParam();
    const auto drives = expand(c.args, c.rules);
    EXPECT_EQ(warnings.str(), "");
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].root, this->c());
    EXPECT_EQ(drives[0].names, c.expected);
}

// recurse enters folders and systemFiles takes hidden and system entries. kPlain leaves both off.
constexpr ExpansionRules kPlain {};
constexpr ExpansionRules kSystem {.recurse = false, .systemFiles = true};
constexpr ExpansionRules kRecurse {.recurse = true, .systemFiles = false};
constexpr ExpansionRules kBoth {.recurse = true, .systemFiles = true};

INSTANTIATE_TEST_SUITE_P(
    Table, ExpandsAsDos,
    ::testing::Values(
        ExpansionCase {"StarDotStarTakesPlainFilesOnly",
                       {"c:\\temp\\vantrel\\*.*"},
                       kPlain,
                       {"temp/vantrel/README", "temp/vantrel/WIN.INI", "temp/vantrel/autoexec.bat",
                        "temp/vantrel/system.ini"}},
        ExpansionCase {"StarDotStarWithSystemFilesTakesHiddenAndSystemToo",
                       {"c:\\temp\\vantrel\\*.*"},
                       kSystem,
                       {"temp/vantrel/MSDOS.SYS", "temp/vantrel/README", "temp/vantrel/WIN.INI",
                        "temp/vantrel/autoexec.bat", "temp/vantrel/hidden.txt", "temp/vantrel/system.ini"}},
        ExpansionCase {"PatternIgnoresCase",
                       {"C:\\TEMP\\VANTREL\\*.ini"},
                       kPlain,
                       {"temp/vantrel/WIN.INI", "temp/vantrel/system.ini"}},
        ExpansionCase {"TrailingDotTakesNamesWithoutOne", {"c:\\temp\\vantrel\\*."}, kPlain, {"temp/vantrel/README"}},
        ExpansionCase {"QuestionMarkIsOneCharacter", {"c:\\temp\\vantrel\\win.in?"}, kPlain, {"temp/vantrel/WIN.INI"}},
        ExpansionCase {"WildcardWithRecurseTakesFolders",
                       {"c:\\temp\\vantrel\\s*"},
                       kRecurse,
                       {"temp/vantrel/sub", "temp/vantrel/sub/inner.txt", "temp/vantrel/system.ini"}},
        ExpansionCase {"NamedHiddenFileIsTaken", {"C:\\temp\\vantrel\\msdos.sys"}, kPlain, {"temp/vantrel/MSDOS.SYS"}},
        ExpansionCase {"FolderWithoutRecurseIsItsEntryOnly", {"C:\\WINDOWS\\Favorites"}, kPlain, {"WINDOWS/Favorites"}},
        ExpansionCase {"FolderWithRecurseLeavesHiddenEntriesOut",
                       {"C:\\windows\\favorites"},
                       kRecurse,
                       {"WINDOWS/Favorites", "WINDOWS/Favorites/Empty", "WINDOWS/Favorites/Links",
                        "WINDOWS/Favorites/Links/Site.url", "WINDOWS/Favorites/News.url"}},
        ExpansionCase {"FolderWithRecurseAndSystemFilesTakesAll",
                       {"C:\\WINDOWS\\Favorites\\"},
                       kBoth,
                       {"WINDOWS/Favorites", "WINDOWS/Favorites/Empty", "WINDOWS/Favorites/Links",
                        "WINDOWS/Favorites/Links/Site.url", "WINDOWS/Favorites/News.url", "WINDOWS/Favorites/Secret",
                        "WINDOWS/Favorites/Secret/inside.url", "WINDOWS/Favorites/desktop.ini"}},
        ExpansionCase {"DriveRootHasNoEntryOfItsOwn",
                       {"C:\\WINDOWS\\Favorites\\..\\..\\"},
                       kRecurse,
                       {"WINDOWS", "WINDOWS/Favorites", "WINDOWS/Favorites/Empty", "WINDOWS/Favorites/Links",
                        "WINDOWS/Favorites/Links/Site.url", "WINDOWS/Favorites/News.url", "temp", "temp/vantrel",
                        "temp/vantrel/README", "temp/vantrel/WIN.INI", "temp/vantrel/autoexec.bat", "temp/vantrel/sub",
                        "temp/vantrel/sub/inner.txt", "temp/vantrel/system.ini"}},
        ExpansionCase {"ANameTwiceIsListedOnce",
                       {"c:\\temp\\vantrel\\win.ini", "C:\\TEMP\\vantrel\\*.ini"},
                       kPlain,
                       {"temp/vantrel/WIN.INI", "temp/vantrel/system.ini"}}),
    [](const auto& c) { return std::string(c.param.name); });

// The current folder C:\temp resolves vantrel\win.ini, but the item still keeps its path from the
// drive root, temp/vantrel/WIN.INI.
TEST_F(Expansion, RelativeNamesStartInTheCurrentFolderButKeepTheirPathFromTheRoot)
{
    m.machine().changeDirectory("C:\\temp");
    const auto drives = expand({"vantrel\\win.ini"}, kPlain);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].names, Names {"temp/vantrel/WIN.INI"});
}

// D: is named first, so its list comes first. C:\autoexec.bat does not exist, since the file lies
// in temp\vantrel, so it is warned of and adds nothing. C: gets its list from the third argument.
TEST_F(Expansion, EachDriveGetsItsOwnListInTheOrderNamed)
{
    const fs::path d = m.addDrive('d');
    writeBytes(d / "data" / "notes.txt", "x");
    const auto drives = expand({"D:\\DATA\\*.*", "C:\\autoexec.bat", "c:\\temp\\vantrel\\readme"}, kPlain);
    EXPECT_EQ(drives, (std::vector<DriveNames> {{m.machine().driveFolder('d'), {"data/notes.txt"}},
                                                {c(), {"temp/vantrel/README"}}}));
    EXPECT_EQ(warnings.str(), "zip warning: name not matched: C:\\autoexec.bat\n");
}

// A wildcard with no match, a missing folder and an unknown drive Q: each give one warning line,
// in argument order. A folder named without recurse counts as matched and yields only its own
// entry.
TEST_F(Expansion, WarnsOfEveryArgumentThatMatchesNothing)
{
    const auto drives
        = expand({"c:\\temp\\vantrel\\*.doc", "C:\\nowhere\\*.*", "Q:\\x.txt", "c:\\temp\\vantrel\\sub\\"}, kPlain);
    EXPECT_EQ(drives, (std::vector<DriveNames> {{c(), {"temp/vantrel/sub"}}}));
    EXPECT_EQ(warnings.str(), "zip warning: name not matched: c:\\temp\\vantrel\\*.doc\n"
                              "zip warning: name not matched: C:\\nowhere\\*.*\n"
                              "zip warning: name not matched: Q:\\x.txt\n");
}

// What is no file or folder of the drive is refused with a warning that
// names it, and never opened for reading; a link that stays on its drive
// is followed.
struct RefusalCase {
    const char* name;
    std::function<void(const fs::path& favorites, const fs::path& host)> make;
    Names args;
    Names expected;
    const char* warning; // none: nothing refused
};

class Refuses : public Expansion, public ::testing::WithParamInterface<RefusalCase> {};

// Links and the fifo are made inside Favorites before expansion. found joins the names of every
// root, and list.refused must be set exactly when a warning is expected.
TEST_P(Refuses, WhatLeadsOffTheDriveOrIsNoFile)
{
    const auto& c = GetParam();
    TempDir host;
    writeBytes(host.path() / "secret.txt", "secret");
    c.make(m.driveC() / "WINDOWS" / "Favorites", host.path());

    Names found;
    for (const auto& drive : expand(c.args, kRecurse))
        found.insert(found.end(), drive.names.begin(), drive.names.end());

    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(list.refused, c.warning != nullptr);
    if (c.warning) {
        EXPECT_THAT(warnings.str(), HasSubstr(c.warning));
    } else {
        EXPECT_EQ(warnings.str(), "");
    }
}

// What recursion over Favorites yields when nothing is added. Secret and desktop.ini are hidden,
// so they are left out.
const Names kFavoritesSeen {"WINDOWS/Favorites", "WINDOWS/Favorites/Empty", "WINDOWS/Favorites/Links",
                            "WINDOWS/Favorites/Links/Site.url", "WINDOWS/Favorites/News.url"};

// Adds the extra names and sorts the whole list into the byte order the cases expect.
Names favoritesAnd(std::initializer_list<const char*> more)
{
    Names names = kFavoritesSeen;
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

// Each refused item is left out with its own warning while the rest of Favorites is still taken. A
// link that stays on the drive is followed and listed under the link's own name, as in
// Sub/inner.txt.
INSTANTIATE_TEST_SUITE_P(
    Table, Refuses,
    ::testing::Values(
        RefusalCase {"ALinkToAHostFile",
                     [](const fs::path& f, const fs::path& host) {
                         fs::create_symlink(host / "secret.txt", f / "evil.url");
                     },
                     {"C:\\WINDOWS\\Favorites"},
                     kFavoritesSeen,
                     "C:\\WINDOWS\\Favorites\\evil.url is a link that leads off its drive"},
        RefusalCase {"ALinkToAHostFolder",
                     [](const fs::path& f, const fs::path& host) {
                         fs::create_directory_symlink(host, f / "Links" / "Out");
                     },
                     {"C:\\WINDOWS\\Favorites"},
                     kFavoritesSeen,
                     "C:\\WINDOWS\\Favorites\\Links\\Out is a link that leads off its drive"},
        RefusalCase {"ALinkClimbingOutOfTheDrive",
                     [](const fs::path& f, const fs::path&) {
                         fs::create_symlink("../../../../../../../../etc/passwd", f / "up.url");
                     },
                     {"C:\\WINDOWS\\Favorites"},
                     kFavoritesSeen,
                     "up.url is a link that leads off its drive"},
        RefusalCase {"ADanglingLink",
                     [](const fs::path& f, const fs::path&) { fs::create_symlink("nowhere.url", f / "gone.url"); },
                     {"C:\\WINDOWS\\Favorites"},
                     kFavoritesSeen,
                     "gone.url is a link that leads nowhere"},
        RefusalCase {"AFifo",
                     [](const fs::path& f, const fs::path&) { ::mkfifo((f / "pipe.url").c_str(), 0600); },
                     {"C:\\WINDOWS\\Favorites"},
                     kFavoritesSeen,
                     "pipe.url is neither a file nor a folder"},
        RefusalCase {"ANamedLinkOffTheDrive",
                     [](const fs::path& f, const fs::path& host) {
                         fs::create_symlink(host / "secret.txt", f / "evil.url");
                     },
                     {"C:\\WINDOWS\\Favorites\\evil.url"},
                     {},
                     "evil.url is a link that leads off its drive"},
        RefusalCase {"ALinkOnTheDriveIsFollowed",
                     [](const fs::path& f, const fs::path&) { fs::create_symlink("News.url", f / "Again.url"); },
                     {"C:\\WINDOWS\\Favorites"},
                     favoritesAnd({"WINDOWS/Favorites/Again.url"}),
                     nullptr},
        RefusalCase {"AFolderLinkOnTheDriveIsFollowed",
                     [](const fs::path& f, const fs::path&) {
                         // Relative to Favorites, ../.. is drive C:, so this link leads to
                         // temp/vantrel/sub and stays on the drive.
                         fs::create_directory_symlink("../../temp/vantrel/sub", f / "Sub");
                     },
                     {"C:\\WINDOWS\\Favorites"},
                     favoritesAnd({"WINDOWS/Favorites/Sub", "WINDOWS/Favorites/Sub/inner.txt"}),
                     nullptr}),
    [](const auto& c) { return std::string(c.param.name); });

// Links/Up leads back to Favorites, which holds Links again. The walk takes Up's visible entries,
// Empty and News.url, but does not go into Links a second time through it, which would repeat
// without end.
TEST_F(Expansion, AFolderLinkBackUpTheTreeStopsWhereItWouldComeRound)
{
    fs::create_directory_symlink("..", m.driveC() / "WINDOWS" / "Favorites" / "Links" / "Up");
    const auto drives = expand({"C:\\WINDOWS\\Favorites\\Links"}, kRecurse);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].names,
              (Names {"WINDOWS/Favorites/Links", "WINDOWS/Favorites/Links/Site.url", "WINDOWS/Favorites/Links/Up",
                      "WINDOWS/Favorites/Links/Up/Empty", "WINDOWS/Favorites/Links/Up/News.url"}));
}

} // namespace
