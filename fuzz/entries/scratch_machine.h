#pragma once

#include "kit/scripted_file_dialog.h"
#include "kit/scripted_message_boxes.h"
#include "kit/temp_dir.h"
#include "services/hosted_program.h"

#include <filesystem>
#include <string>

namespace vantrel::fuzz {

// A hosted machine in a temporary folder, made once per process and removed
// at its end: drive C: with a few folders and files of mixed letter case,
// drive D:, and a file beside the drives that no DOS path may reach. Only
// the files an entry writes on purpose change from one input to the next.
class ScratchMachine {
public:
    static const ScratchMachine& instance();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path driveC() const { return root_ / "drive_c"; }

    ScratchMachine(const ScratchMachine&) = delete;
    ScratchMachine& operator=(const ScratchMachine&) = delete;

private:
    ScratchMachine();

    testing::TempDir base_ {"fuzz"};
    std::filesystem::path root_;
};

// The services of the program's procedures over the scratch machine, with a
// program folder of their own below C:\progs; a fresh Machine, so the
// current directories of one input do not reach the next.
class ScratchProgram {
public:
    explicit ScratchProgram(const std::string& folderName);

    services::ProgramServices& services() { return program_.services(); }
    std::filesystem::path programFolder() const { return programFolder_; }
    // Puts a file into the program folder, with these bytes.
    void put(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path programFolder_;
    services::HostedProgram program_;
    // Yes to every question, so the paths behind a damaged file are taken
    // too; the default button of every other box. Every file dialog is
    // cancelled.
    testing::ScriptedMessageBoxes boxes_ {testing::ScriptedMessageBoxes::Unscripted::Yes};
    testing::ScriptedFileDialog dialog_;
};

} // namespace vantrel::fuzz
