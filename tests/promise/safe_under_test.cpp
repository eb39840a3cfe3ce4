/*
 * Builds a test machine whose drive C holds the placed programs and seeded user files, starts the
 * catalogue in-process and writes its first settings. drive() snapshots every file under C as a
 * lower-case relative key mapped to its bytes and its read-only, hidden and system bits, skipping
 * what keptAside names; driveDifferences then reports each key that is missing, different or
 * unexpected against the model's map. Programs run as children through runChild. nextStart plays
 * the following boot: recovery, Wininit when WININIT.INI exists, then each RunOnce value, which
 * must name kestrun, whose work runs in-process, and recovery once more.
 */
#include "promise/safe_under_test.h"

#include "finaliser/finalize_restore.h"
#include "platform/ansi_code_page.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "restore/start_recovery.h"
#include "support/crash_runs.h"
#include "support/run_program.h"
#include "wininit/wininit.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vantrel::promise {

using services::MessageAnswer;

// The constructor writes each of these files only if it is absent, and kFirstListed picks entries
// of this array by index.
const std::array<UserFile, 7> kUserFiles = {{
    {"C:\\My Documents\\Todo.txt", "My Documents/Todo.txt"},
    {"C:\\My Documents\\Letter to the bank.txt", "My Documents/Letter to the bank.txt"},
    {"C:\\My Documents\\Budget 1997.csv", "My Documents/Budget 1997.csv"},
    {"C:\\My Documents\\Plans\\PLAN.TXT", "My Documents/Plans/PLAN.TXT"},
    {"C:\\My Documents\\Letters\\A.TXT", "My Documents/Letters/A.TXT"},
    {"C:\\My Documents\\Letters\\Old\\Reply 12.doc", "My Documents/Letters/Old/Reply 12.doc"},
    {"C:\\My Documents\\notes.txt", "My Documents/notes.txt"},
}};

const std::array<const char*, 13> kItemFiles = {
    "AUTOEXEC.BAT",
    "CONFIG.SYS",
    "WINDOWS/CONTROL.INI",
    "MSDOS.SYS",
    "WINDOWS/PROTOCOL.INI",
    "WINDOWS/SYSTEM.DAT",
    "WINDOWS/SYSTEM.INI",
    "WINDOWS/USER.DAT",
    "WINDOWS/WIN.INI",
    "Program Files/Netscape/Navigator/bookmark.htm",
    "",
    "AUTOEXEC.DOS",
    "CONFIG.DOS",
};

const std::array<const char*, 6> kFavoriteFiles = {
    "WINDOWS/Favorites/Microsoft Home Page.url",
    "WINDOWS/Favorites/Links/Best of the Web.url",
    "WINDOWS/Favorites/Links/Today's Links.url",
    "WINDOWS/Favorites/News and Weather/CNN Interactive.url",
    "WINDOWS/Favorites/News and Weather/The Weather Channel.url",
    "WINDOWS/Favorites/Software Updates/Internet Explorer.url",
};

// Each byte goes through unsigned char so values above 127 are never passed to tolower as
// negatives; "WINDOWS/WIN.INI" becomes "windows/win.ini". Every DriveFiles key has this form, so
// expected keys must be lowered the same way.
std::string keyOf(std::string_view hostPath)
{
    std::string key(hostPath);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

namespace {

constexpr const char* kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// What the program keeps for itself, and what Windows keeps of WININIT.INI.
bool keptAside(const std::string& key)
{
    const auto below = [&](std::string_view folder) {
        // Matches the folder itself or a path under it, never a sibling that only shares the
        // prefix: "temp/vantrel/a" matches, "temp/vantrelx" does not.
        return key == folder || (key.size() > folder.size() && key.starts_with(folder) && key[folder.size()] == '/');
    };
    return below("progs/vantrel1_0") || below("temp/vantrel") || key == "windows/wininit.bak"
        || key == "windows/wininit.ini" || key == "windows/wininit.in1";
}

std::string readAll(const fs::path& path)
{
    // Binary mode keeps "\r\n" pairs byte for byte, so they compare exactly with the model.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A path below a host folder, found without regard to letter case as the
// machine finds it.
std::optional<fs::path> findBelow(const fs::path& folder, std::string_view name)
{
    std::error_code error;
    // The error_code form means a missing folder yields no entries and nullopt instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        // Both sides are lowered, so "WININIT.INI" finds "wininit.ini"; the first match is
        // returned.
        if (keyOf(entry.path().filename().string()) == keyOf(name))
            return entry.path();
    }
    return std::nullopt;
}

std::string visible(std::string text)
{
    for (auto& c : text) {
        if (c == '\r')
            c = '|';
    }
    // Carriage returns become '|' and line feeds go, so "a\r\nb" shows as "a|b" on one report
    // line.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

} // namespace

SafeUnderTest::SafeUnderTest()
    : machineVariable_(platform::kMachineVariable, fixture_.machine().root().string())
    , services_(fixture_.services().withBoxes(boxes_))
{
    // The programs run as the machine's own, each from its place there.
    for (const char* program : {"zip.exe", "unzip.exe", "vantrel", "kestrun"})
        testing::placeProgram(program, fixture_.programFolder() / program);
    // Wininit.exe is placed in WINDOWS, where wininit() runs it.
    testing::placeProgram("Wininit.exe", hostPath("WINDOWS") / "Wininit.exe");
    for (const auto& file : kUserFiles) {
        if (!fs::exists(hostPath(file.hostPath)))
            writeFile(file.hostPath, std::string("first text of ") + file.dosPath + "\r\n");
    }
    // Programs and user files are in place first, so recovery and LoadSettings see the finished
    // machine.
    startProgram();
    auto& state = catalogue_->dataForSetUp();
    for (const int file : kFirstListed)
        state.userFiles.add(kUserFiles[static_cast<std::size_t>(file)].dosPath);
    // Every item is checked before the first settings are written.
    state.saveItems.fill(1);
    catalogue_->WriteSettings();
}

void SafeUnderTest::startProgram()
{
    // Holds only the messages from this start and any later nextStart calls.
    recovered_.clear();
    for (const auto& told : restore::recoverAtStart(services_))
        recovered_.push_back(services::messageText(told));
    catalogue_ = std::make_unique<catalogue::Catalogue>(services_, [] { return std::string("09-08-1997"); });
    auto& state = catalogue_->dataForSetUp();
    state.windowsDirectory = "C:\\WINDOWS";
    state.favoritesFolder = "C:\\WINDOWS\\Favorites";
    state.bookmarkFile = "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm";
    // Runs after the directory fields are set, since the loaded settings sit on top of them.
    catalogue_->LoadSettings();
    // As the start-up checks end: the choices just read are no change of the user's.
    state.settingsClean = true;
}

fs::path SafeUnderTest::hostPath(std::string_view belowDriveC)
{
    return fixture_.machine().driveC() / fs::path(std::string(belowDriveC));
}

DriveFiles SafeUnderTest::drive()
{
    DriveFiles files;
    const fs::path c = fixture_.machine().driveC();
    // Without an error_code this iterator throws on any error it meets.
    for (auto it = fs::recursive_directory_iterator(c); it != fs::recursive_directory_iterator(); ++it) {
        const std::string key = keyOf(fs::relative(it->path(), c).generic_string());
        if (keptAside(key)) {
            // Kept-aside folders are skipped whole, so none of their contents are listed.
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        // Only regular files are recorded; empty folders are not compared.
        if (!it->is_regular_file())
            continue;
        FileState state;
        state.bytes = readAll(it->path());
        // Other attribute bits are masked away so they never show as differences.
        state.attributes
            = platform::readHostAttributes(it->path())
            & (platform::attributes::ReadOnly | platform::attributes::Hidden | platform::attributes::System);
        files[key] = std::move(state);
    }
    return files;
}

void SafeUnderTest::writeFile(std::string_view belowDriveC, std::string_view bytes)
{
    const fs::path path = hostPath(belowDriveC);
    fs::create_directories(path.parent_path());
    // A read-only file gets owner write only for the length of the write; its earlier mode is set
    // again afterwards.
    std::optional<fs::perms> mode;
    if (fs::exists(path)) {
        mode = fs::status(path).permissions();
        fs::permissions(path, *mode | fs::perms::owner_write);
    }
    {
        // The stream closes at the end of this block, before the mode is restored.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (mode)
        fs::permissions(path, *mode);
}

// Removing a file that is not there returns false and does not throw.
void SafeUnderTest::deleteFile(std::string_view belowDriveC) { fs::remove(hostPath(belowDriveC)); }

bool SafeUnderTest::stagingFolderExists()
{
    const auto temp = findBelow(fixture_.machine().driveC(), "temp");
    // Both folder levels are found regardless of letter case.
    return temp && findBelow(*temp, "vantrel");
}

std::vector<std::string> SafeUnderTest::runOnceCommands(bool remove)
{
    std::vector<std::string> commands;
    platform::Registry registry(fixture_.machine().root());
    platform::HKEY key = platform::kNullKey;
    // A key that does not open gives an empty list.
    if (registry.openKey(platform::HKEY_LOCAL_MACHINE, kRunOnce, 0x3F, key) != platform::reg_status::Success)
        return commands;
    std::vector<platform::RegistryValueRecord> values;
    platform::RegistryValueRecord value;
    // All values are collected before any is deleted, so deleting cannot shift the indices that
    // enumValue walks.
    for (platform::DWORD i = 0; registry.enumValue(key, i, value) == platform::reg_status::Success; ++i)
        values.push_back(value);
    for (const auto& entry : values) {
        std::string command(entry.data.begin(), entry.data.end());
        // The data is cut at its first NUL, and each entry reads "name=command".
        commands.push_back(entry.name + "=" + command.substr(0, command.find('\0')));
        if (remove)
            registry.deleteValue(key, entry.name);
    }
    registry.closeKey(key);
    return commands;
}

std::vector<std::string> SafeUnderTest::handOffLeft()
{
    std::vector<std::string> left;
    const fs::path windows = hostPath("WINDOWS");
    for (const char* name : {"WININIT.INI", "WININIT.IN1"}) {
        if (const auto file = findBelow(windows, name))
            left.push_back(std::string(name) + " holds \"" + visible(readAll(*file)) + "\"");
    }
    if (findBelow(fixture_.programFolder(), "Restore.ini"))
        left.push_back("the restore marker Restore.ini");
    for (const auto& command : runOnceCommands(false))
        left.push_back("the RunOnce value " + command);
    return left;
}

std::vector<std::string> SafeUnderTest::nextStart()
{
    std::vector<std::string> problems;
    // As the machine's start does it for the Vantrel installed on it.
    for (const auto& told : restore::recoverAtStart(services_))
        recovered_.push_back(services::messageText(told));
    // Wininit runs only when WININIT.INI is present; a nonzero exit becomes a problem showing its
    // error output.
    if (findBelow(hostPath("WINDOWS"), "WININIT.INI")) {
        std::ostringstream err;
        if (tools::runWininit(fixture_.machine().machine(), "C:\\WINDOWS", err) != 0)
            problems.push_back("Wininit: " + visible(err.str()));
    }
    // Each value goes before its command runs, as Windows does it.
    for (const auto& entry : runOnceCommands(true)) {
        // The text after the first '=' is lowered and stripped of quotes, so
        // "\"<dir>\\Kestrun.exe\"" becomes "<dir>\\kestrun.exe" and matches with or without
        // ".exe".
        std::string command = keyOf(entry.substr(entry.find('=') + 1));
        command.erase(std::remove(command.begin(), command.end(), '"'), command.end());
        const std::string finaliser = keyOf(std::string(kProgramDirectory) + "\\kestrun");
        if (command != finaliser && command != finaliser + ".exe") {
            problems.push_back("RunOnce runs something else than kestrun: " + entry);
            continue;
        }
        std::ostringstream log;
        // kestrun's work runs in-process with an empty callback; any text it logs counts as a
        // problem.
        finaliser::FinalizeRestore(
            fixture_.services().files, fixture_.services().search, fixture_.machine().machine(), kProgramDirectory,
            [] {}, log);
        if (!log.str().empty())
            problems.push_back("kestrun: " + visible(log.str()));
        // Once Wininit.exe has carried everything out, kestrun's cleaning
        // up is whole; what it left, the start of Vantrel would only hide.
        if (!findBelow(hostPath("WINDOWS"), "WININIT.INI")) {
            if (stagingFolderExists())
                problems.push_back("kestrun left the staging folder");
            if (findBelow(fixture_.programFolder(), "Restore.ini"))
                problems.push_back("kestrun left the restore marker Restore.ini");
        }
    }
    // Recovery runs again as it would when Vantrel starts after the boot, and its messages join
    // recovered_.
    for (const auto& told : restore::recoverAtStart(services_))
        recovered_.push_back(services::messageText(told));
    return problems;
}

SafeUnderTest::ChildRun SafeUnderTest::runChild(const fs::path& program, const std::vector<std::string>& arguments,
                                                const std::optional<std::string>& crashAt)
{
    // These variables are set around the child's run: the crash point, a one-millisecond notice,
    // and offscreen display.
    const testing::ScopedEnv crash("VANTREL_CRASH_AT", crashAt);
    const testing::ScopedEnv notice("KESTRUN_NOTICE_MS", std::string("1"));
    const testing::ScopedEnv display("QT_QPA_PLATFORM", std::string("offscreen"));
    const auto ran = testing::runProgram(program, arguments, fixture_.machine().root());
    // Standard output and error are joined into one text.
    return {ran.exitCode, ran.out + ran.err};
}

SafeUnderTest::ChildRun SafeUnderTest::vantrel(const std::vector<std::string>& arguments,
                                               const std::optional<std::string>& crashAt)
{
    return runChild(fixture_.programFolder() / "vantrel", arguments, crashAt);
}

SafeUnderTest::ChildRun SafeUnderTest::wininit(const std::optional<std::string>& crashAt)
{
    return runChild(hostPath("WINDOWS") / "Wininit.exe", {}, crashAt);
}

SafeUnderTest::ChildRun SafeUnderTest::kestrun(const std::optional<std::string>& crashAt)
{
    return runChild(fixture_.programFolder() / "kestrun", {}, crashAt);
}

bool SafeUnderTest::takeRunOnce()
{
    // Removes every RunOnce value and tells whether there was any.
    const auto commands = runOnceCommands(true);
    return !commands.empty();
}

std::vector<std::string> driveDifferences(const DriveFiles& now, const DriveFiles& expected)
{
    std::vector<std::string> lines;
    const auto shown = [](const FileState& state) {
        std::string text = visible(state.bytes);
        // Long contents are cut to 60 characters so a report stays readable.
        if (text.size() > 60)
            text = text.substr(0, 60) + "...";
        return "\"" + text + "\"" + (state.attributes != 0 ? " attributes " + std::to_string(state.attributes) : "");
    };
    // The first pass finds expected files that are missing or differ; the second finds files the
    // model does not have.
    for (const auto& [key, state] : expected) {
        const auto it = now.find(key);
        if (it == now.end())
            lines.push_back(key + ": missing, expected " + shown(state));
        else if (!(it->second == state))
            lines.push_back(key + ": holds " + shown(it->second) + ", expected " + shown(state));
    }
    for (const auto& [key, state] : now) {
        if (!expected.contains(key))
            lines.push_back(key + ": unexpected file " + shown(state));
    }
    return lines;
}

} // namespace vantrel::promise
