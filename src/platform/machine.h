#pragma once

#include "platform/unique_fd.h"

#include <array>
#include <filesystem>
#include <set>
#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// Where a DOS path lies: the open root folder of its drive and the names
// below it, letter case matched to the entries that exist. Every file
// operation opens `relative` beneath `root` (see beneath.h), so the path
// can name nothing outside the drive, whatever links or renames happen
// meanwhile.
struct DrivePlace {
    UniqueFd root;
    std::string relative; // "WINDOWS/WIN.INI"; "" for the drive's root
    std::string dos;      // the full DOS form, for messages ("C:\WINDOWS\WIN.INI")

    // The folder that holds the entry ("WINDOWS"; "" for the root) and the
    // entry's own name ("WIN.INI"; "" for the root itself).
    std::string folder() const;
    std::string name() const;
};

// One hosted Windows 95 machine: a folder whose dosdevices/x: entries are its
// drives, and the DOS view of them that a running program has: a current
// drive and a current directory on every drive.
//
// DOS paths ("C:\WINDOWS\win.ini", "c:/temp", "\autoexec.bat", "Config1.ini")
// resolve component by component against the entries that exist, without
// regard to letter case (an exact match wins); "." and ".." never climb above
// the drive root. An absolute host path ("/home/...") is taken as it is, so a
// program folder outside the machine still works; such a folder acts as a
// drive of its own when it is made current.
class Machine {
public:
    explicit Machine(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // The folder (or link to one) that stands for drive `letter`.
    std::filesystem::path driveFolder(char letter) const;
    // Whether `letter` is a drive of the machine: its folder exists and is
    // neither the host's root nor a folder that holds the machine folder
    // (through such a drive every host file would be a file "on the
    // machine").
    bool hasDrive(char letter) const;
    std::vector<char> drives() const; // lower case, sorted

    // The open root folder of drive `letter`. Throws DosError 68 for a
    // letter that is no drive of the machine.
    UniqueFd openDrive(char letter) const;

    // Where a DOS path lies, as above. A host path (the program's own folder
    // outside the machine) is placed in the folder that holds its last
    // component, opened as the system names it. Throws DosError: 68 for a
    // drive that does not exist, 64 for a name no DOS path can hold.
    DrivePlace place(std::string_view dosPath) const;

    // The host path that a DOS path names. Throws DosError: 68 for a drive
    // that does not exist, 64 for a name that no DOS path can hold.
    std::filesystem::path resolve(std::string_view dosPath) const;

    // The DOS form of a host path on one of the drives ("C:\WINDOWS"), or the
    // host path itself when it lies on none.
    std::string toDosPath(const std::filesystem::path& hostPath) const;

    // CurDir: the current directory of the current drive, in DOS form.
    std::string currentDirectory() const;
    // The current directory of drive `letter` ("C:\" until it is changed).
    std::string currentDirectory(char letter) const;
    std::filesystem::path currentHostDirectory() const;

    // ChDir: makes an existing directory current on its own drive; the
    // current drive stays. Throws DosError 76 when it is no directory.
    void changeDirectory(std::string_view dosPath);
    // ChDrive: the first character names the drive ("C", "c:\progs"); a host
    // path selects the host folder last made current. "" changes nothing.
    // Throws DosError 68 for a drive that does not exist.
    void changeDrive(std::string_view drive);

    // Takes over a host directory as the current directory and drive, as a
    // program does that is started there.
    void adoptHostDirectory(const std::filesystem::path& hostDirectory);

private:
    static constexpr char kHostDrive = '/';

    struct Resolved {
        char drive = kHostDrive;        // 'a'..'z', or kHostDrive
        std::vector<std::string> names; // components below the drive root
        std::filesystem::path host;
    };

    Resolved resolveParts(std::string_view dosPath, bool matchCase = true) const;
    bool holdsMachine(int driveFolder) const;
    std::vector<std::string> matchBeneath(int root, std::vector<std::string> names) const;
    std::string dosForm(char drive, const std::vector<std::string>& names) const;

    std::filesystem::path root_;
    char currentDrive_ = 'c';
    std::array<std::vector<std::string>, 26> driveDirectories_ {};
    std::filesystem::path hostDirectory_ {"/"};
    // The machine folder and every folder above it, as (device, inode).
    std::set<std::pair<dev_t, ino_t>> machineAndAbove_;
};

} // namespace vantrel::platform
