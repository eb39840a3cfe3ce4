#pragma once

#include "kit/temp_dir.h"
#include "platform/hosted_file_system.h"
#include "platform/machine.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace vantrel::services {
class HostedProgram;
}

namespace vantrel::testing {

// A hosted machine in a temporary folder, with its file system.
class TestMachine {
public:
    enum class Content {
        Bare,     // dosdevices/c: -> ../drive_c and an empty drive
        Template, // the template of a new machine
    };
    explicit TestMachine(Content content = Content::Bare);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path driveC() const { return root_ / "drive_c"; }
    platform::Machine& machine() { return *machineInUse_; }
    platform::HostedFileSystem& files() { return *filesInUse_; }

    // From here on machine() and files() are those of the program that runs
    // on this machine, so that a test sees the current directories it left.
    void runBy(services::HostedProgram& program);

    // Writes a file below drive C: ("WINDOWS/win.ini") with these bytes.
    std::filesystem::path put(std::string_view relative, std::string_view bytes = "x");
    // Adds drive `letter` as a folder of the machine (or a link to `target`).
    std::filesystem::path addDrive(char letter, const std::filesystem::path& target = {});

private:
    TempDir dir_;
    std::filesystem::path root_;
    std::unique_ptr<platform::Machine> machine_;
    std::unique_ptr<platform::HostedFileSystem> files_;
    platform::Machine* machineInUse_ = nullptr;
    platform::HostedFileSystem* filesInUse_ = nullptr;
};

} // namespace vantrel::testing
