// The program's scripter: its global functions (dialogs answered by the test services, programs started
// through a recording launcher), script items and resources asked for by event, the libraries in their
// order, script objects by list, script files from the user's ScriptLibs only.
#include "MockLibrary.h"
#include "ScriptTestSupport.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "scripting/uScripting.h"
#include "metadata/uMacroParser_expand.h"
#include "scripting/MacroScripter.h"
#include "scripting/ukvScripter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "ScriptRun.h"

#include <gtest/gtest.h>

namespace brs::script::test {
namespace {

QString RunScript(TatPascalScripter& s, const QString& source) { return RunScriptText(s, source); }

// Every scripter of these tests keeps its script files in a folder of the test's own.
class ProgramScripter : public ScriptFormTest {};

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
    EXPECT_EQ(present.mid(0, 11), (QStringList{"SysUtils", "StrUtils", "DateUtils", "FileCtrl", "Controls", "System",
                                               "Classes", "Math", "Forms", "Dialogs", "Graphics"}));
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
