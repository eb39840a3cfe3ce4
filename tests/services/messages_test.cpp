// The one table of message texts: placeholders, identifiers, and a table
// swapped in for a while.
#include "services/messages.h"

#include <gtest/gtest.h>

#include <set>

namespace vantrel::services {
namespace {

TEST(MessageText, FillsEachPlaceholderOnceWithWhatIsGiven)
{
    // A file name that holds a placeholder of its own is shown as it is.
    EXPECT_EQ(messageText(MessageId::FileNotFound, {"C:\\%2%1.txt"}), "File C:\\%2%1.txt not found !");
    EXPECT_EQ(messageText(MessageId::ArchiveHoldsOneForBoth, {"Config1.vtz", "C:\\b.htm", "System.ini"}),
              "The archive Config1.vtz holds one file for both\rC:\\b.htm\rand System.ini.");
    // What is not given is left empty.
    EXPECT_EQ(messageText(MessageId::ArchiveNotUnpacked, {"Config1.vtz"}),
              "The archive Config1.vtz could not be unpacked.");
    EXPECT_EQ(messageText(Message {MessageId::NotRestored, {"why"}}), "Configuration not restored !\rwhy");
}

TEST(MessageBox, CarriesItsIdentifier)
{
    const MessageBoxRequest box = messageBox(MessageId::ConfirmRestart);
    EXPECT_EQ(box.id, MessageId::ConfirmRestart);
    // The same box without the identifier shows the same.
    MessageBoxRequest plain = box;
    plain.id = MessageId::None;
    EXPECT_EQ(plain, box);
}

TEST(MessageNames, AreOnePerIdentifier)
{
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < kMessageCount; ++i)
        names.insert(messageName(static_cast<MessageId>(i)));
    EXPECT_EQ(names.size(), kMessageCount);
    EXPECT_EQ(messageName(MessageId::IgnoreMissingFile), "IgnoreMissingFile");
}

TEST(ScopedMessageTexts, StandsInWhileItLivesAndNested)
{
    MessageTextTable outer = builtInMessageTexts();
    outer[static_cast<std::size_t>(MessageId::Saved)] = "outer";
    MessageTextTable inner = builtInMessageTexts();
    inner[static_cast<std::size_t>(MessageId::Saved)] = "inner %1";
    const std::string usual = messageText(MessageId::Saved);
    {
        const ScopedMessageTexts first(outer);
        EXPECT_EQ(messageBox(MessageId::Saved).text, "outer");
        {
            const ScopedMessageTexts second(inner);
            EXPECT_EQ(messageText(MessageId::Saved, {"x"}), "inner x");
        }
        EXPECT_EQ(messageText(MessageId::Saved), "outer");
    }
    EXPECT_EQ(messageText(MessageId::Saved), usual);
}

} // namespace
} // namespace vantrel::services
