#pragma once

#include "catalogue/catalogue.h"
#include "kit/scripted_message_boxes.h"
#include "kit/temp_dir.h"
#include "services/busy_display.h"
#include "services/message_box.h"
#include "support/program_fixture.h"
#include "support/recording_display.h"

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::promise {

// One file of drive C: as the user sees it: its bytes and its read-only,
// hidden and system bits.
struct FileState {
    std::string bytes;
    unsigned attributes = 0;
    bool operator==(const FileState&) const = default;
};

// Every file of drive C: but those the program keeps for itself (its own
// folder, the staging folder) and what the start of Windows leaves
// (WININIT.BAK), by its path below the drive in lower case with '/'.
using DriveFiles = std::map<std::string, FileState>;

// A file the user may put on the user file list.
struct UserFile {
    const char* dosPath;
    const char* hostPath; // below drive C:
};
// Files below C:\My Documents with distinct names that clash with nothing
// the program saves itself.
extern const std::array<UserFile, 7> kUserFiles;
// Those the user has on the list at the start (indices into kUserFiles);
// every item check box is ticked then.
inline constexpr std::array<int, 3> kFirstListed = {0, 1, 3};

// The single file each protected item but the favorites stands for, by
// item number - 1 (empty for the favorites).
extern const std::array<const char*, 13> kItemFiles;
inline constexpr const char* kFavoritesFolder = "windows/favorites/";
// Favorites the template machine holds.
extern const std::array<const char*, 6> kFavoriteFiles;

std::string keyOf(std::string_view hostPath);

// The program ended where it stood (an Exit button, Esc): nothing after
// that point runs.
struct ProgramEnded {};

// The message boxes the user answers: each question takes the next scripted
// answer, then the default button, and a box with only OK is acknowledged;
// every box is kept.
using AnsweringBoxes = testing::ScriptedMessageBoxes;
inline constexpr auto kAnswersToQuestions = AnsweringBoxes::Scripted::QuestionsOnly;

// The main window as the save and the restore see it, with what the user
// does while an archiver runs (the window answers then).
class WaitingDisplay final : public services::BusyDisplay {
public:
    explicit WaitingDisplay(const services::ProgramServices& services)
        : inner(services)
    {
    }
    void setStatusText(const std::string& text) override { inner.setStatusText(text); }
    void setSaveExitEnabled(bool enabled) override { inner.setSaveExitEnabled(enabled); }
    void setRestoreExitEnabled(bool enabled) override { inner.setRestoreExitEnabled(enabled); }
    void setHourglass(bool on) override { inner.setHourglass(on); }
    double progress1() const override { return inner.progress1(); }
    void setProgress1(double value) override { inner.setProgress1(value); }
    double progress2() const override { return inner.progress2(); }
    void setProgress2(double value) override { inner.setProgress2(value); }
    platform::DWORD Shell32Bit(const std::string& jobToDo) override
    {
        const platform::DWORD status = inner.Shell32Bit(jobToDo);
        // The archiver has run; what the user did meanwhile takes effect.
        if (duringWait)
            duringWait();
        return status;
    }
    void ResetBusyDisplay() override { inner.ResetBusyDisplay(); }
    void focusDescription() override { inner.focusDescription(); }
    void TermProg() override { inner.TermProg(); }

    testing::RecordingDisplay inner;
    std::function<void()> duringWait;
};

// A temporary template machine with Vantrel installed (zip.exe and
// unzip.exe beside it, Wininit.exe in C:\WINDOWS), the user files of
// kUserFiles on its drive, and the program running without windows, the
// files of kFirstListed on its list and every item ticked.
class SafeUnderTest {
public:
    static constexpr const char* kProgramDirectory = "C:\\progs\\vantrel1_0";

    SafeUnderTest();
    SafeUnderTest(const SafeUnderTest&) = delete;
    SafeUnderTest& operator=(const SafeUnderTest&) = delete;

    // A new run of vantrel: first what every start does with a save or a
    // restore cut short (what it tells the user is kept in recovered()),
    // then what start-up reads from the registry, then the settings file.
    void startProgram();
    const std::vector<std::string>& recovered() const { return recovered_; }
    catalogue::Catalogue& program() { return *catalogue_; }
    services::ProgramServices& services() { return services_; }
    AnsweringBoxes& boxes() { return boxes_; }
    testing::ProgramFixture& fixture() { return fixture_; }

    DriveFiles drive();
    std::filesystem::path hostPath(std::string_view belowDriveC);
    // Writes the file with these bytes, keeping its mode and attributes.
    void writeFile(std::string_view belowDriveC, std::string_view bytes);
    void deleteFile(std::string_view belowDriveC);

    // What a restore may leave only until the next start: WININIT.INI (or
    // its work file) in C:\WINDOWS, the restore marker, RunOnce values. One
    // line for each that is there.
    std::vector<std::string> handOffLeft();
    bool stagingFolderExists();

    // The next start of Windows, as the machine does it: a save or a
    // restore cut short finished or undone, WININIT.INI carried out by
    // Wininit, then each RunOnce value deleted and its command run
    // (kestrun's cleanup), then a finished restore's record removed. One
    // line for each thing that went wrong.
    std::vector<std::string> nextStart();

    // The machine's programs as they run on it, each in a process of its
    // own: `vantrel ARGUMENTS`, Wininit.exe, kestrun; `crashAt`, when set,
    // is the fault point's VANTREL_CRASH_AT ("vantrel:12:powercut").
    struct ChildRun {
        int exitCode = -1;
        std::string output; // standard output and error
    };
    ChildRun vantrel(const std::vector<std::string>& arguments, const std::optional<std::string>& crashAt = {});
    ChildRun wininit(const std::optional<std::string>& crashAt = {});
    ChildRun kestrun(const std::optional<std::string>& crashAt = {});
    // kestrun's RunOnce value, taken out as the start takes it before it runs
    // the command; whether there was one.
    bool takeRunOnce();

private:
    std::vector<std::string> runOnceCommands(bool remove);

    ChildRun runChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& crashAt);

    testing::ProgramFixture fixture_ {testing::TestMachine::Content::Template};
    std::vector<std::string> recovered_;
    testing::ScopedEnv machineVariable_;
    AnsweringBoxes boxes_ {AnsweringBoxes::Unscripted::DefaultButton, kAnswersToQuestions};
    services::ProgramServices services_;
    std::unique_ptr<catalogue::Catalogue> catalogue_;
};

// Lines "path: what differs" between two drives.
std::vector<std::string> driveDifferences(const DriveFiles& now, const DriveFiles& expected);

} // namespace vantrel::promise
