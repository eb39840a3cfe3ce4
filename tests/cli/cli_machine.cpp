/*
 * Builds a throwaway hosted machine with the program installed and drives it two ways: through
 * cli::runCommandLine, as a script would, and through the window's own save and restore objects,
 * each on a fresh WindowProgram. No program object outlives its call, so state passes between
 * calls only through the files under root_, starting with the settings file the constructor
 * writes. nextStart plays the following boot, first Wininit and then the RunOnce finaliser.
 * everything and comparable snapshot the tree without the staging folder, so that treeDifferences
 * can set two snapshots side by side.
 */
#include "cli_machine.h"

#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "finaliser/finalize_restore.h"
#include "kit/scripted_file_dialog.h"
#include "kit/scripted_message_boxes.h"
#include "platform/machine_root.h"
#include "platform/machine_template.h"
#include "restore/hand_off.h"
#include "restore/restore_process.h"
#include "services/hosted_program.h"
#include "services/registry_access.h"
#include "startup/start_up.h"
#include "support/comparable_tree.h"
#include "support/machine_state.h"
#include "support/operation_runs.h"
#include "support/recording_display.h"
#include "support/run_program.h"
#include "wininit/wininit.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vantrel::testing {

namespace {

// The catalogue and the command-line hooks both take the date as a callable; handing both this one
// function gives either way of saving the same date.
std::string today() { return kToday; }

// The program's services over the machine, as the window builds them.
struct WindowProgram {
    // Members are built in declaration order, so boxes and dialog exist before services is taken
    // from program.connect, and catalogue, built last, gets a ready services.
    explicit WindowProgram(const fs::path& root)
        : program(root, root / "drive_c" / "progs" / "vantrel1_0")
        , services(program.connect(boxes, dialog))
        , catalogue(services, today)
    {
        // The program directory is made current before the component check, and a failed check
        // throws, so no operation goes on without them.
        services.makeProgramDirectoryCurrent();
        startup::SystemInfo info;
        if (!startup::CheckComponents(services, catalogue, info))
            throw std::runtime_error("the program's components are missing");
    }

    services::HostedProgram program;
    // A person at the window who answers every question Yes.
    ScriptedMessageBoxes boxes {ScriptedMessageBoxes::Unscripted::Yes};
    ScriptedFileDialog dialog;
    services::ProgramServices& services;
    catalogue::Catalogue catalogue;
};

// Parent folders are made first because an ofstream does not create them; binary mode keeps the
// \r\n line ends exactly as given.
void write(const fs::path& file, std::string_view bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

const std::vector<std::string> CliMachine::kUserFiles = {
    "C:\\My Documents\\Todo.txt",
    "C:\\My Documents\\Letter to the bank.txt",
    "C:\\My Documents\\Plans\\PLAN.TXT",
};
const std::vector<std::string> CliMachine::kUserFilesOnDrive = {
    "My Documents/Todo.txt",
    "My Documents/Letter to the bank.txt",
    "My Documents/Plans/PLAN.TXT",
};

CliMachine::CliMachine()
    : root_(dir_.path() / "machine")
{
    // The template machine is laid out first; the archivers and Wininit.exe then come from the
    // built programs' folder, testing::programFolder(), not from this machine's programFolder().
    platform::createMachine(root_, {});
    fs::create_directories(programFolder());
    for (const char* archiver : {"zip.exe", "unzip.exe"})
        fs::copy_file(testing::programFolder() / archiver, programFolder() / archiver);
    fs::copy_file(testing::programFolder() / "Wininit.exe", driveC() / "WINDOWS" / "Wininit.exe");
    for (const auto& file : kUserFilesOnDrive)
        write(driveC() / file, "first text of " + file + "\r\n");

    WindowProgram program(root_);
    auto& state = program.catalogue.dataForSetUp();
    // Every item is ticked and the three DOS paths are listed; WriteSettings puts this on disk,
    // where each later WindowProgram and command reads it.
    state.saveItems.fill(1);
    for (const auto& file : kUserFiles)
        state.userFiles.add(file);
    program.catalogue.WriteSettings();
}

void CliMachine::setSaveItem(int number, int value)
{
    // A fresh WindowProgram reads the settings, changes one item and writes them back; without
    // WriteSettings the change would end with program.
    WindowProgram program(root_);
    program.catalogue.setSaveItem(number, value);
    program.catalogue.WriteSettings();
}

CliMachine::Run CliMachine::vantrel(const std::vector<std::string>& arguments)
{
    // The machine is named in the environment only while this call runs. The exitWindows hook
    // counts the restart and reports success, so the command goes on as if a restart had been
    // granted while nothing restarts.
    const ScopedEnv machine(platform::kMachineVariable, root_.string());
    cli::CommandLineHooks hooks;
    hooks.today = today;
    hooks.exitWindows = [this](unsigned, unsigned) {
        ++restartsAsked_;
        return true;
    };
    std::ostringstream out;
    std::ostringstream err;
    Run run;
    run.code = cli::runCommandLine(arguments, programFolder() / "vantrel", out, err, hooks);
    run.out = out.str();
    run.err = err.str();
    return run;
}

std::vector<services::MessageBoxRequest> CliMachine::windowSave(int slot, const std::string& description)
{
    WindowProgram program(root_);
    // slot counts from 1, as on the command line, and selectedSlot from 0: slot 2 selects index 1.
    // The pause is a no-op, so the save never waits.
    program.catalogue.dataForSetUp().selectedSlot = slot - 1;
    RecordingDisplay display(program.services);
    backup::SaveProcess save(program.services, program.catalogue, display);
    save.setPause([](std::chrono::microseconds) {});
    save.run(description);
    return program.boxes.asked();
}

std::vector<services::MessageBoxRequest>
CliMachine::inWindow(const std::function<void(catalogue::Catalogue&, ScriptedFileDialog&)>& clicks)
{
    WindowProgram program(root_);
    clicks(program.catalogue, program.dialog);
    return program.boxes.asked();
}

std::vector<services::MessageBoxRequest> CliMachine::windowRestore(int slot)
{
    WindowProgram program(root_);
    RecordingDisplay display(program.services);
    restore::RestoreProcess* process = nullptr;
    restore::RestoreHooks hooks;
    // Stands in for the modal restore dialog: it selects every user file and starts the restore,
    // as OK would. It reaches the process through a pointer that is set below, before
    // RestoreRequest can call it.
    hooks.showDialogModally = [&] {
        auto& selection = program.catalogue.dataForSetUp().restore;
        selection.userFileSelected.assign(selection.userFiles.size(), true);
        process->StartRestore();
    };
    hooks.exitWindows = [](unsigned, unsigned) { return true; };
    hooks.pause = [](std::chrono::microseconds) {};
    restore::RestoreProcess restore(program.services, program.catalogue, display, hooks);
    process = &restore;
    program.catalogue.clickRestoreList(slot - 1);
    restore.RestoreRequest();
    return program.boxes.asked();
}

std::vector<std::string> CliMachine::nextStart()
{
    std::vector<std::string> problems;
    platform::Machine machine(root_);
    std::ostringstream wininit;
    // A nonzero exit from Wininit becomes a problem that carries its output.
    if (tools::runWininit(machine, "C:\\WINDOWS", wininit) != 0)
        problems.push_back("Wininit: " + wininit.str());

    platform::Registry registry(root_);
    const platform::HKEY key = services::OpenRegistryKey(registry, platform::HKEY_LOCAL_MACHINE, restore::kRunOnceKey);
    services::RegistryValue command;
    // A restore counts as waiting only when the key opened and reading the value returned 0. The
    // value is deleted before the finaliser runs, so a second nextStart finds nothing waiting. Any
    // text the finaliser logs is a problem.
    const bool waiting
        = key != platform::kNullKey && services::ReadRegistryValue(registry, key, restore::kRunOnceValue, command) == 0;
    if (waiting) {
        registry.deleteValue(key, restore::kRunOnceValue);
        platform::HostedFileSystem files(machine);
        platform::HostedDirectorySearch search(machine);
        std::ostringstream log;
        finaliser::FinalizeRestore(
            files, search, machine, kProgramDirectory, [] {}, log);
        if (!log.str().empty())
            problems.push_back("kestrun: " + log.str());
    }
    registry.closeKey(key);
    return problems;
}

std::map<std::string, std::string> CliMachine::everything() const
{
    auto tree = treeOf(root_);
    // Keys are lowercased only for the test, so drive_c/TEMP/Vantrel/x is dropped as well, while
    // the kept keys keep their case.
    std::erase_if(tree, [](const auto& entry) {
        std::string key = entry.first;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        return key.starts_with("drive_c/temp/vantrel");
    });
    return tree;
}

std::map<std::string, std::string> CliMachine::comparable() const
{
    auto tree = comparableTree(root_);
    std::erase_if(tree, [](const auto& entry) {
        std::string key = entry.first;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        return key.starts_with("drive_c/temp/vantrel");
    });
    return tree;
}

std::vector<std::string> treeDifferences(const std::map<std::string, std::string>& now,
                                         const std::map<std::string, std::string>& expected)
{
    // Entries of expected come first, in key order, as gone or changed; entries found only in now
    // follow as new. A changed entry is named, not shown, and equal maps give no lines.
    std::vector<std::string> lines;
    for (const auto& [name, content] : expected) {
        const auto it = now.find(name);
        if (it == now.end())
            lines.push_back("gone: " + name);
        else if (it->second != content)
            lines.push_back("changed: " + name);
    }
    for (const auto& [name, content] : now) {
        if (!expected.contains(name))
            lines.push_back("new: " + name);
    }
    return lines;
}

std::vector<std::string> CliMachine::protectedFiles()
{
    std::vector<std::string> files = testing::protectedFiles(kUserFilesOnDrive);
    files.push_back(kFavorite);
    return files;
}

std::map<std::string, std::string> archiveContents(const fs::path& archive)
{
    // An absent archive gives an empty map, not an error. The host's unzip, kept quiet by -qq,
    // unpacks into a temporary folder whose tree is returned; a nonzero exit throws with unzip's
    // error output.
    std::map<std::string, std::string> contents;
    if (!fs::exists(archive))
        return contents;
    TempDir unpacked;
    const auto result = runProgram("/usr/bin/unzip", {"-qq", archive.string(), "-d", unpacked.path().string()});
    if (result.exitCode != 0)
        throw std::runtime_error("unzip " + archive.string() + ": " + result.err);
    return treeOf(unpacked.path());
}

} // namespace vantrel::testing
