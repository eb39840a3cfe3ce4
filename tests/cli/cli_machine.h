#pragma once

#include "cli/command_line.h"
#include "kit/temp_dir.h"
#include "services/message_box.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantrel::catalogue {
class Catalogue;
}

namespace vantrel::testing {

class ScriptedFileDialog;

// The date both ways of saving are given.
inline constexpr const char* kToday = "09-08-1997";

// A template machine with Vantrel in C:\progs\vantrel1_0 (zip.exe and
// unzip.exe beside it, Wininit.exe in C:\WINDOWS), three user files on its
// drive and on the Options tab's list, and every item ticked in the
// settings file. It is run either by the command line or by the window's
// own operations.
class CliMachine {
public:
    static constexpr const char* kProgramDirectory = "C:\\progs\\vantrel1_0";
    // The user files on the list, as DOS paths and below drive C:.
    static const std::vector<std::string> kUserFiles;
    static const std::vector<std::string> kUserFilesOnDrive;
    // A favorite of the template machine, below drive C:.
    static constexpr const char* kFavorite = "WINDOWS/Favorites/Microsoft Home Page.url";

    CliMachine();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path driveC() const { return root_ / "drive_c"; }
    std::filesystem::path programFolder() const { return driveC() / "progs" / "vantrel1_0"; }

    // An item check box of the Options tab set, and the settings saved.
    void setSaveItem(int number, int value);

    struct Run {
        int code = -1;
        std::string out;
        std::string err;
    };
    // `vantrel ARGUMENTS` on this machine, with kToday as the date; a restart
    // asked for is counted, not carried out.
    Run vantrel(const std::vector<std::string>& arguments);
    int restartsAsked() const { return restartsAsked_; }

    // The window's Save with configuration `slot` chosen and `description`
    // typed; gives the boxes shown.
    std::vector<services::MessageBoxRequest> windowSave(int slot, const std::string& description);
    // The window's Restore with line `slot` chosen, then OK in the dialog as
    // it shows (every user file selected); gives the boxes shown.
    std::vector<services::MessageBoxRequest> windowRestore(int slot);

    // The window's tabs at work on this machine: `clicks` acts on its
    // catalogue as the tabs do, with `dialog` answering Add...; then the
    // window is closed without writing anything more. Gives the boxes shown,
    // every question answered Yes.
    std::vector<services::MessageBoxRequest>
    inWindow(const std::function<void(catalogue::Catalogue& catalogue, ScriptedFileDialog& dialog)>& clicks);

    // The next start: Wininit.exe carries out WININIT.INI, then the RunOnce
    // value goes and kestrun's cleanup runs. One line for each problem.
    std::vector<std::string> nextStart();

    // Every entry below the machine folder but the staging folder, by its
    // relative path: a file by its bytes.
    std::map<std::string, std::string> everything() const;
    // The same as comparableTree gives it, to hold against another machine:
    // an archive by its entries' names, bytes and attributes, whose own
    // bytes carry the times of the run that packed it.
    std::map<std::string, std::string> comparable() const;
    // The files a configuration protects here, the favorite and the user
    // files, by their path below drive C:.
    static std::vector<std::string> protectedFiles();

private:
    TempDir dir_;
    std::filesystem::path root_;
    int restartsAsked_ = 0;
};

// One line for each entry that is new, gone or changed.
std::vector<std::string> treeDifferences(const std::map<std::string, std::string>& now,
                                         const std::map<std::string, std::string>& expected);

// The entries of a zip archive by name, each with its bytes, as the host's
// unzip unpacks them; empty for an archive that is not there.
std::map<std::string, std::string> archiveContents(const std::filesystem::path& archive);

} // namespace vantrel::testing
