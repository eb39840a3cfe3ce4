/*
 * Runs the built zip.exe and unzip.exe on a bare test machine and checks that DOS file attributes
 * survive packing and unpacking. The fixture's helpers make files with host attributes, pack them
 * with the host zip, and read each entry's stored DOS byte from the central directory. Some tests
 * then patch those bytes in place to stand for archives written elsewhere. The RoundTrip table
 * packs a folder, deletes it and unpacks it. The single tests cover host-made archives, files left
 * in place, backslash names, growing, updating, the archive's time, a damaged archive and zip64.
 */
#include "archive_patch.h"
#include "archivers/central_directory.h"
#include "archivers/exit_codes.h"
#include "archiver_programs.h"
#include "platform/file_attributes.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using namespace vantrel::platform::attributes;
using ::testing::HasSubstr;
using vantrel::archivers::readCentralDirectory;
using vantrel::testing::isZip64;
using vantrel::testing::setStoredDosAttributes;
using vantrel::testing::ArchiverPrograms;
using vantrel::testing::ProgramResult;
using vantrel::testing::readBytes;
using vantrel::testing::runProgram;
using vantrel::testing::writeBytes;
using Names = std::vector<std::string>;

namespace {

class AttributeRoundTrip : public ArchiverPrograms {
protected:
    // A file or folder below C: with these attributes.
    fs::path make(const std::string& relative, unsigned attrs, bool folder = false)
    {
        // For a file, put writes the relative path itself as the content and returns the same full
        // path.
        fs::path path = m.driveC() / relative;
        if (folder)
            fs::create_directories(path);
        else
            path = m.put(relative, relative);
        // The attributes go on only once the file or folder exists.
        writeHostAttributes(path, attrs);
        return path;
    }

    void removeFolder(const std::string& relative) { fs::remove_all(m.driveC() / relative); }

    // The DOS attribute byte of each entry, by stored name.
    std::map<std::string, unsigned> storedBytes(const std::string& archive)
    {
        std::map<std::string, unsigned> bytes;
        // Keyed by stored name, so if a name were stored twice, the later record's byte would win.
        for (const auto& record : readCentralDirectory(programs / archive))
            bytes[record.name] = record.dosAttributes();
        return bytes;
    }

    // Packs files below C: with the host zip itself, names as given.
    void hostPack(const std::string& archive, Names arguments)
    {
        // -q and the archive path come first, so every following argument is a name relative to
        // drive C:, the working directory below.
        arguments.insert(arguments.begin(), {"-q", (programs / archive).string()});
        const ProgramResult packed = runProgram(findOnPath("zip").value(), arguments, m.driveC());
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
    }

    // Success means exit code 0 and nothing at all on standard error, so a warning printed with
    // code 0 still fails.
    static void expectSilentSuccess(const ProgramResult& r)
    {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
};

struct Item {
    std::string path; // below the packed folder
    unsigned attrs;
    bool folder = false;
};

struct RoundTripCase {
    const char* name;
    const char* zipLine;
    const char* unzipLine;
    const char* packedFolder;   // below C:, removed before the unpacking
    const char* restoredFolder; // where the items come back
    bool hiddenPacked;          // -S
    std::vector<Item> items;
};

class RoundTrip : public AttributeRoundTrip, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, GivesBackEachPackedFileWithItsAttributes)
{
    const auto& c = GetParam();
    // Items are made in table order, and each table lists a folder before the files inside it.
    for (const auto& item : c.items)
        make(std::string(c.packedFolder) + "/" + item.path, item.attrs, item.folder);

    expectSilentSuccess(run(c.zipLine));
    // The packed folder is removed, so the unpacking has to recreate every item rather than find
    // it already there.
    removeFolder(c.packedFolder);
    expectSilentSuccess(run(c.unzipLine));

    for (const auto& item : c.items) {
        const fs::path back = m.driveC() / c.restoredFolder / item.path;
        // Without -S the zip line skips Hidden or System items, so they must be absent afterwards:
        // in Favorites, desktop.ini and hidden.url.
        if (!c.hiddenPacked && (item.attrs & (Hidden | System)) != 0) {
            EXPECT_FALSE(fs::exists(back)) << item.path << " is left out without -S";
            continue;
        }
        // Folders read back with Directory added to their table attributes: Links, listed as
        // Normal, must read Normal | Directory.
        EXPECT_EQ(readHostAttributes(back), item.attrs | (item.folder ? Directory : 0u)) << item.path;
    }
}

// Files named as in a system folder, each with a different mix of the ReadOnly, Hidden, System and
// Archive bits.
const std::vector<Item> kStagingFolder {
    {"MSDOS.SYS", ReadOnly | Hidden | System},
    {"SYSTEM.DAT", Hidden | System | Archive},
    {"USER.DAT", Hidden | System},
    {"hidden.txt", Hidden},
    {"CONFIG.SYS", ReadOnly},
    {"AUTOEXEC.BAT", Archive},
    {"win.ini", Normal},
};

// Nested folders, so recursion and folder entries are exercised; two of the files are Hidden and
// come back only with -S.
const std::vector<Item> kFavorites {
    {"News.url", Normal},
    {"Links", Normal, true},
    {"Links/Site.url", ReadOnly},
    {"Links/desktop.ini", Hidden | System},
    {"Channels", Normal, true},
    {"Channels/old.url", ReadOnly | Archive},
    {"Channels/hidden.url", Hidden},
};

// A Hidden folder and a file inside it, used only in a case with -S, where both must come back.
std::vector<Item> favoritesWithAHiddenFolder()
{
    std::vector<Item> items = kFavorites;
    items.push_back({"Secret", Hidden | Archive, true});
    items.push_back({"Secret/inside.url", ReadOnly});
    return items;
}

// StagingFolder and PathsJunkedByZip pack the same items. The second drops paths at zip time and
// unpacks into temp/flat, so the attributes follow each entry rather than its folder.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundTrip,
    ::testing::Values(RoundTripCase {"StagingFolder", R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)",
                                     R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)", "temp/vantrel",
                                     "temp/vantrel", true, kStagingFolder},
                      RoundTripCase {"Favorites", R"(zip.exe -qur Config1f.vtz C:\WINDOWS\Favorites)",
                                     R"(unzip.exe -o Config1f.vtz -dC:\)", "WINDOWS/Favorites", "WINDOWS/Favorites",
                                     false, kFavorites},
                      RoundTripCase {"FavoritesWithHiddenFiles", R"(zip.exe -qurS Config1f.vtz C:\WINDOWS\Favorites)",
                                     R"(unzip.exe -o Config1f.vtz -dC:\)", "WINDOWS/Favorites", "WINDOWS/Favorites",
                                     true, favoritesWithAHiddenFolder()},
                      RoundTripCase {"PathsJunkedByZip", R"(zip.exe -qjS Flat.vtz c:\temp\vantrel\*.*)",
                                     R"(unzip.exe -qo Flat.vtz -d c:\temp\flat\)", "temp/vantrel", "temp/flat", true,
                                     kStagingFolder}),
    [](const auto& c) { return std::string(c.param.name); });

// From an archive of the host zip only the read-only state comes back: MSDOS.SYS returns as
// ReadOnly alone, and hidden.txt returns as Normal.
TEST_F(AttributeRoundTrip, AnArchiveOfTheHostZipUnpacksWithTheModesReadOnlyAndNothingHidden)
{
    make("temp/vantrel/MSDOS.SYS", ReadOnly | Hidden | System);
    make("temp/vantrel/hidden.txt", Hidden);
    make("temp/vantrel/win.ini", Normal);
    hostPack("Host.vtz", {"temp/vantrel/MSDOS.SYS", "temp/vantrel/hidden.txt", "temp/vantrel/win.ini"});
    removeFolder("temp/vantrel");

    expectSilentSuccess(run(R"(unzip.exe -jqo Host.vtz -d c:\temp\vantrel\)"));

    EXPECT_EQ(readHostAttributes(m.driveC() / "temp/vantrel/MSDOS.SYS"), ReadOnly);
    EXPECT_EQ(readHostAttributes(m.driveC() / "temp/vantrel/hidden.txt"), Normal);
    EXPECT_EQ(readHostAttributes(m.driveC() / "temp/vantrel/win.ini"), Normal);
}

TEST_F(AttributeRoundTrip, ARecordWithoutReadOnlyLeavesTheModesReadOnly)
{
    make("temp/vantrel/MSDOS.SYS", ReadOnly);
    hostPack("Host.vtz", {"temp/vantrel/MSDOS.SYS"});
    // Hidden alone, as another program might have written it over a read-only mode.
    setStoredDosAttributes(programs / "Host.vtz", [](const auto&) { return std::optional<std::uint8_t>(Hidden); });
    removeFolder("temp/vantrel");

    expectSilentSuccess(run(R"(unzip.exe -jqo Host.vtz -d c:\temp\vantrel\)"));

    // The patched byte says Hidden only, while the file's mode was read-only, so both show up:
    // ReadOnly | Hidden.
    EXPECT_EQ(readHostAttributes(m.driveC() / "temp/vantrel/MSDOS.SYS"), ReadOnly | Hidden);
}

TEST_F(AttributeRoundTrip, AFileThatUnzipLeavesInPlaceKeepsItsAttributes)
{
    make("temp/vantrel/MSDOS.SYS", ReadOnly | Hidden | System);
    make("temp/vantrel/new.txt", Hidden);
    expectSilentSuccess(run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)"));
    removeFolder("temp/vantrel");
    // A file msdos.sys with other content is put where MSDOS.SYS was. With -n it must keep its
    // content and its Normal attributes, while new.txt, which is absent, is unpacked as Hidden.
    m.put("temp/vantrel/msdos.sys", "kept");

    expectSilentSuccess(run(R"(unzip.exe -jqn Config1.vtz -d c:\temp\vantrel\)"));

    EXPECT_EQ(readBytes(m.driveC() / "temp/vantrel/msdos.sys"), "kept");
    EXPECT_EQ(readHostAttributes(m.driveC() / "temp/vantrel/msdos.sys"), Normal);
    EXPECT_EQ(readHostAttributes(m.driveC() / "temp/vantrel/new.txt"), Hidden);
}

TEST_F(AttributeRoundTrip, EntriesOfAnMsDosArchiveWithBackslashesGetTheirAttributes)
{
    make("WINDOWS/AAAAAAA.INI", Normal);
    hostPack("Dos.vtz", {"WINDOWS/AAAAAAA.INI"});
    // As a DOS program stores it: made on MS-DOS, a backslash between the components.
    std::string bytes = readBytes(programs / "Dos.vtz");
    // Every occurrence of the name, in both the local header and the central record, has its
    // separator at index 7 ("WINDOWS" has seven letters) made a backslash. The search then resumes
    // at the same spot, which no longer matches.
    for (auto at = bytes.find("WINDOWS/AAAAAAA.INI"); at != std::string::npos;
         at = bytes.find("WINDOWS/AAAAAAA.INI", at))
        bytes[at + 7] = '\\';
    // Byte 5 of the first central record is the high byte of "version made by", the system that
    // wrote the entry; 0 is MS-DOS.
    bytes[bytes.find("PK\x01\x02") + 5] = 0;
    writeBytes(programs / "Dos.vtz", bytes);
    setStoredDosAttributes(programs / "Dos.vtz",
                           [](const auto&) { return std::optional<std::uint8_t>(Hidden | Archive); });
    removeFolder("WINDOWS");

    const ProgramResult r = run(R"(unzip.exe -qo Dos.vtz -dC:\)");

    // Any exit code up to Warning passes; what must come through is the stored Hidden | Archive
    // byte.
    EXPECT_LE(r.exitCode, vantrel::archivers::unzip_exit::Warning) << r.err;
    EXPECT_EQ(readHostAttributes(m.driveC() / "WINDOWS/AAAAAAA.INI"), Hidden | Archive);
}

TEST_F(AttributeRoundTrip, GrowingTouchesNoEntryThatTheRunDidNotAdd)
{
    make("temp/other/old.txt", Hidden);
    hostPack("Config1.vtz", {"temp/other/old.txt"});
    // Snapshot of the host-made entry's byte, compared after zip.exe grows the archive.
    const auto before = storedBytes("Config1.vtz");
    make("temp/vantrel/MSDOS.SYS", ReadOnly | Hidden | System);

    expectSilentSuccess(run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)"));

    const auto after = storedBytes("Config1.vtz");
    EXPECT_EQ(after.at("temp/other/old.txt"), before.at("temp/other/old.txt"));
    EXPECT_EQ(after.at("temp/vantrel/MSDOS.SYS"), ReadOnly | Hidden | System);
}

TEST_F(AttributeRoundTrip, UpdatingLeavesTheEntriesOfUnchangedFilesAsTheyWere)
{
    // Both files are dated two days back, so the first pack's entries are not older than them;
    // only a file changed afterwards counts as newer for -u.
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(make("temp/vantrel/same.txt", Normal), longAgo);
    fs::last_write_time(make("temp/vantrel/changed.txt", Normal), longAgo);
    expectSilentSuccess(run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)"));
    // New attributes alone leave a file's time as it was, so zip -u keeps its entry.
    writeHostAttributes(m.driveC() / "temp/vantrel/same.txt", Hidden);
    m.put("temp/vantrel/changed.txt", "new content");
    writeHostAttributes(m.driveC() / "temp/vantrel/changed.txt", System);
    make("temp/vantrel/added.txt", Hidden | Archive);

    expectSilentSuccess(run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)"));

    // same.txt keeps its first byte, Normal, although it is now Hidden. changed.txt, rewritten,
    // takes System, and added.txt is stored as made.
    const std::map<std::string, unsigned> expected {{"temp/vantrel/same.txt", Normal},
                                                    {"temp/vantrel/changed.txt", System},
                                                    {"temp/vantrel/added.txt", Hidden | Archive}};
    EXPECT_EQ(storedBytes("Config1.vtz"), expected);
}

TEST_F(AttributeRoundTrip, ReplacingWithoutUpdateTakesTheAttributesAsTheyAreNow)
{
    make("temp/vantrel/same.txt", Normal);
    expectSilentSuccess(run(R"(zip.exe -gqoS Config1.vtz c:\temp\vantrel\*.*)"));
    writeHostAttributes(m.driveC() / "temp/vantrel/same.txt", Hidden);

    // Without -u the entry is replaced although the file's time is unchanged, so it picks up
    // Hidden.
    expectSilentSuccess(run(R"(zip.exe -gqoS Config1.vtz c:\temp\vantrel\*.*)"));

    EXPECT_EQ(storedBytes("Config1.vtz").at("temp/vantrel/same.txt"), Hidden);
}

TEST_F(AttributeRoundTrip, TheArchiveKeepsTheTimeOfItsNewestEntry)
{
    // An even second: DOS times have no odd ones.
    const auto newest = std::chrono::file_clock::from_sys(std::chrono::sys_days {std::chrono::year {2001} / 2 / 3}
                                                          + std::chrono::hours {4} + std::chrono::seconds {6});
    // MSDOS.SYS is newer than win.ini by a day. The archive's time must equal that newest time
    // exactly, and the even second lets a DOS time hold it without rounding.
    fs::last_write_time(make("temp/vantrel/MSDOS.SYS", ReadOnly | Hidden | System), newest);
    fs::last_write_time(make("temp/vantrel/win.ini", Normal), newest - std::chrono::hours(24));

    expectSilentSuccess(run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)"));

    EXPECT_EQ(storedBytes("Config1.vtz").at("temp/vantrel/MSDOS.SYS"), ReadOnly | Hidden | System);
    EXPECT_EQ(fs::last_write_time(programs / "Config1.vtz"), newest);
}

TEST_F(AttributeRoundTrip, ADamagedArchiveGivesTheHostsCodeAndStaysAsItWas)
{
    make("temp/vantrel/MSDOS.SYS", ReadOnly | Hidden | System);
    hostPack("Whole.vtz", {"temp/vantrel/MSDOS.SYS"});
    // Only the first 60 bytes are kept, well short of the end record. Two copies let the host zip
    // and zip.exe each try to grow the same damage.
    const std::string cut = readBytes(programs / "Whole.vtz").substr(0, 60);
    writeBytes(programs / "Config1.vtz", cut);
    writeBytes(programs / "Host.vtz", cut);
    const ProgramResult host
        = runProgram(findOnPath("zip").value(),
                     {"-q", "-g", (programs / "Host.vtz").string(), "temp/vantrel/MSDOS.SYS"}, m.driveC());
    ASSERT_NE(host.exitCode, 0);

    const ProgramResult r = run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)");

    // zip.exe must give the same exit code as the host zip and leave the cut file byte for byte as
    // it was.
    EXPECT_EQ(r.exitCode, host.exitCode);
    EXPECT_EQ(readBytes(programs / "Config1.vtz"), cut);
}

// A zip64 archive of the host zip (its records' sizes and offsets in zip64
// extra fields), with the DOS attributes a DOS zip would have stored.
TEST_F(AttributeRoundTrip, AZip64ArchiveOfTheHostZipUnpacksWithItsStoredAttributes)
{
    make("temp/vantrel/win.ini", Normal);
    make("temp/vantrel/MSDOS.SYS", Normal);
    make("temp/vantrel/hidden.txt", Normal);
    // -fz forces zip64 records even for these small files; the assert checks that the zip64 end
    // record is really there before patching.
    hostPack("Big.vtz", {"-fz", "temp/vantrel/win.ini", "temp/vantrel/MSDOS.SYS", "temp/vantrel/hidden.txt"});
    ASSERT_TRUE(isZip64(programs / "Big.vtz"));
    const std::map<std::string, std::uint8_t> stored {{"temp/vantrel/MSDOS.SYS", ReadOnly | Hidden | System},
                                                      {"temp/vantrel/hidden.txt", Hidden | Archive}};
    // Only MSDOS.SYS and hidden.txt get a patched byte; win.ini keeps the one the host zip wrote
    // and must still read back Normal.
    setStoredDosAttributes(programs / "Big.vtz", [&](const std::string& name) -> std::optional<std::uint8_t> {
        const auto found = stored.find(name);
        return found == stored.end() ? std::nullopt : std::optional<std::uint8_t>(found->second);
    });
    removeFolder("temp/vantrel");

    expectSilentSuccess(run(R"(unzip.exe -jqo Big.vtz -d c:\temp\vantrel\)"));

    EXPECT_EQ(readHostAttributes(m.driveC() / "temp/vantrel/MSDOS.SYS"), ReadOnly | Hidden | System);
    EXPECT_EQ(readHostAttributes(m.driveC() / "temp/vantrel/hidden.txt"), Hidden | Archive);
    EXPECT_EQ(readHostAttributes(m.driveC() / "temp/vantrel/win.ini"), Normal);
}

} // namespace
