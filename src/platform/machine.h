#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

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
    bool hasDrive(char letter) const;
    std::vector<char> drives() const; // lower case, sorted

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
        char drive = kHostDrive;          // 'a'..'z', or kHostDrive
        std::vector<std::string> names;   // components below the drive root
        std::filesystem::path host;
    };

    Resolved resolveParts(std::string_view dosPath) const;
    std::string dosForm(char drive, const std::vector<std::string>& names) const;

    std::filesystem::path root_;
    char currentDrive_ = 'c';
    std::array<std::vector<std::string>, 26> driveDirectories_ {};
    std::filesystem::path hostDirectory_ {"/"};
};

} // namespace vantrel::platform
