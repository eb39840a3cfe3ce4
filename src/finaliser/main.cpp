// kestrun: runs once at the Windows start that follows a restore. It deletes
// the restore marker beside it and the staging folder while a short notice
// shows; without a marker it ends at once and shows nothing, so starting it
// at any other time does no harm.
//
// KESTRUN_NOTICE_MS, when it holds a positive number, is how long the notice
// stays in milliseconds instead of six seconds; the tests that run the
// program use it so as not to wait.
#include "finaliser/restore_window.h"
#include "look/windows95_look.h"
#include "platform/dos_error.h"
#include "platform/environment_number.h"
#include "platform/folder_lock.h"
#include "platform/hosted_directory_search.h"
#include "platform/hosted_file_system.h"
#include "platform/machine.h"
#include "platform/machine_root.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>

namespace {

int noticeMilliseconds()
{
    const auto value = vantrel::platform::environmentNumber("KESTRUN_NOTICE_MS");
    return value && *value > 0 ? *value : vantrel::finaliser::Restore::kNoticeMilliseconds;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vantrel;
    // The cleanup must not hang on the notice: at the machine's start the
    // display may be gone already (a virtual one ended with the program that
    // asked for the restart), and without one Qt would abort before the
    // marker and the staging folder are seen to. The notice then shows
    // nowhere, and the cleanup still runs.
    if (const char* chosen = std::getenv("QT_QPA_PLATFORM"); chosen == nullptr || chosen[0] == '\0') {
        const auto set = [](const char* name) {
            const char* value = std::getenv(name);
            return value != nullptr && value[0] != '\0';
        };
        // With no display named at all, straight to none: trying xcb first
        // only fills the boot log with its complaint.
        ::setenv("QT_QPA_PLATFORM",
                 set("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen"
                 : set("DISPLAY")       ? "xcb;offscreen"
                                        : "offscreen",
                 1);
    }
    QApplication application(argc, argv);
    look::applyWindows95Look(application);

    const std::filesystem::path programFile = platform::runningProgramFile();
    std::filesystem::path root;
    try {
        root = platform::openMachineRoot(programFile);
    } catch (const std::exception&) {
        // At the machine's start nobody is there to read a message.
        return 1;
    }

    platform::Machine machine(root);
    platform::HostedFileSystem files(machine);
    platform::HostedDirectorySearch search(machine);
    const std::string programDirectory = machine.toDosPath(programFile.parent_path());

    // A save or a restore at work in the program folder (a nightly save at
    // the moment of a restart) finishes before the staging folder goes.
    // Without a marker there is nothing to finish, and nothing to wait for.
    std::optional<platform::FolderLock> lock;
    bool marked = false;
    platform::passOverDosError(
        [&] { marked = files.exists(programDirectory + "\\" + std::string(finaliser::kRestoreMarker)); });
    if (marked) {
        const std::filesystem::path lockFile = programFile.parent_path() / platform::kProgramLockFile;
        lock.emplace(lockFile, platform::startLockWait());
        if (!lock->held()) {
            std::cerr << "kestrun: " << lockFile.string()
                      << (lock->outcome() == platform::FolderLock::Outcome::Busy
                              ? ": another Vantrel kept working on the program folder"
                              : ": " + std::string(std::strerror(lock->hostError())))
                      << "; the restore is finished by the next start of Vantrel\n";
            return 1;
        }
    }

    finaliser::Restore restore([] { QApplication::quit(); }, noticeMilliseconds());
    if (restore.load(files, search, machine, programDirectory, std::cerr) != finaliser::Finalized::NoticeShown)
        return 0;
    return QApplication::exec();
}
