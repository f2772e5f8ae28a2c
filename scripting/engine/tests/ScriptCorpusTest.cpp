// The language corpus: each script with the result of its main block, or the error (message, line,
// column) it must end with. One table covers every construct of the Pascal syntax.
#include "TestHost.h"
#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace brs::script::test {
namespace {

// Runs a table of small Pascal scripts through the script engine and checks how each one ends. A
// row holds a script together with either the value it must leave in result or the error message
// and position it must stop with. The table is handed to a parameterised GoogleTest, which builds
// a fresh engine, host and set of stub objects for each row, so no state passes from one script to
// the next. A null error text selects the value check and a non-null one the error check. Test
// names are derived from the row descriptions, so these must stay distinct once punctuation and
// spaces are replaced.
Variant Arr(std::vector<Variant> items) { return Variant::Array(std::move(items)); }

// One row of the table, filled by aggregate initialisation, so the order of the members is the
// order of the values in a row. A script that must succeed gives the first three and lets the rest
// take their defaults. A script that must fail gives six, with an empty Variant() in the third
// place to reach the error text. Inserting or reordering members would silently shift values in
// the rows or stop them from compiling.
struct TCorpusCase {
    // Free text that tells a reader what the row proves, and also the source of the test's name.
    // It must not be empty, since GoogleTest refuses an empty parameter name, and it must not
    // differ from another row's text by punctuation alone.
    const char* Name;
    // The whole script as one C string. Adjacent literals in a row are joined by the C++ compiler
    // with nothing between them, so a line of the script ends only where \n is written. This
    // matters for the error rows: adding or dropping a \n moves the line and column that the row
    // expects.
    const char* Source;
    // What result must hold at the end, with the type counting as well as the value. In the row of
    // arithmetic operators 1 + 2 is expected as 3, while 2 * 1.5 is expected as 3.0, because the
    // second product is a floating-point value. Write the C++ literal with the type the script
    // should produce. The member is not looked at when an error is expected.
    Variant Expected;
    // The test tests this pointer, not the length of the text: an empty string here would still
    // mean that the script has to fail, with an empty message.
    const char* Error = nullptr;   // the message when the script must fail
    int Line = 0, Col = 0;
};

// Element-wise for arrays, otherwise the same type and value.
::testing::AssertionResult Same(const Variant& expected, const Variant& actual)
{
    // A match returns at once, so the texts below are built after a mismatch only. The comparison
    // itself is left to the Variant; this function adds a readable message, which a plain
    // EXPECT_TRUE on a bool could not give.
    if (expected.SameAs(actual)) return ::testing::AssertionSuccess();
    // One formatter serves both sides of the message, so expected and actual differ in the output
    // just where the values differ, not in how they are written.
    auto show = [](const Variant& v) {
        // The type name goes before the value because two values may print alike and still not be
        // the same, such as an integer and a floating-point number of equal size. Without it the
        // message could show the same text twice and leave the reader guessing.
        if (!v.IsArray()) return v.TypeName() + QLatin1Char(' ') + v.ToString();
        // Collected in a list first so that the separator stands between the elements and not
        // after the last one.
        QStringList parts;
        // Unfolds one level: an element that is itself an array is shown by its own type name and
        // text. The row that joins dynamic arrays expects such a value, an array of four numbers
        // followed by the number 4. Elements stay in index order, so a position in the message is
        // the index in the script's array.
        for (const Variant& e : v.ArrayItems()) parts << e.TypeName() + QLatin1Char(' ') + e.ToString();
        // The brackets set an array apart from a single value, and an empty array still shows as
        // []. The placeholder is filled by a single arg call, so a percent sign within an
        // element's text is left as it is and not taken for another placeholder.
        return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
    };
    // Returning an AssertionResult in place of a bool lets EXPECT_TRUE print this text with the
    // failure. The texts are converted to std::string, as UTF-8, for the output stream. Expected
    // comes first, in the same order as the parameters, so a call with swapped arguments would
    // mislabel both values.
    return ::testing::AssertionFailure() << "expected " << show(expected).toStdString() << ", got "
                                         << show(actual).toStdString();
}

// A row can be checked by hand. In the one for break and continue, i runs from 1, even values are
// skipped, and 9 is the first odd value above 7 and leaves the loop, so 1 + 3 + 5 + 7 gives 16.
// The array holds Variants, some built by calls to Arr, so it is filled during static
// initialisation; an exception thrown there would end the program before a test starts. Rows are
// independent and may stand in any order; a new one needs no change elsewhere.
const TCorpusCase Corpus[] = {
    // ---- program shapes ----
    {"bare statement (a %code block)", "result := 'test';", Variant("test")},
    {"begin-end main with a full stop", "program P;\nbegin\n  result := 1 + 2 * 3;\nend.", Variant(7)},
    {"declarations before bare statements",
     "const A = 10;\nvar x: Integer; y;\nx := A;\ny := x * 2;\nresult := y;", Variant(20)},
    {"a call without parentheses right after a var section",
     "var n: Integer;\nprocedure Bump;\nbegin\n  Inc(n);\nend;\nvar m;\nBump;\nresult := n;", Variant(1)},
    {"three comment forms",
     "{ brace }\n(* paren\n   star *)\nresult := 1; // line\n{$R+} result := result + 1;", Variant(2)},
    {"uses of a registered library", "uses TestLib;\nresult := IntToStr(5);", Variant("5")},

    // ---- routines ----
    {"procedure with var parameters",
     "procedure Swap(var a, b: Integer);\nvar t: Integer;\nbegin\n  t := a; a := b; b := t;\nend;\n"
     "var x, y: Integer;\nbegin\n  x := 1; y := 2;\n  Swap(x, y);\n  result := x * 10 + y;\nend.",
     Variant(21)},
    {"function with result and exit",
     "function Max(a, b: Integer): Integer;\nbegin\n  if a > b then\n  begin\n    result := a;\n    exit;\n  end;\n"
     "  result := b;\nend;\nbegin\n  result := Max(3, 7) * 10 + Max(9, 2);\nend.",
     Variant(79)},
    {"function name as result, call without parentheses",
     "function Five: Integer;\nbegin\n  Five := 5;\nend;\nresult := Five + Five;", Variant(10)},
    {"recursion", "function Fib(n: Integer): Integer;\nbegin\n  if n < 2 then result := n\n"
                  "  else result := Fib(n - 1) + Fib(n - 2);\nend;\nresult := Fib(15);", Variant(610)},
    {"routine declared after its caller",
     "function A: Integer;\nbegin\n  result := B + 1;\nend;\nfunction B: Integer;\nbegin\n  result := 41;\nend;\n"
     "result := A;", Variant(42)},
    {"exit with a value", "function F(x): String;\nbegin\n  if x then exit('yes');\n  result := 'no';\nend;\n"
                          "result := F(True) + F(False);", Variant("yesno")},
    {"default parameter", "function Add(a: Integer; b: Integer = 10): Integer;\nbegin\n  result := a + b;\nend;\n"
                          "result := Add(1) + Add(1, 2);", Variant(14)},
    {"var argument that is an array element",
     "procedure Twice(var v);\nbegin\n  v := v * 2;\nend;\nvar a: array of Integer;\nbegin\n  SetLength(a, 2);\n"
     "  a[1] := 21;\n  Twice(a[1]);\n  result := a[1];\nend.", Variant(42)},
    // nested routines
    {"nested routines see the parameters and locals of every routine around them, also recursing",
     "function Outer(n: Integer; var log: String): Integer;\nvar total: Integer;\n"
     "  procedure Add(k: Integer);\n    procedure Note;\n    begin log := log + IntToStr(k) + ','; total := total + k; end;\n"
     "  begin Note; if k > 1 then Add(k - 1); end;\n"
     "begin total := 100; Add(n); result := total; end;\nvar s: String;\nbegin result := [Outer(3, s), s]; end.",
     Arr({106, "3,2,1,"})},
    {"a nested routine sees the frame of the call it was declared in, also called through a sibling",
     "function Depth(n: Integer): String;\n  function Mine: String; begin result := IntToStr(n); end;\n"
     "  function Via: String; begin result := Mine; end;\n"
     "begin if n = 0 then result := Via else result := Via + Depth(n - 1) + Via; end;\nresult := Depth(2);",
     Variant("21012")},
    {"nested names are their routine's own: the same name in two routines, over a global one, locals hiding outer ones",
     "function Name: String; begin result := 'global'; end;\n"
     "function A: String;\nvar x: Integer;\n  function Name: String; var x: Integer; begin x := 5; result := 'a' + IntToStr(x); end;\n"
     "begin x := 1; result := Name + IntToStr(x); end;\n"
     "function B: String;\n  function Name: String; begin result := 'b'; end;\nbegin result := Name; end;\n"
     "result := A + B + Name;",
     Variant("a51bglobal")},
    {"nested routines declared forward call each other",
     "function Parity(n: Integer): String;\n  function IsOdd(k: Integer): Boolean; forward;\n"
     "  function IsEven(k: Integer): Boolean; begin if k = 0 then result := True else result := IsOdd(k - 1); end;\n"
     "  function IsOdd(k: Integer): Boolean; begin if k = 0 then result := False else result := IsEven(k - 1); end;\n"
     "begin if IsEven(n) then result := 'even' else result := 'odd'; end;\nresult := Parity(7) + Parity(4);",
     Variant("oddeven")},
    {"a nested routine is unknown outside its routine",
     "procedure A;\n  procedure Inner; begin end;\nbegin Inner; end;\nbegin Inner; end.", Variant(),
     "Undeclared identifier: 'Inner'", 4, 7},
    {"a nested routine named as a local of its routine",
     "procedure A;\nvar x: Integer;\n  procedure x; begin end;\nbegin end;", Variant(), "Identifier redeclared: 'x'", 3, 13},
    // with over records
    {"with over records: fields by name, writes reach the record, a var parameter, a record in an array, nested records",
     "type TPt = record X, Y: Integer; end;\n  TBox = record A, B: TPt; Name: String; end;\n"
     "procedure Grow(var p: TPt); begin with p do begin X := X + 1; Y := Y * 2; end; end;\n"
     "var p: TPt; b: TBox; pts: array of TPt; Z: Integer;\n"
     "begin Z := 3;\n  with p do begin X := 1; Y := Z; end;\n  Grow(p);\n  with b, A do begin Name := 'box'; X := 7; end;\n"
     "  with b.B do Y := 9;\n  SetLength(pts, 2);\n  with pts[1] do begin X := 4; Y := X + 1; end;\n"
     "  result := [p.X, p.Y, b.A.X, b.B.Y, b.Name, pts[1].X, pts[1].Y, pts[0].X];\nend.",
     Arr({2, 6, 7, 9, "box", 4, 5, 0})},
    {"with over a record and an object together",
     "type TPt = record X, Y: Integer; end;\nvar p: TPt; o;\n"
     "function Make: Integer;\nvar q: TPt;\nbegin with q do begin X := 20; Y := 2; result := X + Y; end; end;\n"
     "begin o := TStubItem.Create('abc');\n  with o, p do begin X := 2; Name := Name + 'd'; Y := X * 10; end;\n"
     "  result := [p.X, p.Y, o.Name, Make];\n  o.Free;\nend.",
     Arr({2, 20, "abcd", 22})},
    {"globals persist through routines",
     "var counter: Integer;\nprocedure Bump;\nbegin\n  Inc(counter);\nend;\nbegin\n  Bump; Bump; Bump;\n"
     "  result := counter;\nend.", Variant(3)},

    // calls: value parameters bound straight into the callee's frame, var and out parameters, errors
    {"value parameters take their declared types",
     "function Twice(s: String): String;\nbegin\n  result := s + s;\nend;\nfunction Half(d: Double): Double;\nbegin\n"
     "  result := d / 2;\nend;\nresult := [Twice('ab'), Half(3)];",
     Arr({"abab", 1.5})},
    {"a value parameter assigned in the callee leaves the caller's variable",
     "function Less3(n: Integer): Integer;\nbegin\n  n := n - 3;\n  result := n;\nend;\nvar k: Integer;\nbegin\n  k := 10;\n"
     "  result := [Less3(k), k];\nend.",
     Arr({7, 10})},
    {"calls as arguments, each call with fresh locals",
     "function Acc(n: Integer): Integer;\nvar t: Integer; s: String;\nbegin\n  t := n;\n  s := s + 'x';\n"
     "  result := t * 10 + Length(s);\nend;\nresult := Acc(Acc(Acc(1)));",
     Variant(1111)},
    // Integer locals start at 0 in every call here (the compiled language leaves them undefined).
    {"Integer locals start at 0 in every call, also after a deeper one",
     "function Count(n: Integer): Integer;\nvar k: Integer;\nbegin\n  k := k + 1;\n  if n > 0 then k := k + Count(n - 1);\n"
     "  result := k;\nend;\nresult := Count(3) * 100 + Count(0);",
     Variant(401)},
    {"var and out parameters, with a default after a var parameter",
     "procedure Split(v: Integer; out q, r: Integer);\nbegin\n  q := v div 10;\n  r := v mod 10;\nend;\n"
     "procedure Bump(var x: Integer; by: Integer = 1);\nbegin\n  x := x + by;\nend;\nvar a, b, c: Integer;\nbegin\n"
     "  Split(47, a, b);\n  c := 5;\n  Bump(c);\n  Bump(c, 10);\n  result := [a, b, c];\nend.",
     Arr({4, 7, 16})},
    {"a function that raises unwinds to its caller's handler, the caller's locals intact",
     "function Boom(n: Integer): Integer;\nbegin\n  if n = 0 then raise Exception.Create('zero');\n  result := 100 div n;\nend;\n"
     "function Safe(n: Integer): String;\nvar keep: Integer;\nbegin\n  keep := n + 1;\n  try\n    result := IntToStr(Boom(n));\n"
     "  except\n    on E: Exception do result := E.Message;\n  end;\n  result := result + ':' + IntToStr(keep);\nend;\n"
     "result := Safe(0) + ' ' + Safe(4);",
     Variant("zero:1 25:5")},
    {"an error fifty calls deep, caught at the top, then a deep recursion again",
     "function Down(n: Integer): Integer;\nbegin\n  if n = 0 then raise Exception.Create('bottom');\n  result := Down(n - 1) + 1;\nend;\n"
     "function Sum(n: Integer): Integer;\nbegin\n  if n = 0 then result := 0 else result := n + Sum(n - 1);\nend;\n"
     "var s: String;\nbegin\n  try\n    Down(50);\n  except\n    on E: Exception do s := E.Message;\n  end;\n"
     "  result := s + IntToStr(Sum(100));\nend.",
     Variant("bottom5050")},
    {"function results of managed types",
     "function Thrice(s: String): String;\nvar i: Integer;\nbegin\n  result := '';\n  for i := 1 to 3 do result := result + s;\nend;\n"
     "function Squares(n: Integer): array of Integer;\nvar i: Integer;\nbegin\n  SetLength(result, n);\n"
     "  for i := 0 to n - 1 do result[i] := i * i;\nend;\nvar a: array of Integer;\nbegin\n  a := Squares(4);\n"
     "  result := [Thrice('ab'), Length(a), a[3], Thrice('')];\nend.",
     Arr({"ababab", 4, 9, ""})},
    {"recursion through value parameters to the stack guard",
     "function R(n: Integer): Integer;\nbegin\n  result := R(n + 1);\nend;\nresult := R(0);", Variant(), "Stack overflow", 3, 13},
    {"recursion through a var parameter to the stack guard",
     "procedure V(var n: Integer);\nbegin\n  n := n + 1;\n  V(n);\nend;\nvar k: Integer;\nV(k);", Variant(), "Stack overflow", 4, 3},
    // Routines are not nested: a routine inside another one is refused where its body should begin.
    {"a routine inside a routine", "procedure A;\n  procedure B;\n  begin\n  end;\nbegin\n  B;\nend;\nA;\nresult := 3;",
     Variant(3)},

    // ---- statements ----
    {"if-else chain",
     "var x;\nbegin\n  x := 5;\n  if x < 3 then result := 'low'\n  else if x < 7 then result := 'mid'\n"
     "  else result := 'high';\nend.", Variant("mid")},
    {"case with ordinals, strings, ranges and else",
     "function Kind(v): String;\nbegin\n  case v of\n    1, 2: result := 'small';\n    3..9: result := 'mid';\n"
     "    'x': result := 'letter';\n  else\n    result := 'other';\n  end;\nend;\n"
     "result := Kind(1) + Kind(5) + Kind('x') + Kind(100);", Variant("smallmidletterother")},
    {"for with break and continue",
     "var i, sum: Integer;\nbegin\n  for i := 1 to 10 do\n  begin\n    if i mod 2 = 0 then continue;\n"
     "    if i > 7 then break;\n    sum := sum + i;\n  end;\n  result := sum;\nend.", Variant(16)},
    {"for downto", "var i; s: String;\nfor i := 3 downto 1 do s := s + IntToStr(i);\nresult := s;", Variant("321")},
    {"for over an empty range", "var i, n: Integer;\nfor i := 5 to 1 do n := n + 1;\nresult := n;", Variant(0)},
    {"while and repeat",
     "var i, n: Integer;\nbegin\n  while i < 5 do i := i + 1;\n  repeat\n    n := n + 2;\n  until n >= 7;\n"
     "  result := i * 100 + n;\nend.", Variant(508)},
    {"while with break", "var i;\ni := 0;\nwhile True do\nbegin\n  i := i + 1;\n  if i = 4 then break;\nend;\nresult := i;", Variant(4)},
    {"try except on E: Exception",
     "try\n  raise Exception.Create('boom');\nexcept\n  on E: Exception do result := 'caught ' + E.Message;\nend;",
     Variant("caught boom")},
    {"bare except", "try\n  raise Exception.Create('x');\n  result := 'not here';\nexcept\n  result := 'handled';\nend;",
     Variant("handled")},
    {"native exception caught by message",
     "try\n  result := StrToInt('abc');\nexcept\n  on E: Exception do result := E.Message;\nend;",
     Variant("'abc' is not a valid integer value")},
    {"run-time error caught", "var a;\ntry\n  a := 0;\n  result := 1 div a;\nexcept\n  on E: Exception do result := E.Message;\nend;",
     Variant("Division by zero")},
    {"re-raise reaches the outer handler",
     "try\n  try\n    raise Exception.Create('inner');\n  except\n    raise;\n  end;\nexcept\n"
     "  on E: Exception do result := 'outer ' + E.Message;\nend;", Variant("outer inner")},
    {"try finally runs on exit",
     "var log: String;\nfunction F: Integer;\nbegin\n  try\n    log := log + 'a';\n    result := 1;\n    exit;\n"
     "    log := log + 'x';\n  finally\n    log := log + 'f';\n  end;\nend;\nbegin\n  result := IntToStr(F) + log;\nend.",
     Variant("1af")},
    {"try finally runs on an exception",
     "var log: String;\ntry\n  try\n    raise Exception.Create('e');\n  finally\n    log := 'f';\n  end;\nexcept\n"
     "  log := log + 'x';\nend;\nresult := log;", Variant("fx")},
    {"with on an object", "var o;\no := TStubItem.Create('abc');\nwith o do\nbegin\n  Name := Name + 'd';\n"
                          "  result := Describe('!') + IntToStr(Count);\nend;\no.Free;", Variant("abcd!0")},

    // ---- operators and literals ----
    {"arithmetic operators",
     "result := [1 + 2, 7 div 2, 7 mod 2, -7 div 2, 2 shl 3, 256 shr 4, 5 xor 3, not 0, -(3), 7 / 2, 2 * 1.5];",
     Arr({3, 3, 1, -3, 16, 16, 6, -1, -3, 3.5, 3.0})},
    {"boolean operators short-circuit",
     "function Boom: Boolean;\nbegin\n  raise Exception.Create('evaluated');\nend;\n"
     "result := [False and Boom, True or Boom, not True, True xor False, (1 < 2) and (2 <= 2)];",
     Arr({false, true, false, true, true})},
    {"comparisons", "result := [1 = 1, 1 <> 1, 'a' < 'b', 2 >= 3, 2.5 > 2, 'abc' = 'abc'];",
     Arr({true, false, true, false, true, true})},
    {"in with values and ranges", "var x;\nx := 3;\nresult := [x in [1..5], x in [1, 2], 'b' in ['a', 'b'], x in [7, 1..3]];",
     Arr({true, false, true, true})},
    {"string concatenation and literals", "result := 'It''s' + #32 + 'a' + #$42 + 'c'#33;", Variant("It's aBc!")},
    {"hexadecimal numbers", "result := $FF + $10;", Variant(271)},
    {"large integers become Int64", "result := 2147483647 + 1;", Variant(2147483648LL)},
    {"is and as", "var o;\no := TStubSpecial.Create('s');\nresult := [o is TStubItem, o is TStubSpecial, (o as TStubItem).Name];\no.Free;",
     Arr({true, true, "s"})},
    {"failed as", "var o;\no := TStubItem.Create('s');\nresult := (o as TStubSpecial).Name;", Variant(), "Invalid class typecast", 3, 14},
    {"nil and Assigned", "var o;\no := nil;\nresult := [Assigned(o), o = nil, Assigned(TStubItem.Create('x'))];",
     Arr({false, true, true})},

    // ---- values, arrays, strings ----
    {"dynamic arrays", "var a: array of Integer;\nSetLength(a, 3);\na[0] := 5;\na[2] := a[0] * 2;\nresult := a[2] + Length(a) + High(a) + Low(a);",
     Variant(15)},
    {"static arrays start with their elements", "var b: array[0..2] of Integer;\nb[1] := 4;\nresult := b[0] + b[1] + Length(b);", Variant(7)},
    {"array literal assigned and indexed", "var a;\na := [10, 20, 30];\na[1] := a[1] + 1;\nresult := a[1] + a[2];", Variant(51)},
    {"arrays are values", "var a, b;\na := [1, 2];\nb := a;\nb[0] := 9;\nresult := [a[0], b[0]];", Arr({1, 9})},
    {"string characters from 1", "var s: String;\ns := 'abc';\ns[2] := 'X';\nresult := s + s[1] + IntToStr(Length(s));", Variant("aXca3")},
    {"Ord, Chr, Inc, Dec, SetLength on strings",
     "var i: Integer; s: String;\ni := 5;\nInc(i);\nInc(i, 10);\nDec(i, 2);\ns := 'ab';\nSetLength(s, 1);\n"
     "result := [i, Ord('A'), Chr(66), Ord(True), s, High('xyz'), Low('xyz')];", Arr({14, 65, "B", 1, "a", 3, 1})},
    {"declared simple types convert on assignment",
     "var i: Integer; s: String; d: Double; b: Boolean; r: Integer;\ni := '42';\ns := 7;\nd := 3;\nb := 1;\nr := 2.5;\n"
     "result := [i, s, d, b, r];", Arr({42, "7", 3.0, true, 2})},
    {"untyped variables take values as they come", "var v;\nv := 2.5;\nresult := v;", Variant(2.5)},
    {"string append keeps other values apart", "var a, b: String;\na := 'x';\nb := a;\na := a + 'y';\nresult := a + b;", Variant("xyx")},
    {"sets passed as arrays of ordinals", "result := SetMask([itBase, itExif]);", Variant(3)},
    {"typed constants", "const N: Double = 2;\nresult := N;", Variant(2.0)},

    // ---- objects and classes ----
    {"class-reference call with a virtual constructor",
     "var C, o;\nC := TStubSpecial;\no := C.Create('n');\nresult := o.ClassName + ':' + o.Name;\no.Free;", Variant("TStubSpecial:n")},
    {"members, indexed and default properties",
     "var L;\nL := TestList;\nL.Cells[1, 2] := 'x';\nresult := IntToStr(L.Count) + L.Items[1].Name + L[0].Name + L.Cells[1, 2];",
     Variant("2secondfirstx")},
    {"published properties without registration", "var o;\no := TStubItem.Create('p');\no.FileName := 'f.jpg';\nresult := o.FileName;\no.Free;",
     Variant("f.jpg")},
    {"method without parentheses", "var o;\no := TStubItem.Create('m');\nresult := o.ClassName;\no.Free;", Variant("TStubItem")},
    {"exception class name and message property",
     "var E;\nE := Exception.Create('m');\nE.Message := E.Message + '2';\nresult := E.ClassName + ' ' + E.Message;\nE.Free;",
     Variant("Exception m2")},

    // ---- as Free Pascal answers them in Delphi mode ----
    {"value typecasts", "var i;\ni := 300;\nresult := [Integer('A'), Char(66), Boolean(1), Integer(True), Byte(i)];",
     Arr({65, "B", true, 1, 44})},
    {"class typecast", "var o;\no := TStubSpecial.Create('n');\nresult := TStubItem(o).Name + TStubItem(o).ClassName;\no.Free;",
     Variant("nTStubSpecial")},
    {"for over characters", "var c; s: String;\nfor c := 'a' to 'e' do s := s + c;\nfor c := 'c' downto 'a' do s := s + c;\nresult := s;",
     Variant("abcdecba")},
    {"for over Booleans",
     "var b; s: String;\nfor b := False to True do\n  if b then s := s + 'T' else s := s + 'F';\n"
     "for b := True downto False do\n  if b then s := s + 't' else s := s + 'f';\nresult := s;",
     Variant("FTtf")},
    {"forward declaration",
     "procedure PB(n: Integer); forward;\nprocedure PA(n: Integer);\nbegin\n  if n > 0 then PB(n - 1) else result := 'done';\nend;\n"
     "procedure PB(n: Integer);\nbegin\n  PA(n);\nend;\nPA(3);",
     Variant("done")},
    {"forward declaration, body without the parameters",
     "function F(a, b: Integer): Integer; forward;\nfunction G: Integer;\nbegin\n  result := F(2, 3);\nend;\n"
     "function F;\nbegin\n  result := a * 10 + b;\nend;\nresult := G;",
     Variant(23)},
    {"Succ, Pred, MaxInt and the bounds of types",
     "result := [Succ(5), Pred('b'), Succ(False), MaxInt, High(Integer), Low(Integer), High(Byte), Low(Word), High(Word), High(Boolean)];",
     Arr({6, "a", true, 2147483647, 2147483647, -2147483647 - 1, 255, 0, 65535, true})},
    {"SetLength of two dimensions",
     "var d: array of array of Integer;\nSetLength(d, 3, 4);\nd[2][3] := 5;\nresult := [Length(d), Length(d[2]), d[2][3], Length(d[0])];",
     Arr({3, 4, 5, 4})},
    {"Boolean ordering", "var f, t;\nf := False;\nt := True;\nresult := [f < t, t > f, f >= t, t <= f, False < True];",
     Arr({true, true, false, false, true})},
    {"Int64 arithmetic wraps", "var x: Int64;\nx := 9223372036854775807;\nx := x + 1;\nresult := x;",
     Variant(static_cast<long long>(INT64_MIN))},
    // 2^64 + 7 wraps to 7 (a value that fits an Integer comes back as one).
    {"Int64 product wraps", "var x: Int64;\nx := 4294967296;\nresult := x * x + 7;", Variant(7)},
    {"Succ of True", "result := Succ(True);", Variant(), "Range check error", 1, 11},
    // A variable updated from itself (s := s op x, s := (s op x) op k): past the Integer range, on
    // negative values, with a value of another type in the variable, and with errors inside.
    {"Integer variable updated past its range wraps",
     "var s, k: Integer;\ns := 2147483647;\nk := 1;\ns := s + k;\nresult := s;", Variant(-2147483647 - 1)},
    {"Int64 variable updated past the Integer range",
     "var s: Int64; k: Integer;\ns := 2147483647;\nk := 1;\ns := s + k;\nresult := s;", Variant(2147483648LL)},
    // 3000000001 - 2 * 1000000007 (a value that fits an Integer comes back as one)
    {"Int64 variable beyond the Integer range updated",
     "var s: Int64; k: Integer;\ns := 3000000000;\nk := 1;\ns := (s + k) mod 1000000007;\nresult := s;",
     Variant(999999987)},
    // 10^10 mod 7: the product is taken whole before the remainder
    {"product past the Integer range before mod",
     "var s, k: Integer;\ns := 100000;\nk := 100000;\ns := (s * k) mod 7;\nresult := s;", Variant(4)},
    // -13 mod 5 and -7 div 2: the remainder takes the dividend's sign, the quotient truncates
    {"updates of negative values",
     "var s, t, k: Integer;\ns := -10;\nt := -10;\nk := 3;\ns := (s - k) mod 5;\nt := (t + k) div 2;\nresult := s * 10 + t;",
     Variant(-33)},
    // ((s * 3 + 8 - 2) div 2) mod 11 of 7 and -7 (27 div 2 = 13, -15 div 2 = -7), on a global and on a
    // routine's parameter
    {"update through five operators",
     "var a, b, k: Integer;\nfunction G(s: Integer): Integer;\nvar k: Integer;\nbegin\n  k := 8;\n  s := (s * 3 + k - 2) div 2 mod 11;\n"
     "  result := s;\nend;\nbegin\n  k := 8;\n  a := 7;\n  a := (a * 3 + k - 2) div 2 mod 11;\n  b := -7;\n"
     "  b := (b * 3 + k - 2) div 2 mod 11;\n  result := [a, b, G(7), G(-7)];\nend.",
     Arr({2, -7, 2, -7})},
    // 10^15 mod 7: past the Integer range after the first product, whole to the end
    {"update past the Integer range in the middle",
     "var s, k: Integer;\ns := 100000;\nk := 100000;\ns := s * k * k mod 7;\nresult := s;", Variant(6)},
    {"update of a variable holding a float", "var s, k;\ns := 1.5;\nk := 2;\ns := (s + k) * 2;\nresult := s;", Variant(7.0)},
    {"update with a text operand", "var s, k;\ns := 4;\nk := 'x';\ns := (s + k) mod 3;", Variant(),
     "Could not convert variant of type (UnicodeString) into type (Double)", 4, 9},
    {"exception inside an update leaves the variable",
     "var s: Integer;\nfunction F: Integer;\nbegin\n  raise Exception.Create('no');\nend;\nbegin\n  s := 5;\n  try\n"
     "    s := (s + F) mod 7;\n  except\n    s := s * 10;\n  end;\n  result := s;\nend.",
     Variant(50)},
    // Ord of a text variable's characters, read in place.
    {"Ord of the characters of a text", "var s: String; i, n: Integer;\ns := 'Hi!';\nn := 0;\nfor i := 1 to Length(s) do n := n * 1000 + Ord(s[i]);\nresult := n;",
     Variant(72105033)},
    {"Ord of a character past the text's end", "var s: String;\ns := 'ab';\nresult := Ord(s[3]);", Variant(), "String index out of bounds (3)", 3, 16},
    // Operands run left to right: the text is read before its index runs, also when the index empties it.
    {"Ord of a character whose index changes the text",
     "var s: String;\nfunction F: Integer;\nbegin\n  s := '';\n  result := 1;\nend;\nbegin\n  s := 'abc';\n"
     "  result := IntToStr(Ord(s[F]));\n  s := 'xyz';\n  result := result + s[F];\nend.",
     Variant("97x")},
    {"Ord of an element of an array in a Variant", "var v;\nv := [5, 6];\nresult := Ord(v[1]);", Variant(6)},
    {"update divided by zero", "var s, k: Integer;\ns := 4;\nk := 1;\ns := (s + k) div 0;", Variant(), "Division by zero", 4, 14},
    // static arrays keep their bounds; a typed array out of range is a range check error ({$R+})
    {"static array with a lower bound",
     "var s: array[1..5] of Integer; i: Integer;\nfor i := Low(s) to High(s) do s[i] := i * i;\n"
     "result := [Low(s), High(s), Length(s), s[1], s[5]];", Arr({1, 5, 5, 1, 25})},
    {"static array of two dimensions with negative bounds",
     "var m: array[-1..1, 2..3] of Integer;\nm[-1, 3] := 4;\nm[1][2] := 8;\n"
     "result := [Low(m), High(m), Low(m[0]), High(m[0]), Length(m), m[-1][3] + m[1, 2]];", Arr({-1, 1, 2, 3, 3, 12})},
    {"static array indexed by characters",
     "var ch: array['a'..'e'] of Integer;\nch['c'] := 7;\nresult := [Low(ch), High(ch), Length(ch), ch['c']];",
     Arr({"a", "e", 5, 7})},
    {"static arrays are values", "var s1, s2: array[1..2] of Integer;\ns1[1] := 1;\ns2 := s1;\ns2[1] := 9;\nresult := [s1[1], s2[1]];",
     Arr({1, 9})},
    {"typed array constants, static and dynamic, of one and two dimensions",
     "const Days: array[1..3] of String = ('Mon', 'Tue', 'Wed');\n"
     "  Grid: array[0..1, 0..2] of Integer = ((1, 2, 3), (4, 5, 6));\n"
     "  Steps: array of Double = (0.5, 2);\n"
     "function Last: String;\nconst Names: array['a'..'b'] of String = ('x', 'y');\nbegin result := Days[3] + Names['b']; end;\n"
     "begin result := [Days[1], Low(Days), Grid[1, 2] + Grid[0][0], Length(Steps), Steps[1], Last]; end.",
     Arr({"Mon", 1, 7, 2, 2.0, "Wedy"})},
    {"a typed array constant with too few elements",
     "const A: array[1..3] of Integer = (1, 2);\nresult := A[1];", Variant(), "Number of elements differs from declaration", 1, 35},
    {"type sections name array, set, enumeration and simple types",
     "type TRow = array[1..3] of Integer; TColor = (red, green, blue); TColors = set of TColor; TName = String;\n"
     "  TByColor = array[TColor] of String;\n"
     "var r: TRow; cs: TColors; n: TName; b: TByColor;\n"
     "begin r[3] := 7; cs := [green]; n := 'x'; b[blue] := 'b';\n"
     "result := [Length(r), r[3], blue in cs, green in cs, n, Length(b), b[2]]; end.",
     Arr({3, 7, false, true, "x", 3, "b"})},
    {"records of a type section: fields by name, copied on assignment, nested, in arrays, as var parameters",
     "type TPt = record X, Y: Integer; Name: String; end;\n  TLine = packed record A, B: TPt end;\n"
     "procedure Shift(var p: TPt; d: Integer); begin p.X := p.X + d; end;\n"
     "var p, q: TPt; l: TLine; pts: array of TPt;\n"
     "begin p.X := 1; p.Name := 'p'; q := p; q.X := 5; Shift(p, 10); l.B.Y := 7; SetLength(pts, 2); pts[1].Name := 'second';\n"
     "result := [p.X, q.X, p.Y, q.Name, l.B.Y, l.A.X, pts[1].Name, pts[0].X]; end.",
     Arr({11, 5, 0, "p", 7, 0, "second", 0})},
    {"a field the record does not have", "type TPt = record X: Integer; end;\nvar p: TPt;\nbegin p.Z := 1; end.", Variant(),
     "Undeclared identifier: 'Z'", 3, 9},
    {"procedural types: @Routine stored, passed and called",
     "type TIntFn = function(x: Integer): Integer; TMark = procedure(var s: String) of object;\n"
     "function Twice(x: Integer): Integer; begin result := 2 * x; end;\n"
     "function Square(x: Integer): Integer; begin result := x * x; end;\n"
     "procedure Mark(var s: String); begin s := s + '!'; end;\n"
     "function Apply(f: TIntFn; v: Integer): Integer; begin result := f(v); end;\n"
     "var f: TIntFn; p: TMark; s: String;\n"
     "begin f := @Twice; s := 'a'; p := @Mark; p(s); p(s); result := [f(5), Apply(@Square, 4), s]; end.",
     Arr({10, 16, "a!!"})},
    {"a procedural variable alone is a call",
     "type TP = procedure;\nvar n: Integer; p: TP;\nprocedure Bump; begin n := n + 1; end;\nbegin p := @Bump; p; p; result := n; end.",
     Variant(2)},
    {"calling a procedural variable that holds nothing", "type TP = procedure;\nvar p: TP;\nbegin p; end.", Variant(),
     "The procedural variable holds no routine", 3, 7},
    {"static array index past the high bound", "var s: array[1..5] of Integer; i: Integer;\ni := 6;\ns[i] := 1;", Variant(),
     "Range check error", 3, 2},
    {"static array index below the low bound", "var s: array[1..5] of Integer;\nresult := s[0];", Variant(),
     "Range check error", 2, 12},
    {"dynamic arrays share on assignment",
     "var a, b: array of Integer;\nSetLength(a, 3);\nb := a;\nb[0] := 5;\nresult := [a[0], a[2], Length(b)];",
     Arr({5, 0, 3})},
    {"SetLength makes a shared dynamic array unique",
     "var a, b: array of Integer;\nSetLength(a, 3);\nb := a;\nSetLength(b, 3);\nb[1] := 7;\nresult := a[1];", Variant(0)},
    {"nested dynamic arrays share their rows",
     "var d, e: array of array of Integer; b: array of Integer;\nSetLength(d, 2, 2);\ne := d;\ne[1][1] := 4;\nb := d[1];\n"
     "b[0] := 3;\nresult := [d[1][1], d[1][0]];", Arr({4, 3})},
    {"+ joins dynamic arrays", "var a, b: array of Integer;\na := [3, 1];\nb := a + [5, 1];\na := a + a;\nresult := [b, Length(a)];",
     Arr({Arr({3, 1, 5, 1}), 4})},
    {"nil empties a dynamic array", "var b: array of Integer;\nSetLength(b, 2);\nb := nil;\nresult := Length(b);", Variant(0)},
    {"dynamic array of static rows",
     "var r: array of array[1..2] of Integer;\nSetLength(r, 2);\nr[1][2] := 5;\nresult := [Length(r), Low(r[0]), r[1][2], r[0][1]];",
     Arr({2, 1, 5, 0})},
    {"a dynamic array stored into a Variant is a value",
     "var a: array of Integer; v: Variant;\na := [1, 2];\nv := a;\na[0] := 9;\nresult := v[0];", Variant(1)},
    {"an array constant stored into a dynamic array stays as written",
     "var a: array of Integer; k: Integer; s: String;\nfor k := 1 to 2 do\nbegin\n  a := [1, 2];\n  a[0] := a[0] + 10;\n"
     "  s := s + IntToStr(a[0]) + ' ';\nend;\nresult := s;", Variant("11 11 ")},
    {"open array parameters: a value copies, var writes through",
     "procedure P(x: array of Integer);\nbegin\n  x[0] := 99;\nend;\nprocedure Q(var x: array of Integer);\nbegin\n"
     "  x[0] := 42;\nend;\nvar a: array of Integer;\nbegin\n  a := [11, 2];\n  P(a);\n  result := IntToStr(a[0]);\n  Q(a);\n"
     "  result := result + ' ' + IntToStr(a[0]);\nend.", Variant("11 42")},
    // sets
    {"set of Char with its operators",
     "var cs, ds: set of Char;\ncs := ['a'..'c', 'x'];\nds := ['b', 'x', 'z'];\n"
     "result := ['b' in cs, 'z' in cs, cs + ds, cs * ds, cs - ds, cs = ds, cs <> ds, ['a', 'b'] <= cs, cs >= ['a', 'z'], "
     "cs = ['x', 'c', 'b', 'a']];",
     Arr({true, false, Arr({"a", "b", "c", "x", "z"}), Arr({"b", "x"}), Arr({"a", "c"}), false, true, true, false, true})},
    {"Include and Exclude",
     "var cs: set of Char; bs: set of 0..31; x: Byte;\ncs := ['a'..'c'];\nInclude(cs, 'q');\nExclude(cs, 'a');\n"
     "bs := [1, 3..5];\nInclude(bs, 31);\nInclude(bs, 3);\nExclude(bs, 7);\nx := 4;\n"
     "result := ['q' in cs, 'a' in cs, x in bs, 31 in bs, 2 in bs, bs];",
     Arr({true, false, true, true, false, Arr({1, 3, 4, 5, 31})})},
    {"set of an enumeration",
     "var es: set of (red, green, blue);\nes := [red, blue];\nInclude(es, green);\nExclude(es, red);\n"
     "result := [red in es, green in es, blue in es, Ord(blue)];", Arr({false, true, true, 2})},
    {"empty sets", "var bs: set of Byte;\nresult := [[] = bs, [] <= [1], bs = [], [1, 2] = [2, 1], [1] >= []];\nbs := [];",
     Arr({true, true, true, true, true})},
    {"Include and Exclude check the element against the set's range",
     "var bs: set of 0..31; i: Integer; r: String;\nfunction Attempt(inc: Boolean): String;\nbegin\n  try\n"
     "    if inc then Include(bs, i) else Exclude(bs, i);\n    result := 'ok ';\n  except\n"
     "    on E: Exception do result := E.ClassName + ' ';\n  end;\nend;\n"
     "i := -1; r := Attempt(True);\ni := 40; r := r + Attempt(False);\ni := 31; r := r + Attempt(True);\nresult := [r, 31 in bs, bs];",
     Arr({"ERangeError ERangeError ok ", true, Arr({31})})},
    {"Include past a set's range", "var bs: set of 0..31; i: Integer;\ni := 40;\nInclude(bs, i);", Variant(),
     "Range check error", 3, 1},
    // An element of no enumeration value is refused too (the compiled language stores it unchecked).
    {"Include past an enumeration", "var es: set of (red, green, blue); i: Integer;\ni := 5;\nInclude(es, i);", Variant(),
     "Range check error", 3, 1},
    // array of const
    {"array of const: VType of each kind of value",
     "var s: String; ch: Char; d: Double; i64: Int64; b: Boolean; o: TStubItem; i: Integer; by: Byte;\n"
     "function Kinds(const a: array of const): String;\nvar k: Integer;\nbegin\n  result := IntToStr(Length(a)) + ':';\n"
     "  for k := 0 to High(a) do\n    result := result + IntToStr(a[k].VType) + ' ';\nend;\n"
     "s := 'abc'; ch := 'z'; d := 2.5; i64 := 10000000000; b := True; o := TStubItem.Create('x'); i := 7; by := 200;\n"
     "result := Kinds([]) + '|' + Kinds([1, 'a', 'ab', 2.5, True, nil, s, ch, d, i64, b, o, i, by]) + '|' + Kinds([TStubItem])\n"
     "  + '|' + IntToStr(vtInteger) + IntToStr(vtBoolean) + IntToStr(vtChar) + IntToStr(vtExtended) + IntToStr(vtPointer)\n"
     "  + IntToStr(vtObject) + IntToStr(vtClass) + ' ' + IntToStr(vtAnsiString) + ' ' + IntToStr(vtInt64) + ' ' + IntToStr(vtUnicodeString);\n"
     "o.Free;",
     Variant("0:|14:0 2 11 3 1 5 11 2 3 16 1 7 0 0 |1:8 |0123578 11 16 18")},
    {"array of const: an unknown field", "procedure P(const a: array of const);\nbegin\n  a[0].VNothing;\nend;",
     Variant(), "Undeclared identifier: 'VNothing'", 3, 8},
    // for x in
    {"for in over a dynamic array, a string and a set of Char",
     "var a: array of Integer; x: Integer; c: Char; cs: set of Char; r: String;\na := [3, 1, 2];\n"
     "for x in a do r := r + IntToStr(x) + ',';\nfor c in 'abc' do r := r + c + '.';\ncs := ['z', 'a', 'm'];\n"
     "for c in cs do r := r + c;\nresult := r;",
     Variant("3,1,2,a.b.c.amz")},
    {"for in over sets of numbers and of an enumeration, a static array and a set constructor",
     "var bs: set of 0..31; es: set of (red, green, blue); x: Integer; sa: array[1..3] of String; s, r: String;\n"
     "bs := [5, 1, 31];\nfor x in bs do r := r + IntToStr(x) + ' ';\nes := [blue, red];\nfor x in es do r := r + IntToStr(x);\n"
     "sa[1] := 'p'; sa[2] := 'q'; sa[3] := 'r';\nfor s in sa do r := r + s;\nfor x in [7, 2, 9] do r := r + IntToStr(x);\n"
     "result := r;",
     Variant("1 5 31 02pqr279")},
    {"for in with break, continue, elements written and a string replaced in the body",
     "var a, row: array of Integer; m: array of array of Integer; x: Integer; c: Char; s, r: String;\na := [3, 1, 2];\n"
     "for x in a do\nbegin\n  if x = 3 then a[2] := 9;\n  r := r + IntToStr(x) + ' ';\nend;\n"
     "for x in a do\nbegin\n  if x = 3 then continue;\n  if x = 9 then break;\n  r := r + IntToStr(x);\nend;\n"
     "s := 'xyz';\nfor c in s do\nbegin\n  if c = 'y' then s := 'AB';\n  r := r + c;\nend;\n"
     "m := [[1, 2], [3]];\nfor row in m do r := r + IntToStr(Length(row));\nSetLength(a, 0);\nfor x in a do r := r + 'x';\n"
     "result := r;",
     Variant("3 1 9 1xyz21")},
    {"for in over a number", "var x;\nfor x in 5 do ;", Variant(), "Cannot find an enumerator for the type \"Integer\"", 2, 1},
    {"set type of elements past 255", "var s: set of 0..256;", Variant(), "Illegal type declaration of set elements", 1, 15},
    {"static array bounds as far apart as Int64 goes", "var s: array[-9223372036854775807..9223372036854775807] of Integer;",
     Variant(), "Array bounds out of range", 1, 57},
    {"index far below a static array's bounds",
     "var s: array[5..6] of Integer; i: Int64;\ni := -9223372036854775807;\nresult := s[i - 1];", Variant(), "Range check error", 3, 12},
    {"a declared value that does not convert to its type", "var x: Integer = ['a'];", Variant(),
     "Could not convert variant of type (Array Variant) into type (Int64)", 1, 23},
    {"static array bounds reversed", "var s: array[5..1] of Integer;", Variant(), "High range limit < low range limit", 1, 14},

    {"forward declaration not solved", "procedure P; forward;\nresult := 1;", Variant(), "Forward declaration not solved: 'P'", 1, 11},
    {"break outside a loop", "begin\n  break;\nend.", Variant(), "BREAK not allowed", 2, 3},
    {"continue outside a loop in a routine", "procedure P;\nbegin\n  continue;\nend;", Variant(), "CONTINUE not allowed", 3, 3},
    {"break in a loop of a routine",
     "function F: Integer;\nbegin\n  while True do\n  begin\n    result := 4;\n    break;\n  end;\nend;\nresult := F;", Variant(4)},

    // ---- compile errors ----
    {"missing expression", "var x;\nx := ;", Variant(), "Expression expected but ';' found", 2, 6},
    {"undeclared identifier", "result := foo + 1;", Variant(), "Undeclared identifier: 'foo'", 1, 11},
    {"undeclared assignment target", "foo := 1;", Variant(), "Undeclared identifier: 'foo'", 1, 1},
    {"missing end", "begin\n  result := 1;\n", Variant(), "'end' expected but end of file found", 3, 1},
    {"unterminated string", "result := 'abc;", Variant(), "Unterminated string", 1, 11},
    {"unterminated comment", "result := 1; { no end", Variant(), "Unterminated comment", 1, 14},
    {"wrong argument count", "result := IntToStr(1, 2);", Variant(), "Wrong number of arguments for 'IntToStr'", 1, 11},
    {"var parameter needs a variable",
     "procedure P(var x);\nbegin\nend;\nP(1 + 2);", Variant(), "Variable required for argument 1 of 'P'", 4, 5},
    {"unknown library", "uses Nowhere;\nresult := 1;", Variant(), "Library or script file not found: 'Nowhere'", 1, 6},
    {"unknown exception class", "try\nexcept\n  on E: ENothing do ;\nend;", Variant(), "Undeclared identifier: 'ENothing'", 3, 9},
    {"redeclared identifier", "var a;\nvar a;", Variant(), "Identifier redeclared: 'a'", 2, 5},
    {"for needs a simple variable", "var a;\nfor a[0] := 1 to 2 do ;", Variant(), "For loop control variable must be a simple variable", 2, 5},
    {"unknown type", "var a: TNothing;", Variant(), "Undeclared identifier: 'TNothing'", 1, 8},

    // ---- run-time errors ----
    {"division by zero", "var a;\na := 0;\nresult := 10 div a;", Variant(), "Division by zero", 3, 14},
    {"uncaught raise", "var x;\nx := 1;\nraise Exception.Create('stop');", Variant(), "stop", 3, 1},
    {"array index out of bounds", "var a;\na := [1];\nresult := a[3];", Variant(), "Array index out of bounds (3)", 3, 12},
    {"native error position", "var s;\ns := 'x';\nresult := StrToInt(s);", Variant(), "'x' is not a valid integer value", 3, 11},
    {"member of a nil object", "var o;\no := nil;\nresult := o.Name;", Variant(), "Cannot access 'Name' of a nil object", 3, 13},
    {"unknown member", "var o;\no := TStubItem.Create('x');\nresult := o.Nothing;", Variant(), "Undeclared identifier: 'Nothing'", 3, 13},
    {"freed object used again", "var o;\no := Exception.Create('x');\no.Free;\nresult := o.Message;", Variant(),
     "The object was freed", 4, 13},
    {"host objects are not the script's to free", "TestList.Free;", Variant(), "Only objects the script created can be freed", 1, 10},
    {"created object freed twice", "var o;\no := TStubItem.Create('x');\no.Free;\no.Free;", Variant(),
     "The object was freed", 4, 3},
    {"read-only property", "TestList.Count := 3;", Variant(), "Property 'Count' is read-only", 1, 10},
    {"text in arithmetic", "result := 'a' + 1;", Variant(), "Could not convert variant of type (UnicodeString) into type (Double)", 1, 15},
    {"stack overflow", "procedure P;\nbegin\n  P;\nend;\nP;", Variant(), "Stack overflow", 3, 3},
};

// Carries the row into the test and has no set-up of its own. GoogleTest creates a new fixture
// object for each parameter, and the test body makes its engine and objects as locals. Anything
// added here as a static member would be shared by the rows and end their independence.
class ScriptCorpus : public ::testing::TestWithParam<TCorpusCase> {};

// Runs once per row. The order inside is fixed by what the script needs: library, stub list, named
// object, source text, and then Execute. After that the body splits into a value branch, which
// returns early, and an error branch, which takes up the rest.
TEST_P(ScriptCorpus, RunsToItsResultOrError)
{
    // A reference to the parameter that GoogleTest keeps for the run, so the row and its Variant
    // are not copied. The row stays constant, and a test must not depend on changing it.
    const TCorpusCase& c = GetParam();
    // A new engine for each script, so globals, types and routines declared by one row cannot be
    // seen by the next. Many rows declare the same names, such as P, F or TPt, and would clash in
    // a shared engine. As the first of these locals it is destroyed last, after the host and the
    // stub objects.
    TatPascalScripter scripter;
    // Passed to the library set-up below and kept as a local of the test, so it is still alive
    // while the script runs and is not shared with another row.
    TTestHost host;
    // Must come before Execute. The body itself registers a single name, TestList, so further
    // names that the rows use beyond the language, such as the unit TestLib, the class TStubItem
    // or the function SetMask, have to be known by the time the script is compiled.
    InstallTestLibrary(scripter, host);
    // The list that the scripts reach as TestList. It is a local object owned by the test, not
    // created by a script, and one row relies on that: TestList.Free must end with the message
    // that only objects the script created can be freed.
    TStubList list;
    // Also owned by the test and kept on the stack. The list below receives their addresses, so
    // they have to stay in place until the script has finished, which holds because they live to
    // the end of the body.
    TStubItem first, second;
    // Two different names let a script prove which element it got. The row on indexed and default
    // properties reads L.Items[1].Name and then L[0].Name and expects "second" followed by
    // "first"; equal names would hide a wrong index.
    first.FName = QStringLiteral("first");
    // Together with the other name this is part of the expected text "2secondfirstx", so changing
    // either of them means changing that row too.
    second.FName = QStringLiteral("second");
    // The order decides the index: first is element 0 and second is element 1. The number of
    // entries counts as well, since the same row expects L.Count to give 2, the leading digit of
    // its result.
    list.Items = {&first, &second};
    // Makes the list known to the script under a fixed name that several rows spell out, so
    // renaming it here would turn them into undeclared identifiers. The address of the local is
    // passed, so what a script writes, for example to Cells, goes to this test's own list and is
    // gone with it.
    scripter.AddObject(QStringLiteral("TestList"), &list);
    // Sits outside both try blocks, so a script error raised here would not be matched against the
    // row. The rows with compile errors, such as a missing end, therefore rely on those errors
    // coming out of Execute. The text is read as UTF-8, so a character outside ASCII in a script
    // would take several bytes in the literal but become one character in the source.
    scripter.SetSourceText(QString::fromUtf8(c.Source));
    // The row alone decides which outcome is right. A script that should succeed but raises, and
    // one that should raise but succeeds, both fail the test.
    if (!c.Error) {
        // Declared outside the try so that it can be compared after it, but inside this branch, so
        // it is destroyed before the list, the host and the engine that may stand behind its
        // value.
        Variant result;
        // The catch below turns a script error into a message with its position. An exception of
        // another type is not handled here and goes up to GoogleTest, which by default reports it
        // as a failure of this row without a line or column of the script.
        try {
            // Compiles and runs the script and hands back what its main block left in result.
            // Because both stages happen under this call, the handler covers syntax errors and
            // run-time errors alike.
            result = scripter.Execute();
        } catch (const EScriptError& e) {
            // FAIL also returns from the test body, so the comparison below is not made with a
            // result that was never assigned. That would add a second, misleading failure to the
            // real one. The position is that in the row's script, counted like the Line and Col of
            // the table.
            FAIL() << e.what() << " at " << e.Line << ":" << e.Col;
        }
        // The message built by Same is printed with the failure, types included. For example, a
        // script that gives an integer where the row says Variant(7.0) fails, and the output names
        // both types.
        EXPECT_TRUE(Same(c.Expected, result));
        // Needed to keep a successful row out of the error branch, which would execute the script
        // a second time and then report that no error came.
        return;
    }
    // From here on an error is the wanted outcome. Just EScriptError is caught, so a plain C++
    // exception escaping from a library function does not count as the expected error, even if its
    // text were the same. The row with StrToInt('x') thus also proves that native errors arrive
    // wrapped with a script position.
    try {
        // The returned value is dropped on purpose: when this call comes back at all the row has
        // already failed, whatever the value is.
        scripter.Execute();
        // Reached when the script ran to its end. FAIL records the failure and returns rather than
        // throwing, so the handler below does not take it for the script's own error. Without this
        // line a script that wrongly succeeds would pass unnoticed.
        FAIL() << "no error";
    } catch (const EScriptError& e) {
        // The whole text must match, including quotes and the names inside it, so rewording an
        // engine message means updating the rows that quote it. These three checks are EXPECT and
        // not ASSERT: a wrong message still lets the line and the column be reported in the same
        // run.
        EXPECT_EQ(QString::fromUtf8(c.Error), e.Message());
        EXPECT_EQ(c.Line, e.Line);
        // The column pins down which token is blamed. In "result := 10 div a;" the division by
        // zero is expected at column 14, the operator div and not the operand; in "result :=
        // a[3];" the bad index is expected at column 12, the opening bracket. A change in which
        // token the compiler records for an operation shows up here even when the message is
        // unchanged.
        EXPECT_EQ(c.Col, e.Col);
    }
}

// Called by GoogleTest while it registers the tests, once for each row, to replace the default
// numeric suffix with a readable one. GoogleTest accepts letters, digits and underscores in such
// names and stops the program when two parameters of a suite get the same one.
std::string CaseName(const ::testing::TestParamInfo<TCorpusCase>& info)
{
    // Starts empty and grows by one character per byte of the description, so the name is as long
    // as the text it comes from.
    std::string name;
    // Replaces whatever is not a letter or digit, so "bare statement (a %code block)" becomes
    // bare_statement__a__code_block_. Runs of underscores are kept, not merged. The mapping loses
    // information: "a-b" and "a b" would both give a_b and so collide. The cast to unsigned char
    // is required because isalnum has undefined behaviour for negative values, which a plain char
    // may hold for bytes above 127.
    for (const char* p = info.param.Name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Takes the length from the array itself, so an added row is picked up without a count to
// maintain. The rows are copied, but Name, Source and Error are pointers to string literals, which
// live as long as the program, so the copies stay valid. The full name of a case is the prefix,
// the suite, the test and the row name, as in
// Pascal/ScriptCorpus.RunsToItsResultOrError/recursion, which can be given to the test filter to
// run one script alone.
INSTANTIATE_TEST_SUITE_P(Pascal, ScriptCorpus, ::testing::ValuesIn(Corpus), CaseName);

}  // namespace
}  // namespace brs::script::test
