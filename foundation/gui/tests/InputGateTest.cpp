// The input gate of long operations on the GUI thread: while it is up, clicks, keys, shortcuts, drops and
// the close box reach only the windows it opens and the modal ones; an Esc for a blocked window is taken and
// remembered; gates nest; everything is delivered again once the gate is down. The progress dialog holds a
// gate while it shows.
#include "foundation/gui/InputGate.h"
#include "foundation/gui/dialogProgress.h"

#include "foundation/dialogs/omPublic_msgdlg.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace brs {
namespace {

// A top-level window with one button that counts its clicks, the keys it is sent and one shortcut (Ctrl+D).
class TCountingWindow : public QWidget {
public:
    TCountingWindow()
    {
        Button = new QPushButton(QStringLiteral("Delete"), this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Button);
        QObject::connect(Button, &QPushButton::clicked, [this] { ++Clicks; });
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
        addAction(action);
        QObject::connect(action, &QAction::triggered, [this] { ++Shortcuts; });
        resize(200, 100);
    }
    void ShowActive()
    {
        show();
        activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(this));
    }
    QPushButton* Button;
    int Clicks = 0, Keys = 0, Shortcuts = 0;

protected:
    void keyPressEvent(QKeyEvent* Event) override
    {
        ++Keys;
        QWidget::keyPressEvent(Event);
    }
};

TEST(InputGate, OnlyOpenAndModalWindowsTakeInputWhileUpAndEscIsRemembered)
{
    TCountingWindow blocked, open;
    blocked.ShowActive();
    open.show();
    {
        TInputGate gate({&open});
        EXPECT_TRUE(TInputGate::Active());
        QTest::mouseClick(blocked.Button, Qt::LeftButton);
        QTest::keyClick(&blocked, Qt::Key_A);
        QTest::keyClick(&blocked, Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(blocked.Clicks, 0);
        EXPECT_EQ(blocked.Keys, 0);
        EXPECT_EQ(blocked.Shortcuts, 0);
        EXPECT_FALSE(gate.EscPressed());
        QTest::keyClick(&blocked, Qt::Key_Escape);
        EXPECT_TRUE(gate.EscPressed());
        EXPECT_EQ(blocked.Keys, 0) << "the Esc is taken";

        QTest::mouseClick(open.Button, Qt::LeftButton);
        EXPECT_EQ(open.Clicks, 1);

        // A question the operation asks is modal: it takes the input.
        QDialog question(&blocked);
        question.setWindowModality(Qt::ApplicationModal);
        auto* answer = new QPushButton(QStringLiteral("Yes"), &question);
        int answered = 0;
        QObject::connect(answer, &QPushButton::clicked, [&] { ++answered; });
        question.show();
        QTest::mouseClick(answer, Qt::LeftButton);
        EXPECT_EQ(answered, 1);
    }
    EXPECT_FALSE(TInputGate::Active());
    blocked.ShowActive();
    QTest::mouseClick(blocked.Button, Qt::LeftButton);
    QTest::keyClick(&blocked, Qt::Key_A);
    EXPECT_EQ(blocked.Clicks, 1);
    EXPECT_EQ(blocked.Keys, 1);
}

// A gate that holds only the windows shown when it went up (a script run's): a window shown later, the work's
// own, takes clicks and keys; the windows behind take none, also once the later one has gone.
TEST(InputGate, AllButTheWindowsShownAtTheStartCanBeOpen)
{
    TCountingWindow behind, hidden;
    behind.ShowActive();
    TInputGate gate;
    gate.OpenAllButThoseShown();
    TCountingWindow later;
    later.show();
    hidden.show();  // made before the gate, but not shown then
    for (TCountingWindow* open : {&later, &hidden}) {
        QTest::mouseClick(open->Button, Qt::LeftButton);
        QTest::keyClick(open, Qt::Key_A);
        EXPECT_EQ(open->Clicks, 1);
        EXPECT_EQ(open->Keys, 1);
    }
    later.hide();
    QTest::mouseClick(behind.Button, Qt::LeftButton);
    QTest::keyClick(&behind, Qt::Key_A);
    QTest::keyClick(&behind, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(behind.Clicks, 0);
    EXPECT_EQ(behind.Keys, 0);
    EXPECT_EQ(behind.Shortcuts, 0);
}

TEST(InputGate, AWindowAnInnerGateOpensIsOpenForTheOuterGateToo)
{
    TCountingWindow main, dialog;
    main.show();
    dialog.show();
    TInputGate command;
    {
        TInputGate progress({&dialog});
        QTest::mouseClick(dialog.Button, Qt::LeftButton);
        QTest::mouseClick(main.Button, Qt::LeftButton);
    }
    QTest::mouseClick(dialog.Button, Qt::LeftButton);
    EXPECT_EQ(dialog.Clicks, 1) << "open only while the inner gate is up";
    EXPECT_EQ(main.Clicks, 0);
}

TEST(InputGate, TheProgressDialogBlocksOtherWindowsWhileItShowsAndItsCancelStillWorks)
{
    TScriptedMessageDialogs answers;
    TMessageDialogsScope scope(&answers);
    TCountingWindow main;
    main.show();
    std::unique_ptr<TdlgProgress> progress(NewForm<TdlgProgress>());
    progress->show();
    QTest::mouseClick(main.Button, Qt::LeftButton);
    EXPECT_EQ(main.Clicks, 0);
    answers.Press(mbYes);
    QTest::mouseClick(progress->pbCancel, Qt::LeftButton);
    EXPECT_TRUE(progress->Cancel());
    progress->hide();
    QTest::mouseClick(main.Button, Qt::LeftButton);
    EXPECT_EQ(main.Clicks, 1);
}

}  // namespace
}  // namespace brs
