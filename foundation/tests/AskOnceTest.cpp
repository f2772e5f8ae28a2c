// AskOnce and SayOnce through a scripted dialog service: which buttons are asked for, what is stored in
// the section "AskOnce", questions and notices that are no longer shown once the box is ticked, and stored
// values that are damaged or belong to no button of the question.
#include "foundation/settings/omPublic.h"
#include "foundation/dialogs/omPublic_msgdlg.h"

#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

const QString Section = "AskOnce";

// Answers is declared before Scope because Scope takes its address, and because members are
// destroyed in reverse order the scope ends while the scripted dialogs still exist.
class AskOnceTest : public ::testing::Test {
protected:
    TScriptedMessageDialogs Answers;
    TMessageDialogsScope Scope{&Answers};
    const QString Key = "FullScreen";

    // Cleared before the test as well as after it, so that a tick left by an interrupted run
    // cannot suppress the first question.
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    void Forget()
    {
        DeleteFromRegistry(Section, "KV" + Key);
        DeleteFromRegistry(Section, "KV_Res_" + Key);
    }
    // The name is the prefix, "KV" for the tick or "KV_Res_" for the answer. The empty default
    // lets a test tell a value that was never stored from a stored 0.
    Variant Stored(const QString& name) { return ReadFromRegistry(Section, name + Key, Variant()); }
    size_t Shown() const { return Answers.AskOnceRequests.size(); }
};

TEST_F(AskOnceTest, ATickedNoIsReturnedWithoutAskingOrTheDefaultResultWhenOneIsGiven)
{
    // The second argument ticks the box along with the press. Only this one answer is scripted, as
    // the two later calls must return without a window.
    Answers.Press(mbNo, true);
    EXPECT_EQ(AskOnce(Key, "Show the picture full screen?", {mbYes, mbNo}, 0), mrNo);
    ASSERT_EQ(Shown(), 1u);
    EXPECT_EQ(Answers.AskOnceRequests[0].Message, "Show the picture full screen?");
    EXPECT_EQ(Answers.AskOnceRequests[0].Key, Key);
    EXPECT_EQ(Stored("KV").ToInt(), 1);
    EXPECT_EQ(Stored("KV_Res_").ToInt(), mrNo);

    EXPECT_EQ(AskOnce(Key, "Show the picture full screen?", {mbYes, mbNo}, 0), mrNo);
    // A last argument other than 0 wins over the stored answer once the box is ticked: No is
    // stored, yet Yes comes back. With 0 the stored No is returned.
    EXPECT_EQ(AskOnce(Key, "Show the picture full screen?", {mbYes, mbNo}, mrYes), mrYes);
    EXPECT_EQ(Shown(), 1u) << "a ticked question is not shown again";
    EXPECT_EQ(Stored("KV").ToInt(), 1) << "written back after a suppressed call";
    EXPECT_EQ(Stored("KV_Res_").ToInt(), mrNo) << "a suppressed call stores no answer";
}

TEST_F(AskOnceTest, AnUntickedAnswerIsStoredAndTheQuestionAskedAgain)
{
    // The presses are used up in order, Yes by the first call and No by the second.
    Answers.Press(mbYes);
    Answers.Press(mbNo);
    EXPECT_EQ(AskOnce(Key, "q", {mbYes, mbNo}, 0), mrYes);
    EXPECT_EQ(Stored("KV").ToInt(), 0);
    EXPECT_EQ(Stored("KV_Res_").ToInt(), mrYes);
    // The default result mrYes plays no part here: the box is not ticked, so the button pressed
    // decides.
    EXPECT_EQ(AskOnce(Key, "q", {mbYes, mbNo}, mrYes), mrNo);
    EXPECT_EQ(Shown(), 2u);
    EXPECT_EQ(Stored("KV_Res_").ToInt(), mrNo);
}

TEST_F(AskOnceTest, ClosingTheWindowAnswersCancelOrNoAndStoresIt)
{
    Answers.PressEscape();
    EXPECT_EQ(AskOnce(Key, "q", {mbOK, mbCancel}, 0), mrCancel);
    EXPECT_EQ(Stored("KV_Res_").ToInt(), mrCancel);
    // Escape with the box ticked stores No like a pressed button, so the last call below gets it
    // back with no further answer scripted.
    Answers.PressEscape(true);
    EXPECT_EQ(AskOnce(Key, "q", {mbYes, mbNo}, 0), mrNo) << "a Yes-No question has no Cancel to answer";
    EXPECT_EQ(Stored("KV_Res_").ToInt(), mrNo);
    EXPECT_EQ(AskOnce(Key, "q", {mbYes, mbNo}, 0), mrNo) << "the refusal stays a refusal";
}

TEST_F(AskOnceTest, OkAndCancelExactlyAskForThemAndAnyOtherSetForYesAndNo)
{
    struct Case {
        TMsgDlgButtons Given;
        TMsgDlgButtons Asked;
        TModalResult Enter;
    };
    // Only the exact pair OK and Cancel is kept. OK alone, OK and Cancel with Help added, and the
    // empty set all turn into Yes and No, so Enter gives mrYes for them.
    for (const Case& c : {Case{{mbOK, mbCancel}, {mbOK, mbCancel}, mrOk}, Case{{mbYes, mbNo}, {mbYes, mbNo}, mrYes},
                          Case{{mbOK}, {mbYes, mbNo}, mrYes}, Case{{mbOK, mbCancel, mbHelp}, {mbYes, mbNo}, mrYes},
                          Case{{}, {mbYes, mbNo}, mrYes}}) {
        // Enter leaves the box unticked, so the same key can be asked again in the next round.
        Answers.PressEnter();
        EXPECT_EQ(AskOnce(Key, "q", c.Given, 0), c.Enter);
        // The requests pile up over the rounds, so the one just made is the last.
        EXPECT_EQ(Answers.AskOnceRequests.back().Buttons, c.Asked);
    }
}

TEST_F(AskOnceTest, AStoredAnswerThatIsNoButtonsResultCountsAsTheFirstButtons)
{
    struct Case {
        TMsgDlgButtons Buttons;
        Variant Stored;  // Empty: none stored
        TModalResult Result;
    };
    // A stored value counts when it converts to the result of one of the buttons asked for: the
    // text "7" gives mrNo. The text "no", 99, and mrCancel for a Yes-No question match no button,
    // so the first button's result is returned.
    for (const Case& c : {Case{{mbYes, mbNo}, Variant(), mrYes}, Case{{mbYes, mbNo}, mrNo, mrNo},
                          Case{{mbYes, mbNo}, mrYes, mrYes}, Case{{mbYes, mbNo}, mrCancel, mrYes},
                          Case{{mbYes, mbNo}, 99, mrYes}, Case{{mbYes, mbNo}, "no", mrYes},
                          Case{{mbYes, mbNo}, "7", mrNo}, Case{{mbOK, mbCancel}, mrCancel, mrCancel},
                          Case{{mbOK, mbCancel}, mrNo, mrOk}, Case{{mbOK, mbCancel}, -1, mrOk}}) {
        // The tick makes each call take the stored value. No answer is scripted, and the count
        // after the loop confirms that no window was shown.
        WriteToRegistry(Section, "KV" + Key, true);
        // An empty value stands for a missing one, so whatever the previous round stored has to be
        // removed.
        if (c.Stored.IsEmpty())
            DeleteFromRegistry(Section, "KV_Res_" + Key);
        else
            WriteToRegistry(Section, "KV_Res_" + Key, c.Stored);
        EXPECT_EQ(AskOnce(Key, "q", c.Buttons, 0), c.Result) << c.Stored.ToString().toStdString();
    }
    EXPECT_EQ(Shown(), 0u);
}

TEST_F(AskOnceTest, ADamagedTickCountsAsUnticked)
{
    // Text that is no truth value must not silence the question. The unticked answer then
    // overwrites it with 0.
    WriteToRegistry(Section, "KV" + Key, "yes please");
    Answers.Press(mbOK);
    EXPECT_EQ(AskOnce(Key, "q", {mbOK, mbCancel}, 0), mrOk);
    EXPECT_EQ(Shown(), 1u);
    EXPECT_EQ(Stored("KV").ToInt(), 0);
}

TEST_F(AskOnceTest, SayOnceShowsTheNoticeUntilTheBoxIsTicked)
{
    Answers.Press(mbOK);
    EXPECT_TRUE(SayOnce(Key, "The picture was saved."));
    ASSERT_EQ(Shown(), 1u);
    EXPECT_EQ(Answers.AskOnceRequests[0].Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(Answers.AskOnceRequests[0].Message, "The picture was saved.");
    EXPECT_EQ(Stored("KV").ToInt(), 0);

    Answers.Press(mbOK, true);
    EXPECT_TRUE(SayOnce(Key, "The picture was saved."));
    EXPECT_EQ(Stored("KV").ToInt(), 1);
    // False tells the caller that the notice was suppressed; the two calls that showed it returned
    // true.
    EXPECT_FALSE(SayOnce(Key, "The picture was saved."));
    EXPECT_EQ(Shown(), 2u) << "no longer shown";
    EXPECT_TRUE(Stored("KV_Res_").IsEmpty()) << "a notice stores no answer";
}

// This test stands outside the fixture, since it needs a scope without a service, and therefore
// clears its own keys.
TEST(AskOnceWithoutAService, AnswersAsEscapeAndStoresIt)
{
    TMessageDialogsScope none(nullptr);
    // A tick left under this key would return a stored answer instead of taking the path without a
    // window.
    DeleteFromRegistry(Section, "KVNoWindow");
    EXPECT_EQ(AskOnce("NoWindow", "q", {mbOK, mbCancel}, 0), mrCancel);
    EXPECT_EQ(ReadFromRegistry(Section, "KV_Res_NoWindow", 0).ToInt(), mrCancel);
    EXPECT_TRUE(SayOnce("NoWindow2", "n"));
    DeleteFromRegistry(Section, "KVNoWindow");
    DeleteFromRegistry(Section, "KV_Res_NoWindow");
    DeleteFromRegistry(Section, "KVNoWindow2");
}

}  // namespace
}  // namespace brs
