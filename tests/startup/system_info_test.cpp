/*
 * Checks, case by case, which registry paths the start-up keeps. Each case stores a Windows root,
 * a favourites folder and a bookmark file, with or without a trailing NUL. It then runs
 * CheckComponents on a fixture machine and compares the Windows directory, the two browser paths
 * and the two save items. SetUp gives the machine a WIN.INI, a favourites link, a bookmark file
 * and the two archivers, so only the stored paths decide the outcome. Paths on the host, the host
 * root, a drive the machine lacks, a relative name or nothing are expected to be dropped together.
 */
#include "catalogue/catalogue.h"
#include "startup/start_up.h"
#include "platform/registry.h"
#include "support/program_fixture.h"
#include "kit/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel;
using vantrel::testing::ProgramFixture;

namespace {

constexpr const char* kVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kBookmarkList = "Software\\Netscape\\Netscape Navigator\\Bookmark List";

// The three paths the start-up reads from the registry, stored as one case
// gives them, and what the program keeps of them.
struct PathCase {
    const char* name;
    std::string systemRoot;
    std::string favorites;
    std::string bookmarks;
    // When true, store appends one NUL byte to the text, and the size written to the registry
    // counts it.
    bool withNul;
    bool kept; // the paths as stored (less a NUL) and both browser items enabled
};

class RegistryPaths : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override
    {
        fixture.machine().put("WINDOWS/WIN.INI");
        fixture.machine().put("WINDOWS/Favorites/Links/Best.url");
        fixture.machine().put("Program Files/Netscape/bookmark.htm");
        for (const char* archiver : {"zip.exe", "unzip.exe"})
            vantrel::testing::writeBytes(fixture.programFolder() / archiver, "x");
    }

    // Replaces only the first "<host>" with the path of a real temporary folder outside the
    // machine; text without the marker comes back unchanged.
    std::string resolveHost(std::string text) const
    {
        const std::string marker = "<host>";
        if (const auto at = text.find(marker); at != std::string::npos)
            text.replace(at, marker.size(), outside.path().string());
        return text;
    }

    void store(platform::HKEY root, const char* keyPath, const char* value, const std::string& text)
    {
        auto& registry = fixture.services().registry;
        platform::HKEY key = platform::kNullKey;
        // A nonzero result from either registry call fails the test and leaves store early, so the
        // value is never half written.
        ASSERT_EQ(registry.createKey(root, keyPath, 0x3F, key), 0);
        // The text is copied so the optional NUL can be added without touching the caller's
        // string.
        std::string bytes = text;
        if (GetParam().withNul)
            bytes.push_back('\0');
        ASSERT_EQ(registry.setValue(key, value, 1, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    static_cast<platform::DWORD>(bytes.size())),
                  0);
        registry.closeKey(key);
    }

    ProgramFixture fixture;
    // A host folder outside the machine, whose path resolveHost puts in place of "<host>".
    vantrel::testing::TempDir outside;
};

TEST_P(RegistryPaths, AreTakenOnlyOnTheMachinesDrives)
{
    const auto& c = GetParam();
    store(platform::HKEY_LOCAL_MACHINE, kVersionKey, "SystemRoot", resolveHost(c.systemRoot));
    store(platform::HKEY_CURRENT_USER, kShellFolders, "Favorites", resolveHost(c.favorites));
    store(platform::HKEY_CURRENT_USER, kBookmarkList, "File Location", resolveHost(c.bookmarks));

    // The lambda hands the catalogue a fixed date string, so its state does not depend on the day
    // the test runs.
    catalogue::Catalogue catalogue(fixture.services(), [] { return std::string("09-08-1997"); });
    startup::SystemInfo info;
    ASSERT_TRUE(startup::CheckComponents(fixture.services(), catalogue, info));
    const auto& state = catalogue.dataForSetUp();
    // In both kept cases the stored root is "C:\WINDOWS", so the expected directory is the same
    // whether or not a NUL was stored.
    EXPECT_EQ(info.windowsDirectory, c.kept ? "C:\\WINDOWS" : "");
    EXPECT_EQ(state.favoritesFolder, c.kept ? c.favorites : "");
    EXPECT_EQ(state.bookmarkFile, c.kept ? c.bookmarks : "");
    // The item constants are offset by one from the index of saveItemEnabled, hence the minus one.
    EXPECT_EQ(state.saveItemEnabled[catalogue::kFavoritesItem - 1], c.kept);
    EXPECT_EQ(state.saveItemEnabled[catalogue::kBookmarkItem - 1], c.kept);
}

// Each instance is named by the name field of its case, so a failure reports the case, such as
// Relative, rather than an index.
INSTANTIATE_TEST_SUITE_P(
    Table, RegistryPaths,
    ::testing::Values(PathCase {"WithTheirNul", "C:\\WINDOWS", "C:\\WINDOWS\\Favorites",
                                "C:\\Program Files\\Netscape\\bookmark.htm", true, true},
                      // Stored without a NUL, a path keeps its last letter.
                      PathCase {"WithoutANul", "C:\\WINDOWS", "C:\\WINDOWS\\Favorites",
                                "C:\\Program Files\\Netscape\\bookmark.htm", false, true},
                      PathCase {"OnTheHost", "<host>", "<host>/Favorites", "<host>/bookmark.htm", true, false},
                      PathCase {"TheHostRoot", "/", "/", "/", false, false},
                      PathCase {"OnADriveTheMachineLacks", "Q:\\WINDOWS", "Q:\\WINDOWS\\Favorites", "Q:\\bookmark.htm",
                                true, false},
                      PathCase {"Relative", "WINDOWS", "WINDOWS\\Favorites", "bookmark.htm", true, false},
                      PathCase {"Empty", "", "", "", true, false}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
