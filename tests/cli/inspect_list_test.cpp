#include "inspect_fixture.h"

#include "cli/inspect_text.h"

#include <gmock/gmock.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace vantrel;
using namespace vantrel::testing::inspect_tests;
using vantrel::testing::readBytes;
using vantrel::testing::writeBytes;

namespace {

struct SlotFacts {
    int slot;
    bool free;
    const char* description;
    bool archive;
    bool favorites;
    const char* favoritesColumn;
};

// Slot 2 saved with its favorites, slot 4 without them and its archive
// gone since, slot 5 with favorites whose archive is gone since; the rest
// free. A favorites archive that was never made is not missing. Both forms
// say the same of every slot.
TEST_F(Inspect, ListShowsEverySlotWithItsArchives)
{
    state().saveItems[catalogue::kFavoritesItem - 1] = 1;
    saveSlot(2, "Office97");
    state().saveItems[catalogue::kFavoritesItem - 1] = 0;
    saveSlot(4, "Games");
    fs::remove(program("Config4.vtz"));
    state().saveItems[catalogue::kFavoritesItem - 1] = 1;
    saveSlot(5, "Nightly");
    fs::remove(program("Config5f.vtz"));

    const std::vector<SlotFacts> expected = {
        {1, true, "", false, false, ""},
        {2, false, "Office97", true, true, "present"},
        {3, true, "", false, false, ""},
        {4, false, "Games", false, false, "not saved"},
        {5, false, "Nightly", true, false, "missing"},
    };

    const Outcome plain = list();
    EXPECT_EQ(plain.exitCode, cli::kExitDone);
    EXPECT_EQ(plain.err, "");
    const auto lines = plain.outLines();
    ASSERT_EQ(lines.size(), 7u) << plain.out;
    EXPECT_EQ(lines[0], "Slot  Description           Saved             Archive  Favorites");
    // No restore has had its next start: there is nothing to undo.
    EXPECT_EQ(lines[6], "undo  none");
    const Outcome json = list(true);
    EXPECT_EQ(json.exitCode, cli::kExitDone);
    const auto document = json.json();
    ASSERT_EQ(document["slots"].size(), 5u);
    EXPECT_TRUE(document["undoPoint"].is_null()) << json.out;

    for (const auto& facts : expected) {
        SCOPED_TRACE("slot " + std::to_string(facts.slot));
        const std::string& line = lines[static_cast<std::size_t>(facts.slot)];
        const auto& slot = document["slots"][static_cast<std::size_t>(facts.slot - 1)];
        EXPECT_EQ(slot["slot"], facts.slot);
        EXPECT_EQ(slot["free"], facts.free);
        EXPECT_EQ(slot["archive"]["name"], "Config" + std::to_string(facts.slot) + ".vtz");
        EXPECT_EQ(slot["archive"]["present"], facts.archive);
        EXPECT_EQ(slot["favoritesArchive"]["name"], "Config" + std::to_string(facts.slot) + "f.vtz");
        EXPECT_EQ(slot["favoritesArchive"]["present"], facts.favorites);
        if (!facts.free) {
            EXPECT_EQ(slot["favoritesArchive"]["saved"], std::string(facts.favoritesColumn) != "not saved");
        }
        if (facts.free) {
            EXPECT_EQ(line, std::to_string(facts.slot) + "     available");
            EXPECT_TRUE(slot["description"].is_null());
            EXPECT_TRUE(slot["date"].is_null());
            continue;
        }
        EXPECT_EQ(slot["description"], facts.description);
        EXPECT_EQ(slot["date"], "1997-09-08");
        std::string description = facts.description;
        description.resize(22, ' ');
        // The manifests were written today, not on the slots' day: their
        // time tells nothing of the save, and the day stands alone.
        EXPECT_EQ(line, std::to_string(facts.slot) + "     " + description + "1997-09-08        "
                            + (facts.archive ? "present  " : "missing  ") + facts.favoritesColumn);
    }
}

// A rebuilt settings file knows no dates; a hand-made one may hold a
// control character, which is shown escaped, not sent to the terminal.
TEST_F(Inspect, ListShowsUnknownDatesAndEscapesDescriptions)
{
    state().slots[0].description = "Clean\x1b[2J";
    state().slots[0].dateText = "00-00-0000";
    const Outcome plain = list();
    EXPECT_EQ(plain.outLines().at(1),
              "1     Clean\\x1b[2J" + std::string(10, ' ') + "unknown           missing  missing");
    const auto document = list(true).json();
    EXPECT_EQ(document["slots"][0]["description"], "Clean\x1b[2J");
    EXPECT_TRUE(document["slots"][0]["date"].is_null());
}

} // namespace

namespace {

std::time_t localTime(int hour, int minute)
{
    std::tm fields {};
    fields.tm_year = 97;
    fields.tm_mon = 8;
    fields.tm_mday = 8;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

void writtenAt(const fs::path& file, std::time_t time)
{
    const timespec times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Two saves of one day are told apart by their time, and a description
// with letters beyond ASCII (Windows-1252 in the settings file) keeps the
// columns after it in line.
TEST_F(Inspect, ListShowsTheTimeOfEachSaveInColumns)
{
    saveSlot(1, "Morning");
    saveSlot(2, "Evening");
    state().slots[0].description = "Caf\xc3\xa9 B\xc3\xbcro";
    writtenAt(program("Config1.ini"), localTime(9, 5));
    writtenAt(program("Config2.ini"), localTime(21, 40));

    const auto lines = list().outLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(
        lines[1].starts_with("1     Caf\xc3\xa9 B\xc3\xbcro" + std::string(13, ' ') + "1997-09-08 09:05  present"))
        << lines[1];
    EXPECT_TRUE(lines[2].starts_with("2     Evening" + std::string(15, ' ') + "1997-09-08 21:40  present")) << lines[2];
    EXPECT_EQ(cli::displayWidth(lines[1]), cli::displayWidth(lines[2]));

    const auto slots = list(true).json()["slots"];
    EXPECT_EQ(slots[0]["saved"], cli::isoTime(localTime(9, 5)));
    EXPECT_TRUE(slots[0]["saved"].get<std::string>().starts_with("1997-09-08T09:05:00")) << slots[0]["saved"];
    EXPECT_TRUE(slots[2]["saved"].is_null());
}

} // namespace
