// What the program's scripter guards around a run: handlers that outlive their scripter or routine, objects
// a script hands to the program, files that are no regular files, programs waited for, and the user's Stop
// through the "Script running..." window.
#include "ScriptRun.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_dialogs.h"
#include "foundation/objects/XOM.h"
#include "foundation/settings/omPublic.h"
#include "scripting/ScriptRunWatch.h"
#include "scripting/ukvScripter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>

namespace brs::script::test {
namespace {

QString RunScript(TatPascalScripter& s, const QString& source) { return RunScriptText(s, source); }

class ScriptRunGuards : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Temp.isValid()); }
    QTemporaryDir Temp;
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope Scope{&Dialogs};
};

// ---- The memory budget --------------------------------------------------------------------------------

TEST_F(ScriptRunGuards, TheMemoryBudgetIsTheUsersSetting)
{
    const QString section = QStringLiteral("Scripting"), name = QStringLiteral("MemoryBudgetMB");
    const struct {
        Variant Stored;
        int64_t Budget;
    } cases[] = {
        {Variant(20), int64_t(20) << 20},
        {Variant(4096), int64_t(4096) << 20},
        {Variant(QStringLiteral("lots")), TatPascalScripter::DefaultMemoryBudget},
        {Variant(0), TatPascalScripter::DefaultMemoryBudget},
        {Variant(-5), TatPascalScripter::DefaultMemoryBudget},
        {Variant(), TatPascalScripter::DefaultMemoryBudget},
    };
    for (const auto& c : cases) {
        if (c.Stored.IsEmpty()) DeleteFromRegistry(section, name);
        else WriteToRegistry(section, name, c.Stored);
        EXPECT_EQ(TkvScripter().MemoryBudget, c.Budget) << c.Stored.ToString().toStdString();
    }
    WriteToRegistry(section, name, Variant(20));
    TkvScripter s;
    DeleteFromRegistry(section, name);
    EXPECT_EQ(RunScript(s, "var l: TStringList; i: Integer;\n"
                           "begin l := TStringList.Create; for i := 0 to 99 do l.Add(StringOfChar('x', 200000)); end."),
              "error: Out of memory");
    EXPECT_EQ(RunScript(s, "result := 'fits';"), "fits");
}

TEST_F(ScriptRunGuards, ADialogStillOpenWhenTheTimeLimitPassesClosesAndEndsTheRun)
{
    TWidgetMessageDialogs widgets;
    TMessageDialogsScope scope(&widgets);
    // Should a dialog stay open, the test closes it after a while and fails instead of waiting for ever.
    bool rescued = false;
    QTimer rescue;
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            rescued = true;
            modal->close();
        }
    });
    rescue.start(5000);
    for (const char* call : {"ShowMessage('waiting')", "Ask('Go on?')", "InputBox('Name', 'Your name', 'x')",
                             "MessageDlg('Go on?', mtConfirmation, [mbYes, mbNo], 0)",
                             "TForm.Create(nil).ShowModal; Sleep(1)"}) {
        TkvScripter s;
        s.TimeLimitMs = 300;
        EXPECT_EQ(RunScript(s, QString::fromLatin1(call) + QStringLiteral("; result := 'after';")),
                  "error: Script time limit exceeded")
            << call;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << call;
    }
    EXPECT_FALSE(rescued);
    // Without a limit, a dialog waits for its answer as before.
    TkvScripter s;
    QTimer::singleShot(600, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    EXPECT_EQ(RunScript(s, QStringLiteral("ShowMessage('waiting'); result := 'after';")), "after");
}

// ---- Handlers -----------------------------------------------------------------------------------------

TEST_F(ScriptRunGuards, AHandlerWhoseScripterOrRoutineIsGoneIsUnassigned)
{
    TXOMObject item(nullptr);
    QString message;
    {
        TkvScripter s;
        s.AddObject(QStringLiteral("Item"), &item);
        const QString source = QStringLiteral(
            "function Check(Prop: TObject; var Msg: String): Boolean; begin Msg := 'checked'; result := True; end;\n"
            "Item.OnValidate := @Check;");
        EXPECT_EQ(RunScript(s, source), "");
        ASSERT_TRUE(item.OnValidate.Assigned());
        EXPECT_TRUE(item.OnValidate(nullptr, message));
        EXPECT_EQ(message, "checked");
        // Compiled again without the routine: the event is no longer the script's to answer.
        s.SetSourceText(QStringLiteral("result := 1;"));
        s.Compile();
        EXPECT_FALSE(item.OnValidate.Assigned());
        // Back again, and then the scripter goes.
        EXPECT_EQ(RunScript(s, source), "");
        EXPECT_TRUE(item.OnValidate.Assigned());
    }
    EXPECT_FALSE(item.OnValidate.Assigned());
    EXPECT_FALSE(item.OnValidate.Method().Invoker) << "cleared from the object with its scripter";
}

// ---- Objects handed to the program ----------------------------------------------------------------------

TEST_F(ScriptRunGuards, AnObjectMovedIntoAProgramCollectionOutlivesTheRun)
{
    TkvScripter s;
    TXOMClass target(&TXOMObject::StaticClass(), QStringLiteral("Target"));
    s.AddObject(QStringLiteral("Target"), &target);
    EXPECT_EQ(RunScript(s, "var o; begin o := TXOMObject.Create(nil); o.Name := 'made'; o.MoveTo(Target, True);"
                           " result := Target.Count; end."),
              "1");
    ASSERT_EQ(target.Count(), 1);
    EXPECT_EQ(target.Items(0)->Name(), "made");
    // Still there after another run ends.
    EXPECT_EQ(RunScript(s, "result := Target.Items[0].Name;"), "made");
    // What the script made and kept to itself still goes with the run.
    EXPECT_EQ(RunScript(s, "var o; begin o := TXOMObject.Create(nil); result := 'left'; end."), "left");
    EXPECT_EQ(target.Count(), 1);
}

// ---- Files and programs -----------------------------------------------------------------------------------

TEST_F(ScriptRunGuards, ReadsRefuseDevicesAndFifosAtOnce)
{
    TkvScripter s;
    const QString fifo = Temp.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString plain = Temp.filePath(QStringLiteral("plain.txt"));
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("one\ntwo\n");
    }
    struct TCase {
        const char* Call;   // %1: the file
        const char* Expect;
    };
    const TCase cases[] = {
        {"result := Length(LoadFileAsString('%1'));", "error: Cannot open file \"%1\". Not a regular file"},
        {"var l; begin l := TStringList.Create; l.LoadFromFile('%1'); result := l.Count; end.",
         "error: Cannot open file \"%1\". Not a regular file"},
        {"var m; begin m := TMemoryStream.Create; m.LoadFromFile('%1'); result := m.Size; end.",
         "error: Cannot open file \"%1\". Not a regular file"},
        {"var f; begin f := TFileStream.Create('%1', fmOpenRead); result := f.Size; end.",
         "error: Cannot open file \"%1\". Not a regular file"},
    };
    for (const QString& file : {fifo, QStringLiteral("/dev/zero")})
        for (const TCase& c : cases)
            EXPECT_EQ(RunScript(s, QString::fromLatin1(c.Call).arg(file)), QString::fromLatin1(c.Expect).arg(file))
                << c.Call << " " << file.toStdString();
    // A regular file still reads.
    EXPECT_EQ(RunScript(s, QStringLiteral("result := LoadFileAsString('%1');").arg(plain)), "one\ntwo\n");
    EXPECT_EQ(RunScript(s, QStringLiteral("var l; begin l := TStringList.Create; l.LoadFromFile('%1'); result := l.Count; end.").arg(plain)),
              "2");
}

TEST_F(ScriptRunGuards, AProgramWaitedForReadsTheNullDevice)
{
    TkvScripter s;
    const QString out = Temp.filePath(QStringLiteral("out.txt"));
    // cat on a terminal or a pipe left open would never end; on the null device it ends at once.
    EXPECT_EQ(RunScript(s, QStringLiteral("RunAppAndWait('sh -c \"cat > ''%1''\"'); result := FileExists('%1');").arg(out)),
              "True");
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), 0);
}

TEST_F(ScriptRunGuards, AStopWhileWaitingAsksAndLeavesTheProgramRunning)
{
    TkvScripter s;
    const QString done = Temp.filePath(QStringLiteral("done"));
    int breaths = 0;
    s.OnBreathe = [&] {
        // The user presses Stop twice: the first time goes on waiting, the second stops waiting.
        if (++breaths == 3 || breaths == 6) s.CancelByUser();
    };
    Dialogs.Press(mbNo);
    Dialogs.Press(mbYes);
    EXPECT_EQ(RunScript(s, QStringLiteral("RunAppAndWait('sh -c \"sleep 1; touch ''%1''\"'); result := 'waited';").arg(done)),
              "error: Script stopped by the user.");
    ASSERT_EQ(Dialogs.Requests.size(), 2U);
    EXPECT_TRUE(Dialogs.Requests[0].Message.startsWith("Stop waiting for")) << Dialogs.Requests[0].Message.toStdString();
    // The program was left to finish its work.
    for (int i = 0; i < 100 && !QFile::exists(done); ++i) QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(done));
}

// ---- The user's Stop ----------------------------------------------------------------------------------------

// Presses the Stop button of the "Script running..." window once it shows; counts the windows seen.
struct TStopPresser {
    int Seen = 0;
    QTimer Timer;
    TStopPresser()
    {
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(TScriptRunWatch::WindowName) && w->isVisible()) {
                    ++Seen;
                    w->findChild<QPushButton*>(QStringLiteral("btnStop"))->click();
                }
        });
        Timer.start(20);
    }
};

TEST_F(ScriptRunGuards, StopEndsAnEndlessLoopAndASleepAndTheNextRunWorks)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs the widget application";
    const int kept = std::exchange(TScriptRunWatch::ShowAfterMs, 100);
    TkvScripter s;
    for (const char* source : {"while True do ;", "Sleep(60000);", "var i: Integer; begin while True do Inc(i); end."}) {
        TStopPresser presser;
        EXPECT_EQ(RunScript(s, QString::fromLatin1(source)), "error: Script stopped by the user.") << source;
        EXPECT_EQ(presser.Seen, 1) << source;
        // The window went with the run.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->objectName() == QLatin1String(TScriptRunWatch::WindowName) && w->isVisible());
    }
    EXPECT_EQ(RunScript(s, "result := 'next';"), "next");
    TScriptRunWatch::ShowAfterMs = kept;
}

// Input meant for a window that was shown when a run started reaches it neither during the run (its breaths
// handle the events) nor after it; a window the run shows itself takes its input.
TEST_F(ScriptRunGuards, InputForTheWindowsBehindARunIsDroppedAndTheRunsOwnWindowsTakeIt)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs the widget application";
    QLineEdit behind;
    behind.show();
    std::unique_ptr<QLineEdit> own;
    int ticks = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (++ticks != 5) return;
        QTest::mouseClick(&behind, Qt::LeftButton);
        QTest::keyClicks(&behind, QStringLiteral("stray"));
        own = std::make_unique<QLineEdit>();
        own->show();
        QTest::keyClicks(own.get(), QStringLiteral("own"));
    });
    typist.start(20);
    TkvScripter s;
    EXPECT_EQ(RunScript(s, "Sleep(500); result := 'slept';"), "slept");
    typist.stop();
    ASSERT_GE(ticks, 5) << "the run handled no events";
    QTest::qWait(100);
    EXPECT_EQ(behind.text(), QString()) << "input meant for the window behind the run reached it";
    ASSERT_TRUE(own);
    EXPECT_EQ(own->text(), QStringLiteral("own"));
    // Once the run is over the window takes input again.
    QTest::keyClicks(&behind, QStringLiteral("after"));
    EXPECT_EQ(behind.text(), QStringLiteral("after"));
}

}  // namespace
}  // namespace brs::script::test
