/*
 * Exercises how a Catalogue loads, rebuilds and writes its settings file in the program folder of
 * a ProgramFixture, and how that file ties in with the slot lists, the delete and a second running
 * copy. Helpers build the expected file text as CR LF lines: three per slot, the Windows
 * directory, thirteen item lines, then the user files. Every test reads back the file bytes, the
 * CatalogueData and CatalogueView the catalogue exposes, and the message boxes the fixture
 * recorded, answering them through setNextAnswer. Parameter tables run one body over file endings,
 * damaged contents, unreadable files and lost files. A LockHolder on the lock file stands for
 * another copy.
 */
#include "catalogue/catalogue.h"
#include "platform/file_attributes.h"
#include "support/error_number.h"
#include "support/lock_holder.h"
#include "support/program_fixture.h"

#include "kit/temp_dir.h"
#include "services/program_lock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantrel::catalogue;
using vantrel::services::DefaultButton;
using vantrel::services::MessageAnswer;
using vantrel::services::MessageBoxRequest;
using vantrel::services::MessageButtons;
using vantrel::services::MessageIcon;
using vantrel::testing::errorOf;
using vantrel::testing::ProgramFixture;
using vantrel::testing::readBytes;
using vantrel::testing::writeBytes;

namespace {

// The question a damaged file raises; tests compare whole requests, so text, buttons, icon,
// default button and title must all match.
const MessageBoxRequest
    kRebuildQuestion {"File Vantrel.ini is corruptet !\rRebuild ?\r\rIf you choose 'NO' all settings are lost !",
                      MessageButtons::YesNo, MessageIcon::Critical, DefaultButton::First, "Message"};

// Builds a plain notice with only an Ok button and the "Vantrel" title, as the rebuild shows for
// each slot whose manifest is gone.
MessageBoxRequest okBox(std::string text)
{
    return {std::move(text), MessageButtons::Ok, MessageIcon::None, DefaultButton::First, "Vantrel"};
}

// The lines of a settings file, joined with CR LF.
std::string settingsText(const std::vector<std::string>& lines)
{
    // Every line, the last included, ends in CR LF, so an empty list gives an empty string.
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// Each slot becomes three lines: its description, its date and a reserved value written as " 0 ".
// Five slots give 15 lines.
std::vector<std::string> slotLines(const std::vector<std::array<std::string, 2>>& slots)
{
    std::vector<std::string> lines;
    for (const auto& [description, date] : slots) {
        lines.push_back(description);
        lines.push_back(date);
        lines.push_back(" 0 ");
    }
    return lines;
}

// Thirteen item lines; the file tests index them from 0, so itemsWith(12, ...) changes item 13.
const std::vector<std::string> kDefaultItems
    = {" 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 1 ", " 0 ", " 0 ", " 1 ", " 1 "};

// A settings file of five slots, the Windows directory, the item lines and
// the user file lines.
std::string settingsFile(const std::vector<std::array<std::string, 2>>& slots,
                         const std::vector<std::string>& items = kDefaultItems,
                         const std::vector<std::string>& userFiles = {})
{
    // Five slots of three lines, one directory line and thirteen items make the 29 lines a
    // complete file needs before the user files.
    std::vector<std::string> lines = slotLines(slots);
    lines.push_back("C:\\WINDOWS");
    lines.insert(lines.end(), items.begin(), items.end());
    lines.insert(lines.end(), userFiles.begin(), userFiles.end());
    return settingsText(lines);
}

// Five free slots dated with the same day the fixture's date provider returns, so a first start
// writes exactly this text.
const std::vector<std::array<std::string, 2>> kFreeSlots(5, {"available", "09-08-1997"});

// Gives a file the time of noon on a day, local time.
void setDay(const fs::path& file, int year, int month, int day)
{
    // Zeroed first so the fields mktime reads but this code does not set, such as minutes and
    // seconds, are 0.
    std::tm noon {};
    noon.tm_year = year - 1900;
    noon.tm_mon = month - 1;
    noon.tm_mday = day;
    noon.tm_hour = 12;
    // A value of -1 lets mktime work out daylight saving itself, so noon stays noon in either
    // season.
    noon.tm_isdst = -1;
    // Access and modification time both get the same noon; calling mktime twice on the same fields
    // yields the same value.
    const timespec times[2] = {{std::mktime(&noon), 0}, {std::mktime(&noon), 0}};
    // Flags 0 follow symbolic links. ASSERT in a void helper only returns from the helper, so the
    // caller goes on after a failure.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// Fixture shared by most tests: a fresh program folder, a catalogue whose date provider always
// answers "09-08-1997", and references into its data and view.
class Settings : public ::testing::Test {
protected:
    // The constructor stands in for the directory a start would find before the file is read;
    // tests that reload expect this value to survive a bad directory line.
    Settings() { catalogue.dataForSetUp().windowsDirectory = "C:\\WINDOWS"; }

    // Built from the fixture's program folder, so it is unaffected when a test changes the current
    // directory.
    fs::path settings() const { return fixture.programFolder() / "vantrel.ini"; }
    void putSettings(std::string_view text) { writeBytes(settings(), text); }
    void putManifest(int slot, std::string_view text)
    {
        // Slot numbers here count from 1: putManifest(2, ...) writes Config2.ini, which the lists
        // show at index 1.
        writeBytes(fixture.programFolder() / ("Config" + std::to_string(slot) + ".ini"), text);
    }

    // Members are built in declaration order, so the fixture must come before the catalogue that
    // takes its services, and state and view before nothing they refer to.
    ProgramFixture fixture;
    Catalogue catalogue {fixture.services(), [] { return std::string("09-08-1997"); }};
    // References into the catalogue; they stay valid only as long as the catalogue member itself.
    CatalogueData& state = catalogue.dataForSetUp();
    CatalogueView& view = catalogue.viewForSetUp();
};

TEST_F(Settings, AFirstStartWritesTheFileWithTodaysDate)
{
    // With no file present the load creates one from free slots and writes it at once, without
    // asking anything.
    catalogue.LoadSettings();
    EXPECT_EQ(readBytes(settings()), settingsFile(kFreeSlots));
    // A free slot is listed by its description alone, without a date.
    EXPECT_EQ(view.slotLines, std::vector<std::string>(5, "available"));
    EXPECT_EQ(view.descriptionsLabel, "available\navailable\navailable\navailable\navailable");
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_TRUE(state.settingsClean);
}

TEST_F(Settings, ALaterSaveShowsTheDateOfTheFirstStart)
{
    catalogue.LoadSettings();
    state.slots[0].description = "Games";
    catalogue.WriteSettings();
    // Used slots pad the description to 20 columns before the date: "Games" plus 15 blanks, then
    // "09-08-1997", which is the first-start day rather than today.
    EXPECT_EQ(view.slotLines[0], "Games               09-08-1997");
}

TEST_F(Settings, LoadsWhatWasWritten)
{
    // The file exists on the simulated machine with its own mixed case and a non-ASCII letter, so
    // the read back can take its name from the directory.
    fixture.machine().put("Program Files/Texte/Brief an M\u00fcller.doc");
    fixture.machine().put("WINDOWS/notes.txt");
    catalogue.LoadSettings();
    state.slots[2] = {"Office", "09-08-1997", 7};
    state.windowsDirectory = "C:\\WIN95";
    // kBookmarkItem is counted from 1, so it is turned into an index here; item 1 is switched off
    // to show how a zero item reads back.
    state.saveItems[kBookmarkItem - 1] = 1;
    state.saveItems[0] = 0;
    state.userFiles.add("c:\\program files\\texte\\brief an m\u00fcller.doc");
    state.userFiles.add("C:\\WINDOWS\\notes.txt");
    catalogue.WriteSettings();

    // A second catalogue on the same services and a different day reads what the first wrote; the
    // day must not reach loaded slots.
    Catalogue again(fixture.services(), [] { return std::string("01-01-2000"); });
    again.LoadSettings();
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_EQ(again.dataForSetUp().slots[2].description, "Office");
    EXPECT_EQ(again.dataForSetUp().slots[2].reserved, 7);
    EXPECT_EQ(again.dataForSetUp().windowsDirectory, "C:\\WIN95");
    EXPECT_EQ(again.dataForSetUp().saveItems, state.saveItems);
    // The entries come back as the directory search names them.
    EXPECT_EQ(again.dataForSetUp().userFiles.entries(),
              (std::vector<std::string> {"c:\\Program Files\\Texte\\Brief an M\u00fcller.doc",
                                         "C:\\WINDOWS\\notes.txt"}));
    // After a load, the restore snapshot mirrors what was read: the user files and the item
    // values.
    EXPECT_EQ(again.dataForSetUp().restore.userFiles, again.dataForSetUp().userFiles.entries());
    EXPECT_EQ(again.dataForSetUp().restore.values, state.saveItems);
    // enabled follows the saved value: item 1 was written as 0, so it cannot be restored, while
    // the bookmark item, written as 1, can.
    EXPECT_FALSE(again.dataForSetUp().restore.enabled[0]) << "an item not saved cannot be restored";
    EXPECT_TRUE(again.dataForSetUp().restore.enabled[kBookmarkItem - 1]);
    EXPECT_FALSE(again.dataForSetUp().restorePending);
}

TEST_F(Settings, AUserFileThatIsGoneBecomesAnEmptyLineAndIsDropped)
{
    fixture.machine().put("WINDOWS/notes.txt");
    catalogue.LoadSettings();
    state.userFiles.add("C:\\WINDOWS\\notes.txt");
    state.userFiles.add("C:\\WINDOWS\\gone.txt");
    catalogue.WriteSettings();
    // The missing file is written as an empty line, and it comes first, in the place gone.txt
    // takes before notes.txt, since the entries are expected back in sorted order.
    EXPECT_EQ(readBytes(settings()), settingsFile(kFreeSlots, kDefaultItems, {"", "C:\\WINDOWS\\notes.txt"}));

    // An empty day is enough here because an existing file is loaded and nothing new is dated.
    Catalogue again(fixture.services(), [] { return std::string(); });
    again.LoadSettings();
    EXPECT_EQ(again.dataForSetUp().userFiles.entries(), std::vector<std::string> {"C:\\WINDOWS\\notes.txt"});
}

// One way a valid file may end, with the user file list it must give back.
struct EndingCase {
    const char* name;
    std::string text;
    std::vector<std::string> userFiles;
};

class SettingsEndings : public Settings, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(SettingsEndings, LoadWithoutAFault)
{
    // Each case's text is written as it stands, so the load sees exactly the ending under test.
    putSettings(GetParam().text);
    catalogue.LoadSettings();
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_EQ(state.userFiles.entries(), GetParam().userFiles);
    // Five slot lines show the whole file was accepted and the lists refreshed.
    EXPECT_EQ(view.slotLines.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsEndings,
    ::testing::Values(EndingCase {"RightAfterItem13", settingsFile(kFreeSlots), {}},
                      EndingCase {"WithoutTheLastLineEnd",
                                  settingsFile(kFreeSlots, kDefaultItems, {"C:\\A.TXT"})
                                      .substr(0, settingsFile(kFreeSlots, kDefaultItems, {"C:\\A.TXT"}).size() - 2),
                                  {"C:\\A.TXT"}},
                      EndingCase {"EmptyLinesAmongUserFiles",
                                  settingsFile(kFreeSlots, kDefaultItems, {"", "C:\\B.TXT", "", "C:\\A.TXT", ""}),
                                  {"C:\\A.TXT", "C:\\B.TXT"}}),
    [](const auto& c) { return std::string(c.param.name); });

// --- damaged files -----------------------------------------------------

std::vector<std::string> itemsWith(std::size_t index, std::string value)
{
    // A copy of the default items with one entry replaced, so each damage case differs from a
    // valid file in one line only.
    auto items = kDefaultItems;
    items[index] = std::move(value);
    return items;
}

// A named way to damage the file; damage writes over the given path.
struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
};

const DamageCase kDamages[] = {
    {"FewerThan29Lines", [](const fs::path& f) { writeBytes(f, settingsText(slotLines(kFreeSlots))); }},
    {"LetterInACheckBoxLine", [](const fs::path& f) { writeBytes(f, settingsFile(kFreeSlots, itemsWith(4, "x"))); }},
    {"CheckBoxOutOfRange", [](const fs::path& f) { writeBytes(f, settingsFile(kFreeSlots, itemsWith(12, " 3 "))); }},
    {"ReservedOutOf16Bits",
     [](const fs::path& f) {
         std::string text = settingsFile(kFreeSlots);
         // The first " 0 " in the text is slot 1's reserved line, since neither "available" nor
         // the date hold that pattern; 40000 lies above 32767, the top of a signed 16-bit value.
         text.replace(text.find(" 0 "), 3, "40000");
         writeBytes(f, text);
     }},
    {"DescriptionLongerThan20",
     [](const fs::path& f) {
         // 22 characters, two past the 20 columns a description may take.
         writeBytes(f, settingsFile({{"A description too long", "09-08-1997"},
                                     {"available", "09-08-1997"},
                                     {"available", "09-08-1997"},
                                     {"available", "09-08-1997"},
                                     {"available", "09-08-1997"}}));
     }},
    {"Empty", [](const fs::path& f) { writeBytes(f, ""); }},
    // A line holds one value: a name with a comma is not two names.
    {"UserFileWithAComma",
     [](const fs::path& f) {
         // The comma sits inside a valid path; taking it as a separator would yield two names, so
         // the test expects the line rejected whole.
         writeBytes(f, settingsFile(kFreeSlots, kDefaultItems, {"C:\\A.TXT", "C:\\My Documents\\Smith, John.txt"}));
     }},
    {"UserFileInQuotes",
     [](const fs::path& f) { writeBytes(f, settingsFile(kFreeSlots, kDefaultItems, {"\"C:\\A.TXT\""})); }},
    {"UserFileWithAWildcard",
     [](const fs::path& f) { writeBytes(f, settingsFile(kFreeSlots, kDefaultItems, {"C:\\*.TXT"})); }},
    {"UserFileWithEdgeBlanks",
     [](const fs::path& f) { writeBytes(f, settingsFile(kFreeSlots, kDefaultItems, {" C:\\A.TXT "})); }},
    {"UserFileOnTheHost",
     [](const fs::path& f) {
         // The folder two levels above the settings file lies on the host outside any simulated
         // drive, so this name must never be read.
         writeBytes(f,
                    settingsFile(kFreeSlots, kDefaultItems, {(f.parent_path().parent_path() / "host.txt").string()}));
     }},
    {"UserFileOnADriveTheMachineLacks",
     [](const fs::path& f) { writeBytes(f, settingsFile(kFreeSlots, kDefaultItems, {"Q:\\A.TXT"})); }},
    {"RelativeUserFile",
     [](const fs::path& f) { writeBytes(f, settingsFile(kFreeSlots, kDefaultItems, {"WINDOWS\\A.TXT"})); }},
    {"WindowsDirectoryOnTheHost",
     [](const fs::path& f) {
         std::string text = settingsFile(kFreeSlots);
         // "C:\\WINDOWS" is 10 characters in the text, so exactly the directory line is replaced
         // by the host folder holding the settings file.
         text.replace(text.find("C:\\WINDOWS"), 10, f.parent_path().string());
         writeBytes(f, text);
     }},
    {"WindowsDirectoryOnADriveTheMachineLacks",
     [](const fs::path& f) {
         std::string text = settingsFile(kFreeSlots);
         // Q: is a drive the simulated machine does not have.
         text.replace(text.find("C:\\WINDOWS"), 10, "Q:\\WINDOWS");
         writeBytes(f, text);
     }},
    // The item lines are whole lines too, so nothing after a comma there
    // becomes a user file.
    {"ItemLineWithAComma",
     [](const fs::path& f) { writeBytes(f, settingsFile(kFreeSlots, itemsWith(12, " 1 ,C:\\A.TXT"))); }},
};

class DamagedSettings : public Settings, public ::testing::WithParamInterface<DamageCase> {
protected:
    // The damage runs first and its bytes are kept, so a test can prove the file was left as it
    // was; the manifests come after and are not part of that snapshot.
    void SetUp() override
    {
        GetParam().damage(settings());
        damaged = readBytes(settings());
        putManifest(2, "Games\r\nC:\\WINDOWS\r\n");
        putManifest(4, "Office\r\nC:\\WINDOWS\r\n");
        // Distinct days on the two manifests let the rebuild tests check each slot takes its own
        // manifest's day.
        setDay(fixture.programFolder() / "Config2.ini", 1997, 3, 14);
        setDay(fixture.programFolder() / "Config4.ini", 1998, 11, 2);
    }
    std::string damaged;
};

TEST_P(DamagedSettings, NoLeavesTheFileForTheNextWrite)
{
    // Declining the rebuild must leave the damaged bytes in place and the lists untouched.
    fixture.boxes().setNextAnswer(MessageAnswer::No);
    catalogue.LoadSettings();
    ASSERT_EQ(fixture.boxes().asked().size(), 1u);
    EXPECT_EQ(fixture.boxes().asked()[0], kRebuildQuestion);
    EXPECT_EQ(readBytes(settings()), damaged) << "never lost without the user's Yes";
    // Empty lines show the view was never filled in, not filled with free slots.
    EXPECT_TRUE(view.slotLines.empty()) << "the slot lists are not refreshed";
}

TEST_P(DamagedSettings, YesRebuildsFromTheManifests)
{
    // Accepting rebuilds slot by slot: slots 1, 3 and 5 have no manifest and each gets a notice,
    // in slot order after the question.
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    catalogue.LoadSettings();
    const std::vector<MessageBoxRequest> expected
        = {kRebuildQuestion, okBox("Can't find Config1"), okBox("Can't find Config3"), okBox("Can't find Config5")};
    EXPECT_EQ(fixture.boxes().asked(), expected);
    // Each configuration keeps the day it was saved: its manifest's.
    EXPECT_EQ(view.slotLines, (std::vector<std::string> {"available", "Games               03-14-1997", "available",
                                                         "Office              11-02-1998", "available"}));
    const std::string written = readBytes(settings());
    // Free slots written by a rebuild carry "00-00-0000" instead of a day, unlike a first start.
    EXPECT_TRUE(written.starts_with("available\r\n00-00-0000\r\n 0 \r\nGames\r\n03-14-1997\r\n 0 \r\n")) << written;
    // After a rebuild that wrote the file, the catalogue no longer reports the file as damaged.
    EXPECT_FALSE(catalogue.settingsDamaged());
}

TEST_P(DamagedSettings, ACommandThatOnlyLooksNeitherAsksNorWrites)
{
    // A look-only catalogue may not ask or write, so it reports the damage instead and leaves the
    // file alone.
    catalogue.setLookOnly(true);
    catalogue.LoadSettings();
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_TRUE(catalogue.settingsDamaged());
    EXPECT_EQ(readBytes(settings()), damaged);
}

// ValuesIn takes the whole kDamages array; each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Table, DamagedSettings, ::testing::ValuesIn(kDamages),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Settings, WhatLeadsOffTheDrivesIsNeverTaken)
{
    // A path on the host, outside the machine's root, set between two drive paths to show where
    // reading stops.
    const std::string host = (fixture.machine().root().parent_path() / "host.txt").string();
    std::string text = settingsFile(kFreeSlots, kDefaultItems, {"C:\\A.TXT", host, "C:\\B.TXT"});
    putSettings(text);
    fixture.boxes().setNextAnswer(MessageAnswer::No);
    catalogue.LoadSettings();
    // A.TXT, read before the host path, stays; B.TXT, after it, is never read.
    EXPECT_EQ(state.userFiles.entries(), std::vector<std::string> {"C:\\A.TXT"}) << "what came before the damage stays";

    // The directory line now names the host folder above the machine root, a second kind of damage
    // on a fresh catalogue.
    text.replace(text.find("C:\\WINDOWS"), 10, fixture.machine().root().parent_path().string());
    putSettings(text);
    Catalogue again(fixture.services(), [] { return std::string("09-08-1997"); });
    again.dataForSetUp().windowsDirectory = "C:\\WINDOWS";
    fixture.boxes().setNextAnswer(MessageAnswer::No);
    again.LoadSettings();
    // The directory set before the load is kept because the one in the file was refused.
    EXPECT_EQ(again.dataForSetUp().windowsDirectory, "C:\\WINDOWS") << "the one from the registry stays";
    // Both loads share one fixture, so the record holds the question from each.
    EXPECT_EQ(fixture.boxes().asked(), (std::vector<MessageBoxRequest> {kRebuildQuestion, kRebuildQuestion}));
}

TEST_F(Settings, AWindowsDirectoryWithACommaReadsBackWhole)
{
    fixture.machine().put("WIN,95/WIN.INI");
    catalogue.LoadSettings();
    state.windowsDirectory = "C:\\WIN,95";
    catalogue.WriteSettings();
    Catalogue again(fixture.services(), [] { return std::string(); });
    again.LoadSettings();
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_EQ(again.dataForSetUp().windowsDirectory, "C:\\WIN,95");
    EXPECT_EQ(again.dataForSetUp().saveItems, state.saveItems);
}

TEST_F(Settings, OnlyTheFirst21UserFilesAreReadAndWritten)
{
    std::vector<std::string> userFiles;
    // 3000 names, of which only the first 25 exist on the machine; only the first 21 of those are
    // expected to be kept.
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Docs/file%04d.txt", i);
        if (i < 25)
            fixture.machine().put(name);
        // The name "Docs/file0000.txt" has its slash at index 4; replacing it gives
        // "C:\\Docs\\file0000.txt".
        userFiles.push_back("C:\\" + std::string(name).replace(4, 1, "\\"));
    }
    putSettings(settingsFile(kFreeSlots, kDefaultItems, userFiles));

    const auto start = std::chrono::steady_clock::now();
    catalogue.LoadSettings();
    catalogue.WriteSettings();
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_TRUE(fixture.boxes().asked().empty());
    const std::vector<std::string> first21(userFiles.begin(), userFiles.begin() + 21);
    EXPECT_EQ(state.userFiles.entries(), first21);
    EXPECT_EQ(state.restore.userFiles, first21);
    // The written file holds exactly the 21 names, so names past the limit are dropped on write
    // too.
    EXPECT_EQ(readBytes(settings()), settingsFile(kFreeSlots, kDefaultItems, first21));
    EXPECT_LT(took, std::chrono::seconds(2));
}

// A settings file that is no plain file of the drive is damaged, and is
// never opened: a FIFO would block the start, a link off the drive would
// read a file of the host.
struct UnreadableCase {
    const char* name;
    std::function<void(const fs::path& settings, const fs::path& outside)> make;
};

class UnreadableSettings : public Settings, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableSettings, IsDamagedWithoutBlocking)
{
    // A temporary folder apart from the machine, for a file that lies off every drive.
    vantrel::testing::TempDir outside;
    GetParam().make(settings(), outside.path());
    fixture.boxes().setNextAnswer(MessageAnswer::No);

    // The load runs on its own thread so a blocking open of a FIFO can be noticed rather than
    // hanging the whole test run.
    auto load = std::async(std::launch::async, [&] { catalogue.LoadSettings(); });
    if (load.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the load blocked";
        // A writer that comes and goes lets a blocked reader see the end.
        const int fd = ::open(settings().c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    // get waits for the load to finish and rethrows anything it threw.
    load.get();
    // Each case must be taken as damage: one rebuild question, answered No, so the lists stay
    // empty.
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {kRebuildQuestion});
    EXPECT_TRUE(view.slotLines.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadableSettings,
                         ::testing::Values(UnreadableCase {"Fifo",
                                                           [](const fs::path& settings, const fs::path&) {
                                                               ASSERT_EQ(::mkfifo(settings.c_str(), 0644), 0);
                                                           }},
                                           UnreadableCase {"LinkToAFifo",
                                                           [](const fs::path& settings, const fs::path&) {
                                                               const fs::path fifo = settings.parent_path() / "pipe";
                                                               ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
                                                               // The settings path is a link, so only a check of
                                                               // what the link leads to can spot the FIFO.
                                                               fs::create_symlink(fifo, settings);
                                                           }},
                                           UnreadableCase {"LinkOffTheDrive",
                                                           [](const fs::path& settings, const fs::path& outside) {
                                                               writeBytes(outside / "settings.ini",
                                                                          settingsFile(kFreeSlots));
                                                               // The link points to a valid settings file, so only
                                                               // the place it lies can make it damaged.
                                                               fs::create_symlink(outside / "settings.ini", settings);
                                                           }},
                                           UnreadableCase {"FarTooLarge",
                                                           [](const fs::path& settings, const fs::path&) {
                                                               std::string text = settingsFile(kFreeSlots);
                                                               // A valid file followed by kSettingsFileLimit blank
                                                               // lines, so its size is past the limit by the length
                                                               // of the valid text.
                                                               text.append(kSettingsFileLimit, '\n');
                                                               writeBytes(settings, text);
                                                           }}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Settings, AFaultInsideTheRebuildIsShownAndTheProgramGoesOn)
{
    // A folder at the settings path makes the file unreadable at load and unwritable at the
    // rebuild's end.
    fs::create_directories(settings()); // a folder where the file should be
    putManifest(1, "");                 // a manifest without a first field
    putManifest(2, "This description is far too long\r\n");
    putManifest(3, "Letters\r\n");
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    catalogue.LoadSettings();
    // The rebuild reports each failing manifest and goes on: slot 1 fails reading an empty file
    // (62), slot 2 a description too long (5), slot 3 loads, slots 4 and 5 are missing, and the
    // final write into a folder fails (75).
    const std::vector<MessageBoxRequest> expected = {
        kRebuildQuestion,
        {"Error: 62, Input past end of file", MessageButtons::Ok, MessageIcon::None, DefaultButton::First,
         "RebuildSettings_Err"},
        {"Error: 5, Invalid procedure call or argument", MessageButtons::Ok, MessageIcon::None, DefaultButton::First,
         "RebuildSettings_Err"},
        okBox("Can't find Config4"),
        okBox("Can't find Config5"),
        {"Error: 75, Path/File access error", MessageButtons::Ok, MessageIcon::None, DefaultButton::First,
         "RebuildSettings_Err"},
    };
    EXPECT_EQ(fixture.boxes().asked(), expected);
    // Slot 3 at index 2 was recovered despite the later write failure.
    EXPECT_EQ(state.slots[2].description, "Letters") << "what was recovered stays in memory";
    // Slot 2 at index 1 fell back to free after its error.
    EXPECT_EQ(state.slots[1].description, "available");
}

// --- a settings file that is gone ----------------------------------------

const MessageBoxRequest
    kRebuiltMissing {"File Vantrel.ini was missing !\rIt has been rebuilt from the saved configurations.",
                     MessageButtons::Ok, MessageIcon::Information, DefaultButton::First, "Message"};

// Configurations saved in slots 2 and 4, their settings file lost: no
// question, the slots come back with the days of their manifests, so that a
// save into one of them is never the first thing to find it taken.
struct LostCase {
    const char* name;
    bool lookOnly;
};

class LostSettings : public Settings, public ::testing::WithParamInterface<LostCase> {
protected:
    void SetUp() override
    {
        // The same manifests as the damage tests, with other days, so these days can only come
        // from the manifests.
        putManifest(2, "Games\r\nC:\\WINDOWS\r\n");
        putManifest(4, "Office\r\nC:\\WINDOWS\r\n");
        setDay(fixture.programFolder() / "Config2.ini", 2001, 7, 30);
        setDay(fixture.programFolder() / "Config4.ini", 1999, 12, 31);
    }
};

TEST_P(LostSettings, IsRebuiltFromTheManifestsWithoutAQuestion)
{
    catalogue.setLookOnly(GetParam().lookOnly);
    catalogue.LoadSettings();
    EXPECT_EQ(view.slotLines, (std::vector<std::string> {"available", "Games               07-30-2001", "available",
                                                         "Office              12-31-1999", "available"}));
    EXPECT_EQ(view.descriptionsLabel, "available\nGames\navailable\nOffice\navailable");
    // lastLoad tells a missing file rebuilt from a file created on a first start.
    EXPECT_EQ(catalogue.lastLoad(), Catalogue::SettingsLoad::RebuiltMissing);
    if (GetParam().lookOnly) {
        EXPECT_TRUE(fixture.boxes().asked().empty());
        // Looking still fills the lists from the manifests but creates no file.
        EXPECT_FALSE(fs::exists(settings())) << "looking writes nothing";
        return;
    }
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {kRebuiltMissing});
    // Free slots get "00-00-0000", used ones their manifest's day, as in a rebuild after damage.
    EXPECT_EQ(readBytes(settings()), settingsFile({{"available", "00-00-0000"},
                                                   {"Games", "07-30-2001"},
                                                   {"available", "00-00-0000"},
                                                   {"Office", "12-31-1999"},
                                                   {"available", "00-00-0000"}}));
}

INSTANTIATE_TEST_SUITE_P(Table, LostSettings,
                         ::testing::Values(LostCase {"ByTheWindow", false}, LostCase {"ByACommandThatOnlyLooks", true}),
                         [](const auto& c) { return std::string(c.param.name); });

// A first start that only looks still shows five free slots, without writing them.
TEST_F(Settings, AFirstStartThatOnlyLooksWritesNothing)
{
    catalogue.setLookOnly(true);
    catalogue.LoadSettings();
    EXPECT_EQ(view.slotLines, std::vector<std::string>(5, "available"));
    EXPECT_EQ(catalogue.lastLoad(), Catalogue::SettingsLoad::Created);
    EXPECT_FALSE(fs::exists(settings()));
    EXPECT_TRUE(fixture.boxes().asked().empty());
}

// --- writing -----------------------------------------------------------

TEST_F(Settings, APendingRestoreWritesTheMarkerEveryTime)
{
    catalogue.LoadSettings();
    EXPECT_FALSE(fs::exists(fixture.programFolder() / "Restore.ini"));
    // Only the flag is set; the marker is written by WriteSettings, not by setting it.
    state.restorePending = true;
    catalogue.WriteSettings();
    // The marker is a separate file in the program folder, holding one line.
    EXPECT_EQ(readBytes(fixture.programFolder() / "Restore.ini"), "Restore=1\r\n");
    fs::remove(fixture.programFolder() / "Restore.ini");
    // Removing the marker between writes shows each write recreates it while the restore is
    // pending.
    catalogue.WriteSettings(); // as when the window closes at the restart
    EXPECT_EQ(readBytes(fixture.programFolder() / "Restore.ini"), "Restore=1\r\n");
}

TEST_F(Settings, AWriteFailureReachesTheCaller)
{
    catalogue.LoadSettings();
    // The path is given as the machine sees it; read-only makes the next write fail.
    fixture.machine().files().setAttributes("C:\\progs\\vantrel1_0\\vantrel.ini",
                                            vantrel::platform::attributes::ReadOnly);
    // Marked as changed and with a restore pending, so the test can check both effects of a failed
    // write.
    state.settingsClean = false;
    state.restorePending = true;
    // errorOf catches the failure and returns its error number; 75 is the same number the rebuild
    // showed for a path it could not write.
    EXPECT_EQ(errorOf([&] { catalogue.WriteSettings(); }), 75);
    // Even on failure the data is marked clean again.
    EXPECT_TRUE(state.settingsClean);
    // The marker is written only after the settings file, so a failed settings write leaves none.
    EXPECT_FALSE(fs::exists(fixture.programFolder() / "Restore.ini")) << "no marker without the settings";
}

TEST_F(Settings, WritesInTheProgramDirectoryWhateverIsCurrent)
{
    catalogue.LoadSettings();
    // The machine's current directory moves to the drive root; the write must still go to the
    // program folder.
    fixture.machine().files().changeDirectory("C:\\");
    catalogue.WriteSettings();
    EXPECT_FALSE(fs::exists(fixture.machine().driveC() / "vantrel.ini"));
    EXPECT_TRUE(fs::exists(settings()));
}

// --- the slot lists and the delete -------------------------------------

class Slots : public Settings {
protected:
    void SetUp() override
    {
        // Slots 2 and 4 are used; only slot 2 gets a manifest, an archive and a favorites archive.
        putSettings(settingsFile({{"available", "09-08-1997"},
                                  {"Games", "09-08-1997"},
                                  {"available", "09-08-1997"},
                                  {"Office", "09-08-1997"},
                                  {"available", "09-08-1997"}}));
        for (const char* name : {"Config2.ini", "Config2.vtz", "Config2f.vtz"})
            writeBytes(fixture.programFolder() / name, "x");
        catalogue.LoadSettings();
        // A clean load is a precondition of every Slots test; a question here would mean the setup
        // file was wrong.
        ASSERT_TRUE(fixture.boxes().asked().empty());
    }
};

TEST_F(Slots, TheToolsListEnablesDeleteForUsedSlotsOnly)
{
    EXPECT_FALSE(view.deleteEnabled);
    // List index 1 is slot 2, "Games", a used slot.
    catalogue.clickDeleteList(1);
    EXPECT_TRUE(view.deleteEnabled);
    EXPECT_EQ(state.deleteSelection, 1);
    catalogue.clickDeleteList(2);
    // Index 2 is a free slot, so delete turns off again while the selection still moves.
    EXPECT_FALSE(view.deleteEnabled);
    EXPECT_EQ(state.deleteSelection, 2);
}

TEST_F(Slots, TheRestoreListSetsTheSelectedSlotAndItsText)
{
    catalogue.clickRestoreList(3);
    // Slot text is built as in the lists: description padded to 20 columns, then its day.
    EXPECT_EQ(state.selectedSlot, 3);
    EXPECT_EQ(view.selectedSlotText, "Office              09-08-1997");
}

TEST_F(Slots, DeleteRemovesTheManifestAndArchiveButKeepsTheFavorites)
{
    catalogue.clickDeleteList(1);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    catalogue.deleteConfiguration();
    // Second is the default, so an unanswered question gives No, which the next test relies on.
    const MessageBoxRequest question {"Are you shure to delete\rGames", MessageButtons::YesNo, MessageIcon::Question,
                                      DefaultButton::Second, "Confirmation"};
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {question});
    EXPECT_FALSE(fs::exists(fixture.programFolder() / "Config2.ini"));
    EXPECT_FALSE(fs::exists(fixture.programFolder() / "Config2.vtz"));
    // Config2f.vtz, the favorites archive, is kept while the manifest and main archive go.
    EXPECT_TRUE(fs::exists(fixture.programFolder() / "Config2f.vtz"));
    EXPECT_EQ(view.slotLines[1], "available");
    EXPECT_EQ(view.descriptionsLabel, "available\navailable\navailable\nOffice\navailable");
    // The freed slot keeps its old day in the file, as the start of the written text shows.
    EXPECT_TRUE(readBytes(settings()).starts_with("available\r\n09-08-1997\r\n 0 \r\navailable\r\n09-08-1997\r\n"))
        << "the slot keeps its date";
}

TEST_F(Slots, NoToTheDeleteChangesNothing)
{
    catalogue.clickDeleteList(1);
    const std::string before = readBytes(settings());
    // Without setNextAnswer the fake answers with the default button.
    catalogue.deleteConfiguration(); // No is the default button
    EXPECT_TRUE(fs::exists(fixture.programFolder() / "Config2.ini"));
    // No deletes nothing and writes nothing: the bytes match those read before.
    EXPECT_EQ(readBytes(settings()), before);
    EXPECT_EQ(state.slots[1].description, "Games");
}

TEST_F(Slots, DeleteGoesOnWhenTheFilesAreAlreadyGone)
{
    // Index 3 is Office, used in the settings but with no files on disk.
    catalogue.clickDeleteList(3); // Office: no manifest, no archive
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    catalogue.deleteConfiguration();
    EXPECT_EQ(state.slots[3].description, "available");
    // Missing files produce no error notice; the only box is the confirmation.
    EXPECT_EQ(fixture.boxes().asked().size(), 1u);
}

// --- one writer at a time -----------------------------------------------

// Another copy of Vantrel at work on the program folder.
using OtherCopy = vantrel::testing::LockHolder;

// Any write blocked by the other copy shows this exclamation notice with an Ok button.
const MessageBoxRequest kBusy {std::string(vantrel::services::programBusyText()), MessageButtons::Ok,
                               MessageIcon::Exclamation, DefaultButton::First, "Vantrel"};

class TwoCopies : public Slots {
protected:
    // The lock file's name comes from the program lock service, so the holder and the catalogue
    // use the same file.
    fs::path lockFile() const { return fixture.programFolder() / std::string(vantrel::services::kLockFile); }
};

TEST_F(TwoCopies, WhileTheOtherHoldsTheFolderNothingIsWritten)
{
    const std::string before = readBytes(settings());
    OtherCopy other(lockFile());
    // Everything below depends on the lock actually being held; otherwise the test stops.
    ASSERT_TRUE(other.held());

    state.slots[2].description = "Mine";
    state.restorePending = true;
    // Error 70 reaches the caller along with one busy notice; neither the file nor the restore
    // marker is written.
    EXPECT_EQ(errorOf([&] { catalogue.WriteSettings(); }), 70);
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {kBusy});
    EXPECT_EQ(readBytes(settings()), before);
    EXPECT_FALSE(fs::exists(fixture.programFolder() / "Restore.ini"));
}

TEST_F(TwoCopies, WhileTheOtherHoldsTheFolderTheDeleteChangesNothing)
{
    const std::string before = readBytes(settings());
    OtherCopy other(lockFile());
    ASSERT_TRUE(other.held());

    catalogue.clickDeleteList(1);
    fixture.boxes().setNextAnswer(MessageAnswer::Yes);
    catalogue.deleteConfiguration();
    // Two boxes: the delete confirmation, then the busy notice.
    ASSERT_EQ(fixture.boxes().asked().size(), 2u);
    EXPECT_EQ(fixture.boxes().asked()[1], kBusy);
    EXPECT_TRUE(fs::exists(fixture.programFolder() / "Config2.ini"));
    EXPECT_TRUE(fs::exists(fixture.programFolder() / "Config2.vtz"));
    // The slot stays used in memory too, not just on disk.
    EXPECT_EQ(state.slots[1].description, "Games");
    EXPECT_EQ(readBytes(settings()), before);
}

TEST_F(TwoCopies, OnceTheOtherHasGoneTheWriteGoesThrough)
{
    {
        OtherCopy other(lockFile());
        // The holder releases the lock when it leaves this block, before the write below.
        ASSERT_TRUE(other.held());
    }
    state.slots[2].description = "Mine";
    catalogue.WriteSettings();
    EXPECT_TRUE(readBytes(settings()).find("Mine\r\n") != std::string::npos);
    EXPECT_TRUE(fixture.boxes().asked().empty());
}

TEST_F(TwoCopies, ASlotLeftAsLoadedTakesWhatTheOtherSaved)
{
    // Both copies loaded the same file (slots 2 and 4 used).
    Catalogue second(fixture.services(), [] { return std::string("09-08-1997"); });
    second.LoadSettings();

    state.slots[0].description = "First"; // only this copy
    state.slots[4].description = "Mine";  // both copies
    // The first copy writes First to slot 1 and Mine to slot 5.
    catalogue.WriteSettings();

    auto& other = second.dataForSetUp();
    other.slots[2].description = "Second"; // only the second copy
    other.slots[4].description = "Yours";
    other.slots[1].description = "available"; // the second deleted Games
    // The second copy's slot 1 is still as loaded, so it takes First from the file; slot 5 it
    // changed itself, so Yours wins over Mine; its Second and its delete of Games stand.
    second.WriteSettings();

    const std::vector<std::string> expected = {"First", "available", "Second", "Office", "Yours"};
    const auto descriptions = [](const CatalogueData& s) {
        std::vector<std::string> d;
        for (const auto& slot : s.slots)
            d.push_back(slot.description);
        return d;
    };
    EXPECT_EQ(descriptions(other), expected) << "the first copy's save stays";

    // The first copy writes again (its window closes): what it has not
    // changed since its own write takes the second copy's values.
    catalogue.WriteSettings();
    EXPECT_EQ(descriptions(state), expected);
    EXPECT_TRUE(
        readBytes(settings())
            .starts_with(
                "First\r\n09-08-1997\r\n 0 \r\navailable\r\n09-08-1997\r\n 0 \r\nSecond\r\n09-08-1997\r\n 0 \r\n"
                "Office\r\n09-08-1997\r\n 0 \r\nYours\r\n"));
    EXPECT_EQ(view.slotLines[2], "Second              09-08-1997") << "and shows it";
}

TEST_F(TwoCopies, AFileTheOtherLeftDamagedGivesNothingToTake)
{
    Catalogue second(fixture.services(), [] { return std::string("09-08-1997"); });
    second.LoadSettings();
    // The other copy's write left text that cannot be read, so there are no values to take.
    putSettings("damaged");
    state.slots[0].description = "First";
    catalogue.WriteSettings();
    // With nothing readable, the first copy writes what it holds: its own First and the Games it
    // loaded.
    EXPECT_TRUE(readBytes(settings()).starts_with("First\r\n09-08-1997\r\n 0 \r\nGames\r\n"));
}

} // namespace
