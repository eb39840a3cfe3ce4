// A save that fails, wherever it fails, leaves the slot's earlier
// configuration as it was: its archives, its manifest, the settings file and
// the slot table. So does a save that another copy of the program keeps
// out, and one whose staging folder leads off drive C:.
#include "kit/expected_texts.h"
#include "platform/dos_error.h"
#include "save_fixture.h"
#include "services/busy_display.h"
#include "services/program_lock.h"
#include "support/lock_holder.h"
#include "support/machine_state.h"
#include "support/rerun_test.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::testing::save_tests;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;
using Operation = vantrel::testing::FaultyFileSystem::Operation;
using vantrel::testing::FileContents;
using vantrel::testing::readBytes;
using vantrel::testing::readFiles;
using vantrel::testing::writeBytes;

namespace {

constexpr const char* kUserFile = "C:\\My Documents\\Todo.txt";
const std::vector<std::string> kSlotFiles {"Config1.vtz", "Config1f.vtz", "Config1.ini", "vantrel.ini"};
const std::string kNotWritten = "Configuration not saved !\rThe archive Config1.vtz could not be written.";
const std::string kDiskFull = "Configuration not saved !\rNot enough disk space !";

// Slot 1 holds "Before", saved with the favorites, the bookmarks and a user
// file; the test saves "After" over it.
void saveEarlierConfiguration(SaveWorld& world)
{
    auto& state = world.state();
    state.saveItems[catalogue::kBookmarkItem - 1] = 1;
    state.saveItems[catalogue::kFavoritesItem - 1] = 1;
    state.userFiles.add(kUserFile);
    world.save.run("Before");
    ASSERT_EQ(world.boxes(), std::vector<MessageBoxRequest> {kSaved});
    for (const auto& name : kSlotFiles)
        ASSERT_TRUE(fs::exists(world.program(name))) << name;
    world.fixture.boxes().clear();
    world.display.statusTexts.clear();
    world.display.commandLines.clear();
    // Today's files differ from those the earlier configuration holds.
    vantrel::testing::changeFiles(world.fixture.machine().driveC(), {"MSDOS.SYS", "My Documents/Todo.txt"});
}

// The slot as it stands, to compare before and after a save.
struct SlotSnapshot {
    FileContents files;
    std::string description;
    std::string slotLine;
    std::vector<std::string> programFolder;

    explicit SlotSnapshot(SaveWorld& world)
        : files(readFiles(world.fixture.programFolder(), kSlotFiles))
        , description(world.state().slots[0].description)
        , slotLine(world.view().slotLines.at(0))
        , programFolder(folderNames(world.fixture.programFolder()))
    {
    }
};

void expectUnchanged(SaveWorld& world, const SlotSnapshot& before)
{
    EXPECT_THAT(vantrel::testing::differences(readFiles(world.fixture.programFolder(), kSlotFiles), before.files),
                ::testing::IsEmpty());
    EXPECT_EQ(world.state().slots[0].description, before.description) << "the close box would write it";
    EXPECT_EQ(world.view().slotLines.at(0), before.slotLine);
    EXPECT_EQ(folderNames(world.fixture.programFolder()), before.programFolder) << "nothing left beside the archives";
}

class EarlierSlot : public ::testing::Test, protected SaveWorld {
protected:
    void SetUp() override { saveEarlierConfiguration(*this); }
};

struct FailureCase {
    const char* name;
    Operation operation;
    const char* path; // "" with no fault of the file system
    int number;
    const char* zipBody; // run before the real zip
    std::string box;     // with a fault of the file system, the box's lines before the cause
};

class FailedSave : public EarlierSlot, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedSave, KeepsTheEarlierConfigurationByteForByte)
{
    const auto& c = GetParam();
    if (*c.zipBody != '\0')
        wrapZip(c.zipBody);
    if (*c.path != '\0')
        fixture.faults().fail(c.operation, c.path, c.number);
    const SlotSnapshot before(*this);
    save.run("After");

    ASSERT_EQ(boxes().size(), 1u);
    const MessageBoxRequest& box = boxes().front();
    EXPECT_EQ(box, message(box.text));
    if (*c.path == '\0') {
        EXPECT_EQ(box.text, c.box);
    } else {
        // The last line names the file and the cause.
        EXPECT_THAT(box.text, ::testing::StartsWith(c.box + "\rmade to fail: "));
        EXPECT_THAT(box.text, ::testing::EndsWith(": " + std::string(platform::errorDescription(c.number))));
        EXPECT_EQ(std::count(box.text.begin(), box.text.end(), '\r'), std::count(c.box.begin(), c.box.end(), '\r') + 1);
    }
    expectUnchanged(*this, before);
    EXPECT_EQ(display.statusTexts.back(), "Saving failed");
    EXPECT_TRUE(display.saveExitEnabled);
    EXPECT_FALSE(display.hourglass);
    EXPECT_EQ(display.terminated, 0);
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_THAT(vantrel::testing::catalogueFaults(fixture.machine().root()), ::testing::IsEmpty());

    // What the failure left lets the next save through.
    fixture.faults().clear();
    if (*c.zipBody != '\0')
        unwrapZip();
    fixture.boxes().clear();
    save.run("After");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved});
    EXPECT_TRUE(readBytes(program("Config1.ini")).starts_with("After\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedSave,
    ::testing::Values(
        FailureCase {"ZipFails", Operation::Exists, "", 0, "[ \"$1\" = -gqouS ] && exit 14", kNotWritten},
        FailureCase {"ZipWritesNothing", Operation::Exists, "", 0, "[ \"$1\" = -gqouS ] && exit 0", kNotWritten},
        FailureCase {"SystemFileCopyDiskFull", Operation::CopyFile, "msdos.sys ->", 61, "", kDiskFull},
        FailureCase {"UserFileCopyDiskFull", Operation::CopyFile, "Todo.txt ->", 61, "", kDiskFull},
        FailureCase {"ManifestInUse", Operation::OpenTextFile, "Config1i.new", 55, "",
                     "Configuration not saved !\rThe file Config1.ini could not be written.\rFile already in use !"},
        FailureCase {"ManifestDiskFull", Operation::CloseTextFile, "Config1i.new", 61, "",
                     "Configuration not saved !\rThe file Config1.ini could not be written.\rNot enough disk space !"},
        FailureCase {"SettingsAccessDenied", Operation::OpenTextFile, "vantrel.new", 70, "",
                     "Configuration not saved !\rThe file vantrel.ini could not be written."},
        FailureCase {"SettingsDiskFull", Operation::CloseTextFile, "vantrel.new", 61, "",
                     "Configuration not saved !\rThe file vantrel.ini could not be written.\rNot enough disk space !"}),
    [](const auto& c) { return std::string(c.param.name); });

// zip reports success, but the new archive does not hold what was staged,
// whole: the save reads it back before anything of the slot changes.
struct ProofCase {
    const char* name;
    const char* zipBody; // zip.exe's script before the real one runs
    std::string boxStart;
};

void PrintTo(const ProofCase& c, std::ostream* out) { *out << c.name; }

class UnprovenArchive : public EarlierSlot, public ::testing::WithParamInterface<ProofCase> {};

// Bytes that no compression shrinks, so that they stand in the archive as
// they are, with a mark in the middle a script can find.
std::string incompressibleWithMark()
{
    std::string bytes;
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < 8192; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes += static_cast<char>(x & 0xFF);
        if (i == 4096)
            bytes += "Damage me here";
    }
    return bytes;
}

TEST_P(UnprovenArchive, IsNoSaveAndTheEarlierConfigurationStays)
{
    writeBytes(fixture.machine().driveC() / "My Documents" / "Todo.txt", incompressibleWithMark());
    wrapZip(GetParam().zipBody);
    const SlotSnapshot before(*this);
    const backup::SaveResult result = save.run("After");

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_THAT(boxes().front().text, ::testing::StartsWith(GetParam().boxStart));
    EXPECT_EQ(boxes().front().title, "Message");
    expectUnchanged(*this, before);
    EXPECT_EQ(display.statusTexts.back(), "Saving failed");
    EXPECT_TRUE(display.saveExitEnabled);
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_FALSE(result.committed);

    unwrapZip();
    fixture.boxes().clear();
    save.run("After");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved});
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnprovenArchive,
    ::testing::Values(
        ProofCase {"AStagedFileLeftOut",
                   "if [ \"$1\" = -gqouS ]; then \"$(dirname \"$0\")/realzip.exe\" \"$@\" || exit $?; "
                   "/usr/bin/zip -qd \"$2\" Temp/vantrel/win.ini; exit 0; fi",
                   "Configuration not saved !\rThe archive Config1.vtz lacks win.ini."},
        ProofCase {"AStagedFileThatGrewUnderZip", "[ \"$1\" = -gqouS ] && printf 'more' >> ../../Temp/vantrel/win.ini",
                   "Configuration not saved !\rThe archive Config1.vtz holds win.ini with "},
        ProofCase {"AFileDamagedInTheArchive",
                   "if [ \"$1\" = -gqouS ]; then \"$(dirname \"$0\")/realzip.exe\" \"$@\" || exit $?; "
                   "at=$(grep -obUa 'Damage me here' \"$2\" | head -n 1 | cut -d: -f1); "
                   "printf 'X' | dd of=\"$2\" bs=1 seek=\"$at\" conv=notrunc 2>/dev/null; exit 0; fi",
                   "Configuration not saved !\rThe archive Config1.vtz holds Todo.txt damaged: CRC error"},
        ProofCase {"AFavoritesArchiveCutShort",
                   "if [ \"$1\" = -qur ]; then \"$(dirname \"$0\")/realzip.exe\" \"$@\" || exit $?; "
                   "truncate -s 200 \"$2\"; exit 0; fi",
                   "Configuration not saved !\rThe archive Config1f.vtz cannot be read: "}),
    [](const auto& c) { return std::string(c.param.name); });

// The registry's bookmark file named like a file the save takes itself
// would be staged over that file's copy: refused before anything changes.
TEST_F(EarlierSlot, ABookmarkFileNamedLikeASystemFileIsRefused)
{
    const fs::path named = fixture.machine().driveC() / "Program Files" / "Netscape" / "Users" / "system.ini";
    writeBytes(named, "<!DOCTYPE NETSCAPE-Bookmark-file-1>");
    state().bookmarkFile = "C:\\Program Files\\Netscape\\Users\\system.ini";
    const SlotSnapshot before(*this);
    save.run("After");
    EXPECT_EQ(boxes(),
              std::vector<MessageBoxRequest> {message(
                  "Configuration not saved !\rThe bookmark file C:\\Program Files\\Netscape\\Users\\system.ini\r"
                  "has the same name as System.ini.\r\rOnly one file of a name can be saved.")});
    EXPECT_TRUE(display.commandLines.empty());
    expectUnchanged(*this, before);

    // Without the bookmarks the rest saves, and SYSTEM.INI is the system's.
    fixture.boxes().clear();
    state().saveItems[catalogue::kBookmarkItem - 1] = 0;
    save.run("After");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved});
    EXPECT_EQ(entryBytes(program("Config1.vtz"), "Temp/vantrel/system.ini"),
              readBytes(fixture.machine().driveC() / "WINDOWS" / "SYSTEM.INI"));
}

// The slot changes in one step whose parts cannot all be put in place: a
// place the record or a file cannot take. Whatever of it was already in
// place goes back out, and the earlier configuration stays whole.
struct CommitCase {
    const char* name;
    const char* blocked; // a folder with a file in it takes this name
    std::string box;
};

void PrintTo(const CommitCase& c, std::ostream* out) { *out << c.name; }

class CommitRefused : public EarlierSlot, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(CommitRefused, PutsBackWhatWasAlreadyInPlace)
{
    const fs::path blocked = program(GetParam().blocked);
    std::string earlierManifest;
    if (fs::exists(blocked)) {
        earlierManifest = readBytes(blocked);
        fs::remove(blocked);
    }
    fs::create_directory(blocked);
    writeBytes(blocked / "inside", "keeps the folder full");
    const SlotSnapshot before(*this);
    const backup::SaveResult result = save.run("After");

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_THAT(boxes().front().text, ::testing::StartsWith(GetParam().box)) << boxes().front().text;
    expectUnchanged(*this, before);
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_FALSE(result.committed);
    for (const char* left : {"vantrel.jnl", ".Config1.vtz.vtold", ".Config1f.vtz.vtold", ".vantrel.ini.vtold"}) {
        if (left != std::string_view(GetParam().blocked))
            EXPECT_FALSE(fs::exists(program(left))) << left;
    }

    // Once the place is free again, the next save goes through.
    fs::remove_all(blocked);
    if (!earlierManifest.empty())
        writeBytes(blocked, earlierManifest);
    fixture.boxes().clear();
    save.run("After");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved});
    EXPECT_TRUE(readBytes(program("Config1.ini")).starts_with("After\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommitRefused,
    ::testing::Values(CommitCase {"RecordPlaceTaken", "vantrel.jnl",
                                  "Configuration not saved !\rThe configuration could not be put in place.\r"},
                      // The archives are renamed in before the manifest fails.
                      CommitCase {"ManifestPlaceTaken", "Config1.ini",
                                  "Configuration not saved !\rThe configuration could not be put in place.\r"}),
    [](const auto& c) { return std::string(c.param.name); });

// The main window as the save drives it, which looks at the slot each time
// the save waits for zip (when the user can press Exit or close the window).
class WatchingDisplay final : public services::BusyDisplay {
public:
    WatchingDisplay(services::BusyDisplay& inner, std::function<void()> watch)
        : inner_(inner)
        , watch_(std::move(watch))
    {
    }
    void setStatusText(const std::string& text) override { inner_.setStatusText(text); }
    void setSaveExitEnabled(bool enabled) override { inner_.setSaveExitEnabled(enabled); }
    void setRestoreExitEnabled(bool enabled) override { inner_.setRestoreExitEnabled(enabled); }
    void setHourglass(bool on) override { inner_.setHourglass(on); }
    double progress1() const override { return inner_.progress1(); }
    void setProgress1(double value) override { inner_.setProgress1(value); }
    double progress2() const override { return inner_.progress2(); }
    void setProgress2(double value) override { inner_.setProgress2(value); }
    platform::DWORD Shell32Bit(const std::string& jobToDo) override
    {
        watch_();
        return inner_.Shell32Bit(jobToDo);
    }
    void ResetBusyDisplay() override { inner_.ResetBusyDisplay(); }
    void focusDescription() override { inner_.focusDescription(); }
    void TermProg() override { inner_.TermProg(); }

private:
    services::BusyDisplay& inner_;
    std::function<void()> watch_;
};

TEST_F(EarlierSlot, WhileZipRunsTheSlotIsAsItWasAndTheFolderIsLocked)
{
    const fs::path log = fixture.machine().root() / "lock.log";
    wrapZip("if flock -n '" + program(services::kLockFile).string() + "' true; then echo free >> '" + log.string()
            + "'; else echo held >> '" + log.string() + "'; fi");
    const SlotSnapshot before(*this);
    int waits = 0;
    WatchingDisplay watching(display, [&] {
        ++waits;
        SCOPED_TRACE("wait " + std::to_string(waits));
        EXPECT_THAT(vantrel::testing::differences(readFiles(fixture.programFolder(), kSlotFiles), before.files),
                    ::testing::IsEmpty());
        EXPECT_EQ(state().slots[0].description, "Before");
    });
    backup::SaveProcess watched(fixture.services(), catalogue, watching);
    watched.setPause([](std::chrono::microseconds) {});
    watched.run("After");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved});
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(readBytes(log), "held\nheld\n") << "another copy cannot take the folder while zip runs";
    EXPECT_EQ(state().slots[0].description, "After");
}

// Another copy of Vantrel at work on the program folder.
using OtherCopy = vantrel::testing::LockHolder;

TEST_F(EarlierSlot, ASaveWhileAnotherCopyWorksOnTheFolderChangesNothing)
{
    OtherCopy other(program(services::kLockFile));
    ASSERT_TRUE(other.held());
    const SlotSnapshot before(*this);
    save.run("After");
    const MessageBoxRequest busy {std::string(services::programBusyText()), MessageButtons::Ok,
                                  MessageIcon::Exclamation, services::DefaultButton::First, "Vantrel"};
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {busy});
    expectUnchanged(*this, before);
    EXPECT_TRUE(display.statusTexts.empty());
    EXPECT_TRUE(display.commandLines.empty());
    EXPECT_TRUE(display.saveExitEnabled);
    EXPECT_FALSE(fs::exists(staging()));

    other.end();
    fixture.boxes().clear();
    save.run("After");
    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {kSaved}) << "the lock was all that kept it out";
}

// A staging folder that is a link off drive C: (or lies below one) holds
// files that are not the save's: it is neither filled nor emptied.
class StagingOutside : public EarlierSlot, public ::testing::WithParamInterface<bool> {};

TEST_P(StagingOutside, IsRefusedAndItsFilesStay)
{
    vantrel::testing::TempDir outside;
    const fs::path driveC = fixture.machine().driveC();
    fs::path outsideStaging;
    if (GetParam()) {
        fs::create_directories(driveC / "Temp");
        fs::create_directory_symlink(outside.path(), driveC / "Temp" / "vantrel");
        outsideStaging = outside.path();
    } else {
        fs::remove_all(driveC / "Temp");
        fs::create_directory_symlink(outside.path(), driveC / "Temp");
        outsideStaging = outside.path() / "vantrel";
    }
    writeBytes(outsideStaging / "precious.txt", "not the save's");
    writeBytes(outsideStaging / "system.dat", "not the save's either");
    const auto outsideBefore = folderNames(outsideStaging);
    const SlotSnapshot before(*this);
    save.run("After");

    EXPECT_EQ(boxes(), std::vector<MessageBoxRequest> {
                           message("Configuration not saved !\rThe folder C:\\temp\\vantrel leads outside drive C:.")});
    EXPECT_EQ(folderNames(outsideStaging), outsideBefore);
    EXPECT_EQ(readBytes(outsideStaging / "system.dat"), "not the save's either");
    EXPECT_TRUE(display.commandLines.empty());
    EXPECT_EQ(display.statusTexts.back(), "Saving failed");
    EXPECT_TRUE(display.saveExitEnabled);
    expectUnchanged(*this, before);
}

INSTANTIATE_TEST_SUITE_P(Table, StagingOutside, ::testing::Values(true, false),
                         [](const auto& param) { return std::string(param.param ? "TheFolder" : "ItsParent"); });

// A tmpfs mounted over a folder for the life of the object.
class SmallFileSystem {
public:
    SmallFileSystem(fs::path folder, std::size_t size)
        : folder_(std::move(folder))
    {
        fs::create_directories(folder_);
        const std::string options = "size=" + std::to_string(size);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted_ && ::umount(folder_.c_str()) != 0)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }

    // Fills it up to `free` bytes.
    void leaveFree(std::size_t free)
    {
        struct statvfs st {};
        ASSERT_EQ(::statvfs(folder_.c_str(), &st), 0);
        const std::size_t available = static_cast<std::size_t>(st.f_bavail) * st.f_frsize;
        ASSERT_GE(available, free);
        writeBytes(folder_ / "filler", std::string(available - free, '\0'));
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};


bool canMount()
{
    if (::geteuid() != 0)
        return false;
    vantrel::testing::TempDir probe;
    const SmallFileSystem small(probe.path() / "probe", 64 * 1024);
    return small.mounted();
}

constexpr std::size_t kPage = 4096;

// A real disk that fills up during the save, once for each amount of free
// space from none upwards, until the save has room: every save that runs out
// of space leaves the earlier configuration byte for byte; the one with room
// saves the new one.
class DiskFillsUp : public ::testing::TestWithParam<bool> {};

TEST_P(DiskFillsUp, KeepsTheEarlierConfigurationUntilTheNewOneFits)
{
    if (!canMount()) {
        // A mount needs root: an ordinary user is root of a user and mount
        // namespace of its own, and the case runs again there.
        const auto run = vantrel::testing::rerunAsNamespaceRoot();
        if (!run.available)
            GTEST_SKIP() << run.why;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.ran) << run.output;
        return;
    }
    const bool programFolderFills = GetParam();
    std::vector<std::string> failures;
    bool saved = false;
    for (std::size_t pages = 0; pages < 128 && !saved; ++pages) {
        SCOPED_TRACE(std::to_string(pages) + " pages free");
        SaveWorld world;
        const fs::path folder
            = programFolderFills ? world.fixture.programFolder() : world.fixture.machine().driveC() / "Temp";
        SmallFileSystem small(folder, 2 * 1024 * 1024);
        ASSERT_TRUE(small.mounted());
        if (programFolderFills) {
            // The mount hides the archivers copied there.
            for (const char* name : {"zip.exe", "unzip.exe"})
                fs::create_symlink(vantrel::testing::programFolder() / name, folder / name);
        }
        saveEarlierConfiguration(world);
        if (::testing::Test::HasFatalFailure())
            return;
        small.leaveFree(pages * kPage);
        const SlotSnapshot before(world);
        world.save.run("After");

        ASSERT_EQ(world.boxes().size(), 1u);
        const MessageBoxRequest& box = world.boxes().front();
        if (box == kSaved) {
            saved = true;
            EXPECT_TRUE(readBytes(world.program("Config1.ini")).starts_with("After\r\n"));
            EXPECT_THAT(readBytes(world.program("vantrel.ini")), ::testing::HasSubstr("After\r\n"));
            for (const char* archive : {"Config1.vtz", "Config1f.vtz"})
                EXPECT_TRUE(vantrel::testing::archiveIsWhole(world.program(archive))) << archive;
            EXPECT_EQ(entryBytes(world.program("Config1.vtz"), "Temp/vantrel/msdos.sys"),
                      readBytes(world.fixture.machine().driveC() / "MSDOS.SYS"));
        } else {
            failures.push_back(box.text);
            EXPECT_THAT(box.text, ::testing::StartsWith(vantrel::testing::texts::kNotSaved));
            EXPECT_THAT(box.text, ::testing::EndsWith(": No space left on device")) << "the cause is named";
            expectUnchanged(world, before);
        }
    }
    EXPECT_TRUE(saved) << "128 pages are room enough";
    ASSERT_FALSE(failures.empty());
    if (programFolderFills) {
        // The space ran out in packing, and in the files written after it.
        EXPECT_THAT(failures, ::testing::Contains(kNotWritten + "\rC:\\progs\\vantrel1_0: No space left on device"));
        EXPECT_THAT(failures,
                    ::testing::Contains(::testing::HasSubstr("could not be written.\rNot enough disk space !\r")));
    } else {
        EXPECT_THAT(failures, ::testing::Each(::testing::StartsWith(kDiskFull + "\r")))
            << "a copy that finds the disk full is not a missing file";
    }
}

INSTANTIATE_TEST_SUITE_P(Where, DiskFillsUp, ::testing::Values(true, false), [](const auto& param) {
    return std::string(param.param ? "ProgramFolder" : "StagingFolder");
});

} // namespace
