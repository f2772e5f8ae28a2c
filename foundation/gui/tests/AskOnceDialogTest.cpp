// The ask-once window offscreen: its design, the notice with OK alone, and AskOnce and SayOnce through the
// widget dialog service, answered by clicking and by closing the window, also from a worker thread.
#include "ModalAnswer.h"
#include "foundation/gui/dialogAskOnce.h"
#include "foundation/settings/omPublic.h"

#include "testing/TestPrinters.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace brs {
namespace {

// Shared by all tests here, which is why the stored answer has to be removed around each of them.
const QString Key = "ivCrop";

class AskOnceDialog : public ::testing::Test {
protected:
    TWidgetMessageDialogs Dialogs;
    // Routes the dialog calls to Dialogs for the lifetime of the fixture, so it is declared after
    // the object it points to.
    TMessageDialogsScope Scope{&Dialogs};

    // Cleared before as well as after, so that an answer left by an interrupted run cannot
    // suppress the window.
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    static void Forget()
    {
        DeleteFromRegistry("AskOnce", "KV" + Key);
        DeleteFromRegistry("AskOnce", "KV_Res_" + Key);
    }
    // Ticks the box when asked, then clicks the named button.
    static std::function<void(QWidget*)> Click(const char* button, bool tick)
    {
        // The button name is captured as a pointer, so it must outlive the returned function; the
        // string literals passed here do. ASSERT_NE needs a function returning void, which this
        // lambda is.
        return [=](QWidget* w) {
            auto* dialog = qobject_cast<TdlgAskOnce*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->cbAskAgain->setChecked(tick);
            QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        };
    }
};

TEST_F(AskOnceDialog, HasTheSizeCaptionControlsAndTextsOfItsDesign)
{
    // The unique_ptr takes ownership of the form that NewForm returns.
    std::unique_ptr<TdlgAskOnce> dialog(NewForm<TdlgAskOnce>());
    dialog->SetMessage("Crop the <b>picture</b>?");
    dialog->SetButtons({mbYes, mbNo});
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Info");
    EXPECT_EQ(dialog->size(), QSize(496, 112));
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog->lblSay->text(), "<p align=\"center\">\r\nCrop the <b>picture</b>?</p>");
    EXPECT_EQ(dialog->lblSay->textFormat(), Qt::RichText);
    EXPECT_EQ(dialog->cbAskAgain->text(), "do not show this again");
    EXPECT_FALSE(dialog->cbAskAgain->isChecked());
    EXPECT_EQ(dialog->pbOk->text(), "Yes");
    EXPECT_EQ(dialog->pbCancel->text(), "No");
    EXPECT_TRUE(dialog->pbOk->isDefault());
    EXPECT_LT(dialog->cbAskAgain->x(), dialog->pbOk->x()) << "the box bottom left";
    EXPECT_EQ(dialog->AlphaShow()->SpeedSetting(), asFast);
    EXPECT_EQ(dialog->frameGeometry().topLeft(), CentreOnMonitor(dialog->frameGeometry().size(), QRect(0, 0, 1280, 1024)));

    // The buttons can be set again while the window is showing, and the captions follow.
    dialog->SetButtons({mbOK, mbCancel});
    EXPECT_EQ(dialog->pbOk->text(), "OK");
    EXPECT_EQ(dialog->pbCancel->text(), "Cancel");
}

TEST_F(AskOnceDialog, ANoticeShowsOkAloneCentred)
{
    std::unique_ptr<TdlgAskOnce> dialog(NewForm<TdlgAskOnce>());
    dialog->SetButtons({mbOK});
    dialog->show();
    EXPECT_FALSE(dialog->pbCancel->isVisible());
    EXPECT_EQ(dialog->pbOk->text(), "OK");
    // 248 - 37.5 = 210.5, a tie that goes to the even 210; rounding half up would give 211.
    EXPECT_EQ(dialog->pbOk->x(), 210) << "round(496 / 2 - 75 / 2), half to even";
}

TEST_F(AskOnceDialog, ATickedNoIsKeptAndTheQuestionNoLongerShown)
{
    // Set up before the question, because AskOnce does not return until the window has been
    // answered.
    ModalAnswer answer(Click("pbCancel", true));
    EXPECT_EQ(AskOnce(Key, "Crop?", {mbYes, mbNo}, 0), mrNo);
    EXPECT_TRUE(answer.Done());
    // Two values are stored: "KV" marks the question as settled and "KV_Res_" holds the button
    // chosen.
    EXPECT_EQ(ReadFromRegistry("AskOnce", "KV" + Key, 0).ToInt(), 1);
    EXPECT_EQ(ReadFromRegistry("AskOnce", "KV_Res_" + Key, 0).ToInt(), mrNo);

    // Acts as a detector: had a window appeared, it would have been closed and Done() would be
    // true.
    ModalAnswer none([](QWidget* w) { w->close(); });
    EXPECT_EQ(AskOnce(Key, "Crop?", {mbYes, mbNo}, 0), mrNo);
    // The last argument decides what a suppressed question returns: 0 gives the stored mrNo, any
    // other value, here mrYes, is returned in its place.
    EXPECT_EQ(AskOnce(Key, "Crop?", {mbYes, mbNo}, mrYes), mrYes);
    // Lets the event loop run for a moment, so that a window arriving late would still be noticed.
    QTest::qWait(20);
    EXPECT_FALSE(none.Done()) << "nothing was shown";
}

TEST_F(AskOnceDialog, ClosingTheWindowAnswersCancelOrNo)
{
    const auto close = [](QWidget* w) { w->close(); };
    {
        ModalAnswer answer(close);
        EXPECT_EQ(AskOnce(Key, "Go on?", {mbOK, mbCancel}, 0), mrCancel);
    }
    // The answer is stored although the box was not ticked. It does not settle the question, which
    // is why the next two blocks are asked again under the same key.
    EXPECT_EQ(ReadFromRegistry("AskOnce", "KV_Res_" + Key, 0).ToInt(), mrCancel);
    {
        ModalAnswer answer([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        EXPECT_EQ(AskOnce(Key, "Go on?", {mbYes, mbNo}, 0), mrNo);
    }
    {
        ModalAnswer answer(Click("pbOk", false));
        EXPECT_EQ(AskOnce(Key, "Go on?", {mbOK, mbCancel}, 0), mrOk);
    }
}

TEST_F(AskOnceDialog, SayOnceShowsUntilTheBoxIsTicked)
{
    {
        ModalAnswer answer(Click("pbOk", true));
        // The return value tells whether the notice was shown: true here, false once the box has
        // been ticked.
        EXPECT_TRUE(SayOnce(Key, "Saved."));
        EXPECT_TRUE(answer.Done());
    }
    ModalAnswer none([](QWidget* w) { w->close(); });
    EXPECT_FALSE(SayOnce(Key, "Saved."));
    QTest::qWait(20);
    EXPECT_FALSE(none.Done());
}

TEST_F(AskOnceDialog, AQuestionFromAWorkerThreadIsShownOnTheGuiThread)
{
    QThread* shownOn = nullptr;
    ModalAnswer answer([&](QWidget* w) {
        shownOn = QThread::currentThread();
        Click("pbOk", false)(w);
    });
    TModalResult result = mrNone;
    // The captured result is read only after the worker has finished. The call has to keep the GUI
    // thread's events running meanwhile, since the window is answered there.
    EXPECT_TRUE(RunOnWorkerThread([&] { result = AskOnce(Key, "From the batch", {mbYes, mbNo}, 0); })) << "the question was not answered within 20 s";
    EXPECT_EQ(result, mrYes);
    // Widgets may be used only on the GUI thread, so the question must have crossed over from the
    // worker.
    EXPECT_EQ(shownOn, qApp->thread());
}

}  // namespace
}  // namespace brs
