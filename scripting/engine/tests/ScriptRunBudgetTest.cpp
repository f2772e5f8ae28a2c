// A run's memory budget, its wall-clock limit and the host's breaths: what many values under the caps take
// together ends the run with "Out of memory" (never caught by the script), texts and arrays are counted
// back when they go, and a Cancel from the host's breath ends a loop or a Sleep as the user's Stop.
#include "TestHost.h"
#include "scripting/engine/ScriptRuntime.h"
#include "scripting/engine/ScriptValue.h"

#include <gtest/gtest.h>

#include <new>

namespace brs::script::test {
namespace {

QString RunText(TatPascalScripter& s, const QString& source)
{
    s.SetSourceText(source);
    try {
        return s.Execute().ToString();
    } catch (const EScriptError& e) {
        return QStringLiteral("error: ") + e.Message();
    }
}

struct TScripter : TatPascalScripter {
    TScripter()
    {
        InstallRuntimeLibraries(*this);
        MemoryBudget = int64_t(32) << 20;
    }
};

// Each takes far more than the budget in pieces that each stay under the caps.
const char* const Hoarders[] = {
    "var a: array of String; i: Integer;\n"
    "begin SetLength(a, 10000); for i := 0 to High(a) do a[i] := StringOfChar('x', 10000); end.",
    "var a: array of array of Integer; i: Integer;\n"
    "begin SetLength(a, 100); for i := 0 to High(a) do SetLength(a[i], 100000); end.",
    "var a: array of String; i: Integer;\n"
    "begin SetLength(a, 10000); for i := 0 to High(a) do begin a[i] := 'x'; while Length(a[i]) < 10000 do a[i] := a[i] + a[i]; end; end.",
    "procedure P(n: Integer); var a: array[1..100000] of Integer; begin a[1] := n; if n > 0 then P(n - 1); end;\n"
    "begin P(150); end.",
    "var a: array of Variant; i: Integer;\n"
    "begin SetLength(a, 200); for i := 0 to High(a) do a[i] := [StringOfChar('y', 100000)]; end.",
    "var l: TStringList; i: Integer;\n"
    "begin l := TStringList.Create; for i := 1 to 10000 do l.Add(StringOfChar('x', 10000)); end.",
    "var l: TStringList; i: Integer;\n"
    "begin l := TStringList.Create; l.Add(''); for i := 1 to 100 do l.Text := l.Text + StringOfChar('x', 1000000); end.",
    "var l: TList; i: Integer;\n"
    "begin l := TList.Create; for i := 1 to 10000 do l.Add(StringOfChar('x', 10000)); end.",
    "var l: TList;\n"
    "begin l := TList.Create; l.Count := 4000000; end.",
    "var m: TMemoryStream; i: Integer;\n"
    "begin for i := 1 to 100 do begin m := TMemoryStream.Create; m.Size := 1000000; end; end.",
    "var o: TObject; i: Integer;\n"
    "begin for i := 1 to 10000000 do o := TStringList.Create; end.",
};

TEST(ScriptRunBudget, HoardingEndsTheRunWithOutOfMemoryThatNoExceptCatches)
{
    TScripter s;
    for (const char* hoarder : Hoarders) {
        const QString source = QString::fromLatin1(hoarder);
        EXPECT_EQ(RunText(s, source), "error: Out of memory") << hoarder;
        // Inside try/except the script cannot carry on.
        QString wrapped = source;
        wrapped.replace(QStringLiteral("\nbegin "), QStringLiteral("\nbegin try "));
        wrapped.replace(QStringLiteral(" end."), QStringLiteral(" except result := 'caught'; end; end."));
        EXPECT_EQ(RunText(s, wrapped), "error: Out of memory") << wrapped.toStdString();
        // The next run has its whole budget again.
        EXPECT_EQ(RunText(s, "result := Length(StringOfChar('z', 1000000));"), "1000000");
    }
}

TEST(ScriptRunBudget, WhatARunMadeAndDroppedIsCountedBack)
{
    TScripter s;
    const QString source = QStringLiteral(
        "procedure Work;\n"
        "var s, t: String; a, b: array of Integer; m: array of array of String; i: Integer;\n"
        "begin\n"
        "  for i := 1 to 2000 do s := s + 'abc';\n"
        "  t := s; t := t + '!'; SetLength(s, 10); SetLength(s, 100000);\n"
        "  SetLength(a, 1000); b := a; b[1] := 2; SetLength(b, 10); SetLength(a, 50000); a := Copy(b);\n"
        "  SetLength(m, 10, 10); for i := 0 to 9 do m[i][i] := StringOfChar('q', 1000 * i);\n"
        "end;\n"
        "begin Work; Work; result := 'done'; end.");
    s.SetSourceText(source);
    // The first run makes the slot stack's chunk, which the scripter keeps for the next runs.
    EXPECT_EQ(s.Execute().ToString(), "done");
    const int64_t before = TScriptMemory::Held();
    EXPECT_EQ(s.Execute().ToString(), "done");
    EXPECT_EQ(TScriptMemory::Held(), before);
}

TEST(ScriptRunBudget, ListsStreamsAndObjectsAreCountedBackWhenTheyGo)
{
    TScripter s;
    const QString source = QStringLiteral(
        "var kept: TStringList;\n"
        "procedure Work;\n"
        "var l: TStringList; t: TList; m: TMemoryStream; i: Integer;\n"
        "begin\n"
        "  l := TStringList.Create; t := TList.Create; m := TMemoryStream.Create;\n"
        "  for i := 1 to 200 do begin l.Add(StringOfChar('a', i)); t.Add(StringOfChar('b', i)); end;\n"
        "  l.Insert(3, 'inserted'); l[5] := StringOfChar('c', 5000); l.Delete(0); l.Values['k'] := 'v';\n"
        "  l.CommaText := 'x,y,' + l.CommaText; l.Sorted := True; l.Add('zz');\n"
        "  t[2] := StringOfChar('d', 3000); t.Delete(0); t.Remove(t[0]); t.Insert(0, [1, 'two']);\n"
        "  t.Count := 500; t.Count := 20; t.Pack;\n"
        "  m.Size := 100000; m.Size := 10;\n"
        "  kept.Text := l.Text; kept.Clear; kept.Add(StringOfChar('k', 100));\n"
        "  l.Free; t.Free;\n"   // the stream is left for the run's end to free
        "end;\n"
        "begin if not Assigned(kept) then kept := TStringList.Create; Work; result := kept.Count; end.");
    // The global's list lives on between runs, its lines counted as they change.
    s.SetSourceText(source);
    s.Execute();   // the first run makes the slot stack's chunk
    const int64_t before = TScriptMemory::Held();
    EXPECT_EQ(s.Execute().ToString(), "1");
    EXPECT_EQ(TScriptMemory::Held(), before);
}

TEST(ScriptRunBudget, ABadAllocInANativeRoutineEndsTheRun)
{
    TScripter s;
    s.DefineMethod(QStringLiteral("Exhaust"), 0, false, [](TatCall&) { throw std::bad_alloc(); });
    EXPECT_EQ(RunText(s, "try Exhaust; except result := 'caught'; end;"), "error: Out of memory");
}

TEST(ScriptRunBudget, ATwoMegabyteStringAndByteArrayFit)
{
    TScripter s;
    s.MemoryBudget = TatPascalScripter::DefaultMemoryBudget;
    EXPECT_EQ(RunText(s, "var t: String; b: array of Byte; begin SetLength(t, 2097152); SetLength(b, 2097152);"
                     " t[2097152] := 'e'; b[2097151] := 7; result := IntToStr(Length(t) + Length(b)) + t[2097152]; end."),
              "4194304e");
}

TEST(ScriptRunBudget, TheHostsBreathStopsLoopsAndSleepAsTheUsers)
{
    TScripter s;
    int breaths = 0;
    s.OnBreathe = [&] {
        if (++breaths == 3) s.CancelByUser();
    };
    for (const char* source : {"while True do ;", "repeat until False;", "Sleep(60000);",
                               "var i: Integer; begin for i := 0 to MaxInt do ; end."}) {
        breaths = 0;
        EXPECT_EQ(RunText(s, QString::fromLatin1(source)), "error: Script stopped by the user.") << source;
        EXPECT_EQ(breaths, 3) << source;
    }
    // A Cancel of the program's own keeps its message.
    s.OnBreathe = [&] { s.Cancel(); };
    EXPECT_EQ(RunText(s, "while True do ;"), "error: Script execution was cancelled");
    s.OnBreathe = nullptr;
    EXPECT_EQ(RunText(s, "result := 'next';"), "next");
}

TEST(ScriptRunBudget, TheTimeLimitCoversSleep)
{
    TScripter s;
    s.TimeLimitMs = 50;
    EXPECT_EQ(RunText(s, "Sleep(60000);"), "error: Script time limit exceeded");
    EXPECT_EQ(RunText(s, "try while True do ; except result := 'caught'; end;"), "error: Script time limit exceeded");
    s.TimeLimitMs = 0;
    EXPECT_EQ(RunText(s, "Sleep(1); result := 'slept';"), "slept");
}

// One compiled script run again and again, as a host runs a one-line script per file: what a run changed
// (its budget used up, a Cancel, an error half way, objects it made) never reaches the next run, and what
// the runs held is given back each time. Input -1 stands for a Cancel just before a run with input 1.
struct TRunAgainCase {
    const char* What;
    const char* Source;
    std::vector<std::pair<int, const char*>> Runs;   // input, then the result or "error: message @line"
};

const TRunAgainCase RunAgainCases[] = {
    {"a run after one that hit the budget has the whole budget again",
     "procedure Hoard;\nvar a: array of String; i: Integer;\nbegin\n  SetLength(a, 100);\n"
     "  for i := 0 to High(a) do a[i] := StringOfChar('x', 1000000);\nend;\n"
     "begin\n  if Input = 1 then Hoard;\n  result := Length(StringOfChar('z', 10000000));\nend.",
     {{0, "10000000"}, {1, "error: Out of memory @5"}, {0, "10000000"}, {1, "error: Out of memory @5"}, {0, "10000000"}}},
    {"a run after a Cancel runs to its end",
     "if Input = 1 then while True do ;\nresult := Input + 1;",
     {{0, "1"}, {1, "error: Script execution was cancelled @1"}, {0, "1"}, {-1, "error: Script execution was cancelled @1"},
      {2, "3"}}},
    {"a run after a run-time error gives its own result and its own error line",
     "var x: Integer;\nbegin\n  x := 10 div Input;\n  result := x;\nend.",
     {{5, "2"}, {0, "error: Division by zero @3"}, {2, "5"}, {0, "error: Division by zero @3"}}},
    {"a run after a raised exception frees what the failed run made",
     "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  l.Add(StringOfChar('q', 100000));\n"
     "  if Input = 0 then raise Exception.Create('left');\n  result := l.Count + Input;\nend.",
     {{1, "2"}, {0, "error: left @5"}, {3, "4"}, {0, "error: left @5"}, {1, "2"}}},
    {"globals keep their values between runs, the result starts empty and Input is the run's own",
     "var n: Integer;\nbegin\n  n := n + Input;\n  if Input > 0 then result := n;\nend.",
     {{1, "1"}, {2, "3"}, {0, ""}, {4, "7"}}},
};

TEST(ScriptRunBudget, ACompiledScriptRunAgainStartsEachRunAfresh)
{
    for (const TRunAgainCase& t : RunAgainCases) {
        TScripter s;
        s.OnBreathe = [&] { s.Cancel(); };   // only endless loops breathe here
        s.SetSourceText(QString::fromUtf8(t.Source));
        s.Compile();
        int64_t heldAfterTwo = 0;
        int run = 0;
        for (const auto& [input, expected] : t.Runs) {
            ++run;
            if (input == -1) s.Cancel();
            QString got;
            try {
                got = s.Execute(input == -1 ? 1 : input).ToString();
            } catch (const EScriptError& e) {
                got = QStringLiteral("error: %1 @%2").arg(e.Message()).arg(e.Line);
            }
            EXPECT_EQ(got, QString::fromUtf8(expected)) << t.What << ", run " << run;
            EXPECT_FALSE(s.CancelRequested()) << t.What << ", run " << run;
            // Whatever a run took is given back (nothing kept from a failed run, no charge left behind); the
            // first two runs, one of them failing, make the slot stack's chunk that the scripter keeps.
            if (run == 2) heldAfterTwo = TScriptMemory::Held();
            if (run > 2) {
                EXPECT_EQ(TScriptMemory::Held(), heldAfterTwo) << t.What << ", run " << run;
            }
        }
        EXPECT_TRUE(s.Compiled()) << t.What;
    }
}

}  // namespace
}  // namespace brs::script::test
