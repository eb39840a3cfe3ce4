// Each file operation of a restore, made to fail in turn with the error
// numbers the program tells apart. Loading the manifest asks whether to go
// on, and declined leaves nothing for the next start; from the archive test
// on every failure skips only its own step, and a file that was not put
// back is named at the end. Whatever fails, no file of the machine is lost
// or cut, before or after the next start, and the restart is still
// requested.
#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "platform/machine_root.h"
#include "restore/hand_off.h"
#include "restore/restore_process.h"
#include "platform/registry.h"
#include "services/registry_access.h"
#include "support/machine_state.h"
#include "run_once_value.h"
#include "support/program_fixture.h"
#include "support/recording_display.h"
#include "support/run_program.h"

#include <algorithm>
#include <cctype>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using namespace vantrel;
using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;
using Operation = vantrel::testing::FaultyFileSystem::Operation;
using vantrel::testing::FileContents;
using vantrel::testing::ProgramFixture;
using vantrel::testing::ScopedEnv;
using vantrel::testing::TestMachine;
using vantrel::testing::writeBytes;

namespace {

constexpr const char* kProgramDirectory = "C:\\progs\\vantrel1_0";
constexpr const char* kBookmark = "Program Files/Netscape/Navigator/bookmark.htm";
constexpr const char* kUserFile = "My Documents/Todo.txt";
const std::vector<std::string> kProtected = vantrel::testing::protectedFiles({kUserFile});
const std::set<std::string> kWindowsFiles {"WINDOWS/WIN.INI",      "WINDOWS/SYSTEM.INI", "WINDOWS/CONTROL.INI",
                                           "WINDOWS/PROTOCOL.INI", "WINDOWS/SYSTEM.DAT", "WINDOWS/USER.DAT"};

const MessageBoxRequest kFirstQuestion {"Are you sure to restore the \rfollowing configuration ? \rWin95Clean",
                                        MessageButtons::YesNo, MessageIcon::Question, DefaultButton::First,
                                        "Confirmation"};
const MessageBoxRequest kSecondQuestion {
    "Your system will be restarted\rafter the restore process. \r\rPlease save and close all your open files before "
    "continue.\r\rRestore system now ?",
    MessageButtons::YesNo, MessageIcon::Critical, DefaultButton::Second, "Warning"};

// How the restore handles a failure of a step.
enum class Step {
    Manifest,   // loading the manifest: the "Warning" question; No (its default) ends the request
    PassedOver, // skipped; everything still comes back
    Wininit,    // the WININIT.INI entries: skipped, so the Windows-directory files stay as they are
    PutBack,    // putting one file back: skipped, so that file stays as it is, and the end says so
    Stops,      // the staging folder: the restore stops with the cause before anything is put back
    HandOff,    // the RunOnce value or the settings file with the marker: the end names it with its cause
};

struct Call {
    Operation operation;
    std::string path;
    Step step;
    std::string keeps = {}; // the file below drive C: that a failed PutBack leaves as it was
    std::string named = {}; // how the closing message names it
};

const std::vector<std::pair<std::string, std::string>> kScheduled {{"system.ini", "WINDOWS/SYSTEM.INI"},
                                                                   {"protocol.ini", "WINDOWS/PROTOCOL.INI"},
                                                                   {"control.ini", "WINDOWS/CONTROL.INI"},
                                                                   {"user.dat", "WINDOWS/USER.DAT"},
                                                                   {"system.dat", "WINDOWS/SYSTEM.DAT"},
                                                                   {"win.ini", "WINDOWS/WIN.INI"}};

// The file operations of a clean restore of the fixture's machine, in order.
const std::vector<Call>& cleanRestore()
{
    static const std::vector<Call> calls = [] {
        const auto directory = [](Step step) {
            return std::vector<Call> {{Operation::ChangeDirectory, kProgramDirectory, step},
                                      {Operation::ChangeDrive, kProgramDirectory, step}};
        };
        std::vector<Call> c = directory(Step::Manifest);
        c.push_back({Operation::ReadTextFile, "Config1.ini", Step::Manifest});
        for (int i = 0; i < 2; ++i) { // the archive test, and the start of the work
            for (auto& call : directory(Step::PassedOver))
                c.push_back(call);
        }
        c.push_back({Operation::Exists, "C:\\Temp", Step::Stops});
        c.push_back({Operation::Exists, "c:\\temp\\Vantrel", Step::Stops});
        c.push_back({Operation::MakeDirectory, "C:\\temp\\vantrel", Step::Stops});
        for (auto& call : directory(Step::PassedOver)) // before the unpack
            c.push_back(call);
        const struct {
            const char* staged;
            const char* target;
            const char* keeps;
        } direct[] {{"autoexec.bat", "C:\\autoexec.bat", "AUTOEXEC.BAT"},
                    {"config.sys", "C:\\config.sys", "CONFIG.SYS"},
                    {"autoexec.dos", "C:\\autoexec.dos", "AUTOEXEC.DOS"},
                    {"config.dos", "C:\\config.dos", "CONFIG.DOS"},
                    {"msdos.sys", "C:\\Msdos.sys", "MSDOS.SYS"},
                    {"bookmark.htm", "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm", kBookmark},
                    {"Todo.txt", "C:\\My Documents\\Todo.txt", kUserFile}};
        // What the restore will replace, before anything changes: each
        // staged copy that is to take a place (one that cannot be looked at
        // is not put back), the folders the favorites land in, the staged
        // copies the next start moves, and whether a restore marker waits.
        for (const auto& file : direct)
            c.push_back({Operation::Exists, std::string("C:\\temp\\vantrel\\") + file.staged, Step::PutBack, file.keeps,
                         file.target});
        for (const char* folder :
             {"C:\\WINDOWS", "C:\\WINDOWS\\Favorites", "C:\\WINDOWS\\Favorites\\Links",
              "C:\\WINDOWS\\Favorites\\News and Weather", "C:\\WINDOWS\\Favorites\\Software Updates"})
            c.push_back({Operation::Exists, folder, Step::PassedOver});
        for (const auto& [staged, keeps] : kScheduled)
            c.push_back({Operation::Exists, "C:\\temp\\vantrel\\" + staged, Step::PassedOver});
        c.push_back({Operation::Exists, std::string(kProgramDirectory) + "\\Restore.ini", Step::PassedOver});
        for (auto& call : directory(Step::PassedOver)) // before the favorites' unpack
            c.push_back(call);
        // Each staged copy takes its place by rename, with the attributes
        // it has; a look at them that fails passes them over. Msdos.sys
        // gets its own before it moves.
        for (const auto& file : direct) {
            const std::string staged = std::string("C:\\temp\\vantrel\\") + file.staged;
            if (std::string_view(file.staged) == "msdos.sys")
                c.push_back({Operation::SetAttributes, staged, Step::PassedOver});
            else
                c.push_back({Operation::Attributes, staged, Step::PassedOver});
            c.push_back({Operation::Attributes, file.target, Step::PassedOver});
        }
        // The hand-off: the RunOnce value, the settings file with the
        // restore marker, then the entries for the staged copies there.
        for (int i = 0; i < 2; ++i) {
            for (auto& call : directory(Step::HandOff))
                c.push_back(call);
        }
        // What another copy saved meanwhile is read before the settings
        // file is written; a file that cannot be read gives nothing.
        c.push_back({Operation::ReadTextFile, "vantrel.ini", Step::PassedOver});
        c.push_back({Operation::OpenTextFile, "vantrel.ini", Step::HandOff});
        c.push_back({Operation::CloseTextFile, "vantrel.ini", Step::HandOff});
        c.push_back({Operation::OpenTextFile, "Restore.ini", Step::HandOff});
        c.push_back({Operation::CloseTextFile, "Restore.ini", Step::HandOff});
        for (const auto& [staged, keeps] : kScheduled) {
            c.push_back(
                {Operation::Exists, "C:\\temp\\vantrel\\" + staged, Step::PutBack, keeps, "C:\\WINDOWS\\" + staged});
            // Its attributes as the archive keeps them, checked.
            c.push_back({Operation::Attributes, "C:\\temp\\vantrel\\" + staged, Step::PassedOver});
        }
        for (const auto operation : {Operation::Exists, Operation::OpenTextFile, Operation::CloseTextFile})
            c.push_back({operation, "C:\\WINDOWS\\Wininit.ini", Step::Wininit, {}, "C:\\WINDOWS\\win.ini"});
        return c;
    }();
    return calls;
}

// The manifest's question when it cannot be read.
void expectManifestQuestion(const std::vector<MessageBoxRequest>& boxes, int number)
{
    ASSERT_EQ(boxes.size(), 1u);
    const auto& box = boxes[0];
    EXPECT_EQ(box.buttons, MessageButtons::YesNo);
    EXPECT_EQ(box.icon, MessageIcon::Critical);
    EXPECT_EQ(box.defaultButton, DefaultButton::Second);
    EXPECT_EQ(box.title, "Warning");
    if (number == platform::dos_errors::FileNotFound)
        EXPECT_EQ(box.text, "File not found !   (Config1.ini)\rIf you continue, you can't select files to restore\r"
                            "All files in the archive where restored\r\rContniue ?");
    else
        EXPECT_THAT(box.text, ::testing::HasSubstr("Config1.ini"));
}

// The template machine saved into slot 1 ("Win95Clean", with the favorites,
// the bookmarks and one user file), then every protected file changed.
class RestoreFaultFixture : public ::testing::Test {
protected:
    RestoreFaultFixture()
    {
        for (const char* program : {"zip.exe", "unzip.exe"})
            fs::copy_file(vantrel::testing::programFolder() / program, fixture.programFolder() / program);
        fs::copy_file(vantrel::testing::programFolder() / "Wininit.exe", c() / "WINDOWS" / "Wininit.exe");
        auto& st = catalogue.dataForSetUp();
        st.windowsDirectory = "C:\\WINDOWS";
        st.favoritesFolder = "C:\\WINDOWS\\Favorites";
        st.bookmarkFile = "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm";
        catalogue.LoadSettings();
        st.saveItems[catalogue::kBookmarkItem - 1] = 1;
        st.saveItems[catalogue::kFavoritesItem - 1] = 1;
        st.userFiles.add("C:\\My Documents\\Todo.txt");
        vantrel::testing::RecordingDisplay saveDisplay(fixture.services());
        backup::SaveProcess save(fixture.services(), catalogue, saveDisplay);
        save.setPause([](std::chrono::microseconds) {});
        save.run("Win95Clean");
        saved = vantrel::testing::readFiles(c(), kProtected);
        vantrel::testing::changeFiles(c(), kProtected);
        changed = vantrel::testing::readFiles(c(), kProtected);
        fixture.boxes().clear();
        catalogue.clickRestoreList(0);

        hooks.exitWindows = [this](unsigned, unsigned) {
            ++restarts;
            return true;
        };
        hooks.pause = [](std::chrono::microseconds) {};
        firstCall = fixture.faults().recorded().size();
    }

    fs::path c() { return fixture.machine().driveC(); }

    std::vector<vantrel::testing::FaultyFileSystem::Call> calls()
    {
        const auto& all = fixture.faults().recorded();
        return {all.begin() + static_cast<std::ptrdiff_t>(firstCall), all.end()};
    }

    // The next start of the machine: Wininit.exe carries out WININIT.INI.
    void nextStart()
    {
        if (!fixture.machine().files().exists("C:\\WINDOWS\\WININIT.INI"))
            return;
        const auto ran = vantrel::testing::runProgram(c() / "WINDOWS" / "Wininit.exe", {}, c() / "WINDOWS");
        EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
    }

    // The Restore tab's "&Restore", and OK in the dialog it shows.
    void restoreRequest()
    {
        restore::RestoreProcess process(fixture.services(), catalogue, display, hooks);
        hooks.showDialogModally = [&] {
            // As activating the dialog does: every user file chosen.
            auto& selection = catalogue.dataForSetUp().restore;
            selection.userFileSelected.assign(selection.userFiles.size(), true);
            process.StartRestore();
        };
        restore::RestoreProcess request(fixture.services(), catalogue, display, hooks);
        request.RestoreRequest();
        hooks.showDialogModally = nullptr;
    }

    unsigned msdosAttributes() { return fixture.machine().files().attributes("C:\\MSDOS.SYS") & 0x07u; }

    std::string runOnceValue() { return vantrel::testing::runOnceKestrun(fixture.machine().root()); }

    ProgramFixture fixture {TestMachine::Content::Template};
    ScopedEnv machine {platform::kMachineVariable, fixture.machine().root().string()};
    catalogue::Catalogue catalogue {fixture.services(), [] { return std::string("09-08-1997"); }};
    vantrel::testing::RecordingDisplay display {fixture.services()};
    restore::RestoreHooks hooks;
    FileContents saved;
    FileContents changed;
    int restarts = 0;
    std::size_t firstCall = 0;
};

std::string describe(Operation operation, const std::string& path)
{
    return std::string(vantrel::testing::toString(operation)) + " " + path;
}

TEST_F(RestoreFaultFixture, ACleanRestoreMakesTheListedCalls)
{
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    restoreRequest();

    EXPECT_EQ(fixture.boxes().asked(), (std::vector<MessageBoxRequest> {kFirstQuestion, kSecondQuestion}));
    std::vector<std::string> made;
    std::vector<std::string> listed;
    for (const auto& call : calls())
        made.push_back(describe(call.operation, call.path));
    for (const auto& call : cleanRestore())
        listed.push_back(describe(call.operation, call.path));
    const auto [madeApart, listedApart] = std::mismatch(made.begin(), made.end(), listed.begin(), listed.end());
    EXPECT_EQ(made, listed) << "the table of calls no longer matches the restore from call "
                            << (madeApart - made.begin())
                            << " on: " << (madeApart == made.end() ? "(none)" : *madeApart) << " made, "
                            << (listedApart == listed.end() ? "(none)" : *listedApart) << " listed";
    nextStart();
    EXPECT_THAT(vantrel::testing::differences(vantrel::testing::readFiles(c(), kProtected), saved),
                ::testing::IsEmpty())
        << "everything came back";
}

class EachRestoreCall : public RestoreFaultFixture,
                        public ::testing::WithParamInterface<std::tuple<std::size_t, int>> {};

TEST_P(EachRestoreCall, FailsAsDescribed)
{
    const auto [index, number] = GetParam();
    const Call& call = cleanRestore().at(index);
    if (call.step != Step::Manifest) {
        fixture.boxes().setNextAnswer(MessageAnswer::Yes);
        fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    }
    fixture.faults().failCall(firstCall + index, number);
    EXPECT_NO_THROW(restoreRequest());

    const auto made = calls();
    ASSERT_GT(made.size(), index);
    ASSERT_EQ(describe(made[index].operation, made[index].path), describe(call.operation, call.path));

    // What the user is shown, and whether the restart is still asked for.
    const auto& asked = fixture.boxes().asked();
    if (call.step == Step::Manifest) {
        expectManifestQuestion(asked, number);
        EXPECT_EQ(restarts, 0);
        // Declined: nothing waits for the next start.
        EXPECT_FALSE(fixture.machine().files().exists("C:\\WINDOWS\\Wininit.ini"));
        EXPECT_FALSE(fs::exists(fixture.programFolder() / "Restore.ini"));
        EXPECT_EQ(runOnceValue(), "");
    } else if (call.step == Step::PassedOver) {
        EXPECT_EQ(asked, (std::vector<MessageBoxRequest> {kFirstQuestion, kSecondQuestion}));
    } else if (call.step == Step::HandOff) {
        ASSERT_EQ(asked.size(), 3u);
        EXPECT_EQ(asked[2].text, "Restore finish\rThe next start cannot finish the restore:\rmade to fail: " + call.path
                                     + ": " + std::string(platform::errorDescription(number)));
        EXPECT_EQ(asked[2].icon, MessageIcon::Exclamation);
    } else if (call.step == Step::Stops) {
        ASSERT_EQ(asked.size(), 3u);
        EXPECT_EQ(asked[2].text, "Configuration not restored !\rThe folder C:\\temp\\vantrel could not be prepared.\r"
                                 "made to fail: "
                                     + call.path + ": " + std::string(platform::errorDescription(number)));
        EXPECT_EQ(restarts, 0);
        EXPECT_FALSE(fixture.machine().files().exists("C:\\WINDOWS\\Wininit.ini"));
        EXPECT_FALSE(fs::exists(fixture.programFolder() / "Restore.ini"));
        EXPECT_EQ(runOnceValue(), "");
    } else {
        // The end names what was not put back.
        ASSERT_EQ(asked.size(), 3u);
        EXPECT_THAT(asked[2].text, ::testing::StartsWith("Restore finish\rThese files were not put back:\r"));
        EXPECT_THAT(asked[2].text, ::testing::HasSubstr("\r" + call.named));
        EXPECT_EQ(asked[2].title, "Message");
    }
    if (call.step != Step::Manifest && call.step != Step::Stops) {
        EXPECT_EQ(restarts, 1);
        EXPECT_TRUE(display.restoreExitEnabled);
    }
    EXPECT_THAT(vantrel::testing::catalogueFaults(fixture.machine().root()), ::testing::IsEmpty());

    // Every protected file is whole, now and after the next start: the one
    // the failed step was to put back as it was, the others as saved.
    const auto now = vantrel::testing::readFiles(c(), kProtected);
    EXPECT_THAT(vantrel::testing::neitherBeforeNorAfter(now, changed, saved), ::testing::IsEmpty());
    EXPECT_EQ(msdosAttributes(), 0x07u) << "Msdos.sys stays read-only, hidden and system";
    nextStart();
    FileContents expected = saved;
    for (const auto& name : kProtected) {
        const bool keeps = call.step == Step::Manifest || call.step == Step::Stops
                        || (call.step == Step::Wininit && kWindowsFiles.contains(name))
                        || (call.step == Step::PutBack && call.keeps == name);
        if (keeps)
            expected[name] = changed.at(name);
    }
    EXPECT_THAT(vantrel::testing::differences(vantrel::testing::readFiles(c(), kProtected), expected),
                ::testing::IsEmpty());
}

std::string nameOf(const ::testing::TestParamInfo<std::tuple<std::size_t, int>>& info)
{
    const auto [index, number] = info.param;
    const Call& call = cleanRestore().at(index);
    std::string path = call.path.substr(call.path.find(" -> ") == std::string::npos ? 0 : call.path.find(" -> ") + 4);
    path = path.substr(path.find_last_of('\\') + 1);
    std::string name = (index < 10 ? "Call0" : "Call") + std::to_string(index) + "_"
                     + std::string(vantrel::testing::toString(call.operation)) + "_" + path + "_Error"
                     + std::to_string(number);
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, EachRestoreCall,
                         ::testing::Combine(::testing::Range<std::size_t>(0, cleanRestore().size()),
                                            ::testing::Values(53, 55, 61, 75)),
                         nameOf);

// With a WININIT.INI of another program waiting, each call that adds the
// entries to it made to fail in turn: the waiting file is never cut. It
// keeps its content until its new content takes its place; where that
// failed after it was deleted, the new content waits whole in WININIT.IN1.
constexpr const char* kWaiting = "[Rename]\r\nNUL=C:\\WINDOWS\\TEMP\\SETUP.TMP\r\n";
constexpr const char* kWaitingWithEntries = "[Rename]\r\n"
                                            "C:\\WINDOWS\\system.ini=C:\\temp\\vantrel\\system.ini\r\n"
                                            "C:\\WINDOWS\\protocol.ini=C:\\temp\\vantrel\\protocol.ini\r\n"
                                            "C:\\WINDOWS\\control.ini=C:\\temp\\vantrel\\control.ini\r\n"
                                            "C:\\WINDOWS\\user.dat=C:\\temp\\vantrel\\user.dat\r\n"
                                            "C:\\WINDOWS\\system.dat=C:\\temp\\vantrel\\system.dat\r\n"
                                            "C:\\WINDOWS\\Win.ini=C:\\temp\\vantrel\\Win.ini\r\n"
                                            "NUL=C:\\WINDOWS\\TEMP\\SETUP.TMP\r\n";

const std::vector<std::pair<Operation, std::string>>& wininitCalls()
{
    static const std::vector<std::pair<Operation, std::string>> calls = [] {
        const std::string ini = "C:\\WINDOWS\\Wininit.ini";
        const std::string work = "C:\\WINDOWS\\Wininit.in1";
        // The new file is made beside the old one and takes its place whole
        // when it is closed; the work file is only read when one was left.
        return std::vector<std::pair<Operation, std::string>> {{Operation::Exists, ini},
                                                               {Operation::ReadTextFile, ini},
                                                               {Operation::Exists, work},
                                                               {Operation::OpenTextFile, ini},
                                                               {Operation::CloseTextFile, ini}};
    }();
    return calls;
}

class WininitFaultFixture : public ::testing::Test {
protected:
    WininitFaultFixture()
    {
        fixture.machine().put("WINDOWS/Wininit.exe", "MZ");
        fixture.machine().put("WINDOWS/WININIT.INI", kWaiting);
    }

    // The error number WriteWininit raised; 0 when it went through.
    int writeWininit()
    {
        try {
            const auto& six = catalogue::wininitOrder();
            restore::WriteWininit(fixture.services(), "C:\\WINDOWS", std::vector<int>(six.begin(), six.end()));
        } catch (const platform::DosError& e) {
            return e.number();
        }
        return 0;
    }

    std::optional<std::string> file(const char* dosPath)
    {
        if (!fixture.machine().files().exists(dosPath))
            return std::nullopt;
        return fixture.machine().files().readTextFile(dosPath);
    }

    std::vector<std::pair<Operation, std::string>> calls()
    {
        std::vector<std::pair<Operation, std::string>> made;
        for (const auto& call : fixture.faults().recorded())
            made.emplace_back(call.operation, call.path);
        return made;
    }

    ProgramFixture fixture {TestMachine::Content::Bare};
};

TEST_F(WininitFaultFixture, AddingTheEntriesMakesTheListedCalls)
{
    EXPECT_EQ(writeWininit(), 0);
    EXPECT_EQ(calls(), wininitCalls()) << "the table of calls no longer matches WriteWininit";
    EXPECT_EQ(file("C:\\WINDOWS\\WININIT.INI"), kWaitingWithEntries);
    EXPECT_EQ(file("C:\\WINDOWS\\WININIT.IN1"), std::nullopt);
}

class EachWininitCall : public WininitFaultFixture,
                        public ::testing::WithParamInterface<std::tuple<std::size_t, int>> {};

TEST_P(EachWininitCall, NeverCutsTheWaitingFile)
{
    const auto [index, number] = GetParam();
    fixture.faults().failCall(index, number);
    EXPECT_EQ(writeWininit(), number) << "the failure ends WriteWininit and reaches the restore, which passes it over";
    const auto made = calls();
    ASSERT_GT(made.size(), index);
    ASSERT_EQ(made[index], wininitCalls()[index]);
    EXPECT_EQ(made.size(), index + 1) << "nothing more was done after the failure";

    {
        // Whatever failed, the waiting file is whole and as it was.
        EXPECT_EQ(file("C:\\WINDOWS\\WININIT.INI"), kWaiting);
        EXPECT_EQ(file("C:\\WINDOWS\\WININIT.IN1"), std::nullopt);
    }
}

std::string wininitCallName(const ::testing::TestParamInfo<std::tuple<std::size_t, int>>& info)
{
    const auto [index, number] = info.param;
    return (index < 10 ? "Call0" : "Call") + std::to_string(index) + "_"
         + std::string(vantrel::testing::toString(wininitCalls()[index].first)) + "_Error" + std::to_string(number);
}

INSTANTIATE_TEST_SUITE_P(Table, EachWininitCall,
                         ::testing::Combine(::testing::Range<std::size_t>(0, wininitCalls().size()),
                                            ::testing::Values(53, 55, 61, 75)),
                         wininitCallName);

} // namespace
