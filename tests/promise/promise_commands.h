#pragma once

#include "promise/safe_under_test.h"
#include "support/tab_focus.h"

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace vantrel::promise {

// What one slot holds as far as the user can tell.
struct SlotModel {
    enum class Kind {
        Free,
        Saved,
        // A first save into it was cut short: it must not restore anything.
        Unusable,
    };
    Kind kind = Kind::Free;
    std::string description;
    // Item number -> the files it stood for at the save.
    std::map<int, DriveFiles> items;
    // User file (index into kUserFiles) -> its file at the save.
    std::map<int, FileState> userFiles;
    bool manifestGone = false;
    bool archiveDamaged = false;
    bool favoritesDamaged = false;
    bool favoritesArchive = false; // ConfigNf.vtz lies there, maybe from an earlier save

    // Whether a save left a configuration archive (a save of nothing but the
    // favorites has nothing to put into it).
    bool holdsFiles() const
    {
        for (const auto& [number, files] : items) {
            if (number != 11)
                return true;
        }
        return !userFiles.empty();
    }
    bool empty() const { return items.empty() && userFiles.empty(); }
};

// What an undo puts back: each file the last restore (or undo) changed, as
// it was before it; nothing for a file that was not there.
using UndoPoint = std::map<std::string, std::optional<FileState>>;

struct Model {
    DriveFiles drive;
    std::array<int, 13> saveItems {};
    std::set<int> listed; // indices into kUserFiles
    std::array<SlotModel, 5> slots;
    std::optional<UndoPoint> undoPoint; // none until a restore has had its next start
};

using Command = rc::state::Command<Model, SafeUnderTest>;
using CommandPtr = std::shared_ptr<const Command>;

// The model of a machine just set up, taken from one such machine.
const Model& initialModel();

// The commands, each with a constructor that draws its arguments for a
// model (for the property) and one that takes them (for fixed cases).

// Gives files of the drive new contents (creating user files and favorites
// that were deleted).
struct ChangeFiles : Command {
    explicit ChangeFiles(const Model& m);
    explicit ChangeFiles(std::vector<std::pair<std::string, std::string>> changes);
    void checkPreconditions(const Model& m) const override;
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    std::vector<std::pair<std::string, std::string>> changes; // path below C:, new bytes
};

// Gives every file a configuration may hold that is there a new content,
// as installing a program might.
struct ChangeAllFiles : Command {
    explicit ChangeAllFiles(const Model& m);
    explicit ChangeAllFiles(int version);
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    int version;
};

// Deletes a user file or a favorite from the drive.
struct DeleteFile : Command {
    explicit DeleteFile(const Model& m);
    explicit DeleteFile(std::string path);
    void checkPreconditions(const Model& m) const override;
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    std::string path;
};

// Adds a user file to the main window's list.
struct AddUserFile : Command {
    explicit AddUserFile(const Model& m);
    explicit AddUserFile(int file);
    void checkPreconditions(const Model& m) const override;
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    int file;
};

// Removes one from it.
struct RemoveUserFile : Command {
    explicit RemoveUserFile(const Model& m);
    explicit RemoveUserFile(int file);
    void checkPreconditions(const Model& m) const override;
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    int file;
};

// A click on an item check box of the Options tab.
struct ToggleItem : Command {
    explicit ToggleItem(const Model& m);
    explicit ToggleItem(int number);
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    int number;
};

// The "Save settings" button.
struct SaveSettings : Command {
    SaveSettings() = default;
    explicit SaveSettings(const Model&) {}
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override { os << "SaveSettings"; }
};

// A save into a slot; with `stopAtPrompt` the user answers No when a
// listed file cannot be copied, which ends the program.
struct Save : Command {
    explicit Save(const Model& m);
    Save(int slot, std::string description, bool stopAtPrompt = false);
    void checkPreconditions(const Model& m) const override;
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    int slot;
    std::string description;
    bool stopAtPrompt;

protected:
    // Scripts the answers the save will be given.
    void prepareAnswers(const Model& m, SafeUnderTest& sut) const;
    // What the save asked and did, however it was started; `terminated`
    // counts the ends of the program it asked for.
    void checkOutcome(const Model& m, SafeUnderTest& sut, int terminated) const;
};

// The moves a person makes at the window between choosing and pressing a
// button: the focus carried into another tab's slot list by the Tab key,
// Ctrl+Tab or a click on the tab, and back.
using testing::FocusMove;

// A save at the window: configuration `slot` clicked on the Save tab and
// the description typed, then the focus carried into the slot list of tab
// `throughTab` (the Restore or the Tools tab) and back by `move`, then
// Save: it writes the slot the Save tab shows, exactly as Save does.
struct SaveAtWindow : Save {
    explicit SaveAtWindow(const Model& m);
    SaveAtWindow(int slot, std::string description, FocusMove move, int throughTab, bool stopAtPrompt = false);
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    FocusMove move;
    int throughTab;
};

// What became of a restore the user started.
struct RestoreAttempt {
    bool restartRequested = false;
    bool ended = false; // the program ended while it ran
    std::string dialogProblem;
    std::vector<services::MessageBoxRequest> boxes;
};

// A restore of a slot with what the user chooses in the dialog and how
// the user answers.
struct Restore : Command {
    enum class Answers { Yes, NoToFirst, NoToSecond };
    struct Choice {
        int slot = 0;
        std::set<int> items;     // item numbers left checked
        std::set<int> userFiles; // indices into kUserFiles left selected
        Answers answers = Answers::Yes;
        bool goOnWithoutManifest = false;    // the answer to a missing manifest
        bool saveSettingsDuringWait = false; // "Save settings ?" answered Yes
        bool exitDuringWait = false;         // the Save tab's Exit, when it is enabled
        // Another program's WININIT.INI waits when the restore starts.
        enum class Foreign { None, WithRename, WithoutRename };
        Foreign foreignWininit = Foreign::None;
    };
    // `changing`: a slot whose files differ from the drive's is taken when
    // there is one, most of the time.
    explicit Restore(const Model& m, bool changing = false);
    explicit Restore(Choice choice);
    void checkPreconditions(const Model& m) const override;
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    bool restarts(const Model& m) const;
    Choice choice;

protected:
    // The restore as the user starts it; `mayExit` lets the user end the
    // program while it runs, as the choice says.
    virtual RestoreAttempt start(SafeUnderTest& sut, const SlotModel& slot, bool mayExit) const;
};

// A restore at the window: line `slot` clicked on the Restore tab, then
// another configuration clicked on the Save tab and the focus carried
// through the Tools tab's list and back to the Restore tab by `move`, then
// Restore, the choice made in the dialog by clicks and OK: it restores the
// line the Restore tab shows, exactly as Restore does. The user does
// nothing else while it runs.
struct RestoreAtWindow : Restore {
    explicit RestoreAtWindow(const Model& m);
    RestoreAtWindow(Choice choice, FocusMove move);
    void show(std::ostream& os) const override;
    FocusMove move;

protected:
    RestoreAttempt start(SafeUnderTest& sut, const SlotModel& slot, bool mayExit) const override;
};

// The Tools tab's Delete at the window: the saved slot's line clicked, the
// focus carried through the Restore tab's list and back by `move`, Delete
// answered Yes: that slot's manifest and archive go and it is free; its
// favorites archive stays, as does every other slot.
struct DeleteAtWindow : Command {
    explicit DeleteAtWindow(const Model& m);
    DeleteAtWindow(int slot, FocusMove move);
    void checkPreconditions(const Model& m) const override;
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    int slot;
    FocusMove move;
};

// Deletes a saved slot's manifest ConfigN.ini.
struct RemoveManifest : Command {
    explicit RemoveManifest(const Model& m);
    explicit RemoveManifest(int slot);
    void checkPreconditions(const Model& m) const override;
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    int slot;
};

// Cuts a slot's archive (ConfigN.vtz, or ConfigNf.vtz) to half its size.
struct DamageArchive : Command {
    explicit DamageArchive(const Model& m);
    DamageArchive(int slot, bool favorites);
    void checkPreconditions(const Model& m) const override;
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    int slot;
    bool favorites;
};

// Where a run of one of the machine's programs is cut short: before its
// `step`th change of a file, as a kill or as a power cut that first takes
// back what was not flushed.
struct Cut {
    // A power cut once the program has ended on its own.
    static constexpr int kAtEnd = 0;
    std::string program; // vantrel, zip.exe, unzip.exe, Wininit.exe, kestrun
    int step = 1;
    bool powerCut = false;
    // When set, the steps count from the first change of a file whose name
    // begins with this (a save's first work file of its slot's own files),
    // so that the cuts fall where an operation puts what it made in place;
    // as the fault point takes it, "A|B" for any of several beginnings,
    // "*K" at its end for the Kth such change.
    std::string from;
    std::string crashAt() const;
    bool operator==(const Cut&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Cut& cut);

// `vantrel save` on the command line, cut short; then the next start of
// Vantrel. The slot is entirely the earlier configuration or entirely the
// new one, as the user is told; when it is the earlier one the user saves
// again, so that the slot is the new one after all.
struct CrashedSave : Save {
    explicit CrashedSave(const Model& m);
    CrashedSave(int slot, std::string description, Cut cut);
    void checkPreconditions(const Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    Cut cut;
};

// `vantrel restore --only ... --user-files ... --no-restart`, cut short;
// then the next start of Vantrel and of the machine. Every file is as
// before the restore or as after it, as the user is told; when it is as
// before, the user restores again and restarts.
// With `deletedFirst` the user deletes that file (a user file or a
// favorite the slot holds) just before, so that the restore makes a file
// that was not there, which undoing it must take away again.
struct CrashedRestore : Restore {
    explicit CrashedRestore(const Model& m);
    CrashedRestore(Choice choice, Cut cut, std::string deletedFirst = {});
    void checkPreconditions(const Model& m) const override;
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    Cut cut;
    std::string deletedFirst; // path below C:
};

// A whole restore, then the next start of the machine with Wininit.exe or
// kestrun cut short; then the next start of Vantrel and of the machine,
// which finish it.
struct CrashedNextStart : Restore {
    explicit CrashedNextStart(const Model& m);
    CrashedNextStart(Choice choice, Cut cut);
    void checkPreconditions(const Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    Cut cut;
};

// `vantrel undo --yes --no-restart`, maybe cut short, then the next start
// of Vantrel and of the machine: every file the last restore (or undo)
// changed is as it was before it, bytes and attributes, and every other file
// as it was; the undo is the next undo point. Cut short, every file is as
// before the undo or as after it, as the user is told; when it is as
// before, the user undoes again. Without an undo point it is refused and
// changes nothing.
struct Undo : Command {
    explicit Undo(const Model& m);
    explicit Undo(std::optional<Cut> cut);
    void apply(Model& m) const override;
    void run(const Model& m, SafeUnderTest& sut) const override;
    void show(std::ostream& os) const override;
    std::optional<Cut> cut;
};

// A random next command for the model.
rc::Gen<CommandPtr> anyCommand(const Model& m);

// Runs fixed commands on a new machine, each checked as the property checks
// it; the first that breaks the promise fails the running test.
void replay(const std::vector<CommandPtr>& commands);

template <class C, class... Args> CommandPtr make(Args&&... args)
{
    return std::make_shared<const C>(std::forward<Args>(args)...);
}

} // namespace vantrel::promise
