// The program's scripter: its global functions (dialogs answered by the test services, programs started
// through a recording launcher), script items and resources asked for by event, the libraries in their
// order, script objects by list, script files from the user's ScriptLibs only.
#include "MockLibrary.h"
#include "ScriptTestSupport.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "scripting/uScripting.h"
#include "metadata/uMacroParser_expand.h"
#include "scripting/MacroScripter.h"
#include "scripting/ap_Libraries.h"
#include "scripting/ukvScripter.h"

#include "foundation/gui/dialogProgress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include "ScriptRun.h"

#include <gtest/gtest.h>
#include <thread>

namespace brs::script::test {
namespace {

QString RunScript(TatPascalScripter& s, const QString& source) { return RunScriptText(s, source); }

// Every scripter of these tests keeps its script files in a folder of the test's own.
class ProgramScripter : public ScriptFormTest {};

// A peer tool's output for a file; the test fails when the tool is missing or fails.
QString PeerOutput(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " (poppler-utils) is missing or failed: " << p.errorString().toStdString()
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(ProgramScripter, PrintersPrintsPagesOfTextAndLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    SetScriptPrinterOutput(pdf);
    TkvScripter s;
    const QString result = RunScriptText(s, QStringLiteral(
        "uses Printers;\n"
        "begin\n"
        "  Printer.Title := 'Report';\n"
        "  Printer.BeginDoc;\n"
        "  Printer.Canvas.TextOut(200, 200, 'Hello printer');\n"
        "  Printer.Canvas.Rectangle(100, 100, 2000, 1000);\n"
        "  Printer.Canvas.MoveTo(100, 1200); Printer.Canvas.LineTo(2000, 1200);\n"
        "  Printer.NewPage;\n"
        "  Printer.Canvas.TextOut(200, 200, 'Page two');\n"
        "  result := IntToStr(Printer.PageNumber) + ' ' + IntToStr(Ord(Printer.Printing)) + ' '\n"
        "    + IntToStr(Ord(Printer.Canvas.TextWidth('Hello') > 0)) + ' ' + IntToStr(Ord(Printer.PageWidth > 1000));\n"
        "  Printer.EndDoc;\n"
        "  try Printer.Canvas.TextOut(0, 0, 'x'); except on E: Exception do result := result + ' ' + E.Message; end;\n"
        "end."));
    SetScriptPrinterOutput(QString());
    EXPECT_EQ(result, "2 1 1 1 Printer is not currently printing");
    const QString info = PeerOutput(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Report\\n")))) << info.toStdString();
    const QString text = PeerOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Hello printer"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Page two"))) << text.toStdString();
}

// The box of a page's dark pixels, as poppler's pdftoppm renders page Page of the file.
QRect InkOfPage(const QString& pdf, int page, const QString& root)
{
    PeerOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"),
                                            QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                            QString::number(page), QStringLiteral("-singlefile"), pdf, root});
    const QImage image(root + QStringLiteral(".pgm"));
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
    return ink;
}

// SetAngle turns every TextOut on that canvas until ResetAngle: a vertical run, then a horizontal one.
TEST_F(ProgramScripter, SetAngleTurnsTheTextOfThatCanvas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("turned.pdf"));
    SetScriptPrinterOutput(pdf);
    TkvScripter s;
    RunScriptText(s, QStringLiteral(
        "uses Printers;\n"
        "begin\n"
        "  Printer.BeginDoc;\n"
        "  SetAngle(Printer.Canvas, 900);\n"
        "  Printer.Canvas.TextOut(1000, 4000, 'A vertical run of text');\n"
        "  Printer.NewPage;\n"
        "  Printer.Canvas.TextOut(1000, 4000, 'Still turned on this canvas');\n"
        "  ResetAngle(Printer.Canvas);\n"
        "  Printer.NewPage;\n"
        "  Printer.Canvas.TextOut(1000, 4000, 'A level run of text');\n"
        "  Printer.EndDoc;\n"
        "end."));
    SetScriptPrinterOutput(QString());
    QRect ink[3];
    for (int page = 1; page <= 3; ++page) {
        ink[page - 1] = InkOfPage(pdf, page, dir.filePath(QStringLiteral("page%1").arg(page)));
        ASSERT_FALSE(ink[page - 1].isEmpty()) << page;
    }
    for (int page = 0; page < 2; ++page) {
        EXPECT_GT(ink[page].height(), 4 * ink[page].width()) << page + 1 << ": " << ink[page].width() << " x " << ink[page].height();
        // Turned counter-clockwise about its start: the run rises from where the level one lies.
        EXPECT_LT(ink[page].top(), ink[2].top() - ink[2].width() / 2) << page + 1;
        EXPECT_LE(ink[page].bottom(), ink[2].bottom() + ink[2].height()) << page + 1;
    }
    EXPECT_GT(ink[2].width(), 4 * ink[2].height()) << ink[2].width() << " x " << ink[2].height();
}

TEST_F(ProgramScripter, GlobalFunctions)
{
    TkvScripter s;
    const struct {
        const char* Script;
        const char* Expected;
    } cases[] = {
        {"result := StrTran('aaa', 'aa', 'b')", "ba"},   // matches do not overlap
        {"result := StrTran('abc', '', 'x')", "abc"},
        {"result := iif(1 > 2, 'a', 'b') + iif('True', 'c', 'd')", "bc"},
        {"ExecuteScriptItem('{none}'); result := 'on'", "on"},   // no request handler: nothing happens
        {"result := Assigned(FindScriptResource('logo'))", "False"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunScript(s, QString::fromUtf8(c.Script)).toStdString(), c.Expected) << c.Script;
    EXPECT_TRUE(Dialogs.Requests.empty());

    Dialogs.Press(mbYes);
    Dialogs.Press(mbNo);
    EXPECT_EQ(RunScript(s, QStringLiteral("result := iif(Ask('Go?'), 'y', 'n') + iif(Ask('Again?'), 'y', 'n'); Say('done')")),
              QStringLiteral("yn"));
    ASSERT_EQ(Dialogs.Requests.size(), 3U);
    EXPECT_EQ(Dialogs.Requests[0].Message, QStringLiteral("Go?"));
    EXPECT_EQ(Dialogs.Requests[2].Message, QStringLiteral("done"));
    EXPECT_EQ(Dialogs.Requests[2].DlgType, mtInformation);
}

TEST_F(ProgramScripter, ShellExecuteStartsProgramsWithoutAShell)
{
    QTemporaryDir bin;
    const QString tool = bin.filePath(QStringLiteral("tool; rm -rf ~"));
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    std::vector<std::pair<QString, QStringList>> started;
    const TProgramLauncher old = SetProgramLauncher([&](const QString& program, const QStringList& args) {
        started.emplace_back(program, args);
        return true;
    });
    TkvScripter s;
    s.AddVariable(QStringLiteral("Tool"), Variant(tool));
    EXPECT_EQ(RunScript(s, QStringLiteral("ShellExecute(Tool, '-a \"b c\" $HOME;ls'); result := 'ok'")), QStringLiteral("ok"));
    // A name that is no program and no file starts nothing.
    EXPECT_EQ(RunScript(s, QStringLiteral("ShellExecute('nothing; rm -rf ~', ''); result := 'ok'")), QStringLiteral("ok"));
    SetProgramLauncher(old);
    ASSERT_EQ(started.size(), 1U);
    EXPECT_EQ(started[0].first, tool);
    EXPECT_EQ(started[0].second, (QStringList{QStringLiteral("-a"), QStringLiteral("b c"), QStringLiteral("$HOME;ls")}));
}

TEST_F(ProgramScripter, ScriptItemsAreAskedForAndNestAtMostSixteenDeep)
{
    TkvScripter s;
    TMockOther notAnItem;
    s.OnRequestScriptItem = [&](const QString&, TPersistent*& item) { item = &notAnItem; };
    EXPECT_EQ(RunScript(s, QStringLiteral("ExecuteScriptItem('{1234}'); result := 'went on'")), QStringLiteral("went on"));
    ASSERT_EQ(Dialogs.Requests.size(), 1U);
    EXPECT_EQ(Dialogs.Requests[0].Message, QStringLiteral("Requested script \"{1234}\" not found."));

    // A stored item that runs itself: each run in a scripter of its own, as the stored-script runner does.
    TScripts scripts;
    TScriptItem* item = scripts.Add()->Items()->Add();
    item->WithGUI = false;
    item->SourceCode()->SetText(QStringLiteral("Say('run'); ExecuteScriptItem('%1');").arg(item->GUID()));
    s.OnRequestScriptItem = [&](const QString&, TPersistent*& found) { found = item; };
    const QString got = RunScript(s, QStringLiteral("ExecuteScriptItem('%1')").arg(item->GUID()));
    EXPECT_EQ(got, QStringLiteral("error: Script items nest deeper than 16"));
    const auto runs = std::count_if(Dialogs.Requests.begin(), Dialogs.Requests.end(),
                                    [](const auto& r) { return r.Message == QStringLiteral("run"); });
    EXPECT_EQ(runs, 16);
}

TEST_F(ProgramScripter, LibrariesComeInTheirOrder)
{
    TkvScripter s;
    QStringList present;
    for (const auto& l : s.Libraries())
        if (ScripterLibraryOrder().contains(l->Name(), Qt::CaseInsensitive)) present << l->Name();
    QStringList expected;
    for (const QString& name : ScripterLibraryOrder())
        if (s.HasLibrary(name)) expected << name;
    EXPECT_EQ(present, expected);
    EXPECT_EQ(present.mid(0, 12), (QStringList{"VBScript", "SysUtils", "StrUtils", "DateUtils", "FileCtrl", "Controls",
                                               "System", "Classes", "Math", "Forms", "Dialogs", "Graphics"}));
    // Libraries of the catalogue that are not in the order are left for `uses`.
    EXPECT_FALSE(s.HasLibrary(QStringLiteral("MockBase")));
}

TEST_F(ProgramScripter, ScriptObjectsByListAndSubroutinesWithVariantArguments)
{
    TkvScripter s;
    TMockBase a, b;
    a.FName = QStringLiteral("a");
    b.FName = QStringLiteral("b");
    const TkvBaseScripter::TScriptObjects objects{{QStringLiteral("First"), &a}, {QStringLiteral("Second"), &b}};
    s.AddScriptObjects(&objects);
    s.AddScriptObjects(nullptr);
    s.SetSourceText(QStringLiteral("uses MockBase;\nfunction Both(var Text, Count): String;\nbegin\n"
                                   "  Text := Text + First.Name + Second.Name;\n  Count := Count + 1;\n  result := 'r' + Text;\nend;\n"
                                   "begin\nend."));
    EXPECT_TRUE(s.RoutineExists(QStringLiteral("both")));
    std::vector<Variant> args{Variant(QStringLiteral("x")), Variant(41)};
    EXPECT_EQ(s.ExecuteSubroutine(QStringLiteral("Both"), args).ToString(), QStringLiteral("rxab"));
    EXPECT_EQ(args[0].ToString(), QStringLiteral("xab"));
    EXPECT_EQ(args[1].ToInt(), 42);
    EXPECT_EQ(RunScript(s, QStringLiteral("uses MockBase; First.Free")), QStringLiteral("error: Free refused: the object is owned by the program"));
    s.RemoveScriptObjects(&objects);
    EXPECT_FALSE(s.HasObject(QStringLiteral("First")));
}

TEST_F(ProgramScripter, UsesFindsScriptFilesInTheUsersScriptLibsOnly)
{
    const QString libs = UserScriptLibsDir();
    EXPECT_EQ(libs, Data.path() + QStringLiteral("/Velkin/BRS/ScriptLibs"));
    QFile lib(libs + QStringLiteral("/Helpers.psc"));
    ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
    lib.write("function Twice(x): Integer;\nbegin\n  result := x * 2;\nend;\n");
    lib.close();
    QTemporaryDir current;
    QFile other(current.filePath(QStringLiteral("Elsewhere.psc")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("function Thrice(x): Integer;\nbegin\n  result := x * 3;\nend;\n");
    other.close();
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(current.path());
    TkvScripter s;
    EXPECT_EQ(RunScript(s, QStringLiteral("uses Helpers; result := Twice(21)")), QStringLiteral("42"));
    EXPECT_TRUE(RunScript(s, QStringLiteral("uses Elsewhere; result := Thrice(1)")).startsWith(QStringLiteral("error: Library or script file not found")));
    QDir::setCurrent(cwd);
}

// `Application` is the program's one application object and `Progress` the scripter's progress dialog: both
// under their class names, neither freed by a script. The dialog is made on first use only, hidden and
// reset as each outermost run starts (not as a run nested in one starts), and freed with its scripter.
TEST_F(ProgramScripter, ApplicationAndProgress)
{
    const QString title = QGuiApplication::applicationDisplayName();
    auto s = std::make_unique<TkvScripter>();
    bool posted = false;
    QMetaObject::invokeMethod(qApp, [&posted] { posted = true; }, Qt::QueuedConnection);
    const struct {
        const char* Script;
        QString Expected;
    } cases[] = {
        {"result := Application.ClassName + ' ' + Progress.ClassName", QStringLiteral("TApplication TdlgProgress")},
        {"result := Application.ExeName", QCoreApplication::applicationFilePath()},
        {"Application.Title := 'Batch test'; result := Application.Title", QStringLiteral("Batch test")},
        {"Application.ProcessMessages; result := 'on'", QStringLiteral("on")},
        {"Application.Free", QStringLiteral("error: Only objects the script created can be freed")},
        {"Progress.Free", QStringLiteral("error: Only objects the script created can be freed")},
        {"result := Application.Title", QStringLiteral("Batch test")},
    };
    for (const auto& c : cases) EXPECT_EQ(RunScript(*s, QString::fromUtf8(c.Script)), c.Expected) << c.Script;
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Batch test"));
    EXPECT_TRUE(posted);   // handled inside the run, by ProcessMessages
    QGuiApplication::setApplicationDisplayName(title);
    EXPECT_EQ(s->Progress().Made(), nullptr);   // no script has used it yet

    EXPECT_EQ(RunScript(*s, QStringLiteral("Progress.Max := 10; Progress.Pos := 4; Progress.ProgressText := 'Step';\n"
                                           "Progress.Show; result := IntToStr(Progress.Pos) + '/' + IntToStr(Progress.Max) +\n"
                                           "  Progress.ProgressText + IntToStr(Ord(Progress.Visible))")),
              QStringLiteral("4/10Step1"));
    QPointer<TdlgProgress> dialog = s->Progress().Made();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());   // a finished run leaves it as it was
    EXPECT_EQ(dialog->ProgressText(), QStringLiteral("Step"));
    dialog->SetCancel(true);
    EXPECT_EQ(RunScript(*s, QStringLiteral("result := '[' + Progress.ProgressText + ']' + IntToStr(Ord(Progress.Visible)) + "
                                           "IntToStr(Ord(Progress.Cancel)) + IntToStr(Progress.Pos)")),
              QStringLiteral("[]004"));

    // A routine run from the host starts as a run does; a routine nested in a run leaves the dialog alone.
    s->DefineMethod(QStringLiteral("RunInner"), 0, false, [](TatCall& c) { c.Scripter().ExecuteSubroutine(QStringLiteral("Inner")); });
    s->SetSourceText(QStringLiteral("procedure Inner;\nbegin\nend;\n"
                                    "function Outer: String;\nbegin\n  Progress.ProgressText := 'kept';\n  Progress.Show;\n"
                                    "  RunInner;\n  result := Progress.ProgressText + IntToStr(Ord(Progress.Visible));\nend;\n"
                                    "begin\nend."));
    EXPECT_EQ(s->ExecuteSubroutine(QStringLiteral("Outer")).ToString(), QStringLiteral("kept1"));
    EXPECT_TRUE(dialog->isVisible());
    s->ExecuteSubroutine(QStringLiteral("Inner"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->ProgressText().isEmpty());
    s.reset();
    EXPECT_TRUE(dialog.isNull());   // freed with the scripter
}

// A scripter made on another thread costs no window, and its scripts get an error for the progress
// window instead of a window on the wrong thread.
TEST_F(ProgramScripter, ProgressOffTheMainThreadIsAScriptError)
{
    QString got;
    std::thread worker([&got] {
        TkvScripter s;
        got = RunScript(s, QStringLiteral("result := Application.ClassName; Progress.Show"));
        got += QLatin1Char('|') + RunScript(s, QStringLiteral("result := Progress.Visible"));
    });
    worker.join();
    EXPECT_EQ(got, QStringLiteral("error: The progress window can only be used on the program's main thread|False"));
}

// The control that had the keyboard focus when the main block started has it again when the run ends,
// after a script that moved the focus into a window of its own; a routine run by name leaves the focus
// where the script put it, and a focused control that a script deleted ends the run normally.
TEST_F(ProgramScripter, ExecuteGivesTheFocusBack)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), first);

    TkvScripter s;
    QWidget* seen = nullptr;
    s.DefineMethod(QStringLiteral("FocusSecond"), 0, false, [&](TatCall&) {
        second->setFocus();
        seen = QApplication::focusWidget();
    });
    QLineEdit* other = nullptr;
    s.DefineMethod(QStringLiteral("OpenWindow"), 0, false, [&](TatCall&) {
        other = new QLineEdit;
        other->show();
        other->activateWindow();
        QTest::qWaitForWindowActive(other);
        other->setFocus();
        seen = QApplication::focusWidget();
    });
    s.DefineMethod(QStringLiteral("DeleteFocused"), 0, false, [&](TatCall&) { delete QApplication::focusWidget(); });

    EXPECT_EQ(RunScript(s, QStringLiteral("FocusSecond; result := 'moved'")), QStringLiteral("moved"));
    EXPECT_EQ(seen, second);
    EXPECT_EQ(QApplication::focusWidget(), first);

    EXPECT_EQ(RunScript(s, QStringLiteral("OpenWindow; result := 'opened'")), QStringLiteral("opened"));
    EXPECT_EQ(seen, other);
    QTest::qWaitForWindowActive(&window);
    EXPECT_EQ(QApplication::focusWidget(), first);
    delete other;

    s.SetSourceText(QStringLiteral("procedure Move;\nbegin\n  FocusSecond;\nend;\nbegin\nend."));
    s.ExecuteSubroutine(QStringLiteral("Move"));
    EXPECT_EQ(QApplication::focusWidget(), second);

    first->setFocus();
    EXPECT_EQ(RunScript(s, QStringLiteral("DeleteFocused; result := 'gone'")), QStringLiteral("gone"));
}

// At start the program installs the splash routines with the macro scripter: the scripter it makes runs
// ShowSplash and SplashIsVisible on them.
TEST_F(ProgramScripter, TheProgramsScripterReachesTheSplash)
{
    int shown = 0;
    InstallProgramScripting({[&shown](int delay) { shown = delay; }, [&shown] { return shown > 0; }});
    struct TRestore {
        ~TRestore()
        {
            macros::SetMacroScripterFactory({});
            InstallSplashRoutines({});
        }
    } restore;
    auto& scripter = macros::TMacroParser::MacroScripter();
    EXPECT_EQ(scripter.RunBlock(QStringLiteral("result := SplashIsVisible"), 1000).ToString(), QStringLiteral("False"));
    EXPECT_EQ(scripter.RunBlock(QStringLiteral("ShowSplash(3); result := uPublic.SplashIsVisible"), 1000).ToString(),
              QStringLiteral("True"));
    EXPECT_EQ(shown, 3);
    // A block on a worker thread shows no window.
    QString off;
    std::thread worker([&off] { off = macros::NewMacroScripter()->RunBlock(QStringLiteral("ShowSplash(5); result := SplashIsVisible"), 1000).ToString(); });
    worker.join();
    EXPECT_EQ(off, QStringLiteral("False"));
    EXPECT_EQ(shown, 3);
}

// Installed, the macro engine runs its code blocks in the program's scripter (its global functions
// included), under the block's step budget; before, in the engine's scripter without them.
TEST_F(ProgramScripter, TheMacroEngineRunsCodeBlocksInTheProgramsScripter)
{
    const QString block = QStringLiteral("result := StrTran('a-b', '-', '+');");
    EXPECT_THROW(macros::NewMacroScripter()->RunBlock(block, 1000), EScriptError);
    InstallMacroScripter();
    struct TRestore {
        ~TRestore() { macros::SetMacroScripterFactory({}); }
    } restore;
    EXPECT_EQ(macros::TMacroParser::MacroScripter().RunBlock(block, 1000).ToString(), QStringLiteral("a+b"));
    EXPECT_EQ(macros::NewMacroScripter()->RunBlock(block, 1000).ToString(), QStringLiteral("a+b"));
    EXPECT_THROW(macros::TMacroParser::MacroScripter().RunBlock(QStringLiteral("while True do ;"), 1000), EScriptError);
    TMockBase host;
    macros::TMacroParser::MacroScripter().AddObject(QStringLiteral("Host"), &host);
    EXPECT_EQ(macros::TMacroParser::MacroScripter().RunBlock(QStringLiteral("result := Host.ClassName"), 1000).ToString(),
              QStringLiteral("TMockBase"));
    macros::TMacroParser::MacroScripter().RemoveObject(QStringLiteral("Host"));
}

}  // namespace
}  // namespace brs::script::test
