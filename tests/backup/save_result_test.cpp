// What a save gives back: whether the slot changed, and why not or what it
// lacks, by identifier, so that its callers never read a box's text.
#include "save_fixture.h"
#include "support/lock_holder.h"

#include <functional>
#include <memory>

namespace {

using namespace vantrel;
using namespace vantrel::testing::save_tests;
using services::MessageAnswer;
using services::MessageId;
using Omission = backup::SaveResult::Omission;
using Operation = vantrel::testing::FaultyFileSystem::Operation;
using vantrel::testing::writeBytes;

// One row of the result table: the description to save, the preparation and the fields of
// backup::SaveResult expected afterwards.
struct ResultCase {
    const char* name;
    std::string description;
    // Prepares the case; may return something that must live through the save.
    std::function<std::shared_ptr<void>(SaveWorld&)> prepare;
    MessageAnswer answer; // to every question
    // The slot was changed; the test checks this against the presence of Config1.ini.
    bool committed;
    // The user answered No to a question.
    bool declined;
    // The identifier of the reason the save was refused; None when it was not refused.
    MessageId refusal;
    // Items asked for but left out, each given as its path with the identifier of the reason.
    std::vector<Omission> notSaved;
    // Expected value of result.complete(). It is true for a missing file let go and false for a
    // missing favorites folder, though both are committed with one omission.
    bool complete;
};

// gtest prints a parameter with this overload, so failures show the case name.
void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.name; }

// The preparation for cases that need none; the empty pointer holds nothing.
std::shared_ptr<void> nothing(SaveWorld&) { return {}; }

constexpr const char* kGone = "C:\\My Documents\\Gone.txt";

const ResultCase kCases[] = {
    {"Saved", "After", nothing, MessageAnswer::Yes, true, false, MessageId::None, {}, true},
    {"NoDescription", "", nothing, MessageAnswer::Yes, false, false, MessageId::EnterDescription, {}, false},
    {"ABlankInTheDescription",
     "A B",
     nothing,
     MessageAnswer::Yes,
     false,
     false,
     MessageId::DescriptionCharacters,
     {},
     false},
    {"TwoUserFilesOfOneName",
     "After",
     [](SaveWorld& w) {
         w.state().userFiles.add("C:\\My Documents\\Todo.txt");
         w.state().userFiles.add("C:\\Todo.txt");
         return std::shared_ptr<void>();
     },
     MessageAnswer::Yes,
     false,
     false,
     MessageId::UserFilesShareName,
     {},
     false},
    {"ARestoreWaits",
     "After",
     [](SaveWorld& w) {
         writeBytes(w.program("Restore.ini"), "Restore=1\r\n");
         return std::shared_ptr<void>();
     },
     MessageAnswer::Yes,
     false,
     false,
     MessageId::RestoreWaits,
     {},
     false},
    {"AnotherCopyAtWork",
     "After",
     [](SaveWorld& w) {
         // The LockHolder holds the lock file as long as it lives; returning it keeps it alive
         // through the save, so the save sees the program as busy.
         return std::static_pointer_cast<void>(
             std::make_shared<vantrel::testing::LockHolder>(w.fixture.programFolder() / "vantrel.lck"));
     },
     MessageAnswer::Yes,
     false,
     false,
     MessageId::ProgramBusy,
     {},
     false},
    {"ZipFails",
     "After",
     [](SaveWorld& w) {
         w.wrapZip("[ \"$1\" = -gqouS ] && exit 14");
         return std::shared_ptr<void>();
     },
     MessageAnswer::Yes,
     false,
     false,
     MessageId::ArchiveNotWritten,
     {},
     false},
    {"ACopyOntoAFullDisk",
     "After",
     [](SaveWorld& w) {
         // Copying msdos.sys fails with error 61. With the Yes answers queued the result is still
         // a refusal, CopyFailed, and the slot is not changed.
         w.fixture.faults().fail(Operation::CopyFile, "msdos.sys ->", 61);
         return std::shared_ptr<void>();
     },
     MessageAnswer::Yes,
     false,
     false,
     MessageId::CopyFailed,
     {},
     false},
    {"TheManifestInUse",
     "After",
     [](SaveWorld& w) {
         // The manifest is written under the name Config1i.new, and opening it fails with error
         // 55.
         w.fixture.faults().fail(Operation::OpenTextFile, "Config1i.new", 55);
         return std::shared_ptr<void>();
     },
     MessageAnswer::Yes,
     false,
     false,
     MessageId::FileNotWritten,
     {},
     false},
    {"AMissingFileLetGo",
     "After",
     [](SaveWorld& w) {
         w.state().userFiles.add(kGone);
         return std::shared_ptr<void>();
     },
     MessageAnswer::Yes,
     true,
     false,
     MessageId::None,
     {{kGone, MessageId::IgnoreMissingFile}},
     true},
    {"AMissingFileNotLetGo",
     "After",
     [](SaveWorld& w) {
         w.state().userFiles.add(kGone);
         return std::shared_ptr<void>();
     },
     MessageAnswer::No,
     false,
     true,
     MessageId::None,
     {},
     false},
    {"NoFavoritesFolder",
     "After",
     [](SaveWorld& w) {
         w.state().saveItems[catalogue::kFavoritesItem - 1] = 1;
         w.state().favoritesFolder = "C:\\No Favorites";
         return std::shared_ptr<void>();
     },
     MessageAnswer::Yes,
     true,
     false,
     MessageId::None,
     {{"C:\\No Favorites", MessageId::FavoritesFolderMissing}},
     false},
};

class SaveResultOf : public Save, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(SaveResultOf, SaysWhatBecameOfTheSave)
{
    const auto& c = GetParam();
    // held keeps whatever the preparation returned alive until the test ends.
    const auto held = c.prepare(*this);
    // Four queued answers, so every question the save may ask gets the case's answer.
    for (int i = 0; i < 4; ++i)
        fixture.boxes().setNextAnswer(c.answer);
    const backup::SaveResult result = save.run(c.description);

    EXPECT_EQ(result.committed, c.committed);
    EXPECT_EQ(result.declined, c.declined);
    // On a mismatch, messageName prints the identifier that came back.
    EXPECT_EQ(result.refusal.id, c.refusal) << services::messageName(result.refusal.id);
    EXPECT_EQ(result.notSaved, c.notSaved);
    EXPECT_EQ(result.complete(), c.complete);
    // The slot changed exactly when the result says so.
    EXPECT_EQ(fs::exists(program("Config1.ini")), c.committed);
}

INSTANTIATE_TEST_SUITE_P(Table, SaveResultOf, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
