/*
 * Builds a hosted machine in a temporary folder, either from the machine template or as a bare
 * drive C: reached through the dosdevices link. It then opens a Machine and a HostedFileSystem
 * over that folder. machine() and files() read through two pointers that start at these owned
 * objects, and runBy repoints them at a running program's own. put and addDrive write straight
 * into the host folders.
 */
#include "support/test_machine.h"

#include "platform/machine_template.h"
#include "services/hosted_program.h"

namespace fs = std::filesystem;

namespace vantrel::testing {

TestMachine::TestMachine(Content content)
    : root_(dir_.path() / "machine")
{
    if (content == Content::Template) {
        platform::createMachine(root_, {});
    } else {
        fs::create_directories(root_ / "dosdevices");
        fs::create_directories(root_ / "drive_c");
        // The target is relative: from inside dosdevices, ../drive_c resolves to root/drive_c.
        fs::create_directory_symlink("../drive_c", root_ / "dosdevices" / "c:");
    }
    machine_ = std::make_unique<platform::Machine>(root_);
    files_ = std::make_unique<platform::HostedFileSystem>(*machine_);
    machineInUse_ = machine_.get();
    filesInUse_ = files_.get();
}

void TestMachine::runBy(services::HostedProgram& program)
{
    machineInUse_ = &program.machine();
    filesInUse_ = &program.machineFiles();
}

fs::path TestMachine::put(std::string_view relative, std::string_view bytes)
{
    const fs::path path = driveC() / relative;
    writeBytes(path, bytes);
    return path;
}

fs::path TestMachine::addDrive(char letter, const fs::path& target)
{
    const fs::path link = root_ / "dosdevices" / std::string {letter, ':'};
    // With no target, a folder drive_<letter> is made and linked relatively, the way C: is; for
    // 'd' the link d: points to ../drive_d.
    if (target.empty()) {
        const fs::path folder = root_ / (std::string("drive_") + letter);
        fs::create_directories(folder);
        fs::create_directory_symlink("../drive_" + std::string(1, letter), link);
        return folder;
    }
    fs::create_directory_symlink(target, link);
    return target;
}

} // namespace vantrel::testing
