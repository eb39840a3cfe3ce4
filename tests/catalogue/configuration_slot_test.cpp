/*
 * Checks how a configuration slot becomes its one-line display and how a date becomes text, then
 * how the user file list places its entries. A slot line pads the description to twenty characters
 * and puts the date after it. A free slot shows its description alone, and a longer description
 * raises error number 5. The list keeps its entries sorted without regard to case, and each add
 * returns the index where the new entry landed.
 */
#include "catalogue/configuration_slot.h"
#include "catalogue/user_file_list.h"
#include "support/error_number.h"

#include <gtest/gtest.h>

using namespace vantrel::catalogue;
using vantrel::testing::errorOf;

namespace {

// Fixes the date and sets the last field to 0, so each test varies only the description.
ConfigurationSlot slot(std::string description, std::string date = "09-08-1997")
{
    return {std::move(description), std::move(date), 0};
}

TEST(SlotLines, PutTheDateInTheTwentyFirstColumn)
{
    EXPECT_EQ(slotLine(slot("Games")), "Games               09-08-1997");
    // Five characters of description, fifteen blanks and the ten-character date make 30.
    EXPECT_EQ(slotLine(slot("Games")).size(), 30u);
    EXPECT_EQ(slotLine(slot("12345678901234567890")), "1234567890123456789009-08-1997");
    // Padding counts characters, not bytes: the six characters of the name get 14 blanks, so the
    // two-byte character does not shorten the gap.
    EXPECT_EQ(slotLine(slot("M\u00fcller")), "M\u00fcller              09-08-1997") << "counted in characters";
}

TEST(SlotLines, AFreeSlotShowsAvailableOnly)
{
    EXPECT_EQ(slotLine(slot("available")), "available");
    EXPECT_TRUE(slot("available").isFree());
    EXPECT_FALSE(slot("Available").isFree()) << "the comparison is exact";
    EXPECT_EQ(slotLine(slot("Available")), "Available           09-08-1997");
}

TEST(SlotLines, ADescriptionLongerThanTwentyIsAFault)
{
    EXPECT_EQ(errorOf([] { slotLine(slot("123456789012345678901")); }), 5);
}

TEST(DateText, IsMonthDayYear)
{
    EXPECT_EQ(dateText(1997, 9, 8), "09-08-1997");
    EXPECT_EQ(dateText(2026, 12, 13), "12-13-2026");
}

TEST(UserFileList, KeepsAlphabeticalOrderWithoutRegardToCase)
{
    UserFileList list;
    EXPECT_EQ(list.add("C:\\Texte\\notes.txt"), 0u);
    // In plain byte order a lowercase a sorts after an uppercase T; index 0 shows that case is
    // ignored.
    EXPECT_EQ(list.add("C:\\autoexec.bat"), 0u);
    EXPECT_EQ(list.add("C:\\WINDOWS\\win.ini"), 2u);
    // A path equal to an earlier one apart from case goes after it, so index 2 and not 1.
    EXPECT_EQ(list.add("c:\\texte\\NOTES.TXT"), 2u) << "after the equal entry";
    // A duplicate is kept, not refused, and goes after its twin at index 1.
    EXPECT_EQ(list.add("C:\\autoexec.bat"), 1u) << "the same path twice";
    EXPECT_EQ(list.entries(), (std::vector<std::string> {"C:\\autoexec.bat", "C:\\autoexec.bat", "C:\\Texte\\notes.txt",
                                                         "c:\\texte\\NOTES.TXT", "C:\\WINDOWS\\win.ini"}));
    list.removeAt(2);
    EXPECT_EQ(list.entries()[2], "c:\\texte\\NOTES.TXT");
    // An index past the end leaves the list unchanged, so the size stays 4.
    list.removeAt(99); // nothing there
    EXPECT_EQ(list.size(), 4u);
}

} // namespace
