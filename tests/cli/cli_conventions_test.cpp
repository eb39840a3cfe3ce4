// What scripts rely on, command by command: the exit code, which stream
// says what, the JSON documents against the schema kept beside the code,
// and the Tools tab's delete and the Options tab done from the command
// line as the window does them.
#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "cli/command_context.h"
#include "cli/line_message_boxes.h"
#include "cli_machine.h"
#include "json_schema.h"
#include "kit/scripted_file_dialog.h"
#include "kit/temp_dir.h"
#include "platform/machine_root.h"
#include "support/lock_holder.h"
#include "support/machine_state.h"
#include "support/operation_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace vantrel::testing {
namespace {

// True when part occurs anywhere in text. An empty part always holds, so the tests check an empty
// expectation with their own EXPECT_EQ instead.
bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

const JsonSchema& schema()
{
    // Read and parsed once, on the first call, from the docs folder of the source tree, and shared
    // by every later call. A file that is missing or is not JSON makes that first parse throw.
    static const JsonSchema checked = [] {
        std::ifstream file(fs::path(VANTREL_SOURCE_DIR) / "docs" / "vantrel-json.schema.json");
        return JsonSchema(nlohmann::json::parse(file));
    }();
    return checked;
}

// A machine with configuration 1 saved by the window, and what a case
// does to it before the command runs.
// Restored: the files changed, configuration 1 restored and the next
// start done, which leaves the undo point.
enum class Before { Nothing, FilesChanged, ArchiveDamaged, LockHeld, Restored };

// The lock holder lives in the same object as the machine, so a held lock lasts through the
// command the case runs.
struct Prepared {
    CliMachine machine;
    std::optional<LockHolder> otherCopy;
};

void prepare(Prepared& p, Before before)
{
    // Every case starts from configuration 1 saved as Kept through the window.
    p.machine.windowSave(1, "Kept");
    switch (before) {
    case Before::Nothing: break;
    case Before::FilesChanged: changeFiles(p.machine.driveC(), CliMachine::protectedFiles()); break;
    // Puts a file in place of the archive that starts with a zip header and stops short, so
    // reading it fails.
    case Before::ArchiveDamaged: writeBytes(p.machine.programFolder() / "Config1.vtz", "PK\x03\x04 cut short"); break;
    case Before::Restored: {
        changeFiles(p.machine.driveC(), CliMachine::protectedFiles());
        const auto restored = p.machine.vantrel({"restore", "1", "--yes", "--no-restart"});
        // An ASSERT in this helper returns from prepare alone; the test goes on, and its own
        // expectations then fail.
        ASSERT_EQ(restored.code, 0) << restored.err;
        ASSERT_EQ(p.machine.nextStart(), std::vector<std::string> {});
        // Vantrel's next start keeps the finished restore's record as the
        // undo point.
        ASSERT_EQ(p.machine.vantrel({"list"}).code, 0);
        break;
    }
    case Before::LockHeld:
        // The test itself holds vantrel.lck in the program folder. held() is checked so a busy
        // case fails at setup, not on a lock that was never taken.
        p.otherCopy.emplace(p.machine.programFolder() / "vantrel.lck");
        ASSERT_TRUE(p.otherCopy->held());
        break;
    }
}

// A command on a named machine that is not there.
CliMachine::Run onNoMachine(const std::vector<std::string>& arguments)
{
    // A fresh temp folder, with the machine path "machnie" below it that nothing creates. The
    // command runs in this process against a program path in the same folder, and both the folder
    // and the variable are gone when the function returns.
    const TempDir dir;
    const ScopedEnv named(platform::kMachineVariable, (dir.path() / "machnie").string());
    std::ostringstream out;
    std::ostringstream err;
    CliMachine::Run run;
    run.code = cli::runCommandLine(arguments, dir.path() / "vantrel", out, err);
    run.out = out.str();
    run.err = err.str();
    // Checked for every command, save too: naming a machine must not create it.
    EXPECT_FALSE(fs::exists(dir.path() / "machnie"));
    return run;
}

// --- exit codes and streams ------------------------------------------------

struct StreamCase {
    const char* name;
    Before before;
    std::vector<std::string> arguments;
    int code;
    const char* out; // a part of standard output; "" for none at all
    const char* err; // a part of standard error; "" for none at all
    // When set, the case also compares the whole machine tree before and after, and wants no
    // restart asked.
    bool changesNothing = false;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class ExitCodeAndStreams : public ::testing::TestWithParam<StreamCase> {};

// Results on standard output, every message on standard error, and the
// code a script can tell the outcome by.
TEST_P(ExitCodeAndStreams, FollowTheTable)
{
    const auto& c = GetParam();
    Prepared p;
    prepare(p, c.before);
    // Taken after prepare and before the command, so only the command's own changes count.
    const auto tree = p.machine.everything();
    const auto run = p.machine.vantrel(c.arguments);

    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    // An empty expectation asks for an empty stream, not for anything at all.
    if (std::string(c.out).empty())
        EXPECT_EQ(run.out, "");
    else
        EXPECT_TRUE(holds(run.out, c.out)) << run.out;
    if (std::string(c.err).empty())
        EXPECT_EQ(run.err, "");
    else
        EXPECT_TRUE(holds(run.err, c.err)) << run.err;
    if (c.changesNothing) {
        EXPECT_EQ(treeDifferences(p.machine.everything(), tree), std::vector<std::string> {});
        EXPECT_EQ(p.machine.restartsAsked(), 0);
    }
}

// The codes a script sees: 0 done; 1 a refusal, a fault or differences found; 2 a usage error; 3
// another copy holding the lock; 5 from diff when it could not compare. Keeping 5 apart leaves 1
// to mean "changed", so a free slot gives 1 for show but 5 for diff. A new machine lists 3 of its
// 21 user files.
INSTANTIATE_TEST_SUITE_P(
    Table, ExitCodeAndStreams,
    ::testing::Values(
        StreamCase {"List", Before::Nothing, {"list"}, 0, "1     Kept", ""},
        StreamCase {"Show", Before::Nothing, {"show", "1"}, 0, "Configuration 1: Kept", ""},
        StreamCase {"ShowOfAFreeSlot", Before::Nothing, {"show", "2"}, 1, "", "Configuration 2 is not saved"},
        StreamCase {"Verify", Before::Nothing, {"verify", "1"}, 0, "Configuration 1 is whole", ""},
        StreamCase {"VerifyOfADamagedArchive", Before::ArchiveDamaged, {"verify", "1"}, 1, "", "Config1.vtz"},
        StreamCase {"DiffTheSame", Before::Nothing, {"diff", "1"}, 0, "same ", ""},
        StreamCase {"DiffWithChanges", Before::FilesChanged, {"diff", "1"}, 1, "changed ", ""},
        StreamCase {
            "DiffOfADamagedArchive", Before::ArchiveDamaged, {"diff", "1"}, 5, "", "Config1.vtz cannot be read"},
        StreamCase {"DiffOfAFreeSlot", Before::Nothing, {"diff", "3"}, 5, "", "Configuration 3 is not saved"},
        StreamCase {
            "ListWithAnUndoPoint", Before::Restored, {"list"}, 0, "undo  the restore of configuration 1 (Kept)", ""},
        StreamCase {"ListWithoutAnUndoPoint", Before::Nothing, {"list"}, 0, "undo  none", ""},
        StreamCase {"ShowUndo", Before::Restored, {"show", "undo"}, 0, "put back", ""},
        StreamCase {"ShowUndoWithoutAPoint", Before::Nothing, {"show", "undo"}, 1, "", "there is no undo point", true},
        StreamCase {"VerifyUndo", Before::Restored, {"verify", "undo"}, 0, "The undo point is whole", ""},
        StreamCase {"VerifyUndoWithoutAPoint", Before::Nothing, {"verify", "undo"}, 1, "", "there is no undo point"},
        StreamCase {"DiffUndoAfterTheRestore", Before::Restored, {"diff", "undo"}, 1, "changed ", ""},
        StreamCase {"UndoWithoutAPoint", Before::Nothing, {"undo", "--yes"}, 1, "", "No restore to undo !", true},
        StreamCase {"UndoWithoutYes", Before::Restored, {"undo"}, 1, "", "answered No (--yes answers Yes)", true},
        StreamCase {"Save",
                    Before::Nothing,
                    {"save", "2", "Nightly"},
                    0,
                    "configuration 2 is saved as Nightly\n",
                    "Message: Configuration saved successfull"},
        StreamCase {"SaveRefused",
                    Before::Nothing,
                    {"save", "2", "two words"},
                    1,
                    "",
                    "Only 'A-Z' and '0-9' without space are allowed!",
                    true},
        StreamCase {"Restore",
                    Before::FilesChanged,
                    {"restore", "1", "--yes", "--no-restart"},
                    0,
                    "configuration 1 is put back",
                    "answered Yes (--yes)"},
        StreamCase {"RestoreOfNothing",
                    Before::FilesChanged,
                    {"restore", "1", "--yes", "--only", "none", "--user-files", "none"},
                    1,
                    "",
                    "vantrel: nothing is chosen to restore",
                    true},
        StreamCase {"Delete",
                    Before::Nothing,
                    {"delete", "1", "--yes"},
                    0,
                    "configuration 1 (Kept) is deleted\n",
                    "Confirmation: Are you shure to delete"},
        StreamCase {
            "DeleteUnanswered", Before::Nothing, {"delete", "1"}, 1, "", "answered No (--yes answers Yes)", true},
        StreamCase {"DeleteOfAFreeSlot",
                    Before::Nothing,
                    {"delete", "5", "--yes"},
                    1,
                    "",
                    "configuration 5 is not saved",
                    true},
        StreamCase {"Options", Before::Nothing, {"options"}, 0, "User files (3 of 21):", "", true},
        StreamCase {"Rebuild", Before::Nothing, {"rebuild"}, 0, "vantrel.ini is whole", "", true},
        StreamCase {"Usage", Before::Nothing, {"options", "--yes"}, 2, "", "--yes does not go with options", true},
        StreamCase {"SaveWhileAnotherCopyWorks",
                    Before::LockHeld,
                    {"save", "2", "Nightly"},
                    3,
                    "",
                    "Another Vantrel is working on this program folder.",
                    true},
        StreamCase {"RestoreWhileAnotherCopyWorks",
                    Before::LockHeld,
                    {"restore", "1", "--yes"},
                    3,
                    "",
                    "Another Vantrel is working on this program folder.",
                    true},
        StreamCase {"DeleteWhileAnotherCopyWorks",
                    Before::LockHeld,
                    {"delete", "1", "--yes"},
                    3,
                    "",
                    "Another Vantrel is working on this program folder.",
                    true},
        StreamCase {"OptionsWhileAnotherCopyWorks",
                    Before::LockHeld,
                    {"options", "--items", "none"},
                    3,
                    "",
                    "Another Vantrel is working on this program folder.",
                    true}),
    [](const auto& c) { return std::string(c.param.name); });

// Every command but a save names no machine into being: one that is not
// there has its own code, whatever the command.
TEST(NoSuchMachine, HasItsOwnExitCodeForEveryCommand)
{
    // Every command, save among them, meets the same missing machine. Each must answer with
    // kExitNoMachine and nothing on standard output.
    for (const std::vector<std::string>& arguments : {std::vector<std::string> {"list"},
                                                      {"show", "1"},
                                                      {"verify", "1"},
                                                      {"diff", "1"},
                                                      {"save", "1", "A"},
                                                      {"restore", "1", "--yes"},
                                                      {"delete", "1", "--yes"},
                                                      {"options"},
                                                      {"rebuild"},
                                                      {"undo", "--yes"},
                                                      {"show", "undo"}}) {
        const auto run = onNoMachine(arguments);
        EXPECT_EQ(run.code, cli::kExitNoMachine) << arguments.front() << ": " << run.err;
        EXPECT_TRUE(holds(run.err, "vantrel: no hosted machine at ")) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// --- JSON ------------------------------------------------------------------

struct JsonCase {
    const char* name;
    Before before;
    std::vector<std::string> arguments;
    int code;
    const char* errorKind; // nullptr: a result document
    const char* member;    // a member a result document has
};

void PrintTo(const JsonCase& c, std::ostream* out) { *out << c.name; }

class JsonDocument : public ::testing::TestWithParam<JsonCase> {};

// One document on standard output whatever happened, following the
// schema, with its format version; an error object when there was no
// result.
TEST_P(JsonDocument, FollowsTheSchema)
{
    const auto& c = GetParam();
    Prepared p;
    prepare(p, c.before);
    const auto run = p.machine.vantrel(c.arguments);
    EXPECT_EQ(run.code, c.code) << run.err;

    // Parsed without exceptions: output that is not JSON becomes a discarded value. The ASSERT
    // below then fails with the output shown, instead of the parse throwing.
    const auto document = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(document.is_object()) << run.out;
    EXPECT_EQ(schema().violations(document), std::vector<std::string> {}) << run.out;
    EXPECT_EQ(document["format"], cli::kJsonFormat);
    // ordered_json keeps members in written order, where plain json sorts them by key, so only
    // this parse can tell which member came first.
    EXPECT_EQ(nlohmann::ordered_json::parse(run.out).begin().key(), "format") << "the version comes first";
    if (c.errorKind == nullptr) {
        EXPECT_FALSE(document.contains("error")) << run.out;
        EXPECT_TRUE(document.contains(c.member)) << run.out;
        return;
    }
    ASSERT_TRUE(document.contains("error")) << run.out;
    EXPECT_EQ(document["error"]["kind"], c.errorKind);
    EXPECT_EQ(document["error"]["exitCode"], c.code);
    // The messages are the lines standard error had.
    ASSERT_FALSE(document["error"]["messages"].empty());
    // Each message must end a line of standard error.
    for (const auto& line : document["error"]["messages"])
        EXPECT_TRUE(holds(run.err, line.get<std::string>() + "\n")) << line << "\n" << run.err;
}

// Verify with faults and diff with changes exit with 1 yet still give a result document. Show of
// an empty slot, or of a missing undo point, gives an error object of kind fault. A damaged
// archive gives diff the kind "not compared" with 5, a held lock gives "busy" with 3, and slot 9
// gives "usage" with 2.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonDocument,
    ::testing::Values(
        JsonCase {"List", Before::Nothing, {"list", "--json"}, 0, nullptr, "slots"},
        JsonCase {"Show", Before::Nothing, {"show", "1", "--json"}, 0, nullptr, "items"},
        JsonCase {"Verify", Before::Nothing, {"verify", "1", "--json"}, 0, nullptr, "whole"},
        JsonCase {"VerifyWithFaults", Before::ArchiveDamaged, {"verify", "1", "--json"}, 1, nullptr, "faults"},
        JsonCase {"Diff", Before::Nothing, {"diff", "1", "--json"}, 0, nullptr, "files"},
        JsonCase {"DiffWithContent", Before::FilesChanged, {"diff", "1", "--content", "--json"}, 1, nullptr, "files"},
        JsonCase {"ListWithAnUndoPoint", Before::Restored, {"list", "--json"}, 0, nullptr, "undoPoint"},
        JsonCase {"ShowUndo", Before::Restored, {"show", "undo", "--json"}, 0, nullptr, "undoes"},
        JsonCase {"VerifyUndo", Before::Restored, {"verify", "undo", "--json"}, 0, nullptr, "whole"},
        JsonCase {"VerifyUndoWithoutAPoint", Before::Nothing, {"verify", "undo", "--json"}, 1, nullptr, "faults"},
        JsonCase {"DiffUndo", Before::Restored, {"diff", "undo", "--content", "--json"}, 1, nullptr, "files"},
        JsonCase {"ShowUndoWithoutAPoint", Before::Nothing, {"show", "undo", "--json"}, 1, "fault", nullptr},
        JsonCase {"Options", Before::Nothing, {"options", "--json"}, 0, nullptr, "userFiles"},
        JsonCase {"OptionsSet", Before::Nothing, {"options", "--items", "win.ini", "--json"}, 0, nullptr, "items"},
        JsonCase {"ShowOfAFreeSlot", Before::Nothing, {"show", "4", "--json"}, 1, "fault", nullptr},
        JsonCase {"DiffOfADamagedArchive", Before::ArchiveDamaged, {"diff", "1", "--json"}, 5, "not compared", nullptr},
        JsonCase {
            "OptionsRefused", Before::Nothing, {"options", "--remove", "C:\\none.txt", "--json"}, 1, "fault", nullptr},
        JsonCase {"OptionsBusy", Before::LockHeld, {"options", "--items", "none", "--json"}, 3, "busy", nullptr},
        JsonCase {"Usage", Before::Nothing, {"show", "9", "--json"}, 2, "usage", nullptr}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(JsonOfNoMachine, IsAnErrorObject)
{
    // The same missing machine as above, in JSON: still one document, of error kind "no machine".
    const auto run = onNoMachine({"list", "--json"});
    EXPECT_EQ(run.code, cli::kExitNoMachine);
    const auto document = nlohmann::json::parse(run.out);
    EXPECT_EQ(schema().violations(document), std::vector<std::string> {});
    EXPECT_EQ(document["error"]["kind"], "no machine");
}

// "1997-09-08T14:30:00+02:00" as the moment it names.
std::optional<std::time_t> momentOf(const std::string& text)
{
    // All nine fields must be read, or there is no moment. "1997-09-08T14:30:00Z" stops after the
    // Z with seven fields read and gives nullopt.
    std::tm fields {};
    int hours = 0;
    int minutes = 0;
    char sign = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &sign, &hours, &minutes)
        != 9)
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0.
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // The offset in seconds, signed as written: "+02:00" gives (2 * 60 + 0) * 60 = 7200.
    const long offset = (hours * 60L + minutes) * 60 * (sign == '-' ? -1 : 1);
    // timegm reads the fields as UTC whatever TZ says. Taking the offset off turns 14:30 at +02:00
    // into 12:30 UTC, so two texts in different zones compare equal when they name one moment.
    return ::timegm(&fields) - offset;
}

class ZoneScope {
public:
    // TZ is set before tzset, so this process's time functions take up the new zone at once.
    explicit ZoneScope(const char* zone)
        : env_("TZ", zone)
    {
        ::tzset();
    }
    ~ZoneScope() { ::tzset(); }

private:
    ScopedEnv env_;
};

// Saved under one time zone and compared under another: a file that did
// not change was saved at the moment the machine's file says, and both
// times carry the offset of the zone they are shown in.
TEST(JsonTimes, AgreeUnderAnotherTimeZone)
{
    CliMachine m;
    {
        // POSIX zone strings count the other way: VWT+5 is five hours behind UTC and VET-9 nine
        // hours ahead. That is why the saved times must end in +09:00.
        const ZoneScope west("VWT+5");
        ASSERT_EQ(m.vantrel({"save", "1", "West"}).code, 0);
    }
    const ZoneScope east("VET-9");
    const auto run = m.vantrel({"diff", "1", "--json"});
    // Nothing changed between the two runs, so diff must end with kExitDone and every file must be
    // the same.
    ASSERT_EQ(run.code, cli::kExitDone) << run.out << run.err;
    const auto document = nlohmann::json::parse(run.out);
    EXPECT_EQ(schema().violations(document), std::vector<std::string> {});
    ASSERT_FALSE(document["files"].empty());
    for (const auto& file : document["files"]) {
        SCOPED_TRACE(file["path"].get<std::string>());
        ASSERT_EQ(file["status"], "same");
        const std::string saved = file["saved"]["modified"];
        const std::string current = file["current"]["modified"];
        EXPECT_TRUE(saved.ends_with("+09:00")) << saved;
        // The saved time is shown in the zone of the diff, not of the save. It must name the same
        // moment as the file's current modified time.
        EXPECT_EQ(momentOf(saved), momentOf(current)) << saved << " against " << current;
    }
}

// --- delete ------------------------------------------------------------------

// The command's delete leaves the machine as the Tools tab's does.
TEST(Delete, DoesWhatTheToolsTabDoes)
{
    CliMachine byCommand;
    CliMachine byWindow;
    // Both machines get the same two saves through the window, so they differ only in how slot 2
    // is deleted.
    for (CliMachine* m : {&byCommand, &byWindow}) {
        m->windowSave(2, "Gone");
        m->windowSave(3, "Stays");
    }
    const auto run = byCommand.vantrel({"delete", "2", "--yes"});
    const auto boxes = byWindow.inWindow([](catalogue::Catalogue& catalogue, ScriptedFileDialog&) {
        // Entry 1 of the delete list; the trees compared below must then match, with configuration
        // 2 gone from both.
        catalogue.clickDeleteList(1);
        catalogue.deleteConfiguration();
    });

    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(fs::exists(byCommand.programFolder() / "Config2.vtz"));
    EXPECT_FALSE(fs::exists(byCommand.programFolder() / "Config2.ini"));
    EXPECT_EQ(treeDifferences(byCommand.comparable(), byWindow.comparable()), std::vector<std::string> {});
    ASSERT_EQ(boxes.size(), 1u);
    // The one box the window showed must appear on standard error as boxLines renders it, followed
    // by the --yes answer.
    EXPECT_TRUE(holds(run.err, cli::boxLines(boxes.front()) + "\n  answered Yes (--yes)\n")) << run.err;
    const auto listed = byCommand.vantrel({"list", "--json"});
    // The slots array counts from 0: element 1 is configuration 2, now free, and element 2 is
    // configuration 3, still Stays.
    EXPECT_EQ(nlohmann::json::parse(listed.out)["slots"][1]["free"], true);
    EXPECT_EQ(nlohmann::json::parse(listed.out)["slots"][2]["description"], "Stays");
}

// --- options -----------------------------------------------------------------

// The same changes by the command and by the tab's clicks and "Save
// settings" write the same settings file, and the next save takes them.
TEST(Options, SetsWhatTheOptionsTabSets)
{
    const std::string added = "C:\\My Documents\\Budget.csv";
    CliMachine byCommand;
    CliMachine byWindow;
    for (CliMachine* m : {&byCommand, &byWindow})
        writeBytes(m->driveC() / "My Documents" / "Budget.csv", "1;2\r\n");

    // The removal is spelled in lower case and the items in mixed case. Both must still match the
    // list entry and the item names that the window uses exactly.
    const auto run = byCommand.vantrel({"options", "--remove", "c:\\my documents\\todo.txt", "--add", added, "--items",
                                        "win.ini,System.ini,autoexec.bat"});
    byWindow.inWindow([&](catalogue::Catalogue& catalogue, ScriptedFileDialog& dialog) {
        const auto& entries = catalogue.dataForSetUp().userFiles.entries();
        // The window removes by index in the list, found by the exact name.
        catalogue.removeUserFile(static_cast<std::size_t>(
            std::find(entries.begin(), entries.end(), "C:\\My Documents\\Todo.txt") - entries.begin()));
        // The scripted dialog is answered before the click that opens it.
        dialog.setNextAnswer(added);
        catalogue.addUserFileWithDialog();
        // Items are numbered from 1 to kItemCount. Items that are not enabled are left as they
        // stand, and the rest are taken only if they are one of the three named.
        for (int number = 1; number <= static_cast<int>(catalogue::kItemCount); ++number) {
            if (!catalogue.dataForSetUp().saveItemEnabled[static_cast<std::size_t>(number - 1)])
                continue;
            const auto name = cli::itemName(number);
            catalogue.setSaveItem(number, name == "win.ini" || name == "system.ini" || name == "autoexec.bat");
        }
        catalogue.WriteSettings();
    });

    ASSERT_EQ(run.code, 0) << run.err;
    // The two settings files must be the same byte for byte.
    EXPECT_EQ(readBytes(byCommand.programFolder() / "vantrel.ini"),
              readBytes(byWindow.programFolder() / "vantrel.ini"));
    // Item names are padded to 16 columns: "win.ini" takes 7, then 9 spaces follow.
    EXPECT_TRUE(holds(run.out, "  win.ini         taken\n")) << run.out;
    EXPECT_TRUE(holds(run.out, "  config.sys      left out\n")) << run.out;
    EXPECT_TRUE(holds(run.out, "  " + added + "\n")) << run.out;
    EXPECT_FALSE(holds(run.out, "Todo.txt")) << run.out;

    ASSERT_EQ(byCommand.vantrel({"save", "1", "Chosen"}).code, 0);
    const auto shown = nlohmann::json::parse(byCommand.vantrel({"show", "1", "--json"}).out);
    const auto options = nlohmann::json::parse(byCommand.vantrel({"options", "--json"}).out);
    // After a save, each item's saved flag in show must match its taken flag in options, item by
    // item in the same order, and the two user file lists must be equal.
    for (std::size_t i = 0; i < catalogue::kItemCount; ++i)
        EXPECT_EQ(shown["items"][i]["saved"], options["items"][i]["taken"]) << options["items"][i]["name"];
    EXPECT_EQ(shown["userFiles"], options["userFiles"]);
}

struct OptionsRefusal {
    const char* name;
    std::vector<std::string> arguments;
    const char* line;
};

void PrintTo(const OptionsRefusal& c, std::ostream* out) { *out << c.name; }

class OptionsRefused : public ::testing::TestWithParam<OptionsRefusal> {};

// What the tab refuses is refused with its message, and a refusal of one
// part leaves the settings file as it was: the parts before it are not
// written either.
TEST_P(OptionsRefused, ChangeNothing)
{
    CliMachine m;
    for (int i = 0; i < 20; ++i)
        writeBytes(m.driveC() / "More" / ("File" + std::to_string(i) + ".txt"), "x");
    writeBytes(m.driveC() / "Other" / "Todo.txt", "another todo");
    const auto before = m.everything();
    const auto run = m.vantrel(GetParam().arguments);
    // A refusal exits with kExitFault, says that nothing was changed and prints nothing on
    // standard output.
    EXPECT_EQ(run.code, cli::kExitFault) << run.err;
    EXPECT_TRUE(holds(run.err, GetParam().line)) << run.err;
    EXPECT_TRUE(holds(run.err, "vantrel: nothing was changed\n")) << run.err;
    EXPECT_EQ(run.out, "");
    // The whole tree, settings file included, must be as it was before the run.
    EXPECT_EQ(treeDifferences(m.everything(), before), std::vector<std::string> {});
}

std::vector<std::string> manyAdded()
{
    // --items none comes first, so a later refused --add shows that an accepted part is not
    // written either. A new machine lists 3 user files, so the nineteenth add would be the
    // twenty-second, which the limit of 21 refuses.
    std::vector<std::string> arguments {"options", "--items", "none"};
    for (int i = 0; i < 19; ++i) {
        arguments.push_back("--add");
        arguments.push_back("C:\\More\\File" + std::to_string(i) + ".txt");
    }
    return arguments;
}

// A folder is refused as no file, and a host path outside the machine's drives is refused. A
// removal of a file not listed is refused even after an accepted --items.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsRefused,
    ::testing::Values(
        OptionsRefusal {"FileNotThere",
                        {"options", "--add", "C:\\NotThere.txt"},
                        "vantrel: there is no file C:\\NotThere.txt on this machine"},
        OptionsRefusal {"Folder", {"options", "--add", "C:\\More"}, "there is no file C:\\More on this machine"},
        OptionsRefusal {"OffTheDrives", {"options", "--add", "/etc/passwd"}, "it is not on a drive of this machine"},
        OptionsRefusal {"SameOwnName", {"options", "--add", "C:\\Other\\Todo.txt"}, "has the same name as"},
        OptionsRefusal {"TwentySecondFile", manyAdded(), "Max 21 Userfiles alowed"},
        OptionsRefusal {"RemoveOfAFileNotListed",
                        {"options", "--items", "none", "--remove", "C:\\AUTOEXEC.BAT"},
                        "vantrel: the user file list holds no C:\\AUTOEXEC.BAT"}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace vantrel::testing
