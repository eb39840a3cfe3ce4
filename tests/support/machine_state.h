#pragma once

#include "kit/scripted_file_dialog.h"
#include "kit/scripted_message_boxes.h"
#include "services/hosted_program.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

// The program installed in C:\progs\vantrel1_0 on a machine folder that
// already exists: its own files, search and registry, and scripted message
// boxes and file dialog.
class InstalledProgram {
public:
    explicit InstalledProgram(const std::filesystem::path& machineRoot);

    services::ProgramServices& services() { return program_.services(); }
    ScriptedMessageBoxes& boxes() { return boxes_; }

private:
    services::HostedProgram program_;
    ScriptedMessageBoxes boxes_;
    ScriptedFileDialog fileDialog_;
};

// The files of a machine that a configuration protects, below drive C: (the
// boot files, the Windows ini files and registry hives, the bookmark file
// and the user files the test adds), by their path relative to drive_c.
std::vector<std::string> protectedFiles(const std::vector<std::string>& userFiles);

// Adds a line to each of these files below drive C:, read-only ones too,
// which keep their mode and attributes.
void changeFiles(const std::filesystem::path& driveC, const std::vector<std::string>& names);

// The bytes of each file, nullopt for one that is missing.
using FileContents = std::map<std::string, std::optional<std::string>>;
FileContents readFiles(const std::filesystem::path& driveC, const std::vector<std::string>& names);

// One line for each file whose content is not the expected one.
std::vector<std::string> differences(const FileContents& now, const FileContents& expected);

// One line for each file whose content is neither `before` nor `after`
// (missing, cut short, or mixed); empty when every file is whole.
std::vector<std::string> neitherBeforeNorAfter(const FileContents& now, const FileContents& before,
                                               const FileContents& after);

// One line for each file of the catalogue in the program folder that the
// program would not take back: the settings file (which must exist) for
// Catalogue::LoadSettings, each manifest present for LoadManifest, the
// restore marker for the finaliser, the HKEY_LOCAL_MACHINE hive for the
// registry. Empty when all load.
std::vector<std::string> catalogueFaults(const std::filesystem::path& machineRoot);

// Whether the host's unzip finds `archive` whole (every entry's CRC right).
bool archiveIsWhole(const std::filesystem::path& archive);

} // namespace vantrel::testing
