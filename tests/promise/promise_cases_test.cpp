// Fixed sequences: those the random search of promise_property_test.cpp
// once failed on (shrunk), and paths users take every day. Each is checked
// step by step as the random search checks it. At the start Todo.txt, the
// letter and PLAN.TXT are on the list and every item is ticked.
#include "promise/promise_commands.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::promise {
namespace {

using Answers = Restore::Answers;

// User files of kUserFiles.
constexpr int kTodo = 0;
// Indexes into kUserFiles, the numbers AddUserFile, RemoveUserFile and Restore::Choice::userFiles
// take; AddUserFile's precondition needs kReply to be off the list and on the drive, so it only
// fits before something adds it.
constexpr int kLetter = 1;
constexpr int kPlan = 3;
constexpr int kReply = 5;

// Item numbers run from 1 to 13; Restore::checkPreconditions wants each chosen item in the slot,
// so kEveryItem fits only a slot saved with every item ticked.
const std::set<int> kEveryItem = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Builds a Restore::Choice for the case tables; empty items or user files mean none is left chosen
// in the dialog.
struct RestoreOf {
    Restore::Choice c;
    explicit RestoreOf(int slot, std::set<int> items = {}, std::set<int> userFiles = {})
    {
        c.slot = slot;
        c.items = std::move(items);
        c.userFiles = std::move(userFiles);
    }
    // Each setter returns *this so the calls chain, as in RestoreOf(0, kEveryItem,
    // {kTodo}).answering(Answers::NoToFirst).
    RestoreOf& answering(Answers answers)
    {
        c.answers = answers;
        return *this;
    }
    RestoreOf& goingOnWithoutManifest()
    {
        c.goOnWithoutManifest = true;
        return *this;
    }
    RestoreOf& savingSettingsDuringWait()
    {
        c.saveSettingsDuringWait = true;
        return *this;
    }
    RestoreOf& exitingDuringWait()
    {
        c.exitDuringWait = true;
        return *this;
    }
    // The implicit conversion lets a RestoreOf stand in a std::vector<CommandPtr> list; it makes a
    // Restore from a copy of c.
    operator CommandPtr() const { return make<Restore>(c); }
};

// ChangeFiles with fixed contents instead of drawn ones; paths are below drive C with forward
// slashes.
CommandPtr change(std::vector<std::pair<std::string, std::string>> files)
{
    return make<ChangeFiles>(std::move(files));
}

// name becomes the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P, so it may
// hold only letters, digits and underscores; commands is a function so each run builds its own
// commands.
struct Case {
    const char* name;
    std::function<std::vector<CommandPtr>()> commands;
};

const Case kCases[] = {
    {"AUserFileLeftOutOfTheListSinceTheSaveIsNotOverwritten",
     [] {
         return std::vector<CommandPtr> {
             make<Save>(0, "Before"),
             change({{"My Documents/Letter to the bank.txt", "letter, changed\r\n"},
                     {"My Documents/Plans/PLAN.TXT", "plan, changed\r\n"},
                     {"My Documents/Todo.txt", "todo, changed\r\n"}}),
             make<RemoveUserFile>(kLetter),
             RestoreOf(0, {}, {kPlan}),
         };
     }},
    {"AUserFileAddedSinceTheSaveDoesNotShiftTheChoice",
     [] {
         return std::vector<CommandPtr> {
             make<Save>(0, "Cfg1"),
             make<AddUserFile>(kReply),
             make<ChangeAllFiles>(1000),
             RestoreOf(0, {}, {kTodo}),
         };
     }},
    {"SavingTheSettingsDuringTheWaitDoesNotChangeTheChoice",
     [] {
         return std::vector<CommandPtr> {
             make<Save>(0, "Cfg1"),
             make<ChangeAllFiles>(1000),
             RestoreOf(0, {2}, {kPlan}).savingSettingsDuringWait(),
         };
     }},
    {"EndingTheProgramDuringTheRestoreLeavesNothingHalfDone",
     [] {
         return std::vector<CommandPtr> {
             make<Save>(0, "Cfg1"),
             make<ChangeAllFiles>(1000),
             RestoreOf(0, kEveryItem, {kTodo, kLetter, kPlan}).exitingDuringWait(),
         };
     }},
    {"ADamagedArchiveLeavesNoRestartWorkBehind",
     [] {
         // restarts() is false for a damaged archive, so the first restore must change nothing;
         // the save and restore in slot 1 then show that nothing of it waits for the next start.
         return std::vector<CommandPtr> {
             make<Save>(0, "Cfg1"), make<DamageArchive>(0, false), RestoreOf(0, {1, 7, 9}, {kPlan}),
             make<Save>(1, "Cfg2"), make<ChangeAllFiles>(1000),    RestoreOf(1, {1}),
         };
     }},
    {"ADamagedFavoritesArchiveKeepsTheFavoritesAndRestoresTheRest",
     [] {
         return std::vector<CommandPtr> {
             make<Save>(0, "Cfg1"),
             make<ChangeAllFiles>(1000),
             make<DamageArchive>(0, true),
             RestoreOf(0, {1, 9, 11}, {kLetter}),
         };
     }},
    {"DecliningEitherQuestionChangesNothing",
     [] {
         // restarts() needs Answers::Yes, so the model expects both restores, declined at either
         // box, to leave the drive as it is.
         return std::vector<CommandPtr> {
             make<Save>(0, "Cfg1"),
             make<ChangeAllFiles>(1000),
             RestoreOf(0, kEveryItem, {kTodo}).answering(Answers::NoToFirst),
             RestoreOf(0, kEveryItem, {kTodo}).answering(Answers::NoToSecond),
         };
     }},
    {"DecliningAMissingManifestChangesNothing",
     [] {
         // goOnWithoutManifest is unset, so scriptRestoreAnswers answers No to the box about the
         // missing manifest.
         return std::vector<CommandPtr> {
             make<Save>(0, "Cfg1"),
             make<RemoveManifest>(0),
             make<ChangeAllFiles>(1000),
             RestoreOf(0),
         };
     }},
    {"GoingOnWithoutTheManifestPutsBackAllTheArchiveHolds",
     [] {
         // Items 1 and 9 are unticked and the settings written after the save; without its
         // manifest Restore::apply still puts back every item the slot holds, whatever
         // choice.items says.
         return std::vector<CommandPtr> {
             make<Save>(0, "Cfg1"),
             make<ToggleItem>(1),
             make<ToggleItem>(9),
             make<SaveSettings>(),
             change({{"AUTOEXEC.BAT", "REM changed\r\n"}, {"WINDOWS/WIN.INI", "[windows]\r\n"}}),
             make<RemoveManifest>(0),
             RestoreOf(0).goingOnWithoutManifest(),
         };
     }},
    {"ASaveCutShortLeavesNothingInTheWayOfTheNextSave",
     [] {
         return std::vector<CommandPtr> {
             make<DeleteFile>("My Documents/Todo.txt"),
             make<Save>(0, "Cfg1", true),
             make<Save>(1, "Cfg2"),
         };
     }},
    {"ASaveCutShortKeepsTheSlotsEarlierConfiguration",
     [] {
         // "First" was saved with every item and the first three user files, so the restore after
         // the cut save of "Second" may choose them all.
         return std::vector<CommandPtr> {
             make<Save>(0, "First"),
             make<ChangeAllFiles>(1000),
             make<ToggleItem>(1),
             make<AddUserFile>(kReply),
             make<DeleteFile>("My Documents/Todo.txt"),
             make<Save>(0, "Second", true),
             RestoreOf(0, kEveryItem, {kTodo, kLetter, kPlan}),
         };
     }},
    {"ASaveOfOnlyTheFavoritesRestores",
     [] {
         // Unticks every item but 11 and empties the list, so slot 2 holds the favorites alone.
         std::vector<CommandPtr> commands;
         for (int number = 1; number <= 13; ++number) {
             if (number != 11)
                 commands.push_back(make<ToggleItem>(number));
         }
         for (const int file : {kTodo, kLetter, kPlan})
             commands.push_back(make<RemoveUserFile>(file));
         commands.push_back(make<Save>(2, "Favorites"));
         commands.push_back(make<ChangeAllFiles>(1000));
         commands.push_back(RestoreOf(2, {11}));
         return commands;
     }},
    {"AtTheWindowEachTabActsOnWhatItShowsWhereverTheFocusWent",
     [] {
         // Built by hand because RestoreAtWindow takes a Choice; slot 4 is the one saved as
         // "Five".
         Restore::Choice everything;
         everything.slot = 4;
         everything.items = kEveryItem;
         everything.userFiles = {kTodo, kLetter, kPlan};
         return std::vector<CommandPtr> {
             make<SaveAtWindow>(0, "First", FocusMove::TabClick, testing::kRestoreTab),
             make<ChangeAllFiles>(500),
             make<SaveAtWindow>(4, "Five", FocusMove::CtrlTab, testing::kToolsTab),
             make<ChangeAllFiles>(1000),
             make<RestoreAtWindow>(everything, FocusMove::TabKey),
             make<SaveAtWindow>(2, "Three", FocusMove::TabKey, testing::kRestoreTab),
             make<DeleteAtWindow>(4, FocusMove::TabClick),
             make<DeleteAtWindow>(0, FocusMove::CtrlTab),
         };
     }},
    {"ACutRestoreUndoneTakesAwayTheFavoriteItMade",
     [] {
         // Cut while the record still says nothing is placed, after the
         // favorites were unpacked: by a kill, and by a power cut before the
         // record's second writing is flushed.
         Restore::Choice everything;
         // Cut {program, step, powerCut, from}: the first is a kill before step 1 counted from the
         // record's second writing, crashAt() "vantrel:1@.Record.ini*2"; the second a power cut
         // before step 4, "vantrel:4@.Record.ini*2:powercut".
         everything.slot = 0;
         everything.items = kEveryItem;
         everything.userFiles = {kTodo, kLetter, kPlan};
         // CrashedRestore deletes this favorite first, so the restore makes it anew and undoing
         // the cut restore has to remove it again.
         const char* favorite = "WINDOWS/Favorites/Links/Best of the Web.url";
         return std::vector<CommandPtr> {
             make<Save>(0, "Kept"),
             make<ChangeAllFiles>(1000),
             make<CrashedRestore>(everything, Cut {"vantrel", 1, false, ".Record.ini*2"}, favorite),
             make<ChangeAllFiles>(2000),
             make<CrashedRestore>(everything, Cut {"vantrel", 4, true, ".Record.ini*2"}, favorite),
         };
     }},
    {"AnUndoWithoutAnUndoPointChangesNothing",
     [] {
         // No restore has run, so there is no undo point: Undo::run expects exit code 1 and "No
         // restore to undo !" with the drive unchanged.
         return std::vector<CommandPtr> {
             make<Save>(0, "Kept"),
             make<ChangeAllFiles>(1000),
             make<Undo>(std::nullopt),
         };
     }},
    {"AnUndoPutsBackWhatTheRestoreReplacedAndIsUndoneInTurn",
     [] {
         return std::vector<CommandPtr> {
             make<Save>(0, "Kept"),
             make<ChangeAllFiles>(1000),
             make<DeleteFile>("My Documents/Todo.txt"),
             RestoreOf(0, kEveryItem, {kTodo, kLetter, kPlan}),
             make<Undo>(std::nullopt),
             make<Undo>(std::nullopt),
             make<ChangeAllFiles>(2000),
             make<Undo>(std::nullopt),
         };
     }},
    {"AnUndoCutShortIsGivenUpOrFinished",
     [] {
         std::vector<CommandPtr> commands {
             make<Save>(0, "Kept"),
             make<ChangeAllFiles>(1000),
             RestoreOf(0, {1, 6, 9, 11}, {kLetter}),
         };
         // step % 2 == 0 picks a power cut at steps 12 and 40 and a kill at 3 and 25, e.g.
         // crashAt() "vantrel:12:powercut".
         for (const int step : {3, 12, 25, 40})
             commands.push_back(make<Undo>(Cut {"vantrel", step, step % 2 == 0, {}}));
         // kAtEnd cuts the power after the undo has ended, crashAt() "vantrel:end:powercut".
         commands.push_back(make<Undo>(Cut {"vantrel", Cut::kAtEnd, true, {}}));
         return commands;
     }},
};

// Lets googletest print a parameter by its name instead of its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SafePromiseCase : public ::testing::TestWithParam<Case> {};

// replay starts from a new SafeUnderTest and initialModel() and, for each command, checks its
// preconditions, runs it and then applies it to the model.
TEST_P(SafePromiseCase, Holds) { replay(GetParam().commands()); }

INSTANTIATE_TEST_SUITE_P(Sequences, SafePromiseCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
} // namespace vantrel::promise
