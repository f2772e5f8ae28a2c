// Basic-syntax scripts against their Pascal twins: each pair runs on the same engine and libraries and
// must give the same result, which is also the value worked out by hand. Then what only the Basic front
// end does: its positions in errors, its structure errors, the VBScript names ranking first for Basic and
// last for Pascal, the scripter's language switch.
#include "scripting/engine/ScriptRuntime.h"
#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

namespace brs::script::test {
namespace {

// Runs one script from scratch and turns either outcome into text: the script's Result on success,
// or "error line:col: message" when the engine throws EScriptError. Because both outcomes are
// plain strings, the tables below can list good values and expected errors side by side and
// compare them with one EXPECT_EQ.
QString RunIn(TScriptLanguage language, const char* source)
{
    // A new scripter for each call, so no variable, Err value, compiled program or language
    // setting of one case can reach the next. Tests that need state to last between runs build
    // their own scripter instead.
    TatPascalScripter s;
    // The scripts use library names such as StrToInt, TStringList and Mid, so the libraries have
    // to be in place before the script is executed.
    InstallRuntimeLibraries(s);
    s.SetLanguage(language);
    s.SetSourceText(QString::fromUtf8(source));
    // Compile errors and run-time errors both arrive here, since Execute is the one call that is
    // guarded. Only EScriptError becomes text; an exception of another type leaves the helper and
    // fails the test by itself.
    try {
        // Comparing as text loses the type: the number 5 and the string "5" look alike. Where the
        // type matters, the case asks for it in the script, with TypeName or VarType.
        return s.Execute().ToString();
    } catch (const EScriptError& e) {
        return QStringLiteral("error %1:%2: %3").arg(e.Line).arg(e.Col).arg(e.Message());
    }
}

// A Basic script (or, with "Result = " before it, an expression) and what it gives.
struct TScriptCase {
    // Printed by gtest when the case fails; it is not part of the script.
    const char* What;
    const char* Source;
    // Compared as a whole, so an error case has to give the exact position and wording, in the
    // form RunIn builds.
    const char* Expected;
};

template <size_t N>
void ExpectResults(const TScriptCase (&cases)[N], const QByteArray& before = {})
{
    // The joined QByteArray is a temporary, which lives until the end of the whole expression;
    // RunIn has copied the text into a QString long before that.
    for (const TScriptCase& c : cases) EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slBasic, (before + c.Source).constData())) << c.What;
}

// A case that is a single expression. The expression doubles as the failure label, which is why
// there is no separate description.
struct TExprCase {
    const char* Expr;
    const char* Expected;
};

// Turns each expression into a one-line script by putting "Result = " in front. That prefix is
// nine characters long, so the expression starts at column 10, and an error at its beginning is
// expected as "error 1:10: ...".
template <size_t N>
void ExpectExpressions(const TExprCase (&cases)[N])
{
    for (const TExprCase& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slBasic, (QByteArray("Result = ") + c.Expr).constData())) << c.Expr;
}

// One behaviour written in both languages, with the single value both must give. The two sources
// need not match line by line: where Pascal has no direct form, as for a fractional For step, it
// spells out the same effect with a while loop.
struct TTwin {
    const char* What;
    // Line breaks matter here because they end Basic statements, so each one is written as an
    // explicit \n, and a statement running over two lines carries " _" before the break.
    const char* Basic;
    // Basic's & joins values of different types by itself, while the Pascal side mostly converts
    // with IntToStr, FloatToStr or BoolToStr. BoolToStr gets True as its second argument so that
    // it writes "True" and "False" as Basic does, not numbers.
    const char* Pascal;
    // Worked out by hand, not copied from a run. In "functions", x starts at 1 and y at 2: the
    // first Bump gives 1 + 2 + 100 = 103, the second 103 + 2 + 1000 = 1105, the third 1105 + 2 +
    // 100 = 1207. Since b is ByVal, setting it to 0 leaves y at 2, and Fact(5) is 120, hence
    // "120/1207/2".
    const char* Expected;
};

const TTwin Twins[] = {
    {"loops",
     "Dim i, s\n"
     "s = 0\n"
     "For i = 1 To 10\n  s = s + i\nNext\n"
     "For i = 10 To 1 Step -2\n  s = s + i * 100\nNext i\n"
     "For i = 0 To 1 Step 0.25\n  s = s + 1\nNext\n"
     "Do While s < 4000\n  s = s + 1000\nLoop\n"
     "Do\n  s = s - 1\nLoop Until s Mod 10 = 0\n"
     "While s > 5000\n  s = s - 1\nWend\n"
     "For i = 1 To 100\n  If i > 3 Then Exit For\n  s = s + 1\nNext\n"
     "Do\n  s = s + 1\n  If s >= 4055 Then Exit Do\nLoop\n"
     "Result = s\n",
     "var i, s; x: Double;\n"
     "begin\n"
     "  s := 0;\n"
     "  for i := 1 to 10 do s := s + i;\n"
     "  for i := 10 downto 1 do if (10 - i) mod 2 = 0 then s := s + i * 100;\n"
     "  x := 0; while x <= 1 do begin s := s + 1; x := x + 0.25; end;\n"
     "  while s < 4000 do s := s + 1000;\n"
     "  repeat s := s - 1 until s mod 10 = 0;\n"
     "  while s > 5000 do s := s - 1;\n"
     "  for i := 1 to 100 do begin if i > 3 then break; s := s + 1; end;\n"
     "  while True do begin s := s + 1; if s >= 4055 then break; end;\n"
     "  result := s;\n"
     "end.",
     "4055"},
    {"functions",
     "Function Fact(n)\n"
     "  If n <= 1 Then\n    Fact = 1\n    Exit Function\n  End If\n"
     "  Fact = n * Fact(n - 1)\n"
     "End Function\n"
     "Sub Bump(ByRef a, ByVal b, Optional c = 100)\n  a = a + b + c\n  b = 0\nEnd Sub\n"
     "Dim x, y\nx = 1\ny = 2\n"
     "Bump x, y\nBump x, y, 1000\nCall Bump(x, y)\n"
     "Result = Fact(5) & \"/\" & x & \"/\" & y\n",
     "function Fact(n): Integer;\n"
     "begin\n  if n <= 1 then begin result := 1; exit; end;\n  result := n * Fact(n - 1);\nend;\n"
     "procedure Bump(var a; b; c = 100);\nbegin a := a + b + c; b := 0; end;\n"
     "var x, y;\n"
     "begin\n  x := 1; y := 2;\n  Bump(x, y); Bump(x, y, 1000); Bump(x, y);\n"
     "  result := IntToStr(Fact(5)) + '/' + IntToStr(x) + '/' + IntToStr(y);\nend.",
     "120/1207/2"},
    {"strings",
     "Dim s\n"
     "s = Trim(\"  Hello, World  \")\n"
     "Result = UCase(Left(s, 5)) & \"|\" & Mid(s, 8, 5) & \"|\" & InStr(s, \"o\") & \"|\" & InStr(6, s, \"o\") _\n"
     "  & \"|\" & Len(s) & \"|\" & Replace(s, \"l\", \"L\") & \"|\" & Join(Split(s, \", \"), \"+\") _\n"
     "  & \"|\" & StrComp(\"a\", \"B\", vbTextCompare) & \"|\" & String(3, \"x\") & 1 + 2 & Null & \"|\" & (\"abc\" < \"abd\")\n",
     "var s;\n"
     "begin\n"
     "  s := Trim('  Hello, World  ');\n"
     "  result := UpperCase(LeftStr(s, 5)) + '|' + Copy(s, 8, 5) + '|' + IntToStr(Pos('o', s)) + '|' + IntToStr(PosEx('o', s, 6))\n"
     "    + '|' + IntToStr(Length(s)) + '|' + ReplaceStr(s, 'l', 'L') + '|' + VBScript.Join(VBScript.Split(s, ', '), '+')\n"
     "    + '|' + IntToStr(CompareText('a', 'B') div Abs(CompareText('a', 'B'))) + '|' + DupeString('x', 3) + IntToStr(1 + 2)\n"
     "    + '|' + BoolToStr('abc' < 'abd', True);\n"
     "end.",
     "HELLO|World|5|9|12|HeLLo, WorLd|Hello+World|-1|xxx3|True"},
    {"arrays",
     "Dim a(4), m(2, 3), total, v, i, j, b\n"
     "For i = 0 To UBound(a)\n  a(i) = i * i\nNext\n"
     "ReDim Preserve a(6)\n"
     "a(6) = 100\n"
     "For i = 0 To 2\n  For j = 0 To 3\n    m(i, j) = i * 10 + j\n  Next\nNext\n"
     "total = 0\n"
     "For Each v In a\n  If Not IsEmpty(v) Then total = total + v\nNext\n"
     "b = Array(1, \"two\", 3.5)\n"
     "Result = total & \"/\" & UBound(a) & \"/\" & m(2, 3) & \"/\" & UBound(m, 2) & \"/\" & b(1) & \"/\" & UBound(b)\n",
     "var a: array of Variant; m: array of array of Variant; total, v, i, j, b;\n"
     "begin\n"
     "  SetLength(a, 5);\n"
     "  for i := 0 to High(a) do a[i] := i * i;\n"
     "  SetLength(a, 7);\n"
     "  a[6] := 100;\n"
     "  SetLength(m, 3, 4);\n"
     "  for i := 0 to 2 do for j := 0 to 3 do m[i, j] := i * 10 + j;\n"
     "  total := 0;\n"
     "  for v in a do if not VarIsEmpty(v) then total := total + v;\n"
     "  b := VarArrayOf([1, 'two', 3.5]);\n"
     "  result := IntToStr(total) + '/' + IntToStr(High(a)) + '/' + IntToStr(m[2, 3]) + '/' + IntToStr(High(m[0]))\n"
     "    + '/' + b[1] + '/' + IntToStr(High(b));\n"
     "end.",
     "130/6/23/3/two/2"},
    {"objects",
     "Dim sl, s, item\n"
     "Set sl = TStringList.Create\n"
     "sl.Add \"pear\"\n"
     "sl.Add(\"apple\")\n"
     "With sl\n  .Add \"fig\"\n  .Sort\n  s = .Count & \":\" & .Strings(0)\nEnd With\n"
     "For Each item In sl\n  s = s & \",\" & item\nNext\n"
     "s = s & \":\" & sl(2) & \":\" & sl.IndexOf(\"pear\")\n"
     "sl.Free\n"
     "Set sl = Nothing\n"
     "If sl Is Nothing Then s = s & \":gone\"\n"
     "Result = s\n",
     "var sl, s, item;\n"
     "begin\n"
     "  sl := TStringList.Create;\n"
     "  sl.Add('pear');\n  sl.Add('apple');\n"
     "  with sl do begin Add('fig'); Sort; s := IntToStr(Count) + ':' + Strings[0]; end;\n"
     "  for item in sl do s := s + ',' + item;\n"
     "  s := s + ':' + sl[2] + ':' + IntToStr(sl.IndexOf('pear'));\n"
     "  sl.Free;\n  sl := nil;\n"
     "  if sl = nil then s := s + ':gone';\n"
     "  result := s;\n"
     "end.",
     "3:apple,apple,fig,pear:pear:2:gone"},
    {"select case",
     "Function Kind(v)\n"
     "  Select Case v\n"
     "    Case 0\n      Kind = \"zero\"\n"
     "    Case 1, 2, 3\n      Kind = \"small\"\n"
     "    Case 4 To 9: Kind = \"digit\"\n"
     "    Case Is >= 100\n      Kind = \"big\"\n"
     "    Case Else\n      Kind = \"other\"\n"
     "  End Select\n"
     "End Function\n"
     "Result = Kind(0) & Kind(2) & Kind(7) & Kind(500) & Kind(50)\n",
     "function Kind(v): String;\n"
     "begin\n"
     "  case v of\n    0: result := 'zero';\n    1, 2, 3: result := 'small';\n    4..9: result := 'digit';\n"
     "  else\n    if v >= 100 then result := 'big' else result := 'other';\n  end;\n"
     "end;\n"
     "begin result := Kind(0) + Kind(2) + Kind(7) + Kind(500) + Kind(50); end.",
     "zerosmalldigitbigother"},
    {"exceptions",
     "Dim log, n\n"
     "log = \"\"\n"
     "Try\n  log = log & \"a\"\n  n = StrToInt(\"x\")\n  log = log & \"b\"\n"
     "Catch e As EConvertError\n  log = log & \"c:\" & e.ClassName\n"
     "Catch\n  log = log & \"other\"\n"
     "Finally\n  log = log & \"f\"\nEnd Try\n"
     "Try\n  Throw Exception.Create(\"mine\")\nCatch e\n  log = log & \"|\" & e.Message\nEnd Try\n"
     "Try\n  Try\n    Throw Exception.Create(\"inner\")\n  Catch\n    log = log & \"|re\"\n    Throw\n  End Try\n"
     "Catch e\n  log = log & \"|\" & e.Message\nEnd Try\n"
     "Try\n  log = log & \"|t\"\nFinally\n  log = log & \"f\"\nEnd Try\n"
     "Result = log\n",
     "var log, n;\n"
     "begin\n"
     "  log := '';\n"
     "  try\n    try log := log + 'a'; n := StrToInt('x'); log := log + 'b';\n"
     "    except on e: EConvertError do log := log + 'c:' + e.ClassName; else log := log + 'other'; end;\n"
     "  finally log := log + 'f'; end;\n"
     "  try raise Exception.Create('mine'); except on e: Exception do log := log + '|' + e.Message; end;\n"
     "  try\n    try raise Exception.Create('inner'); except log := log + '|re'; raise; end;\n"
     "  except on e: Exception do log := log + '|' + e.Message; end;\n"
     "  try log := log + '|t'; finally log := log + 'f'; end;\n"
     "  result := log;\n"
     "end.",
     "ac:EConvertErrorf|mine|re|inner|tf"},
    {"operators",
     "Result = (2 + 3 * 4 ^ 2 \\ 5 Mod 4) & \"/\" & (-2 ^ 2) & \"/\" & (7 \\ 2) & \"/\" & (True And Not False Or False) _\n"
     "  & \"/\" & (1 < 2 And 3 > 4) & \"/\" & (5 Xor 3) & \"/\" & (&HFF + &O10) & \"/\" & (1 = 1 Eqv 2 = 2) _\n"
     "  & \"/\" & (False Imp False) & \"/\" & (1 + 2 & 3 * 2) & \"/\" & (Not 1 = 2)\n",
     "begin\n"
     "  result := IntToStr(2 + 3 * Round(Power(4, 2)) div 5 mod 4) + '/' + FloatToStr(-Power(2, 2)) + '/' + IntToStr(7 div 2)\n"
     "    + '/' + BoolToStr(True and not False or False, True) + '/' + BoolToStr((1 < 2) and (3 > 4), True)\n"
     "    + '/' + IntToStr(5 xor 3) + '/' + IntToStr($FF + 8) + '/' + BoolToStr(not ((1 = 1) xor (2 = 2)), True)\n"
     "    + '/' + BoolToStr(not False or False, True) + '/' + IntToStr(1 + 2) + IntToStr(3 * 2) + '/' + BoolToStr(not (1 = 2), True);\n"
     "end.",
     "3/-4/3/True/False/6/263/True/True/36/True"},
    {"the Basic forms",
     "Option Explicit\n"
     "Const Greeting = \"say \"\"hi\"\"\"   ' a comment\n"
     "DIM n As Integer, t : n = 3.7 : t = \"\"\n"
     "REM a remark\n"
     "if n > 3 then t = \"big\" else t = \"small\"\n"
     "If n = 4 Then t = t & \"!\" : n = n + 1\n"
     "Dim w\n"
     "w = 1\n"
     "If w = 0 Then\n  t = \"no\"\nElseIf w = 1 Then\n  t = t & \"one\"\nElse\n  t = \"no\"\nEnd If\n"
     "Result = Greeting & _\n  \" \" & t & n\n",
     "const Greeting = 'say \"hi\"';\n"
     "var n: Integer; t, w;\n"
     "begin\n"
     "  n := 3.7; t := '';\n"
     "  if n > 3 then t := 'big' else t := 'small';\n"
     "  if n = 4 then begin t := t + '!'; n := n + 1; end;\n"
     "  w := 1;\n"
     "  if w = 0 then t := 'no' else if w = 1 then t := t + 'one' else t := 'no';\n"
     "  result := Greeting + ' ' + t + IntToStr(n);\n"
     "end.",
     "say \"hi\" big!one5"},
};

// Checks Basic against the hand-worked value and Pascal against Basic. If only the second check
// fails, the Pascal side differs; if only the first fails, both languages agree on a value that is
// not the expected one, which points at the shared engine or at the table.
TEST(BasicSyntax, EachScriptGivesWhatItsPascalTwinGives)
{
    for (const TTwin& t : Twins) {
        // Kept in a variable because it is compared twice, and one run is enough for both.
        const QString basic = RunIn(slBasic, t.Basic);
        EXPECT_EQ(QString::fromUtf8(t.Expected), basic) << t.What;
        EXPECT_EQ(basic, RunIn(slPascal, t.Pascal)) << t.What;
    }
}

// For reads its limit and step once, ends one step past the limit, and sees the body change its variable.
TEST(BasicSyntax, ForEndsOneStepPastTheLimitAndSeesItsVariableChange)
{
    // Traces: 10 To 0 Step -3 visits 10, 7, 4, 1 and stops with i at -2. In the third case the
    // body adds 1 and Next adds another, so the passes see 1, 3 and 5. In the fourth, limit 2 and
    // step 0.5 are fixed before the body sets n to 0; reading n again would end the loop early. A
    // loop that makes no pass still sets its variable, so i is 5 in the last.
    struct TCase {
        const char* Source;
        const char* Expected;
    } cases[] = {
        {"For i = 1 To 3\nNext\nResult = i", "4"},
        {"For i = 10 To 0 Step -3\nNext\nResult = i", "-2"},
        {"Dim s\nFor i = 1 To 5\n  s = s & i & \",\"\n  i = i + 1\nNext\nResult = s", "1,3,5,"},
        {"Dim s, n\nn = 2\nFor x = 0.5 To n Step n / 4\n  s = s & x & \" \"\n  n = 0\nNext\nResult = s", "0.5 1 1.5 2 "},
        {"Dim s\nFor i = 5 To 1\n  s = \"ran\"\nNext\nResult = s & i", "5"},
    };
    for (const TCase& c : cases) EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slBasic, c.Source)) << c.Source;
}

// Without Option Explicit an assignment to a name nothing declares declares it, in the scope it is in.
TEST(BasicSyntax, WithoutOptionExplicitAnAssignmentDeclaresItsVariable)
{
    // Neither x nor anything else is declared with Dim here; the assignment in the first line
    // creates x and the second line can then read it.
    EXPECT_EQ(QStringLiteral("10"), RunIn(slBasic, "x = 5\nResult = x * 2"));
    // The assignment inside S makes y local to S, so the script level still has no y. Reading a
    // name does not declare it, which is why the last line fails at the column where y stands.
    EXPECT_EQ(QStringLiteral("error 5:10: Undeclared identifier: 'y'"), RunIn(slBasic, "Sub S\n  y = 1\nEnd Sub\nS\nResult = y"));
    // A name the libraries have is not taken over: assigning to a routine stays an error.
    EXPECT_TRUE(RunIn(slBasic, "IntToStr = 1").startsWith(QLatin1String("error 1:")));
}

// A routine the host calls as an event handler: arguments in place, a ByRef one written back.
TEST(BasicSyntax, AnEventHandlerWritesBackItsByRefArgumentAsItsPascalTwin)
{
    // Both scripts return a reference to their own routine and define the same handler. In each
    // language the second parameter is passed by reference, with ByRef in Basic and var in Pascal,
    // so that the host can see the answer.
    const std::pair<TScriptLanguage, const char*> twins[] = {
        {slBasic, "Sub OnValidate(Sender, ByRef Allow)\n  Allow = Sender <> \"bad\"\nEnd Sub\nResult = AddressOf OnValidate\n"},
        {slPascal, "procedure OnValidate(Sender; var Allow);\nbegin Allow := Sender <> 'bad'; end;\nbegin result := @OnValidate; end."},
    };
    // RunIn is not enough here, because the same scripter has to stay alive after Execute so that
    // its routine can be called from the host.
    for (const auto& [language, source] : twins) {
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        s.SetLanguage(language);
        s.SetSourceText(QString::fromUtf8(source));
        // Running the script comes first and also checks that a routine reference, AddressOf in
        // Basic and @ in Pascal, reads as the routine's name when turned into text.
        EXPECT_EQ(QStringLiteral("OnValidate"), s.Execute().ToString()) << source;
        // The second argument starts as the opposite of the expected answer. If the write-back
        // were lost, args[1] would stay true and the check below would fail.
        std::vector<Variant> args{Variant(QStringLiteral("bad")), Variant(true)};
        s.ExecuteSubroutine(QStringLiteral("OnValidate"), args);
        EXPECT_FALSE(args[1].ToBool()) << source;
        // The same call the other way round: "good" must turn false into true. Together the two
        // calls rule out a handler that returns a constant.
        args = {Variant(QStringLiteral("good")), Variant(false)};
        s.ExecuteSubroutine(QStringLiteral("OnValidate"), args);
        EXPECT_TRUE(args[1].ToBool()) << source;
    }
}

// Errors point at the Basic source, and a block left open names what closes it.
TEST(BasicSyntax, ErrorsNameTheBasicLineAndColumn)
{
    // Here the column matters as much as the line. For "  b = 2" the error is at column 3, after
    // the indentation, and a block left open is reported at the end of the text: three lines that
    // end in a line break put it at 4:1.
    struct TCase {
        const char* Source;
        // Null means that only the line is checked, for an error whose exact column the test does
        // not fix.
        const char* Expected;
    } cases[] = {
        {"Option Explicit\nDim a\na = 1\n  b = 2\n", "error 4:3: Undeclared identifier: 'b'"},
        {"Dim a\na = c + 1\n", "error 2:5: Undeclared identifier: 'c'"},
        {"Dim a\nIf a Then\n  a = 1\n", "error 4:1: 'End' expected but end of file found"},
        {"For i = 1 To 3\n  Exit Do\nNext\n", "error 2:8: 'Exit Do' outside a Do loop"},
        {"Sub A\n  Sub B\n  End Sub\nEnd Sub\n", "error 2:3: Nested routines are not supported"},
        {"Dim s\ns = \"open\n", "error 2:5: Unterminated string"},
        {"x = .Count\n", "error 1:5: '.' outside a With block"},
        {"Dim a(2)\nResult = a()\n", "error 2:11: Index expected"},
        {"Dim v\nv = 1 +\n", "error 2:8: Expression expected but end of line found"},
        {"Try\n  Result = 1\nEnd Try\n", "error 1:1: Catch or Finally expected"},
        {"Dim a\na = 1 / 0 + Len(\"x\") * \"y\"\n", nullptr},   // a run-time error: a position in line 2
    };
    for (const TCase& c : cases) {
        const QString got = RunIn(slBasic, c.Source);
        if (c.Expected) EXPECT_EQ(QString::fromUtf8(c.Expected), got) << c.Source;
        else EXPECT_TRUE(got.startsWith(QLatin1String("error 2:"))) << c.Source << " gave " << got.toStdString();
    }
}

// Long chains of one operator stay flat (& and + as in Pascal); chains that need parentheses on the Pascal
// side end in the nesting error rather than growing.
TEST(BasicSyntax, LongOperatorChainsRunOrEndInTheNestingError)
{
    // Four scripts that each grow by one operator per pass, so a parser or evaluator that recursed
    // once per link would go 5000 levels deep.
    QByteArray concat = "Result = \"\"", sum = "Result = 0", relations = "Result = 1", powers = "Result = 1";
    for (int i = 0; i < 5000; ++i) {
        concat += " & 1";
        sum += " + 2";
        relations += " = 1";
        powers += " ^ 1";
    }
    // Each "& 1" adds one character to the empty string, giving 5000 ones; the sum below adds 2
    // five thousand times, giving 10000. A dropped or doubled link changes the length or the
    // total.
    EXPECT_EQ(QString(5000, QLatin1Char('1')), RunIn(slBasic, concat.constData()));
    EXPECT_EQ(QStringLiteral("10000"), RunIn(slBasic, sum.constData()));
    // Only the end of the text is compared, since the column at which the limit is reached depends
    // on how deep the limit is.
    EXPECT_TRUE(RunIn(slBasic, relations.constData()).endsWith(QLatin1String("Nested too deeply")));
    EXPECT_TRUE(RunIn(slBasic, powers.constData()).endsWith(QLatin1String("Nested too deeply")));
    // Cases follow one another: four hundred of them are no deeper than one.
    QByteArray cases = "Select Case 399\n";
    // Case i sets Result to i * 2, and the selector is 399, the last of the 400 values. The 399
    // cases before it have to be passed over first, and the answer is 399 * 2 = 798; reaching Case
    // Else would give -1.
    for (int i = 0; i < 400; ++i) cases += "Case " + QByteArray::number(i) + ": Result = " + QByteArray::number(i * 2) + "\n";
    cases += "Case Else: Result = -1\nEnd Select\n";
    EXPECT_EQ(QStringLiteral("798"), RunIn(slBasic, cases.constData()));
    QByteArray nested = "Result = ";
    // The parentheses are never closed. The nesting error has to come before the parser gets to
    // the end of the text and finds the operand missing.
    for (int i = 0; i < 1000; ++i) nested += "(";
    EXPECT_TRUE(RunIn(slBasic, nested.constData()).endsWith(QLatin1String("Nested too deeply")));
}

// A name both the VBScript functions and a Pascal library define means the Basic one in Basic scripts
// and the Pascal one in Pascal scripts; Pascal reaches the Basic one qualified.
TEST(BasicSyntax, VBScriptNamesMeanTheBasicFunctionsOnlyInBasic)
{
    // Int rounds down, so -2.5 gives -3; Sqr is the square root, so 9 gives 3; Round takes a half
    // to the even neighbour, so 2.5 gives 2. In the Pascal script below, the same names cut off
    // the fraction (-2) and square (81), and VBScript.Int brings back -3.
    EXPECT_EQ(QStringLiteral("-3/3/2"), RunIn(slBasic, "Result = Int(-2.5) & \"/\" & Sqr(9) & \"/\" & Round(2.5)"));
    EXPECT_EQ(QStringLiteral("-2/81/-3"),
              RunIn(slPascal, "begin result := FloatToStr(Int(-2.5)) + '/' + FloatToStr(Sqr(9)) + '/' + FloatToStr(VBScript.Int(-2.5)); end."));
    // A script's own routine of such a name is the script's, and so is an object or value the host gives.
    EXPECT_EQ(QStringLiteral("mine"), RunIn(slBasic, "Function Len(x)\n  Len = \"mine\"\nEnd Function\nResult = Len(\"abc\")\n"));
    // Log is also a VBScript function, the natural logarithm. Because the host adds a variable of
    // that name, Log(1) has to index the array and give "b" rather than compute a logarithm, and
    // UBound(Log) gives 1, hence "b1".
    TatBasicScripter s;
    InstallRuntimeLibraries(s);
    s.AddVariable(QStringLiteral("Log"), Variant::Array({Variant(QStringLiteral("a")), Variant(QStringLiteral("b"))}));
    s.SetSourceText(QStringLiteral("Result = Log(1) & UBound(Log)"));
    EXPECT_EQ(QStringLiteral("b1"), s.Execute().ToString());
}

// One source, read as the scripter's language says; switching recompiles (no program of the other syntax
// is reused from the cache).
TEST(BasicSyntax, TheLanguageSwitchRecompilesTheSameText)
{
    // The language starts as Pascal without a SetLanguage call. The test goes through the switch
    // on one scripter, because a separate one for each language could not show a stale program
    // being reused.
    TatPascalScripter s;
    InstallRuntimeLibraries(s);
    s.SetSourceText(QStringLiteral("result := 'pascal';"));
    EXPECT_EQ(QStringLiteral("pascal"), s.Execute().ToString());
    s.SetLanguage(slBasic);
    // Checked before anything else runs: the change of language alone must drop the compiled
    // program, although the source text is the same.
    EXPECT_FALSE(s.Compiled());
    // The text is still the Pascal assignment. If the Pascal program compiled before were reused,
    // this call would return "pascal" and not throw.
    EXPECT_THROW(s.Execute(), EScriptError);   // ':=' is no Basic
    s.SetSourceText(QStringLiteral("Result = \"basic\""));
    EXPECT_EQ(QStringLiteral("basic"), s.Execute().ToString());
    // TatBasicScripter needs no SetLanguage: it reads its text as Basic from the start. The value
    // is compared as a number here, 2 to the power 10 being 1024.
    TatBasicScripter b;
    InstallRuntimeLibraries(b);
    b.SetSourceText(QStringLiteral("Dim x\nx = 2\nResult = x ^ 10"));
    EXPECT_EQ(1024, b.Execute().ToInt());
}

// The VBScript functions with the values a Basic writer relies on, edges included.
TEST(BasicSyntax, VBScriptFunctions)
{
    // Some edges worth knowing: Round takes exact halves to the even digit, so 0.125 gives 0.12
    // and 0.375 gives 0.38. DateSerial carries over, so month 14 of 2024 is February 2025 and day
    // 0 of March is February 29. TimeSerial(13, 61, 0) is 14:01. CInt has a 16-bit range, so 40000
    // overflows. January 7, 2024 is a Sunday: day 1 by default, day 7 when the week starts on
    // Monday.
    struct TCase {
        const char* Expr;
        const char* Expected;
    } cases[] = {
        {"Mid(\"abcdef\", 3)", "cdef"}, {"Mid(\"abc\", 5, 2)", ""}, {"InStr(\"aXbx\", \"x\")", "4"},
        {"InStr(1, \"aXbx\", \"x\", vbTextCompare)", "2"}, {"InStr(9, \"abc\", \"a\")", "0"}, {"InStr(\"abc\", \"\")", "1"},
        {"InStrRev(\"a.b.c\", \".\")", "4"}, {"InStrRev(\"a.b.c\", \".\", 3)", "2"}, {"LTrim(\"  a \") & \"|\"", "a |"},
        {"Replace(\"aaaa\", \"a\", \"b\", 2, 2)", "bba"}, {"Replace(\"AbA\", \"a\", \"x\", 1, -1, vbTextCompare)", "xbx"},
        {"UBound(Split(\"\"))", "-1"}, {"Join(Split(\"a,b,c\", \",\", 2), \"|\")", "a|b,c"}, {"Space(2) & \"|\"", "  |"},
        {"String(2, 65)", "AA"}, {"StrReverse(\"abc\")", "cba"}, {"Asc(\"A\") + AscW(\"a\")", "162"}, {"ChrW(9731) = Chr(9731)", "True"},
        {"Hex(255) & \" \" & Hex(-1) & \" \" & Oct(8)", "FF FFFFFFFF 10"}, {"CInt(2.5) & CInt(3.5) & CLng(\"12\")", "2412"},
        {"CBool(0) & \" \" & CDbl(\"1.5\") * 2", "False 3"}, {"Fix(-2.5) & \" \" & Int(2.5)", "-2 2"}, {"Round(0.125, 2) & Round(0.375, 2)", "0.120.38"},
        {"Sgn(-3) & Sgn(0) & Sgn(4)", "-101"}, {"Round(Log(Exp(2)), 6)", "2"}, {"Round(Atn(1) * 4, 5)", "3.14159"},
        {"IsNumeric(\" 12.5 \") & IsNumeric(\"x\") & IsArray(Array()) & IsNull(Null) & IsEmpty(Empty)", "TrueFalseTrueTrueTrue"},
        {"VarType(\"s\") & \" \" & VarType(1) & \" \" & VarType(Array(1))", "8 3 8204"},
        {"TypeName(1) & \" \" & TypeName(\"s\") & \" \" & TypeName(Nothing) & \" \" & TypeName(Array())", "Long String Nothing Variant()"},
        {"LBound(Array(1, 2)) & UBound(Array(1, 2))", "01"},
        {"Year(DateSerial(2024, 14, 1)) & \"-\" & Month(DateSerial(2024, 14, 1)) & \"-\" & Day(DateSerial(2024, 3, 0))", "2025-2-29"},
        {"Hour(TimeSerial(13, 61, 0)) & \":\" & Minute(TimeSerial(13, 61, 0))", "14:1"},
        {"Weekday(DateSerial(2024, 1, 7)) & Weekday(DateSerial(2024, 1, 7), vbMonday)", "17"},
        {"MonthName(2) & \" \" & MonthName(2, True) & \" \" & WeekdayName(1) & \" \" & WeekdayName(1, True, vbMonday)", "February Feb Sunday Mon"},
        {"Len(vbCrLf) & Len(vbTab)", "21"},
        {"Mid(\"abc\", 0)", "error 1:10: Invalid procedure call or argument"},
        {"CInt(40000)", "error 1:10: Overflow"},
        {"UBound(1)", "error 1:10: Type mismatch"},
        {"Sqr(-1)", "error 1:10: Invalid procedure call or argument"},
        {"Year(1E300)", "error 1:10: Invalid procedure call or argument"},
        {"DateSerial(1E15, 1, 1)", "error 1:10: Invalid procedure call or argument"},
    };
    // The expression again starts at column 10, after "Result = ", which is the position the error
    // cases expect.
    for (const TCase& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slBasic, (QByteArray("Result = ") + c.Expr).constData())) << c.Expr;
}

// ElseIf branches are tested in order and the first that holds runs alone, however long the chain.
TEST(BasicSyntax, ElseIfChainsRunTheFirstBranchThatHoldsAtAnyLength)
{
    // Builds an If with branches - 1 ElseIf parts and an Else, then runs it for one x. The tests
    // overlap deliberately: for x = 3, both x <= 3 and x <= 4 hold.
    const auto chain = [](int branches, int x) {
        QByteArray s = "Dim x, r\nx = " + QByteArray::number(x) + "\nr = \"\"\nIf x = 0 Then\n  r = \"first\"\n";
        // Each branch appends to r rather than assigning it, so a second branch that ran by
        // mistake would show: five branches with x = 3 must give "b3", not "b3b4".
        for (int i = 1; i < branches; ++i)
            s += "ElseIf x <= " + QByteArray::number(i) + " Then\n  r = r & \"b" + QByteArray::number(i) + "\"\n";
        s += "Else\n  r = r & \"else\"\nEnd If\nResult = r\n";
        return RunIn(slBasic, s.constData());
    };
    // The pairs take the first branch, one in the middle, the last ElseIf and the Else. With 1000
    // branches the last test is x <= 999, so 999 gives "b999" and 1000 falls through to "else".
    // With x = -4 the first test fails and x <= 1 is the first to hold, hence "b1".
    struct TCase {
        int Branches;
        int X;
        const char* Expected;
    } cases[] = {
        {2, 0, "first"}, {2, 1, "b1"}, {2, 7, "else"}, {5, 3, "b3"}, {5, -4, "b1"},
        {1000, 0, "first"}, {1000, 998, "b998"}, {1000, 999, "b999"}, {1000, 1000, "else"},
    };
    for (const TCase& c : cases) EXPECT_EQ(QString::fromUtf8(c.Expected), chain(c.Branches, c.X)) << c.Branches << " " << c.X;
    // In a routine called again and again, inside a loop: each pass starts with no branch taken.
    EXPECT_EQ(QStringLiteral("neg zero pos zero "),
              RunIn(slBasic, "Function Sign(v)\n  If v < 0 Then\n    Sign = \"neg\"\n  ElseIf v = 0 Then\n    Sign = \"zero\"\n"
                             "  Else\n    Sign = \"pos\"\n  End If\nEnd Function\n"
                             "Dim i, r\nFor Each i In Array(-2, 0, 5, 0)\n  r = r & Sign(i) & \" \"\nNext\nResult = r\n"));
}

// Date literals name the same instant in every locale: month/day/year or year-month-day, a time of day
// with or without AM/PM, two-digit years in 1930 to 2029.
TEST(BasicSyntax, DateLiteralsAreTheSameDayInEveryLocale)
{
    // The serial number counts days from 1899-12-30. Before that day the whole part is negative
    // but the time is still added as a positive share of the day, so 1899-12-29 06:00 is -1.25 and
    // not -0.75. Two-digit years turn over between 29 (2029) and 30 (1930). Month 13, February 30,
    // 25:00 and 13:00 PM are rejected rather than carried over, unlike the arguments of
    // DateSerial.
    const TExprCase cases[] = {
        {"CDbl(#1/1/1900#)", "2"},   // days since 1899-12-30
        {"CDbl(#1899-12-29 06:00#)", "-1.25"},
        {"CDbl(#12:00 PM#)", "0.5"},
        {"Year(#12/31/2024#) & \"-\" & Month(#12/31/2024#) & \"-\" & Day(#12/31/2024#)", "2024-12-31"},
        {"Year(#2024-02-29 13:05:09#) & Month(#2024-02-29 13:05:09#) & Day(#2024-2-29#) & Hour(#2024-02-29 13:05:09#)"
         " & Minute(#2024-02-29 13:05:09#) & Second(#2024-02-29 13:05:09#)", "20242291359"},
        {"Year(#1/2/99#) & \" \" & Year(#1/2/29#) & \" \" & Year(#1/2/30#)", "1999 2029 1930"},
        {"Hour(#3:04 pm#) & \" \" & Minute(#3:04 PM#) & \" \" & Hour(#12:30 AM#) & \" \" & Hour(# 12:30 PM #)", "15 4 0 12"},
        {"TypeName(#1/1/2000#) & \" \" & VarType(#1/1/2000#)", "Date 7"},
        {"#1/2/2020# > #12/31/2019 23:59:59#", "True"},
        {"#13/1/2020#", "error 1:10: Invalid date literal: '13/1/2020'"},
        {"#2/30/2023#", "error 1:10: Invalid date literal: '2/30/2023'"},
        {"#25:00#", "error 1:10: Invalid date literal: '25:00'"},
        {"#13:00 PM#", "error 1:10: Invalid date literal: '13:00 PM'"},
        {"##", "error 1:10: Invalid date literal: ''"},
        {"#1/1/2020\nResult = 1#", "error 1:10: Unterminated date literal"},
    };
    ExpectExpressions(cases);
}

// DateAdd moves by calendar units (a month from the 31st ends on the month's last day), DateDiff counts
// the boundaries between two instants, FormatNumber rounds halves away from zero, Filter keeps matches.
TEST(BasicSyntax, VBScriptDateArithmeticFormatNumberAndFilter)
{
    // Month steps keep the day where they can and otherwise take the month's last: November 30
    // plus a quarter is February 29, 2024. Fractions of the count are cut toward zero, so 1.9 days
    // is 1 and -1.9 is -1. The cases around 1899-12-30 cross the point where serial numbers change
    // sign, and where simply adding a fraction of a day would give the wrong time.
    const TExprCase dates[] = {
        {"DateAdd(\"m\", 1, #1/31/2024#)", "2024-2-29 0:0:0"},
        {"DateAdd(\"yyyy\", -1, #2/29/2024#)", "2023-2-28 0:0:0"},
        {"DateAdd(\"q\", 1, #11/30/2023 10:20#)", "2024-2-29 10:20:0"},
        {"DateAdd(\"d\", 1.9, #12/31/2024#)", "2025-1-1 0:0:0"},
        {"DateAdd(\"y\", -1.9, #3/1/2024#)", "2024-2-29 0:0:0"},
        {"DateAdd(\"w\", 3, #1/1/2024#)", "2024-1-4 0:0:0"},
        {"DateAdd(\"ww\", 2, #1/1/2024#)", "2024-1-15 0:0:0"},
        {"DateAdd(\"H\", 25, #1/1/2024 23:00#)", "2024-1-3 0:0:0"},
        {"DateAdd(\"n\", -1, #1/1/2024#)", "2023-12-31 23:59:0"},
        {"DateAdd(\"s\", 90, #1899-12-29 23:59:00#)", "1899-12-30 0:0:30"},
        {"DateAdd(\"s\", -30, #1899-12-30#)", "1899-12-29 23:59:30"},
        {"DateAdd(\"x\", 1, #1/1/2024#)", "error 2:5: Invalid procedure call or argument"},
        {"DateAdd(\"yyyy\", 1, #12/31/9999#)", "error 2:5: Invalid procedure call or argument"},
        {"DateAdd(\"d\", 1E300, #1/1/2024#)", "error 2:5: Invalid procedure call or argument"},
    };
    // These cases don't use ExpectExpressions, because a date turned straight into text would
    // depend on how dates are formatted. The result is taken apart into numbers instead, which is
    // why the parts have no leading zeros, as in "2024-2-29 0:0:0".
    for (const TExprCase& c : dates) {
        // The expression sits in the second line after "d = ", so an error at its start is
        // expected at 2:5 and not at 1:10 as elsewhere.
        const QByteArray s = QByteArray("Dim d\nd = ") + c.Expr
                             + "\nResult = Year(d) & \"-\" & Month(d) & \"-\" & Day(d) & \" \" & Hour(d) & \":\" & Minute(d) & \":\" & Second(d)";
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slBasic, s.constData())) << c.Expr;
    }
    // DateDiff counts boundaries crossed, not time elapsed: two minutes across midnight are one
    // day. January 6, 2024 is a Saturday, so the next day starts a new "ww" week when weeks begin
    // on Sunday but not with vbMonday, giving "10". The "w" interval counts full weeks instead: 13
    // days make 1. FormatNumber(2.5, 0) is 3, where Round(2.5) gives 2, and -0.001 loses its minus
    // sign once it is rounded to zero.
    const TExprCase values[] = {
        {"DateDiff(\"d\", #1/1/2024 23:59#, #1/2/2024 00:01#)", "1"},
        {"DateDiff(\"y\", #3/1/2024#, #2/28/2024#)", "-2"},
        {"DateDiff(\"yyyy\", #12/31/2023#, #1/1/2024#)", "1"},
        {"DateDiff(\"m\", #3/15/2024#, #1/31/2024#)", "-2"},
        {"DateDiff(\"q\", #3/31/2024#, #4/1/2024#) & DateDiff(\"q\", #1/1/2024#, #3/31/2024#)", "10"},
        {"DateDiff(\"h\", #1/1/2024 10:59#, #1/1/2024 11:00#)", "1"},
        {"DateDiff(\"n\", #1/1/2024 10:00:59#, #1/1/2024 10:01:00#)", "1"},
        {"DateDiff(\"s\", #1899-12-29 23:59:59#, #1899-12-30#)", "1"},
        {"DateDiff(\"d\", #1899-12-29 23:00#, #1899-12-30 01:00#)", "1"},
        {"DateDiff(\"ww\", #1/6/2024#, #1/7/2024#) & DateDiff(\"ww\", #1/6/2024#, #1/7/2024#, vbMonday)", "10"},
        {"DateDiff(\"ww\", #1/1/2024#, #1/31/2024#, vbMonday)", "4"},
        {"DateDiff(\"w\", #1/1/2024#, #1/14/2024#) & DateDiff(\"w\", #1/14/2024#, #1/1/2024#)", "1-1"},
        {"DateDiff(\"d\", #1/1/2024#, #1/2/2024#, 8)", "error 1:10: Invalid procedure call or argument"},
        {"FormatNumber(1234567.891)", "1,234,567.89"},
        {"FormatNumber(0.5, 0) & \" \" & FormatNumber(2.5, 0) & \" \" & FormatNumber(-0.125, 2)", "1 3 -0.13"},
        {"FormatNumber(0.25, 1, 0) & \" \" & FormatNumber(0.25, 1, -1)", ".3 0.3"},
        {"FormatNumber(-1234.5, 1, -1, -1, 0) & \" \" & FormatNumber(-1234.5, 1, -2, 0, -2)", "(1234.5) -1,234.5"},
        {"FormatNumber(-0.001) & \" \" & FormatNumber(999.999, -1)", "0.00 1,000.00"},
        {"FormatNumber(1, 100)", "error 1:10: Invalid procedure call or argument"},
        {"FormatNumber(1, 2, 1)", "error 1:10: Invalid procedure call or argument"},
        {"Join(Filter(Array(\"apple\", \"Banana\", \"cherry\"), \"an\"), \"|\")", "Banana"},
        {"Join(Filter(Array(\"apple\", \"Banana\", \"cherry\"), \"A\", True, vbTextCompare), \"|\")", "apple|Banana"},
        {"Join(Filter(Array(\"apple\", \"Banana\", 12), \"an\", False), \"|\")", "apple|12"},
        {"UBound(Filter(Array(\"a\"), \"z\"))", "-1"},
        {"Filter(\"abc\", \"a\")", "error 1:10: Type mismatch"},
    };
    ExpectExpressions(values);
}

// On Error Resume Next: a failing statement is skipped and Err tells what failed; On Error GoTo 0 lets
// errors end the run again. Each routine has its own setting: an error in a routine without one ends
// that routine and resumes after the call.
TEST(BasicSyntax, OnErrorResumeNextSkipsTheFailingStatementAndFillsErr)
{
    // A failing statement has no effect at all: in the second case r = r & " " & CInt("x") leaves
    // r at "9", and the next statement appends 13. Err keeps its value through statements that
    // succeed, so in the loop case the division by zero at i = 0 still shows as 11 at the end,
    // while n is -5 - 10 + 10 + 5 = 0. The two cases with If False show that the setting takes
    // effect when it is executed, not where it stands in the text.
    const TScriptCase cases[] = {
        {"skips and fills Err",
         "On Error Resume Next\nDim a\na = 1\na = 1 \\ 0\nResult = a & \"|\" & Err.Number & \"|\" & Err.Description",
         "1|11|Division by zero"},
        {"each run-time error class has its number",
         "On Error Resume Next\nDim a, r\na = Array(1)\nr = a(5)\nr = Err.Number\nr = r & \" \" & CInt(\"x\")\n"
         "r = r & \" \" & Err.Number\nr = r & \" \" & CInt(99999)\nr = r & \" \" & Err.Number\nr = r & Mid(\"a\", 0)\n"
         "Result = r & \" \" & Err",
         "9 13 6 5"},
        {"Err.Raise with number, source and description",
         "On Error Resume Next\nErr.Raise 1001, \"Mine\", \"Custom failure\"\nResult = Err.Number & \"|\" & Err.Source & \"|\" & Err.Description",
         "1001|Mine|Custom failure"},
        {"Err.Raise of a known number gives its text; Err alone is the number",
         "On Error Resume Next\nErr.Raise(13)\nResult = Err & \"|\" & Err.Description", "13|Type mismatch"},
        {"Err.Clear and a new On Error clear Err",
         "On Error Resume Next\nDim r\nErr.Raise 7\nr = Err.Number\nErr.Clear\nr = r & \"/\" & Err.Number & Err.Description\n"
         "Err.Raise 7\nOn Error Resume Next\nResult = r & \"/\" & Err.Number",
         "7/0/0"},
        {"GoTo 0 clears Err and stops resuming",
         "On Error Resume Next\nDim x\nx = 1 \\ 0\nOn Error GoTo 0\nResult = Err.Number\nx = 2 \\ 0\nResult = 5\n",
         "error 6:7: Division by zero"},
        {"a routine without a setting ends at its error and the caller resumes",
         "Dim log\nSub Work()\n  log = log & \"a\"\n  Err.Raise 5\n  log = log & \"b\"\nEnd Sub\n"
         "On Error Resume Next\nWork\nlog = log & \"c\"\nResult = log & Err.Number",
         "ac5"},
        {"a routine's setting ends with it",
         "Sub Quiet()\n  On Error Resume Next\n  Dim x\n  x = 1 \\ 0\nEnd Sub\nQuiet\nQuiet\nDim y\ny = 1 \\ 0\nResult = 1",
         "error 9:7: Division by zero"},
        {"errors in a loop's passes",
         "On Error Resume Next\nDim i, n\nn = 0\nFor i = -2 To 2\n  n = n + 10 \\ i\nNext\nResult = n & \" \" & Err.Number",
         "0 11"},
        {"a block whose test fails is skipped",
         "On Error Resume Next\nDim r\nr = \"a\"\nIf 1 \\ 0 = 1 Then\n  r = r & \"then\"\nElse\n  r = r & \"else\"\nEnd If\nResult = r & \"b\"",
         "ab"},
        {"a GoTo 0 that did not run stops nothing",
         "On Error Resume Next\nDim r\nIf False Then\n  On Error GoTo 0\nEnd If\nr = 1 \\ 0\nIf False Then On Error GoTo 0\n"
         "r = 2 \\ 0\nResult = \"resumed \" & Err.Number",
         "resumed 11"},
        {"a Resume Next that did not run resumes nothing",
         "If False Then On Error Resume Next\nDim x\nx = 1 \\ 0\nResult = 2", "error 3:7: Division by zero"},
        {"Try sees Err.Raise's description", "Try\n  Err.Raise 1234, \"src\", \"boom\"\nCatch e\n  Result = e.Message\nEnd Try", "boom"},
        {"an unhandled Err.Raise ends the run with its text", "Dim a\nErr.Raise 1234", "error 2:1: Unknown runtime error"},
        {"Err.Raise outside the numbers", "Err.Raise 0", "error 1:1: Invalid procedure call or argument"},
        {"Err without an error", "Result = Err.Number & \"|\" & Err.Description & \"|\"", "0||"},
        {"a script's own Err", "Dim Err\nErr = 5\nResult = Err + 1", "6"},
        {"Err has no such property", "Result = Err.Line", "error 1:14: Err has no property 'Line'"},
        {"On Error GoTo a label missing", "On Error GoTo Fail\n", "error 1:15: Label not found: 'Fail'"},
        {"On Error and something else", "On Error Stop\n", "error 1:10: 'Resume Next', 'GoTo 0' or 'GoTo' and a label expected but identifier 'Stop' found"},
    };
    // No prefix, so positions in the expected errors count from the first line of each Source.
    ExpectResults(cases);
}

// A routine with its own error setting leaves Err cleared when it returns, however it returns; one
// without a setting leaves Err as it was; an error leaving a routine fills Err in the caller.
TEST(BasicSyntax, ErrClearsWhenARoutineWithASettingReturns)
{
    // Routines put in front of each case. Quiet and QuietExit handle an error and leave by the two
    // possible ways, Half returns a value after an error, Plain has no error setting, and Passes
    // has one that lets its error out. None of the cases expects a position, so the length of this
    // text doesn't matter.
    const char* routines =
        "Sub Quiet()\n  On Error Resume Next\n  Dim x\n  x = 1 \\ 0\nEnd Sub\n"
        "Sub QuietExit()\n  On Error Resume Next\n  Dim x\n  x = 1 \\ 0\n  Exit Sub\n  x = 2\nEnd Sub\n"
        "Function Half(n)\n  On Error Resume Next\n  Dim h\n  h = \"none\"\n  h = n \\ 2 + Mid(\"a\", 0)\n  Half = h & \"/\" & Err.Number\nEnd Function\n"
        "Sub Plain()\nEnd Sub\n"
        "Sub Passes()\n  On Error GoTo 0\n  Err.Raise 9\nEnd Sub\n";
    // In the first case the caller's own error 7 is gone after Quiet returns, not just the 11
    // raised inside it. In Half the failing line leaves h at "none", Err.Number is still 5 when
    // the result is put together, and it is 0 by the time the caller reads it: "none/5 0".
    const TScriptCase cases[] = {
        {"after a routine that handled its error", "On Error Resume Next\nErr.Raise 7\nQuiet\nResult = Err.Number", "0"},
        {"after it left through Exit Sub", "QuietExit\nResult = Err.Number & \"|\" & Err.Description & \"|\"", "0||"},
        {"a function keeps its result", "Dim r\nr = Half(8)\nResult = r & \" \" & Err.Number", "none/5 0"},
        {"a routine without a setting leaves Err", "On Error Resume Next\nDim x\nx = 1 \\ 0\nPlain\nResult = Err.Number", "11"},
        {"an error leaving the routine fills Err", "On Error Resume Next\nPasses\nResult = Err.Number", "9"},
        {"On Error GoTo 0 clears", "On Error Resume Next\nDim x, r\nx = 1 \\ 0\nr = Err.Number\nOn Error GoTo 0\nResult = r & \"/\" & Err.Number", "11/0"},
        {"On Error Resume Next clears", "On Error Resume Next\nDim x, r\nx = 1 \\ 0\nr = Err.Number\nOn Error Resume Next\nResult = r & \"/\" & Err.Number", "11/0"},
    };
    // The routines come first in the joined script and the case's statements follow at script
    // level.
    ExpectResults(cases, routines);
}

// On Error GoTo label: an error runs the scope from the label on with Err filled; the handler ends the
// routine, or goes back with Resume (the failing statement again), Resume Next or Resume label.
TEST(BasicSyntax, OnErrorGoToRunsTheHandlerOfItsScope)
{
    const TScriptCase cases[] = {
        {"the handler gives the result",
         "Function Safe(n)\n  On Error GoTo Fail\n  Safe = 10 \\ n\n  Exit Function\nFail:\n  Safe = \"failed \" & Err.Number\nEnd Function\n"
         "Result = Safe(2) & \"|\" & Safe(0) & \"|\" & Safe(0) & \"|\" & Err.Number",
         "5|failed 11|failed 11|0"},
        {"Resume Next goes on after the failing statement",
         "Function F()\n  Dim r\n  On Error GoTo H\n  r = \"a\"\n  r = r & 1 \\ 0\n  r = r & \"b\"\n  F = r & Err.Number\n  Exit Function\n"
         "H:\n  r = r & \"[\" & Err.Number & \"]\"\n  Resume Next\nEnd Function\nResult = F()",
         "a[11]b0"},
        {"Resume runs the failing statement again",
         "Function F()\n  Dim d, tries\n  d = 0\n  On Error GoTo H\n  F = 12 \\ d & \" after \" & tries\n  Exit Function\n"
         "H:\n  tries = tries + 1\n  d = 3\n  Resume\nEnd Function\nResult = F()",
         "4 after 1"},
        {"Resume label",
         "Function F(n)\n  On Error GoTo H\n  F = 10 \\ n\n  Exit Function\nH:\n  Resume Fallback\nFallback:\n  F = \"fallback \" & Err.Number\n"
         "End Function\nResult = F(5) & \" \" & F(0)",
         "2 fallback 0"},
        {"out of nested loops",
         "Function F()\n  Dim i, j, s\n  On Error GoTo H\n  For i = 3 To -3 Step -1\n    For j = 1 To 1\n      s = s & 6 \\ i & \",\"\n    Next\n  Next\n"
         "  F = s\n  Exit Function\nH:\n  F = s & \"stopped at \" & i\nEnd Function\nResult = F()",
         "2,3,6,stopped at 0"},
        {"Resume Next inside a loop of the handler",
         "Function F()\n  Dim i, s\n  On Error GoTo H\n  s = 1 \\ 0\n  F = s & \"!\"\n  Exit Function\nH:\n  For i = 1 To 3\n"
         "    s = s & i\n    If i = 2 Then Resume Next\n  Next\n  F = \"not resumed\"\nEnd Function\nResult = F()",
         "12!"},
        {"Resume Next after the scope's last statement ends it",
         "Dim s\nFunction F()\n  On Error GoTo H\n  s = \"start\"\n  GoTo Work\nH:\n  s = s & \" handled\"\n  Resume Next\nWork:\n  s = s & 1 \\ 0\n"
         "End Function\nF\nResult = s",
         "start handled"},
        {"an error in the handler goes to the caller",
         "Sub S()\n  On Error GoTo H\n  Err.Raise 5\n  Exit Sub\nH:\n  Err.Raise 9\nEnd Sub\nOn Error Resume Next\nS\nResult = Err.Number",
         "9"},
        {"an error in the handler ends the run where it happened",
         "On Error GoTo H\nDim x\nx = 1 \\ 0\nH:\nx = 2 \\ 0\n", "error 5:7: Division by zero"},
        {"at the script's level with Resume Next",
         "Dim r\nOn Error GoTo H\nr = CInt(\"x\")\nr = r & \"on\"\nResult = r\nGoTo Done\nH:\nr = Err.Number\nResume Next\nDone:",
         "13on"},
        {"On Error GoTo 0 ends the handler",
         "On Error GoTo H\nOn Error GoTo 0\nDim x\nx = 1 \\ 0\nResult = 1\nH:\nResult = 2", "error 4:7: Division by zero"},
        {"On Error Resume Next replaces the handler",
         "On Error GoTo H\nOn Error Resume Next\nDim x\nx = 1 \\ 0\nResult = \"resumed \" & Err.Number\nGoTo Done\nH:\nResult = \"handler\"\nDone:",
         "resumed 11"},
        {"a handler of another routine is not taken",
         "Sub Inner()\n  Dim x\n  x = 1 \\ 0\nEnd Sub\nFunction Outer()\n  On Error GoTo H\n  Inner\n  Outer = \"no\"\n  Exit Function\n"
         "H:\n  Outer = \"outer handled \" & Err.Number\nEnd Function\nResult = Outer()",
         "outer handled 11"},
        {"in a class's method",
         "Class C\n  Function Safe(n)\n    On Error GoTo H\n    Safe = 10 \\ n\n    Exit Function\nH:\n    Safe = \"h\" & Err.Number\n  End Function\n"
         "End Class\nDim o\nSet o = New C\nResult = o.Safe(0) & o.Safe(5) & Err.Number",
         "h1120"},
        {"Resume without an error", "Dim r\nr = 1\nResume Next\n", "error 3:1: Resume without error"},
        {"Resume to a label missing", "Sub S()\n  Resume Nowhere\nEnd Sub\n", "error 2:10: Label not found: 'Nowhere'"},
    };
    // The joined script is the case's Source alone; each case defines the routines and labels it
    // needs, as a handler belongs to the scope its label stands in.
    ExpectResults(cases);
}

// An error passed on by a handler (a bare raise, or the statements after an error setting that did not
// run) ends the run at the place it happened, not where it was passed on.
TEST(BasicSyntax, AnErrorPassedOnKeepsItsPosition)
{
    struct TCase {
        TScriptLanguage Language;
        const char* Source;
        const char* Expected;
    } cases[] = {
        {slBasic, "Sub S()\n  If False Then On Error Resume Next\n  Dim x\n  x = 1 \\ 0\nEnd Sub\nS\n", "error 4:9: Division by zero"},
        {slBasic, "Try\n  Dim x\n  x = CInt(\"no\")\nCatch\n  Throw\nEnd Try\n", nullptr},
        {slPascal, "var x: Integer;\nbegin\n  try\n    x := 0;\n    x := 1 div x;\n  except\n    raise;\n  end;\nend.", "error 5:12: Division by zero"},
        {slPascal, "begin\n  try\n    raise Exception.Create('own');\n  except\n    raise;\n  end;\nend.", "error 3:5: own"},
    };
    for (const TCase& c : cases) {
        // The language comes from the case, as the rule has to hold for both front ends.
        const QString got = RunIn(c.Language, c.Source);
        if (c.Expected) EXPECT_EQ(QString::fromUtf8(c.Expected), got) << c.Source;
        else EXPECT_TRUE(got.startsWith(QLatin1String("error 3:"))) << c.Source << " gave " << got.toStdString();
    }
}

// GoTo jumps forward and back to a label of its own Sub, Function or script, also out of loops; a name
// before ':' that no GoTo names stays a call.
TEST(BasicSyntax, GoToJumpsToALabelOfItsScope)
{
    // In the nested loops i * j is 4 for the first time at i = 2 and j = 2, and both variables
    // keep those values after the jump, giving "2,2". In "a call before ':' stays a call" no GoTo
    // names Foo, so the colon merely separates two statements: Foo runs and adds "foo", then "!"
    // follows. With a GoTo Foo in the script, the same text would be a label.
    const TScriptCase cases[] = {
        {"forward", "Dim r\nr = \"a\"\nGoTo Skip\nr = r & \"b\"\nSkip:\nr = r & \"c\"\nResult = r", "ac"},
        {"back as a loop", "Dim i, r\ni = 0\nAgain:\ni = i + 1\nr = r & i\nIf i < 3 Then GoTo Again\nResult = r", "123"},
        {"out of nested loops",
         "Dim i, j, r\nFor i = 1 To 3\n  For j = 1 To 3\n    If i * j = 4 Then GoTo Found\n  Next\nNext\nr = \"none\"\n"
         "Found:\nResult = i & \",\" & j & r",
         "2,2"},
        {"back from inside a loop to before it",
         "Dim n, r\nn = 0\nTop:\nn = n + 1\nDo While True\n  r = r & n\n  If n < 3 Then GoTo Top\n  Exit Do\nLoop\nResult = r", "123"},
        {"in a function called again",
         "Function Classify(n)\n  If n < 0 Then GoTo Negative\n  Classify = \"non-negative\"\n  Exit Function\nNegative:\n"
         "  Classify = \"negative\"\nEnd Function\nResult = Classify(-1) & \" \" & Classify(1) & \" \" & Classify(-5)",
         "negative non-negative negative"},
        {"with On Error Resume Next",
         "On Error Resume Next\nDim r\nr = 1 \\ 0\nIf Err.Number = 11 Then GoTo Handled\nr = \"not handled\"\nHandled:\n"
         "Result = \"handled \" & Err.Number & r",
         "handled 11"},
        {"a call before ':' stays a call", "Dim r\nSub Foo()\n  r = r & \"foo\"\nEnd Sub\nFoo: r = r & \"!\"\nResult = r", "foo!"},
        {"a label missing", "Dim r\nGoTo Missing\n", "error 2:6: Label not found: 'Missing'"},
        {"a label of another scope", "Sub A()\n  GoTo Out\nEnd Sub\nOut:\nResult = 1", "error 2:8: Label not found: 'Out'"},
        {"a label inside a block", "If True Then\nL:\nEnd If\nGoTo L", "error 2:1: A label must stand outside every block of its Sub, Function or script"},
        {"a label twice", "L:\nL:\nGoTo L", "error 2:1: Label redeclared: 'L'"},
    };
    // The missing-label cases expect the position of the name after GoTo, such as 2:6, whereas the
    // misplaced and repeated labels are reported at the label itself.
    ExpectResults(cases);
}

// Classes declared in a script: New makes objects with their own variables; methods, Property Get, Let
// and Set, Me, Class_Initialize; members of the class are the object's inside its routines.
TEST(BasicSyntax, ClassesDeclaredInTheScriptMakeObjectsWithNew)
{
    const char* account =
        "Class Account\n"
        "  Private FBalance\n"
        "  Public Owner, Log\n"
        "  Private Sub Class_Initialize()\n    FBalance = 0\n    Log = \"open\"\n  End Sub\n"
        "  Public Sub Deposit(amount)\n    If amount <= 0 Then Err.Raise 5, \"Account\", \"Deposit must be positive\"\n"
        "    FBalance = FBalance + amount\n    Note \"+\" & amount\n  End Sub\n"
        "  Private Sub Note(text)\n    Log = Log & \" \" & text\n  End Sub\n"
        "  Public Function CanPay(amount)\n    CanPay = amount <= FBalance\n  End Function\n"
        "  Public Property Get Balance\n    Balance = FBalance\n  End Property\n"
        "  Public Property Let Balance(value)\n    If value < 0 Then Exit Property\n    FBalance = value\n    Me.Note \"=\" & value\n  End Property\n"
        "  Public Property Set Partner(other)\n    Set FPartner = other\n  End Property\n"
        "  Public Property Get Partner\n    Set Partner = FPartner\n  End Property\n"
        "  Private FPartner\n"
        "End Class\n"
        "Class Other\n  Public Tag\nEnd Class\n";
    // In the first case each object keeps its own balance: 10 + 2 = 12 for a and 5 for b, each
    // with its own log. Class_Initialize has run by then, since both logs begin with "open". In
    // the second, setting -1 leaves the balance at 40 and adds nothing to the log. A name that no
    // class has is reported as undeclared; a name that belongs to another class gives a different
    // error, naming the object's class and the member.
    const TScriptCase cases[] = {
        {"objects keep their own variables",
         "Dim a, b\nSet a = New Account\nSet b = New Account\na.Deposit 10\nb.Deposit(5)\na.Deposit 2\n"
         "Result = a.Balance & \" \" & b.Balance & \" \" & a.Log & \" | \" & b.Log",
         "12 5 open +10 +2 | open +5"},
        {"Property Let and a method's result",
         "Dim a\nSet a = New Account\na.Balance = 40\na.Balance = -1\n"
         "Result = a.Balance & \" \" & a.CanPay(30) & \" \" & a.CanPay(50) & \" \" & a.Log",
         "40 True False open =40"},
        {"public variables and Property Set",
         "Dim a, b\nSet a = New Account\nSet b = New Account\na.Owner = \"Ann\"\nb.Owner = \"Bob\"\nSet a.Partner = b\n"
         "Result = a.Partner.Owner & \" \" & (a.Partner Is b) & \" \" & TypeName(a) & \" \" & IsObject(a)",
         "Bob True Account True"},
        {"an error raised in a method",
         "Dim a\nSet a = New Account\nOn Error Resume Next\na.Deposit -1\nResult = Err.Number & \" \" & Err.Description & \" \" & a.Balance",
         "5 Deposit must be positive 0"},
        {"a member no class has", "Dim a\nSet a = New Account\nResult = a.Missing", "error 40:12: Undeclared identifier: 'Missing'"},
        {"a member of another class", "Dim o\nSet o = New Other\no.Tag = 1\nResult = o.Owner",
         "error 41:12: Object doesn't support this property or method: 'Other.Owner'"},
        {"New of the host's class", "Dim l\nSet l = New TStringList\nl.Add \"x\"\nResult = l.Count", "1"},
        {"New of the host's class with arguments, thrown",
         "Try\n  Throw New Exception(\"boom\")\nCatch e\n  Result = e.ClassName & \" \" & e.Message\nEnd Try",
         "Exception boom"},
        {"New with arguments in an expression", "Dim e\nSet e = New EConvertError(\"bad\")\nResult = e.Message", "bad"},
    };
    // Positions in these results count the 37 prefix lines as well.
    ExpectResults(cases, account);
    // Private members are the class's own: its routines reach them by name and through Me, other code
    // gets an error naming the member; Public and unmarked members are everyone's.
    const char* secretive =
        "Class Vault\n  Private Property Get Code\n    Code = 42\n  End Property\n  Private Property Let Code(v)\n  End Property\n"
        "  Public Function Show()\n    Show = Code & \"/\" & Me.Code\n  End Function\n  Dim Label\n  Sub Mark\n    Label = \"marked\"\n  End Sub\n"
        "End Class\n";
    // The same Account class seen from outside. Reading or calling a private member is reported at
    // the member's name (40:12, 40:3), but assigning to one is reported at the start of the
    // statement (40:1). The last case shows the other side: Deposit and Property Let reach the
    // private Note and FBalance without an error.
    const TScriptCase reach[] = {
        {"a Private method from outside", "Dim a\nSet a = New Account\na.Note \"x\"",
         "error 40:3: Private member reached from outside its class: 'Account.Note'"},
        {"a Private variable read from outside", "Dim a\nSet a = New Account\nResult = a.FBalance",
         "error 40:12: Private member reached from outside its class: 'Account.FBalance'"},
        {"a Private variable written from outside", "Dim a\nSet a = New Account\na.FBalance = 100",
         "error 40:1: Private member reached from outside its class: 'Account.FBalance'"},
        {"the class's own routines reach its Private members", "Dim a\nSet a = New Account\na.Deposit 3\na.Balance = 4\nResult = a.Log",
         "open +3 =4"},
    };
    ExpectResults(reach, account);
    const TScriptCase vault[] = {
        {"a Private property inside", "Dim v\nSet v = New Vault\nResult = v.Show()", "42/42"},
        {"a Private Property Get from outside", "Dim v\nSet v = New Vault\nResult = v.Code",
         "error 17:12: Private member reached from outside its class: 'Vault.Code'"},
        {"a Private Property Let from outside", "Dim v\nSet v = New Vault\nv.Code = 1",
         "error 17:1: Private member reached from outside its class: 'Vault.Code'"},
        {"unmarked members are public", "Dim v\nSet v = New Vault\nv.Mark\nResult = v.Label", "marked"},
    };
    ExpectResults(vault, secretive);
    // A class holding an array: ReDim Preserve of its variable, indexes into it, a method calling another.
    EXPECT_EQ(QStringLiteral("3 c b 1"),
              RunIn(slBasic, "Class Stack\n  Private items, count\n  Sub Class_Initialize\n    count = 0\n    items = Array()\n  End Sub\n"
                             "  Sub Push(v)\n    ReDim Preserve items(count)\n    items(count) = v\n    count = count + 1\n  End Sub\n"
                             "  Function Pop()\n    count = count - 1\n    Pop = items(count)\n    ReDim Preserve items(count - 1)\n  End Function\n"
                             "  Function Size\n    Size = UBound(items) + 1\n  End Function\n"
                             "  Function Describe\n    Describe = Size\n  End Function\nEnd Class\n"
                             "Dim s, r\nSet s = New Stack\ns.Push \"a\"\ns.Push \"b\"\ns.Push \"c\"\nr = s.Describe & \" \" & s.Pop\n"
                             "Result = r & \" \" & s.Pop & \" \" & s.Size"));
    // ByRef parameters of a method write back to the caller's variables; ByVal ones do not.
    EXPECT_EQ(QStringLiteral("215"),
              RunIn(slBasic, "Class Swapper\n  Sub Swap(ByRef a, ByRef b)\n    Dim t\n    t = a: a = b: b = t\n  End Sub\n"
                             "  Sub Twice(ByVal n)\n    n = n * 2\n  End Sub\nEnd Class\n"
                             "Dim s, x, y, z\nSet s = New Swapper\nx = 1: y = 2: z = 5\ns.Swap x, y\ns.Twice z\nResult = x & y & z"));
    // An error a method throws keeps its class and its Err number on the way out.
    const TScriptCase raised[] = {
        {"a class of error",
         "Class A\n  Sub Fail()\n    Throw EConvertError.Create(\"bad\")\n  End Sub\nEnd Class\n"
         "Dim a\nSet a = New A\nTry\n  a.Fail\nCatch e As EConvertError\n  Result = \"converted \" & e.Message\nCatch e\n  Result = \"other \" & e.Message\nEnd Try",
         "converted bad"},
        {"an Err number",
         "Class A\n  Sub Fail()\n    Err.Raise 1042, \"A\", \"custom\"\n  End Sub\nEnd Class\n"
         "On Error Resume Next\nDim a\nSet a = New A\na.Fail\nResult = Err.Number & \" \" & Err.Source & \" \" & Err.Description",
         "1042 A custom"},
    };
    // These cases bring their own class, because what matters is how the error leaves the method:
    // the typed Catch still recognises EConvertError, and Err still holds the number, source and
    // text given to Err.Raise.
    ExpectResults(raised);
    // The structure errors.
    const TScriptCase errors[] = {
        {"a member that is no declaration", "Class A\n  x = 1\nEnd Class\n", "error 2:3: Sub, Function, Property or a variable expected but identifier 'x' found"},
        {"a class left open", "Class A\n  Public x\n", "error 3:1: 'End Class' expected but end of file found"},
        {"a property without its kind", "Class A\n  Property Name\n  End Property\nEnd Class\n", "error 2:12: Get, Let or Set expected after Property"},
        {"a Property closed by End Sub", "Class A\n  Property Get Name\n  End Sub\nEnd Class\n", "error 3:7: 'Property' expected but 'Sub' found"},
    };
    // Compile-time errors: each of these scripts is rejected while it is being read, so none of
    // its statements runs.
    ExpectResults(errors);
    // Endless recursion ends in "Stack overflow" at one of the places the cycle passes: which one depends on
    // how large the machine's frames are (a sanitizer build makes them larger), so any of them is right.
    const struct {
        const char* What;
        const char* Source;
        // The accepted positions as "line:col", without the colon that follows them in the error
        // text.
        QStringList Places;
    } overflows[] = {
        {"New without end in Class_Initialize",
         "Class A\n Sub Class_Initialize\n  Dim x\n  Set x = New A\n End Sub\nEnd Class\nDim a\nSet a = New A\n",
         {QStringLiteral("2:6"), QStringLiteral("4:15")}},
        {"a method calling itself without end", "Class A\n Function F(n)\n  F = Me.F(n + 1)\n End Function\nEnd Class\nResult = (New A).F(1)\n",
         {QStringLiteral("2:11"), QStringLiteral("3:7"), QStringLiteral("3:10")}},
    };
    // A loop of its own, because ExpectResults compares with one fixed text and these cases accept
    // several positions.
    for (const auto& c : overflows) {
        const QString got = RunIn(slBasic, c.Source);
        // Takes the second word of the error text and drops its last character: "error 4:15: Stack
        // overflow" gives "4:15:" and then "4:15", the form used in Places.
        const QString place = got.section(QLatin1Char(' '), 1, 1).chopped(1);
        // Three conditions together: it is an error, it is the stack overflow and not some other
        // failure, and it is placed where the cycle passes. Checking the beginning and the end
        // separately leaves the position free to vary.
        EXPECT_TRUE(got.startsWith(QLatin1String("error ")) && got.endsWith(QLatin1String(": Stack overflow")) &&
                    c.Places.contains(place))
            << c.What << ": " << got.toStdString();
    }
}

}  // namespace
}  // namespace brs::script::test
