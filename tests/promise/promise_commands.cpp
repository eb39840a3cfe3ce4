#include "promise/promise_commands.h"

#include "backup/save_process.h"
#include "catalogue/manifest.h"
#include "kit/expected_texts.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tab_pages.h"
#include "platform/dos_error.h"
#include "promise/property_run.h"
#include "promise/window_at_hand.h"
#include "restore/restore_dialog.h"
#include "restore/restore_process.h"
#include "support/crash_runs.h"
#include "kit/temp_dir.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace vantrel::promise {

using services::MessageAnswer;

namespace {

constexpr int kFavorites = 11;

// A whole number in [min, max), drawn evenly over the whole range. The
// sequences are drawn at the size of their length (10 of rapidcheck's 100),
// and rapidcheck scales inRange by the size: drawn that way, every slot
// number came out 0, every item 1 or 2 and every cut fell in a run's first
// few steps.
int anyIn(int min, int max) { return *rc::gen::resize(rc::kNominalSize, rc::gen::inRange(min, max)); }

std::string join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += "\n  " + line;
    return text;
}

std::string shownBoxes(const std::vector<services::MessageBoxRequest>& boxes)
{
    std::vector<std::string> lines;
    for (const auto& box : boxes) {
        std::string text = box.text;
        std::replace(text.begin(), text.end(), '\r', '|');
        lines.push_back("box \"" + text + "\"");
    }
    return join(lines);
}

bool contains(std::string_view text, std::string_view part)
{
    return keyOf(text).find(keyOf(part)) != std::string::npos;
}

// Fails the running command with what went wrong and the boxes it showed.
void failOn(const std::vector<std::string>& problems, const std::vector<services::MessageBoxRequest>& boxes = {})
{
    if (problems.empty())
        return;
    failCase(join(problems) + (boxes.empty() ? "" : "\n  the boxes shown:" + shownBoxes(boxes)));
}

// After every command: the drive is as the model says, and nothing of a
// restore waits for a next start.
void expectSteady(const Model& expected, SafeUnderTest& sut)
{
    std::vector<std::string> problems = driveDifferences(sut.drive(), expected.drive);
    for (const auto& left : sut.handOffLeft())
        problems.push_back("left behind: " + left);
    failOn(problems);
}

// The user sets the list and the check boxes again as they were: after a
// program end that wrote no settings, the program may have lost them.
void takeUpUserChoices(const Model& m, SafeUnderTest& sut)
{
    auto& state = sut.program().dataForSetUp();
    state.userFiles.clear();
    for (const int file : m.listed)
        state.userFiles.add(kUserFiles[static_cast<std::size_t>(file)].dosPath);
    state.saveItems = m.saveItems;
}

std::set<std::string> listedKeys(const std::vector<std::string>& entries)
{
    std::set<std::string> keys;
    for (const auto& entry : entries)
        keys.insert(keyOf(entry));
    return keys;
}

std::set<std::string> userFileKeys(const std::map<int, FileState>& files)
{
    std::set<std::string> keys;
    for (const auto& [file, state] : files)
        keys.insert(keyOf(kUserFiles[static_cast<std::size_t>(file)].dosPath));
    return keys;
}

std::string shownKeys(const std::set<std::string>& keys)
{
    std::string text;
    for (const auto& key : keys)
        text += (text.empty() ? "" : ", ") + key;
    return "[" + text + "]";
}

std::string shownItems(const std::set<int>& items)
{
    std::string text;
    for (const int item : items)
        text += (text.empty() ? "" : ",") + std::to_string(item);
    return "{" + text + "}";
}

std::set<int> itemsOf(const SlotModel& slot)
{
    std::set<int> items;
    for (const auto& [number, files] : slot.items)
        items.insert(number);
    return items;
}

std::set<int> enabledItems(const catalogue::RestoreSelection& dialog)
{
    std::set<int> items;
    for (std::size_t i = 0; i < catalogue::kItemCount; ++i) {
        if (dialog.enabled[i])
            items.insert(static_cast<int>(i) + 1);
    }
    return items;
}

// What the files of the drive standing for an item are now.
DriveFiles itemFiles(const Model& m, int number)
{
    DriveFiles files;
    if (number == kFavorites) {
        for (const auto& [key, state] : m.drive) {
            if (key.starts_with(kFavoritesFolder))
                files[key] = state;
        }
        return files;
    }
    const std::string key = keyOf(kItemFiles[static_cast<std::size_t>(number - 1)]);
    if (const auto it = m.drive.find(key); it != m.drive.end())
        files[key] = it->second;
    return files;
}

std::vector<std::string> changeCandidates()
{
    std::vector<std::string> paths;
    for (const char* item : kItemFiles) {
        if (*item != '\0')
            paths.emplace_back(item);
    }
    for (const char* favorite : kFavoriteFiles)
        paths.emplace_back(favorite);
    for (const auto& file : kUserFiles)
        paths.emplace_back(file.hostPath);
    return paths;
}

std::optional<fs::path> programFile(SafeUnderTest& sut, const std::string& name)
{
    for (const auto& entry : fs::directory_iterator(sut.fixture().programFolder())) {
        if (keyOf(entry.path().filename().string()) == keyOf(name))
            return entry.path();
    }
    return std::nullopt;
}

std::string slotFile(int slot, const char* suffix) { return "Config" + std::to_string(slot + 1) + suffix; }

} // namespace

const Model& initialModel()
{
    static const Model model = [] {
        SafeUnderTest sut;
        Model m;
        m.drive = sut.drive();
        m.saveItems = sut.program().dataForSetUp().saveItems;
        m.listed.insert(kFirstListed.begin(), kFirstListed.end());
        return m;
    }();
    return model;
}

namespace {

std::string versionText(const std::string& path, int version)
{
    return fs::path(path).filename().string() + " version " + std::to_string(version) + "\r\n";
}

// The files ChangeAllFiles changes: those of changeCandidates() there now.
std::vector<std::string> presentCandidates(const Model& m)
{
    std::vector<std::string> present;
    for (const auto& path : changeCandidates()) {
        if (m.drive.contains(keyOf(path)))
            present.push_back(path);
    }
    return present;
}

} // namespace

// ---------------------------------------------------------------- ChangeFiles

ChangeFiles::ChangeFiles(const Model&)
{
    static const std::vector<std::string> candidates = changeCandidates();
    const int count = anyIn(1, 7);
    for (int i = 0; i < count; ++i) {
        const std::string path = *rc::gen::elementOf(candidates);
        const int version = anyIn(1, 1000);
        changes.emplace_back(path, versionText(path, version));
    }
}

ChangeFiles::ChangeFiles(std::vector<std::pair<std::string, std::string>> c)
    : changes(std::move(c))
{
}

void ChangeFiles::checkPreconditions(const Model&) const { RC_PRE(!changes.empty()); }

void ChangeFiles::apply(Model& m) const
{
    for (const auto& [path, bytes] : changes) {
        auto& file = m.drive[keyOf(path)]; // a new file has no attributes
        file.bytes = bytes;
    }
}

void ChangeFiles::run(const Model& m, SafeUnderTest& sut) const
{
    for (const auto& [path, bytes] : changes)
        sut.writeFile(path, bytes);
    expectSteady(nextState(m), sut);
}

void ChangeFiles::show(std::ostream& os) const
{
    os << "ChangeFiles {";
    for (const auto& [path, bytes] : changes)
        os << " \"" << path << "\" = \"" << bytes.substr(0, bytes.find('\r')) << "\";";
    os << " }";
}

// ------------------------------------------------------------- ChangeAllFiles


ChangeAllFiles::ChangeAllFiles(const Model&)
    : version(anyIn(1000, 10000))
{
}

ChangeAllFiles::ChangeAllFiles(int v)
    : version(v)
{
}

void ChangeAllFiles::apply(Model& m) const
{
    for (const auto& path : presentCandidates(m))
        m.drive[keyOf(path)].bytes = versionText(path, version);
}

void ChangeAllFiles::run(const Model& m, SafeUnderTest& sut) const
{
    for (const auto& path : presentCandidates(m))
        sut.writeFile(path, versionText(path, version));
    expectSteady(nextState(m), sut);
}

void ChangeAllFiles::show(std::ostream& os) const { os << "ChangeAllFiles {" << version << "}"; }

// ----------------------------------------------------------------- DeleteFile

DeleteFile::DeleteFile(const Model& m)
{
    std::vector<std::string> present;
    for (const auto& file : kUserFiles) {
        if (m.drive.contains(keyOf(file.hostPath)))
            present.emplace_back(file.hostPath);
    }
    for (const char* favorite : kFavoriteFiles) {
        if (m.drive.contains(keyOf(favorite)))
            present.emplace_back(favorite);
    }
    RC_PRE(!present.empty());
    path = *rc::gen::elementOf(present);
}

DeleteFile::DeleteFile(std::string p)
    : path(std::move(p))
{
}

void DeleteFile::checkPreconditions(const Model& m) const { RC_PRE(m.drive.contains(keyOf(path))); }

void DeleteFile::apply(Model& m) const { m.drive.erase(keyOf(path)); }

void DeleteFile::run(const Model& m, SafeUnderTest& sut) const
{
    sut.deleteFile(path);
    expectSteady(nextState(m), sut);
}

void DeleteFile::show(std::ostream& os) const { os << "DeleteFile {\"" << path << "\"}"; }

// ---------------------------------------------------------------- AddUserFile

AddUserFile::AddUserFile(const Model& m)
{
    std::vector<int> candidates;
    for (int i = 0; i < static_cast<int>(kUserFiles.size()); ++i) {
        if (!m.listed.contains(i) && m.drive.contains(keyOf(kUserFiles[static_cast<std::size_t>(i)].hostPath)))
            candidates.push_back(i);
    }
    RC_PRE(!candidates.empty());
    file = *rc::gen::elementOf(candidates);
}

AddUserFile::AddUserFile(int f)
    : file(f)
{
}

void AddUserFile::checkPreconditions(const Model& m) const
{
    RC_PRE(!m.listed.contains(file));
    RC_PRE(m.drive.contains(keyOf(kUserFiles[static_cast<std::size_t>(file)].hostPath)));
}

void AddUserFile::apply(Model& m) const { m.listed.insert(file); }

void AddUserFile::run(const Model& m, SafeUnderTest& sut) const
{
    sut.program().dataForSetUp().userFiles.add(kUserFiles[static_cast<std::size_t>(file)].dosPath);
    expectSteady(nextState(m), sut);
}

void AddUserFile::show(std::ostream& os) const
{
    os << "AddUserFile {" << file << "} (" << kUserFiles[static_cast<std::size_t>(file)].dosPath << ")";
}

// ------------------------------------------------------------- RemoveUserFile

RemoveUserFile::RemoveUserFile(const Model& m)
{
    RC_PRE(!m.listed.empty());
    file = *rc::gen::elementOf(std::vector<int>(m.listed.begin(), m.listed.end()));
}

RemoveUserFile::RemoveUserFile(int f)
    : file(f)
{
}

void RemoveUserFile::checkPreconditions(const Model& m) const { RC_PRE(m.listed.contains(file)); }

void RemoveUserFile::apply(Model& m) const { m.listed.erase(file); }

void RemoveUserFile::run(const Model& m, SafeUnderTest& sut) const
{
    auto& list = sut.program().dataForSetUp().userFiles;
    const auto& entries = list.entries();
    const std::string key = keyOf(kUserFiles[static_cast<std::size_t>(file)].dosPath);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return keyOf(e) == key; });
    RC_ASSERT(it != entries.end());
    list.removeAt(static_cast<std::size_t>(it - entries.begin()));
    expectSteady(nextState(m), sut);
}

void RemoveUserFile::show(std::ostream& os) const
{
    os << "RemoveUserFile {" << file << "} (" << kUserFiles[static_cast<std::size_t>(file)].dosPath << ")";
}

// ----------------------------------------------------------------- ToggleItem

ToggleItem::ToggleItem(const Model&)
    : number(anyIn(1, 14))
{
}

ToggleItem::ToggleItem(int n)
    : number(n)
{
}

void ToggleItem::apply(Model& m) const
{
    auto& value = m.saveItems[static_cast<std::size_t>(number - 1)];
    value = value != 0 ? 0 : 1;
}

void ToggleItem::run(const Model& m, SafeUnderTest& sut) const
{
    sut.program().dataForSetUp().saveItems = nextState(m).saveItems;
    expectSteady(nextState(m), sut);
}

void ToggleItem::show(std::ostream& os) const
{
    os << "ToggleItem {" << number << "} (" << catalogue::item(number).caption << ")";
}

// --------------------------------------------------------------- SaveSettings

void SaveSettings::run(const Model& m, SafeUnderTest& sut) const
{
    try {
        sut.program().WriteSettings();
    } catch (const platform::DosError& e) {
        RC_FAIL(std::string("the settings file cannot be written: ") + e.what());
    }
    expectSteady(m, sut);
}

// ----------------------------------------------------------------------- Save

namespace {

std::vector<int> listedButMissing(const Model& m)
{
    std::vector<int> missing;
    for (const int file : m.listed) {
        if (!m.drive.contains(keyOf(kUserFiles[static_cast<std::size_t>(file)].hostPath)))
            missing.push_back(file);
    }
    return missing;
}

bool isCopyPromptFor(const services::MessageBoxRequest& box, const std::vector<int>& missing)
{
    if (!box.text.starts_with("File ") || box.text.find("not found") == std::string::npos)
        return false;
    return std::any_of(missing.begin(), missing.end(), [&](int file) {
        return contains(box.text, kUserFiles[static_cast<std::size_t>(file)].dosPath);
    });
}

// A new run of the program takes the settings file, and the slot's
// manifest loads with what the save put into it.
std::vector<std::string> savedSlotLoads(SafeUnderTest& sut, int slot, const SlotModel& expected)
{
    std::vector<std::string> problems;
    AnsweringBoxes quiet {AnsweringBoxes::Unscripted::DefaultButton, kAnswersToQuestions};
    services::ProgramServices services = sut.services().withBoxes(quiet);
    catalogue::Catalogue fresh(services, [] { return std::string("09-08-1997"); });
    auto& state = fresh.dataForSetUp();
    state.windowsDirectory = "C:\\WINDOWS";
    state.favoritesFolder = "C:\\WINDOWS\\Favorites";
    state.bookmarkFile = "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm";
    fresh.LoadSettings();
    if (!quiet.asked().empty())
        problems.push_back("the settings file does not load:" + shownBoxes(quiet.asked()));
    if (state.slots[static_cast<std::size_t>(slot)].description != expected.description)
        problems.push_back("the settings file names slot " + std::to_string(slot + 1) + " \""
                           + state.slots[static_cast<std::size_t>(slot)].description + "\"");
    quiet.reset();
    state.selectedSlot = slot;
    const auto loaded = catalogue::LoadManifest(services, state);
    if (loaded != catalogue::ManifestLoad::Loaded) {
        problems.push_back("the manifest does not load:" + shownBoxes(quiet.asked()));
        return problems;
    }
    if (state.restore.description != expected.description)
        problems.push_back("the manifest names slot " + std::to_string(slot + 1) + " \"" + state.restore.description
                           + "\", saved was \"" + expected.description + "\"");
    if (enabledItems(state.restore) != itemsOf(expected))
        problems.push_back("the manifest holds the items " + shownItems(enabledItems(state.restore)) + ", saved were "
                           + shownItems(itemsOf(expected)));
    if (listedKeys(state.restore.userFiles) != userFileKeys(expected.userFiles))
        problems.push_back("the manifest holds the user files " + shownKeys(listedKeys(state.restore.userFiles))
                           + ", saved were " + shownKeys(userFileKeys(expected.userFiles)));
    return problems;
}

} // namespace

Save::Save(const Model& m)
    : slot(anyIn(0, 5))
    , description("Cfg" + std::to_string(anyIn(1, 1000)))
    , stopAtPrompt(!listedButMissing(m).empty() && *rc::gen::weightedElement<bool>({{2, false}, {1, true}}))
{
}

Save::Save(int s, std::string d, bool stop)
    : slot(s)
    , description(std::move(d))
    , stopAtPrompt(stop)
{
}

void Save::checkPreconditions(const Model& m) const
{
    RC_PRE(slot >= 0 && slot < 5);
    RC_PRE(!stopAtPrompt || !listedButMissing(m).empty());
}

void Save::apply(Model& m) const
{
    auto& s = m.slots[static_cast<std::size_t>(slot)];
    if (stopAtPrompt) {
        // A save cut short keeps what the slot held; a free slot holds nothing.
        if (s.kind == SlotModel::Kind::Free)
            s.kind = SlotModel::Kind::Unusable;
        return;
    }
    SlotModel saved;
    saved.kind = SlotModel::Kind::Saved;
    saved.description = description;
    for (int number = 1; number <= 13; ++number) {
        if (m.saveItems[static_cast<std::size_t>(number - 1)] != 0)
            saved.items[number] = itemFiles(m, number);
    }
    for (const int file : m.listed) {
        const auto it = m.drive.find(keyOf(kUserFiles[static_cast<std::size_t>(file)].hostPath));
        if (it != m.drive.end())
            saved.userFiles[file] = it->second;
    }
    saved.favoritesArchive = saved.items.contains(kFavorites) || s.favoritesArchive;
    s = std::move(saved);
}

void Save::prepareAnswers(const Model&, SafeUnderTest& sut) const
{
    sut.boxes().reset();
    if (stopAtPrompt)
        sut.boxes().setNextAnswer(MessageAnswer::No);
}

void Save::run(const Model& m, SafeUnderTest& sut) const
{
    prepareAnswers(m, sut);
    sut.program().dataForSetUp().selectedSlot = slot;
    WaitingDisplay display(sut.services());
    backup::SaveProcess save(sut.services(), sut.program(), display);
    save.setPause([](std::chrono::microseconds) {});
    save.run(description);
    checkOutcome(m, sut, display.inner.terminated);
}

void Save::checkOutcome(const Model& m, SafeUnderTest& sut, int terminated) const
{
    const std::vector<int> missing = listedButMissing(m);
    std::vector<std::string> problems;
    const auto& asked = sut.boxes().asked();
    if (stopAtPrompt) {
        if (asked.size() != 1 || !isCopyPromptFor(asked.front(), missing) || terminated != 1)
            problems.push_back("No at the prompt for a missing user file did not end the save there");
        failOn(problems, asked);
        // The user starts the program again.
        sut.startProgram();
        takeUpUserChoices(m, sut);
        expectSteady(nextState(m), sut);
        return;
    }
    std::size_t prompts = 0;
    while (prompts < asked.size() && isCopyPromptFor(asked[prompts], missing))
        ++prompts;
    if (prompts != missing.size() || asked.size() != prompts + 1
        || asked.back().text != vantrel::testing::texts::kSavedSuccessfully || terminated != 0)
        problems.push_back("the save did not ask once for each missing user file and report success");
    if (sut.stagingFolderExists())
        problems.push_back("the staging folder stayed after the save");
    failOn(problems, asked);
    failOn(savedSlotLoads(sut, slot, nextState(m).slots[static_cast<std::size_t>(slot)]));
    expectSteady(nextState(m), sut);
}

void Save::show(std::ostream& os) const
{
    os << "Save {" << slot << ", \"" << description << "\"" << (stopAtPrompt ? ", stopAtPrompt" : "") << "}";
}

// -------------------------------------------------------------------- Restore

namespace {

// Whether the restore dialog shows what the slot holds.
std::string dialogDiffers(const catalogue::RestoreSelection& dialog, const SlotModel& slot)
{
    std::string text;
    if (enabledItems(dialog) != itemsOf(slot))
        text += "the dialog offers the items " + shownItems(enabledItems(dialog)) + ", the slot holds "
              + shownItems(itemsOf(slot)) + "; ";
    if (listedKeys(dialog.userFiles) != userFileKeys(slot.userFiles))
        text += "the dialog lists the user files " + shownKeys(listedKeys(dialog.userFiles)) + ", the slot holds "
              + shownKeys(userFileKeys(slot.userFiles));
    return text;
}

// The user's choice in the dialog: the items left checked, the user files
// left selected.
void choose(catalogue::RestoreSelection& dialog, const Restore::Choice& choice)
{
    for (std::size_t i = 0; i < catalogue::kItemCount; ++i) {
        if (dialog.enabled[i])
            dialog.values[i] = choice.items.contains(static_cast<int>(i) + 1) ? 1 : 0;
    }
    dialog.userFileSelected.assign(dialog.userFiles.size(), false);
    for (std::size_t j = 0; j < dialog.userFiles.size(); ++j) {
        for (const int file : choice.userFiles) {
            if (keyOf(dialog.userFiles[j]) == keyOf(kUserFiles[static_cast<std::size_t>(file)].dosPath))
                dialog.userFileSelected[j] = true;
        }
    }
}

using Attempt = RestoreAttempt;

// The answers of the user to the boxes of a restore, in the order they come.
void scriptRestoreAnswers(AnsweringBoxes& boxes, const Restore::Choice& choice, const SlotModel& slot)
{
    boxes.reset();
    if (slot.manifestGone)
        boxes.setNextAnswer(choice.goOnWithoutManifest ? MessageAnswer::Yes : MessageAnswer::No);
    switch (choice.answers) {
    case Restore::Answers::Yes:
        boxes.setNextAnswer(MessageAnswer::Yes);
        boxes.setNextAnswer(MessageAnswer::Yes);
        break;
    case Restore::Answers::NoToFirst: boxes.setNextAnswer(MessageAnswer::No); break;
    case Restore::Answers::NoToSecond:
        boxes.setNextAnswer(MessageAnswer::Yes);
        boxes.setNextAnswer(MessageAnswer::No);
        break;
    }
}

Attempt attemptRestore(SafeUnderTest& sut, const Restore::Choice& choice, const SlotModel& slot, bool mayExit)
{
    auto& boxes = sut.boxes();
    scriptRestoreAnswers(boxes, choice, slot);

    auto& program = sut.program();
    program.clickRestoreList(choice.slot);
    WaitingDisplay display(sut.services());
    Attempt attempt;
    // Without a manifest the restore starts at once; the dialog shown
    // afterwards is only cancelled.
    bool dialogUsed = slot.manifestGone;
    std::unique_ptr<restore::RestoreProcess> process;
    restore::RestoreHooks hooks;
    hooks.hideDialog = [] {};
    hooks.showRebootWindow = [] {};
    hooks.pause = [](std::chrono::microseconds) {};
    hooks.exitWindows = [&](unsigned, unsigned) {
        attempt.restartRequested = true;
        return true;
    };
    hooks.showDialogModally = [&] {
        if (dialogUsed || attempt.restartRequested)
            return; // Cancel
        dialogUsed = true;
        attempt.dialogProblem = dialogDiffers(program.dataForSetUp().restore, slot);
        choose(program.dataForSetUp().restore, choice);
        process->StartRestore(); // OK
    };
    display.duringWait = [&] {
        if (choice.saveSettingsDuringWait) {
            try {
                program.WriteSettings();
            } catch (const platform::DosError&) {
            }
        }
        if (mayExit && choice.exitDuringWait && display.inner.saveExitEnabled)
            throw ProgramEnded {};
    };
    process = std::make_unique<restore::RestoreProcess>(sut.services(), program, display, hooks);
    try {
        process->RestoreRequest();
    } catch (const ProgramEnded&) {
        attempt.ended = true;
    }
    attempt.boxes = boxes.asked();
    return attempt;
}

// Without a manifest the restore cannot tell where a user file belongs, nor
// whether a favorites archive is this save's or an earlier one's: going on
// is only drawn where that makes no difference (each of the slot's user
// files holds its saved content, and no earlier favorites archive lies
// there).
bool mayGoOnWithoutManifest(const Model& m, const SlotModel& slot)
{
    if (!slot.manifestGone || (!slot.items.contains(kFavorites) && slot.favoritesArchive))
        return false;
    for (const auto& [file, state] : slot.userFiles) {
        const auto it = m.drive.find(keyOf(kUserFiles[static_cast<std::size_t>(file)].hostPath));
        if (it == m.drive.end() || !(it->second == state))
            return false;
    }
    return true;
}

bool expectedBox(const services::MessageBoxRequest& box, bool favoritesLost)
{
    return box.text.starts_with("Are you sure to restore") || box.text.starts_with("Your system will be restarted")
        || box.text.starts_with("File not found !")
        || (favoritesLost && box.text.starts_with("Favorites not restored"));
}

} // namespace

namespace {

using Foreign = Restore::Choice::Foreign;

constexpr const char* kForeignWithRename = "[rename]\r\nNUL=C:\\WINDOWS\\TEMP\\SETUP.TMP\r\n"
                                           "C:\\WINDOWS\\SETUP.DLL=C:\\WINDOWS\\SETUP.NEW\r\n";
constexpr const char* kForeignWithoutRename = "; written by Setup\r\n";
constexpr const char* kSetupLibrary = "new setup library\r\n";

// Another program's WININIT.INI and the files its entries name.
void writeForeignWininit(SafeUnderTest& sut, Foreign kind)
{
    if (kind == Foreign::None)
        return;
    if (kind == Foreign::WithRename) {
        sut.writeFile("WINDOWS/TEMP/SETUP.TMP", "setup's scratch\r\n");
        sut.writeFile("WINDOWS/SETUP.DLL", "old setup library\r\n");
        sut.writeFile("WINDOWS/SETUP.NEW", kSetupLibrary);
    }
    sut.writeFile("WINDOWS/WININIT.INI", kind == Foreign::WithRename ? kForeignWithRename : kForeignWithoutRename);
}

// What the next start has made of them.
void applyForeignWininit(Model& m, Foreign kind)
{
    if (kind != Foreign::WithRename)
        return;
    m.drive.erase("windows/temp/setup.tmp");
    m.drive.erase("windows/setup.new");
    m.drive["windows/setup.dll"] = FileState {kSetupLibrary, 0};
}

const char* foreignName(Foreign kind)
{
    switch (kind) {
    case Foreign::None: return "";
    case Foreign::WithRename: return ", foreign WININIT.INI";
    case Foreign::WithoutRename: return ", foreign WININIT.INI without [rename]";
    }
    return "";
}

// Whether putting the slot back would change a file of the drive.
bool changesTheDrive(const Model& m, const SlotModel& slot)
{
    const auto differs = [&m](const std::string& key, const FileState& saved) {
        const auto now = m.drive.find(key);
        return now == m.drive.end() || !(now->second == saved);
    };
    for (const auto& [number, files] : slot.items) {
        for (const auto& [key, saved] : files) {
            if (differs(key, saved))
                return true;
        }
    }
    for (const auto& [file, saved] : slot.userFiles) {
        if (differs(keyOf(kUserFiles[static_cast<std::size_t>(file)].hostPath), saved))
            return true;
    }
    return false;
}

} // namespace

Restore::Restore(const Model& m, bool changing)
{
    std::vector<int> saved;
    for (int i = 0; i < 5; ++i) {
        if (m.slots[static_cast<std::size_t>(i)].kind == SlotModel::Kind::Saved)
            saved.push_back(i);
    }
    if (changing && *rc::gen::weightedElement<bool>({{1, false}, {4, true}})) {
        std::vector<int> differing;
        for (const int i : saved) {
            if (changesTheDrive(m, m.slots[static_cast<std::size_t>(i)]))
                differing.push_back(i);
        }
        if (!differing.empty())
            saved = std::move(differing);
    }
    choice.slot = !saved.empty() && *rc::gen::weightedElement<bool>({{6, true}, {1, false}})
                    ? *rc::gen::elementOf(saved)
                    : anyIn(0, 5);
    const auto& slot = m.slots[static_cast<std::size_t>(choice.slot)];
    for (const auto& [number, files] : slot.items) {
        if (*rc::gen::weightedElement<bool>({{1, false}, {2, true}}))
            choice.items.insert(number);
    }
    for (const auto& [file, state] : slot.userFiles) {
        if (*rc::gen::weightedElement<bool>({{1, false}, {2, true}}))
            choice.userFiles.insert(file);
    }
    choice.answers
        = *rc::gen::weightedElement<Answers>({{8, Answers::Yes}, {1, Answers::NoToFirst}, {1, Answers::NoToSecond}});
    choice.goOnWithoutManifest = slot.manifestGone && *rc::gen::arbitrary<bool>() && mayGoOnWithoutManifest(m, slot);
    choice.saveSettingsDuringWait = *rc::gen::weightedElement<bool>({{3, false}, {1, true}});
    choice.exitDuringWait = *rc::gen::weightedElement<bool>({{5, false}, {1, true}});
    if (!choice.exitDuringWait)
        choice.foreignWininit = *rc::gen::weightedElement<Foreign>(
            {{6, Foreign::None}, {1, Foreign::WithRename}, {1, Foreign::WithoutRename}});
    checkPreconditions(m);
}

Restore::Restore(Choice c)
    : choice(std::move(c))
{
}

void Restore::checkPreconditions(const Model& m) const
{
    RC_PRE(choice.slot >= 0 && choice.slot < 5);
    const auto& slot = m.slots[static_cast<std::size_t>(choice.slot)];
    for (const int number : choice.items)
        RC_PRE(slot.items.contains(number));
    for (const int file : choice.userFiles)
        RC_PRE(slot.userFiles.contains(file));
    RC_PRE(!choice.goOnWithoutManifest || mayGoOnWithoutManifest(m, slot));
    // A program ended half-way is checked against the drive as it was.
    RC_PRE(choice.foreignWininit == Foreign::None || !choice.exitDuringWait);
}

bool Restore::restarts(const Model& m) const
{
    const auto& slot = m.slots[static_cast<std::size_t>(choice.slot)];
    return slot.kind == SlotModel::Kind::Saved && (!slot.manifestGone || choice.goOnWithoutManifest)
        && choice.answers == Answers::Yes && !slot.archiveDamaged && !slot.empty();
}

void Restore::apply(Model& m) const
{
    applyForeignWininit(m, choice.foreignWininit);
    if (!restarts(m))
        return;
    const auto& slot = m.slots[static_cast<std::size_t>(choice.slot)];
    // What the restore replaces becomes the undo point.
    const DriveFiles replaced = m.drive;
    UndoPoint point;
    const auto put = [&](const std::string& key, const FileState& state) {
        if (!point.contains(key)) {
            const auto was = replaced.find(key);
            point[key] = was == replaced.end() ? std::nullopt : std::optional<FileState>(was->second);
        }
        m.drive[key] = state;
    };
    // A restore without its manifest puts back all the archive holds.
    for (const auto& [number, files] : slot.items) {
        if (!slot.manifestGone && !choice.items.contains(number))
            continue;
        if (number == kFavorites && slot.favoritesDamaged)
            continue;
        for (const auto& [key, state] : files)
            put(key, state);
    }
    for (const auto& [file, state] : slot.userFiles) {
        if (slot.manifestGone || choice.userFiles.contains(file))
            put(keyOf(kUserFiles[static_cast<std::size_t>(file)].hostPath), state);
    }
    m.undoPoint = std::move(point);
}

void Restore::run(const Model& m, SafeUnderTest& sut) const
{
    const Model next = nextState(m);
    const auto& slot = m.slots[static_cast<std::size_t>(choice.slot)];
    std::vector<std::string> problems;
    writeForeignWininit(sut, choice.foreignWininit);

    Attempt attempt = start(sut, slot, true);
    if (attempt.ended) {
        // The program ended in the middle of the restore: what it did must
        // not be half done, neither now nor after the next start.
        for (const auto& left : sut.handOffLeft())
            problems.push_back("after the program ended during the restore, left behind: " + left);
        for (const auto& diff : driveDifferences(sut.drive(), m.drive))
            problems.push_back("after the program ended during the restore: " + diff);
        for (const auto& problem : sut.nextStart())
            problems.push_back("at the next start: " + problem);
        for (const auto& diff : driveDifferences(sut.drive(), m.drive))
            problems.push_back("after the program ended during the restore and the next start: " + diff);
        failOn(problems, attempt.boxes);
        // The user starts it again and restores as before.
        sut.startProgram();
        takeUpUserChoices(m, sut);
        attempt = start(sut, slot, false);
    }
    if (!attempt.dialogProblem.empty())
        problems.push_back(attempt.dialogProblem);

    const bool expected = restarts(m);
    if (attempt.restartRequested) {
        // Windows closes the main window, which writes the settings, and
        // starts again.
        try {
            sut.program().WriteSettings();
        } catch (const platform::DosError&) {
        }
        for (const auto& problem : sut.nextStart())
            problems.push_back("at the next start: " + problem);
        if (sut.stagingFolderExists())
            problems.push_back("the staging folder stayed after the next start");
        sut.startProgram();
        const auto& state = sut.program().dataForSetUp();
        // A listed file that is gone is dropped from the settings file.
        std::set<std::string> listed;
        for (const int file : m.listed) {
            if (next.drive.contains(keyOf(kUserFiles[static_cast<std::size_t>(file)].hostPath)))
                listed.insert(keyOf(kUserFiles[static_cast<std::size_t>(file)].dosPath));
        }
        if (listedKeys(state.userFiles.entries()) != listed || state.saveItems != m.saveItems)
            problems.push_back("after the restart the program's user files or item check boxes are not the user's");
        takeUpUserChoices(m, sut);
    }
    if (attempt.restartRequested != expected)
        problems.push_back(expected ? "the restore did not ask for the restart" : "the restore asked for a restart");
    // The machine starts again for other reasons too: what another program
    // left in WININIT.INI is carried out then.
    if (!attempt.restartRequested && choice.foreignWininit != Foreign::None) {
        for (const auto& problem : sut.nextStart())
            problems.push_back("at the next start: " + problem);
    }
    // The first question names the configuration as it was saved.
    if (!slot.manifestGone && slot.kind == SlotModel::Kind::Saved && !attempt.boxes.empty()
        && attempt.boxes.front().text.starts_with("Are you sure to restore")
        && attempt.boxes.front().text
               != "Are you sure to restore the \rfollowing configuration ? \r" + slot.description)
        problems.push_back("the restore asks about another configuration than \"" + slot.description + "\"");
    if (expected) {
        const bool favoritesLost = slot.favoritesDamaged && (choice.items.contains(kFavorites) || slot.manifestGone);
        for (const auto& box : attempt.boxes) {
            if (!expectedBox(box, favoritesLost))
                problems.push_back("the restore showed an unexpected box");
        }
    }
    for (const auto& diff : driveDifferences(sut.drive(), next.drive))
        problems.push_back(diff);
    for (const auto& left : sut.handOffLeft())
        problems.push_back("left behind: " + left);
    failOn(problems, attempt.boxes);
}

RestoreAttempt Restore::start(SafeUnderTest& sut, const SlotModel& slot, bool mayExit) const
{
    return attemptRestore(sut, choice, slot, mayExit);
}

void Restore::show(std::ostream& os) const
{
    os << "Restore {slot " << choice.slot << ", items " << shownItems(choice.items) << ", userFiles "
       << shownItems(choice.userFiles) << ", "
       << (choice.answers == Answers::Yes         ? "Yes"
           : choice.answers == Answers::NoToFirst ? "NoToFirst"
                                                  : "NoToSecond");
    if (choice.goOnWithoutManifest)
        os << ", goOnWithoutManifest";
    if (choice.saveSettingsDuringWait)
        os << ", saveSettingsDuringWait";
    if (choice.exitDuringWait)
        os << ", exitDuringWait";
    os << foreignName(choice.foreignWininit) << "}";
}

// --------------------------------------------------------------- SaveAtWindow

namespace {

constexpr std::array<FocusMove, 3> kMoves = {FocusMove::TabKey, FocusMove::CtrlTab, FocusMove::TabClick};

rc::Gen<FocusMove> anyMove() { return rc::gen::elementOf(kMoves); }

void failOnProblem(const std::optional<std::string>& problem)
{
    if (problem)
        failOn({*problem});
}

} // namespace

SaveAtWindow::SaveAtWindow(const Model& m)
    : Save(m)
    , move(*anyMove())
    , throughTab(*rc::gen::element(testing::kRestoreTab, testing::kToolsTab))
{
}

SaveAtWindow::SaveAtWindow(int s, std::string d, FocusMove mv, int through, bool stop)
    : Save(s, std::move(d), stop)
    , move(mv)
    , throughTab(through)
{
}

void SaveAtWindow::run(const Model& m, SafeUnderTest& sut) const
{
    prepareAnswers(m, sut);
    int terminated = 0;
    {
        WindowAtHand at(sut);
        auto& window = at.window();
        testing::clickTab(window, testing::kSaveTab);
        QTest::mouseClick(window.saveTab()->configurationOptions[static_cast<std::size_t>(slot)], Qt::LeftButton);
        QLineEdit* text = window.saveTab()->descriptionEdit;
        QTest::mouseClick(text, Qt::LeftButton);
        text->selectAll();
        QTest::keyClicks(text, QString::fromStdString(description));
        failOnProblem(testing::focusSlotList(window, throughTab, move));
        failOnProblem(testing::goToTab(window, testing::kSaveTab, move));
        QTest::mouseClick(window.saveTab()->saveButton, Qt::LeftButton);
        terminated = at.terminated();
    }
    checkOutcome(m, sut, terminated);
}

void SaveAtWindow::show(std::ostream& os) const
{
    os << "SaveAtWindow {" << slot << ", \"" << description << "\", " << testing::nameOf(move) << " through tab "
       << throughTab << (stopAtPrompt ? ", stopAtPrompt" : "") << "}";
}

// ------------------------------------------------------------ RestoreAtWindow

namespace {

// The choice made in the dialog as a person makes it: None, a click on each
// user file to bring back, a click on each item box to change.
void chooseByClicks(restore::RestoreDialog& dialog, const Restore::Choice& choice)
{
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("List1"));
    for (int row = 0; row < list->count(); ++row) {
        const std::string entry = keyOf(list->item(row)->text().toStdString());
        for (const int file : choice.userFiles) {
            if (entry == keyOf(kUserFiles[static_cast<std::size_t>(file)].dosPath))
                testing::clickLine(list, row);
        }
    }
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        for (const auto& item : catalogue::itemTable()) {
            if (box->text().toStdString() != item.caption || !box->isEnabled())
                continue;
            if (box->isChecked() != choice.items.contains(item.number))
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        }
    }
}

} // namespace

RestoreAtWindow::RestoreAtWindow(const Model& m)
    : Restore(m)
    , move(*anyMove())
{
    // Nothing else is done while it runs.
    choice.saveSettingsDuringWait = false;
    choice.exitDuringWait = false;
}

RestoreAtWindow::RestoreAtWindow(Choice c, FocusMove mv)
    : Restore(std::move(c))
    , move(mv)
{
}

RestoreAttempt RestoreAtWindow::start(SafeUnderTest& sut, const SlotModel& slot, bool) const
{
    RestoreAttempt attempt;
    scriptRestoreAnswers(sut.boxes(), choice, slot);
    {
        WindowAtHand at(sut);
        auto& window = at.window();
        testing::clickTab(window, testing::kRestoreTab);
        testing::clickLine(window.restoreTab()->restoreSlotList, choice.slot);
        // Another configuration chosen on the Save tab, the focus through
        // the Tools tab's list: neither is the Restore tab's choice.
        failOnProblem(testing::goToTab(window, testing::kSaveTab, move));
        QTest::mouseClick(window.saveTab()->configurationOptions[static_cast<std::size_t>((choice.slot + 1) % 5)],
                          Qt::LeftButton);
        failOnProblem(testing::focusSlotList(window, testing::kToolsTab, move));
        failOnProblem(testing::goToTab(window, testing::kRestoreTab, move));

        // Without a manifest the restore starts at once; the dialog shown
        // afterwards is only cancelled, as is one shown again after a No.
        bool dialogUsed = slot.manifestGone;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            restore::RestoreDialog* dialog = window.restoreDialog();
            if (!dialog->isVisible())
                return;
            if (dialogUsed) {
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
                return;
            }
            dialogUsed = true;
            attempt.dialogProblem = dialogDiffers(sut.program().dataForSetUp().restore, slot);
            chooseByClicks(*dialog, choice);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        });
        poll.start(5);
        QTest::mouseClick(window.restoreTab()->restoreButton, Qt::LeftButton);
        poll.stop();
        attempt.restartRequested = at.restartsAsked() > 0;
        attempt.ended = at.terminated() > 0;
    }
    attempt.boxes = sut.boxes().asked();
    if (attempt.ended)
        failOn({"the program ended during a restore at the window"}, attempt.boxes);
    return attempt;
}

void RestoreAtWindow::show(std::ostream& os) const
{
    os << "RestoreAtWindow {" << testing::nameOf(move) << ", ";
    Restore::show(os);
    os << "}";
}

// ------------------------------------------------------------- DeleteAtWindow

DeleteAtWindow::DeleteAtWindow(const Model& m)
    : move(*anyMove())
{
    std::vector<int> saved;
    for (int i = 0; i < 5; ++i) {
        if (m.slots[static_cast<std::size_t>(i)].kind == SlotModel::Kind::Saved)
            saved.push_back(i);
    }
    RC_PRE(!saved.empty());
    slot = *rc::gen::elementOf(saved);
}

DeleteAtWindow::DeleteAtWindow(int s, FocusMove mv)
    : slot(s)
    , move(mv)
{
}

void DeleteAtWindow::checkPreconditions(const Model& m) const
{
    RC_PRE(slot >= 0 && slot < 5);
    RC_PRE(m.slots[static_cast<std::size_t>(slot)].kind == SlotModel::Kind::Saved);
}

void DeleteAtWindow::apply(Model& m) const
{
    auto& s = m.slots[static_cast<std::size_t>(slot)];
    SlotModel freed;
    freed.favoritesArchive = s.favoritesArchive;
    s = std::move(freed);
}

void DeleteAtWindow::run(const Model& m, SafeUnderTest& sut) const
{
    auto& boxes = sut.boxes();
    boxes.reset();
    boxes.setNextAnswer(MessageAnswer::Yes);
    std::vector<std::string> problems;
    {
        WindowAtHand at(sut);
        auto& window = at.window();
        QListWidget* lines = window.toolsTab()->deleteSlotList;
        testing::clickTab(window, testing::kToolsTab);
        testing::clickLine(lines, slot);
        failOnProblem(testing::focusSlotList(window, testing::kRestoreTab, move));
        failOnProblem(testing::goToTab(window, testing::kToolsTab, move));
        if (!window.toolsTab()->deleteButton->isEnabled())
            problems.push_back("Delete is not enabled for the highlighted line of slot " + std::to_string(slot + 1));
        QTest::mouseClick(window.toolsTab()->deleteButton, Qt::LeftButton);
    }
    const auto& description = m.slots[static_cast<std::size_t>(slot)].description;
    if (boxes.asked().size() != 1 || boxes.asked().front().text != "Are you shure to delete\r" + description)
        problems.push_back("Delete did not ask once about slot " + std::to_string(slot + 1) + " \"" + description
                           + "\"");
    for (int other = 0; other < 5; ++other) {
        const bool saved = nextState(m).slots[static_cast<std::size_t>(other)].kind == SlotModel::Kind::Saved;
        const bool manifest = programFile(sut, slotFile(other, ".ini")).has_value();
        if (saved != manifest && !m.slots[static_cast<std::size_t>(other)].manifestGone)
            problems.push_back("after the delete, " + slotFile(other, ".ini") + (manifest ? " is there" : " is gone"));
    }
    if (programFile(sut, slotFile(slot, ".vtz")))
        problems.push_back("after the delete, " + slotFile(slot, ".vtz") + " is there");
    if (m.slots[static_cast<std::size_t>(slot)].favoritesArchive && !programFile(sut, slotFile(slot, "f.vtz")))
        problems.push_back("the delete took " + slotFile(slot, "f.vtz"));
    failOn(problems, boxes.asked());
    expectSteady(nextState(m), sut);
}

void DeleteAtWindow::show(std::ostream& os) const
{
    os << "DeleteAtWindow {" << slot << ", " << testing::nameOf(move) << "}";
}

// ------------------------------------------------------------- RemoveManifest

RemoveManifest::RemoveManifest(const Model& m)
    : slot(anyIn(0, 5))
{
    checkPreconditions(m);
}

RemoveManifest::RemoveManifest(int s)
    : slot(s)
{
}

void RemoveManifest::checkPreconditions(const Model& m) const
{
    RC_PRE(slot >= 0 && slot < 5);
    const auto& s = m.slots[static_cast<std::size_t>(slot)];
    RC_PRE(s.kind == SlotModel::Kind::Saved && !s.manifestGone);
}

void RemoveManifest::apply(Model& m) const { m.slots[static_cast<std::size_t>(slot)].manifestGone = true; }

void RemoveManifest::run(const Model& m, SafeUnderTest& sut) const
{
    const auto manifest = programFile(sut, slotFile(slot, ".ini"));
    if (!manifest)
        RC_FAIL("the manifest " + slotFile(slot, ".ini") + " of a saved slot is missing");
    fs::remove(*manifest);
    expectSteady(nextState(m), sut);
}

void RemoveManifest::show(std::ostream& os) const { os << "RemoveManifest {" << slot << "}"; }

// -------------------------------------------------------------- DamageArchive

DamageArchive::DamageArchive(const Model& m)
    : slot(anyIn(0, 5))
    , favorites(*rc::gen::arbitrary<bool>())
{
    checkPreconditions(m);
}

DamageArchive::DamageArchive(int s, bool f)
    : slot(s)
    , favorites(f)
{
}

void DamageArchive::checkPreconditions(const Model& m) const
{
    RC_PRE(slot >= 0 && slot < 5);
    const auto& s = m.slots[static_cast<std::size_t>(slot)];
    RC_PRE(s.kind == SlotModel::Kind::Saved);
    if (favorites)
        RC_PRE(s.items.contains(kFavorites) && !s.favoritesDamaged);
    else
        RC_PRE(s.holdsFiles() && !s.archiveDamaged);
}

void DamageArchive::apply(Model& m) const
{
    auto& s = m.slots[static_cast<std::size_t>(slot)];
    (favorites ? s.favoritesDamaged : s.archiveDamaged) = true;
}

void DamageArchive::run(const Model& m, SafeUnderTest& sut) const
{
    const std::string name = slotFile(slot, favorites ? "f.vtz" : ".vtz");
    const auto archive = programFile(sut, name);
    if (!archive)
        RC_FAIL("the archive " + name + " of a saved slot is missing");
    fs::resize_file(*archive, fs::file_size(*archive) / 2);
    expectSteady(nextState(m), sut);
}

void DamageArchive::show(std::ostream& os) const
{
    os << "DamageArchive {" << slot << (favorites ? ", favorites" : "") << "}";
}

// ------------------------------------------------------------ crashed runs

std::string Cut::crashAt() const
{
    if (step == kAtEnd)
        return program + ":end:powercut";
    return program + ":" + std::to_string(step) + (from.empty() ? "" : "@" + from) + (powerCut ? ":powercut" : "");
}

std::ostream& operator<<(std::ostream& os, const Cut& cut)
{
    if (cut.step == Cut::kAtEnd)
        return os << "power cut after " << cut.program << " ended";
    os << (cut.powerCut ? "power cut before " : "kill before ") << cut.program << " step " << cut.step;
    if (!cut.from.empty())
        os << " from " << cut.from;
    return os;
}

namespace {

// The names --only takes, by item number - 1.
constexpr std::array<const char*, 13> kItemNames
    = {"autoexec.bat", "config.sys", "control.ini", "msdos.sys", "protocol.ini", "system.dat", "system.ini",
       "user.dat",     "win.ini",    "bookmarks",   "favorites", "autoexec.dos", "config.dos"};

// A cut in one of two programs, by their weights; `steps` is about how many
// changes a run of each makes (a cut past the last is no cut): a save's
// vantrel some 120, a restore's some 50, unzip.exe about 50 for the whole
// configuration, zip.exe 6, Wininit.exe 10 and kestrun 4.
Cut anyCut(std::size_t firstWeight, const char* first, int firstSteps, std::size_t secondWeight, const char* second,
           int secondSteps)
{
    const bool isFirst = *rc::gen::weightedElement<bool>({{firstWeight, true}, {secondWeight, false}});
    const int steps = isFirst ? firstSteps : secondSteps;
    // What a program leaves unflushed is lost to a power cut after it has
    // ended as well, however well it went: for a program the machine runs
    // on its own, since the archivers' callers go on after them.
    const std::string program = isFirst ? first : second;
    const bool ownRun = program == "vantrel" || program == "Wininit.exe" || program == "kestrun";
    if (ownRun && *rc::gen::weightedElement<bool>({{5, false}, {1, true}}))
        return Cut {program, Cut::kAtEnd, true, {}};
    return Cut {isFirst ? first : second, anyIn(1, steps + 1), *rc::gen::arbitrary<bool>(), {}};
}

// What a run cut short must not leave once the next start is done: work
// files, kept old files, records, the fault layer's folders.
std::vector<std::string> leftOver(SafeUnderTest& sut)
{
    std::vector<std::string> problems;
    for (const auto& left : testing::scratchLeftBelow(sut.fixture().machine().driveC()))
        problems.push_back("left behind: " + left);
    if (sut.stagingFolderExists())
        problems.push_back("the staging folder stayed");
    return problems;
}

bool told(const std::vector<std::string>& texts, std::string_view what)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(what) != std::string::npos; });
}

// A slot's files as they lie, to tell whether a save left it as it was.
std::map<std::string, std::optional<std::string>> slotFiles(SafeUnderTest& sut, int slot)
{
    std::map<std::string, std::optional<std::string>> files;
    for (const char* suffix : {".ini", ".vtz", "f.vtz"}) {
        const auto file = programFile(sut, slotFile(slot, suffix));
        files[suffix] = file ? std::optional<std::string>(testing::readBytes(*file)) : std::nullopt;
    }
    const auto settings = programFile(sut, "vantrel.ini");
    if (settings) {
        // The slot's description; the date beside it is the day's.
        std::istringstream lines(testing::readBytes(*settings));
        std::string line;
        for (int i = 0; i <= slot * 3 && std::getline(lines, line);)
            ++i;
        files["description"] = line;
    }
    return files;
}

} // namespace

namespace {

// The slot of a cut save: most often one that holds a configuration, which
// a save that changes its files in the wrong order loses.
int slotToCut(const Model& m)
{
    std::vector<int> saved;
    for (int i = 0; i < 5; ++i) {
        if (m.slots[static_cast<std::size_t>(i)].kind == SlotModel::Kind::Saved)
            saved.push_back(i);
    }
    if (!saved.empty() && *rc::gen::weightedElement<bool>({{1, false}, {3, true}}))
        return *rc::gen::elementOf(saved);
    return anyIn(0, 5);
}

// The names a save publishes for slot `slot`, as the fault point takes
// them: the count starts at the first change of any of them.
std::string publishedNames(int slot)
{
    return slotFile(slot, ".vtz") + "|" + slotFile(slot, "f.vtz") + "|" + slotFile(slot, ".ini") + "|vantrel.ini";
}

// A cut of a save's own run. Over the whole run a cut seldom lands in the
// few steps between the first change of a published file of the slot and
// the record of the commit being on disk, where a save that goes about it
// in the wrong order leaves the slot half old, half new; so most cuts count
// from that first change, over the commit's next few steps, more often a
// kill, which keeps what was done, than a power cut. The others count from
// the new settings file, the last file written before the record, or from
// the start.
Cut anyCutOfSave(int slot)
{
    switch (*rc::gen::weightedElement<int>({{1, 0}, {1, 1}, {6, 2}})) {
    case 0: return anyCut(1, "vantrel", 120, 0, "vantrel", 120);
    case 1: {
        Cut cut = anyCut(1, "vantrel", 34, 0, "vantrel", 34);
        cut.from = ".vantrel.new";
        return cut;
    }
    default: break;
    }
    return Cut {"vantrel", anyIn(1, 9), *rc::gen::weightedElement<bool>({{2, false}, {1, true}}), publishedNames(slot)};
}

} // namespace

CrashedSave::CrashedSave(const Model& m)
    : Save(slotToCut(m), "Cfg" + std::to_string(anyIn(1, 1000)))
    , cut(*rc::gen::weightedElement<bool>({{6, true}, {1, false}}) ? anyCutOfSave(slot)
                                                                   : anyCut(1, "zip.exe", 8, 0, "zip.exe", 8))
{
    checkPreconditions(m);
}

CrashedSave::CrashedSave(int s, std::string d, Cut c)
    : Save(s, std::move(d))
    , cut(std::move(c))
{
}

void CrashedSave::checkPreconditions(const Model& m) const
{
    Save::checkPreconditions(m);
    RC_PRE(!stopAtPrompt);
}

void CrashedSave::run(const Model& m, SafeUnderTest& sut) const
{
    prepareAnswers(m, sut);
    // The command line saves what the settings file selects.
    try {
        sut.program().WriteSettings();
    } catch (const platform::DosError& e) {
        RC_FAIL(std::string("the settings file cannot be written: ") + e.what());
    }
    const auto before = slotFiles(sut, slot);
    const std::vector<std::string> arguments {"save", std::to_string(slot + 1), description, "--yes"};
    const auto ran = sut.vantrel(arguments, cut.crashAt());
    // Every save goes on for more than nine steps after its first change of
    // a published file: a cut aimed there that never came means the names it
    // counts from are no longer the program's.
    if (cut.from == publishedNames(slot) && ran.exitCode != 128 + SIGKILL)
        RC_FAIL("the cut aimed at the commit never came; the run said: " + ran.output);
    sut.startProgram();
    takeUpUserChoices(m, sut);

    std::vector<std::string> problems = leftOver(sut);
    for (const auto& diff : driveDifferences(sut.drive(), m.drive))
        problems.push_back("a save changed the drive: " + diff);
    const bool old = slotFiles(sut, slot) == before;
    const auto notNew = savedSlotLoads(sut, slot, nextState(m).slots[static_cast<std::size_t>(slot)]);
    if (!old && !notNew.empty()) {
        problems.push_back("the slot is neither the earlier configuration nor the new one:");
        problems.insert(problems.end(), notNew.begin(), notNew.end());
    }
    if (ran.exitCode == 0 && !notNew.empty()) {
        problems.push_back("the save said the slot was saved, and it is not the new configuration:");
        problems.insert(problems.end(), notNew.begin(), notNew.end());
    }
    if (told(sut.recovered(), "The save has been finished") && old)
        problems.push_back("the user is told the save was finished, and the slot is the earlier one");
    if (told(sut.recovered(), "holds what it held before") && !old)
        problems.push_back("the user is told the slot holds what it held, and it is the new one");
    if (!problems.empty())
        problems.push_back("the cut-short run said: " + ran.output);
    failOn(problems);
    if (old) {
        // The user saves again.
        Save::run(m, sut);
        return;
    }
    expectSteady(nextState(m), sut);
}

void CrashedSave::show(std::ostream& os) const
{
    os << "CrashedSave {" << slot << ", \"" << description << "\", " << cut << "}";
}

namespace {

std::string joinedList(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return "none";
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : ",") + part;
    return text;
}

bool restoreCanBeCut(const Model& m, const Restore& restore)
{
    const auto& slot = m.slots[static_cast<std::size_t>(restore.choice.slot)];
    return restore.restarts(m) && !slot.manifestGone && !restore.choice.exitDuringWait
        && !restore.choice.saveSettingsDuringWait;
}

// After the next start of Vantrel and of the machine: the drive as before
// the restore or as after it, and nothing left. Whether it is as before.
bool checkBeforeOrAfter(const Model& before, const Model& after, SafeUnderTest& sut, std::vector<std::string>& problems)
{
    const auto now = sut.drive();
    const auto fromBefore = driveDifferences(now, before.drive);
    const auto fromAfter = driveDifferences(now, after.drive);
    if (!fromBefore.empty() && !fromAfter.empty()) {
        problems.push_back("the drive is neither as before the restore nor as after it; against after:");
        problems.insert(problems.end(), fromAfter.begin(), fromAfter.end());
    }
    for (const auto& left : sut.handOffLeft())
        problems.push_back("left behind: " + left);
    for (const auto& left : leftOver(sut))
        problems.push_back(left);
    return fromBefore.empty() && !fromAfter.empty();
}

// The record of a restore that unpacked favorites in place, written again.
constexpr const char* kRecordsSecondWriting = ".Record.ini*2";

// Where a cut restore is cut. Its last steps hand it over and say it is
// done; a fault in what it flushed before shows only when the power goes
// after that, so a part lose the power once the restore has ended. Over its
// whole run a cut seldom lands where it puts the first files in place,
// where a record not yet written or not flushed tells nothing of them: a
// part count from the first change of a file it places itself (`placed`,
// as the fault point takes them). A restore of the favorites unpacks them
// in their place while its record still says nothing is placed, then
// writes the record again: a cut before that is undone, and must take away
// a favorite the restore made where there was none, so a part of those
// that make one count from the record's second writing, over its few steps.
Cut anyCutOfRestore(bool newFavorite, const std::string& placed)
{
    switch (*rc::gen::weightedElement<int>({{3, 0}, {3, 1}, {2, 2}, {newFavorite ? 3u : 0u, 3}})) {
    case 0: return Cut {"vantrel", Cut::kAtEnd, true, {}};
    case 1: return anyCut(6, "vantrel", 55, 1, "unzip.exe", 55);
    case 2: return Cut {"vantrel", anyIn(1, 13), *rc::gen::arbitrary<bool>(), placed};
    default: break;
    }
    return Cut {"vantrel", anyIn(1, 5), *rc::gen::arbitrary<bool>(), kRecordsSecondWriting};
}

// The names of the files the restore may put in place itself, as the
// fault point sees them: the last part of their paths.
std::string placedNames(const Restore::Choice& choice)
{
    std::string names;
    const auto add = [&](std::string_view path) {
        names += (names.empty() ? "" : "|") + std::string(path.substr(path.rfind('/') + 1));
    };
    for (const int number : choice.items) {
        if (number != kFavorites)
            add(kItemFiles[static_cast<std::size_t>(number - 1)]);
    }
    for (const int file : choice.userFiles)
        add(kUserFiles[static_cast<std::size_t>(file)].hostPath);
    return names;
}

// Another program's WININIT.INI lines are what a cut hand-off or a cut
// Wininit most easily loses: the cut runs meet them more often than a
// restore does.
void moreOftenForeignWininit(Restore::Choice& choice)
{
    if (choice.foreignWininit == Foreign::None && *rc::gen::weightedElement<bool>({{3, false}, {1, true}}))
        choice.foreignWininit = *rc::gen::element(Foreign::WithRename, Foreign::WithoutRename);
}

// Whether the restore puts favorites back.
bool restoresFavorites(const Model& m, const Restore::Choice& choice)
{
    const auto& slot = m.slots[static_cast<std::size_t>(choice.slot)];
    return choice.items.contains(kFavorites) && slot.items.contains(kFavorites) && !slot.favoritesDamaged;
}

// The favorites the restore puts back that are on the drive (`there`) or
// not.
std::vector<std::string> favoritesRestored(const Model& m, const Restore::Choice& choice, bool there)
{
    std::vector<std::string> files;
    if (!restoresFavorites(m, choice))
        return files;
    const DriveFiles& saved = m.slots[static_cast<std::size_t>(choice.slot)].items.at(kFavorites);
    for (const char* favorite : kFavoriteFiles) {
        if (saved.contains(keyOf(favorite)) && m.drive.contains(keyOf(favorite)) == there)
            files.emplace_back(favorite);
    }
    return files;
}

// The user files the restore puts back that are on the drive.
std::vector<std::string> userFilesRestored(const Model& m, const Restore::Choice& choice)
{
    std::vector<std::string> files;
    for (const int file : choice.userFiles) {
        const char* path = kUserFiles[static_cast<std::size_t>(file)].hostPath;
        if (m.drive.contains(keyOf(path)))
            files.emplace_back(path);
    }
    return files;
}

} // namespace

// A cut restore that changes nothing shows nothing of the cut: it takes a
// slot that differs from the drive when there is one.
CrashedRestore::CrashedRestore(const Model& m)
    : Restore(m, true)
{
    choice.answers = Answers::Yes;
    choice.goOnWithoutManifest = false;
    choice.saveSettingsDuringWait = false;
    choice.exitDuringWait = false;
    moreOftenForeignWininit(choice);
    // Most restores of the favorites make one that the user deleted, now
    // or before; the favorites are chosen more often than by Restore.
    const auto& saved = m.slots[static_cast<std::size_t>(choice.slot)].items;
    if (saved.contains(kFavorites) && *rc::gen::arbitrary<bool>())
        choice.items.insert(kFavorites);
    const auto favorites = favoritesRestored(m, choice, true);
    const auto userFiles = userFilesRestored(m, choice);
    bool newFavorite = !favoritesRestored(m, choice, false).empty();
    if (!newFavorite && !favorites.empty() && *rc::gen::weightedElement<bool>({{1, false}, {3, true}})) {
        deletedFirst = *rc::gen::elementOf(favorites);
        newFavorite = true;
    } else if (!userFiles.empty() && *rc::gen::weightedElement<bool>({{2, false}, {1, true}})) {
        deletedFirst = *rc::gen::elementOf(userFiles);
    }
    cut = anyCutOfRestore(newFavorite, placedNames(choice));
    checkPreconditions(m);
}

CrashedRestore::CrashedRestore(Choice c, Cut k, std::string d)
    : Restore(std::move(c))
    , cut(std::move(k))
    , deletedFirst(std::move(d))
{
}

void CrashedRestore::checkPreconditions(const Model& m) const
{
    Restore::checkPreconditions(m);
    RC_PRE(restoreCanBeCut(m, *this));
    RC_PRE(deletedFirst.empty() || m.drive.contains(keyOf(deletedFirst)));
    // A cut restore that would change no file leaves no trace of whether it
    // happened, and so no telling whether it left an undo point.
    Model before = m;
    if (!deletedFirst.empty())
        before.drive.erase(keyOf(deletedFirst));
    Model after = before;
    applyForeignWininit(before, choice.foreignWininit);
    Restore::apply(after);
    RC_PRE(after.drive != before.drive);
}

void CrashedRestore::apply(Model& m) const
{
    if (!deletedFirst.empty())
        m.drive.erase(keyOf(deletedFirst));
    Restore::apply(m);
}

void CrashedRestore::run(const Model& m, SafeUnderTest& sut) const
{
    const Model next = nextState(m);
    Model before = m;
    if (!deletedFirst.empty()) {
        sut.deleteFile(deletedFirst);
        before.drive.erase(keyOf(deletedFirst));
    }
    applyForeignWininit(before, choice.foreignWininit);
    const auto& slot = m.slots[static_cast<std::size_t>(choice.slot)];
    writeForeignWininit(sut, choice.foreignWininit);

    std::vector<std::string> items;
    for (const int number : choice.items)
        items.emplace_back(kItemNames[static_cast<std::size_t>(number - 1)]);
    std::vector<std::string> files;
    for (const int file : choice.userFiles)
        files.emplace_back(kUserFiles[static_cast<std::size_t>(file)].dosPath);
    const std::vector<std::string> arguments {"restore",         std::to_string(choice.slot + 1),
                                              "--yes",           "--only",
                                              joinedList(items), "--user-files",
                                              joinedList(files), "--no-restart"};
    const auto ran = sut.vantrel(arguments, cut.crashAt());
    // A restore of favorites writes its record twice and goes on for more
    // than five steps after that: a cut aimed there that never came means
    // the name it counts from is no longer the program's.
    if (cut.from == kRecordsSecondWriting && ran.exitCode != 128 + SIGKILL)
        RC_FAIL("the cut aimed at the record's second writing never came; the run said: " + ran.output);
    std::vector<std::string> problems;
    // The questions come before any file changes, and name the
    // configuration as it was saved.
    if (ran.output.find("following configuration ?\n  " + slot.description + "\n") == std::string::npos)
        problems.push_back("the restore did not ask about \"" + slot.description + "\"");

    // The next start of Vantrel, then of the machine.
    sut.startProgram();
    takeUpUserChoices(m, sut);
    for (const auto& problem : sut.nextStart())
        problems.push_back("at the next start: " + problem);
    const bool asBefore = checkBeforeOrAfter(before, next, sut, problems);
    if (told(sut.recovered(), "The restore has been undone") && !asBefore)
        problems.push_back("the user is told the restore was undone, and the files are as after it");
    if (told(sut.recovered(), "The restore has been finished") && asBefore)
        problems.push_back("the user is told the restore was finished, and the files are as before it");
    if (ran.exitCode == 0 && asBefore)
        problems.push_back("the restore said the configuration was put back, and the files are as before it");
    if (!problems.empty())
        problems.push_back("the cut-short run said: " + ran.output);
    failOn(problems);
    if (!asBefore) {
        expectSteady(next, sut);
        return;
    }
    // The user restores again, and the machine restarts.
    Attempt attempt = start(sut, slot, false);
    if (!attempt.restartRequested)
        problems.push_back("the restore again did not ask for the restart");
    try {
        sut.program().WriteSettings();
    } catch (const platform::DosError&) {
    }
    for (const auto& problem : sut.nextStart())
        problems.push_back("at the next start: " + problem);
    sut.startProgram();
    takeUpUserChoices(m, sut);
    failOn(problems, attempt.boxes);
    expectSteady(next, sut);
}

void CrashedRestore::show(std::ostream& os) const
{
    os << "CrashedRestore {" << cut << ", ";
    if (!deletedFirst.empty())
        os << "deletedFirst \"" << deletedFirst << "\", ";
    Restore::show(os);
    os << "}";
}

CrashedNextStart::CrashedNextStart(const Model& m)
    : Restore(m)
    , cut(anyCut(3, "Wininit.exe", 14, 2, "kestrun", 5))
{
    choice.answers = Answers::Yes;
    choice.goOnWithoutManifest = false;
    choice.saveSettingsDuringWait = false;
    choice.exitDuringWait = false;
    moreOftenForeignWininit(choice);
    checkPreconditions(m);
}

CrashedNextStart::CrashedNextStart(Choice c, Cut k)
    : Restore(std::move(c))
    , cut(std::move(k))
{
}

void CrashedNextStart::checkPreconditions(const Model& m) const
{
    Restore::checkPreconditions(m);
    RC_PRE(restoreCanBeCut(m, *this));
}

void CrashedNextStart::run(const Model& m, SafeUnderTest& sut) const
{
    const Model next = nextState(m);
    const auto& slot = m.slots[static_cast<std::size_t>(choice.slot)];
    writeForeignWininit(sut, choice.foreignWininit);
    Attempt attempt = start(sut, slot, false);
    std::vector<std::string> problems;
    if (!attempt.restartRequested)
        problems.push_back("the restore did not ask for the restart");
    // Windows closes the window, which writes the settings.
    try {
        sut.program().WriteSettings();
    } catch (const platform::DosError&) {
    }
    // The next start of the machine, its programs each in a process of its
    // own, one of them cut short.
    std::string said;
    const auto at = [&](const char* program) {
        return cut.program == program ? std::optional<std::string>(cut.crashAt()) : std::optional<std::string>();
    };
    const auto waiting = sut.handOffLeft();
    if (std::any_of(waiting.begin(), waiting.end(), [](const std::string& l) { return l.starts_with("WININIT.INI"); }))
        said += sut.wininit(at("Wininit.exe")).output;
    if (sut.takeRunOnce())
        said += sut.kestrun(at("kestrun")).output;
    // The next start of Vantrel, then of the machine, finish it.
    sut.startProgram();
    takeUpUserChoices(m, sut);
    for (const auto& problem : sut.nextStart())
        problems.push_back("at the next start: " + problem);
    if (!problems.empty())
        problems.push_back("the next start cut short said: " + said);
    failOn(problems, attempt.boxes);
    expectSteady(next, sut);
    for (const auto& left : leftOver(sut))
        problems.push_back(left);
    failOn(problems);
}

void CrashedNextStart::show(std::ostream& os) const
{
    os << "CrashedNextStart {" << cut << ", ";
    Restore::show(os);
    os << "}";
}

// ----------------------------------------------------------------------- Undo

Undo::Undo(const Model&)
{
    if (*rc::gen::weightedElement<bool>({{2, false}, {1, true}}))
        cut = anyCut(1, "vantrel", 60, 0, "vantrel", 60);
}

Undo::Undo(std::optional<Cut> k)
    : cut(std::move(k))
{
}

void Undo::apply(Model& m) const
{
    if (!m.undoPoint)
        return;
    UndoPoint replaced;
    for (const auto& [key, was] : *m.undoPoint) {
        const auto now = m.drive.find(key);
        replaced[key] = now == m.drive.end() ? std::nullopt : std::optional<FileState>(now->second);
        if (was)
            m.drive[key] = *was;
        else
            m.drive.erase(key);
    }
    m.undoPoint = std::move(replaced);
}

void Undo::run(const Model& m, SafeUnderTest& sut) const
{
    const Model next = nextState(m);
    const std::vector<std::string> arguments {"undo", "--yes", "--no-restart"};
    const auto ran = sut.vantrel(arguments, cut ? std::optional<std::string>(cut->crashAt()) : std::nullopt);
    std::vector<std::string> problems;
    if (!m.undoPoint) {
        if (ran.exitCode != 1 || ran.output.find("No restore to undo !") == std::string::npos)
            problems.push_back("an undo without an undo point was not refused: " + ran.output);
        for (const auto& diff : driveDifferences(sut.drive(), m.drive))
            problems.push_back("the refused undo changed the drive: " + diff);
        for (const auto& left : sut.handOffLeft())
            problems.push_back("the refused undo left: " + left);
        failOn(problems);
        return;
    }
    if (!cut && ran.exitCode != 0)
        problems.push_back("the undo failed: " + ran.output);

    // The next start of Vantrel, then of the machine.
    sut.startProgram();
    takeUpUserChoices(m, sut);
    for (const auto& problem : sut.nextStart())
        problems.push_back("at the next start: " + problem);
    if (cut) {
        const bool asBefore = checkBeforeOrAfter(m, next, sut, problems);
        if (told(sut.recovered(), "The undo has been given up") && !asBefore)
            problems.push_back("the user is told the undo was given up, and the files are as after it");
        if (told(sut.recovered(), "The undo has been finished") && asBefore)
            problems.push_back("the user is told the undo was finished, and the files are as before it");
        if (ran.exitCode == 0 && asBefore)
            problems.push_back("the undo said it was done, and the files are as before it");
        if (!problems.empty())
            problems.push_back("the cut-short run said: " + ran.output);
        failOn(problems);
        if (asBefore) {
            // The user undoes again, and the machine restarts.
            const auto again = sut.vantrel(arguments);
            if (again.exitCode != 0)
                problems.push_back("the undo again failed: " + again.output);
            sut.startProgram();
            takeUpUserChoices(m, sut);
            for (const auto& problem : sut.nextStart())
                problems.push_back("at the next start: " + problem);
        }
    }
    for (const auto& left : leftOver(sut))
        problems.push_back(left);
    failOn(problems);
    expectSteady(next, sut);
}

void Undo::show(std::ostream& os) const
{
    os << "Undo";
    if (cut)
        os << " {" << *cut << "}";
}

// ---------------------------------------------------------------------------

rc::Gen<CommandPtr> anyCommand(const Model& m)
{
    const auto of = [&m]<class C>(std::size_t weight, C*) {
        return std::pair<std::size_t, rc::Gen<CommandPtr>> {weight, rc::gen::exec([m] { return make<C>(m); })};
    };
    // The cut restores need a saved configuration and are drawn only once
    // there is one; until then the saves come more often, so that a short
    // sequence reaches them.
    const bool saved = std::any_of(m.slots.begin(), m.slots.end(),
                                   [](const SlotModel& slot) { return slot.kind == SlotModel::Kind::Saved; });
    return rc::gen::weightedOneOf<CommandPtr>({
        of(3, static_cast<ChangeFiles*>(nullptr)), of(2, static_cast<ChangeAllFiles*>(nullptr)),
        of(1, static_cast<DeleteFile*>(nullptr)), of(2, static_cast<AddUserFile*>(nullptr)),
        of(2, static_cast<RemoveUserFile*>(nullptr)), of(2, static_cast<ToggleItem*>(nullptr)),
        of(1, static_cast<SaveSettings*>(nullptr)), of(saved ? 3 : 7, static_cast<Save*>(nullptr)),
        of(6, static_cast<Restore*>(nullptr)), of(1, static_cast<RemoveManifest*>(nullptr)),
        of(1, static_cast<DamageArchive*>(nullptr)), of(saved ? 2 : 4, static_cast<SaveAtWindow*>(nullptr)),
        of(2, static_cast<RestoreAtWindow*>(nullptr)), of(1, static_cast<DeleteAtWindow*>(nullptr)),
        of(saved ? 4 : 5, static_cast<CrashedSave*>(nullptr)), of(saved ? 8 : 0, static_cast<CrashedRestore*>(nullptr)),
        of(saved ? 3 : 0, static_cast<CrashedNextStart*>(nullptr)),
        of(m.undoPoint ? 4 : 1, static_cast<Undo*>(nullptr)),
        // The next start of Windows, with kestrun, beside a save that runs
        // (the lock they share) joins here as a step of its own.
    });
}

void replay(const std::vector<CommandPtr>& commands)
{
    SafeUnderTest sut;
    Model model = initialModel();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto& command = *commands[i];
        std::ostringstream shown;
        command.show(shown);
        if (const auto misfit = caseEndedBy([&] { command.checkPreconditions(model); }))
            FAIL() << "command " << i + 1 << ", " << shown.str() << ", does not fit the model: " << *misfit;
        if (const auto failure = caseEndedBy([&] { command.run(model, sut); }))
            FAIL() << "command " << i + 1 << ", " << shown.str() << ":" << *failure;
        command.apply(model);
    }
}

} // namespace vantrel::promise
