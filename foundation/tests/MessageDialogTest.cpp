/*
 * Runs the message and input dialog functions against a scripted service, so no window opens and
 * no user is needed. A test first queues an answer on the service (Enter, Escape, a button or
 * typed text), then calls a dialog function and compares what it returns; the service also records
 * the requests and prompts it receives, which some tests read back. The last two tests work
 * outside the fixture: one with a null service, the other on the fixed names, captions and results
 * of the buttons.
 */
#include "foundation/dialogs/omPublic_msgdlg.h"

#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

// Installs a scripted service for the test and restores the one before afterwards.
class MessageDialog : public ::testing::Test {
protected:
    // Must stay ahead of Scope: members are constructed in order and destroyed in reverse, so the
    // scope is given the address of a live service and is gone before that service is.
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope Scope{&Dialogs};
};

struct AnswerCase {
    TMsgDlgButtons Buttons;
    TModalResult Enter;
    TModalResult Escape;
};

TEST_F(MessageDialog, EnterPressesTheDefaultButtonAndEscapeTheCancelButton)
{
    // The rows pin the order of preference. With Yes, No and OK, Enter gives mrOk, so OK goes
    // before Yes; Escape gives mrNo, as No stands in for a missing Cancel. A lone OK answers both
    // keys.
    const AnswerCase cases[] = {
        {{mbYes, mbNo}, mrYes, mrNo},
        {{mbYes, mbNo, mbCancel}, mrYes, mrCancel},
        {{mbOK, mbCancel}, mrOk, mrCancel},
        {{mbYes, mbCancel}, mrYes, mrCancel},
        {{mbOK}, mrOk, mrOk},
        {{mbAbort, mbRetry, mbIgnore}, mrRetry, mrCancel},   // no cancel button: closing answers mrCancel
        {{mbYes, mbNo, mbOK}, mrOk, mrNo},
        {{mbYesToAll, mbNoToAll}, mrNone, mrCancel},
    };
    for (const AnswerCase& c : cases) {
        Dialogs.PressEnter();
        EXPECT_EQ(Ask("Question?", c.Buttons), c.Enter) << c.Buttons.Bits();
        Dialogs.PressEscape();
        EXPECT_EQ(Ask("Question?", c.Buttons), c.Escape) << c.Buttons.Bits();
    }
}

TEST_F(MessageDialog, AButtonPressedAnswersItsModalResult)
{
    const std::pair<TMsgDlgBtn, TModalResult> buttons[] = {
        {mbYes, mrYes}, {mbNo, mrNo}, {mbOK, mrOk}, {mbCancel, mrCancel}, {mbAbort, mrAbort}, {mbRetry, mrRetry},
        {mbIgnore, mrIgnore}, {mbAll, mrAll}, {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll},
    };
    // The dialog gets all ten buttons, because pressing one it lacks would count as Escape and
    // hide the result under test.
    TMsgDlgButtons all;
    for (const auto& [b, result] : buttons)
        all.Include(b);
    for (const auto& [b, result] : buttons) {
        Dialogs.Press(b);
        EXPECT_EQ(MessageDlg("Which?", mtWarning, all), result) << qPrintable(MsgDlgButtonName(b));
    }
    Dialogs.Press(mbYes);  // a button the dialog does not have counts as Escape
    EXPECT_EQ(Ask("Question?", {mbOK, mbCancel}), mrCancel);
}

TEST_F(MessageDialog, SayAndAskPassTheirMessageTypeAndButtons)
{
    Say(Variant(42));
    Ask("Delete?", {mbYes, mbNo}, mtWarning);
    ShowMessage("Plain");
    MessageDlgPosHelp("Placed", mtError, {mbOK}, 7, 10, 20, "help.chm");
    ASSERT_EQ(Dialogs.Requests.size(), 4U);
    const TMessageDialogRequest& say = Dialogs.Requests[0];
    EXPECT_EQ(say.Message, "42");
    EXPECT_EQ(say.DlgType, mtInformation);
    EXPECT_EQ(say.Buttons, (TMsgDlgButtons{mbOK}));
    EXPECT_EQ(say.X, -1);
    EXPECT_EQ(Dialogs.Requests[1].DlgType, mtWarning);
    EXPECT_EQ(Dialogs.Requests[2].DlgType, mtCustom);
    const TMessageDialogRequest& placed = Dialogs.Requests[3];
    EXPECT_EQ(placed.HelpCtx, 7);
    EXPECT_EQ(placed.X, 10);
    EXPECT_EQ(placed.Y, 20);
    EXPECT_EQ(placed.HelpFileName, "help.chm");
    // This call adds a fifth request, which may move the stored ones, so the references say and
    // placed are not used after it.
    Ask("Default type?");
    EXPECT_EQ(Dialogs.Requests[4].DlgType, mtConfirmation);
    EXPECT_EQ(Dialogs.Requests[4].Buttons, (TMsgDlgButtons{mbYes, mbNo}));
}

TEST_F(MessageDialog, InputQueryKeepsTheValueWhenCancelled)
{
    QString value = "before";
    Dialogs.PressEscape();
    EXPECT_FALSE(InputQuery("Caption", "Name:", value));
    EXPECT_EQ(value, "before");
    Dialogs.Type("after");
    EXPECT_TRUE(InputQuery("Caption", "Name:", value));
    EXPECT_EQ(value, "after");
    // 300 characters go in and 255 come out: the input is cut, not refused.
    Dialogs.Type(QString(300, 'x'));
    EXPECT_TRUE(InputQuery("Caption", "Name:", value));
    EXPECT_EQ(value.size(), 255);
    // Nothing is queued for this call, so the box counts as cancelled and returns its default.
    EXPECT_EQ(InputBox("Caption", "Name:", "default"), "default");
    Dialogs.Type("typed");
    EXPECT_EQ(InputBox("Caption", "Name:", "default"), "typed");
    EXPECT_EQ(Dialogs.Prompts.size(), 5);
}

TEST(MessageDialogWithoutService, AnswersAsEscapeWouldAndCancelsInput)
{
    // A null service stands for a program that installed none: questions still get an answer,
    // chosen by the same rule as Escape.
    TMessageDialogsScope none(nullptr);
    EXPECT_EQ(Ask("Overwrite?", {mbYes, mbNo}), mrNo);
    EXPECT_EQ(Ask("Save?", {mbYes, mbNo, mbCancel}), mrCancel);
    QString value = "kept";
    EXPECT_FALSE(InputQuery("Caption", "Prompt", value));
    EXPECT_EQ(value, "kept");
}

TEST(MessageDialogVocabulary, ButtonsInTheirOrderWithNamesCaptionsAndResults)
{
    std::vector<QString> names;
    // The set is given backwards to show that the list follows the fixed button order.
    for (TMsgDlgBtn b : MsgDlgButtonList({mbHelp, mbCancel, mbNo, mbYes}))
        names.push_back(MsgDlgButtonName(b));
    EXPECT_EQ(names, (std::vector<QString>{"Yes", "No", "Cancel", "Help"}));
    EXPECT_EQ(MsgDlgButtonCaption(mbNoToAll), "N&o to All");
    EXPECT_EQ(MsgDlgButtonCaption(mbYesToAll), "Yes to &All");
    EXPECT_EQ(MsgDlgButtonResult(mbHelp), mrNone);
    EXPECT_EQ(MsgDlgTypeCaption(mtConfirmation), "Confirm");
    EXPECT_EQ(MsgDlgTypeCaption(mtError), "Error");
    EXPECT_EQ(MessageDialogText("Confirm", "Save changes?", {"&Yes", "&No"}),
              "---------------------------\r\nConfirm\r\n---------------------------\r\nSave changes?\r\n"
              "---------------------------\r\nYes   No   \r\n---------------------------\r\n");
}

}  // namespace
}  // namespace brs
