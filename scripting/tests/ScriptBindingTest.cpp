// The binding frame on the mock program: conversions of arguments and results, by-reference
// arguments, virtual constructors, properties with indexes, class entries that several libraries
// extend, libraries added on demand, name precedence, and the lifetime of the objects scripts name.
#include "MockLibrary.h"

#include "scripting/engine/ScriptRuntime.h"

#include "ScriptRun.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace brs::script::test {
namespace {

QString RunText(TatPascalScripter& s, const QString& source) { return RunScriptText(s, source); }

std::unique_ptr<TatPascalScripter> MockScripter()
{
    auto s = std::make_unique<TatPascalScripter>();
    InstallRuntimeLibraries(*s);
    EXPECT_TRUE(s->AddLibrary(QStringLiteral("MockBase")));
    EXPECT_TRUE(s->AddLibrary(QStringLiteral("mockextra")));   // the catalogue ignores case
    return s;
}

struct TCase {
    const char* Script;
    const char* Expected;   // the result, or "error: " and the start of the message
};

TEST(BindingFrame, CallsConvertAndCheckAsDeclared)
{
    const TCase cases[] = {
        // A base-class method through a derived object; Create on a class without a Create of its own.
        {"d := TMockDerived.Create; result := IntToStr(d.Add(2, 3)) + d.ClassName", "5TMockDerived"},
        // Integer arguments: numeric text and floats rounded half to even, Booleans as 1 and 0.
        {"o := TMockBase.Create; result := o.Add('12.6', 0)", "13"},
        {"o := TMockBase.Create; result := IntToStr(o.Add(2.5, 0)) + IntToStr(o.Add(3.5, 0))", "24"},
        {"o := TMockBase.Create; result := o.Add(True, Null)", "1"},
        {"o := TMockBase.Create; result := o.Add('twelve', 0)", "error: Argument 0: a number expected"},
        // Enumerations: the low byte, then a value of the type (262 is 6; 300 is 44, outside).
        {"o := TMockBase.Create; o.SetColour(262); result := o.Colour", "6"},
        {"o := TMockBase.Create; o.Colour := mcBlack; result := o.Colour", "6"},
        {"o := TMockBase.Create; try o.SetColour(300); except on E: Exception do result := 'caught: ' + E.Message; end",
         "caught: Argument 0: TMockColour expected, not 300, outside the type"},
        // Sets: a bit pattern and an array of ordinals give the same set; bits beyond the members go.
        {"o := TMockBase.Create; result := IntToStr(o.ColourBits(5)) + ' ' + IntToStr(o.ColourBits([0, 2]))", "5 5"},
        {"o := TMockBase.Create; result := o.ColourBits(1024 + 129)", "129"},
        // Objects: live, of the declared class; nil only where the routine takes none.
        {"o := TMockBase.Create; o.Name := 'x'; d := TMockDerived.Create; d.Name := 'y'; result := o.NameOf(d) + d.NameOf(o)", "yx"},
        {"o := TMockBase.Create; try o.NameOf(TMockOther.Create); except on E: Exception do result := E.Message; end",
         "Argument 0: an object of class TMockBase expected, not an object of class TMockOther"},
        {"o := TMockBase.Create; try o.NameOf(5); except on E: Exception do result := E.Message; end",
         "Argument 0: an object of class TMockBase expected, not '5'"},
        {"o := TMockBase.Create; try o.NameOf(nil); except on E: Exception do result := E.Message; end",
         "Argument 0: an object of class TMockBase expected, not nil"},
        {"o := TMockBase.Create; result := o.NameOrNone(nil)", "none"},
        {"o := TMockBase.Create; result := o.Add(o, 1)", "error: Argument 0: a number expected, not an object of class TMockBase"},
        // By reference: a variable is written back; a literal is refused with its index.
        {"o := TMockBase.Create; a := 1; b := 2; o.Swap(a, b); result := IntToStr(a) + IntToStr(b)", "21"},
        {"o := TMockBase.Create; a := 1; o.Swap(a, 2)", "error: Method expects argument 1 as variable reference"},
        // Properties: two indexes, fields.
        {"o := TMockBase.Create; o.Cells[1, 2] := 7; result := IntToStr(o.Cells[1, 2]) + IntToStr(o.Cells[2, 1])", "70"},
        {"o := TMockBase.Create; o.Tag := '4'; result := o.Tag * 2", "8"},
        // The second library: a member joins the class, a redefined method replaces the first one, a
        // class whose parent lies in the first library inherits its members.
        {"o := TMockDerived.Create; o.Name := 'ab'; result := o.Shout + ' ' + o.Kind", "AB replaced"},
        {"o := TMockExtraChild.Create; result := o.ClassName + IntToStr(o.Add(1, 1))", "TMockExtraChild2"},
        // Name precedence: the library added last; qualified names reach each.
        {"result := Which + ' ' + MockBase.Which + ' ' + MockExtra.Which", "extra base extra"},
        // Records: fields read and written, passed in and out, a nil record refused.
        {"o := TMockBase.Create; a := o.Pos; a.X := 10; o.Pos := a; result := IntToStr(o.Pos.X) + IntToStr(o.Pos.Y)", "104"},
        {"o := TMockBase.Create; a := o.Grown(Rect(1, 2, 5, 6), 1); result := Format('%d %d %d %d', [a.Left, a.Top, a.Right, a.Bottom])", "0 1 6 7"},
        {"o := TMockBase.Create; o.Pos := Point(7, 8); result := o.Pos.Y", "8"},
        {"o := TMockBase.Create; try o.Pos := nil; except on E: Exception do result := E.Message; end",
         "Argument 0: an object of class TPointWrapper expected, not nil"},
        // What the program owns cannot be freed by the script.
        {"o := TMockBase.Create; o.Destroy; result := 'gone'", "gone"},
    };
    for (const TCase& c : cases) {
        auto s = MockScripter();
        const QString got = RunText(*s, QStringLiteral("var o, d, a, b;\nbegin\n%1\nend.").arg(QString::fromUtf8(c.Script)));
        const QString want = QString::fromUtf8(c.Expected);
        if (want.startsWith(QStringLiteral("error: "))) EXPECT_TRUE(got.startsWith(want)) << c.Script << "\n  got: " << got.toStdString();
        else EXPECT_EQ(got.toStdString(), want.toStdString()) << c.Script;
    }
    EXPECT_EQ(TMockBase::Alive, 0);
}

// A script class derived from a bound class: its object is the program's, checked as the bound class by the
// routines that take one, the script's overrides found first and the bound members past them, freed once.
TEST(BindingFrame, ScriptClassesDeriveFromBoundClasses)
{
    const char* const declarations =
        "type\n  TMine = class(TMockDerived)\n    Calls: Integer;\n    constructor Create(AName: String);\n"
        "    function Kind: String; override;\n    function Add(a, b: Integer): Integer; override;\n  end;\n"
        "constructor TMine.Create(AName: String);\nbegin\n  inherited Create;\n  Name := AName;\nend;\n"
        "function TMine.Kind: String;\nbegin\n  Result := 'mine/' + inherited Kind;\nend;\n"
        "function TMine.Add(a, b: Integer): Integer;\nbegin\n  Calls := Calls + 1;\n  Result := inherited Add(a, b) * 10;\nend;\n"
        "var m: TMine; o: TMockBase; r: String;\n";
    const TCase cases[] = {
        {"m := TMine.Create('m');\no := TMockBase.Create;\n"
         "r := m.Kind + ' ' + IntToStr(m.Add(1, 2)) + ' ' + IntToStr(m.Calls) + ' ' + o.NameOf(m) + m.NameOf(o) + o.NameOrNone(m) + ' '\n"
         "  + m.Shout + ' ' + m.ClassName + BoolToStr(m is TMockDerived, True) + BoolToStr(m.InheritsFrom(TMockBase), True);\n"
         "o.Cells[1, 1] := 2;\nm.Cells[1, 1] := 3;\nresult := r + ' ' + IntToStr(m.Cells[1, 1]) + IntToStr(o.Cells[1, 1]);",
         "mine/replaced 30 1 mm M TMineTrueTrue 32"},
        {"m := TMine.Create('f');\nm.Free;\ntry\n  m.Kind;\nexcept\n  on E: Exception do result := E.Message;\nend;", "The object was freed"},
        {"m := TMine.Create('x');\nresult := TMockOther.Create.ClassName;\no := m;\nresult := o.NameOf(TMockOther.Create);",
         "error: Argument 0: an object of class TMockBase expected, not an object of class TMockOther"},
    };
    for (const TCase& c : cases) {
        {
            auto s = MockScripter();
            const QString got = RunText(*s, QStringLiteral("%1begin\n%2\nend.").arg(QString::fromUtf8(declarations), QString::fromUtf8(c.Script)));
            const QString want = QString::fromUtf8(c.Expected);
            if (want.startsWith(QStringLiteral("error: "))) EXPECT_TRUE(got.startsWith(want)) << c.Script << "\n  got: " << got.toStdString();
            else EXPECT_EQ(got.toStdString(), want.toStdString()) << c.Script;
        }
        EXPECT_EQ(TMockBase::Alive, 0) << c.Script;
    }
}

// Reads with Integer indexes take the properties' direct getters; other indexes (an Int64 variable, a
// text, a float) the general getter. Both give the same values and evaluate each index once.
TEST(BindingFrame, DirectReadsAnswerAsTheGeneralGetter)
{
    const char* const setup = "o := TMockBase.Create; o.Cells[1, 2] := 7; o.Cells[2, 2] := 9; o.Tag := 5; "
                              "o.Name := 'n'; o.SetColour(2); ";
    const TCase cases[] = {
        {"result := Format('%d %d %d', [o.Cells[i, j], o.Cells[k, j], o.Cells[i, k + 1]])", "7 7 7"},
        {"result := Format('%d %d %d', [o.Cells['1', 2.4], o.Cells[1.5, '2'], o.Cells[i + 1, 2]])", "7 9 9"},
        {"result := VarType(o.Tag) = VarType(i)", "True"},
        {"result := o.Name + IntToStr(o.Colour) + IntToStr(o.Pos.X) + IntToStr(o.Tag + o.Cells[2, j])", "n2314"},
        {"result := o.Cells[Next, 2] + 100 * n", "107"},
        {"result := o.Cells[NextText, 2] + 100 * n", "107"},
        {"o.Free; result := o.Tag", "error: The object was freed"},
    };
    for (const TCase& c : cases) {
        auto s = MockScripter();
        const QString source = QStringLiteral(
            "var o, n; i, j: Integer; k: Int64;\n"
            "function Next: Integer; begin n := n + 1; result := n; end;\n"
            "function NextText: String; begin n := n + 1; result := IntToStr(n); end;\n"
            "begin\nn := 0; i := 1; j := 2; k := 1;\n%1%2\nend.").arg(QString::fromUtf8(setup), QString::fromUtf8(c.Script));
        const QString got = RunText(*s, source);
        const QString want = QString::fromUtf8(c.Expected);
        if (want.startsWith(QStringLiteral("error: "))) EXPECT_TRUE(got.startsWith(want)) << c.Script << "\n  got: " << got.toStdString();
        else EXPECT_EQ(got.toStdString(), want.toStdString()) << c.Script;
    }
    EXPECT_EQ(TMockBase::Alive, 0);
}

// Each bound method's direct procedure (the run's values in, no Variant) answers as its call record does,
// over the kinds of arguments a script passes: the same result with the same type code, or the same error.
TEST(BindingFrame, DirectCallsAnswerAsTheCallRecord)
{
    auto s = MockScripter();
    const TatScriptClass* cls = s->FindClass(QStringLiteral("TMockBase"));
    ASSERT_NE(cls, nullptr);
    TMockBase self, other;
    other.FName = QStringLiteral("other");
    TMockOther stranger;
    const TScriptValue arguments[] = {
        TScriptValue(2), TScriptValue(static_cast<long long>(1) << 40), TScriptValue(2.5), TScriptValue(3.5),
        TScriptValue(QStringLiteral("12.6")), TScriptValue(QStringLiteral("twelve")), TScriptValue(QString()), TScriptValue(true),
        TScriptValue::Null(), TScriptValue(), TScriptValue(static_cast<TPersistent*>(nullptr)),
        TScriptValue(static_cast<TPersistent*>(&other)), TScriptValue(static_cast<TPersistent*>(&stranger)),
        TScriptValue::Array({TScriptValue(0), TScriptValue(2)}), TScriptValue(262),
    };
    const auto outcome = [](const std::function<TScriptValue()>& call) {
        try {
            const TScriptValue v = call();
            return QStringLiteral("%1 %2").arg(v.TypeName(), v.IsObject() ? QStringLiteral("object") : v.ToString());
        } catch (const Exception& e) {
            return QStringLiteral("error ") + e.Message();
        }
    };
    int compared = 0;
    for (const char* name : {"Add", "NameOf", "NameOrNone", "SetColour", "ColourBits"}) {
        const TatRoutine* r = cls->FindMethod(QString::fromLatin1(name));
        ASSERT_TRUE(r && r->Direct) << name;
        for (size_t k = 0; k < std::size(arguments); ++k) {
            const TScriptValue& a = arguments[k];
            // The argument in each place, the others a plain Integer.
            for (int place = 0; place < r->ArgCount; ++place) {
                std::vector<TScriptValue> values(static_cast<size_t>(r->ArgCount), TScriptValue(1));
                values[static_cast<size_t>(place)] = a;
                const QString direct = outcome([&] {
                    TScriptValue result;
                    r->Direct(&self, values.data(), r->ArgCount, result);
                    return result;
                });
                const QString record = outcome([&] {
                    std::vector<Variant> variants;
                    for (const TScriptValue& v : values) variants.push_back(v.ToVariant());
                    TatCall call(*s, &self, cls, variants.data(), r->ArgCount);
                    r->Proc(call);
                    return TScriptValue::FromVariant(call.Result);
                });
                EXPECT_EQ(record, direct) << name << " with arguments[" << k << "] as argument " << place;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 60);
    // A by-reference method has none: it goes through the call record.
    EXPECT_FALSE(cls->FindMethod(QStringLiteral("Swap"))->Direct);
}

TEST(BindingFrame, ByReferenceDeclarationsMatchTheSignature)
{
    TatPascalScripter s;
    TatScriptClass& cls = s.DefineClass(QStringLiteral("TMockBase"), nullptr, &TMockBase::StaticClass());
    EXPECT_NO_THROW(BindMethod(cls, QStringLiteral("Swap"), &TMockBase::Swap, {0, 1}));
    EXPECT_THROW(BindMethod(cls, QStringLiteral("Swap"), &TMockBase::Swap, {1}), std::logic_error);
    EXPECT_EQ(BindMethod(cls, QStringLiteral("Swap"), &TMockBase::Swap).ByRefMask, 3U);
    EXPECT_EQ(BindMethod(cls, QStringLiteral("Add"), &TMockBase::Add).ArgCount, 2);
}

TEST(LibraryRegistry, OneClassEntryPerScripterWhicheverLibraryDefinesIt)
{
    auto s = MockScripter();
    const TatScriptClass* base = s->FindClass(QStringLiteral("TMockBase"));
    ASSERT_NE(base, nullptr);
    // Defining the class again returns the entry; both libraries' members are on it.
    EXPECT_EQ(&s->ClassEntry(QStringLiteral("tmockbase"), nullptr, nullptr), base);
    EXPECT_NE(base->FindMethod(QStringLiteral("Shout")), nullptr);
    EXPECT_NE(base->FindMethod(QStringLiteral("Add")), nullptr);
    EXPECT_EQ(s->FindClass(QStringLiteral("TMockExtraChild"))->Parent(), s->FindClass(QStringLiteral("TMockDerived")));
    EXPECT_TRUE(s->FindClass(QStringLiteral("TMockExtraChild"))->InheritsFrom(base));
    // Adding a library twice does nothing; an unknown name is refused.
    const size_t count = s->Libraries().size();
    EXPECT_TRUE(s->AddLibrary(QStringLiteral("MOCKBASE")));
    EXPECT_EQ(s->Libraries().size(), count);
    EXPECT_FALSE(s->AddLibrary(QStringLiteral("NoSuchLibrary")));
    // The catalogue is fixed once read.
    EXPECT_THROW(TatLibraryCatalog::RegisterLibrary(QStringLiteral("Late"), [](TatLibrary&) {}), Exception);
}

TEST(LibraryRegistry, UsesAddsACatalogueLibraryOnDemand)
{
    TatPascalScripter s;
    InstallRuntimeLibraries(s);
    EXPECT_EQ(RunText(s, QStringLiteral("result := Which")), QStringLiteral("error: Undeclared identifier: 'Which'"));
    EXPECT_EQ(RunText(s, QStringLiteral("uses mockbase; result := Which")), QStringLiteral("base"));
    EXPECT_TRUE(s.HasLibrary(QStringLiteral("MockBase")));
    EXPECT_EQ(RunText(s, QStringLiteral("uses MockBase, MockExtra; result := Which + TMockBase.Create.Kind")),
              QStringLiteral("extrareplaced"));
}

// ---- Lifetime --------------------------------------------------------------------------------------

TEST(ObjectLifetime, AGlobalHoldingAnObjectTheHostFreedFailsOnTheNextRun)
{
    auto s = MockScripter();
    auto* host = new TMockBase;
    host->FName = QStringLiteral("first");
    s->AddObject(QStringLiteral("Host"), host);
    s->SetSourceText(QStringLiteral("var Kept;\nbegin\n  if Input = 1 then Kept := Host;\n  result := Kept.Name;\nend."));
    EXPECT_EQ(s->Execute(Variant(1)).ToString(), QStringLiteral("first"));
    s->RemoveObject(QStringLiteral("Host"));
    delete host;
    try {
        s->Execute(Variant(2));
        FAIL() << "a freed object was used";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The object was freed"));
        EXPECT_EQ(e.Line, 4);
        EXPECT_GT(e.Col, 0);
    }
}

TEST(ObjectLifetime, ANewObjectInTheSameStorageIsNotTheFreedOne)
{
    alignas(TMockBase) unsigned char storage[sizeof(TMockBase)];
    auto* first = new (storage) TMockBase;
    first->FName = QStringLiteral("first");
    auto s = MockScripter();
    s->AddObject(QStringLiteral("Host"), first);
    s->SetSourceText(QStringLiteral("var Kept;\nbegin\n  if Input = 1 then Kept := Host;\n  result := Kept.Name;\nend."));
    EXPECT_EQ(s->Execute(Variant(1)).ToString(), QStringLiteral("first"));
    first->~TMockBase();
    auto* second = new (storage) TMockBase;
    second->FName = QStringLiteral("second");
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_THROW(s->Execute(Variant(2)), EScriptError);
    // The host's new object is a new handle: a script given it sees it.
    s->AddObject(QStringLiteral("Host"), second);
    EXPECT_EQ(s->Execute(Variant(1)).ToString(), QStringLiteral("second"));
    s.reset();
    second->~TMockBase();
}

TEST(ObjectLifetime, HandlesOfDestroyedObjectsResolveToNothing)
{
    const size_t before = LiveAnchorCount();
    auto* a = new TMockOther;
    const TObjectHandle h = HandleOf(a);
    EXPECT_EQ(ResolveHandle(h), a);
    EXPECT_EQ(HandleOf(a), h);
    EXPECT_EQ(LiveAnchorCount(), before + 1);
    delete a;
    EXPECT_EQ(ResolveHandle(h), nullptr);
    EXPECT_EQ(LiveAnchorCount(), before);
    // The anchor is reused with a new generation; the old handle stays dead.
    auto* b = new TMockOther;
    const TObjectHandle hb = HandleOf(b);
    EXPECT_NE(hb, h);
    EXPECT_EQ(ResolveHandle(h), nullptr);
    EXPECT_EQ(ResolveHandle(hb), b);
    delete b;
    EXPECT_TRUE(HandleOf(nullptr).IsNull());
}

TEST(ObjectLifetime, UnfreedScriptObjectsGoWithTheScripter)
{
    ASSERT_EQ(TMockBase::Alive, 0);
    {
        auto s = MockScripter();
        s->SetSourceText(QStringLiteral("var A, B;\nbegin\n  A := TMockBase.Create;\n  B := TMockDerived.Create;\n  TMockBase.Create;\nend."));
        s->Execute();
        EXPECT_EQ(TMockBase::Alive, 2);   // the unnamed one went with the run; the globals hold two
    }
    EXPECT_EQ(TMockBase::Alive, 0);
}

TEST(ObjectLifetime, AMillionRecordReadsKeepMemoryFlat)
{
    auto s = MockScripter();
    TMockBase host;
    s->AddObject(QStringLiteral("Host"), &host);
    TMockBase::MostPointsAlive = 0;
    s->SetSourceText(QStringLiteral("var i, sum;\nbegin\n  sum := 0;\n  for i := 1 to 1000000 do sum := sum + Host.Pos.X;\n  result := sum;\nend."));
    EXPECT_EQ(s->Execute().ToInt64(), 3000000);
    EXPECT_LE(TMockBase::MostPointsAlive, 1);   // the last read's wrapper at most, never a pile
    EXPECT_EQ(TPointWrapper::Alive, 0);
}

TEST(ObjectLifetime, WhatTheHostHandsInCannotBeFreedByTheScript)
{
    auto s = MockScripter();
    TMockBase host;
    s->AddObject(QStringLiteral("Host"), &host);
    for (const char* member : {"Free", "Destroy", "BeforeDestruction", "AfterConstruction"}) {
        const QString got = RunText(*s, QStringLiteral("Host.%1; result := 'ran'").arg(QLatin1String(member)));
        EXPECT_EQ(got.toStdString(), QStringLiteral("error: %1 refused: the object is owned by the program").arg(QLatin1String(member)).toStdString());
    }
    EXPECT_EQ(RunText(*s, QStringLiteral("try Host.Free; except result := 'caught'; end")), QStringLiteral("caught"));
    // The program object keeps no object the script made; its own objects it may keep.
    EXPECT_EQ(RunText(*s, QStringLiteral("Host.Partner := TMockBase.Create")).toStdString(),
              "error: An object the script made cannot be kept by a TMockBase: the script frees it");
    EXPECT_EQ(host.FPartner, nullptr);
    TMockBase other;
    other.FName = QStringLiteral("other");
    s->AddObject(QStringLiteral("Other"), &other);
    EXPECT_EQ(RunText(*s, QStringLiteral("Host.Partner := Other; result := Host.Partner.Name")), QStringLiteral("other"));
}

}  // namespace
}  // namespace brs::script::test

namespace brs::script::test {
namespace {

// Qt objects reach scripts through their stand-ins: one per Qt object, gone with it. A widget deleted with
// its parent reads as freed in a script that still holds it; members declared on Qt classes run on the Qt
// object; a Qt argument of another class is refused by name.
TEST(ObjectLifetime, AQtObjectDeletedByItsParentReadsAsFreed)
{
    auto s = MockScripter();
    TatScriptClass& cls = s->DefineClass(QStringLiteral("TQtThing"), nullptr, &TQtObjectRef::StaticClass());
    BindMethod(cls, QStringLiteral("ObjectName"), &QObject::objectName);
    BindMethod(cls, QStringLiteral("SetObjectName"), static_cast<void (QObject::*)(const QString&)>(&QObject::setObjectName));
    BindProperty(cls, QStringLiteral("Visible"), &QWidget::isVisible);
    struct TParents {
        static QString ParentName(QWidget* w) { return w->parentWidget() ? w->parentWidget()->objectName() : QStringLiteral("-"); }
    };
    BindRoutine(*s->Libraries().front(), QStringLiteral("ParentName"), &TParents::ParentName);
    auto* parent = new QWidget;
    parent->setObjectName(QStringLiteral("frame"));
    auto* child = new QWidget(parent);
    auto* plain = new QObject(parent);
    TQtObjectRef* ref = TQtObjectRef::Of(child);
    EXPECT_EQ(TQtObjectRef::Of(child), ref);   // one stand-in per Qt object
    EXPECT_EQ(ResolveHandle(HandleOf(TQtObjectRef::Of(child))), ref);
    s->AddObject(QStringLiteral("Child"), ref);
    s->AddObject(QStringLiteral("Plain"), TQtObjectRef::Of(plain));
    s->SetSourceText(QStringLiteral("var kept;\nbegin\n  if Input = 1 then kept := Child;\n"
                                    "  if Input = 1 then begin Child.SetObjectName('c'); result := Child.ObjectName + ParentName(Child) + IntToStr(Ord(Child.Visible)); end\n"
                                    "  else if Input = 2 then result := ParentName(Plain)\n  else result := kept.ObjectName;\nend."));
    EXPECT_EQ(s->Execute(1).ToString(), QStringLiteral("cframe0"));
    EXPECT_EQ(child->objectName(), QStringLiteral("c"));
    try {
        s->Execute(2);
        ADD_FAILURE() << "a QObject passed as a QWidget";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Argument 0: an object of class QWidget expected, not an object of class QObject"));
    }
    const TObjectHandle handle = HandleOf(TQtObjectRef::Of(child));
    s->RemoveObject(QStringLiteral("Child"));
    s->RemoveObject(QStringLiteral("Plain"));
    delete parent;   // Qt deletes the child and the plain object, and their stand-ins go with them
    EXPECT_EQ(ResolveHandle(handle), nullptr);
    try {
        s->Execute(3);
        ADD_FAILURE() << "a deleted widget was used";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The object was freed"));
        EXPECT_EQ(e.Line, 6);
    }
}

// A stand-in destroyed first leaves its Qt object alone (or takes it along when it owns it); the next
// look-up makes a new stand-in.
TEST(ObjectLifetime, AQtStandInGoesWithoutItsObjectUnlessItOwnsIt)
{
    QObject obj;
    delete TQtObjectRef::Of(&obj);
    TQtObjectRef* again = TQtObjectRef::Of(&obj);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Object(), &obj);
    delete again;
    auto* owned = new QObject;
    QPointer<QObject> watch(owned);
    TQtObjectRef::Of(owned)->SetOwnsObject(true);
    delete TQtObjectRef::Of(owned);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(TQtObjectRef::Of(nullptr), nullptr);
}

// ---- Events ----------------------------------------------------------------------------------------

const char* const EventScript = R"(
procedure Changed(Sender);
begin
  Sender.Tag := Sender.Tag + 1;
end;

function Check(Sender, Value: Integer; var Handled: Boolean): Boolean;
begin
  Handled := Value > 10;
  result := Value mod 2 = 0;
end;

begin
  if Input = 'set' then begin
    Host.OnChange := @Changed;
    Host.OnValidate := @Check;
  end else if Input = 'clear' then
    Host.OnChange := nil
  else if Input = 'plain' then
    Host.OnPlain := @Changed;
end.
)";

// Runs the script with Input 'set' (it sets Changed and Check as the host's handlers), then fires the events.
void ExpectTheSetHandlersAnswer(TatPascalScripter& s, TMockBase& host)
{
    s.Execute(Variant(QStringLiteral("set")));
    host.Change();
    host.Change();
    EXPECT_EQ(host.FTag, 2);
    // A function type answers the routine's result; a by-reference argument is read back.
    EXPECT_EQ(host.Validate(4), QStringLiteral("1/0"));
    EXPECT_EQ(host.Validate(13), QStringLiteral("0/1"));
}

TEST(ScriptEvents, HandlersRunWithTheEventsArgumentsAndAnswer)
{
    auto s = MockScripter();
    TMockBase host;
    s->AddObject(QStringLiteral("Host"), &host);
    s->SetSourceText(QString::fromUtf8(EventScript));
    ExpectTheSetHandlersAnswer(*s, host);
    // The handler names its routine: a new program's routine of that name runs (its look-up is not kept
    // across programs), and without one the event raises the script's error.
    s->SetSourceText(QStringLiteral("procedure Changed(Sender);\nbegin\n  Sender.Tag := Sender.Tag + 10;\nend;"));
    host.Change();
    EXPECT_EQ(host.FTag, 12);
    s->SetSourceText(QStringLiteral("procedure Other;\nbegin\nend;"));
    EXPECT_THROW(host.Change(), EScriptError);
    EXPECT_EQ(host.FTag, 12);
    host.FTag = 2;
    s->SetSourceText(QString::fromUtf8(EventScript));
    s->Execute(Variant(QStringLiteral("clear")));
    EXPECT_FALSE(host.FOnChange.Assigned());
    host.Change();
    EXPECT_EQ(host.FTag, 2);
    try {
        s->Execute(Variant(QStringLiteral("plain")));
        FAIL() << "an event without adapter took a handler";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Event adapter not defined for 'OnPlain' property (TMockPlainEvent)"));
    }
}

// The same handlers written in Basic answer the program's events as the Pascal ones do.
TEST(ScriptEvents, BasicHandlersAnswerAsPascalOnes)
{
    auto s = MockScripter();
    s->SetLanguage(slBasic);
    TMockBase host;
    s->AddObject(QStringLiteral("Host"), &host);
    s->SetSourceText(QStringLiteral(
        "Sub Changed(Sender)\n  Sender.Tag = Sender.Tag + 1\nEnd Sub\n"
        "Function Check(Sender, Value As Integer, ByRef Handled As Boolean) As Boolean\n"
        "  Handled = Value > 10\n  Check = Value Mod 2 = 0\nEnd Function\n"
        "If Input = \"set\" Then\n  Host.OnChange = AddressOf Changed\n  Host.OnValidate = AddressOf Check\n"
        "Else\n  Host.OnChange = Nothing\nEnd If\n"));
    ExpectTheSetHandlersAnswer(*s, host);
    s->Execute(Variant(QStringLiteral("clear")));
    EXPECT_FALSE(host.FOnChange.Assigned());
    host.Change();
    EXPECT_EQ(host.FTag, 2);
}

// A handler that fires its own event through the program runs fifty handlers deep, each with its own
// locals; an error raised deep inside ends the outermost firing, and the next firing starts on a whole stack.
TEST(ScriptEvents, AHandlerFiringItsOwnEventRecursesWithItsOwnLocals)
{
    auto s = MockScripter();
    TMockBase host;
    s->AddObject(QStringLiteral("Host"), &host);
    s->SetSourceText(QStringLiteral(
        "procedure Changed(Sender);\nvar k: Integer;\nbegin\n  k := k + 1;\n  Sender.Tag := Sender.Tag + k;\n"
        "  if Sender.Tag = 60 then raise Exception.Create('deep');\n  if Sender.Tag mod 50 <> 0 then Sender.Change;\nend;\n"
        "begin\n  Host.OnChange := @Changed;\nend."));
    s->Execute();
    host.Change();
    EXPECT_EQ(host.FTag, 50);
    try {
        host.Change();
        FAIL() << "the error raised ten handlers deep did not reach the program";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("deep"));
        EXPECT_EQ(e.Line, 6);
    }
    EXPECT_EQ(host.FTag, 60);
    host.FTag = 0;
    host.Change();
    EXPECT_EQ(host.FTag, 50);
}

TEST(ScriptEvents, AHandlerDiesWithItsScripterAndStaysOnItsThread)
{
    TMockBase host;
    {
        auto s = MockScripter();
        s->AddObject(QStringLiteral("Host"), &host);
        s->SetSourceText(QString::fromUtf8(EventScript));
        s->Execute(Variant(QStringLiteral("set")));
        std::thread other([&] { host.Change(); });   // logged and skipped
        other.join();
        EXPECT_EQ(host.FTag, 0);
        host.Change();
        EXPECT_EQ(host.FTag, 1);
    }
    host.Change();   // the scripter is gone: nothing runs
    EXPECT_EQ(host.FTag, 1);
    EXPECT_EQ(host.Validate(4), QStringLiteral("0/0"));
}

}  // namespace
}  // namespace brs::script::test
