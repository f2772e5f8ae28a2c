// Drives the program as a user does, on the real X server the entry runs under (xvfb-run): the program is
// started through the same start as main() (app/ProgramStart) in this process, and the tests act on its
// windows with QTest's mouse and key input, which passes through the application's event filters (the input
// gate of long runs included) as the window system's input does. Modal windows (questions, editors, the
// first start's update question) are answered by TModalAnswers, which watches for them on a timer while the
// command that opened them runs its own event loop.
#pragma once

#include "app/ProgramStart.h"
#include "app/ProgramWiring.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "shell/uBrisval.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace brs::test::e2e {

// Runs the event loop until Done holds; false after LimitMs.
template <class Condition> bool WaitFor(Condition Done, int LimitMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > LimitMs) return false;
        QTest::qWait(10);
    }
    return true;
}

// A click in the middle of a widget, as the mouse gives it.
inline void Click(QWidget* Widget)
{
    ASSERT_NE(Widget, nullptr);
    ASSERT_TRUE(Widget->isVisible()) << Widget->objectName().toStdString();
    QTest::mouseClick(Widget, Qt::LeftButton, {}, Widget->rect().center());
}

// Text typed into a field that the user first empties (select all, then the new text).
inline void TypeInto(QWidget* Field, const QString& Text)
{
    Field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Field, Qt::Key_Delete);
    QTest::keyClicks(Field, Text);
}

// A file dialog (the widget file dialog) answered with a file name typed in and its Open (or Save) button.
// The button, not Return: the name field's completer may have its list up and take the key.
inline void AnswerFileDialog(QWidget* Dialog, const QString& File)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog));
    auto* name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    TypeInto(name, File);
    if (QCompleter* completer = name->completer(); completer && completer->popup()) completer->popup()->hide();
    auto* box = Dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    QPushButton* accept = box->button(QDialogButtonBox::Open);
    if (!accept) accept = box->button(QDialogButtonBox::Save);
    ASSERT_NE(accept, nullptr);
    ASSERT_TRUE(accept->isEnabled()) << "the dialog refuses " << File.toStdString();
    QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
}

// The button of a message dialog (its object name is the button's name, e.g. mbYes's "Yes").
inline QAbstractButton* MessageButton(QWidget* Dialog, TMsgDlgBtn Button)
{
    return Dialog->findChild<QAbstractButton*>(MsgDlgButtonName(Button));
}

// The modal windows a command is expected to open, answered in order. A modal window that matches none
// of the expected ones is noted (title and class) and closed, so that the test fails with what it saw
// instead of hanging.
class TModalAnswers {
public:
    using TMatch = std::function<bool(QWidget*)>;
    using TAnswer = std::function<void(QWidget*)>;

    TModalAnswers()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(50);
    }
    // Expects a modal window that Match accepts; Answer acts on it (and should close it).
    void Expect(const QString& What, TMatch Match, TAnswer Answer)
    {
        FExpected.push_back({What, std::move(Match), std::move(Answer)});
    }
    // Expects a message dialog whose text holds Text, answered with the button.
    void ExpectMessage(const QString& Text, TMsgDlgBtn Button)
    {
        Expect(QStringLiteral("message \"%1\"").arg(Text), [Text](QWidget* W) { return MessageText(W).contains(Text); },
               [Button](QWidget* W) { Click(MessageButton(W, Button)); });
    }
    bool AllAnswered() const { return FExpected.empty(); }
    // Waits until every expected window was answered.
    bool WaitAllAnswered(int LimitMs = 60000)
    {
        return WaitFor([this] { return AllAnswered(); }, LimitMs);
    }
    QStringList Pending() const
    {
        QStringList names;
        for (const TExpected& e : FExpected) names << e.What;
        return names;
    }
    const QStringList& Unexpected() const { return FUnexpected; }
    QStringList Answered;

    // The text a message dialog shows (empty for other windows).
    static QString MessageText(QWidget* Window)
    {
        const QVariant text = Window->property("text");
        return text.isValid() ? text.toString() : QString();
    }

private:
    struct TExpected {
        QString What;
        TMatch Match;
        TAnswer Answer;
    };

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || FBusy) return;
        if (qobject_cast<TdlgProgress*>(modal)) return;  // a run's progress: it goes by itself
        // An answer that failed half way (an assertion in it returned early) leaves its window open: it is
        // closed, so that the test ends with that failure instead of hanging in the window's loop.
        if (FSeen.contains(modal) && ::testing::Test::HasFailure()) {
            FUnexpected << QStringLiteral("left open after a failure: %1 (%2)")
                               .arg(modal->windowTitle(), QString::fromLatin1(modal->metaObject()->className()));
            modal->close();
            return;
        }
        if (FSeen.contains(modal)) return;  // answered, and closing
        FSeen << modal;
        FBusy = true;
        if (!FExpected.empty() && FExpected.front().Match(modal)) {
            TExpected next = std::move(FExpected.front());
            FExpected.pop_front();
            Answered << next.What;
            next.Answer(modal);
        } else {
            FUnexpected << QStringLiteral("%1 (%2): %3")
                               .arg(modal->windowTitle(), QString::fromLatin1(modal->metaObject()->className()),
                                    MessageText(modal));
            modal->close();
        }
        FBusy = false;
    }

    QTimer FTimer;
    std::deque<TExpected> FExpected;
    QList<QPointer<QWidget>> FSeen;
    QStringList FUnexpected;
    bool FBusy = false;
};

// The program as main() starts it, on the X server: the subsystems up, the first start's update question
// answered No, the main window made and shown.
class TRunningProgram {
public:
    TRunningProgram()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            ADD_FAILURE() << "the end-to-end tests need an X server (xvfb-run with QT_QPA_PLATFORM=xcb), not "
                          << QGuiApplication::platformName().toStdString();
        FStart = std::make_unique<app::TProgramStart>();
        if (!FStart->Started()) {
            ADD_FAILURE() << "the program did not start";
            return;
        }
        const QStringList empty = app::EmptyRequiredSeams();
        EXPECT_TRUE(empty.isEmpty()) << "required seams left empty: " << empty.join(QLatin1String(", ")).toStdString();
        // A fresh home is a first start: the update frame asks before the window shows.
        TModalAnswers first;
        first.ExpectMessage(QStringLiteral("can automatically check if updates are available"), mbNo);
        Window = std::make_unique<TfrmBrisval>();
        EXPECT_TRUE(first.AllAnswered()) << first.Pending().join(QLatin1String(", ")).toStdString();
        EXPECT_TRUE(first.Unexpected().isEmpty()) << first.Unexpected().join(" | ").toStdString();
        Window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Window->activateWindow();
        QTest::qWait(200);  // the window manager's placement, if any, arrives
    }
    ~TRunningProgram()
    {
        Window.reset();
        FStart.reset();
    }
    std::unique_ptr<TfrmBrisval> Window;

private:
    std::unique_ptr<app::TProgramStart> FStart;
};

}  // namespace brs::test::e2e
