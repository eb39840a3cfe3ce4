#pragma once

// The save over the template machine, with the program and its archivers in
// C:\progs\vantrel1_0: what the save tests share.
#include "backup/save_process.h"
#include "catalogue/catalogue.h"
#include "kit/expected_texts.h"
#include "kit/temp_dir.h"
#include "platform/machine_root.h"
#include "support/program_fixture.h"
#include "support/recording_display.h"
#include "support/run_program.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::testing::save_tests {

namespace fs = std::filesystem;

inline services::MessageBoxRequest message(std::string text,
                                           services::MessageButtons buttons = services::MessageButtons::Ok,
                                           services::MessageIcon icon = services::MessageIcon::Critical)
{
    return {std::move(text), buttons, icon, services::DefaultButton::First, "Message"};
}

inline const services::MessageBoxRequest kSaved
    = message(vantrel::testing::texts::kSavedSuccessfully, services::MessageButtons::Ok,
              services::MessageIcon::Information);

// The names an archive holds, sorted.
inline std::vector<std::string> entries(const fs::path& archive)
{
    const auto listing = runProgram("/usr/bin/unzip", {"-Z1", archive.string()});
    std::vector<std::string> names;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes of one entry of an archive.
inline std::string entryBytes(const fs::path& archive, const std::string& entry)
{
    return runProgram("/usr/bin/unzip", {"-p", archive.string(), entry}).out;
}

// The names in a folder, sorted.
inline std::vector<std::string> folderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One program over a fresh template machine: the fixture of the save tests,
// and what a test makes anew for each try of a loop.
struct SaveWorld {
    SaveWorld()
    {
        for (const char* name : {"zip.exe", "unzip.exe"})
            fs::copy_file(programFolder() / name, fixture.programFolder() / name);
        auto& state = catalogue.dataForSetUp();
        state.windowsDirectory = "C:\\WINDOWS";
        state.favoritesFolder = "C:\\WINDOWS\\Favorites";
        state.bookmarkFile = "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm";
        catalogue.LoadSettings();
        save.setPause([this](std::chrono::microseconds time) { paused += time; });
    }

    catalogue::CatalogueData& state() { return catalogue.dataForSetUp(); }

    const catalogue::CatalogueView& view() const { return catalogue.view(); }
    fs::path program(std::string_view name) const { return fixture.programFolder() / name; }
    fs::path staging() { return fixture.machine().machine().resolve("C:\\temp\\vantrel"); }
    const std::vector<services::MessageBoxRequest>& boxes() { return fixture.boxes().asked(); }

    // zip.exe becomes a shell script that runs `body` first and then the real
    // zip, kept beside it as realzip.exe.
    void wrapZip(const std::string& body)
    {
        fs::rename(program("zip.exe"), program("realzip.exe"));
        writeBytes(program("zip.exe"),
                   "#!/bin/sh\n" + body + "\nexec '" + program("realzip.exe").string() + "' \"$@\"\n");
        fs::permissions(program("zip.exe"), fs::perms::owner_exec, fs::perm_options::add);
    }
    void unwrapZip()
    {
        fs::remove(program("zip.exe"));
        fs::rename(program("realzip.exe"), program("zip.exe"));
    }

    // The system date, as the catalogue reads it: a test may turn the days.
    std::string today = "09-08-1997";
    ProgramFixture fixture {TestMachine::Content::Template};
    ScopedEnv machine {platform::kMachineVariable, fixture.machine().root().string()};
    catalogue::Catalogue catalogue {fixture.services(), [this] { return today; }};
    RecordingDisplay display {fixture.services()};
    backup::SaveProcess save {fixture.services(), catalogue, display};
    std::chrono::microseconds paused {0};
};

class Save : public ::testing::Test, protected SaveWorld {};

} // namespace vantrel::testing::save_tests
