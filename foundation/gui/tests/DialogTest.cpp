// The message and input dialogs shown for real (offscreen, with the two monitors of tests/data/screens.json:
// "First" 1280x1024 at 0,0 and "Second" 1920x1200 at 1280,0) and the placement helpers.
#include "ModalAnswer.h"
#include "foundation/gui/omPublic_dialogs.h"
#include "foundation/settings/omPublic_translate.h"

#include "testing/TestPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace brs {
namespace {

// Opens real dialogs and answers them from inside their own modal loops. A call such as Ask
// returns only after its dialog has closed, so a test first makes a ModalAnswer whose callback
// receives the dialog, presses keys or buttons there and copies out what is checked afterwards.
// The WidgetDialogs fixture puts the widget service in place for the free functions. The tests
// after it need no dialog: they check how a form is placed on a monitor and how a window is
// brought to the front.
QScreen* Screen(int i) { return QGuiApplication::screens().at(i); }

// The positions come from the layout, so the dialog must have been shown first. The dialog must
// also contain a QDialogButtonBox, as the result of findChild is used unchecked.
std::vector<QPushButton*> ButtonsLeftToRight(QWidget* dialog)
{
    auto buttons = dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>();
    std::vector<QPushButton*> sorted(buttons.begin(), buttons.end());
    std::sort(sorted.begin(), sorted.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return sorted;
}

class WidgetDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the tests expect the two offscreen monitors";
    }
    TWidgetMessageDialogs Dialogs;
    // Declared after Dialogs because it takes its address. Members are destroyed in reverse order,
    // so the scope ends while the service still exists.
    TMessageDialogsScope Scope{&Dialogs};
};

struct KeyCase {
    TMsgDlgButtons Buttons;
    Qt::Key Key;
    TModalResult Expected;
};

TEST_F(WidgetDialogs, EnterAndEscapeAnswerAsTheButtonRulesSay)
{
    // Escape takes Cancel if there is one, otherwise No, otherwise a lone OK. Return takes Yes or
    // OK.
    const KeyCase cases[] = {
        {{mbYes, mbNo}, Qt::Key_Escape, mrNo},
        {{mbYes, mbNo}, Qt::Key_Return, mrYes},
        {{mbYes, mbNo, mbCancel}, Qt::Key_Escape, mrCancel},
        {{mbYes, mbNo, mbCancel}, Qt::Key_Return, mrYes},
        {{mbOK, mbCancel}, Qt::Key_Return, mrOk},
        {{mbOK, mbCancel}, Qt::Key_Escape, mrCancel},
        {{mbYes, mbCancel}, Qt::Key_Escape, mrCancel},
        {{mbOK}, Qt::Key_Escape, mrOk},
    };
    for (const KeyCase& c : cases) {
        // Must exist before Ask is called, since Ask blocks until the dialog is answered. Done()
        // then confirms that the callback ran, so a result cannot pass without a dialog.
        ModalAnswer answer([&](QWidget* w) { QTest::keyClick(w, c.Key); });
        EXPECT_EQ(Ask("Question?", c.Buttons), c.Expected) << c.Buttons.Bits() << " key " << c.Key;
        EXPECT_TRUE(answer.Done());
    }
}

TEST_F(WidgetDialogs, WithoutACancelButtonEscapeDoesNothingAndClosingAnswersCancel)
{
    bool stillOpen = false;
    ModalAnswer answer([&](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Escape);
        stillOpen = w->isVisible();
        // Escape has no button to take here, so the dialog has to be closed for Ask to return. The
        // answer is mrCancel although no such button was offered.
        w->close();
    });
    EXPECT_EQ(Ask("Retry?", {mbAbort, mbRetry}), mrCancel);
    EXPECT_TRUE(stillOpen);
}

TEST_F(WidgetDialogs, ClickedButtonAnswersItsResultAndHelpKeepsTheDialogOpen)
{
    int helpContext = -1;
    // Without a handler the Help button is not offered at all, so the lookup by name below would
    // find nothing.
    Dialogs.OnHelp = [&](int ctx, const QString&) { helpContext = ctx; };
    bool openAfterHelp = false;
    ModalAnswer answer([&](QWidget* w) {
        w->findChild<QPushButton*>("Help")->click();
        openAfterHelp = w->isVisible();
        // Buttons are found by object name, which does not change with the language as the
        // captions do. This click ends the dialog; the one on Help must not.
        w->findChild<QPushButton*>("YesToAll")->click();
    });
    EXPECT_EQ(MessageDlg("Replace?", mtConfirmation, {mbYes, mbNo, mbYesToAll, mbNoToAll, mbHelp}, 31), mrYesToAll);
    EXPECT_TRUE(openAfterHelp);
    EXPECT_EQ(helpContext, 31);
}

TEST_F(WidgetDialogs, WithoutAHelpToOpenTheHelpButtonIsLeftOut)
{
    const struct {
        const char* Name;
        TMsgDlgButtons Buttons;
        QStringList Shown;
    } cases[] = {
        {"yes, no and help", {mbYes, mbNo, mbHelp}, {"Yes", "No"}},
        {"help alone", {mbHelp}, {"OK"}},
        {"no help asked for", {mbOK, mbCancel}, {"OK", "Cancel"}},
    };
    ASSERT_FALSE(Dialogs.OnHelp);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList shown;
        ModalAnswer answer([&](QWidget* w) {
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->isVisible()) shown << b->objectName();
            // Clicks a button that has to be there to end the dialog. For Help alone that is the
            // OK put in its place, since a dialog without buttons could not be answered.
            w->findChildren<QPushButton*>(c.Shown.first()).first()->click();
        });
        MessageDlg("Replace?", mtConfirmation, c.Buttons, 31);
        EXPECT_TRUE(answer.Done());
        // Both lists are sorted because the order of the child widgets is not what is checked
        // here.
        shown.sort();
        QStringList expected = c.Shown;
        expected.sort();
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(WidgetDialogs, ANoticeWithDetailsShowsThemInTheScrollingPart)
{
    QString shown, details;
    ModalAnswer answer([&](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        shown = box->text();
        details = box->detailedText();
        box->findChild<QPushButton*>("OK")->click();
    });
    SayDetailed("Three errors.", "one\ntwo\nthree");
    EXPECT_TRUE(answer.Done());
    EXPECT_EQ(shown, "Three errors.");
    EXPECT_EQ(details, "one\ntwo\nthree");
}

TEST_F(WidgetDialogs, MessageDialogHasTheCaptionIconButtonsAndDefaultsOfItsType)
{
    // The caller owns the box. The buttons are named in another order than the one expected on
    // screen, and the text holds a tag that must appear as typed, hence the plain text format.
    std::unique_ptr<QMessageBox> box(CreateMessageDialog("Save <b>changes</b>?", mtConfirmation, {mbCancel, mbNo, mbYes}));
    EXPECT_EQ(box->windowTitle(), "Confirm");
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->defaultButton()->objectName(), "Yes");
    EXPECT_EQ(box->escapeButton()->objectName(), "Cancel");
    // The layout gives the buttons their positions and widths on showing, and both are read below.
    box->show();
    std::vector<QString> order;
    for (QPushButton* b : ButtonsLeftToRight(box.get()))
        order.push_back(b->objectName() + "=" + b->text());
    EXPECT_EQ(order, (std::vector<QString>{"Yes=&Yes", "No=&No", "Cancel=Cancel"}));
    // Fifty dialog units, each a quarter of the average character width, with 2 added to round to
    // nearest. At an average width of 7 this is (350+2)/4 = 88.
    const int minimum = (50 * box->fontMetrics().averageCharWidth() + 2) / 4;
    for (QPushButton* b : ButtonsLeftToRight(box.get()))
        EXPECT_GE(b->width(), minimum);
    box->hide();

    const std::pair<TMsgDlgType, QMessageBox::Icon> icons[] = {
        {mtWarning, QMessageBox::Warning}, {mtError, QMessageBox::Critical},
        {mtInformation, QMessageBox::Information}, {mtCustom, QMessageBox::NoIcon}};
    for (const auto& [type, icon] : icons) {
        std::unique_ptr<QMessageBox> b(CreateMessageDialog("x", type, {mbOK}));
        EXPECT_EQ(b->icon(), icon);
        // A custom dialog has no caption of its own type, so it takes the application's display
        // name.
        EXPECT_EQ(b->windowTitle(), type == mtCustom ? QGuiApplication::applicationDisplayName() : MsgDlgTypeCaption(type));
    }
}

TEST_F(WidgetDialogs, CaptionsAndButtonsComeFromTheCatalogue)
{
    const QString folder = GetTranslationInstance().TextDomainFolder();
    GetTranslationInstance().BindTextDomainFolder(BRS_TEST_LOCALE_DIR);
    SwitchLanguage("xx");
    std::unique_ptr<QMessageBox> box(CreateMessageDialog("x", mtWarning, {mbYes, mbNo}));
    // The language and folder are shared by the whole process, so they are put back at once for
    // the tests that follow. The box took its texts when it was created and keeps them.
    SwitchLanguage("__none");
    GetTranslationInstance().BindTextDomainFolder(folder);
    EXPECT_EQ(box->windowTitle(), "WARNING");
    EXPECT_EQ(box->findChild<QPushButton*>("Yes")->text(), "&YES");
    EXPECT_EQ(box->findChild<QPushButton*>("No")->text(), "&NO");
}

TEST_F(WidgetDialogs, CtrlCCopiesCaptionMessageAndButtons)
{
    // Text left by something else must not be able to pass the check. The copied captions keep
    // their ampersands.
    QGuiApplication::clipboard()->clear();
    ModalAnswer answer([&](QWidget* w) {
        QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    Ask("Overwrite?", {mbYes, mbNo});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), MessageDialogText("Confirm", "Overwrite?", {"&Yes", "&No"}));
}

TEST_F(WidgetDialogs, DialogIsCentredOnTheMonitorOfTheActiveWindow)
{
    QRect placed;
    // The place is copied while the dialog is open, as the dialog is not available after the call
    // returns.
    auto record = [&](QWidget* w) {
        placed = w->frameGeometry();
        QTest::keyClick(w, Qt::Key_Escape);
    };
    {   // no active window: the first monitor
        ModalAnswer answer(record);
        Say("On the first monitor");
        EXPECT_EQ(placed.topLeft(), CentreOnMonitor(placed.size(), Screen(0)->geometry()));
    }
    QWidget main;
    main.setGeometry(1400, 100, 400, 300);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    ASSERT_EQ(MonitorOf(&main), Screen(1));
    {
        ModalAnswer answer(record);
        Say("On the second monitor");
        EXPECT_EQ(placed.topLeft(), CentreOnMonitor(placed.size(), Screen(1)->geometry()));
    }
    {   // a fixed place given for the first monitor moves along, scaled
        main.activateWindow();  // as a window manager does when the dialog has closed
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        ModalAnswer answer(record);
        MessageDlgPosHelp("Placed", mtInformation, {mbOK}, 0, 100, 50, QString());
        // The offset grows with the monitor: 100*1920/1280 = 150, and 50*1200/1024 = 58.6, rounded
        // to 59. The second monitor starts at x 1280.
        EXPECT_EQ(placed.topLeft(), QPoint(1280 + 150, 59));
    }
    // With no active window left, the place is taken as given, without shift or scaling.
    main.hide();
    {
        ModalAnswer answer(record);
        MessageDlgPosHelp("Placed", mtInformation, {mbOK}, 0, 100, 50, QString());
        EXPECT_EQ(placed.topLeft(), QPoint(100, 50));
    }
}

TEST_F(WidgetDialogs, InputQueryEditsAtMost255CharactersAndCancelKeepsTheValue)
{
    QString value = "before";
    {
        ModalAnswer answer([](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("Value");
            EXPECT_EQ(edit->selectedText(), "before");
            QTest::keyClicks(edit, "typed");
            QTest::keyClick(w, Qt::Key_Escape);
        });
        EXPECT_FALSE(InputQuery("Rename", "New name:", value));
        EXPECT_EQ(value, "before");
    }
    {
        ModalAnswer answer([](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("Value");
            edit->clear();
            // One character more than the limit is typed, and the last one must be refused.
            QTest::keyClicks(edit, QString(256, 'x'));
            EXPECT_EQ(edit->text().size(), 255);
            w->findChild<QPushButton*>("OK")->click();
        });
        EXPECT_TRUE(InputQuery("Rename", "New name:", value));
        EXPECT_EQ(value, QString(255, 'x'));
    }
    {
        ModalAnswer answer([](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("Value");
            // The old value starts out selected, so typing replaces it without clearing the field
            // first.
            QTest::keyClicks(edit, "fresh");
            QTest::keyClick(edit, Qt::Key_Return);
        });
        EXPECT_EQ(InputBox("Rename", "New name:", "old"), "fresh");
    }
}

TEST_F(WidgetDialogs, AQuestionFromAnotherThreadIsAnsweredOnTheGuiThread)
{
    QThread* dialogThread = nullptr;
    ModalAnswer answer([&](QWidget* w) {
        dialogThread = QThread::currentThread();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    TModalResult result = mrNone;
    // The calling thread is the one that has to show the dialog, so it must go on handling events
    // while the worker waits in Ask. The result is written by the worker and read only after this
    // call has returned.
    EXPECT_TRUE(RunOnWorkerThread([&] { result = Ask("From the batch", {mbYes, mbNo, mbCancel}); })) << "the question was not answered within 20 s";
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(dialogThread, qApp->thread());
}

TEST(MonitorPlacement, ScalesTheOffsetRoundingHalvesToEvenOrCentres)
{
    const QRect first(0, 0, 1000, 1000), second(1000, 0, 1500, 500);
    // Offsets are scaled by 1500/1000 across and 500/1000 down, and the form's size is not: 100
    // becomes 1000+150 and 50 becomes 25. In the centred row the odd sizes 201 and 101 are halved
    // to 100 and 50.
    const std::tuple<QRect, bool, QPoint> cases[] = {
        {QRect(100, 50, 200, 100), false, QPoint(1150, 25)},
        {QRect(1, 1, 10, 10), false, QPoint(1002, 0)},     // 1.5 -> 2, 0.5 -> 0
        {QRect(3, 3, 10, 10), false, QPoint(1004, 2)},     // 4.5 -> 4, 1.5 -> 2
        {QRect(100, 50, 201, 101), true, QPoint(1000 + 750 - 100, 250 - 50)},
    };
    for (const auto& [form, centred, expected] : cases)
        EXPECT_EQ(MonitorPlacement(form, first, second, centred), expected);
}

TEST(MoveFormToMonitor, MovesOntoAnotherMonitorAndLeavesAFormOnItsOwn)
{
    QWidget form;
    form.setGeometry(100, 200, 300, 200);
    form.show();
    // The frame is used and not the client area, because a window is placed by its outer corner.
    const QPoint before = form.frameGeometry().topLeft();
    MoveFormToMonitor(&form, Screen(0));
    EXPECT_EQ(form.frameGeometry().topLeft(), before);

    MoveFormToMonitor(&form, Screen(1));
    EXPECT_EQ(form.frameGeometry().topLeft(), MonitorPlacement(QRect(before, form.frameGeometry().size()),
                                                               Screen(0)->geometry(), Screen(1)->geometry(), false));
    EXPECT_EQ(MonitorOf(&form), Screen(1));

    // With this rule the move centres the form on the target monitor and does not scale its old
    // offset.
    SetFormPosition(&form, poScreenCenter);
    MoveFormToMonitor(&form, Screen(0));
    EXPECT_EQ(form.frameGeometry().topLeft(), CentreOnMonitor(form.frameGeometry().size(), Screen(0)->geometry()));
}

TEST(ForceForegroundWindow, RestoresAMinimisedWindowAndActivatesIt)
{
    QWidget window;
    window.showMinimized();
    ForceForegroundWindow(&window);
    EXPECT_FALSE(window.isMinimized());
    // Activation may arrive as a later event, so it is waited for. The next call finds the window
    // already active and must still answer true.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(ForceForegroundWindow(&window));
    EXPECT_FALSE(ForceForegroundWindow(nullptr));
}

}  // namespace
}  // namespace brs
