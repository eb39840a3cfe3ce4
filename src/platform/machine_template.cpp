/*
 * Writes a fresh machine from files embedded in the program: a dosdevices/c: link to drive_c, the
 * template files, an empty TEMP folder, an optional Wininit.exe, and DOS attributes on system
 * files. Everything is built in a hidden staging folder beside the target and renamed into place
 * at the end, so a failure inside the build leaves either nothing or a complete machine.
 */
#include "platform/machine_template.h"

#include "platform/dos_error.h"
#include "platform/embedded_file.h"
#include "platform/file_attributes.h"
#include "platform/host_files.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace vantrel::platform {

extern const EmbeddedFileSet kMachineTemplate;

namespace {

struct AttributeRule {
    std::string_view path;
    unsigned attributes;
};

// What a Windows 95 setup leaves hidden, system and read-only.
constexpr AttributeRule kAttributeRules[] = {
    {"drive_c/MSDOS.SYS", attributes::ReadOnly | attributes::Hidden | attributes::System},
    {"drive_c/WINDOWS/SYSTEM.DAT", attributes::ReadOnly | attributes::Hidden | attributes::System},
    {"drive_c/WINDOWS/USER.DAT", attributes::ReadOnly | attributes::Hidden | attributes::System},
};

constexpr std::string_view kEmptyFolders[] = {"drive_c/WINDOWS/TEMP"};

void writeFile(const fs::path& path, const EmbeddedFile& file)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data), static_cast<std::streamsize>(file.size));
    // flush also reports an earlier failed write, so a short or failed write throws here.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

void createMachine(const fs::path& root, const fs::path& toolFolder)
{
    std::error_code ec;
    // An existing empty folder is accepted and replaced at the end; anything else is refused
    // before anything is written.
    if (fs::exists(root, ec) && !(fs::is_directory(root, ec) && fs::is_empty(root, ec)))
        throw std::runtime_error(root.string() + " already exists and is not empty; not overwriting it");

    // Build the machine beside its place and move it there whole, so that a
    // failure never leaves half a machine.
    fs::create_directories(root.parent_path());
    // For root /x/machine the staging folder is /x/.machine.creating, and one left behind by an
    // earlier failed attempt is removed first.
    const fs::path staging = root.parent_path() / ("." + root.filename().string() + ".creating");
    fs::remove_all(staging, ec);
    try {
        fs::create_directories(staging / "dosdevices");
        // The link is relative so that it still points at drive_c after the staging folder is
        // renamed.
        fs::create_directory_symlink("../drive_c", staging / "dosdevices" / "c:");
        for (const EmbeddedFile& file : kMachineTemplate) {
            const fs::path path = staging / file.path;
            fs::create_directories(path.parent_path());
            writeFile(path, file);
        }
        for (const auto folder : kEmptyFolders)
            fs::create_directories(staging / folder);
        const fs::path wininit = toolFolder / "Wininit.exe";
        if (!toolFolder.empty() && fs::is_regular_file(wininit, ec))
            copyHostFile(wininit, staging / "drive_c" / "WINDOWS" / "Wininit.exe");
        // Attributes are set only after all files exist, since the rules name files written above.
        for (const auto& rule : kAttributeRules)
            writeHostAttributes(staging / rule.path, rule.attributes);
        if (fs::exists(root, ec))
            fs::remove(root); // the empty folder that was allowed
        fs::rename(staging, root);
    } catch (const std::exception& e) {
        // Any failure removes the staging folder and is rethrown as runtime_error naming the root.
        fs::remove_all(staging, ec);
        throw std::runtime_error("cannot create the machine at " + root.string() + ": " + e.what());
    }
}

} // namespace vantrel::platform
