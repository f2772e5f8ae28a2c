// The scripter's operations: running the main block with Input, routines by name with var arguments
// from C++, RoutineExists, compiled-code streams, global objects, script libraries on the search path,
// and the controls of runaway scripts (cancel from another thread, the recursion cap, the step budget),
// and scripters on several threads.
#include "TestHost.h"
#include "scripting/engine/ScriptRuntime.h"
#include "testing/TestPrinters.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace brs::script::test {
namespace {

// The error a run ends with; fails the test when it ends normally.
EScriptError ErrorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const EScriptError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return EScriptError(QString(), 0, 0);
}

TEST(Scripter, MainBlockReadsInputAndReturnsResult)
{
    TatPascalScripter s;
    s.SetSourceText(QStringLiteral("result := Input * 2;"));
    EXPECT_EQ(42, s.Execute(21).ToInt());
    EXPECT_EQ(10, s.Execute(5).ToInt());
    EXPECT_TRUE(s.Execute().SameAs(Variant(0)));   // Empty input counts as 0
}

TEST(Scripter, FunctionsThatOnlySetTheirResultGiveItIntoTheExpression)
{
    // Bodies of one result assignment (or an if of two) in every kind of result the expression may meet:
    // Integers, texts, values past the Integer range, declared types that convert, the result read on
    // its own right side; and frames deep enough to go on to the slot stack's next chunk and back.
    const struct {
        const char* What;
        const char* Source;
        const char* Result;
    } cases[] = {
        {"an Integer", "function F(n: Integer): Integer;\nbegin\n  Result := n * 2;\nend;\nResult := F(3) + F(4) * 10;", "86"},
        {"a text", "function S(n: Integer): String;\nbegin\n  Result := 'x' + IntToStr(n);\nend;\nResult := S(4) + S(5);", "x4x5"},
        {"past the Integer range", "function G(n: Integer): Int64;\nbegin\n  Result := n * 1000000000;\nend;\nResult := G(5) + 1;",
         "5000000001"},
        {"a Variant taking a float", "function H(n: Integer): Variant;\nbegin\n  Result := n / 4;\nend;\nResult := H(3) * 2;", "1.5"},
        {"a Boolean converted", "function B(n: Integer): Boolean;\nbegin\n  Result := n;\nend;\nResult := B(0) or B(2);", "True"},
        {"an if of two", "function Sign(n: Integer): Integer;\nbegin\n  if n < 0 then Result := -1 else Result := 1;\nend;\n"
                         "Result := Sign(-5) * 10 + Sign(7);", "-9"},
        {"an if of two texts", "function T(n: Integer): String;\nbegin\n  if n > 1 then Result := 'many' else Result := 'one';\nend;\n"
                               "Result := T(1) + T(2);", "onemany"},
        {"the result read on the right", "function R(n: Integer): Integer;\nbegin\n  Result := Result + n;\nend;\n"
                                         "Result := R(5) + R(6);", "11"},
        {"an if without else runs its body", "function P(n: Integer): Integer;\nbegin\n  if n > 0 then Result := n;\nend;\n"
                                             "Result := P(-3) + P(4);", "4"},
        {"an update by a call past the Integer range", "function G(n: Integer): Int64;\nbegin\n  Result := n * 1000000000;\nend;\n"
                                                       "var s: Variant;\nbegin\n  s := 1;\n  s := s + G(5);\n  Result := s;\nend.", "5000000001"},
        {"an update whose sum leaves the Integer range", "function M: Integer;\nbegin\n  Result := 2147483647;\nend;\n"
                                                         "var s: Variant;\nbegin\n  s := 1;\n  s := s + M;\n  s := s * M;\n  Result := s;\nend.",
         "4611686016279904256"},
        {"deep and back, twice", "function Down(n: Integer): Integer;\nvar a, b: Integer;\nbegin\n"
                                 "  if n = 0 then Result := 0 else Result := Down(n - 1) + 1;\nend;\n"
                                 "Result := Down(2000) + Down(2000);", "4000"},
    };
    for (const auto& c : cases) {
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        s.SetSourceText(QString::fromUtf8(c.Source));
        EXPECT_EQ(QString::fromUtf8(c.Result), s.Execute().ToString()) << c.What;
    }
    // An error in the result's expression is where that expression is.
    TatPascalScripter s;
    s.SetSourceText(QStringLiteral("function D(n: Integer): Integer;\nbegin\n  if n > 5 then Result := 1 else Result := 10 div n;\nend;\n"
                                   "Result := D(7) + D(0);"));
    const EScriptError e = ErrorOf([&] { s.Execute(); });
    EXPECT_EQ(QStringLiteral("Division by zero"), e.Message());
    EXPECT_EQ(3, e.Line);
}

TEST(Scripter, ResultStartsEmptyOnEveryRun)
{
    TatPascalScripter s;
    s.SetSourceText(QStringLiteral("if Input then result := 'set';"));
    EXPECT_EQ(QStringLiteral("set"), s.Execute(true).ToString());
    EXPECT_TRUE(s.Execute(false).IsEmpty());
}

TEST(Scripter, SubroutineWritesVarArgumentsBackAndReturnsResult)
{
    TatPascalScripter s;
    s.SetSourceText(QStringLiteral("function Main(var AContent: Variant; ADate): String;\nbegin\n"
                                   "  AContent := AContent + 1;\n  ADate := 0;\n  result := 'r' + IntToStr(AContent);\nend;"));
    TTestHost host;
    InstallTestLibrary(s, host);
    std::vector<Variant> args{Variant(41), Variant(7)};
    EXPECT_EQ(QStringLiteral("r42"), s.ExecuteSubroutine(QStringLiteral("main"), args).ToString());
    EXPECT_EQ(42, args[0].ToInt());   // by reference
    EXPECT_EQ(7, args[1].ToInt());    // by value
}

// The host's call and the script's own calls (given and default arguments) each start a routine's
// Integer locals at 0, however deep the call before went.
TEST(Scripter, SubroutineLocalsStartAnewOnEveryCall)
{
    TatPascalScripter s;
    s.SetSourceText(QStringLiteral("function Depth(n: Integer; step: Integer = 1): Integer;\nvar k: Integer;\nbegin\n"
                                   "  k := k + n;\n  if n > 0 then k := k + Depth(n - step);\n  result := k;\nend;"));
    std::vector<Variant> three{Variant(3)};
    EXPECT_EQ(6, s.ExecuteSubroutine(QStringLiteral("Depth"), three).ToInt());   // 3 + 2 + 1 + 0
    EXPECT_EQ(6, s.ExecuteSubroutine(QStringLiteral("Depth"), three).ToInt());
    std::vector<Variant> byTwo{Variant(4), Variant(2)};
    EXPECT_EQ(7, s.ExecuteSubroutine(QStringLiteral("Depth"), byTwo).ToInt());   // 4, then by one: 2 + 1 + 0
}

TEST(Scripter, SubroutineErrors)
{
    TatPascalScripter s;
    s.SetSourceText(QStringLiteral("procedure P(a, b);\nbegin\nend;"));
    EXPECT_EQ(QStringLiteral("Routine not found: 'Q'"), ErrorOf([&] { s.ExecuteSubroutine(QStringLiteral("Q")); }).Message());
    std::vector<Variant> one{Variant(1)};
    const EScriptError e = ErrorOf([&] { s.ExecuteSubroutine(QStringLiteral("P"), one); });
    EXPECT_EQ(QStringLiteral("Wrong number of arguments for 'P'"), e.Message());
    EXPECT_EQ(1, e.Line);
}

// A routine called again and again keeps its look-up until the program changes; more arguments than
// fit in place, and var arguments, work as through the vector form.
TEST(Scripter, RepeatedSubroutineCallsFollowTheCurrentProgram)
{
    TatPascalScripter s;
    TatPascalScripter::TRoutineCache cache;
    s.SetSourceText(QStringLiteral("function F(a, b, c, d, e: Integer; var x: Variant): Integer;\nbegin\n"
                                   "  x := a + b;\n  result := a + b + c + d + e;\nend;"));
    Variant args[6] = {Variant(1), Variant(2), Variant(3), Variant(4), Variant(5), Variant()};
    EXPECT_EQ(15, s.ExecuteSubroutine(QStringLiteral("f"), args, 6, cache).ToInt());
    EXPECT_EQ(3, args[5].ToInt());
    EXPECT_EQ(15, s.ExecuteSubroutine(QStringLiteral("f"), args, 6, cache).ToInt());
    s.SetSourceText(QStringLiteral("function F(a, b, c, d, e: Integer; var x): Integer;\nbegin\n  x := 0;\n  result := a * e;\nend;"));
    EXPECT_EQ(5, s.ExecuteSubroutine(QStringLiteral("f"), args, 6, cache).ToInt());
    EXPECT_EQ(0, args[5].ToInt());
    s.SetSourceText(QStringLiteral("procedure G;\nbegin\nend;"));
    EXPECT_EQ(QStringLiteral("Routine not found: 'f'"),
              ErrorOf([&] { s.ExecuteSubroutine(QStringLiteral("f"), args, 6, cache); }).Message());
}

// A native routine that gives the scripter a new program while the old one runs: the run goes on in
// the program it started (kept until the run ends), and the next run takes the new one.
TEST(Scripter, AProgramReplacedDuringItsRunStaysUntilTheRunEnds)
{
    TatPascalScripter s;
    InstallRuntimeLibraries(s);
    s.DefineMethod(QStringLiteral("Replace"), 0, false, [](TatCall& call) {
        call.Scripter().SetSourceText(QStringLiteral("result := 'new';"));
        call.Scripter().Compile();
    });
    s.SetSourceText(QStringLiteral("var t: String;\nbegin\n  t := 'old' + IntToStr(Input);\n  Replace;\n"
                                   "  t := t + '!';\n  result := t;\nend."));
    EXPECT_EQ(QStringLiteral("old1!"), s.Execute(1).ToString());
    EXPECT_EQ(QStringLiteral("new"), s.Execute(2).ToString());
}

// The host's hooks come once around each outermost run, the main block's and a routine's told apart:
// not around a run nested in one, also after a compile error, a run-time error and a missing routine;
// what the end hook throws is dropped. The start hook comes before the routine is looked up, so a
// program it replaces is the one that runs.
TEST(Scripter, HostHooksComeAroundOutermostRunsOnly)
{
    TatPascalScripter s;
    InstallRuntimeLibraries(s);
    QStringList calls;
    s.OnRunStart = [&](bool main) { calls << (main ? QStringLiteral("start main") : QStringLiteral("start routine")); };
    s.OnRunEnd = [&](bool main) {
        calls << (main ? QStringLiteral("end main") : QStringLiteral("end routine"));
        throw Exception(QStringLiteral("dropped"));
    };
    s.DefineMethod(QStringLiteral("Nested"), 0, true, [](TatCall& call) {
        call.Result = call.Scripter().ExecuteSubroutine(QStringLiteral("Inner"));
    });
    s.SetSourceText(QStringLiteral("function Inner: String;\nbegin\n  result := 'in';\nend;\n"
                                   "function Outer: String;\nbegin\n  result := Nested + '!';\nend;\n"
                                   "begin\n  if Input = 1 then raise Exception.Create('boom');\n  result := Nested;\nend."));
    EXPECT_EQ(QStringLiteral("in"), s.Execute().ToString());
    EXPECT_EQ(QStringLiteral("in!"), s.ExecuteSubroutine(QStringLiteral("Outer")).ToString());
    EXPECT_EQ(QStringLiteral("boom"), ErrorOf([&] { s.Execute(1); }).Message());
    EXPECT_EQ(QStringLiteral("Routine not found: 'None'"), ErrorOf([&] { s.ExecuteSubroutine(QStringLiteral("None")); }).Message());
    s.SetSourceText(QStringLiteral("result := ;"));
    ErrorOf([&] { s.Execute(); });
    EXPECT_EQ(calls, (QStringList{"start main", "end main", "start routine", "end routine", "start main", "end main",
                                  "start routine", "end routine", "start main", "end main"}));

    s.SetSourceText(QStringLiteral("procedure Old;\nbegin\nend;"));
    s.OnRunEnd = nullptr;
    s.OnRunStart = [&](bool) {
        s.SetSourceText(QStringLiteral("function Old: String;\nbegin\n  result := 'replaced';\nend;"));
    };
    TatPascalScripter::TRoutineCache cache;
    EXPECT_EQ(QStringLiteral("replaced"), s.ExecuteSubroutine(QStringLiteral("Old"), nullptr, 0, cache).ToString());
}

TEST(Scripter, RoutineExistsCompilesFirst)
{
    TatPascalScripter s;
    s.SetSourceCode({QStringLiteral("procedure Initialize;    // use this procedure for global initialization"),
                     QStringLiteral("begin"), QStringLiteral("end;"), QString(),
                     QStringLiteral("procedure Finalize;      // use this procedure for global finalization"),
                     QStringLiteral("begin"), QStringLiteral("end;")});
    EXPECT_FALSE(s.Compiled());
    EXPECT_TRUE(s.RoutineExists(QStringLiteral("Initialize")));
    EXPECT_TRUE(s.Compiled());
    EXPECT_TRUE(s.RoutineExists(QStringLiteral("FINALIZE")));
    EXPECT_FALSE(s.RoutineExists(QStringLiteral("Main")));
    s.SetSourceText(QStringLiteral("result := ;"));
    EXPECT_FALSE(s.Compiled());
    EXPECT_EQ(QStringLiteral("Expression expected but ';' found"),
              ErrorOf([&] { s.RoutineExists(QStringLiteral("Initialize")); }).Message());
}

TEST(Scripter, InitializeMainAndFinalizeShareGlobals)
{
    TatPascalScripter s;
    s.SetSourceText(QStringLiteral("var log: String;\nprocedure Initialize;\nbegin\n  log := 'i';\nend;\n"
                                   "procedure Finalize;\nbegin\n  log := log + 'f';\nend;\n"
                                   "function GetLog: String;\nbegin\n  result := log;\nend;\n"
                                   "begin\n  log := log + 'm';\n  result := log;\nend."));
    s.ExecuteSubroutine(QStringLiteral("Initialize"));
    EXPECT_EQ(QStringLiteral("im"), s.Execute().ToString());
    s.ExecuteSubroutine(QStringLiteral("Finalize"));
    EXPECT_EQ(QStringLiteral("imf"), s.ExecuteSubroutine(QStringLiteral("GetLog")).ToString());
    s.Compile();   // compiling again starts the globals afresh
    EXPECT_EQ(QString(), s.ExecuteSubroutine(QStringLiteral("GetLog")).ToString());
}

QByteArray CodeOf(TatPascalScripter& s)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    s.SaveCodeToStream(buf);
    return buf.data();
}

TEST(Scripter, CompiledCodeRoundTripsThroughAStream)
{
    TatPascalScripter a;
    a.SetSourceText(QStringLiteral("function Main(x): Integer;\nbegin\n  result := x * 3;\nend;"));
    const QByteArray code = CodeOf(a);

    TatPascalScripter b;
    for (int round = 0; round < 2; ++round) {   // the second load reuses the first compilation
        QBuffer in;
        in.setData(code);
        in.open(QIODevice::ReadOnly);
        b.LoadCodeFromStream(in);
        EXPECT_TRUE(b.Compiled());
        std::vector<Variant> args{Variant(14)};
        EXPECT_EQ(42, b.ExecuteSubroutine(QStringLiteral("Main"), args).ToInt());
    }
    EXPECT_EQ(a.SourceCode(), b.SourceCode());
}

TEST(Scripter, DamagedCodeStreamsAreRefused)
{
    TatPascalScripter a;
    a.SetSourceText(QStringLiteral("result := 1;"));
    const QByteArray good = CodeOf(a);
    QByteArray flipped = good;
    flipped[flipped.size() - 2] = 'X';
    const struct {
        QByteArray Data;
        const char* Why;
    } cases[] = {
        {QByteArray("not compiled code at all, just text"), "unknown format"},
        {good.left(good.size() - 3), "truncated"},
        {flipped, "checksum mismatch"},
        {QByteArray(), "unknown format"},
    };
    for (const auto& c : cases) {
        TatPascalScripter b;
        b.SetSourceText(QStringLiteral("result := 'kept';"));
        QBuffer in;
        in.setData(c.Data);
        in.open(QIODevice::ReadOnly);
        EXPECT_EQ(QStringLiteral("Invalid compiled script stream: ") + QLatin1String(c.Why),
                  ErrorOf([&] { b.LoadCodeFromStream(in); }).Message());
        EXPECT_EQ(QStringLiteral("kept"), b.Execute().ToString());   // the old source is untouched
    }
}

TEST(Scripter, GlobalObjectsComeAndGo)
{
    TatPascalScripter s;
    TStubItem item;
    item.FName = QStringLiteral("it");
    s.AddObject(QStringLiteral("Selected"), &item);
    s.SetSourceText(QStringLiteral("result := Selected.Name;"));
    EXPECT_EQ(QStringLiteral("it"), s.Execute().ToString());
    s.RemoveObject(QStringLiteral("Selected"));
    EXPECT_EQ(QStringLiteral("Undeclared identifier: 'Selected'"), ErrorOf([&] { s.Execute(); }).Message());
    s.AddObject(QStringLiteral("Selected"), &item);
    EXPECT_EQ(QStringLiteral("it"), s.Execute().ToString());
}

// A global variable the host changes, between runs or from a native routine in the middle of one, reads
// as its latest value.
TEST(Scripter, GlobalVariablesReadAsTheirLatestValue)
{
    TatPascalScripter s;
    InstallRuntimeLibraries(s);
    s.AddVariable(QStringLiteral("Arr"), Variant::Array({Variant(1), Variant(2), Variant(3)}));
    s.DefineMethod(QStringLiteral("SetArr"), 1, false, [](TatCall& c) { c.Scripter().AddVariable(QStringLiteral("Arr"), c.Arg(0)); });
    s.SetSourceText(QStringLiteral("result := IntToStr(Arr[0] + Arr[2]);\nSetArr([7, 8]);\n"
                                   "result := result + ' ' + IntToStr(Arr[1] + Length(Arr));"));
    EXPECT_EQ(QStringLiteral("4 10"), s.Execute().ToString());
    s.AddVariable(QStringLiteral("Arr"), Variant::Array({Variant(10), Variant(0), Variant(20)}));
    EXPECT_EQ(QStringLiteral("30 10"), s.Execute().ToString());
    s.RemoveObject(QStringLiteral("Arr"));
    EXPECT_EQ(QStringLiteral("Undeclared identifier: 'Arr'"), ErrorOf([&] { s.Execute(); }).Message());
}

TEST(Scripter, LibrariesAreCallableQualifiedAndAddedOnce)
{
    TatPascalScripter s;
    TTestHost host;
    InstallTestLibrary(s, host);
    const size_t count = s.Libraries().size();
    s.AddLibrary(std::make_shared<TatLibrary>(QStringLiteral("testlib")));
    EXPECT_EQ(count, s.Libraries().size());
    s.SetSourceText(QStringLiteral("result := TestLib.IntToStr(5) + IntToStr(6);"));
    EXPECT_EQ(QStringLiteral("56"), s.Execute().ToString());
}

class ScriptFiles : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    void Write(const QString& name, const QByteArray& text)
    {
        QFile f(Dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

TEST_F(ScriptFiles, UsesFindsSourceOnTheSearchPathOnly)
{
    Write(QStringLiteral("MyLib.psc"), "uses Helper;\nfunction Twice(x): Integer;\nbegin\n  result := Half(x * 4);\nend;\n");
    Write(QStringLiteral("Helper.psc"), "function Half(x): Integer;\nbegin\n  result := x div 2;\nend;\n");
    Write(QStringLiteral("Compiled.pcu"), "anything");
    TatPascalScripter s;
    s.LibOptions.SearchPath = {QStringLiteral("/nonexistent"), Dir.path()};
    s.LibOptions.UseScriptFiles = true;
    s.SetSourceText(QStringLiteral("uses MyLib;\nresult := Twice(21);"));
    EXPECT_EQ(42, s.Execute().ToInt());

    s.SetSourceText(QStringLiteral("uses Compiled;\nresult := 1;"));   // .pcu files are never loaded
    EXPECT_EQ(QStringLiteral("Library or script file not found: 'Compiled'"), ErrorOf([&] { s.Compile(); }).Message());

    s.LibOptions.UseScriptFiles = false;
    s.SetSourceText(QStringLiteral("uses MyLib;\nresult := Twice(21);"));
    EXPECT_EQ(QStringLiteral("Library or script file not found: 'MyLib'"), ErrorOf([&] { s.Compile(); }).Message());
}

TEST_F(ScriptFiles, ErrorsInALibraryNameTheFile)
{
    Write(QStringLiteral("Broken.psc"), "function F: Integer;\nbegin\n  result := ;\nend;\n");
    TatPascalScripter s;
    s.LibOptions.SearchPath = {Dir.path()};
    s.LibOptions.UseScriptFiles = true;
    s.SetSourceText(QStringLiteral("uses Broken;\nresult := F;"));
    const EScriptError e = ErrorOf([&] { s.Compile(); });
    EXPECT_EQ(QStringLiteral("Expression expected but ';' found (in Broken.psc)"), e.Message());
    EXPECT_EQ(3, e.Line);
}

TEST(RunawayScripts, CancelFromAnotherThreadStopsAnEndlessLoop)
{
    for (const char* source : {"while True do;", "while True do\n  try\n    Input := 1;\n  except\n  end;",
                               "procedure P;\nbegin\n  P;\nend;\nrepeat until False;"}) {
        TatPascalScripter s;
        s.SetSourceText(QString::fromUtf8(source));
        s.Compile();
        auto run = std::async(std::launch::async, [&] { return ErrorOf([&] { s.Execute(); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s.Cancel();   // once: before the run starts or while it runs, it is kept until the run ends
        const EScriptError e = run.get();
        EXPECT_EQ(QStringLiteral("Script execution was cancelled"), e.Message()) << source;
        EXPECT_TRUE(e.Fatal);
        s.SetSourceText(QStringLiteral("result := 1;"));   // the next run starts uncancelled
        EXPECT_EQ(1, s.Execute().ToInt());
    }
}

TEST(RunawayScripts, ACancelBeforeARunEndsThatRunOnly)
{
    TatPascalScripter s;
    s.SetSourceText(QStringLiteral("var i;\nfor i := 1 to 10 do ;\nresult := i;"));
    s.Cancel();
    const EScriptError e = ErrorOf([&] { s.Execute(); });
    EXPECT_EQ(QStringLiteral("Script execution was cancelled"), e.Message());
    EXPECT_TRUE(e.Fatal);
    EXPECT_EQ(10, s.Execute().ToInt());
}

TEST(RunawayScripts, CompilingCanBeCancelled)
{
    TatPascalScripter s;
    QString source = QStringLiteral("var x;\nx := 1;\n");
    for (int i = 0; i < 2000; ++i) source += QStringLiteral("x := x + 1;\n");
    source += QStringLiteral("result := x;");
    s.SetSourceText(source);
    s.Cancel();
    const EScriptError e = ErrorOf([&] { s.Compile(); });
    EXPECT_EQ(QStringLiteral("Script compilation was cancelled"), e.Message());
    EXPECT_FALSE(s.Compiled());
    s.Compile();   // the Cancel was used up by the compile it stopped
    EXPECT_EQ(2001, s.Execute().ToInt());
}

// A Cancel reaches native routines that take long: Sleep wakes, Val stops scanning.
TEST(RunawayScripts, CancelEndsASleepAtOnce)
{
    TatPascalScripter s;
    InstallRuntimeLibraries(s);
    s.SetSourceText(QStringLiteral("Sleep(20000);\nresult := 'slept';"));
    s.Compile();
    auto run = std::async(std::launch::async, [&] { return ErrorOf([&] { s.Execute(); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto cancelled = std::chrono::steady_clock::now();
    s.Cancel();
    const EScriptError e = run.get();
    const auto took = std::chrono::steady_clock::now() - cancelled;
    EXPECT_EQ(QStringLiteral("Script execution was cancelled"), e.Message());
    EXPECT_EQ(1, e.Line);
    EXPECT_LT(took, std::chrono::seconds(5));   // far from the 20 s of the Sleep
}

TEST(ScriptObjects, WhatARunMakesAndNeverFreesGoesWithTheRun)
{
    TatPascalScripter s;
    TTestHost host;
    InstallTestLibrary(s, host);
    InstallRuntimeLibraries(s);
    const int before = TStubItem::Alive;
    s.SetSourceText(QStringLiteral("function Make: String;\nvar a, b, L;\nbegin\n  a := TStubItem.Create('a');\n"
                                   "  b := TStubItem.Create('b');\n  b.Free;\n  L := TStringList.Create;\n  L.Add('x');\n"
                                   "  result := a.Name;\nend;\nresult := Make + TStubItem.Create('t').Name;"));
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(QStringLiteral("at"), s.Execute().ToString());
        EXPECT_EQ(before, TStubItem::Alive) << "run " << run;
    }
    // An object a global variable holds lives on into the next run (a routine run first can prepare what
    // the main block uses); it goes when no global holds it any more.
    s.SetSourceText(QStringLiteral("var keep;\nprocedure Prepare;\nbegin\n  keep := TStubItem.Create('ready');\nend;\n"
                                   "procedure Drop;\nbegin\n  keep := nil;\nend;\nresult := keep.Name;"));
    s.ExecuteSubroutine(QStringLiteral("Prepare"));
    EXPECT_EQ(before + 1, TStubItem::Alive);
    EXPECT_EQ(QStringLiteral("ready"), s.Execute().ToString());
    s.ExecuteSubroutine(QStringLiteral("Drop"));
    EXPECT_EQ(before, TStubItem::Alive);
    // An object that is the run's result passes to the host.
    s.SetSourceText(QStringLiteral("result := TStubItem.Create('kept');"));
    const Variant kept = s.Execute();
    ASSERT_EQ(before + 1, TStubItem::Alive);
    EXPECT_EQ(QStringLiteral("kept"), static_cast<TStubItem*>(kept.ToObject())->FName);
    delete kept.ToObject();
}

TEST(ScriptObjects, AConstructorCalledOnAnInstanceMakesNoSecondObject)
{
    TatPascalScripter s;
    TTestHost host;
    InstallTestLibrary(s, host);
    InstallRuntimeLibraries(s);
    const int before = TStubItem::Alive;
    s.SetSourceText(QStringLiteral("var m, n, o, p;\nm := TMemoryStream.Create;\nn := m.Create;\n"
                                   "o := TStubItem.Create('x');\np := o.Create('y');\n"
                                   "result := [n = m, p = o];\nm.Free;\no.Free;"));
    const Variant r = s.Execute();
    ASSERT_TRUE(r.IsArray());
    EXPECT_TRUE(r.ArrayItem(0).ToBool());
    EXPECT_TRUE(r.ArrayItem(1).ToBool());
    EXPECT_EQ(before, TStubItem::Alive);
}

// An index that runs script code emptying the very array being indexed (typed or not, read or written,
// one level or two): a clean range error, never a write into freed elements (the sanitizer build sees it).
TEST(ScriptArrays, AnIndexThatEmptiesItsArrayIsARangeError)
{
    const char* const decls[] = {"var a: array of array of Integer;", "var a;"};
    const char* const uses[] = {"a[1][F()] := 5;", "a[F()][1] := 5;", "a[1, F()] := 5;", "result := a[F()];",
                                "Inc(a[1][F()]);"};
    for (const char* decl : decls) {
        for (const char* use : uses) {
            TatPascalScripter s;
            s.SetSourceText(QStringLiteral("%1\nfunction F: Integer;\nbegin\n  SetLength(a, 0);\n  result := 1;\nend;\n"
                                           "SetLength(a, 2, 2);\n%2").arg(QLatin1String(decl), QLatin1String(use)));
            try {
                s.Execute();
                ADD_FAILURE() << decl << " " << use << ": no error";
            } catch (const EScriptError& e) {
                EXPECT_TRUE(e.Message().contains(QLatin1String("Range check error")) || e.Message().contains(QLatin1String("out of bounds")))
                    << decl << " " << use << ": " << e.what();
            }
        }
    }
}

// a[i], a[i + 1], a[i - 1] read the index variable straight from its slot: the same elements, bounds
// and errors as any other index, in frames and globals, and the general path when the variable holds no
// Integer.
TEST(ScriptArrays, IndexesOfAVariablePlusAConstant)
{
    struct TRow {
        const char* Source;
        const char* Expected;   // the result, or "error: " and a part of the message
    };
    const TRow rows[] = {
        {"var a: array of Integer; i: Integer;\nSetLength(a, 3);\ni := 1;\na[i - 1] := 1; a[i] := 2; a[i + 1] := 3;\n"
         "result := a[i - 1] * 100 + a[i] * 10 + a[i + 1];", "123"},
        {"var a: array[5..7] of Integer; i: Integer;\ni := 6;\na[i - 1] := 1; a[i] := 2; a[i + 1] := 3;\n"
         "result := a[5] * 100 + a[6] * 10 + a[7];", "123"},
        {"function F: Integer;\nvar a: array[-1..1] of Integer; i: Integer;\nbegin\n  i := 0;\n  a[i - 1] := 4; a[i + 1] := 6;\n"
         "  result := a[-1] + a[1] + a[i];\nend;\nresult := F;", "10"},
        {"var a: array[5..7] of Integer; i: Integer;\ni := 7;\nresult := a[i + 1];", "error: Range check error"},
        {"var a: array[5..7] of Integer; i: Integer;\ni := 5;\na[i - 1] := 1;", "error: Range check error"},
        {"var a; i: Integer;\na := [10, 20, 30];\ni := 2;\nresult := a[i + 1];", "error: Array index out of bounds (3)"},
        {"var a, i;\na := [10, 20, 30];\ni := '1';\nresult := a[i + 1];", "30"},
        {"var a; i: Int64;\na := [10, 20, 30];\ni := 1;\nresult := a[i - 1] + a[i + 1];", "40"},
        {"var a: array of Integer; i: Integer;\nSetLength(a, 2);\ni := 0;\na[i + 1] := 7;\nresult := a[1] + Length(a);", "9"},
        // Comparisons of two such elements, in conditions: Integers, other values, and out of range.
        {"var a, b; i, j: Integer;\na := [3, 1, 2];\nb := [2, 2];\ni := 0; j := 1;\nresult := '';\n"
         "if a[i] > a[i + 1] then result := result + 'g';\nif a[j] < b[i] then result := result + 'l';\n"
         "if not (a[i] <= b[j]) then result := result + 'n';\nif a[j + 1] = b[j] then result := result + 'e';", "glne"},
        {"var a; i: Integer;\na := ['b', 'a', 2.5, 2];\ni := 0;\nresult := '';\n"
         "if a[i] > a[i + 1] then result := result + 's';\ni := 2;\nif a[i] > a[i + 1] then result := result + 'f';", "sf"},
        {"var a; i: Integer;\na := [1, 2];\ni := 1;\nif a[i] < a[i + 1] then result := 1;", "error: Array index out of bounds (2)"},
        {"var a: array[1..3] of Integer; i: Integer;\ni := 0;\nif a[i] < a[i + 1] then result := 1;", "error: Range check error"},
    };
    for (const TRow& row : rows) {
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        s.SetSourceText(QString::fromUtf8(row.Source));
        QString got;
        try {
            got = s.Execute().ToString();
        } catch (const EScriptError& e) {
            got = QStringLiteral("error: ") + e.Message();
        }
        const QString expected = QString::fromUtf8(row.Expected);
        if (expected.startsWith(QLatin1String("error: "))) EXPECT_TRUE(got.startsWith(expected)) << row.Source << " gave " << qPrintable(got);
        else EXPECT_EQ(expected, got) << row.Source;
    }
}

// div and mod by a constant (of a variable, and of an expression) answer as the processor's division
// does, for dividends across the Integer range and divisors from 2 to High(Integer); 1, 0 and negative
// divisors too.
TEST(ScriptArithmetic, DivAndModByAConstant)
{
    const int64_t divisors[] = {2, 3, 7, 10, 64, 1000, 1000003, 65537, 2147483647, 1, -1, -7};
    const int64_t dividends[] = {0, 1, -1, 2, -2, 6, 7, -7, 8, 999, 1000002, 1000003, -1000004, 65536, 123456789,
                                 -987654321, 2147483646, 2147483647, -2147483647, -2147483648LL};
    for (const int64_t k : divisors) {
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        // x div k and x mod k of a variable, and of an expression (x + 0 is one).
        s.SetSourceText(QStringLiteral("var x, y: Integer;\nx := Input;\ny := 0;\n"
                                       "result := IntToStr(x div %1) + ' ' + IntToStr(x mod %1) + ' ' + IntToStr((x + y) div %1)"
                                       " + ' ' + IntToStr((x + y) mod %1);")
                            .arg(k < 0 ? QStringLiteral("(%1)").arg(k) : QString::number(k)));
        for (const int64_t x : dividends) {
            const QString q = QString::number(x / k), r = QString::number(x % k);
            EXPECT_EQ(q + u' ' + r + u' ' + q + u' ' + r, s.Execute(static_cast<int>(x)).ToString()) << x << " by " << k;
        }
    }
}

TEST(RunawayScripts, DeepRecursionIsAStackOverflowNoHandlerCatches)
{
    TatPascalScripter s;
    s.SetSourceText(QStringLiteral("function R(n: Integer): Integer;\nbegin\n  result := R(n + 1);\nend;\n"
                                   "try\n  R(0);\nexcept\n  result := 'caught';\nend;"));
    const EScriptError e = ErrorOf([&] { s.Execute(); });
    EXPECT_EQ(QStringLiteral("Stack overflow"), e.Message());
    EXPECT_EQ(3, e.Line);
    s.SetSourceText(QStringLiteral("function R(n: Integer): Integer;\nbegin\n  if n = 0 then result := 0 else result := R(n - 1) + 1;\nend;\n"
                                   "result := R(900);"));
    EXPECT_EQ(900, s.Execute().ToInt());   // below the cap, and the stack is whole again
}

// The recursion limit is the stack guard's (about 3,000 calls; fewer under sanitizers, whose frames are
// larger), not a fixed count of 1,000.
TEST(RunawayScripts, RecursionGoesAsDeepAsTheStackGuardAllows)
{
    TatPascalScripter s;
    int depth = 0;
    s.DefineMethod(QStringLiteral("Note"), 1, false, [&](TatCall& c) { depth = c.Arg(0).ToInt(); });
    s.SetSourceText(QStringLiteral("function R(n: Integer): Integer;\nbegin\n  Note(n);\n  result := R(n + 1) + 1;\nend;\nresult := R(0);"));
    EXPECT_EQ(QStringLiteral("Stack overflow"), ErrorOf([&] { s.Execute(); }).Message());
    EXPECT_GT(depth, 1500);
    EXPECT_LT(depth, 10000);
}

TEST(RunawayScripts, DeepRecursionThroughDeepExpressionsStopsBeforeTheStackEnds)
{
    QString nested = QStringLiteral("R(n - 1)");
    for (int i = 0; i < 90; ++i) nested = QStringLiteral("1 + (%1)").arg(nested);
    TatPascalScripter s;
    s.SetSourceText(QStringLiteral("function R(n): Integer;\nbegin\n  if n = 0 then result := 0 else result := %1;\nend;\n"
                                   "result := R(990);").arg(nested));
    EXPECT_EQ(QStringLiteral("Stack overflow"), ErrorOf([&] { s.Execute(); }).Message());
}

TEST(RunawayScripts, StepBudgetEndsTheRun)
{
    TatPascalScripter s;
    s.StepBudget = 1000;
    s.SetSourceText(QStringLiteral("var i;\nwhile True do Inc(i);"));
    EXPECT_EQ(QStringLiteral("Script step budget exhausted"), ErrorOf([&] { s.Execute(); }).Message());
    s.SetSourceText(QStringLiteral("var i;\nfor i := 1 to 10 do ;\nresult := i;"));
    EXPECT_EQ(10, s.Execute().ToInt());   // every run gets the whole budget
}

// A script that exercises calls, strings, arrays and exceptions.
const char* const Workload =
    "function Fib(n: Integer): Integer;\nbegin\n  if n < 2 then result := n else result := Fib(n - 1) + Fib(n - 2);\nend;\n"
    "var i: Integer; s: String; a: array of Integer;\nbegin\n  SetLength(a, 50);\n"
    "  for i := 0 to 49 do\n  begin\n    a[i] := Fib(i mod 15);\n    s := s + IntToStr(a[i] mod 7);\n"
    "    try\n      if i mod 10 = 0 then raise Exception.Create(IntToStr(i));\n    except\n"
    "      on E: Exception do s := s + E.Message;\n    end;\n  end;\n  result := s + IntToStr(Length(s));\nend.";

TEST(Threads, EightScriptersAgreeWithOne)
{
    auto runOnce = [] {
        TatPascalScripter s;
        TTestHost host;
        InstallTestLibrary(s, host);
        s.SetSourceText(QString::fromUtf8(Workload));
        QStringList results;
        for (int i = 0; i < 20; ++i) results << s.Execute().ToString();
        return results;
    };
    const QStringList expected = runOnce();
    ASSERT_FALSE(expected.first().isEmpty());
    std::vector<std::future<QStringList>> runs;
    for (int t = 0; t < 8; ++t) runs.push_back(std::async(std::launch::async, runOnce));
    for (auto& r : runs) EXPECT_EQ(expected, r.get());
}

}  // namespace
}  // namespace brs::script::test
