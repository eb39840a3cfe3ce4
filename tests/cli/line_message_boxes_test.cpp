// The message boxes of a command: lines on standard error, and the answers
// that decide whether the operation goes on.
#include "cli/line_message_boxes.h"
#include "kit/expected_texts.h"
#include "services/messages.h"

#include <gtest/gtest.h>
#include <sstream>

namespace vantrel::cli {
namespace {

using services::DefaultButton;
using services::MessageAnswer;
using services::MessageBoxRequest;
using services::MessageButtons;
using services::MessageIcon;

using services::MessageId;

MessageBoxRequest withId(MessageBoxRequest request, MessageId id)
{
    request.id = id;
    return request;
}

const MessageBoxRequest kNotFound = withId({"File C:\\x.txt not found !\r\rIgnore ?", MessageButtons::YesNo,
                                            MessageIcon::Critical, DefaultButton::First, "Message"},
                                           MessageId::IgnoreMissingFile);
const MessageBoxRequest kOtherQuestion = withId({"File Vantrel.ini is corruptet !\rRebuild ?", MessageButtons::YesNo,
                                                 MessageIcon::Critical, DefaultButton::First, "Message"},
                                                MessageId::SettingsDamaged);

struct BoxCase {
    const char* name;
    MessageBoxRequest request;
    bool yes; // --yes given
    MessageAnswer answer;
    bool declined;
    std::string lines;
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class Boxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(Boxes, BecomeLinesAndAnswers)
{
    std::ostringstream err;
    LineMessageBoxes boxes(err);
    boxes.answerYes({MessageId::IgnoreMissingFile}, GetParam().yes);

    EXPECT_EQ(boxes.show(GetParam().request), GetParam().answer);
    EXPECT_EQ(boxes.declined(), GetParam().declined);
    EXPECT_EQ(err.str(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Boxes,
    ::testing::Values(BoxCase {"AQuestionTheCommandMayAnswerWithYes", kNotFound, true, MessageAnswer::Yes, false,
                               "Message: File C:\\x.txt not found !\n  Ignore ?\n  answered Yes (--yes)\n"},
                      BoxCase {"TheSameWithoutYes", kNotFound, false, MessageAnswer::No, true,
                               "Message: File C:\\x.txt not found !\n  Ignore ?\n  answered No (--yes answers Yes)\n"},
                      // The identifier decides, not the words: the same text under no
                      // identifier is a question --yes does not answer.
                      BoxCase {"TheTextWithoutItsIdentifier", withId(kNotFound, MessageId::None), true,
                               MessageAnswer::No, true,
                               "Message: File C:\\x.txt not found !\n  Ignore ?\n  answered No\n"},
                      BoxCase {"AnotherQuestionEvenWithYes", kOtherQuestion, true, MessageAnswer::No, true,
                               "Message: File Vantrel.ini is corruptet !\n  Rebuild ?\n  answered No\n"},
                      BoxCase {"OkCancelStops",
                               {"Go on ?", MessageButtons::OkCancel},
                               true,
                               MessageAnswer::Cancel,
                               true,
                               "Vantrel: Go on ?\n  answered Cancel\n"},
                      BoxCase {"AbortRetryIgnoreStops",
                               {"Disk ?", MessageButtons::AbortRetryIgnore},
                               true,
                               MessageAnswer::Abort,
                               true,
                               "Vantrel: Disk ?\n  answered Abort\n"},
                      BoxCase {"AnErrorIsAnsweredOk",
                               {"Configuration not saved !\rThe archive Config1.vtz could not be written.",
                                MessageButtons::Ok, MessageIcon::Critical, DefaultButton::First, "Message"},
                               false,
                               MessageAnswer::Ok,
                               false,
                               "Message: Configuration not saved !\n  The archive Config1.vtz could not be written.\n"},
                      BoxCase {"AnExclamationIsAnsweredOk",
                               {"Another Vantrel is working.", MessageButtons::Ok, MessageIcon::Exclamation},
                               false,
                               MessageAnswer::Ok,
                               false,
                               "Vantrel: Another Vantrel is working.\n"},
                      BoxCase {"NewsIsAnsweredOk",
                               {vantrel::testing::texts::kSavedSuccessfully, MessageButtons::Ok,
                                MessageIcon::Information, DefaultButton::First, "Message"},
                               false,
                               MessageAnswer::Ok,
                               false,
                               "Message: Configuration saved successfull\n"},
                      BoxCase {"ATitleWithBlanksAndEmptyLines",
                               {vantrel::testing::texts::kComponentsMissing, MessageButtons::Ok, MessageIcon::None,
                                DefaultButton::First, "Warning ! "},
                               false,
                               MessageAnswer::Ok,
                               false,
                               "Warning !: Program components missing !\n  Please reinstall Vantrel\n"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(CancelledFileDialog, ChoosesNothingAndCountsAsDeclined)
{
    std::ostringstream err;
    CancelledFileDialog dialog(err);
    EXPECT_EQ(dialog.showOpen({"", "Add file", "All|*.*", "C:\\", 0}), "");
    EXPECT_TRUE(dialog.declined());
    EXPECT_NE(err.str().find("Add file"), std::string::npos);
}

} // namespace
} // namespace vantrel::cli
