// Each file operation of a save, made to fail in turn with each error number
// the program tells apart: the save must show the box of that step (or go
// on silently where errors are passed over), never lose or cut a file of
// the machine, leave the settings file and the manifests loadable, and,
// unless it ends in success, leave the earlier slot byte for byte.
#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "catalogue/manifest.h"
#include "kit/expected_texts.h"
#include "platform/dos_error.h"
#include "platform/machine_root.h"
#include "support/machine_state.h"
#include "support/program_fixture.h"
#include "support/recording_display.h"
#include "support/run_program.h"

#include <cctype>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel;
using services::DefaultButton;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;
using Operation = vantrel::testing::FaultyFileSystem::Operation;
using vantrel::testing::ProgramFixture;
using vantrel::testing::readBytes;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TestMachine;

namespace {

constexpr const char* kBookmark = "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm";
constexpr const char* kUserFile = "C:\\My Documents\\Todo.txt";
const std::vector<std::string> kProtected = vantrel::testing::protectedFiles({"My Documents/Todo.txt"});

MessageBoxRequest message(std::string text, MessageButtons buttons = MessageButtons::Ok,
                          MessageIcon icon = MessageIcon::Critical)
{
    return {std::move(text), buttons, icon, DefaultButton::First, "Message"};
}

const MessageBoxRequest kSaved
    = message(vantrel::testing::texts::kSavedSuccessfully, MessageButtons::Ok, MessageIcon::Information);
const MessageBoxRequest kNotSaved = message("Configuration not saved !\rThe archive Config1.vtz could not be written.");
const MessageBoxRequest kSavedWithoutFavorites = message(
    "Configuration saved without the Microsoft Favorites !\rThe folder C:\\WINDOWS\\Favorites could not be packed.",
    MessageButtons::Ok, MessageIcon::Exclamation);
const std::vector<std::string> kSlotFiles {"Config1.vtz", "Config1f.vtz", "Config1.ini", "vantrel.ini"};

// What a failure with `number` on `path` adds after a failed save's heading:
// the program's words for a full disk or a file in use, then the file and
// the cause (the fault layer gives the number's description as the cause).
std::string failureLines(int number, const std::string& path)
{
    std::string text;
    if (number == platform::dos_errors::DiskFull)
        text = "Not enough disk space !\r";
    if (number == platform::dos_errors::FileAlreadyOpen)
        text = "File already in use !\r";
    return text + "made to fail: " + path + ": " + std::string(platform::errorDescription(number));
}

MessageBoxRequest notSaved(int number, const std::string& path)
{
    return message(vantrel::testing::texts::kNotSaved + failureLines(number, path));
}

// What the save copies, by the names its copy-failure messages give.
const std::vector<std::string> kCopied {"Autoexec.bat", "Autoexec.dos", "Config.sys",  "Config.dos", "Msdos.sys",
                                        "System.ini",   "Protocol.ini", "Control.ini", "User.dat",   "System.dat",
                                        "Win.ini",      kBookmark,      kUserFile};

// How the save handles a failure of a step.
enum class Step {
    RestoreMarker,   // whether a restore waits for the next start: the save stops with the cause
    TempFolder,      // C:\Temp: the save stops with the cause, as nothing could be staged
    StagingFolder,   // C:\temp\vantrel: as C:\Temp
    Directory,       // the program directory: 75 passed over, others asked about (Yes goes on)
    Copy,            // a copy of a file that is there: the save stops with the cause
    FavoritesFolder, // the favorites folder cannot be looked at: the rest is saved without it
    Commit,          // the new configuration taking the slot's place: the earlier one stays
    PassedOver,      // emptying the staging folder first, the packing and the clean-up
};

struct Call {
    Operation operation;
    std::string path;
    Step step;
    std::string name = {}; // of a copy, as its message gives it; of a commit step, what it says failed
};

constexpr const char* kProgramDirectory = "C:\\progs\\vantrel1_0";

std::vector<Call> copies()
{
    std::vector<Call> calls;
    const char* system[] {"autoexec.bat", "autoexec.dos", "config.sys", "config.dos", "msdos.sys"};
    for (std::size_t i = 0; i < 5; ++i)
        calls.push_back({Operation::CopyFile, std::string("C:\\") + system[i] + " -> C:\\temp\\vantrel\\" + system[i],
                         Step::Copy, kCopied[i]});
    const char* windows[] {"system.ini", "protocol.ini", "control.ini", "user.dat", "system.dat", "win.ini"};
    for (std::size_t i = 0; i < 6; ++i)
        calls.push_back({Operation::CopyFile,
                         std::string("C:\\WINDOWS\\") + windows[i] + " -> C:\\temp\\vantrel\\" + windows[i], Step::Copy,
                         kCopied[5 + i]});
    calls.push_back(
        {Operation::CopyFile, std::string(kBookmark) + " -> C:\\Temp\\Vantrel\\bookmark.htm", Step::Copy, kBookmark});
    return calls;
}

// The file operations of a clean save of the fixture's machine, in order.
const std::vector<Call>& cleanSave()
{
    static const std::vector<Call> calls = [] {
        std::vector<Call> c {
            {Operation::Exists, "C:\\progs\\vantrel1_0\\Restore.ini", Step::RestoreMarker},
            {Operation::Exists, "C:\\Temp", Step::TempFolder},
            {Operation::MakeDirectory, "C:\\Temp", Step::TempFolder},
            {Operation::Exists, "C:\\Temp\\Vantrel", Step::StagingFolder},
            {Operation::MakeDirectory, "C:\\temp\\vantrel", Step::StagingFolder},
            {Operation::DeleteFiles, "C:\\temp\\vantrel\\*.*", Step::PassedOver},
            {Operation::ChangeDirectory, kProgramDirectory, Step::Directory},
            {Operation::ChangeDrive, kProgramDirectory, Step::Directory},
        };
        for (auto& copy : copies())
            c.push_back(std::move(copy));
        const std::string manifest = "The file Config1.ini could not be written.";
        const std::string settings = "The file vantrel.ini could not be written.";
        const std::vector<Call> rest {
            {Operation::ChangeDirectory, kProgramDirectory, Step::PassedOver},
            {Operation::ChangeDrive, kProgramDirectory, Step::PassedOver},
            {Operation::Exists, "C:\\WINDOWS\\Favorites", Step::FavoritesFolder},
            {Operation::CopyFile, std::string(kUserFile) + " -> C:\\Temp\\Vantrel\\Todo.txt", Step::Copy, kUserFile},
            {Operation::ChangeDirectory, kProgramDirectory, Step::PassedOver},
            {Operation::ChangeDrive, kProgramDirectory, Step::PassedOver},
            {Operation::ChangeDirectory, kProgramDirectory, Step::Commit, manifest},
            {Operation::ChangeDrive, kProgramDirectory, Step::Commit, manifest},
            {Operation::OpenTextFile, "Config1i.new", Step::Commit, manifest},
            {Operation::CloseTextFile, "Config1i.new", Step::Commit, manifest},
            {Operation::ChangeDirectory, kProgramDirectory, Step::Commit, settings},
            {Operation::ChangeDrive, kProgramDirectory, Step::Commit, settings},
            // What another copy saved meanwhile is read before the settings
            // file is written; a file that cannot be read gives nothing.
            {Operation::ReadTextFile, "vantrel.ini", Step::PassedOver},
            {Operation::OpenTextFile, "vantrel.new", Step::Commit, settings},
            {Operation::CloseTextFile, "vantrel.new", Step::Commit, settings},
            {Operation::DeleteFiles, "C:\\temp\\vantrel\\*.*", Step::PassedOver},
            {Operation::RemoveDirectory, "C:\\temp\\vantrel", Step::PassedOver},
        };
        c.insert(c.end(), rest.begin(), rest.end());
        return c;
    }();
    return calls;
}

// What the user sees when `call` fails with `number`: the box of its step,
// then whatever follows from what the failure left undone.
std::vector<MessageBoxRequest> expectedBoxes(const Call& call, int number)
{
    switch (call.step) {
    case Step::RestoreMarker:
        return {message("Configuration not saved !\rThe file C:\\progs\\vantrel1_0\\Restore.ini could not be read.\r"
                        + failureLines(number, call.path))};
    case Step::TempFolder:
    case Step::StagingFolder:
        return {message("Configuration not saved !\rThe folder C:\\temp\\vantrel could not be made.\r"
                        + failureLines(number, call.path))};
    case Step::Copy: return {notSaved(number, call.path)};
    case Step::Directory: {
        std::vector<MessageBoxRequest> boxes;
        if (number != platform::dos_errors::PathFileAccessError)
            boxes.push_back(
                message("Can't create directory \r\rIgnore ? " + std::to_string(number), MessageButtons::YesNo));
        boxes.push_back(kSaved);
        return boxes;
    }
    case Step::FavoritesFolder: return {kSavedWithoutFavorites};
    case Step::Commit:
        return {message(vantrel::testing::texts::kNotSaved + call.name + "\r" + failureLines(number, call.path))};
    case Step::PassedOver: return {kSaved};
    }
    return {};
}

// The template machine with the program and an earlier configuration
// "Before" in slot 1, saved again as "After" with the favorites, the
// bookmarks and one user file.
class SaveFaultFixture : public ::testing::Test {
protected:
    SaveFaultFixture()
    {
        for (const char* program : {"zip.exe", "unzip.exe"})
            fs::copy_file(vantrel::testing::programFolder() / program, fixture.programFolder() / program);
        auto& st = catalogue.dataForSetUp();
        st.windowsDirectory = "C:\\WINDOWS";
        st.favoritesFolder = "C:\\WINDOWS\\Favorites";
        st.bookmarkFile = kBookmark;
        catalogue.LoadSettings();
        st.saveItems[catalogue::kBookmarkItem - 1] = 1;
        st.saveItems[catalogue::kFavoritesItem - 1] = 1;
        st.userFiles.add(kUserFile);

        st.slots[0].description = "Before";
        catalogue.WriteSettings();
        catalogue::WriteManifest(fixture.services(), st);
        for (const char* archive : {"Config1.vtz", "Config1f.vtz"}) {
            const auto made
                = vantrel::testing::runProgram("/usr/bin/zip",
                                               {"-q", (fixture.programFolder() / archive).string(), "AUTOEXEC.BAT"},
                                               fixture.machine().driveC());
            EXPECT_EQ(made.exitCode, 0) << made.err;
        }
        protectedBefore = vantrel::testing::readFiles(fixture.machine().driveC(), kProtected);
        slotBefore = vantrel::testing::readFiles(fixture.programFolder(), kSlotFiles);
        save.setPause([](std::chrono::microseconds) {});
        fixture.boxes().clear();
        firstCall = fixture.faults().recorded().size();
    }

    fs::path program(std::string_view name) const { return fixture.programFolder() / name; }

    // The calls of the save, from its first.
    std::vector<vantrel::testing::FaultyFileSystem::Call> calls()
    {
        const auto& all = fixture.faults().recorded();
        return {all.begin() + static_cast<std::ptrdiff_t>(firstCall), all.end()};
    }

    // The checks that hold after any save, whatever failed in it.
    void expectNothingLost()
    {
        EXPECT_THAT(vantrel::testing::differences(vantrel::testing::readFiles(fixture.machine().driveC(), kProtected),
                                                  protectedBefore),
                    ::testing::IsEmpty())
            << "a save only reads the machine's files";
        EXPECT_THAT(vantrel::testing::catalogueFaults(fixture.machine().root()), ::testing::IsEmpty());
        const std::string manifest = readBytes(program("Config1.ini"));
        EXPECT_TRUE(manifest.starts_with("Before\r\n") || manifest.starts_with("After\r\n")) << manifest;
        for (const char* archive : {"Config1.vtz", "Config1f.vtz"}) {
            if (fs::exists(program(archive))) {
                EXPECT_TRUE(vantrel::testing::archiveIsWhole(program(archive))) << archive;
            }
        }
        // A save that told of no trouble has written both files anew.
        if (fixture.boxes().asked() == std::vector<MessageBoxRequest> {kSaved}) {
            EXPECT_TRUE(readBytes(program("Config1.ini")).starts_with("After\r\n"));
            EXPECT_THAT(readBytes(program("vantrel.ini")), ::testing::HasSubstr("After\r\n"));
        }
        // A save that did not end in success left the earlier slot as it was.
        const auto& asked = fixture.boxes().asked();
        ASSERT_FALSE(asked.empty());
        if (asked.back() == kSavedWithoutFavorites) {
            EXPECT_THAT(readBytes(program("Config1.ini")),
                        ::testing::HasSubstr("\r\nNone\r\n" + std::string(kBookmark)));
            EXPECT_FALSE(fs::exists(program("Config1f.vtz"))) << "it belonged to the earlier configuration";
        } else if (asked.back() != kSaved) {
            EXPECT_THAT(vantrel::testing::differences(vantrel::testing::readFiles(fixture.programFolder(), kSlotFiles),
                                                      slotBefore),
                        ::testing::IsEmpty());
            EXPECT_EQ(catalogue.dataForSetUp().slots[0].description, "Before");
        }
    }

    ProgramFixture fixture {TestMachine::Content::Template};
    ScopedEnv machine {platform::kMachineVariable, fixture.machine().root().string()};
    catalogue::Catalogue catalogue {fixture.services(), [] { return std::string("09-08-1997"); }};
    vantrel::testing::RecordingDisplay display {fixture.services()};
    backup::SaveProcess save {fixture.services(), catalogue, display};
    vantrel::testing::FileContents protectedBefore;
    vantrel::testing::FileContents slotBefore;
    std::size_t firstCall = 0;
};

bool operator==(const vantrel::testing::FaultyFileSystem::Call& made, const Call& listed)
{
    return made.operation == listed.operation && made.path == listed.path;
}

std::string describe(const vantrel::testing::FaultyFileSystem::Call& call)
{
    return std::string(vantrel::testing::toString(call.operation)) + " " + call.path;
}

TEST_F(SaveFaultFixture, ACleanSaveMakesTheListedCalls)
{
    save.run("After");
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {kSaved});
    const auto made = calls();
    std::vector<std::string> madeText;
    std::vector<std::string> listedText;
    for (const auto& call : made)
        madeText.push_back(describe(call));
    for (const auto& call : cleanSave())
        listedText.push_back(describe({call.operation, call.path}));
    EXPECT_EQ(madeText, listedText) << "the table of calls no longer matches the save";
    expectNothingLost();
}

// zip adds to an archive that is there: a new archive left by a save cut
// short, which cannot be deleted now, must not be packed into, or its old
// entries would pass for today's.
struct LeftoverCase {
    const char* name;
    const char* archive;
    std::vector<MessageBoxRequest> boxes;
};

class LeftoverNewArchive : public SaveFaultFixture, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverNewArchive, ThatCannotBeDeletedIsNotPackedInto)
{
    const auto& c = GetParam();
    const auto made = vantrel::testing::runProgram("/usr/bin/zip", {"-q", program(c.archive).string(), "CONFIG.SYS"},
                                                   fixture.machine().driveC());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    fixture.faults().fail(Operation::DeleteFiles, c.archive, platform::dos_errors::FileAlreadyOpen, 1);
    save.run("After");
    EXPECT_EQ(fixture.boxes().asked(), c.boxes);
    for (const char* archive : {"Config1.vtz", "Config1f.vtz"}) {
        if (fs::exists(program(archive))) {
            EXPECT_THAT(vantrel::testing::runProgram("/usr/bin/unzip", {"-Z1", program(archive).string()}).out,
                        ::testing::Not(::testing::HasSubstr("CONFIG.SYS")))
                << archive;
        }
    }
    expectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(Table, LeftoverNewArchive,
                         ::testing::Values(LeftoverCase {"Configuration", "Config1.new", {kNotSaved}},
                                           LeftoverCase {"Favorites", "Config1f.new", {kSavedWithoutFavorites}}),
                         [](const auto& c) { return std::string(c.param.name); });

class EachSaveCall : public SaveFaultFixture, public ::testing::WithParamInterface<std::tuple<std::size_t, int>> {};

TEST_P(EachSaveCall, FailsAsDescribed)
{
    const auto [index, number] = GetParam();
    const Call& call = cleanSave().at(index);
    fixture.faults().failCall(firstCall + index, number);
    EXPECT_NO_THROW(save.run("After"));

    const auto made = calls();
    ASSERT_GT(made.size(), index);
    ASSERT_TRUE(made[index] == call) << "the failing call was " << describe(made[index]);
    EXPECT_EQ(fixture.boxes().asked(), expectedBoxes(call, number));
    EXPECT_EQ(display.terminated, 0) << "a failed save ends the save, not the program";
    EXPECT_TRUE(display.saveExitEnabled);
    if (call.step == Step::Copy) {
        EXPECT_FALSE(fs::exists(fixture.machine().machine().resolve("C:\\temp\\vantrel\\autoexec.bat")))
            << "what was staged goes with the failed save";
    }
    expectNothingLost();
}

std::string nameOf(const ::testing::TestParamInfo<std::tuple<std::size_t, int>>& info)
{
    const auto [index, number] = info.param;
    const Call& call = cleanSave().at(index);
    std::string path = call.path.substr(0, call.path.find(" -> "));
    path = path.substr(path.find_last_of('\\') + 1);
    std::string name = (index < 10 ? "Call0" : "Call") + std::to_string(index) + "_"
                     + std::string(vantrel::testing::toString(call.operation)) + "_" + path + "_Error"
                     + std::to_string(number);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, EachSaveCall,
                         ::testing::Combine(::testing::Range<std::size_t>(0, cleanSave().size()),
                                            ::testing::Values(53, 55, 61, 75)),
                         nameOf);

} // namespace
