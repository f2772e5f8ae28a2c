// Classes declared in scripts: Pascal `class` declarations against their Basic `Class` twins (the same
// objects underneath, so the same results), what only the Pascal side has (inheritance, virtual methods,
// inherited, constructors with arguments, destructors, indexed properties, is and as), its declaration
// errors, and when Basic objects end (Class_Terminate once per object, when the run lets the object go);
// Pascal classes derived from classes of the program.
#include "TestHost.h"

#include "foundation/objects/Classes.h"
#include "scripting/engine/ScriptRuntime.h"
#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

namespace brs::script::test {
namespace {

// Turns a script error into "error line:col: message", so a table can expect a failure and a value
// through one string comparison. Both runners put this text where the result would stand, which
// makes the position part of what is tested: "error 8:13: ..." fails if the engine reports the
// right message one column off. Line and column count from 1 in the whole source text handed to
// the scripter, including any shared declarations put in front of a case.
QString Describe(const EScriptError& e) { return QStringLiteral("error %1:%2: %3").arg(e.Line).arg(e.Col).arg(e.Message()); }

// Runs the main block; then, when the script has one, the routine GetLog (what the objects wrote down
// as the run ended), after a '|'.
QString RunIn(TScriptLanguage language, const char* source, const QStringList& laterRuns = {})
{
    // Each call has a scripter of its own, so globals and class variables start afresh for every
    // script, while the runs inside one call share them. It lives until the function returns, when
    // the text is already built: an object that ended only with the scripter could no longer show
    // in the log part of the answer.
    TatPascalScripter s;
    InstallRuntimeLibraries(s);
    s.SetLanguage(language);
    s.SetSourceText(QString::fromUtf8(source));
    QString out;
    try {
        // A value of any type becomes text here, so a script may leave a number in Result and
        // still be compared with a string; the case with TCounter.Peak expects "10" from 5 + 5.
        out = s.Execute().ToString();
    } catch (const EScriptError& e) {
        // Compile errors and run-time errors both arrive here. The error text replaces the result,
        // and the function goes on, because a failed run may still have ended objects whose log is
        // of interest.
        out = Describe(e);
    }
    // Tells the two kinds of error apart. A script that did not compile has no routines to call,
    // so its error text is the whole answer. One that compiled and failed while running continues
    // below, as in "error 27:1: failed|-e", where the part after the bar comes from GetLog.
    if (!s.Compiled()) return out;
    try {
        // Each routine is a run of its own on the globals the main block left, which is what lets
        // a case drop a held object in one run and look at the log in a later one. The values
        // these routines return are discarded; RunDerived, in contrast, adds them to its answer.
        for (const QString& routine : laterRuns) s.ExecuteSubroutine(routine);
        // Without a GetLog in the script no bar is added, so plain cases expect the bare result.
        // GetLog comes after the later routines and reads what their ends wrote; anything written
        // as the GetLog run itself ends would come after its value was taken.
        if (s.RoutineExists(QStringLiteral("GetLog"))) out += QLatin1Char('|') + s.ExecuteSubroutine(QStringLiteral("GetLog")).ToString();
    } catch (const EScriptError& e) {
        // An error in a later routine skips the remaining ones and GetLog, since they share one
        // try block. The bar still separates it from the main block's result, so the text shows
        // which stage failed.
        out += QLatin1Char('|') + Describe(e);
    }
    return out;
}

// One behaviour written in both languages with a single expected text. The table fills the fields
// by position and all of them are plain strings, so swapping the Basic and the Pascal source
// compiles without complaint and shows up only as failing runs.
struct TTwin {
    const char* What;
    const char* Basic;
    const char* Pascal;
    // Compared with the whole answer of RunIn for either language, including the bar and log when
    // the script has a GetLog. Booleans must therefore read alike: Basic joins them as True and
    // False, and the Pascal sources pass True as the second argument of BoolToStr to get the same
    // words.
    const char* Expected;
};

// In the account pair, a gets 10 and then 40 through the setter, while -1 leaves the setter before
// it stores or notes anything. The balance stays 40 and the log reads "open +10 =40", with no
// "=-1". The stack pair depends on operands being evaluated from left to right: after three
// pushes, Size gives 3 before Pop gives c, then Pop gives b before Size gives 1, which makes
// "3cb1True".
const TTwin Twins[] = {
    {"fields, methods, a private helper, a property with a setter",
     "Class Account\n"
     "  Private FBalance\n"
     "  Public Log\n"
     "  Sub Class_Initialize\n    FBalance = 0\n    Log = \"open\"\n  End Sub\n"
     "  Sub Deposit(amount)\n    FBalance = FBalance + amount\n    Note \"+\" & amount\n  End Sub\n"
     "  Private Sub Note(text)\n    Log = Log & \" \" & text\n  End Sub\n"
     "  Function CanPay(amount)\n    CanPay = amount <= FBalance\n  End Function\n"
     "  Property Get Balance\n    Balance = FBalance\n  End Property\n"
     "  Property Let Balance(value)\n    If value < 0 Then Exit Property\n    FBalance = value\n    Me.Note \"=\" & value\n  End Property\n"
     "End Class\n"
     "Dim a, b\nSet a = New Account\nSet b = New Account\na.Deposit 10\nb.Deposit 5\na.Balance = 40\na.Balance = -1\n"
     "Result = a.Balance & \" \" & b.Balance & \" \" & a.CanPay(30) & \" \" & a.CanPay(50) & \" \" & a.Log & \" | \" & b.Log\n",
     "type\n"
     "  TAccount = class\n"
     "  private\n"
     "    FBalance: Integer;\n"
     "    procedure Note(text: String);\n"
     "    procedure SetBalance(value: Integer);\n"
     "  public\n"
     "    Log: String;\n"
     "    constructor Create;\n"
     "    procedure Deposit(amount: Integer);\n"
     "    function CanPay(amount: Integer): Boolean;\n"
     "    property Balance: Integer read FBalance write SetBalance;\n"
     "  end;\n"
     "constructor TAccount.Create;\nbegin\n  Log := 'open';\nend;\n"
     "procedure TAccount.Note(text: String);\nbegin\n  Log := Log + ' ' + text;\nend;\n"
     "procedure TAccount.SetBalance(value: Integer);\nbegin\n  if value < 0 then exit;\n  FBalance := value;\n"
     "  Self.Note('=' + IntToStr(value));\nend;\n"
     "procedure TAccount.Deposit(amount: Integer);\nbegin\n  FBalance := FBalance + amount;\n  Note('+' + IntToStr(amount));\nend;\n"
     "function TAccount.CanPay(amount: Integer): Boolean;\nbegin\n  Result := amount <= FBalance;\nend;\n"
     "var a, b: TAccount;\n"
     "begin\n"
     "  a := TAccount.Create;\n  b := TAccount.Create;\n  a.Deposit(10);\n  b.Deposit(5);\n  a.Balance := 40;\n  a.Balance := -1;\n"
     "  Result := IntToStr(a.Balance) + ' ' + IntToStr(b.Balance) + ' ' + BoolToStr(a.CanPay(30), True) + ' '\n"
     "    + BoolToStr(a.CanPay(50), True) + ' ' + a.Log + ' | ' + b.Log;\n"
     "end.",
     "40 5 True False open +10 =40 | open +5"},
    {"objects holding objects: a stack of nodes",
     "Class Node\n  Public Value, NextNode\nEnd Class\n"
     "Class Stack\n  Private Top, Count\n"
     "  Sub Class_Initialize\n    Count = 0\n    Set Top = Nothing\n  End Sub\n"
     "  Sub Push(v)\n    Dim n\n    Set n = New Node\n    n.Value = v\n    Set n.NextNode = Top\n    Set Top = n\n    Count = Count + 1\n  End Sub\n"
     "  Function Pop()\n    Pop = Top.Value\n    Set Top = Top.NextNode\n    Count = Count - 1\n  End Function\n"
     "  Property Get Size\n    Size = Count\n  End Property\n"
     "End Class\n"
     "Dim s, r\nSet s = New Stack\ns.Push \"a\"\ns.Push \"b\"\ns.Push \"c\"\nr = s.Size & s.Pop\nResult = r & s.Pop & s.Size & (s Is s)\n",
     "type\n"
     "  TNode = class\n    Value: Variant;\n    NextNode: TNode;\n  end;\n"
     "  TStack = class\n  private\n    FTop: TNode;\n    FCount: Integer;\n"
     "  public\n    procedure Push(v: Variant);\n    function Pop: Variant;\n    property Size: Integer read FCount;\n  end;\n"
     "procedure TStack.Push(v: Variant);\nvar n: TNode;\nbegin\n  n := TNode.Create;\n  n.Value := v;\n  n.NextNode := FTop;\n"
     "  FTop := n;\n  FCount := FCount + 1;\nend;\n"
     "function TStack.Pop: Variant;\nvar n: TNode;\nbegin\n  n := FTop;\n  Result := n.Value;\n  FTop := n.NextNode;\n  n.Free;\n"
     "  FCount := FCount - 1;\nend;\n"
     "var s: TStack; r: String;\n"
     "begin\n  s := TStack.Create;\n  s.Push('a'); s.Push('b'); s.Push('c');\n  r := IntToStr(s.Size) + s.Pop;\n"
     "  Result := r + s.Pop + IntToStr(s.Size) + BoolToStr(s = s, True);\nend.",
     "3cb1True"},
    {"by-reference parameters write back, by-value ones do not",
     "Class Swapper\n  Sub Swap(ByRef a, ByRef b)\n    Dim t\n    t = a: a = b: b = t\n  End Sub\n"
     "  Sub Twice(ByVal n)\n    n = n * 2\n  End Sub\nEnd Class\n"
     "Dim s, x, y, z\nSet s = New Swapper\nx = 1: y = 2: z = 5\ns.Swap x, y\ns.Twice z\nResult = x & y & z\n",
     "type\n  TSwapper = class\n    procedure Swap(var a, b: Integer);\n    procedure Twice(n: Integer);\n  end;\n"
     "procedure TSwapper.Swap(var a, b: Integer);\nvar t: Integer;\nbegin\n  t := a; a := b; b := t;\nend;\n"
     "procedure TSwapper.Twice(n: Integer);\nbegin\n  n := n * 2;\nend;\n"
     "var s: TSwapper; x, y, z: Integer;\n"
     "begin\n  s := TSwapper.Create;\n  x := 1; y := 2; z := 5;\n  s.Swap(x, y);\n  s.Twice(z);\n"
     "  Result := IntToStr(x) + IntToStr(y) + IntToStr(z);\nend.",
     "215"},
    {"an error raised in a method reaches the caller's handler with its class",
     "Class Checker\n  Sub Check(v)\n    If v < 0 Then Throw EConvertError.Create(\"negative \" & v)\n  End Sub\nEnd Class\n"
     "Dim c\nSet c = New Checker\nTry\n  c.Check 1\n  c.Check -2\n  Result = \"not raised\"\n"
     "Catch e As EConvertError\n  Result = \"caught \" & e.Message\nEnd Try\n",
     "type\n  TChecker = class\n    procedure Check(v: Integer);\n  end;\n"
     "procedure TChecker.Check(v: Integer);\nbegin\n  if v < 0 then raise EConvertError.Create('negative ' + IntToStr(v));\nend;\n"
     "var c: TChecker;\n"
     "begin\n  c := TChecker.Create;\n  try\n    c.Check(1);\n    c.Check(-2);\n    Result := 'not raised';\n"
     "  except\n    on e: EConvertError do Result := 'caught ' + e.Message;\n  end;\nend.",
     "caught negative -2"},
    {"an object ends once: Class_Terminate as the run lets it go, the destructor at Free",
     "Dim Log\nLog = \"\"\n"
     "Class Res\n  Public Name\n  Sub Class_Terminate\n    Log = Log & \"-\" & Name\n  End Sub\nEnd Class\n"
     "Function GetLog()\n  GetLog = Log\nEnd Function\n"
     "Sub Make(n)\n  Dim r\n  Set r = New Res\n  r.Name = n\n  Log = Log & \"+\" & n\nEnd Sub\n"
     "Make \"a\"\nMake \"b\"\nResult = Log\n",
     "var Log: String;\n"
     "type\n  TRes = class\n    Name: String;\n    destructor Destroy; override;\n  end;\n"
     "destructor TRes.Destroy;\nbegin\n  Log := Log + '-' + Name;\n  inherited;\nend;\n"
     "function GetLog: String;\nbegin\n  Result := Log;\nend;\n"
     "var a, b: TRes;\n"
     "begin\n  a := TRes.Create;\n  a.Name := 'a';\n  Log := Log + '+a';\n  b := TRes.Create;\n  b.Name := 'b';\n  Log := Log + '+b';\n"
     "  Result := Log;\n  a.Free;\n  b.Destroy;\nend.",
     "+a+b|+a+b-a-b"},
    {"the default member: what obj(i) in Basic and obj[i] in Pascal read",
     "Class Squares\n  Public Calls\n  Public Default Function Item(i)\n    Calls = Calls + 1\n    Item = i * i\n  End Function\nEnd Class\n"
     "Class Cubes\n  Public Default Property Get Value(i)\n    Value = i * i * i\n  End Property\nEnd Class\n"
     "Dim s, c\nSet s = New Squares\nSet c = New Cubes\n"
     "Result = s(3) & \" \" & s.Item(4) & \" \" & s(1) + s(2) & \" \" & s.Calls & \" \" & c(2) & \" \" & c(3)\n",
     "type\n  TSquares = class\n    Calls: Integer;\n    function Item(i: Integer): Integer;\n"
     "    property Items[i: Integer]: Integer read Item; default;\n  end;\n"
     "  TCubes = class\n    function GetValue(i: Integer): Integer;\n    property Value[i: Integer]: Integer read GetValue; default;\n  end;\n"
     "function TSquares.Item(i: Integer): Integer;\nbegin\n  Calls := Calls + 1;\n  Result := i * i;\nend;\n"
     "function TCubes.GetValue(i: Integer): Integer;\nbegin\n  Result := i * i * i;\nend;\n"
     "var s: TSquares; c: TCubes;\n"
     "begin\n  s := TSquares.Create;\n  c := TCubes.Create;\n"
     "  Result := IntToStr(s[3]) + ' ' + IntToStr(s.Item(4)) + ' ' + IntToStr(s[1] + s[2]) + ' ' + IntToStr(s.Calls) + ' '\n"
     "    + IntToStr(c[2]) + ' ' + IntToStr(c.Value[3]);\nend.",
     "9 16 5 4 8 27"},
};

// In the default-member pair s(3), Item(4), s(1) and s(2) make four calls before Calls is read, so
// the text is "9 16 5 4 8 27". Reading the counter earlier in the expression, or calling the
// getter twice for one index, would change the 4.
TEST(ScriptClasses, EachPascalClassGivesWhatItsBasicTwinGives)
{
    // The Res pair is where the languages reach one text by different ways. Basic logs "+a+b"
    // while Make runs and ends both objects as the run ends; Pascal ends them by Free and Destroy
    // after Result was taken. In both, Result holds "+a+b" and GetLog later returns "+a+b-a-b".
    for (const TTwin& t : Twins) {
        const QString basic = RunIn(slBasic, t.Basic);
        // Each language is held against the written text, not against the other, so a mistake the
        // two have in common still fails. These are expectations and not assertions, so the Pascal
        // twin and the remaining pairs run even after a mismatch, and What names the pair that
        // failed.
        EXPECT_EQ(QString::fromUtf8(t.Expected), basic) << t.What;
        EXPECT_EQ(QString::fromUtf8(t.Expected), RunIn(slPascal, t.Pascal)) << t.What;
    }
}

// One script and its expected text, used by the tests below for Pascal and for Basic. The language
// is not stored here: the loop that runs the table chooses it, so a table must not mix languages.
// The fields are filled by position and share a type, so their order matters.
struct TCase {
    const char* What;
    // Either a whole script or just its tail. Tables whose loop puts a shared block of
    // declarations in front hold only the variables and the main block, and could not compile
    // alone.
    const char* Source;
    const char* Expected;
};

// Shapes: a base class with a virtual method its descendants override, constructors with arguments
// calling their parent's, a method of the base class calling the override.
const char* const Shapes =
    "type\n"
    "  TShape = class\n    Name: String;\n    constructor Create(AName: String);\n    function Area: Double; virtual;\n"
    "    function Describe: String;\n  end;\n"
    "  TBox = class(TShape)\n    W, H: Double;\n    constructor Create(AW, AH: Double);\n    function Area: Double; override;\n  end;\n"
    "  TSquare = class(TBox)\n    constructor Create(ASide: Double);\n  end;\n"
    "  TTagged = class\n    function Tag(n: Integer): String; virtual;\n    procedure Note; virtual;\n    Log: String;\n  end;\n"
    "  TTaggedMore = class(TTagged)\n    function Tag(n: Integer): String; override;\n    procedure Note; override;\n  end;\n"
    "  TAbstract = class\n    function Value: Integer; virtual; abstract;\n    function Twice: Integer;\n  end;\n"
    "  TConcrete = class(TAbstract)\n    function Value: Integer; override;\n  end;\n"
    "  TList3 = class\n  private\n    FItems: array of String;\n    function GetItem(i: Integer): String;\n"
    "    procedure SetItem(i: Integer; const v: String);\n  public\n    constructor Create;\n"
    "    property Items[i: Integer]: String read GetItem write SetItem; default;\n  end;\n"
    "constructor TShape.Create(AName: String);\nbegin\n  Name := AName;\nend;\n"
    "function TShape.Area: Double;\nbegin\n  Result := 0;\nend;\n"
    "function TShape.Describe: String;\nbegin\n  Result := Name + '=' + FloatToStr(Area);\nend;\n"
    "constructor TBox.Create(AW, AH: Double);\nbegin\n  inherited Create('box');\n  W := AW;\n  H := AH;\nend;\n"
    "function TBox.Area: Double;\nbegin\n  Result := W * H;\nend;\n"
    "constructor TSquare.Create(ASide: Double);\nbegin\n  inherited Create(ASide, ASide);\n  Name := 'square';\nend;\n"
    "function TTagged.Tag(n: Integer): String;\nbegin\n  Result := 'A' + IntToStr(n);\nend;\n"
    "procedure TTagged.Note;\nbegin\n  Log := Log + 'a';\nend;\n"
    "function TTaggedMore.Tag(n: Integer): String;\nbegin\n  Result := 'B' + inherited Tag(n + 1);\nend;\n"
    "procedure TTaggedMore.Note;\nbegin\n  inherited;\n  Log := Log + 'b';\nend;\n"
    "function TAbstract.Twice: Integer;\nbegin\n  Result := 2 * Value;\nend;\n"
    "function TConcrete.Value: Integer;\nbegin\n  Result := 21;\nend;\n"
    "constructor TList3.Create;\nbegin\n  SetLength(FItems, 3);\nend;\n"
    "function TList3.GetItem(i: Integer): String;\nbegin\n  Result := FItems[i];\nend;\n"
    "procedure TList3.SetItem(i: Integer; const v: String);\nbegin\n  FItems[i] := UpperCase(v);\nend;\n";

// Describe is declared only in TShape but calls the virtual Area, so a TSquare made with 4 gives
// "square=16". Its constructor passes 4, 4 to TBox.Create, which passes 'box' to TShape.Create;
// the name 'square' is assigned after the inherited call, and would be overwritten by 'box' if it
// were assigned before.
TEST(ScriptClasses, PascalClassesInheritOverrideAndCallTheirParents)
{
    // For "BA2 ab", TTaggedMore.Tag(1) puts 'B' before the inherited Tag(2), which gives "A2", and
    // the bare inherited in Note adds 'a' before the override adds 'b'. For "X..Z", the setter
    // turns 'x' and 'z' into capitals and the element between them stays empty, so two dots meet.
    // TAbstract.Twice works on a TConcrete, 2 * 21 = 42, and fails on a plain TAbstract at the
    // place where Value is called.
    const TCase cases[] = {
        {"virtual dispatch from the base class's method, constructors up the chain, is and ClassName",
         "var s: TShape; b: TBox; q: TSquare;\n"
         "begin\n  s := TShape.Create('dot');\n  b := TBox.Create(2, 3);\n  q := TSquare.Create(4);\n"
         "  Result := s.Describe + ' ' + b.Describe + ' ' + q.Describe + ' ' + BoolToStr(q is TBox, True)\n"
         "    + BoolToStr(b is TSquare, True) + BoolToStr(q is TShape, True) + ' ' + q.ClassName + ' ' + TBox(q).Name;\nend.",
         "dot=0 box=6 square=16 TrueFalseTrue TSquare square"},
        {"inherited with a name and arguments, and alone",
         "var t: TTagged;\nbegin\n  t := TTaggedMore.Create;\n  t.Note;\n  Result := t.Tag(1) + ' ' + t.Log;\nend.",
         "BA2 ab"},
        {"a base class's method calls the abstract method's override", "begin\n  Result := TConcrete.Create.Twice;\nend.", "42"},
        {"an abstract method called", "begin\n  Result := TAbstract.Create.Twice;\nend.", "error 87:17: Abstract Error"},
        {"an indexed property through its getter and setter",
         "var l: TList3;\nbegin\n  l := TList3.Create;\n  l.Items[0] := 'x';\n  l.Items[2] := 'z';\n"
         "  Result := l.Items[0] + '.' + l.Items[1] + '.' + l.Items[2];\nend.",
         "X..Z"},
        {"as of the right class passes the object on", "var s: TShape;\nbegin\n  s := TSquare.Create(3);\n  Result := (s as TBox).Area;\nend.",
         "9"},
        {"as of another class", "var s: TShape;\nbegin\n  s := TShape.Create('x');\n  Result := (s as TBox).Area;\nend.",
         "error 108:16: Invalid class typecast"},
        {"a member of another class", "begin\n  Result := TShape.Create('s').W;\nend.",
         "error 106:32: Object doesn't support this property or method: 'TShape.W'"},
        {"a member no class has", "begin\n  Result := TBox.Create(1, 1).Radius;\nend.", "error 106:31: Undeclared identifier: 'Radius'"},
        {"an object used after Free", "var b: TBox;\nbegin\n  b := TBox.Create(1, 2);\n  b.Free;\n  Result := b.Area;\nend.",
         "error 109:15: The object was freed"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slPascal, (QByteArray(Shapes) + c.Source).constData())) << c.What;
}

// A counter class: a class variable every object and the class share, class functions called on the
// class and on an object, a derived class sharing its parent's variable, and a default property.
const char* const Counters =
    "type\n"
    "  TCounter = class\n  private\n    FItems: array of Integer;\n    function GetItem(i: Integer): Integer;\n"
    "    procedure SetItem(i: Integer; v: Integer);\n  public\n    class var Made, Peak: Integer;\n"
    "    Name: String;\n"
    "    constructor Create(AName: String);\n    class function Count: Integer;\n    class function Twice: Integer;\n"
    "    class procedure Reset(n: Integer);\n"
    "    property Items[i: Integer]: Integer read GetItem write SetItem; default;\n  end;\n"
    "  TNamed = class(TCounter)\n    function Title: String;\n  end;\n"
    "  TPlain = class\n    X: Integer;\n  end;\n"
    "constructor TCounter.Create(AName: String);\nbegin\n  Name := AName;\n  SetLength(FItems, 2);\n  Made := Made + 1;\n"
    "  if Made > Peak then Peak := Made;\nend;\n"
    "class function TCounter.Count: Integer;\nbegin\n  Result := Made;\nend;\n"
    "class function TCounter.Twice: Integer;\nbegin\n  Result := 2 * Count;\nend;\n"
    "class procedure TCounter.Reset(n: Integer);\nbegin\n  Made := n;\nend;\n"
    "function TCounter.GetItem(i: Integer): Integer;\nbegin\n  Result := FItems[i];\nend;\n"
    "procedure TCounter.SetItem(i: Integer; v: Integer);\nbegin\n  FItems[i] := v * 10;\nend;\n"
    "function TNamed.Title: String;\nbegin\n  Result := Name + IntToStr(Made);\nend;\n";

// Made and Peak exist once for TCounter and its descendants, and the constructor raises them.
// Creating two TCounter objects and one TNamed leaves Made at 3 whether it is read through
// TCounter, through TNamed or by a method of the TNamed object, which gives "33 n3".
TEST(ScriptClasses, ClassVariablesClassMethodsAndTheDefaultProperty)
{
    // In the second case two objects are made, one of them kept in no variable, so Count is 2 and
    // Twice is 4. Reset(7) writes Made alone, hence TNamed.Count reads 7 while Peak keeps 2: "24 7
    // 2". In the index case the setter stores ten times the value, so a[1] := 4 reads back as 40
    // both through a[1] and through Items[1], which shows that the short form goes through the
    // setter; the untouched a[0] is 0.
    const TCase cases[] = {
        {"a class variable counts the objects of the class and of its descendants",
         "var a, b: TCounter; n: TNamed;\nbegin\n  a := TCounter.Create('a');\n  b := TCounter.Create('b');\n"
         "  n := TNamed.Create('n');\n  Result := IntToStr(TCounter.Made) + IntToStr(TNamed.Made) + ' ' + n.Title;\nend.",
         "33 n3"},
        {"class methods on the class, on an object and from one another; a class procedure writes the variable",
         "var a: TCounter;\nbegin\n  a := TCounter.Create('a');\n  TCounter.Create('b');\n"
         "  Result := IntToStr(TCounter.Count) + IntToStr(a.Twice);\n  TCounter.Reset(7);\n"
         "  Result := Result + ' ' + IntToStr(TNamed.Count) + ' ' + IntToStr(TCounter.Peak);\nend.",
         "24 7 2"},
        {"a class variable written from outside", "begin\n  TCounter.Peak := 5;\n  Result := TCounter.Peak + TNamed.Peak;\nend.", "10"},
        {"the default property read and written through the object's index",
         "var a: TCounter; n: TNamed;\nbegin\n  a := TCounter.Create('a');\n  a[1] := 4;\n  n := TNamed.Create('n');\n"
         "  n[0] := 2;\n  Result := IntToStr(a[0]) + ' ' + IntToStr(a[1]) + ' ' + IntToStr(a.Items[1]) + ' ' + IntToStr(n[0]);\nend.",
         "0 40 40 20"},
        {"an index on an object whose class has no default property",
         "var p: TPlain;\nbegin\n  p := TPlain.Create;\n  Result := p[0];\nend.", "error 56:14: Class 'TPlain' has no default property"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slPascal, (QByteArray(Counters) + c.Source).constData())) << c.What;

    // These are whole scripts, so positions count from their own first line. An error about a body
    // points at the method name: in "procedure TA.P" the name starts at column 14, and the word
    // "class" with its space moves it to column 20. A rejected default property is reported at the
    // word default, column 33, and a class property at the word class.
    const TCase errors[] = {
        {"a class method reaching a variable of an object",
         "type\n  TA = class\n    X: Integer;\n    class function F: Integer;\n  end;\n"
         "class function TA.F: Integer;\nbegin\n  Result := X;\nend;\nbegin\nend.",
         "error 8:13: A class method reaches no member of an object: 'X'"},
        {"a class method's body without class", "type\n  TA = class\n    class procedure P;\n  end;\n"
         "procedure TA.P;\nbegin\nend;\nbegin\nend.", "error 5:14: 'P' is declared as a class method"},
        {"a method's body with class", "type\n  TA = class\n    procedure P;\n  end;\n"
         "class procedure TA.P;\nbegin\nend;\nbegin\nend.", "error 5:20: 'P' is declared as no class method"},
        {"a default property without indexes", "type\n  TA = class\n    X: Integer;\n    property Y: Integer read X; default;\n  end;\nbegin\nend.",
         "error 4:33: A default property must have indexes: 'Y'"},
        {"a class variable declared twice", "type\n  TA = class\n    class var X: Integer;\n    X: String;\n  end;\nbegin\nend.",
         "error 4:5: Identifier redeclared: 'X'"},
        {"a class property", "type\n  TA = class\n    class property X: Integer read Y;\n  end;\nbegin\nend.",
         "error 3:5: Class properties are not supported in script classes"},
    };
    // The sources go in as they stand, without the Counters block. Putting a block in front here
    // would move every expected line number.
    for (const TCase& c : errors) EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slPascal, c.Source)) << c.What;
}

// Where an error is reported depends on what is wrong. A method that gets no body is reported at
// its declaration, 3:15, because no later place mentions it; a body the class did not declare is
// reported at the body's name, 5:14. An unknown or unusable parent is reported at the parent's
// name between the brackets, 2:14.
TEST(ScriptClasses, PascalClassDeclarationErrorsNameTheirPlace)
{
    // Names are compared without regard to case, so X followed by x is a redeclaration, and the
    // message quotes the second spelling. A variable also clashes with one inherited from a parent
    // class, although it stands in another declaration. The class left open ends with a line break
    // after its third line, which is why the end of the file is met at 4:1.
    const TCase cases[] = {
        {"a declared method without its body", "type\n  TA = class\n    procedure Run;\n  end;\nbegin\nend.",
         "error 3:15: Unsatisfied forward or external declaration: 'TA.Run'"},
        {"a body for a method the class does not declare",
         "type\n  TA = class\n    X: Integer;\n  end;\nprocedure TA.Run;\nbegin\nend;\nbegin\nend.",
         "error 5:14: Method 'Run' not declared in class 'TA'"},
        {"a class derived from a class nobody declares", "type\n  TA = class(TNoSuchList)\n  end;\nbegin\nend.",
         "error 2:14: A script class derives from TObject, from a class the script declares or from a class of the program: 'TNoSuchList'"},
        {"a class derived from a class of the program that has no constructor", "type\n  TA = class(TStrings)\n  end;\nbegin\nend.",
         "error 2:14: A script class cannot derive from 'TStrings': the program gives it no constructor"},
        {"inherited of a member the program's class lacks",
         "type\n  TA = class(TStringList)\n    procedure Run;\n  end;\nprocedure TA.Run;\nbegin\n  inherited Frobnicate(1);\nend;\nbegin\nend.",
         "error 7:3: Method 'Frobnicate' not found in base class"},
        {"override of a method neither the script's nor the program's class has",
         "type\n  TA = class(TStringList)\n    procedure Frobnicate; override;\n  end;\nprocedure TA.Frobnicate;\nbegin\nend;\nbegin\nend.",
         "error 3:15: Method 'Frobnicate' not found in base class"},
        {"a class method reaching a member of the program's object",
         "type\n  TA = class(TStringList)\n    class function F: Integer;\n  end;\nclass function TA.F: Integer;\nbegin\n  Result := Count;\nend;\nbegin\nend.",
         "error 7:13: A class method reaches no member of an object: 'Count'"},
        {"a variable declared twice", "type\n  TA = class\n    X: Integer;\n    x: String;\n  end;\nbegin\nend.",
         "error 4:5: Identifier redeclared: 'x'"},
        {"a variable hiding an inherited one", "type\n  TA = class\n    X: Integer;\n  end;\n  TB = class(TA)\n    X: Integer;\n  end;\nbegin\nend.",
         "error 6:5: Identifier redeclared: 'X'"},
        {"override of nothing", "type\n  TA = class\n    procedure Run; override;\n  end;\nprocedure TA.Run;\nbegin\nend;\nbegin\nend.",
         "error 3:15: Method 'Run' not found in base class"},
        {"a property reading what the class lacks", "type\n  TA = class\n    property X: Integer read FX;\n  end;\nbegin\nend.",
         "error 3:30: Undeclared identifier: 'FX'"},
        {"a constructor the class lacks", "type\n  TA = class\n  end;\nbegin\n  TA.Make;\nend.",
         "error 5:6: 'Make' is no constructor of 'TA'"},
        {"a class inside a routine", "procedure P;\ntype\n  TA = class\n  end;\nbegin\nend;\nbegin\nend.",
         "error 3:3: A class cannot be declared inside a routine"},
        {"a class left open", "type\n  TA = class\n    X: Integer;\n", "error 4:1: 'end' expected but end of file found"},
    };
    // No script here has a GetLog, so the answer is the error text alone. A script that ran
    // without complaint would give its result in place of an error and fail the comparison.
    for (const TCase& c : cases) EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slPascal, c.Source)) << c.What;
}

// Classes derived from classes of the program (the run time's TStringList, TMask and TCollection, the test
// library's TStubItem with its virtual constructor): the script's part is found first, the program's
// members on the same object; the object goes to program routines as the program's class and is freed
// once. Each case runs in a scripter of its own; what the run leaves alive (items, objects with handles)
// after the scripter is gone is reported as "|leaked".
const char* const Derived =
    "type\n"
    "  TTaggedList = class(TStringList)\n  private\n    FTag: String;\n  public\n    Added: Integer;\n"
    "    constructor Create(ATag: String);\n    function Add(const S: String): Integer; override;\n"
    "    function Describe: String;\n    destructor Destroy; override;\n  end;\n"
    "  TPlainList = class(TStringList)\n    Note: String;\n    function Twice: Integer; virtual;\n  end;\n"
    "  TDeeperList = class(TPlainList)\n    constructor Create(ANote: String);\n    function Twice: Integer; override;\n  end;\n"
    "  TUpperList = class(TStringList)\n    function GetUpper(i: Integer): String;\n"
    "    property Upper[i: Integer]: String read GetUpper; default;\n  end;\n"
    "  TCountingMask = class(TMask)\n    Hits: Integer;\n    function Test(const S: String): Boolean;\n  end;\n"
    "  TItem = class(TStubSpecial)\n    Seen: Integer;\n    constructor Make(AName: String);\n"
    "    function Describe(const S: String): String; override;\n  end;\n"
    "  TItems = class(TCollection)\n    function Summary: String;\n  end;\n"
    "  TEarly = class(TStringList)\n    constructor Create;\n  end;\n"
    "  TTwice = class(TStringList)\n    constructor Create;\n  end;\n"
    "  TRefused = class(TStubItem)\n    constructor Create(AName: String);\n  end;\n"
    "var Log: String; Kept: TTaggedList;\n"
    "constructor TTaggedList.Create(ATag: String);\nbegin\n  FTag := ATag;\n  inherited Create;\n  Add('first');\nend;\n"
    "function TTaggedList.Add(const S: String): Integer;\nbegin\n  Added := Added + 1;\n  Result := inherited Add(FTag + S);\nend;\n"
    "function TTaggedList.Describe: String;\nbegin\n  Result := FTag + IntToStr(Count) + ' ' + JoinLines(Self);\nend;\n"
    "destructor TTaggedList.Destroy;\nbegin\n  Log := Log + '~' + FTag + IntToStr(Count);\n  inherited;\nend;\n"
    "function TPlainList.Twice: Integer;\nbegin\n  Result := 2 * Count;\nend;\n"
    "constructor TDeeperList.Create(ANote: String);\nbegin\n  Note := ANote;\n  inherited Create;\n  Add(Note);\nend;\n"
    "function TDeeperList.Twice: Integer;\nbegin\n  Result := inherited Twice + 100;\nend;\n"
    "function TUpperList.GetUpper(i: Integer): String;\nbegin\n  Result := UpperCase(Strings[i]);\nend;\n"
    "function TCountingMask.Test(const S: String): Boolean;\nbegin\n  Result := Matches(S);\n  if Result then Hits := Hits + 1;\nend;\n"
    "constructor TItem.Make(AName: String);\nbegin\n  inherited Create(AName + '!');\n  FileName := 'f';\nend;\n"
    "function TItem.Describe(const S: String): String;\nbegin\n  Seen := Seen + 1;\n  Result := '<' + inherited Describe(S) + '>';\nend;\n"
    "function TItems.Summary: String;\nbegin\n  Result := IntToStr(Count) + ClassName;\nend;\n"
    "constructor TEarly.Create;\nbegin\n  Add('too early');\n  inherited Create;\nend;\n"
    "constructor TTwice.Create;\nbegin\n  inherited Create;\n  inherited Create;\nend;\n"
    "constructor TRefused.Create(AName: String);\nbegin\n  inherited Create(AName);\n  raise EConvertError.Create('refused ' + Name);\nend;\n"
    "function GetLog: String;\nbegin\n  Result := Log;\nend;\n"
    "procedure DropKept;\nbegin\n  Kept.Free;\nend;\n"
    "function KeptText: String;\nbegin\n  Result := Kept.Describe;\nend;\n";

// Like RunIn but for scripts built on Derived: it also installs the test library, keeps the values
// of the later runs and checks for objects left over. No language is set, so it relies on the
// scripter taking Pascal by default.
QString RunDerived(const char* main, const QStringList& laterRuns = {})
{
    // The counts are taken before the scripter exists and compared as differences, so objects that
    // other tests keep alive do not disturb the outcome.
    const int items = TStubItem::Alive;
    const size_t anchors = LiveAnchorCount();
    QString out;
    {
        // The scripter stands in an inner block so that it is destroyed before the counts are
        // compared. Objects a script does not free may live as long as the scripter does, and
        // counting while it still existed would report them as leaked.
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        TTestHost host;
        InstallTestLibrary(s, host);
        // Program routines that take objects of the program's classes only.
        s.DefineMethod(QStringLiteral("JoinLines"), 1, true, [](TatCall& c) {
            // An argument that is no object becomes a null pointer, and dynamic_cast of null gives
            // null again, so a number and an object of an unrelated class end at the same
            // exception. The cast succeeds for a TTaggedList only if the script's object arrives
            // as the program's own list; this is what the calls with Self and with l check.
            auto* list = dynamic_cast<TStrings*>(c.Arg(0).IsObject() ? c.Arg(0).ToObject() : nullptr);
            if (!list) throw Exception(QStringLiteral("TStrings expected"));
            // The text comes from the program's object directly, without passing through the
            // script's methods. For a list tagged 'x' it shows "xfirst,xa", so the override of Add
            // must have stored the tagged strings in that very object.
            c.Result = list->CommaText();
        });
        s.DefineMethod(QStringLiteral("ItemName"), 1, true, [](TatCall& c) {
            // The same check for an item with a virtual constructor: the object the script made
            // through TItem.Make has to be a real TStubItem on the program's side.
            auto* item = dynamic_cast<TStubItem*>(c.Arg(0).IsObject() ? c.Arg(0).ToObject() : nullptr);
            if (!item) throw Exception(QStringLiteral("TStubItem expected"));
            // Reads the C++ field and not the script's property. TItem.Make('a') passes 'a!' to
            // the inherited constructor, so the expected text holds "a!" once from i.Name and once
            // from here, which ties both to one object.
            c.Result = item->FName;
        });
        // Derived ends with complete routines and a line break, so a case may begin with var or
        // with begin. Cases that fail inside a constructor declared in Derived expect line numbers
        // of that block, such as 105 for TEarly and 111 for TTwice; these move when lines are
        // added above the constructors, but not when the case itself changes.
        s.SetSourceText(QString::fromUtf8(QByteArray(Derived) + main));
        try {
            out = s.Execute().ToString();
            // Each later run adds a space and its value. DropKept is a procedure and returns
            // nothing, so just its space remains, which explains the blank before the bar in " k2
            // kfirst,k1 |~k2"; the leading blank is there because the main block sets no Result.
            for (const QString& routine : laterRuns) out += QLatin1Char(' ') + s.ExecuteSubroutine(routine).ToString();
            // Asked for without a check, since Derived declares GetLog for every case. This is why
            // successful cases end with a bar even when no destructor wrote anything.
            out += QLatin1Char('|') + s.ExecuteSubroutine(QStringLiteral("GetLog")).ToString();
        } catch (const EScriptError& e) {
            // Added to what was gathered so far, not put in its place: an error in a later run
            // keeps the text of the runs before it. The jump also skips GetLog, so a case that
            // fails in its main block expects the error without a trailing bar.
            out += Describe(e);
        }
    }
    // A difference in either direction counts, so an item destroyed twice, if it lowered the
    // counter twice, is reported as well as one left over. No expected text contains the added
    // word, so any such difference fails its case.
    if (TStubItem::Alive != items || LiveAnchorCount() != anchors) out += QStringLiteral("|leaked");
    return out;
}

// The lookup order shows in the first case. TTaggedList.Create('x') calls Add('first'), which
// finds the script's Add and stores "xfirst"; l.Add('a') stores "xa", and Added reaches 2.
// Assigning Text runs the program's own code, which does not go through the script's Add, so the
// text reads back as "p" and not as "xp".
TEST(ScriptClasses, ClassesDerivedFromTheProgramsClasses)
{
    // In the case with the mask, a.txt and C.TXT match and b.doc does not, so Hits is 2. The plain
    // list with two strings gives Twice = 4; the deeper one holds only its note, so the inherited
    // 2 * 1 plus 100 gives 102. In the case with Free, the log "~z1" appears once although Free is
    // called twice, because the second call raises an error before the destructor could run again.
    // Objects left to the end of the run write no "~" at all.
    const TCase cases[] = {
        {"the script's methods are found first (also from the constructor), the program's on the object; inherited "
         "reaches past the script's own; Self and the object go to program routines as the program's class",
         "var l: TTaggedList;\nbegin\n  l := TTaggedList.Create('x');\n  l.Add('a');\n"
         "  Result := l.Describe + ' ' + IntToStr(l.Added) + ' ' + l[1] + ' ' + l.Strings[0] + ' ' + IntToStr(l.IndexOf('xa')) + ' '\n"
         "    + JoinLines(l);\n  l.Text := 'p';\n  Result := Result + ' ' + Trim(l.Text);\nend.",
         "x2 xfirst,xa 2 xa xfirst 1 xfirst,xa p|"},
        {"is, as, ClassName and InheritsFrom know both classes",
         "var l: TTaggedList; s: TStringList;\nbegin\n  l := TTaggedList.Create('y');\n  s := l;\n"
         "  Result := l.ClassName + ' ' + BoolToStr(l is TStringList, True) + BoolToStr(s is TTaggedList, True)\n"
         "    + BoolToStr(s is TPlainList, True) + BoolToStr(TStringList.Create is TTaggedList, True) + ' ' + (s as TTaggedList).FTag\n"
         "    + ' ' + BoolToStr(l.InheritsFrom(TStrings), True) + BoolToStr(l.InheritsFrom(TTaggedList), True)\n"
         "    + BoolToStr(l.InheritsFrom(TPlainList), True) + BoolToStr(l.InheritsFrom(TMask), True)\n"
         "    + BoolToStr(l.InheritsFrom(TPersistent), True) + BoolToStr(l.InheritsFrom(TObject), True);\nend.",
         "TTaggedList TrueTrueFalseFalse y TrueTrueFalseFalseTrueTrue|"},
        {"without a constructor of its own, Create is the program's with its arguments; a class derived from a "
         "derived class calls its parent's method through inherited",
         "var m: TCountingMask; d: TDeeperList; p: TPlainList;\nbegin\n  m := TCountingMask.Create('*.txt');\n"
         "  m.Test('a.txt'); m.Test('b.doc'); m.Test('C.TXT');\n  p := TPlainList.Create;\n  p.Add('1'); p.Add('2');\n"
         "  d := TDeeperList.Create('n');\n  Result := IntToStr(m.Hits) + BoolToStr(m.Matches('x.TXT'), True) + ' ' + IntToStr(p.Twice)\n"
         "    + ' ' + IntToStr(d.Twice) + d[0] + ' ' + d.ClassName + BoolToStr(d is TPlainList, True);\nend.",
         "2True 4 102n TDeeperListTrue|"},
        {"the program's virtual constructor makes an object of the class derived from; overrides and published "
         "properties",
         "var i: TItem;\nbegin\n  i := TItem.Make('a');\n  Result := i.Describe('?') + i.Describe('.') + ' ' + IntToStr(i.Seen) + ' ' + i.Name\n"
         "    + i.FileName + ' ' + ItemName(i) + ' ' + BoolToStr(i is TStubSpecial, True);\nend.",
         "<a!?><a!.> 2 a!f a! True|"},
        {"the class's own default property replaces the program's", 
         "var u: TUpperList;\nbegin\n  u := TUpperList.Create;\n  u.Add('abc');\n  Result := u[0] + u.Strings[0];\nend.", "ABCabc|"},
        {"a collection of the object model", "var c: TItems;\nbegin\n  c := TItems.Create(TCollectionItem);\n  c.Add;\n  c.Add;\n"
         "  Result := c.Summary + ' ' + c.ClassName;\n  c.Free;\nend.", "2TItems TItems|"},
        {"Free runs the destructor and frees the program's object once; using it or freeing it again is an error",
         "var l: TTaggedList; r: String;\nbegin\n  l := TTaggedList.Create('z');\n  l.Free;\n"
         "  try\n    l.Add('again');\n  except\n    on E: Exception do r := E.Message;\n  end;\n"
         "  try\n    l.Free;\n  except\n    on E: Exception do r := r + ', ' + E.Message;\n  end;\n  Result := r;\nend.",
         "The object was freed, The object was freed|~z1"},
        {"objects the script never frees go as the run ends, without their destructor",
         "var i: TItem;\nbegin\n  i := TItem.Make('gone');\n  TTaggedList.Create('gone');\n  Result := i.Name;\nend.", "gone!|"},
        {"a global keeps the object with its script part for later runs, until a run frees it",
         "begin\n  Kept := TTaggedList.Create('k');\n  Kept.Add('1');\nend.", " k2 kfirst,k1 |~k2"},
        {"a constructor that fails leaves neither the program's object nor the script's part",
         "var r: TRefused;\nbegin\n  try\n    r := TRefused.Create('q');\n  except\n    on E: EConvertError do Result := E.Message;\n  end;\n"
         "  Result := Result + BoolToStr(Assigned(r), True);\nend.",
         "refused qFalse|"},
        {"a member of the program's class reached before the inherited constructor made the object",
         "begin\n  TEarly.Create;\nend.", "error 105:3: 'Add' is reached before the inherited constructor of 'TEarly' made its object"},
        {"the inherited constructor called twice", "begin\n  TTwice.Create;\nend.",
         "error 111:3: The inherited constructor of 'TTwice' ran already"},
    };
    for (const TCase& c : cases) {
        // The case that stores into the global is recognised by the text "Kept :=" in its source,
        // so writing that assignment with other spacing would silently leave out the later runs.
        // KeptText has to come before DropKept, because it uses the object; DropKept then frees
        // it, and the destructor's "~k2" is in the log when GetLog reads it.
        const QStringList later = QByteArray(c.Source).contains("Kept :=") ? QStringList{QStringLiteral("KeptText"), QStringLiteral("DropKept")}
                                                                          : QStringList{};
        // The answer is checked with the leak report included, so each case also tests that its
        // objects are gone once the scripter is, whether the script freed them, forgot them or
        // failed in a constructor.
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunDerived(c.Source, later)) << c.What;
    }
}

// An object freed by its own constructor: an error the script can catch, the object freed once when the
// constructor then fails (it was deleted twice before), for a plain class and one derived from the program's.
TEST(ScriptClasses, AConstructorCannotFreeItsOwnObject)
{
    // The plain class raises 'late' after trying to free itself. Expecting the message about
    // freeing proves that Self.Free raised at once and that the line after it did not run. The
    // second class has already called the inherited constructor, so the program's list exists when
    // Free is refused, and the error is expected at the word Free, 8:8.
    const TCase cases[] = {
        {"a plain class",
         "type\n  TA = class\n    constructor Create;\n  end;\nconstructor TA.Create;\nbegin\n  Self.Free;\n  raise Exception.Create('late');\nend;\n"
         "begin\n  try\n    TA.Create;\n  except\n    on E: Exception do Result := E.Message;\n  end;\nend.",
         "An object cannot be freed while its constructor runs"},
        {"a class derived from the program's",
         "type\n  TA = class(TStringList)\n    constructor Create;\n  end;\nconstructor TA.Create;\nbegin\n  inherited Create;\n  Self.Free;\nend;\n"
         "begin\n  TA.Create;\nend.",
         "error 8:8: An object cannot be freed while its constructor runs"},
    };
    // RunIn makes no count of living objects, so what is compared here is the error text. A second
    // deletion of the object would have to show as a crash or under a memory checker.
    for (const TCase& c : cases) EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slPascal, c.Source)) << c.What;
}

// A method whose parameters are all values, and a variable, are reached straight from the calling place
// once it has seen the object's class: objects of other classes at the same place, arguments that free
// the object, errors, var parameters and private members keep what the class's members do.
TEST(ScriptClasses, MethodsAndVariablesKeepTheirRulesAtEveryCallingPlace)
{
    // The loops matter: the first pass lets a calling place see one class, and the following
    // passes bring another. With i from 0 to 5 the object alternates, so Val gives i + 1 for even
    // and i * 10 for odd values: "1 10 3 30 5 50". A place that kept the first class's method
    // would give 2 in the second pass. Where a variable and a method share the name Val, the same
    // alternation gives "4949".
    const TCase cases[] = {
        {"one place, objects of two classes with a method of one name",
         "type\n  TA = class\n    function Val(n: Integer): Integer;\n  end;\n"
         "  TB = class\n    function Val(n: Integer): Integer;\n  end;\n"
         "function TA.Val(n: Integer): Integer;\nbegin\n  Result := n + 1;\nend;\n"
         "function TB.Val(n: Integer): Integer;\nbegin\n  Result := n * 10;\nend;\n"
         "var a: TA; b: TB; o: Variant; i: Integer; s: String;\n"
         "begin\n  a := TA.Create;\n  b := TB.Create;\n  s := '';\n"
         "  for i := 0 to 5 do begin\n    if i mod 2 = 0 then o := a else o := b;\n    s := s + IntToStr(o.Val(i)) + ' ';\n  end;\n"
         "  Result := s;\nend.",
         "1 10 3 30 5 50 "},
        {"one place, a variable of one class and a method of another of the same name (written too)",
         "type\n  TD = class\n    Val: Integer;\n  end;\n  TE = class\n    function Val: Integer;\n  end;\n"
         "function TE.Val: Integer;\nbegin\n  Result := 9;\nend;\n"
         "var d: TD; e: TE; o: Variant; i: Integer; s: String;\n"
         "begin\n  d := TD.Create;\n  e := TE.Create;\n  d.Val := 4;\n  s := '';\n"
         "  for i := 0 to 3 do begin\n    if i mod 2 = 0 then o := d else o := e;\n    s := s + IntToStr(o.Val);\n  end;\n"
         "  d.Val := d.Val + 1;\n  Result := s + ' ' + IntToStr(d.Val);\nend.",
         "4949 5"},
        {"an argument frees the object",
         "type\n  TA = class\n    N: Integer;\n    procedure Add(d: Integer);\n  end;\n"
         "procedure TA.Add(d: Integer);\nbegin\n  N := N + d;\nend;\n"
         "var a: TA;\nfunction Gone: Integer;\nbegin\n  a.Free;\n  Result := 1;\nend;\n"
         "begin\n  a := TA.Create;\n  try\n    a.Add(Gone);\n    Result := 'ran';\n  except\n    on E: Exception do Result := E.Message;\n  end;\nend.",
         "The object was freed"},
        {"recursion through Self, each object its own variables",
         "type\n  TF = class\n    Calls: Integer;\n    function F(n: Integer): Integer;\n  end;\n"
         "function TF.F(n: Integer): Integer;\nbegin\n  Calls := Calls + 1;\n  if n < 2 then Result := 1 else Result := n * F(n - 1);\nend;\n"
         "var a, b: TF;\nbegin\n  a := TF.Create;\n  b := TF.Create;\n"
         "  Result := IntToStr(a.F(5)) + ' ' + IntToStr(b.F(3)) + ' ' + IntToStr(a.Calls) + ' ' + IntToStr(b.Calls);\nend.",
         "120 6 5 3"},
        {"a var parameter is written back, a value parameter converted to its type",
         "type\n  TA = class\n    N: Integer;\n    procedure Bump(var x: Integer);\n    function Twice(t: Integer): Integer;\n  end;\n"
         "procedure TA.Bump(var x: Integer);\nbegin\n  x := x + N;\nend;\n"
         "function TA.Twice(t: Integer): Integer;\nbegin\n  Result := t * 2;\nend;\n"
         "var a: TA; x: Integer;\nbegin\n  a := TA.Create;\n  a.N := 3;\n  x := 4;\n  a.Bump(x);\n  a.Bump(x);\n"
         "  Result := IntToStr(x) + ' ' + IntToStr(a.Twice(2.6));\nend.",
         "10 6"},
        {"an error in a method reaches the caller's handler, what it wrote before stays",
         "type\n  TA = class\n    N: Integer;\n    procedure Boom;\n  end;\n"
         "procedure TA.Boom;\nbegin\n  N := 7;\n  raise Exception.Create('boom');\n  N := 8;\nend;\n"
         "var a: TA;\nbegin\n  a := TA.Create;\n  try\n    a.Boom;\n  except\n    on E: Exception do Result := E.Message + ' ' + IntToStr(a.N);\n  end;\nend.",
         "boom 7"},
    };
    // In the case with Gone the object is alive when the call begins and freed when its argument
    // has been evaluated, so the object must be checked after the arguments and not just before
    // them; otherwise Add would write into a freed object and Result would be 'ran'. In the case
    // with parameters, Bump adds 3 to x twice, 4 to 10, and 2.6 becomes 3 on entry to Twice,
    // giving 6 and not 5.2.
    for (const TCase& c : cases) EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slPascal, c.Source)) << c.What;
    // Basic: a private member from outside its class is refused at every call, the class's own calls reach it.
    EXPECT_EQ(QStringLiteral("error 12:12: Private member reached from outside its class: 'A.Hid'"),
              RunIn(slBasic, "Class A\n  Private Function Hid(n)\n    Hid = n + 1\n  End Function\n"
                             "  Function Open(n)\n    Open = Hid(n) * 2\n  End Function\nEnd Class\n"
                             "Dim a\nSet a = New A\nResult = a.Open(1) & \" \" & a.Open(2)\nResult = a.Hid(1)\n"));
}

// A variable is kept by its place in its class: one calling place meets objects of classes that hold a
// variable of that name at other places (the place it found for one class is never used on another), and a
// derived class's objects keep the parent's variables where the parent's methods find them.
TEST(ScriptClasses, VariablesByTheirPlaceAtOneCallingPlaceOfSeveralClasses)
{
    // N is the second variable of TA and the first of TB. Odd passes add 1, 3 and 5 to b.N, even
    // ones 2, 4 and 6 to a.N, which gives "1 2 4 6 9 12". The values 100 in a.X and 'y' in b.Y are
    // guards: using one class's place for N on the other class would read or overwrite them. With
    // the parent's method, q collects 1 + 3 = 4 and p collects 2 + 4 = 6, so Mark sets M to 40.
    const TCase cases[] = {
        {"one place reads and writes N, first of TB and second of TA",
         "type\n  TA = class\n    X: Integer;\n    N: Integer;\n  end;\n  TB = class\n    N: Integer;\n    Y: String;\n  end;\n"
         "var a: TA; b: TB; o: Variant; i: Integer; s: String;\n"
         "begin\n  a := TA.Create;\n  b := TB.Create;\n  a.X := 100;\n  b.Y := 'y';\n  s := '';\n"
         "  for i := 1 to 6 do begin\n    if i mod 2 = 0 then o := a else o := b;\n    o.N := o.N + i;\n"
         "    s := s + IntToStr(o.N) + ' ';\n  end;\n"
         "  Result := s + IntToStr(a.X) + ' ' + b.Y;\nend.",
         "1 2 4 6 9 12 100 y"},
        {"a parent's method on objects of the parent and of a derived class with variables of its own",
         "type\n  TP = class\n    N: Integer;\n    procedure Add(d: Integer);\n  end;\n"
         "  TQ = class(TP)\n    M: Integer;\n    Tag: String;\n    procedure Mark;\n  end;\n"
         "procedure TP.Add(d: Integer);\nbegin\n  N := N + d;\nend;\n"
         "procedure TQ.Mark;\nbegin\n  M := N * 10;\n  Tag := 'q' + IntToStr(M);\nend;\n"
         "var p: TP; q: TQ; o: Variant; i: Integer;\n"
         "begin\n  p := TP.Create;\n  q := TQ.Create;\n"
         "  for i := 1 to 4 do begin\n    if i mod 2 = 0 then o := p else o := q;\n    o.Add(i);\n  end;\n"
         "  q.Mark;\n  Result := IntToStr(p.N) + ' ' + IntToStr(q.N) + ' ' + IntToStr(q.M) + ' ' + q.Tag;\nend.",
         "6 4 40 q40"},
        {"variables start as their types do, each object its own",
         "type\n  TA = class\n    S: String;\n    I: Integer;\n    F: Double;\n    B: Boolean;\n  end;\n"
         "var a, b: TA;\nbegin\n  a := TA.Create;\n  b := TA.Create;\n  a.S := 'x';\n  a.I := 2;\n"
         "  Result := '[' + b.S + ']' + IntToStr(b.I) + FloatToStr(b.F) + BoolToStr(b.B, True) + ' ' + a.S + IntToStr(a.I);\nend.",
         "[]00False x2"},
        {"the object in the variable freed and one of another class made in its place, at every pass",
         "type\n  TA = class\n    N: Integer;\n    procedure Add(d: Integer);\n  end;\n"
         "  TB = class\n    S: String;\n    N: Integer;\n    procedure Add(d: Integer);\n  end;\n"
         "procedure TA.Add(d: Integer);\nbegin\n  N := N + d;\nend;\n"
         "procedure TB.Add(d: Integer);\nbegin\n  N := N + d * 100;\nend;\n"
         "var o: Variant; i: Integer; s: String;\n"
         "begin\n  s := '';\n  o := TA.Create;\n"
         "  for i := 1 to 4 do begin\n    o.Add(i);\n    o.N := o.N + 1;\n    s := s + IntToStr(o.N) + ' ';\n    o.Free;\n"
         "    if i mod 2 = 1 then o := TB.Create else o := TA.Create;\n  end;\n"
         "  Result := s;\nend.",
         "2 201 4 401 "},
        {"a variable written a text and an Integer in turns at one place",
         "type\n  TC = class\n    V: Variant;\n  end;\n"
         "var c: TC; i: Integer; s: String;\n"
         "begin\n  c := TC.Create;\n  s := '';\n"
         "  for i := 1 to 4 do begin\n    if i mod 2 = 0 then c.V := i else c.V := 'x' + IntToStr(i);\n"
         "    s := s + VarToStr(c.V) + ' ';\n  end;\n"
         "  Result := s;\nend.",
         "x1 2 x3 4 "},
    };
    // The case that frees and replaces the object guards against recognising a class by the
    // object's address, since a new object may be put where the freed one was. Passes 1 and 3 meet
    // a TA and give 1 + 1 = 2 and 3 + 1 = 4; passes 2 and 4 meet a TB and give 200 + 1 = 201 and
    // 400 + 1 = 401.
    for (const TCase& c : cases) EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slPascal, c.Source)) << c.What;
    // Basic: the same name at other places in two classes, through one variable of either.
    EXPECT_EQ(QStringLiteral("1 2 4 6 9 12 100"),
              RunIn(slBasic, "Class A\n  Public X, N\nEnd Class\nClass B\n  Public N, Y\nEnd Class\n"
                             "Dim a, b, o, i, s\nSet a = New A\nSet b = New B\na.X = 100\ns = \"\"\n"
                             "For i = 1 To 6\n  If i Mod 2 = 0 Then Set o = a Else Set o = b\n"
                             "  o.N = o.N + i\n  s = s & o.N & \" \"\nNext\nResult = s & a.X\n"));
}

// Default is accepted before a Function or a Property Get, the members that yield a value for
// obj(i). The error stands at the word after Default, column 18, for a wrong kind of member as
// well as for a second default in the same class.
TEST(ScriptClasses, BasicDefaultMemberErrorsNameTheirPlace)
{
    // The last case is well formed as a declaration and goes wrong where the object is indexed:
    // the error points at the opening bracket in a(1), column 11, and uses the same wording as the
    // Pascal side.
    const TCase cases[] = {
        {"a default Sub", "Class A\n  Public Default Sub Run()\n  End Sub\nEnd Class\n",
         "error 2:18: A default member is a Function or a Property Get"},
        {"a default Property Let", "Class A\n  Public Default Property Let V(x)\n  End Property\nEnd Class\n",
         "error 2:18: A default member is a Function or a Property Get"},
        {"two default members",
         "Class A\n  Public Default Function F(i)\n  End Function\n  Public Default Function G(i)\n  End Function\nEnd Class\n",
         "error 4:18: A class has one default member"},
        {"an object indexed whose class has no default member", "Class A\n  Public X\nEnd Class\nDim a\nSet a = New A\nResult = a(1)\n",
         "error 6:11: Class 'A' has no default property"},
    };
    // The same check as in the Pascal tests, but the table is Basic, and RunIn has to be told so;
    // under Pascal these sources would fail with other messages.
    for (const TCase& c : cases) EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slBasic, c.Source)) << c.What;
    // A variable named Default is still a variable.
    EXPECT_EQ(QStringLiteral("7"), RunIn(slBasic, "Class A\n  Public Default\nEnd Class\nDim a\nSet a = New A\na.Default = 7\nResult = a.Default\n"));
}

// Basic objects end with their Class_Terminate, once each, when the run that lets them go ends: at once
// for those no global holds, later for those a global (or an object a global holds) still holds.
TEST(ScriptClasses, ClassTerminateRunsOnceWhenTheRunLetsTheObjectGo)
{
    const char* const res =
        "Dim Log, Keep, Chain\nLog = \"\"\n"
        "Class Res\n  Public Name, Other\n  Sub Class_Terminate\n    Log = Log & \"-\" & Name\n  End Sub\nEnd Class\n"
        "Function GetLog()\n  GetLog = Log\nEnd Function\n"
        "Function Make(n)\n  Dim r\n  Set r = New Res\n  r.Name = n\n  Set Make = r\nEnd Function\n"
        "Sub Drop()\n  Set Keep = Nothing\nEnd Sub\n"
        "Sub DropChain()\n  Set Chain = Nothing\nEnd Sub\n"
        "Sub Nothing2()\nEnd Sub\n";
    // Declared here because these cases need a list of later runs, which the common case type
    // lacks. The main part is added to the script in res, so it can call Make and assign the
    // globals.
    struct TTerminateCase {
        const char* What;
        const char* Main;
        // Run in this order after the main block, each as a run with an end of its own. The order
        // carries the test: in the case with Keep, the first Nothing2 must leave "k" alive, Drop
        // must end it, and the second Nothing2 must not add another "-k".
        QStringList Later;
        // The part before the bar is what Log held while the main block still ran. It is empty in
        // the cases that end well, which shows that objects let go by a finished Make are not
        // ended before the run is. After the bar, "-x-k" means that x ended with the main run and
        // k with the run of Drop; in "-head-tail" the holder is logged before the object it held.
        const char* Expected;
    } cases[] = {
        {"objects no global holds end as the run ends", "Make \"a\"\nMake \"b\"\nResult = Log", {}, "|-a-b"},
        {"a held object lives on, and ends at the end of the run that drops it",
         "Set Keep = Make(\"k\")\nMake \"x\"\nResult = Log", {QStringLiteral("Nothing2"), QStringLiteral("Drop"), QStringLiteral("Nothing2")},
         "|-x-k"},
        {"an object held through a held object's variable lives on too",
         "Set Chain = Make(\"head\")\nSet Chain.Other = Make(\"tail\")\nResult = Log", {QStringLiteral("Nothing2"), QStringLiteral("DropChain")},
         "|-head-tail"},
        {"a run that ends with an error still ends its objects", "Make \"e\"\nErr.Raise 1000, \"test\", \"failed\"\n", {},
         "error 27:1: failed|-e"},
    };
    // RunIn calls the later routines before GetLog, so each of those runs has ended, and its
    // terminate calls have written to Log, by the time the log is read. The case that raises an
    // error depends on RunIn going on after a run-time failure: its objects still end, and "-e"
    // follows the error text.
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.Expected), RunIn(slBasic, (QByteArray(res) + c.Main).constData(), c.Later)) << c.What;
    // An error inside Class_Terminate ends the run with that error; the object does not end twice.
    EXPECT_EQ(QStringLiteral("error 5:20: Division by zero|done once"),
              RunIn(slBasic, "Dim Log\nClass Bad\n  Sub Class_Terminate\n    Log = Log & \"done once\"\n    Log = Log & (1 \\ 0)\n  End Sub\nEnd Class\n"
                             "Function GetLog()\n  GetLog = Log\nEnd Function\nDim b\nSet b = New Bad\nSet b = Nothing\n"));
}

}  // namespace
}  // namespace brs::script::test
