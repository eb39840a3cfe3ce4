#pragma once

#include "platform/hosted_directory_search.h"
#include "platform/hosted_file_system.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "services/program_services.h"
#include "services/short_names.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::services {

// One run of the program on a hosted machine: owns the machine, its files,
// directory search, registry and short names, and hands out the
// ProgramServices over them. The window, the command line, the tests, the
// benchmarks and the fuzz targets all build their services here, so the
// wiring is written once.
//
// It is made in two steps because the faces' file dialogs need the machine
// before the services can name them: first the machine, then connect().
class HostedProgram {
public:
    // The program installed in kProgramDirectory on the machine `machineRoot`.
    explicit HostedProgram(const std::filesystem::path& machineRoot);
    // The program started from the host folder `programFolder`: its
    // directory is that folder's DOS form, or the host folder itself when it
    // lies on none of the machine's drives.
    HostedProgram(const std::filesystem::path& machineRoot, const std::filesystem::path& programFolder);
    HostedProgram(const HostedProgram&) = delete;
    HostedProgram& operator=(const HostedProgram&) = delete;

    platform::Machine& machine() { return machine_; }
    platform::HostedFileSystem& machineFiles() { return files_; }
    platform::Registry& registry() { return registry_; }
    const std::string& programDirectory() const { return programDirectory_; }
    const std::filesystem::path& programFolder() const { return programFolder_; }

    // Before connect(): the procedures reach the files, or search the
    // folders, through these instead of the machine's own (a layer over
    // machineFiles() that a test makes fail or a benchmark times, a search
    // that knows 8.3 aliases).
    void useFiles(platform::FileSystem& files);
    void useSearch(platform::DirectorySearch& search);

    // The services for a user who answers through `boxes` and `fileDialog`;
    // the short names report through the same boxes. Once only: what it
    // hands out stays valid as long as this object.
    ProgramServices& connect(MessageBoxService& boxes, FileDialogService& fileDialog);
    // The services connect() made.
    ProgramServices& services();

private:
    void requireUnconnected(const char* what) const;

    platform::Machine machine_;
    platform::HostedFileSystem files_;
    platform::HostedDirectorySearch search_;
    platform::Registry registry_;
    std::string programDirectory_;
    std::filesystem::path programFolder_;
    platform::FileSystem* usedFiles_;
    platform::DirectorySearch* usedSearch_;
    std::optional<ShortPathNames> shortNames_;
    std::optional<ProgramServices> services_;
};

} // namespace vantrel::services
