#include "scratch_machine.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vantrel::fuzz {

namespace {

void writeFile(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

const ScratchMachine& ScratchMachine::instance()
{
    static const ScratchMachine machine;
    return machine;
}

ScratchMachine::ScratchMachine()
{
    std::string pattern = (fs::temp_directory_path() / "vantrel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    base_ = pattern;
    root_ = base_ / "machine";

    fs::create_directories(root_ / "dosdevices");
    fs::create_directory_symlink("../drive_c", root_ / "dosdevices" / "c:");
    fs::create_directory_symlink("../drive_d", root_ / "dosdevices" / "d:");
    const fs::path c = driveC();
    for (const char* folder : {"WINDOWS/SYSTEM", "WINDOWS/Favorites/Links", "Program Files/Netscape/Navigator",
                               "temp/vantrel", "progs", "My Documents"})
        fs::create_directories(c / folder);
    writeFile(c / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    writeFile(c / "WINDOWS/WIN.INI", "[windows]\r\n");
    writeFile(c / "WINDOWS/system.ini", "[boot]\r\n");
    writeFile(c / "My Documents/Todo.txt", "x");
    fs::create_directories(root_ / "drive_d" / "Data");
    writeFile(root_ / "drive_d" / "Data" / "notes.txt", "x");
    // Nothing on a drive may name these.
    writeFile(root_ / "hklm.reg", "REGEDIT4\r\n\r\n");
    writeFile(base_ / "outside.txt", "x");
}

ScratchMachine::~ScratchMachine()
{
    std::error_code ec;
    fs::remove_all(base_, ec);
}

services::MessageAnswer AnsweringBoxes::show(const services::MessageBoxRequest& request)
{
    if (request.buttons == services::MessageButtons::YesNo)
        return services::MessageAnswer::Yes;
    return services::defaultAnswer(request);
}

ScratchProgram::ScratchProgram(const std::string& folderName)
    : programFolder_(ScratchMachine::instance().driveC() / "progs" / folderName)
    , program_(ScratchMachine::instance().root(), programFolder_)
{
    program_.connect(boxes_, dialog_);
    fs::create_directories(programFolder_);
}

void ScratchProgram::put(const std::string& name, std::string_view bytes) const
{
    writeFile(programFolder_ / name, bytes);
}

} // namespace vantrel::fuzz
