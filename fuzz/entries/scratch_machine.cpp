/*
 * Builds the scratch machine once per process, and gives each ScratchProgram its own folder below
 * C:\progs on it. The machine's drive letters are links in dosdevices to drive_c and drive_d. Two
 * files are placed where no drive reaches.
 */
#include "scratch_machine.h"

namespace fs = std::filesystem;

namespace vantrel::fuzz {

using testing::writeBytes;

const ScratchMachine& ScratchMachine::instance()
{
    // A function-local static, built on first use and shared by every input.
    static const ScratchMachine machine;
    return machine;
}

ScratchMachine::ScratchMachine()
{
    root_ = base_.path() / "machine";

    fs::create_directories(root_ / "dosdevices");
    // The link targets are relative, so the drives point into the machine folder wherever it lies.
    fs::create_directory_symlink("../drive_c", root_ / "dosdevices" / "c:");
    fs::create_directory_symlink("../drive_d", root_ / "dosdevices" / "d:");
    const fs::path c = driveC();
    for (const char* folder : {"WINDOWS/SYSTEM", "WINDOWS/Favorites/Links", "Program Files/Netscape/Navigator",
                               "temp/vantrel", "progs", "My Documents"})
        fs::create_directories(c / folder);
    writeBytes(c / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    writeBytes(c / "WINDOWS/WIN.INI", "[windows]\r\n");
    writeBytes(c / "WINDOWS/system.ini", "[boot]\r\n");
    writeBytes(c / "My Documents/Todo.txt", "x");
    fs::create_directories(root_ / "drive_d" / "Data");
    writeBytes(root_ / "drive_d" / "Data" / "notes.txt", "x");
    // Nothing on a drive may name these.
    writeBytes(root_ / "hklm.reg", "REGEDIT4\r\n\r\n");
    writeBytes(base_.path() / "outside.txt", "x");
}

ScratchProgram::ScratchProgram(const std::string& folderName)
    : programFolder_(ScratchMachine::instance().driveC() / "progs" / folderName)
    , program_(ScratchMachine::instance().root(), programFolder_)
{
    // Connects the scripted message boxes and file dialog before any procedure runs.
    program_.connect(boxes_, dialog_);
    fs::create_directories(programFolder_);
}

void ScratchProgram::put(const std::string& name, std::string_view bytes) const
{
    writeBytes(programFolder_ / name, bytes);
}

} // namespace vantrel::fuzz
