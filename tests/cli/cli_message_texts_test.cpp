// The command line decides by what happened, never by the words of a
// message: with every text of the program swapped for another, save and
// restore end with the same codes and leave the same machine.
#include "cli/command_context.h"
#include "cli_machine.h"
#include "services/messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace vantrel::testing {
namespace {

// Every text becomes its identifier's name and the placeholders: no word of
// the program's own is left.
class ScratchTexts {
public:
    // Each identifier's text becomes its name in brackets followed by the three placeholders, so
    // IgnoreMissingFile gives "[IgnoreMissingFile %1 %2 %3]". storage_ holds the strings and is
    // declared before table_, which is filled from it in a second pass.
    ScratchTexts()
    {
        for (std::size_t i = 0; i < services::kMessageCount; ++i)
            storage_[i] = "[" + std::string(services::messageName(static_cast<services::MessageId>(i))) + " %1 %2 %3]";
        for (std::size_t i = 0; i < services::kMessageCount; ++i)
            table_[i] = storage_[i];
    }
    const services::MessageTextTable& table() const { return table_; }

private:
    std::array<std::string, services::kMessageCount> storage_;
    services::MessageTextTable table_ {};
};

// One scenario, prepared alike on two machines and then run command by command on each.
struct TextCase {
    const char* name;
    std::function<void(CliMachine&)> prepare;
    std::vector<std::vector<std::string>> commands; // run in turn
    const char* scratchSeen;                        // what the scratch texts show in the last command's lines
    bool lastDone;                                  // whether the last command ends with kExitDone
};

// gtest prints each case by its name instead of its bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class WithOtherTexts : public ::testing::TestWithParam<TextCase> {};

// usual runs each command with the program's own texts and scratch with the scratch texts. The
// swap lasts only for the inner block, so usual never sees it. Exit codes must match command by
// command; after the loop, expected and run hold the last command's results, which the later
// checks use.
TEST_P(WithOtherTexts, TheCommandsDecideAlike)
{
    CliMachine usual;
    CliMachine scratch;
    GetParam().prepare(usual);
    GetParam().prepare(scratch);
    const ScratchTexts texts;

    CliMachine::Run run;
    CliMachine::Run expected;
    for (const auto& command : GetParam().commands) {
        expected = usual.vantrel(command);
        {
            const services::ScopedMessageTexts swapped(texts.table());
            run = scratch.vantrel(command);
        }
        EXPECT_EQ(run.code, expected.code) << command.front() << "\n" << run.err << "\n---\n" << expected.err;
    }
    // lastDone is checked against usual's code, which the loop has already matched to scratch's.
    EXPECT_EQ(expected.code == cli::kExitDone, GetParam().lastDone) << expected.err;
    EXPECT_NE(run.err.find(GetParam().scratchSeen), std::string::npos) << run.err;
    // The machines must also end alike: the same restarts asked for, and equal trees by
    // comparable, which sets aside the times packed into an archive's own bytes.
    EXPECT_EQ(scratch.restartsAsked(), usual.restartsAsked());
    EXPECT_THAT(treeDifferences(scratch.comparable(), usual.comparable()), ::testing::IsEmpty());
}

void nothing(CliMachine&) {}
void userFileGone(CliMachine& m) { fs::remove(m.driveC() / CliMachine::kUserFilesOnDrive[0]); }
void favoritesGone(CliMachine& m) { fs::remove_all(m.driveC() / "WINDOWS" / "Favorites"); }
void wininitGone(CliMachine& m) { fs::remove(m.driveC() / "WINDOWS" / "Wininit.exe"); }

// Each restore case saves into slot 2 first. In the last case the expected text is one scratch
// text with another set into its first placeholder.
INSTANTIATE_TEST_SUITE_P(Table, WithOtherTexts,
                         ::testing::Values(TextCase {"SaveYesPassesOverAMissingFile",
                                                     userFileGone,
                                                     {{"save", "2", "Before", "--yes"}},
                                                     "[IgnoreMissingFile",
                                                     true},
                                           TextCase {"SaveWithoutYesStopsAtAMissingFile",
                                                     userFileGone,
                                                     {{"save", "2", "Before"}},
                                                     "[IgnoreMissingFile",
                                                     false},
                                           TextCase {"SaveWithoutTheFavorites",
                                                     favoritesGone,
                                                     {{"save", "2", "Before", "--yes"}},
                                                     "[SavedWithoutFavorites",
                                                     false},
                                           TextCase {"RestoreYes",
                                                     nothing,
                                                     {{"save", "2", "Before", "--yes"}, {"restore", "2", "--yes"}},
                                                     "[ConfirmRestart",
                                                     true},
                                           TextCase {"RestoreWithoutWininit",
                                                     wininitGone,
                                                     {{"save", "2", "Before", "--yes"}, {"restore", "2", "--yes"}},
                                                     "[WininitMissing",
                                                     false},
                                           TextCase {"SaveWhileARestoreWaits",
                                                     nothing,
                                                     {{"save", "2", "Before", "--yes"},
                                                      {"restore", "2", "--yes", "--no-restart"},
                                                      {"save", "3", "After", "--yes"}},
                                                     "[NotSaved [RestoreWaits",
                                                     false}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace vantrel::testing
