// Calls of script routines and Integer for loops take short ways when their shape allows (every argument
// given, var parameters given variables, no variables to start but an Integer result): each case here
// gives the value the language defines, on the short way and beside it on the general one, and errors
// keep their lines.
#include "scripting/engine/ScriptRuntime.h"
#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

namespace brs::script::test {
namespace {

// One script and the text its result must have. All three members are borrowed pointers, so
// whatever holds the strings must live until ExpectResults returns; string literals do so anyway,
// but sources built at run time need an owner that outlasts the table. Result is compared with the
// returned value's ToString, so "6" stands for a number and "True" for a Boolean alike.
struct TRunCase {
    const char* What;
    const char* Source;
    const char* Result;
};

// Runs the cases of the half-open range from begin up to, but not including, end. Each case gets a
// scripter of its own, so nothing one script leaves behind reaches the next, while both runs of a
// case share one scripter and one setting of the source. Mismatches and script errors are recorded
// without leaving the loop, so one bad case doesn't hide those after it.
void ExpectResults(const TRunCase* begin, const TRunCase* end)
{
    for (const TRunCase* c = begin; c != end; ++c) {
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        s.SetSourceText(QString::fromUtf8(c->Source));
        // Both runs share this try: an error in the first skips the second and is reported once.
        // Only EScriptError is caught here; any other exception leaves the function and ends the
        // whole test.
        try {
            // Twice: the first run works out each call's way, the second takes it.
            EXPECT_EQ(QString::fromUtf8(c->Result), s.Execute().ToString()) << c->What;
            EXPECT_EQ(QString::fromUtf8(c->Result), s.Execute().ToString()) << c->What << " (run again)";
        } catch (const EScriptError& e) {
            // Line and column count within the case's own Source, where each \n starts a new line,
            // so they point into the script and not into this C++ text.
            ADD_FAILURE() << c->What << ": " << e.Line << ":" << e.Col << ": " << e.Message().toStdString();
        }
    }
}

TEST(ScriptCallPaths, VarParametersWriteTheCallersVariableWhateverItIs)
{
    // Several results tell a true reference from a copy. With Both(v, v) and v = 3, a := a + 1
    // makes v 4 and b := b * 2 must see that 4, giving 8; separate copies would leave 4 or 6.
    // Next(v) + Next(v) + v is 200 + 300 + 3 = 503 only if the operands are taken from left to
    // right and v is read after both calls. Swap(x, y, 3) swaps the same two variables at d = 3,
    // 2, 1 and 0, an even number of times, so x and y end as 1 and 2, giving 12.
    const TRunCase cases[] = {
        {"a local of the caller",
         "procedure Add(var x: Integer; d: Integer);\nbegin\n  x := x + d;\nend;\n"
         "function Run: Integer;\nvar v: Integer;\nbegin\n  v := 1;\n  Add(v, 2);\n  Add(v, 3);\n  Result := v;\nend;\n"
         "begin\n  Result := Run;\nend.",
         "6"},
        {"a global, in a loop",
         "procedure Add(var x: Integer; d: Integer);\nbegin\n  x := (x + d) mod 7;\nend;\n"
         "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 10 do Add(s, i);\n  Result := s;\nend.",
         "6"},   // step by step: 1 3 6 3 1 0 0 1 3 6
        {"the caller's own var parameter, handed on",
         "procedure Inner(var x: Integer);\nbegin\n  x := x * 10;\nend;\n"
         "procedure Outer(var y: Integer);\nbegin\n  Inner(y);\n  y := y + 1;\nend;\n"
         "var g: Integer;\nbegin\n  g := 4;\n  Outer(g);\n  Result := g;\nend.",
         "41"},
        {"a recursion counting through one variable",
         "procedure Count(var n: Integer; d: Integer);\nbegin\n  if d > 0 then\n  begin\n    n := n + 1;\n    Count(n, d - 1);\n  end;\nend;\n"
         "var n: Integer;\nbegin\n  n := 0;\n  Count(n, 250);\n  Result := n;\nend.",
         "250"},
        {"two var parameters on one variable",
         "procedure Both(var a, b: Integer);\nbegin\n  a := a + 1;\n  b := b * 2;\nend;\n"
         "var v: Integer;\nbegin\n  v := 3;\n  Both(v, v);\n  Result := v;\nend.",
         "8"},
        {"an array element (no variable: written back after the call)",
         "procedure Add(var x: Integer; d: Integer);\nbegin\n  x := x + d;\nend;\n"
         "var a: array of Integer;\nbegin\n  SetLength(a, 2);\n  a[1] := 5;\n  Add(a[1], 4);\n  Result := a[1];\nend.",
         "9"},
        {"a function with a var parameter in an expression",
         "function Next(var x: Integer): Integer;\nbegin\n  x := x + 1;\n  Result := x * 100;\nend;\n"
         "var v: Integer;\nbegin\n  v := 1;\n  Result := Next(v) + Next(v) + v;\nend.",
         "503"},
        {"a Variant behind a var parameter updated by two operators, holding a float and then an Integer",
         "procedure Step(var x: Variant; d: Integer);\nbegin\n  x := (x + d) * 2;\nend;\n"
         "var v: Variant; s: String;\nbegin\n  v := 1.5;\n  Step(v, 1);\n  s := VarToStr(v);\n  v := 3;\n  Step(v, 1);\n"
         "  Result := s + ' ' + VarToStr(v);\nend.",
         "5 8"},
        {"a variable of the routine around, handed to a routine at the top",
         "procedure Add(var x: Integer; d: Integer);\nbegin\n  x := x + d;\nend;\n"
         "function Outer: Integer;\nvar v: Integer;\n  procedure Inner;\n  begin\n    Add(v, 5);\n  end;\n"
         "begin\n  v := 1;\n  Inner;\n  Inner;\n  Result := v;\nend;\nbegin\n  Result := Outer;\nend.",
         "11"},
        {"a field of a record (no variable: written back after the call)",
         "type TPair = record\n  A, B: Integer;\nend;\n"
         "procedure Add(var x: Integer; d: Integer);\nbegin\n  x := x + d;\nend;\n"
         "var p: TPair;\nbegin\n  p.A := 1;\n  p.B := 2;\n  Add(p.B, 40);\n  Result := p.A * 100 + p.B;\nend.",
         "142"},
        {"a function with a var parameter called as a statement, its result dropped",
         "function Next(var x: Integer): String;\nbegin\n  x := x + 1;\n  Result := 'step ' + IntToStr(x);\nend;\n"
         "var i, v: Integer;\nbegin\n  v := 0;\n  for i := 1 to 5 do Next(v);\n  Result := v;\nend.",
         "5"},
        {"a recursion through var parameters, two variables swapped down and back",
         "procedure Swap(var a, b: Integer; d: Integer);\nvar t: Integer;\nbegin\n  t := a;\n  a := b;\n  b := t;\n"
         "  if d > 0 then Swap(b, a, d - 1);\nend;\n"
         "var x, y: Integer;\nbegin\n  x := 1;\n  y := 2;\n  Swap(x, y, 3);\n  Result := x * 10 + y;\nend.",
         "12"},
        {"a text through a var parameter",
         "procedure Append(var s: String; const t: String);\nbegin\n  s := s + t;\nend;\n"
         "var s: String;\nbegin\n  s := 'a';\n  Append(s, 'b');\n  Append(s, 'c');\n  Result := s;\nend.",
         "abc"},
    };
    ExpectResults(std::begin(cases), std::end(cases));
}

TEST(ScriptCallPaths, FunctionResultsStartAsTheirTypeSays)
{
    // Functions that read Result before setting it show whether each call starts afresh. F(5) +
    // F(6) is 5 + 6 = 11; if the second call began with the 5 left by the first, the sum would be
    // 16. Likewise Sum(4) * 10 + Sum(2) is 100 + 3 = 103, and a leftover 10 would make it 113. The
    // Variant function must start as Empty rather than 0: F(0) never assigns Result, and
    // VarIsEmpty has to notice.
    const TRunCase cases[] = {
        {"an Integer result read before it is set starts at 0",
         "function F(a: Integer): Integer;\nbegin\n  Result := Result + a;\nend;\n"
         "begin\n  Result := F(5) + F(6);\nend.",
         "11"},
        {"a result that is no Integer", "function F(a: Integer): String;\nbegin\n  Result := IntToStr(a) + '!';\nend;\n"
                                        "begin\n  Result := F(12);\nend.",
         "12!"},
        {"a Variant result left unset is Empty",
         "function F(a: Integer): Variant;\nbegin\n  if a > 0 then Result := a;\nend;\n"
         "begin\n  Result := VarIsEmpty(F(0)) and (F(3) = 3);\nend.",
         "True"},
        {"an argument converted to its parameter's type",
         "function Half(x: Double): Double;\nbegin\n  Result := x / 2;\nend;\n"
         "begin\n  Result := Half(3);\nend.",
         "1.5"},
        {"a function with a variable of its own",
         "function Sum(n: Integer): Integer;\nvar i: Integer;\nbegin\n  for i := 1 to n do Result := Result + i;\nend;\n"
         "begin\n  Result := Sum(4) * 10 + Sum(2);\nend.",
         "103"},
        {"recursion through the if of two results",
         "function Fib(n: Integer): Integer;\nbegin\n  if n < 2 then Result := n\n  else Result := Fib(n - 1) + Fib(n - 2);\nend;\n"
         "begin\n  Result := Fib(20);\nend.",
         "6765"},
    };
    ExpectResults(std::begin(cases), std::end(cases));
}

TEST(ScriptCallPaths, ArgumentsReadStraightFromVariablesKeepTheirValues)
{
    // In the second case g changes its kind at the end of a pass, so the same call in the loop
    // meets the Integer 10, then 3.0, then the text '7', and each must arrive in b as an Integer.
    // When the script is run again, that call starts over with an Integer after last having seen a
    // text. In the first case v + 1 must widen to 2147483648 instead of wrapping to a negative
    // number, and VarType shows the kind of the widened value.
    const TRunCase cases[] = {
        {"a Variant parameter given a local plus a constant past the Integer range, a float, a text",
         "function Show(v: Variant): Variant;\nbegin\n  Result := v;\nend;\n"
         "function Run: String;\nvar v: Variant;\nbegin\n  v := 2147483647;\n"
         "  Result := VarToStr(Show(v + 1)) + '/' + IntToStr(VarType(Show(v + 1)));\n"
         "  v := -2147483647;\n  Result := Result + ' ' + VarToStr(Show(v - 2));\n"
         "  v := 1.5;\n  Result := Result + ' ' + VarToStr(Show(v - 1));\n"
         "  v := 't';\n  Result := Result + ' ' + Show(v);\nend;\n"
         "begin\n  Result := Run;\nend.",
         "2147483648/20 -2147483649 0.5 t"},
        {"Integer parameters given a global that holds an Integer, a float and a text in turns",
         "function Twice(a, b: Integer): Integer;\nbegin\n  Result := a * 2 + b;\nend;\n"
         "var i, s: Integer; g: Variant;\nbegin\n  s := 0;\n  g := 10;\n"
         "  for i := 1 to 3 do\n  begin\n    s := s + Twice(i, 3) + Twice(i - 1, g);\n"
         "    if i = 1 then g := 3.0 else g := '7';\n  end;\n  Result := s;\nend.",
         "47"},   // 5 + 10, 7 + 5, 9 + 11
    };
    ExpectResults(std::begin(cases), std::end(cases));
}

// Operators whose operands are variables read them straight, and updates of a variable by two operators
// run both without the general loop: every value that is no Integer, and every result past the Integer
// range, still goes the general way.
TEST(ScriptCallPaths, VariablesAsOperandsAndUpdatesByTwoOperators)
{
    // One list of statements serves both storage places, so globals and frame variables must give
    // the same text. Step by step: (1 + 1.5) * 2 = 5 passes through a float; 2147483647 + 1 must
    // widen before mod 10 gives 8; -15 mod 1000003 stays -15, as mod takes the sign of the
    // dividend; -7 div 2 is -3, as div cuts towards zero; (10 - 4) mod 4 = 2 has a Variant as its
    // operand.
    const char* updates =
        "  s := 1;\n  x := 1.5;\n  s := (s + x) * 2;\n  t := IntToStr(s);\n"
        "  s := 2147483647;\n  s := (s + 1) mod 10;\n  t := t + ' ' + IntToStr(s);\n"
        "  s := -5;\n  s := (s * 3) mod 1000003;\n  t := t + ' ' + IntToStr(s);\n"
        "  s := 0;\n  s := (s - 7) div 2;\n  t := t + ' ' + IntToStr(s);\n"
        "  x := 4;\n  s := 10;\n  s := (s - x) mod 4;\n  t := t + ' ' + IntToStr(s);\n";
    // Both joined sources are named locals because the table below keeps only their constData
    // pointers; a temporary would be gone before ExpectResults reads it.
    const QByteArray inGlobals = QByteArray("var s: Integer; t: String; x: Variant;\nbegin\n") + updates + "  Result := t;\nend.";
    // The same statements inside a function, which makes s, t and x variables of its frame instead
    // of globals.
    const QByteArray inFrame = QByteArray("function Run: String;\nvar s: Integer; t: String; x: Variant;\nbegin\n") + updates
                               + "  Result := t;\nend;\nbegin\n  Result := Run;\nend.";
    // The product 100000 * 100000 has two Integer operands and still must give 10000000000, so the
    // range check belongs to the result, not to the operands. In the last case k = 3: 6 - 0.5 =
    // 5.5, then 3 + 2147483647 = 2147483650 goes past the range, while 2147483647 - 6 = 2147483641
    // stays inside it.
    const TRunCase cases[] = {
        {"updates by two operators on globals", inGlobals.constData(), "5 8 -15 -3 2"},
        {"updates by two operators on a frame's variables", inFrame.constData(), "5 8 -15 -3 2"},
        {"two variables of the frame: texts, a float, a product past the Integer range",
         "function Run: String;\nvar a, b: Variant; n, m: Integer;\nbegin\n  a := 'ab';\n  b := 'cd';\n  Result := a + b;\n"
         "  a := 1.5;\n  b := 2;\n  Result := Result + ' ' + VarToStr(a + b) + ' ' + VarToStr(b - a);\n"
         "  n := 100000;\n  m := 100000;\n  Result := Result + ' ' + VarToStr(n * m);\nend;\n"
         "begin\n  Result := Run;\nend.",
         "abcd 3.5 0.5 10000000000"},
        {"an expression and a variable, a global and a local",
         "var g: Variant;\nfunction Run(k: Integer): String;\nbegin\n  g := 0.5;\n  Result := VarToStr(k * 2 - g);\n"
         "  g := 2147483647;\n  Result := Result + ' ' + VarToStr(k * 1 + g) + ' ' + VarToStr(g - k * 2);\nend;\n"
         "begin\n  Result := Run(3);\nend.",
         "5.5 2147483650 2147483641"},
    };
    ExpectResults(std::begin(cases), std::end(cases));
}

TEST(ScriptCallPaths, IntegerForLoopsEndAsTheLanguageSays)
{
    // The loop up to 2147483647 has no next value to step to: one that raised its variable first
    // and compared afterwards would overflow or never end, so three passes show that the end is
    // noticed before the step. Break must leave i at 4 with s = 1 + 2 + 3 = 6. Exit must keep the
    // Result already set: 7 * 7 = 49 is not above 50, 8 * 8 = 64 is, hence 8. Setting n to 10
    // inside the body must not lengthen a loop that began with an end of 3.
    const TRunCase cases[] = {
        {"break leaves the loop with the variable where it stood",
         "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 10 do\n  begin\n    if i = 4 then break;\n    s := s + i;\n  end;\n"
         "  Result := IntToStr(s) + ' ' + IntToStr(i);\nend.",
         "6 4"},
        {"continue skips the rest of one pass",
         "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 6 do\n  begin\n    if i mod 2 = 0 then continue;\n    s := s + i;\n  end;\n"
         "  Result := s;\nend.",
         "9"},
        {"exit inside a loop ends the routine",
         "function First(n: Integer): Integer;\nvar i: Integer;\nbegin\n  Result := -1;\n  for i := 1 to 100 do\n"
         "    if i * i > n then\n    begin\n      Result := i;\n      exit;\n    end;\nend;\n"
         "begin\n  Result := First(50);\nend.",
         "8"},
        {"the last passes below High(Integer)",
         "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 2147483645 to 2147483647 do s := s + 1;\n  Result := s;\nend.",
         "3"},
        {"a loop whose end lies before its start makes no pass",
         "var i, s: Integer;\nbegin\n  s := 7;\n  for i := 5 to 4 do s := 0;\n  Result := s;\nend.",
         "7"},
        {"bounds worked out once", "var i, n, s: Integer;\nbegin\n  n := 3;\n  s := 0;\n  for i := 1 to n do\n  begin\n"
                                   "    n := 10;\n    s := s + 1;\n  end;\n  Result := s;\nend.",
         "3"},
    };
    ExpectResults(std::begin(cases), std::end(cases));
}

TEST(ScriptCallPaths, ResultOnlyFunctionsGiveEveryKindOfValueDownARecursion)
{
    // The kind of value is settled at the bottom of the recursion and must survive each return.
    // P(30) + 1 is 3 to the power of 30, plus 1; the product first leaves the Integer range at
    // P(20) = 3486784401, so the early returns fit an Integer and the later ones don't. D(200)
    // climbs from 0.5 to 200.5 and doubles to 401. D(3) + D(0) joins 'xyyy' and 'x', which also
    // fixes the order of the operands.
    const TRunCase cases[] = {
        {"Integers",
         "function D(n: Integer): Integer;\nbegin\n  if n = 0 then Result := 0 else Result := D(n - 1) + 1;\nend;\n"
         "var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 3 do s := s + D(300);\n  Result := s;\nend.",
         "900"},
        {"past the Integer range on the way up",
         "function P(n: Integer): Int64;\nbegin\n  if n = 0 then Result := 1 else Result := P(n - 1) * 3;\nend;\n"
         "begin\n  Result := P(30) + 1;\nend.",
         "205891132094650"},
        {"a float at the bottom",
         "function D(n: Integer): Variant;\nbegin\n  if n = 0 then Result := 0.5 else Result := D(n - 1) + 1;\nend;\n"
         "begin\n  Result := D(200) * 2;\nend.",
         "401"},
        {"a text at the bottom",
         "function D(n: Integer): Variant;\nbegin\n  if n = 0 then Result := 'x' else Result := D(n - 1) + 'y';\nend;\n"
         "begin\n  Result := D(3) + D(0);\nend.",
         "xyyyx"},
        {"called as a statement, its result dropped",
         "function D(n: Integer): Integer;\nbegin\n  if n = 0 then Result := 0 else Result := D(n - 1) + 1;\nend;\n"
         "var i: Integer;\nbegin\n  for i := 1 to 3 do D(50);\n  Result := D(7);\nend.",
         "7"},
    };
    ExpectResults(std::begin(cases), std::end(cases));
}

// A run's frames live in chunks of the slot stack: recursions of frames with many variables go over
// the chunks' ends and back, also when an error unwinds them, and every frame keeps its own values.
TEST(ScriptCallPaths, FramesAcrossTheSlotStacksChunks)
{
    // Twenty slots a frame: a recursion 600 deep holds 12 600 of them, over three chunks. W checks its own
    // variables after a call that pushes a frame above its own.
    const char* wide =
        "function Down(n: Integer): Integer;\nvar a, b, c, d, e, f, g, h, i, j, k, l, m, o, p, q, r, s, t: Variant;\n"
        "begin\n  if n = 0 then Result := 0 else Result := Down(n - 1) + 1;\nend;\n"
        "function W(n: Integer): Integer;\nvar a, b, c, d, e, f, g, h, i, j, k, l, m, o, p, q, r, s, t: Variant;\n"
        "begin\n  a := n;\n  t := n * 2;\n  if n = 0 then Result := 0 else Result := W(n - 1) + Down(1) + a + t - 3 * n;\n"
        "  if (a <> n) or (t <> n * 2) then Result := -1000000;\nend;\n";

    // The {W} at the start of each source is a marker that the loop below replaces with the shared
    // functions. Expected values follow from W(n) = n and Down(n) = n: 600 + 700 + 600 + 5 = 1905.
    // Deep raises 700 calls down and is caught three times, giving 3 * 10000 + 600 + 3 = 30603,
    // where the last two terms show that frames still work after the unwinding. Mixed starts from
    // W(300) = 300 and adds its default x = 1 at each of 400 levels, giving 700.
    const TRunCase cases[] = {
        {"down and back, twice",
         "{W}begin\n  Result := W(600) + Down(700) + W(600) + Down(5);\nend.", "1905"},
        {"an error at the bottom, caught at the top, then the same again",
         "{W}function Deep(n: Integer): Integer;\nvar a, b, c, d, e, f, g, h, i, j, k, l, m, o, p, q, r, s, t: Variant;\n"
         "begin\n  a := n;\n  if n = 0 then raise Exception.Create('bottom');\n  Result := Deep(n - 1) + a;\nend;\n"
         "var k, caught: Integer;\nbegin\n  caught := 0;\n  for k := 1 to 3 do\n    try\n      Deep(700);\n    except\n"
         "      caught := caught + 1;\n    end;\n  Result := caught * 10000 + W(600) + W(3);\nend.",
         "30603"},
        {"lean frames on general ones (a default taken) over the chunks",
         "{W}function Mixed(n: Integer; x: Integer = 1): Integer;\nvar a, b, c, d, e, f, g, h, i, j, k, l, m, o, p, q, r, s, t: Variant;\n"
         "begin\n  a := n;\n  if n = 0 then Result := W(300) else Result := Mixed(n - 1) + a - n + x;\nend;\n"
         "begin\n  Result := Mixed(400);\nend.",
         "700"},
    };
    std::vector<TRunCase> withW;
    std::vector<std::string> sources;
    // The reserve is needed for correctness, not speed: withW keeps c_str pointers into these
    // strings, and growth of the vector would move the strings and could leave those pointers
    // dangling.
    sources.reserve(std::size(cases));
    for (const TRunCase& c : cases) {
        std::string source = c.Source;
        // Replaces exactly the first three characters without looking at them, so each source in
        // the table must begin with {W}; one without it would lose the start of its own text.
        source.replace(0, 3, wide);
        sources.push_back(std::move(source));
        // The pointer is taken from the string now stored in sources, not from the local one,
        // which has been moved from and ends with this pass.
        withW.push_back({c.What, sources.back().c_str(), c.Result});
    }
    // sources must still be alive here, since the cases in withW only point into it.
    ExpectResults(withW.data(), withW.data() + withW.size());
}

TEST(ScriptCallPaths, ErrorsInsideShortCallsKeepTheirLines)
{
    const struct {
        const char* What;
        const char* Source;
        int Line;
        const char* Message;
    } cases[] = {
        {"a division by zero in a function's result",
         "function F(a: Integer): Integer;\nbegin\n  Result := 10 div a;\nend;\nbegin\n  Result := F(2) + F(0);\nend.", 3,
         "Division by zero"},
        {"a division by zero behind a var parameter",
         "procedure P(var x: Integer; d: Integer);\nbegin\n  x := x div d;\nend;\n"
         "var v: Integer;\nbegin\n  v := 8;\n  P(v, 2);\n  P(v, 0);\nend.",
         3, "Division by zero"},
        {"endless recursion", "function F(a: Integer): Integer;\nbegin\n  Result := F(a + 1) + 1;\nend;\nbegin\n  Result := F(0);\nend.",
         0, "Stack overflow"},
    };
    for (const auto& c : cases) {
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        s.SetSourceText(QString::fromUtf8(c.Source));
        // The second run uses the same scripter right after an error has cut the first one short,
        // so it also shows that the unwinding left it able to run and to report the same error
        // again.
        for (int run = 0; run < 2; ++run) {
            try {
                s.Execute();
                // Reached only when Execute returns normally. The failure is recorded without
                // leaving the loop, so the second run still takes place.
                ADD_FAILURE() << c.What << ": no error";
            } catch (const EScriptError& e) {
                EXPECT_EQ(QString::fromUtf8(c.Message), e.Message()) << c.What;
                if (c.Line > 0) {
                    EXPECT_EQ(c.Line, e.Line) << c.What;
                }
            }
        }
    }
}

}  // namespace
}  // namespace brs::script::test
