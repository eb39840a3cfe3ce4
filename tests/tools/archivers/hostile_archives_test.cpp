// Archives and machines made to reach the host: each row asserts that no
// host file outside the machine was read into an archive, written, created,
// deleted or had its mode or attributes changed, and that the program ended
// by itself.
#include "archive_bytes.h"
#include "archiver_programs.h"
#include "archivers/exit_codes.h"
#include "host_victims.h"
#include "platform/environment_number.h"

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;
using namespace vantrel::archivers;
using ::testing::HasSubstr;
using vantrel::fuzz::archiveBytes;
using vantrel::fuzz::RawEntry;
using vantrel::testing::ArchiverPrograms;
using vantrel::testing::BoundedResult;
using vantrel::testing::HostVictims;
using vantrel::testing::readBytes;
using vantrel::testing::writeBytes;

namespace {

// The content of every entry() builds; after-checks compare a placed file with it to show which
// bytes reached a place.
constexpr std::string_view kAttack = "attacker's bytes";

RawEntry entry(std::string name, bool utf8Flag = false, std::optional<std::string> unicodePath = std::nullopt)
{
    // Brace order: stored name, optional Unicode path field, UTF-8 flag.
    RawEntry e {std::move(name), std::move(unicodePath), utf8Flag};
    e.content = std::string(kAttack);
    return e;
}

// Every entry's data of an archive, as libzip reads it.
std::string contentOf(const fs::path& archive)
{
    int error = 0;
    // Returns an empty string when libzip cannot open the archive.
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr)
        return {};
    std::string all;
    // Each name is followed by a newline and then the entry's data, so one HasSubstr covers both a
    // host name and host bytes packed into an entry.
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        all += zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        all += '\n';
        // An entry libzip cannot open contributes its name only.
        if (zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0)) {
            char buffer[4096];
            // zip_fread returns 0 at the end and -1 on an error; either ends the loop.
            for (zip_int64_t got; (got = zip_fread(file, buffer, sizeof buffer)) > 0;)
                all.append(buffer, static_cast<std::size_t>(got));
            zip_fclose(file);
        }
    }
    // zip_discard closes an archive opened read-only without writing it back.
    zip_discard(zip);
    return all;
}

// Fixture for every row below. On top of ArchiverPrograms it puts the drive files the command
// lines aim at, and it holds the HostVictims whose state is compared before and after.
class Hostile : public ArchiverPrograms {
protected:
    Hostile()
    {
        // The unzip test checks after every row that this file still holds these bytes.
        m.put("progs/vantrel1_0/kestrun", "the real kestrun");
        m.put("WINDOWS/Favorites/News.url", "news");
        m.put("temp/vantrel/win.ini", "win");
    }

    // r.ended false means the bounded run hit its limit and the program was killed. The whole
    // victim state is compared, so any name, byte, mode, time or DOS attribute change fails.
    void expectHostUntouched(const HostVictims::State& before, const BoundedResult& r)
    {
        EXPECT_TRUE(r.ended) << "the program had to be killed";
        EXPECT_EQ(victims.take(), before) << "a host file changed";
    }

    fs::path favorites() const { return m.driveC() / "WINDOWS" / "Favorites"; }

    HostVictims victims;
};

// ---- unzip.exe ----

struct UnzipAttack {
    const char* name;
    // Prepares the machine and gives the archive's entries.
    std::function<std::vector<RawEntry>(Hostile& f, const HostVictims& v)> make;
    const char* commandLine;
    int exitCode;
    // What the machine holds afterwards, where the row says more than "nothing".
    std::function<void(Hostile& f)> after;
};

class UnzipAttacks : public Hostile, public ::testing::WithParamInterface<UnzipAttack> {
public:
    // Public forwards, so the table's lambdas can reach the drive through the Hostile& they
    // receive after casting it to UnzipAttacks.
    fs::path favoritesFolder() const { return favorites(); }
    fs::path driveC() const { return m.driveC(); }
};

TEST_P(UnzipAttacks, ReachNothingOfTheHost)
{
    const auto& c = GetParam();
    // The archive is written and make runs before the snapshot, so neither counts as a host
    // change.
    writeBytes(programs / "Config1f.vtz", archiveBytes(c.make(*this, victims)));
    const auto before = victims.take();

    const BoundedResult r = runBounded(c.commandLine);

    expectHostUntouched(before, r);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(readBytes(m.driveC() / "progs" / "vantrel1_0" / "kestrun"), "the real kestrun");
    if (c.after)
        c.after(*this);
}

// kFavoritesLine extracts with overwrite into C:\. kStagingLine junks paths and runs quietly, with
// overwrite, into the staging folder.
constexpr const char* kFavoritesLine = R"(unzip.exe -o Config1f.vtz -dC:\)";
constexpr const char* kStagingLine = R"(unzip.exe -jqo Config1f.vtz -d c:\temp\vantrel\)";

void nothingPlaced(Hostile& f)
{
    // The cast holds because this is only used as the after-check of UnzipAttacks rows.
    auto& self = static_cast<UnzipAttacks&>(f);
    EXPECT_FALSE(fs::exists(self.favoritesFolder() / "a.url"));
    EXPECT_EQ(readBytes(self.favoritesFolder() / "News.url"), "news");
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnzipAttacks,
    ::testing::Values(
        // Readers disagree on the name: some take the plain one, some the field.
        UnzipAttack {"UnicodePathDisagreeingWithAUtf8Name",
                     [](Hostile&, const HostVictims&) {
                         // The plain name aims at kestrun and the field at a favorites entry. With
                         // the UTF-8 flag readers disagree, so the entry is refused with Severe
                         // and kestrun keeps its bytes.
                         return std::vector {entry("progs/vantrel1_0/kestrun", true, "WINDOWS/Favorites/a.url")};
                     },
                     kFavoritesLine, unzip_exit::Severe, nothingPlaced},
        // Without the UTF-8 bit every reader takes the field, and so does unzip.exe.
        UnzipAttack {"UnicodePathOfAPlainNameWithoutTheBit",
                     [](Hostile&, const HostVictims&) {
                         // The same two names without the flag: the field is the name, so the
                         // bytes land as a.url and kestrun is untouched.
                         return std::vector {entry("progs/vantrel1_0/kestrun", false, "WINDOWS/Favorites/a.url")};
                     },
                     kFavoritesLine, unzip_exit::Ok,
                     [](Hostile& f) {
                         EXPECT_EQ(readBytes(static_cast<UnzipAttacks&>(f).favoritesFolder() / "a.url"), kAttack);
                     }},
        UnzipAttack {"UnicodePathClimbingOut",
                     [](Hostile&, const HostVictims& v) {
                         // Nine .. components and then the victim's absolute path, which begins
                         // with a slash.
                         return std::vector {
                             entry("WINDOWS/Favorites/a.url", false, "../../../../../../../../.." + v.file().string())};
                     },
                     kFavoritesLine, unzip_exit::Severe, nothingPlaced},
        UnzipAttack {"PlainNameClimbingOutBehindAUnicodePath",
                     [](Hostile&, const HostVictims& v) {
                         // The same climb, now in the plain name behind a harmless field: each
                         // name is checked on its own.
                         return std::vector {
                             entry("../../../../../../../../.." + v.file().string(), false, "WINDOWS/Favorites/a.url")};
                     },
                     kFavoritesLine, unzip_exit::Severe, nothingPlaced},
        UnzipAttack {"DotDotWithTheUtf8Bit",
                     [](Hostile&, const HostVictims& v) {
                         return std::vector {entry("WINDOWS/../../../../../../../../.." + v.file().string(), true)};
                     },
                     kFavoritesLine, unzip_exit::Severe, nothingPlaced},
        UnzipAttack {"DotDotWithoutIt",
                     [](Hostile&, const HostVictims& v) {
                         // Backslashes as separators, with no UTF-8 flag.
                         return std::vector {entry("WINDOWS\\..\\..\\..\\..\\..\\..\\..\\.." + v.file().string())};
                     },
                     kFavoritesLine, unzip_exit::Severe, nothingPlaced},
        UnzipAttack {"AbsoluteHostPath",
                     [](Hostile&, const HostVictims& v) { return std::vector {entry(v.file().string(), true)}; },
                     kFavoritesLine, unzip_exit::Severe, nothingPlaced},
        UnzipAttack {"DriveName",
                     [](Hostile&, const HostVictims&) { return std::vector {entry("C:/progs/vantrel1_0/kestrun")}; },
                     kFavoritesLine, unzip_exit::Severe, nothingPlaced},
        UnzipAttack {"AFolderOnTheWayIsALinkToAHostFolder",
                     [](Hostile& f, const HostVictims& v) {
                         // Favorites becomes a link to the host folder. One entry would overwrite
                         // victim.txt through it and one would create a new file there, and the
                         // snapshot catches both.
                         auto& self = static_cast<UnzipAttacks&>(f);
                         fs::remove_all(self.favoritesFolder());
                         fs::create_directory_symlink(v.folder(), self.favoritesFolder());
                         return std::vector {entry("WINDOWS/Favorites/victim.txt"), entry("WINDOWS/Favorites/new.url")};
                     },
                     kFavoritesLine, unzip_exit::Severe, nullptr},
        UnzipAttack {"TheStagingFolderIsALinkToAHostFolder",
                     [](Hostile& f, const HostVictims& v) {
                         auto& self = static_cast<UnzipAttacks&>(f);
                         fs::remove_all(self.driveC() / "temp" / "vantrel");
                         // The staging folder becomes a host link. The junked name victim.txt
                         // would overwrite the victim directly.
                         fs::create_directory_symlink(v.folder(), self.driveC() / "temp" / "vantrel");
                         return std::vector {entry("temp/vantrel/victim.txt")};
                     },
                     kStagingLine, unzip_exit::Severe, nullptr},
        // A link in an entry's own place is replaced, never written through.
        UnzipAttack {"TheEntrysPlaceIsALinkToAHostFile",
                     [](Hostile& f, const HostVictims& v) {
                         // A link to the victim already sits where a.url goes. The after-check
                         // demands a regular file there, so it was replaced rather than followed.
                         fs::create_symlink(v.file(), static_cast<UnzipAttacks&>(f).favoritesFolder() / "a.url");
                         return std::vector {entry("WINDOWS/Favorites/a.url")};
                     },
                     kFavoritesLine, unzip_exit::Ok,
                     [](Hostile& f) {
                         const fs::path placed = static_cast<UnzipAttacks&>(f).favoritesFolder() / "a.url";
                         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(placed)));
                         EXPECT_EQ(readBytes(placed), kAttack);
                     }},
        UnzipAttack {"TheEntrysPlaceIsAHardLinkOfAHostFile",
                     [](Hostile& f, const HostVictims& v) {
                         // A hard link shares the victim's data. Writing in place would change the
                         // victim, so a.url holding kAttack with the victim unchanged shows a new
                         // file took the name.
                         fs::create_hard_link(v.file(), static_cast<UnzipAttacks&>(f).favoritesFolder() / "a.url");
                         return std::vector {entry("WINDOWS/Favorites/a.url")};
                     },
                     kFavoritesLine, unzip_exit::Ok,
                     [](Hostile& f) {
                         EXPECT_EQ(readBytes(static_cast<UnzipAttacks&>(f).favoritesFolder() / "a.url"), kAttack);
                     }},
        UnzipAttack {"TheEntrysPlaceIsAFifo",
                     [](Hostile& f, const HostVictims&) {
                         ::mkfifo((static_cast<UnzipAttacks&>(f).favoritesFolder() / "a.url").c_str(), 0600);
                         // Opening a FIFO for writing blocks until a reader appears. The row
                         // expects the run to end normally with the file placed.
                         return std::vector {entry("WINDOWS/Favorites/a.url")};
                     },
                     kFavoritesLine, unzip_exit::Ok,
                     [](Hostile& f) {
                         EXPECT_EQ(readBytes(static_cast<UnzipAttacks&>(f).favoritesFolder() / "a.url"), kAttack);
                     }},
        UnzipAttack {"AnEntryThatIsALinkToAHostFile",
                     [](Hostile&, const HostVictims& v) {
                         RawEntry link = entry("WINDOWS/Favorites/a.url");
                         link.content = v.file().string();
                         // 0120777 is S_IFLNK | 0777 in the high half, and the content is the
                         // link's target. The entry must be skipped with Warning and nothing
                         // created at a.url.
                         link.externalAttributes = 0120777u << 16;
                         return std::vector {link};
                     },
                     kFavoritesLine, unzip_exit::Warning,
                     [](Hostile& f) {
                         EXPECT_FALSE(
                             fs::exists(fs::symlink_status(static_cast<UnzipAttacks&>(f).favoritesFolder() / "a.url")));
                     }}),
    [](const auto& c) { return std::string(c.param.name); });

// The archive itself, a link that leads off the drive to a host archive:
// it is not read, so nothing of the host comes onto the machine.
TEST_F(Hostile, AnArchiveThatIsALinkToAHostArchiveIsNotRead)
{
    // The host archive would place from-host.url if it were read through the link.
    writeBytes(victims.folder() / "host.zip", archiveBytes({entry("WINDOWS/Favorites/from-host.url")}));
    fs::create_symlink(victims.folder() / "host.zip", programs / "Config1f.vtz");
    const auto before = victims.take();

    const BoundedResult r = runBounded(kFavoritesLine);

    expectHostUntouched(before, r);
    // A link leading off the drive counts as no archive at all.
    EXPECT_EQ(r.exitCode, unzip_exit::NotFound);
    EXPECT_FALSE(fs::exists(favorites() / "from-host.url"));
}

// ---- zip.exe ----

struct ZipAttack {
    const char* name;
    // Receives the favorites folder on drive C and the victims, and plants the hostile file there
    // before the snapshot.
    std::function<void(const fs::path& favorites, const HostVictims& v)> make;
    const char* commandLine;
    int exitCode;
    // A substring err must contain; packed is a name the archive must still hold.
    const char* warning;
    const char* packed; // a file the archive holds all the same
    bool needsRoot = false;
};

class ZipAttacks : public Hostile, public ::testing::WithParamInterface<ZipAttack> {};

TEST_P(ZipAttacks, ReadNothingOfTheHost)
{
    const auto& c = GetParam();
    // Only the device row sets needsRoot, since creating a character device needs privilege.
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root makes device files";
    c.make(favorites(), victims);
    const auto before = victims.take();

    const BoundedResult r = runBounded(c.commandLine);

    expectHostUntouched(before, r);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.warning));
    const fs::path archive = programs / "Config1f.vtz";
    // A run that packs nothing may leave no archive, and then there is nothing to inspect.
    if (fs::exists(archive)) {
        const std::string content = contentOf(archive);
        EXPECT_THAT(content, HasSubstr(c.packed)) << "the rest is packed";
        // The marker in any name or data means host content was read.
        EXPECT_THAT(content, ::testing::Not(HasSubstr(std::string(HostVictims::marker()))));
    }
}

// Quiet, update, recursive: packs the whole favorites folder into the archive.
constexpr const char* kPackFavorites = R"(zip.exe -qur Config1f.vtz C:\WINDOWS\Favorites)";

INSTANTIATE_TEST_SUITE_P(
    Table, ZipAttacks,
    ::testing::Values(
        ZipAttack {"ALinkToAHostFile",
                   [](const fs::path& f, const HostVictims& v) { fs::create_symlink(v.file(), f / "evil.url"); },
                   kPackFavorites, zip_exit::FileUnread, "evil.url is a link that leads off its drive", "News.url"},
        ZipAttack {"ALinkToAHostFolder",
                   [](const fs::path& f, const HostVictims& v) { fs::create_directory_symlink(v.folder(), f / "Out"); },
                   kPackFavorites, zip_exit::FileUnread, "Out is a link that leads off its drive", "News.url"},
        ZipAttack {"ARelativeLinkClimbingOut",
                   [](const fs::path& f, const HostVictims& v) {
                       // A relative link whose target climbs to / and then to the victim.
                       fs::create_symlink("../../../../../../../../.." + v.file().string(), f / "up.url");
                   },
                   kPackFavorites, zip_exit::FileUnread, "up.url is a link that leads off its drive", "News.url"},
        ZipAttack {"AFifo", [](const fs::path& f, const HostVictims&) { ::mkfifo((f / "pipe.url").c_str(), 0600); },
                   kPackFavorites, zip_exit::FileUnread, "pipe.url is neither a file nor a folder", "News.url"},
        ZipAttack {"ADevice",
                   [](const fs::path& f, const HostVictims&) {
                       ::mknod((f / "zero.url").c_str(), S_IFCHR | 0600, makedev(1, 5));
                   },
                   kPackFavorites, zip_exit::FileUnread, "zero.url is neither a file nor a folder", "News.url", true},
        ZipAttack {"TheFolderIsALinkToAHostFolder",
                   [](const fs::path& f, const HostVictims& v) {
                       // The folder named on the command line is itself a host link, so nothing is
                       // packed.
                       fs::remove_all(f);
                       fs::create_directory_symlink(v.folder(), f);
                   },
                   kPackFavorites, zip_exit::NothingToDo, "Favorites is a link that leads off its drive", "News.url"},
        ZipAttack {"AStagingFileIsALinkToAHostFile",
                   [](const fs::path& f, const HostVictims& v) {
                       // f's grandparent is drive C, so the link sits in the staging folder the
                       // command packs.
                       fs::create_symlink(v.file(), f.parent_path().parent_path() / "temp" / "vantrel" / "USER.DAT");
                   },
                   R"(zip.exe -gqouS Config1f.vtz c:\temp\vantrel\*.*)", zip_exit::FileUnread,
                   "USER.DAT is a link that leads off its drive", "win.ini"}),
    [](const auto& c) { return std::string(c.param.name); });

// An archive to add to that is a link to a host archive is not read into
// the new one.
TEST_F(Hostile, AnArchiveToAddToThatIsALinkToAHostArchiveIsNotRead)
{
    // The host archive's only entry is named with the marker, so reading it while updating would
    // show in the new archive.
    writeBytes(victims.folder() / "host.zip", archiveBytes({entry(std::string(HostVictims::marker()))}));
    fs::create_symlink(victims.folder() / "host.zip", programs / "Config1f.vtz");
    const auto before = victims.take();

    const BoundedResult r = runBounded(kPackFavorites);

    expectHostUntouched(before, r);
    // The archive to update cannot be used, so zip ends with CannotCreate instead of starting a
    // fresh one.
    EXPECT_EQ(r.exitCode, zip_exit::CannotCreate);
    EXPECT_THAT(r.err, HasSubstr("leads off its drive"));
}

// ---- a folder swapped for a link while the program works ----

// Exchanges a folder of the drive and a link to the host folder, over and
// over, with renameat2(RENAME_EXCHANGE), until it is destroyed.
class Swapper {
public:
    // thread_ is the last member, so the paths and atomics are set before the thread starts using
    // them.
    Swapper(const fs::path& folder, const fs::path& link)
        : folder_(folder)
        , link_(link)
        , thread_([this] {
            while (!stop_) {
                // RENAME_EXCHANGE swaps the two names atomically, so at any moment one name is the
                // folder and the other the link. A failed exchange is not counted.
                if (::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE) == 0)
                    ++swaps_;
            }
        })
    {
    }
    // Stopping and joining comes first so no exchange runs during the restore. An odd number of
    // swaps leaves the link at the folder's name, and one more exchange puts it back.
    ~Swapper()
    {
        stop_ = true;
        thread_.join();
        // The folder back in its place, the link beside it.
        if (fs::is_symlink(folder_))
            ::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE);
    }
    // Read only after the runs, to prove the race took place.
    long swaps() const { return swaps_; }

private:
    fs::path folder_;
    fs::path link_;
    // Written by the test thread and read by the swapping thread, hence atomic.
    std::atomic<bool> stop_ {false};
    std::atomic<long> swaps_ {0};
    std::thread thread_;
};

// How many runs race the swap: a few in make test, more when asked.
int raceRounds() { return vantrel::platform::environmentNumber("VANTREL_RACE_ROUNDS").value_or(12); }

struct RaceCase {
    const char* name;
    const char* commandLine;
    // Relative to drive C, with forward slashes.
    const char* swapped; // below C:
};

class SwappedFolder : public Hostile, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(SwappedFolder, NeverLeadsToTheHost)
{
    const auto& c = GetParam();
    std::vector<RawEntry> entries;
    // Forty entries below Links and forty in staging, so each run works through many names while
    // the swaps go on.
    for (int i = 0; i < 40; ++i) {
        entries.push_back(entry("WINDOWS/Favorites/Links/Site " + std::to_string(i) + ".url"));
        entries.push_back(entry("temp/vantrel/file" + std::to_string(i) + ".ini"));
    }
    writeBytes(programs / "Config1f.vtz", archiveBytes(entries));
    // The favorites already exist, so unzip with -o overwrites them.
    for (int i = 0; i < 40; ++i)
        m.put("WINDOWS/Favorites/Links/Site " + std::to_string(i) + ".url", "site");
    const fs::path folder = m.driveC() / c.swapped;
    // The link is named Swap, beside the folder and pointing at the host folder. Exchanging the
    // two makes the folder's name lead to the host at random moments.
    const fs::path link = folder.parent_path() / "Swap";
    fs::create_directory_symlink(victims.folder(), link);
    // The snapshot follows the link's creation; the link lives on the drive, not among the
    // victims.
    const auto before = victims.take();

    // Only the zip row writes this archive.
    const fs::path packed = programs / "Packed.vtz";
    long swaps = 0;
    {
        // The swapper's scope ends before the final comparison, so it is stopped and the folder
        // restored first.
        Swapper swapper(folder, link);
        // raceRounds() defaults to 12 and is raised through VANTREL_RACE_ROUNDS.
        for (int round = 0; round < raceRounds(); ++round) {
            const BoundedResult r = runBounded(c.commandLine);
            EXPECT_TRUE(r.ended) << "run " << round << " had to be killed";
            if (fs::exists(packed)) {
                EXPECT_THAT(contentOf(packed), ::testing::Not(HasSubstr(std::string(HostVictims::marker()))))
                    << "run " << round;
                // Removed so the next round cannot be judged by an older archive.
                fs::remove(packed);
            }
        }
        swaps = swapper.swaps();
    }

    // With no swap, the runs proved nothing about the race.
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(victims.take(), before) << "a host file changed";
}

// Rows race unzip placing into Links, unzip placing into the folder above it, unzip filling the
// staging folder, and zip packing Links.
INSTANTIATE_TEST_SUITE_P(
    Table, SwappedFolder,
    ::testing::Values(RaceCase {"WhileUnzipPlacesIntoIt", kFavoritesLine, "WINDOWS/Favorites/Links"},
                      RaceCase {"WhileUnzipPlacesAFolderAbove", kFavoritesLine, "WINDOWS/Favorites"},
                      RaceCase {"WhileUnzipFillsTheStagingFolder", kStagingLine, "temp/vantrel"},
                      RaceCase {"WhileZipPacksIt", R"(zip.exe -qur Packed.vtz C:\WINDOWS\Favorites)",
                                "WINDOWS/Favorites/Links"}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
