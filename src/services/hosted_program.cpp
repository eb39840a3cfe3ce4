/*
 * Builds one hosted run of the program. The constructors set up the machine with its files, search
 * and registry. useFiles and useSearch may swap the layers the procedures see. connect then builds
 * the short names and the ProgramServices, once. requireUnconnected enforces that order: a swap or
 * a second connect throws after connect, and services() throws before it.
 */
#include "services/hosted_program.h"

#include "services/program_places.h"

#include <stdexcept>

namespace vantrel::services {

// files_ and search_ are built from machine_, and programFolder_ resolves through it, so machine_
// must stay declared first.
HostedProgram::HostedProgram(const std::filesystem::path& machineRoot)
    : machine_(machineRoot)
    , files_(machine_)
    , search_(machine_)
    , registry_(machineRoot)
    , programDirectory_(kProgramDirectory)
    , programFolder_(machine_.resolve(kProgramDirectory))
    , usedFiles_(&files_)
    , usedSearch_(&search_)
{
}

HostedProgram::HostedProgram(const std::filesystem::path& machineRoot, const std::filesystem::path& programFolder)
    : machine_(machineRoot)
    , files_(machine_)
    , search_(machine_)
    , registry_(machineRoot)
    , programDirectory_(machine_.toDosPath(programFolder))
    , programFolder_(programFolder)
    , usedFiles_(&files_)
    , usedSearch_(&search_)
{
}

void HostedProgram::requireUnconnected(const char* what) const
{
    if (services_)
        throw std::logic_error(std::string("HostedProgram: ") + what + " after connect()");
}

void HostedProgram::useFiles(platform::FileSystem& files)
{
    requireUnconnected("useFiles");
    usedFiles_ = &files;
}

void HostedProgram::useSearch(platform::DirectorySearch& search)
{
    requireUnconnected("useSearch");
    usedSearch_ = &search;
}

ProgramServices& HostedProgram::connect(MessageBoxService& boxes, FileDialogService& fileDialog)
{
    requireUnconnected("connect");
    // shortNames_ is made first because the services are built from it. Both live in this object's
    // optionals, so what connect hands out lasts as long as this object does.
    shortNames_.emplace(*usedSearch_, boxes);
    services_.emplace(ProgramServices {.machine = machine_,
                                       .files = *usedFiles_,
                                       .search = *usedSearch_,
                                       .registry = registry_,
                                       .boxes = boxes,
                                       .fileDialog = fileDialog,
                                       .shortNames = *shortNames_,
                                       .programDirectory = programDirectory_,
                                       .programFolder = programFolder_});
    return *services_;
}

ProgramServices& HostedProgram::services()
{
    if (!services_)
        throw std::logic_error("HostedProgram: services() before connect()");
    return *services_;
}

} // namespace vantrel::services
