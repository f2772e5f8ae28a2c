// The progress dialog offscreen: its layout, text and position writes that keep the interface alive, and
// Cancel, which asks first and only sets the flag that a long operation polls.
#include "foundation/gui/dialogProgress.h"

#include "foundation/settings/omPublic_translate.h"

#include "testing/TestPrinters.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace brs {
namespace {

// The translation test expects this same sentence in capitals, so a change of wording touches both
// places.
const QString Question = "Are you sure you want to cancel?";

// The order of the fields matters: the script of answers exists before the scope that points at
// it, and the dialog comes last. Destruction runs the other way, so the dialog goes while its
// message script is still in place.
class ProgressDialog : public ::testing::Test {
protected:
    // Press queues the answer for a later question, and Requests keeps the questions asked, so a
    // test sets its answers before it triggers Cancel.
    TScriptedMessageDialogs Answers;
    TMessageDialogsScope Scope{&Answers};
    std::unique_ptr<TdlgProgress> Dialog{NewForm<TdlgProgress>()};
};

// Whether an event posted before the call is delivered during it.
template <class Call>
bool DeliversPostedEvents(Call call)
{
    bool delivered = false;
    // The queued connection keeps the lambda from running here; it waits until something processes
    // events.
    QMetaObject::invokeMethod(qApp, [&] { delivered = true; }, Qt::QueuedConnection);
    call();
    // The result is taken before the processEvents below, which would otherwise make the answer
    // true for a call that delivers nothing.
    const bool during = delivered;
    // Delivers the event if the call did not. It writes to a local variable by reference, so it
    // must not stay in the queue after the return.
    QCoreApplication::processEvents();
    return during;
}

TEST_F(ProgressDialog, HasTheControlsCaptionAndPlaceOfItsDesign)
{
    Dialog->show();
    EXPECT_EQ(Dialog->windowTitle(), "Progress...");
    EXPECT_EQ(Dialog->size(), QSize(387, 179));
    EXPECT_EQ(Dialog->frameGeometry().topLeft(), CentreOnMonitor(Dialog->frameGeometry().size(), QRect(0, 0, 1280, 1024)));
    EXPECT_EQ(Dialog->lblInfo->geometry(), QRect(12, 72, 361, 65));
    EXPECT_EQ(Dialog->pbProgress->geometry(), QRect(66, 8, 273, 57));
    const int outerWidth = Dialog->frameGeometry().width();
    // 136 and 34 are half the widths 272 and 68, and the middle is that of the outer frame. With a
    // frame no wider than the form, 387 / 2 gives 193, so the left edges are 57 and 159.
    EXPECT_EQ(Dialog->Animate1->geometry(), QRect(outerWidth / 2 - 136, 7, 272, 60)) << "centred in the form";
    EXPECT_EQ(Dialog->pbCancel->geometry(), QRect(outerWidth / 2 - 34, 145, 68, 25)) << "centred in the form";
    EXPECT_TRUE(Dialog->Animate1->isVisible());
    EXPECT_TRUE(Dialog->Animate1->Active());
    EXPECT_EQ(Dialog->Animate1->CommonAVI(), aviCopyFiles);
    EXPECT_FALSE(Dialog->pbProgress->isVisible());
    EXPECT_EQ(Dialog->pbCancel->text(), "Cancel");
    EXPECT_TRUE(Dialog->lblInfo->text().isEmpty());
    EXPECT_FALSE(Dialog->isModal());
    EXPECT_FALSE(Dialog->StoreToRegistry());
}

TEST_F(ProgressDialog, TextAndPositionWritesShowAndProcessPendingEventsButMaxDoesNot)
{
    Dialog->show();
    Dialog->Animate1->hide();
    Dialog->pbProgress->show();
    EXPECT_FALSE(DeliversPostedEvents([&] { Dialog->SetMax(10); }));
    EXPECT_EQ(Dialog->Max(), 10);
    EXPECT_TRUE(DeliversPostedEvents([&] { Dialog->SetPos(3); }));
    EXPECT_EQ(Dialog->Pos(), 3);
    EXPECT_EQ(Dialog->pbProgress->value(), 3);
    Dialog->SetPos(12);
    EXPECT_EQ(Dialog->Pos(), 10) << "kept within the range";

    const QString text = "photo.jpg (40%)<br><font size=\"7\">in holiday</font>";
    EXPECT_TRUE(DeliversPostedEvents([&] { Dialog->SetProgressText(text); }));
    EXPECT_EQ(Dialog->ProgressText(), text);
    // ProgressText gives back the text as it was set, while the label holds a converted copy:
    // centred, with the HTML size, which is a step on a scale, turned into points.
    EXPECT_EQ(Dialog->lblInfo->text(),
              "<p align=\"center\">photo.jpg (40%)<br><font style=\"font-size:7pt\">in holiday</font></p>");
}

TEST(HtmlLabelText, FontSizesArePointSizes)
{
    // The attribute is found with or without quotes and in a tag of either case, other attributes
    // stay, and the same words outside a tag are left alone.
    const std::pair<QString, QString> cases[] = {
        {"<font size=\"7\">a</font>", "<font style=\"font-size:7pt\">a</font>"},
        {"<FONT color=\"red\" size=10>a</FONT>", "<FONT color=\"red\" style=\"font-size:10pt\">a</FONT>"},
        {"size=\"7\" outside a tag", "size=\"7\" outside a tag"},
        {"a<br>b", "a<br>b"},
    };
    for (const auto& [html, expected] : cases)
        EXPECT_EQ(HtmlLabelText(html), expected);
}

TEST_F(ProgressDialog, CancelAsksAndOnlyYesSetsTheFlag)
{
    Dialog->show();
    Answers.Press(mbNo);
    Dialog->pbCancel->click();
    EXPECT_FALSE(Dialog->Cancel());
    ASSERT_EQ(Answers.Requests.size(), 1u);
    EXPECT_EQ(Answers.Requests[0].Message, Question);
    EXPECT_EQ(Answers.Requests[0].DlgType, mtConfirmation);
    EXPECT_EQ(Answers.Requests[0].Buttons, (TMsgDlgButtons{mbYes, mbNo}));

    Answers.Press(mbYes);
    QTest::keyClick(Dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(Answers.Requests.size(), 2u) << "Esc asks as Cancel does";
    EXPECT_TRUE(Dialog->Cancel());
    EXPECT_TRUE(Dialog->isVisible()) << "the dialog never closes itself";

    Dialog->SetProgressText("left over");
    // Reset clears the flag and the text together, so an earlier Yes does not stop the next
    // operation at its first poll.
    Dialog->Reset();
    EXPECT_FALSE(Dialog->Cancel());
    EXPECT_EQ(Dialog->ProgressText(), "");
}

// At step 3 the answer is No and the flag stays clear. At step 7 it is Yes, but the step still
// writes its position and sets done to 7; the loop condition then ends the run before step 8.
TEST_F(ProgressDialog, ALoopPollingTheFlagStopsAfterTheStepDuringWhichCancelWasConfirmed)
{
    Dialog->Animate1->hide();
    Dialog->pbProgress->show();
    Dialog->SetMax(100);
    Dialog->SetPos(0);
    Dialog->show();
    QCoreApplication::processEvents();
    Answers.Press(mbNo);
    Answers.Press(mbYes);
    int done = 0;
    for (int step = 1; step <= 100 && !Dialog->Cancel(); ++step) {
        // The click waits in the event queue and arrives through the text or position write below,
        // since nothing else in the loop processes events.
        if (step == 3 || step == 7)  // the user clicks Cancel while the step runs
            QTimer::singleShot(0, Dialog->pbCancel, &QPushButton::click);
        Dialog->SetProgressText(QString("file%1.jpg").arg(step));
        Dialog->SetPos(step);
        done = step;
    }
    EXPECT_EQ(done, 7) << "No at step 3 goes on, Yes at step 7 stops";
    EXPECT_EQ(Dialog->Pos(), 7);
    EXPECT_EQ(Answers.Requests.size(), 2u);
}

// Does without the fixture, whose dialog would already exist before the language is switched.
TEST(ProgressDialogTranslation, TheFormIsTranslatedWhenMade)
{
    const QString folder = GetTranslationInstance().TextDomainFolder();
    GetTranslationInstance().BindTextDomainFolder(BRS_TEST_LOCALE_DIR);
    SwitchLanguage("xx");
    std::unique_ptr<TdlgProgress> dialog(NewForm<TdlgProgress>());
    TScriptedMessageDialogs answers;
    TMessageDialogsScope scope(&answers);
    // The question is raised while the test language is still active, so its text can be compared
    // after the switch back.
    dialog->pbCancel->click();
    // Language and folder are restored before the checks, so that the early return of a failed
    // ASSERT cannot leave them changed for other tests.
    SwitchLanguage("__none");
    GetTranslationInstance().BindTextDomainFolder(folder);
    EXPECT_EQ(dialog->pbCancel->text(), "CANCEL");
    EXPECT_EQ(dialog->windowTitle(), "PROGRESS...");
    ASSERT_EQ(answers.Requests.size(), 1u);
    EXPECT_EQ(answers.Requests[0].Message, "ARE YOU SURE YOU WANT TO CANCEL?");
}

}  // namespace
}  // namespace brs
