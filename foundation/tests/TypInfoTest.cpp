/*
 * Checks the run-time property tables of classes, and the string lists and comma texts used beside
 * them. A sample class and its child publish fields, methods and an event by name; the tests then
 * find those entries, read their kind and flags, and read or write values through them. The
 * remaining tests cover comma-separated text in both directions and how a string list keeps an
 * object with each line.
 */
#include "foundation/objects/Classes.h"
#include "foundation/objects/TypInfo.h"

#include <gtest/gtest.h>
#include <functional>

namespace brs {
namespace {

BRS_ENUM(TFitMode, fmNone, fmStretch, fmFit)
BRS_ENUM(TOption, opA, opB, opC)
using TOptions = TSet<TOption>;

class TSample : public TPersistent {
    BRS_CLASS(TSample, TPersistent)
public:
    // The list belongs to the sample: it is made here and deleted in the destructor, while the
    // published "List" property only exposes the pointer.
    TSample() { FList = new TStringList; }
    ~TSample() override { delete FList; }
    int FWidth = 640;
    TFitMode FMode = fmFit;
    QString FName;
    bool FKeep = false;
    double FStamp = 0;
    TColor FColor = clWhite;
    TOptions FOptions;
    TStringList* FList;
    QString GetUpper() const { return FName.toUpper(); }
    int FSetCount = 0;
    // Counts its calls, so a test can tell a write through the setter from a direct write to the
    // field.
    void SetWidth(int w) { FWidth = w; ++FSetCount; }
    bool IsNameStored() const { return !FName.isEmpty(); }
    TEvent<void(int)> FOnChange;
};

// Publishes "Keep" again with another default, on the field inherited from TSample, to show that a
// child's entry takes the place of its base's.
class TSampleChild : public TSample {
    BRS_CLASS(TSampleChild, TSample)
public:
    int FExtra = 0;
};

// A field pointer alone serves for reading and writing, a further method takes over the writing,
// and a lone const method such as GetUpper makes the property read-only. Stored names a method
// that is asked about the object in question. Stamp is a plain double, so its date type has to be
// given; without it nothing would mark the value as a date.
BRS_PUBLISHED(TSample,
    prop("Width", &Self::FWidth, &Self::SetWidth).Default(640),
    prop("Mode", &Self::FMode).Default(fmFit),
    prop("Name", &Self::FName).Stored(&Self::IsNameStored),
    prop("Keep", &Self::FKeep).Default(false),
    prop("Stamp", &Self::FStamp).Type(TypeInfoTDateTime()),
    prop("Color", &Self::FColor),
    prop("Options", &Self::FOptions),
    prop("List", &Self::FList),
    prop("Upper", &Self::GetUpper),
    prop("OnChange", &Self::FOnChange))

BRS_PUBLISHED(TSampleChild,
    prop("Extra", &Self::FExtra),
    prop("Keep", &Self::FKeep).Default(true))

TEST(PropertyTables, ListBaseFirstInDeclarationOrderWithOverridesInPlace)
{
    TSampleChild c;
    QStringList names;
    for (const TPropInfo* p : c.ClassType().Properties()) names << p->Name;
    EXPECT_EQ(names.join(','), "Width,Mode,Name,Keep,Stamp,Color,Options,List,Upper,OnChange,Extra");
    // The name is found in lower case, and 1 is the child's default of true; the base's entry
    // would give 0.
    EXPECT_EQ(GetPropInfo(c, "keep")->DefaultValue, 1);
    EXPECT_TRUE(c.InheritsFrom(TSample::StaticClass()));
    EXPECT_EQ(c.ClassName(), "TSampleChild");
}

TEST(PropertyTables, KindsAccessAndStoredFlags)
{
    TSample s;
    struct Case { const char* name; TTypeKind kind; bool write; };
    // A bool counts as an enumeration and a colour as an integer. "Upper" has no setter and is the
    // one entry here that cannot be written.
    for (const Case& c : {Case{"Width", tkInteger, true}, Case{"Mode", tkEnumeration, true},
                          Case{"Name", tkLString, true}, Case{"Keep", tkEnumeration, true},
                          Case{"Stamp", tkFloat, true}, Case{"Color", tkInteger, true},
                          Case{"Options", tkSet, true}, Case{"List", tkClass, true},
                          Case{"Upper", tkLString, false}, Case{"OnChange", tkMethod, true}}) {
        const TPropInfo* p = GetPropInfo(s, c.name);
        // Stops the test here, since the lines below go through the pointer.
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->Kind(), c.kind) << c.name;
        EXPECT_EQ(p->HasWrite(), c.write) << c.name;
    }
    const TPropInfo& name = GetPropInfoOrRaise(s, "Name");
    // The answer comes from IsNameStored on this object at the time of the call: false for the
    // empty name, true once the name is "x".
    EXPECT_FALSE(name.IsStored(s));
    s.FName = "x";
    EXPECT_TRUE(name.IsStored(s));
    EXPECT_EQ(GetPropInfo(s, "List")->ObjectClass(), &TStringList::StaticClass());
    EXPECT_THROW(GetPropValue(s, "Missing"), EPropertyError);
    EXPECT_THROW(SetPropValue(s, "Upper", "a"), EPropertyError);
}

TEST(PropertyTables, NamesMatchWithoutRegardToCase)
{
    // Names compare as the Unicode case-insensitive comparison does; ASCII ones are compared in place.
    struct Case { QString a, b; bool same; };
    const QChar kelvin(0x212A);  // KELVIN SIGN: folds to 'k'
    // "@" and "`", like "[" and "{", differ by 0x20 just as upper and lower case letters do, so a
    // comparison that merely ignored that bit would wrongly match them. The Kelvin sign pairs a
    // non-ASCII name with an ASCII one. Folding goes character by character, so "ß" does not equal
    // "SS".
    for (const Case& c : {Case{"FileName", "filename", true}, Case{"FILENAME", "FileName", true},
                          Case{"FileName", "FileNam", false}, Case{"FileName", "FileNamf", false},
                          Case{"A@", "a`", false}, Case{"Z[", "z{", false},
                          Case{QString::fromUtf8("Ärger"), QString::fromUtf8("äRGER"), true},
                          Case{QString(kelvin) + "ey", "KEY", true}, Case{QString(kelvin) + "ey", "Kez", false},
                          Case{QString::fromUtf8("Straße"), "STRASSE", false}, Case{"", "", true}}) {
        EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(SameName(c.b, c.a), c.same) << c.b.toStdString() << " / " << c.a.toStdString();
        EXPECT_EQ(c.a.compare(c.b, Qt::CaseInsensitive) == 0, c.same) << c.a.toStdString();
        // Equal names must have equal hashes, or a look-up by hash would miss them. Different
        // names may share one, so nothing is asked of them.
        if (c.same) EXPECT_EQ(NameHash(c.a), NameHash(c.b)) << c.a.toStdString();
    }
    // A look-up takes a part of a longer text as it stands.
    TSampleChild child;
    const QString path = QStringLiteral("list.EXTRA.mode");
    // Characters 5 to 9 of the path are "EXTRA". The view has no closing zero, so the look-up must
    // keep to its length: the three characters "lis" find nothing although a "t" follows in the
    // text.
    EXPECT_EQ(child.ClassType().FindProperty(QStringView(path).mid(5, 5)), GetPropInfo(child, "Extra"));
    EXPECT_EQ(child.ClassType().FindProperty(QStringView(path).left(4)), GetPropInfo(child, "List"));
    EXPECT_EQ(child.ClassType().FindProperty(QStringView(path).left(3)), nullptr);
    EXPECT_EQ(child.ClassType().FindProperty(QStringLiteral("KEEP"))->DefaultValue, 1);
    // Spaces around the name and its case are ignored, but a name with its last letter missing
    // gives -1.
    EXPECT_EQ(GetPropInfo(child, "Mode")->PropType->GetEnumValue(QStringLiteral(" FMSTRETCH ")), int(fmStretch));
    EXPECT_EQ(GetPropInfo(child, "Mode")->PropType->GetEnumValue(QStringLiteral("fmStretc")), -1);
}

TEST(PropertyTables, ValuesByNameGoThroughSetters)
{
    TSample s;
    SetPropValue(s, "Width", "12");
    EXPECT_EQ(s.FWidth, 12);
    // One call of SetWidth shows that the text was converted and passed to the setter, not written
    // to the field.
    EXPECT_EQ(s.FSetCount, 1);
    SetPropValue(s, "Mode", "fmstretch");
    EXPECT_EQ(s.FMode, fmStretch);
    EXPECT_EQ(GetPropValue(s, "Mode").ToString(), "fmStretch");
    // Brackets are accepted when writing a set but are not part of the text read back.
    SetPropValue(s, "Options", "[opA,opC]");
    EXPECT_EQ(GetPropValue(s, "Options").ToString(), "opA,opC");
    EXPECT_THROW(SetPropValue(s, "Options", "opZ"), EPropertyError);
    SetPropValue(s, "Keep", "True");
    EXPECT_TRUE(s.FKeep);
    SetPropValue(s, "Color", "clRed");
    EXPECT_EQ(s.FColor, clRed);
    EXPECT_EQ(GetPropValue(s, "Stamp").VarType(), varDate);
    QString ident;
    EXPECT_TRUE(GetPropInfo(s, "Color")->PropType->IntToIdent(clWhite, ident));
    EXPECT_EQ(ident, "clWhite");
}

TEST(PropertyTables, EventsCompareByObjectAndMethod)
{
    struct Listener {
        int calls = 0;
        void OnA(int v) { calls += v; }
        void OnB(int v) { calls -= v; }
    } l1, l2;
    // a and a2 are made separately from the same object and method; b differs from a in the method
    // alone, c in the object alone.
    TEvent<void(int)> a(&l1, &Listener::OnA), a2(&l1, &Listener::OnA), b(&l1, &Listener::OnB), c(&l2, &Listener::OnA);
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == c);
    TSample s;
    // Method() gives the event in a form without its argument types, which is what a property
    // holds. The 5 must arrive in OnA of l1; OnB would leave -5.
    SetMethodProp(s, GetPropInfoOrRaise(s, "OnChange"), a.Method());
    s.FOnChange(5);
    EXPECT_EQ(l1.calls, 5);
    EXPECT_TRUE(GetMethodProp(s, GetPropInfoOrRaise(s, "OnChange")) == a.Method());
}

TEST(CommaText, RoundTripsAndMatchesDelphiQuoting)
{
    struct Case { QStringList list; QString text; };
    // Spaces, commas and quotes cause an item to be quoted, and quotes inside it are doubled. A
    // single empty item is written as a pair of quotes to tell it from an empty list, while after
    // another item the comma is enough.
    for (const Case& c : {Case{{"a", "b"}, "a,b"}, Case{{"a b", "c"}, "\"a b\",c"},
                          Case{{"say \"hi\"", "x,y"}, "\"say \"\"hi\"\"\",\"x,y\""},
                          Case{{""}, "\"\""}, Case{{"a", ""}, "a,"}}) {
        EXPECT_EQ(ToCommaText(c.list), c.text);
        EXPECT_EQ(FromCommaText(c.text), c.list) << c.text.toStdString();
    }
    // Spaces around unquoted items are skipped.
    EXPECT_EQ(FromCommaText("  a ,  b"), (QStringList{"a", "b"}));
}

TEST(CommaText, TextEndsAtTheFirstZeroCharacter)
{
    // The length is passed because a plain C string would already end at the zero. Of the seven
    // characters only "a,b" count.
    EXPECT_EQ(FromCommaText(QString::fromLatin1("a,b\0c,d", 7)), (QStringList{"a", "b"}));
    EXPECT_EQ(FromCommaText(QString::fromLatin1("\0x", 2)), QStringList());
    // The zero ends the text inside quotes as well: the open item gives "a", and the "c" behind it
    // is never reached.
    EXPECT_EQ(FromCommaText(QString::fromLatin1("\"a\0b\",c", 7)), (QStringList{"a"}));
}

// Each line's object follows its line; a step that replaces the whole text drops them.
TEST(StringsObjects, FollowTheirLines)
{
    // Used only for their addresses, which are compared and not followed.
    TStringList owners[3];
    TPersistent* a = &owners[0];
    TPersistent* b = &owners[1];
    TPersistent* c = &owners[2];
    struct Step {
        const char* Case;
        std::function<void(TStringList&)> Do;
        QStringList Lines;
        std::vector<TPersistent*> Objects;
    };
    // The steps run in this order on one list, each starting from the lines and objects the one
    // before it left, so a step cannot be moved or removed alone.
    const Step steps[] = {
        {"a line without an object", [](TStringList& l) { l.Add("x"); }, {"x"}, {nullptr}},
        {"add with objects", [&](TStringList& l) { l.AddObject("a", a); l.AddObject("b", b); }, {"x", "a", "b"}, {nullptr, a, b}},
        {"insert in front", [](TStringList& l) { l.Insert(0, "i"); }, {"i", "x", "a", "b"}, {nullptr, nullptr, a, b}},
        {"delete before", [](TStringList& l) { l.Delete(1); }, {"i", "a", "b"}, {nullptr, a, b}},
        {"put keeps the object", [](TStringList& l) { l.Put(1, "A"); }, {"i", "A", "b"}, {nullptr, a, b}},
        {"put an object", [&](TStringList& l) { l.PutObject(0, c); }, {"i", "A", "b"}, {c, a, b}},
        {"a value removed", [](TStringList& l) { l.SetValues("A", ""); }, {"i", "A", "b"}, {c, a, b}},
        {"plain add after", [](TStringList& l) { l.Add("z"); }, {"i", "A", "b", "z"}, {c, a, b, nullptr}},
        {"new text", [](TStringList& l) { l.SetText("p\nq"); }, {"p", "q"}, {nullptr, nullptr}},
    };
    TStringList list;
    for (const Step& s : steps) {
        s.Do(list);
        // Must stop the test on a difference, because the loop below indexes the expected objects
        // by the real line count.
        ASSERT_EQ(list.List(), s.Lines) << s.Case;
        for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Objects(i), s.Objects[i]) << s.Case << " line " << i;
    }
    TStringList copy;
    list.PutObject(1, b);
    copy.Assign(&list);
    EXPECT_EQ(copy.Objects(1), b);
    copy.Clear();
    // The new line takes the place of an old one and must not inherit the object that stood there.
    copy.Add("after clear");
    EXPECT_EQ(copy.Objects(0), nullptr);
    EXPECT_THROW(copy.Objects(1), EListError);
}

}  // namespace
}  // namespace brs
