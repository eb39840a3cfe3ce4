#pragma once

#include "support/run_program.h"
#include "kit/temp_dir.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

// Runs of the machine's own programs, each on a fresh copy of one prepared
// machine, stopped by the fault point at a chosen step: killed there, or
// with a power cut that first takes back what was not flushed. The
// programs of the build are linked into each copy (vantrel, kestrun and the
// archivers in C:\progs\vantrel1_0, Wininit.exe in C:\WINDOWS), so that
// every run works in its own program folder.
class CrashRuns {
public:
    static constexpr const char* kProgramDirectory = "C:\\progs\\vantrel1_0";

    // One mutating step of a run, as the fault point logs it.
    struct Step {
        std::string program; // vantrel, zip.exe, unzip.exe, Wininit.exe, kestrun
        std::string kind;    // create, rename, unlink, fsync ...
        std::string name;
        int ordinal = 0; // its number among the steps of its program in this run, from 1
    };

    // `prepared` is copied for every run; it stays as it is.
    explicit CrashRuns(std::filesystem::path prepared);

    // A fresh copy of the prepared machine with the programs linked in.
    void freshCopy();
    const std::filesystem::path& copy() const { return copy_; }
    std::filesystem::path copyDriveC() const { return copy_ / "drive_c"; }
    std::filesystem::path copyProgramFolder() const { return copyDriveC() / "progs" / "vantrel1_0"; }

    // `vantrel ARGUMENTS` on the copy.
    ProgramResult vantrel(const std::vector<std::string>& arguments) const;
    // `vantrel-machine boot` on the copy: the next start of the machine.
    ProgramResult boot() const;

    // The steps of `vantrel ARGUMENTS` on a fresh copy, run to its end.
    std::vector<Step> steps(const std::vector<std::string>& arguments);
    // `vantrel ARGUMENTS` on a fresh copy, stopped before `step`.
    ProgramResult crashAt(const std::vector<std::string>& arguments, const Step& step, bool powerCut);
    // `vantrel-machine boot` on the current copy, stopped before `step` of
    // one of the programs it starts.
    ProgramResult bootCrashingAt(const Step& step, bool powerCut) const;
    // The steps of a boot of the current copy (which it carries out).
    std::vector<Step> bootSteps();

private:
    ProgramResult runOnCopy(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const std::optional<std::string>& crashAt, const std::optional<std::string>& log) const;
    std::vector<Step> readSteps(const std::filesystem::path& log) const;

    TempDir dir_;
    std::filesystem::path prepared_;
    std::filesystem::path copy_;
};

// The programs of the build, copied once per test process into a folder of
// the user who runs the tests, from which a machine takes them as second
// links: no machine shares a file with the build, and the links cost no
// room. Links a program there into `place`, or copies it where no link can
// be made.
void placeProgram(const std::string& name, const std::filesystem::path& place);

// Every file below `driveC` by its path in lower case with "/", each with
// its bytes and its read-only, hidden and system attributes ("bytes|RHS"),
// but for what lies below the folders (lower case, "/"-separated) in
// `leftOut`.
std::map<std::string, std::string> driveWithAttributes(const std::filesystem::path& driveC,
                                                       const std::vector<std::string>& leftOut);

// The paths below `folder` whose names only a run cut short leaves: work
// files of new files (".vtmp-"), kept old files (".vtold"), the fault
// layer's folders (".vtcut-"), an intent record, a restore record, an
// older undo point set aside.
std::vector<std::string> scratchLeftBelow(const std::filesystem::path& folder);

} // namespace vantrel::testing
