/*
 * Tests message box requests: the answer given by a request's default button, the default title,
 * the box shown for a procedure error, and ScriptedMessageBoxes. ScriptedMessageBoxes records
 * every request it is shown and answers from a queue of scripted answers before falling back to
 * the default button's answer.
 */
#include "services/message_box.h"
#include "services/messages.h"
#include "kit/scripted_message_boxes.h"

#include <gtest/gtest.h>

using namespace vantrel::services;
using vantrel::testing::ScriptedMessageBoxes;

namespace {

// One row pairs a button set and the button that is default with the answer that default gives;
// YesNoCancel with the third button as default answers Cancel.
struct DefaultCase {
    MessageButtons buttons;
    DefaultButton button;
    MessageAnswer answer;
};

class DefaultAnswers : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultAnswers, AreTheAnswerOfTheDefaultButton)
{
    MessageBoxRequest request;
    request.buttons = GetParam().buttons;
    request.defaultButton = GetParam().button;
    EXPECT_EQ(defaultAnswer(request), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultAnswers,
    ::testing::Values(DefaultCase {MessageButtons::Ok, DefaultButton::First, MessageAnswer::Ok},
                      DefaultCase {MessageButtons::YesNo, DefaultButton::First, MessageAnswer::Yes},
                      DefaultCase {MessageButtons::YesNo, DefaultButton::Second, MessageAnswer::No},
                      DefaultCase {MessageButtons::YesNoCancel, DefaultButton::Third, MessageAnswer::Cancel},
                      DefaultCase {MessageButtons::OkCancel, DefaultButton::Second, MessageAnswer::Cancel}));

TEST(MessageBoxes, ABoxWithoutTitleShowsTheProgramsTitle) { EXPECT_EQ(MessageBoxRequest {}.title, "Vantrel"); }

TEST(MessageBoxes, AProcedureErrorIsTitledWithItsName)
{
    ScriptedMessageBoxes boxes;
    // The text joins the number and description as "Error: N, text", and the title is the
    // procedure's name followed by _Err.
    showProcedureError(boxes, "GetShortNameFromLongName", 76, "Path not found");
    ASSERT_EQ(boxes.asked().size(), 1u);
    const MessageBoxRequest expected {"Error: 76, Path not found", MessageButtons::Ok, MessageIcon::None,
                                      DefaultButton::First, "GetShortNameFromLongName_Err"};
    EXPECT_EQ(boxes.asked()[0], expected);
    // A caller that answers boxes unseen knows it by its identifier.
    EXPECT_EQ(boxes.asked()[0].id, MessageId::ProcedureError);
}

TEST(MessageBoxes, TheScriptAnswersInTurnThenTheDefaultButtonDoes)
{
    ScriptedMessageBoxes boxes;
    boxes.setNextAnswer(MessageAnswer::No);
    MessageBoxRequest question {"Save settings ? ", MessageButtons::YesNo, MessageIcon::Question, DefaultButton::First,
                                "Confirmation"};
    // The first show takes the queued No; the second finds the queue empty and returns Yes, the
    // answer of the default first button.
    EXPECT_EQ(boxes.show(question), MessageAnswer::No);
    EXPECT_EQ(boxes.show(question), MessageAnswer::Yes);
    EXPECT_EQ(boxes.asked().size(), 2u);
    EXPECT_EQ(boxes.unusedAnswers(), 0u);
}

} // namespace
