/*
 * Checks a machine folder after the program has saved or restored. It names the protected files
 * below drive C:, changes them, reads their bytes into maps and compares the maps. It then
 * rebuilds the program with scripted boxes to see whether its catalogue files and registry load
 * without a question. Each failure comes back as a line of text, so an empty list means the check
 * passed.
 */
#include "support/machine_state.h"

#include "catalogue/catalogue.h"
#include "catalogue/manifest.h"
#include "support/run_program.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vantrel::testing {

namespace {

constexpr platform::REGSAM kKeyRead = 0x20019;

std::string describe(const std::optional<std::string>& content)
{
    // Only the size is shown, so contents of equal size but different bytes read alike, e.g. "12
    // bytes, not the expected 12 bytes".
    return content ? std::to_string(content->size()) + " bytes" : std::string("missing");
}

} // namespace

InstalledProgram::InstalledProgram(const fs::path& machineRoot)
    : program_(machineRoot)
{
    // Attaches the scripted boxes and dialog, so every question the program asks lands in boxes_.
    program_.connect(boxes_, fileDialog_);
}

std::vector<std::string> protectedFiles(const std::vector<std::string>& userFiles)
{
    std::vector<std::string>
        names {"AUTOEXEC.BAT",       "AUTOEXEC.DOS",        "CONFIG.SYS",
               "CONFIG.DOS",         "MSDOS.SYS",           "WINDOWS/WIN.INI",
               "WINDOWS/SYSTEM.INI", "WINDOWS/CONTROL.INI", "WINDOWS/PROTOCOL.INI",
               "WINDOWS/SYSTEM.DAT", "WINDOWS/USER.DAT",    "Program Files/Netscape/Navigator/bookmark.htm"};
    // User files follow the twelve fixed names as given, with no check for duplicates.
    names.insert(names.end(), userFiles.begin(), userFiles.end());
    return names;
}

void changeFiles(const fs::path& driveC, const std::vector<std::string>& names)
{
    for (const auto& name : names) {
        const fs::path file = driveC / name;
        // Owner write is added, a line appended and the old mode put back, so a 0444 file is
        // changed yet keeps its mode.
        const auto mode = fs::status(file).permissions();
        fs::permissions(file, mode | fs::perms::owner_write);
        std::ofstream(file, std::ios::binary | std::ios::app) << "; changed since the save\r\n";
        fs::permissions(file, mode);
    }
}

FileContents readFiles(const fs::path& driveC, const std::vector<std::string>& names)
{
    FileContents contents;
    for (const auto& name : names) {
        std::ifstream in(driveC / name, std::ios::binary);
        // A file that cannot be opened counts as missing.
        if (!in) {
            contents[name] = std::nullopt;
            continue;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        contents[name] = bytes.str();
    }
    return contents;
}

std::vector<std::string> differences(const FileContents& now, const FileContents& expected)
{
    std::vector<std::string> faults;
    // Only names in `expected` are checked. A name absent from `now` is taken as missing, so a
    // file expected missing and never read is no fault.
    for (const auto& [name, content] : expected) {
        const auto found = now.find(name);
        const std::optional<std::string> actual = found != now.end() ? found->second : std::nullopt;
        if (actual != content)
            faults.push_back(name + " is " + describe(actual) + ", not the expected " + describe(content));
    }
    return faults;
}

std::vector<std::string> neitherBeforeNorAfter(const FileContents& now, const FileContents& before,
                                               const FileContents& after)
{
    std::vector<std::string> faults;
    // Each file read now must equal its content in `before` or in `after`; a name in neither map
    // is shown with "?".
    for (const auto& [name, content] : now) {
        const auto was = before.find(name);
        const auto will = after.find(name);
        const bool asBefore = was != before.end() && was->second == content;
        const bool asAfter = will != after.end() && will->second == content;
        if (!asBefore && !asAfter)
            faults.push_back(name + " is " + describe(content) + ", neither as before ("
                             + (was != before.end() ? describe(was->second) : "?") + ") nor as after ("
                             + (will != after.end() ? describe(will->second) : "?") + ")");
    }
    return faults;
}

std::vector<std::string> catalogueFaults(const fs::path& machineRoot)
{
    std::vector<std::string> faults;
    InstalledProgram program(machineRoot);
    const fs::path folder = program.services().programFolder;
    // A fixed date keeps each Catalogue built here the same on every run.
    const auto today = [] { return std::string("01-01-1997"); };

    if (!fs::exists(folder / catalogue::kSettingsFile)) {
        faults.push_back("the settings file is gone");
    } else {
        catalogue::Catalogue settings(program.services(), today);
        settings.LoadSettings();
        for (const auto& box : program.boxes().asked())
            faults.push_back("loading the settings file asks: " + box.text);
        // Cleared after each load, so each question is blamed on the file whose load asked it.
        program.boxes().clear();
    }

    // File number slot+1 is looked for while selectedSlot takes the zero-based slot; a slot
    // without a manifest is skipped, not counted as a fault.
    for (int slot = 0; slot < 5; ++slot) {
        const std::string name = catalogue::configurationFile(slot + 1, catalogue::kManifestSuffix);
        if (!fs::exists(folder / name))
            continue;
        catalogue::Catalogue reader(program.services(), today);
        reader.dataForSetUp().selectedSlot = slot;
        const auto loaded = catalogue::LoadManifest(program.services(), reader.dataForSetUp());
        if (loaded != catalogue::ManifestLoad::Loaded)
            faults.push_back(name + " does not load");
        for (const auto& box : program.boxes().asked())
            faults.push_back("loading " + name + " asks: " + box.text);
        program.boxes().clear();
    }

    const fs::path marker = folder / catalogue::kRestoreMarker;
    if (fs::exists(marker)) {
        std::ifstream in(marker, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // The marker must hold exactly these bytes.
        if (bytes.str() != "Restore=1\r\n")
            faults.push_back("the restore marker holds " + std::to_string(bytes.str().size()) + " bytes");
    }

    platform::Registry registry(machineRoot);
    platform::HKEY key = platform::kNullKey;
    // A nonzero result from opening Software is taken as a hive that does not load; the key is
    // closed only when it opened.
    if (registry.openKey(platform::HKEY_LOCAL_MACHINE, "Software", kKeyRead, key) != 0)
        faults.push_back("HKEY_LOCAL_MACHINE does not load: " + registry.lastError());
    else
        registry.closeKey(key);
    return faults;
}

bool archiveIsWhole(const fs::path& archive)
{
    // Passes only when unzip's quiet test mode exits with 0.
    return runProgram("/usr/bin/unzip", {"-tqq", archive.string()}).exitCode == 0;
}

} // namespace vantrel::testing
