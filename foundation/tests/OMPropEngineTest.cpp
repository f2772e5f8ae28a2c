/*
 * Drives the published properties of small test items through their definitions: registering,
 * finding, reading, writing, defaults, validation, substitution, text form and copying. A
 * definition belongs to a class and sits in a registry shared by the whole process, so a change
 * made through one item is seen by the other items of that class and by later tests. Tests that
 * alter an existing definition therefore hold a guard that writes the saved settings back, and
 * tests that add definitions do so on a class of their own inside a registry scope. Many tests
 * walk a table of cases, with the guard made inside the loop where each row changes a definition.
 */
#include "OMTestClasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace brs::test {
namespace {

// Restores a global definition after a test changed it.
class TDefGuard {
public:
    // Looks the definition up by class and name and copies its settings before the test touches
    // them. The guard must be made before the first change, or the changed state is what gets
    // restored.
    explicit TDefGuard(TClass cls, const char* name) : FDef(GlobalProps()->FindProp(cls, name)), FBackup(nullptr)
    {
        EXPECT_NE(FDef, nullptr) << name;
        FBackup.Assign(FDef);
        FDeclared = FDef->DeclaredType;
        FData = FDef->DataType;
        FVisible = FDef->Visible;
    }
    ~TDefGuard()
    {
        // The three fields saved on their own are written after Assign, so they end at their saved
        // values whatever Assign does to them. The other settings a test changes, such as
        // Required, Caption or DefaultValue, depend on Assign to come back.
        FDef->Assign(&FBackup);
        FDef->DeclaredType = FDeclared;
        FDef->DataType = FData;
        FDef->Visible = FVisible;
    }
    TOMProp* operator->() const { return FDef; }
    TOMProp* get() const { return FDef; }

private:
    // Points at the registry's own object, which the guard changes in place and does not delete.
    // The definition must outlive the guard.
    TOMProp* FDef;
    TOMProp FBackup;
    TPropDataType FDeclared, FData;
    bool FVisible;
};

TClass ItemClass() { return &TTestItem::StaticClass(); }

// A class of its own for tests that add definitions for good.
class TLooseItem : public TXOMObject {
    BRS_CLASS(TLooseItem, TXOMObject)
public:
    using TXOMObject::TXOMObject;
};
BRS_PUBLISHED(TLooseItem)

TEST(PropertyEngine, DefinitionsRegisteredOncePerClass)
{
    auto c = Make<TTestItems>();
    for (int i = 0; i < 3; ++i) c->New();
    TTestItems children({}, nullptr, &TTestChild::StaticClass());
    for (int i = 0; i < 2; ++i) children.Add();
    // Three items and two children were made, so registering per item would give 3 and 2 here. The
    // counter is kept by class name, and each class must have run once.
    EXPECT_EQ(TTestItem::DefinePropsRuns.value("TTestItem"), 1);
    EXPECT_EQ(TTestItem::DefinePropsRuns.value("TTestChild"), 1);
    const int own = static_cast<int>(TTestItem::StaticClass().Properties().size());
    EXPECT_EQ(c->At(0)->GetPropCount(), own);
    // A subclass gets definitions for its inherited properties as well, here those of TTestItem
    // plus one more.
    EXPECT_EQ(PropEngine()->PropCount(&TTestChild::StaticClass()), own + 1);
    for (int i = 0; i < own; ++i) {
        const TOMProp* d = c->At(0)->GetProps(i);
        EXPECT_EQ(d->PropName(), TTestItem::StaticClass().Properties()[i]->Name);
        EXPECT_EQ(d->Caption, d->PropName());
        EXPECT_EQ(d->PropClass(), ItemClass());
    }
    EXPECT_EQ(c->At(0)->GetProp("tItLe"), c->At(0)->GetProp("Title"));
    // Names are found without regard to case, but each class has its own definition object even
    // for an inherited property. Changing Title on TTestItem thus leaves the Title of TTestChild
    // alone.
    EXPECT_NE(PropEngine()->GetClassProperty(&TTestChild::StaticClass(), "Title"), c->At(0)->GetProp("Title"));

    // The declared type comes from the property's type and the data type says how its values are
    // handled. They part for Notes, declared dtClass but handled as dtStringList. Upper shows that
    // a read-only property can still be marked as stored, so code that writes values has to look
    // at both flags.
    struct Case { const char* name; TTypeKind kind; TPropDataType declared; TPropDataType data; bool stored; bool readOnly; const char* enums; };
    const Case cases[] = {
        {"Title", tkLString, dtString, dtString, true, false, ""},
        {"Count", tkInteger, dtInteger, dtInteger, true, false, ""},
        {"Ratio", tkFloat, dtFloat, dtFloat, true, false, ""},
        {"Taken", tkFloat, dtFloat, dtFloat, true, false, ""},
        {"Flag", tkEnumeration, dtEnum, dtEnum, true, false, "True,False"},
        {"Color", tkEnumeration, dtEnum, dtEnum, true, false, "tcRed,tcGreen,tcBlue"},
        {"Flags", tkSet, dtSet, dtSet, true, false, "tfA,tfB,tfC"},
        {"Notes", tkClass, dtClass, dtStringList, true, false, ""},
        {"Link", tkClass, dtClass, dtClass, true, false, ""},
        {"Scratch", tkLString, dtString, dtString, false, false, ""},
        {"Upper", tkLString, dtString, dtString, true, true, ""},
        {"Marked", tkEnumeration, dtBoolean, dtBoolean, false, false, "True,False"},
        {"State", tkEnumeration, dtEnum, dtEnum, true, false, "omCreated,omInserted,omUpdated,omDeleted"},
    };
    for (const Case& k : cases) {
        const TOMProp* d = c->At(0)->GetProp(k.name);
        ASSERT_NE(d, nullptr) << k.name;
        EXPECT_EQ(d->Kind(), k.kind) << k.name;
        EXPECT_EQ(d->DeclaredType, k.declared) << k.name;
        EXPECT_EQ(d->DataType, k.data) << k.name;
        EXPECT_EQ(d->Stored, k.stored) << k.name;
        EXPECT_EQ(d->ReadOnly, k.readOnly) << k.name;
        EXPECT_EQ(d->ShowReadOnly(), k.readOnly) << k.name;
        EXPECT_EQ(d->EnumNames.join(','), k.enums) << k.name;
    }
    EXPECT_FALSE(c->At(0)->GetProp("Marked")->Visible);
    // IsBoolean cannot go by the data type alone: Flag and Color are both dtEnum, and just the one
    // with the names True and False counts as boolean.
    EXPECT_TRUE(c->At(0)->GetProp("Flag")->IsBoolean());
    EXPECT_FALSE(c->At(0)->GetProp("Color")->IsBoolean());
}

TEST(PropertyEngine, BaseRegistryHoldsTheItemBaseProperties)
{
    EXPECT_TRUE(GlobalProps()->IsClassRead(&TXOMObject::StaticClass()));
    EXPECT_EQ(BaseProps()->PropCount(&TXOMObject::StaticClass()),
              static_cast<int>(TXOMObject::StaticClass().Properties().size()));
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    EXPECT_TRUE(a->GetProp("GUID")->IsBaseProperty());
    EXPECT_FALSE(a->GetProp("Title")->IsBaseProperty());
    // BaseDefinition leads from the definition of a derived class to the one the base registry
    // keeps under TXOMObject for the same name. Title has no counterpart there, so it gives null.
    EXPECT_EQ(a->GetProp("GUID")->BaseDefinition(), BaseProps()->FindProp(&TXOMObject::StaticClass(), "GUID"));
    EXPECT_EQ(a->GetProp("Title")->BaseDefinition(), nullptr);
    // A bare TXOMObject's class holds no definition but the hidden "Marked" one its construction asks for.
    auto* bare = NewObject<TXOMObject>(nullptr);
    EXPECT_EQ(bare->GetPropCount(), 1);
    EXPECT_EQ(bare->GetProps(0)->PropName(), "Marked");
    EXPECT_FALSE(bare->GetProps(0)->Stored);
    Free(bare);
}

TEST(PropertyEngine, ARegistryScopeTakesBackWhatWasAddedInIt)
{
    auto c = Make<TTestItems>(TClassOptions{}, nullptr, &TLooseItem::StaticClass());
    // The item is made before the scope opens, so whatever its construction registers stays
    // outside the scope. What remains for the scope to take back at its closing brace is the one
    // definition added inside it.
    TXOMObject* a = c->Add();
    const int before = PropEngine()->PropCount(&TLooseItem::StaticClass());
    {
        TPropRegistryScope scope;
        a->AddPropDefinition("Transient", dtUnknown);
        EXPECT_EQ(PropEngine()->PropCount(&TLooseItem::StaticClass()), before + 1);
    }
    EXPECT_EQ(PropEngine()->PropCount(&TLooseItem::StaticClass()), before);
    EXPECT_EQ(GlobalProps()->FindProp(&TLooseItem::StaticClass(), "Transient"), nullptr);
}

TEST(PropertyEngine, AddPropDefinitionOfAnUnknownNameIsHiddenAndUnstored)
{
    // Declared before the collection and so destroyed after it: the items are gone by the time the
    // scope removes the definitions added here.
    TPropRegistryScope scope;
    auto c = Make<TTestItems>(TClassOptions{}, nullptr, &TLooseItem::StaticClass());
    TXOMObject* a = c->Add();
    const int before = PropEngine()->PropCount(&TLooseItem::StaticClass());
    TOMProp* d = a->AddPropDefinition("Nickname", dtUnknown);
    // Adding a name a second time, in other letters, gives back the existing definition instead of
    // a second one, which is why the count below rises by one and not by two.
    EXPECT_EQ(a->AddPropDefinition("NICKNAME", dtUnknown), d);
    EXPECT_EQ(PropEngine()->PropCount(&TLooseItem::StaticClass()), before + 1);
    EXPECT_FALSE(d->Visible);
    EXPECT_FALSE(d->Stored);
    EXPECT_EQ(d->Kind(), tkUnknown);
    EXPECT_EQ(d->Caption, "Nickname");
    // No property stands behind this definition, so reading it from a real object throws. A null
    // object is answered with a null value instead, even for a definition of unknown kind.
    EXPECT_THROW(d->GetValue(a), EPropertyError);
    EXPECT_TRUE(d->GetValue(nullptr).IsNull());
}

TEST(PropertyEngine, BoolIntShowsAndWritesTrueAndFalse)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    TDefGuard count(ItemClass(), "Count");
    // For a name that already exists this retypes the registered definition in place and gives it
    // a default and options to match, hence the guard above. The field itself stays an int: 1
    // shows as True, and writing True stores 1.
    a->AddPropDefinition("Count", dtBoolInt);
    EXPECT_EQ(count->DataType, dtBoolInt);
    EXPECT_EQ(count->DefaultValue.ToString(), "0");
    EXPECT_EQ(count->Options()->List().join(','), "True,False");
    a->FCount = 1;
    EXPECT_EQ(count->GetDisplayText(a), "True");
    a->FCount = 0;
    EXPECT_EQ(count->GetDisplayText(a), "False");
    count->SetValue(nullptr, a, "True");
    EXPECT_EQ(a->FCount, 1);
    count->SetValue(nullptr, a, "False");
    EXPECT_EQ(a->FCount, 0);
}

TEST(PropertyEngine, ValuesOfEveryKind)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    TTestItem* other = c->New();
    struct Case { const char* prop; Variant write; const char* text; };
    // The rows run in order on one item, so a later row overwrites what an earlier one left: the
    // empty text for Count has to turn 42 into 0. An enumeration takes a name or an ordinal, where
    // 1 gives tcGreen. A set takes names with or without brackets and reads back without them,
    // except that the empty set reads as []. Notes splits at line breaks and not at commas, and
    // its text ends with a line break.
    const Case cases[] = {
        {"Title", "hello, world", "hello, world"},
        {"Title", Variant::Null(), ""},
        {"Count", "42", "42"},
        {"Count", "", "0"},
        {"Ratio", "2.5", "2.5"},
        {"Ratio", 0.1, "0.1"},
        {"Taken", 45000.5, "45000.5"},
        {"Flag", "True", "True"},
        {"Flag", "", "False"},
        {"Color", "tcBlue", "tcBlue"},
        {"Color", 1, "tcGreen"},
        {"Flags", "tfA,tfC", "tfA,tfC"},
        {"Flags", "[tfB]", "tfB"},
        {"Flags", "", "[]"},
        {"Notes", "x, y\r\nz", "x, y\r\nz\r\n"},
        {"Name", "named", "named"},
        {"State", "omDeleted", "omDeleted"},
    };
    for (const Case& k : cases) {
        TOMProp* d = a->GetProp(k.prop);
        d->SetValue(nullptr, a, k.write);
        EXPECT_EQ(d->GetValueText(a), k.text) << k.prop << " " << k.write.ToString().toStdString();
    }
    // The fields still hold what the last row for each property wrote, so the stored values can be
    // checked here beside their texts.
    EXPECT_TRUE(a->FFlag == false);
    EXPECT_TRUE(a->FFlags.IsEmpty());
    EXPECT_EQ(a->FNotes->Count(), 2);
    EXPECT_EQ(a->GetProp("Color")->GetValue(a).ToString(), "tcGreen");
    // Dates by data type.
    {
        // Taken is a plain float to the compiler, and the data type alone picks its text. One
        // value of a day plus 0.5 reads as a date, as a date with 12:00:00, or as the time alone.
        TDefGuard taken(ItemClass(), "Taken");
        a->FTaken = EncodeDate(2023, 3, 15) + 0.5;
        for (auto [type, text] : {std::pair{dtDate, "2023-03-15"}, {dtDateTime, "2023-03-15 12:00:00"}, {dtTime, "12:00:00"}}) {
            taken->DataType = type;
            EXPECT_EQ(taken->GetValueText(a), text);
        }
        a->FTaken = 0;
        // The loop above ended on dtTime, under which 0 could be read as midnight. It gives an
        // empty text instead, because zero stands for no date or time here.
        EXPECT_EQ(taken->GetValueText(a), "");
        taken->DataType = dtDateTime;
        taken->SetValue(nullptr, a, "2024-02-29 06:30:00");
        EXPECT_EQ(a->FTaken, EncodeDate(2024, 2, 29) + EncodeTime(6, 30, 0, 0));
    }
    // Objects: referred to, shared.
    TOMProp* link = a->GetProp("Link");
    link->SetValue(nullptr, a, Variant(static_cast<TPersistent*>(other)));
    EXPECT_EQ(a->FLink, other);
    EXPECT_EQ(link->GetValue(a).ToObject(), other);
    // Errors: an unknown name, text in a number, a read-only property.
    EXPECT_THROW(a->GetProp("Color")->SetValue(nullptr, a, "tcPurple"), EPropertyError);
    // Text that is no number raises the conversion error, while a wrong name and a read-only
    // property raise the property error. Callers that catch one kind do not get the other.
    EXPECT_THROW(a->GetProp("Count")->SetValue(nullptr, a, "many"), EConvertError);
    EXPECT_THROW(a->GetProp("Upper")->SetValue(nullptr, a, "X"), EPropertyError);
    // A written value records a change.
    a->SetState(omCreated);
    // The state was put to omCreated just before, so the omUpdated checked next can come from this
    // write alone.
    a->GetProp("Title")->SetValue(nullptr, a, "changed");
    EXPECT_EQ(a->State(), omUpdated);
}

TEST(PropertyEngine, NullValuesAsShown)
{
    TTestItem probe(nullptr);
    // The probe belongs to no collection. The definitions are asked for explicitly, so the lookups
    // below do not depend on another test having registered them.
    probe.EnsurePropsRegistered();
    struct Case { const char* prop; const char* shown; };
    for (const Case& k : {Case{"Flag", "False"}, Case{"Color", "tcRed"}, Case{"Count", "0"}, Case{"Flags", "[]"},
                          Case{"Notes", ""}, Case{"Title", ""}}) {
        const TOMProp* d = probe.GetProp(k.prop);
        // No object is involved: a null is shown as the zero value of the property's kind. For an
        // enumeration that is the name of ordinal 0, so Color gives tcRed, and for a set it is [].
        EXPECT_EQ(VarToStr(d->ToDisplay(Variant::Null())), k.shown) << k.prop;
    }
}

TEST(PropertyEngine, ApplyDefaultByKind)
{
    auto c = Make<TTestItems>();
    struct Case { const char* prop; Variant def; std::function<void(TTestItem*)> before; const char* after; };
    // Whether a default replaces a value depends on the kind. Text is filled when empty, so "mine"
    // stays. Enumerations, sets and string lists are overwritten even when they hold something:
    // tcGreen gives way to tcBlue. A read-only property is passed over, and a null default changes
    // nothing.
    const Case cases[] = {
        {"Title", "untitled", [](TTestItem*) {}, "untitled"},
        {"Title", "untitled", [](TTestItem* i) { i->FTitle = "mine"; }, "mine"},
        {"Count", 5, [](TTestItem*) {}, "0"},  // "0" is a value: plain kinds only fill empty values
        {"Color", "tcBlue", [](TTestItem* i) { i->FColor = tcGreen; }, "tcBlue"},
        {"Flags", "tfA,tfC", [](TTestItem* i) { i->FFlags = {tfB}; }, "tfA,tfC"},
        {"Notes", "a\r\nb", [](TTestItem* i) { i->FNotes->SetText("old"); }, "a\r\nb\r\n"},
        {"Upper", "IGNORED", [](TTestItem*) {}, ""},
        {"Title", Variant::Null(), [](TTestItem*) {}, ""},
    };
    for (const Case& k : cases) {
        // Each row needs a fresh item, since a title left by an earlier row would count as a value
        // and keep the default out. The guard in turn drops the row's default before the next row
        // applies defaults again.
        TTestItem* item = c->New();
        k.before(item);
        TDefGuard d(ItemClass(), k.prop);
        d->DefaultValue = k.def;
        item->ApplyDefaults();
        EXPECT_EQ(d->GetValueText(item), k.after) << k.prop;
    }
    TTestItem* item = c->New();
    TDefGuard taken(ItemClass(), "Taken");
    // Under a date type a zero reads as empty text, unlike the "0" of Count, so the default is
    // filled in. Once the field holds a date, applying defaults again leaves it.
    taken->DataType = dtDate;
    taken->DefaultValue = "2020-01-02";
    item->ApplyDefaults();
    EXPECT_EQ(item->FTaken, EncodeDate(2020, 1, 2));
    item->FTaken = EncodeDate(2021, 5, 5);
    item->ApplyDefaults();
    EXPECT_EQ(item->FTaken, EncodeDate(2021, 5, 5));
}

TEST(PropertyEngine, CheckValueRulesAndMessages)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    struct Case {
        const char* prop;
        std::function<void(TOMProp*)> rule;
        std::function<void(TTestItem*)> value;
        const char* message;  // empty: valid
    };
    // The limits are inclusive: with MaxLength 5 the five letters pass and six fail, and with
    // MaxValue 10 a 10 passes and 11 fails. Lengths may be fractions, so three letters exceed 2.5.
    // Messages name the property by its caption, which is the property name until it is changed.
    const Case cases[] = {
        {"Title", [](TOMProp* d) { d->Required = true; }, [](TTestItem* i) { i->FTitle = ""; }, "Title is a required field."},
        {"Title", [](TOMProp* d) { d->Required = true; d->Caption = "Headline"; }, [](TTestItem* i) { i->FTitle = ""; }, "Headline is a required field."},
        {"Title", [](TOMProp* d) { d->Required = true; }, [](TTestItem* i) { i->FTitle = "x"; }, ""},
        {"Link", [](TOMProp* d) { d->Required = true; }, [](TTestItem* i) { i->FLink = nullptr; }, "Link is a required field."},
        {"Title", [](TOMProp* d) { d->MaxLength = 5; }, [](TTestItem* i) { i->FTitle = "abcdef"; }, "Title exceeds the maximum length of 5."},
        {"Title", [](TOMProp* d) { d->MaxLength = 5; }, [](TTestItem* i) { i->FTitle = "abcde"; }, ""},
        {"Title", [](TOMProp* d) { d->MinLength = 3; }, [](TTestItem* i) { i->FTitle = "ab"; }, "Title does not meet the minimum length of 3."},
        {"Title", [](TOMProp* d) { d->MaxLength = 2.5; }, [](TTestItem* i) { i->FTitle = "abc"; }, "Title exceeds the maximum length of 2.5."},
        {"Count", [](TOMProp* d) { d->MinValue = 1; d->MaxValue = 10; }, [](TTestItem* i) { i->FCount = 0; }, "Count does not comply to the defined minimum value."},
        {"Count", [](TOMProp* d) { d->MinValue = 1; d->MaxValue = 10; }, [](TTestItem* i) { i->FCount = 11; }, "Count does not comply to the defined maximum value."},
        {"Count", [](TOMProp* d) { d->MinValue = 1; d->MaxValue = 10; }, [](TTestItem* i) { i->FCount = 10; }, ""},
        {"Count", [](TOMProp*) {}, [](TTestItem* i) { i->FCount = -1000; }, ""},  // 0 .. -1: no limits
        // Two failing rules: the later one's message.
        {"Title", [](TOMProp* d) { d->Required = true; d->MinLength = 3; }, [](TTestItem* i) { i->FTitle = ""; }, "Title does not meet the minimum length of 3."},
        // A value that cannot be compared leaves the result of the earlier rules.
        {"Title", [](TOMProp* d) { d->MinValue = 1; d->MaxValue = 10; }, [](TTestItem* i) { i->FTitle = "text"; }, ""},
    };
    for (const Case& k : cases) {
        TDefGuard d(ItemClass(), k.prop);
        k.rule(d.get());
        k.value(a);
        // Starts with a leftover text so that a valid row also proves that Validate empties the
        // message.
        QString message = "stale";
        const bool valid = d->Validate(a, message);
        EXPECT_EQ(valid, QString(k.message).isEmpty()) << k.message;
        EXPECT_EQ(message, k.message);
    }
}

TEST(PropertyEngine, ValidateStopsAtTheFirstInvalidDefinitionAndRunsOnValidateAfterTheRules)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    TDefGuard title(ItemClass(), "Title");
    TDefGuard count(ItemClass(), "Count");
    QStringList seen;
    // Called for a definition once its own rules have passed. Returning false ends the whole run,
    // and the text put into msg becomes the message of Validate. The names gathered in seen show
    // how far the run came.
    a->OnValidate = TObjectValidator::FromFunction(
        [&](TOMProp* p, QString& msg) {
            seen << p->PropName();
            if (p->PropName() == "Count") {
                msg = "custom";
                return false;
            }
            return true;
        },
        &seen);
    QString message;
    EXPECT_FALSE(a->Validate(nullptr, message));
    EXPECT_EQ(message, "custom");
    EXPECT_EQ(seen.last(), "Count");
    EXPECT_FALSE(seen.contains("Ratio"));  // stopped
    // A definition failing its own rules is not handed to OnValidate.
    seen.clear();
    // Title is checked before Count, so its own failing rule now ends the run first: the message
    // is the rule's and no longer "custom".
    title->Required = true;
    a->FTitle.clear();
    EXPECT_FALSE(a->Validate(nullptr, message));
    EXPECT_EQ(message, "Title is a required field.");
    EXPECT_FALSE(seen.contains("Title"));
}

TEST(PropertyEngine, SubstitutesBothWaysAndCyclesEnd)
{
    TOMProp d(nullptr);
    d.AddSubstitute("A", "B");
    d.AddSubstitute("B", "C");
    d.AddSubstitute("C", "A");
    // Substitutes are followed as a chain until there is none left or the next step would return
    // to a value already met. From A the path goes to B and then C, where the step back to A ends
    // it, giving C. In reverse A comes from C and C from B, giving B.
    EXPECT_EQ(d.Translate("A").ToString(), "C");
    EXPECT_EQ(d.ReverseTranslate("A").ToString(), "B");
    d.AddSubstitute("A", "Z");  // reuses the item of that value
    EXPECT_EQ(d.Substitutes()->Count(), 3);
    EXPECT_EQ(d.Translate("X").ToString(), "X");
    EXPECT_EQ(d.Substitutes()->FindByValue("a"), nullptr);  // case-sensitive

    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    TDefGuard color(ItemClass(), "Color");
    color->AddSubstitute("tcRed", "Red");
    color->AddSubstitute("tcBlue", "Blue");
    a->FColor = tcBlue;
    EXPECT_EQ(color->GetValue(a).ToString(), "Blue");
    // Reading translates the property's own text to the shown one, and writing goes the other way
    // first: "Red" becomes tcRed before the enumeration name is looked up.
    color->SetValue(nullptr, a, "Red");
    EXPECT_EQ(a->FColor, tcRed);
    TDefGuard flags(ItemClass(), "Flags");
    flags->AddSubstitute("tfA", "first");
    // For a set the substitutes apply to each element and not to the whole text, so "first,tfC" is
    // read as tfA and tfC, and tfC passes through unchanged.
    flags->SetValue(nullptr, a, "first,tfC");
    EXPECT_TRUE(a->FFlags == (TTestFlags{tfA, tfC}));
    EXPECT_EQ(flags->GetValueText(a), "first,tfC");
}

TEST(PropertyEngine, EntryStrings)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    TTestItem* b = c->New();
    // With no definition marked as an entry field an item has nothing to show and gives "...". The
    // tests below rely on this when they switch the marks off again.
    EXPECT_EQ(a->EntryString(), "...");
    EXPECT_EQ(c->EntryString(), "Test items");
    TDefGuard name(ItemClass(), "Name"), title(ItemClass(), "Title"), link(ItemClass(), "Link"),
        taken(ItemClass(), "Taken"), ratio(ItemClass(), "Ratio");
    name->EntryField = title->EntryField = true;
    a->FTitle = "t";
    EXPECT_EQ(a->EntryString(), "; ; t");  // Name comes first and is empty
    a->SetName("n");
    EXPECT_EQ(a->EntryString(), "n; t");
    title->AddSubstitute("t", "shown");
    EXPECT_EQ(a->EntryString(), "n; shown");
    name->EntryField = title->EntryField = false;
    struct Case { TOMProp* def; TPropDataType type; const char* text; };
    a->FTaken = 0;
    a->FRatio = 1.5;
    // Entry strings do not treat zero as empty the way GetValueText does: a date of 0 appears as
    // 1899-12-30, the day the count starts from. A duration of 1.5 is one day and half of another,
    // hence 12 hours, and a null object gives "(none)".
    for (const Case& k : {Case{taken.get(), dtDate, "1899-12-30"}, Case{ratio.get(), dtDuration, "1 day(s), 12 hour(s)"},
                          Case{link.get(), dtClass, "(none)"}}) {
        k.def->EntryField = true;
        k.def->DataType = k.type;
        EXPECT_EQ(a->EntryString(), k.text);
        k.def->EntryField = false;
    }
    // An object's entry string is nested; a cycle of references ends.
    link->EntryField = true;
    a->FLink = b;
    b->FLink = a;
    // The text of a is that of b, whose link leads back to a. Meeting an object already being
    // written gives "..." instead of going round forever. With names marked as well, each object
    // adds its own before following the link.
    EXPECT_EQ(a->EntryString(), "...");
    name->EntryField = true;
    b->SetName("bee");
    a->SetName("ay");
    EXPECT_EQ(a->EntryString(), "ay; bee; ...");
}

TEST(PropertyEngine, DurationTexts)
{
    struct Case { TDurationParts parts; bool skip; bool shortWords; double value; const char* text; };
    const TDurationParts dhms{dpDays, dpHours, dpMinutes, dpSeconds};
    // With skip set, parts that are zero are left out: 1.5 days loses its minutes and seconds. If
    // nothing remains the text is "(none)", or "-" with short words. Without skip the asked parts
    // stay, so 0.25 days in hours and minutes reads "6 h, 0 mi".
    const Case cases[] = {
        {dhms, true, false, 1.5, "1 day(s), 12 hour(s)"},
        {dhms, true, false, 0, "(none)"},
        {dhms, true, true, 0, "-"},
        {{dpHours, dpMinutes}, false, true, 0.25, "6 h, 0 mi"},
        {{dpYears, dpMonths, dpDays}, false, false, 3, "0 year(s), 0 month(s), 3 day(s)"},
        {{dpSeconds, dpMilliSeconds}, true, true, EncodeTime(0, 0, 2, 500), "2 s, 500 ms"},
        {{dpMinutes}, false, false, 0, "0 min(s)"},
    };
    for (const Case& k : cases) EXPECT_EQ(DurationToText(k.parts, k.skip, k.shortWords, k.value), k.text) << k.text;
}

TEST(PropertyEngine, TextFormRoundTrips)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    const QString ff(QChar(0xFF));
    // The title contains both marks the text form is built from, the one between name and value
    // and the one between entries, besides quotes and outer spaces. Unless the writer protects
    // them, reading back would cut the title short and find stray entries.
    a->FTitle = " lead, \"quoted\" and" + ff + "==" + ff + " sep " + ff + "~~" + ff + " end ";
    a->SetName("x,y");
    a->FCount = -3;
    a->FRatio = 0.125;
    a->FTaken = EncodeDate(2022, 1, 2);
    a->FFlag = true;
    a->FColor = tcBlue;
    a->FFlags = {tfB, tfC};
    a->FNotes->SetText("one, two\r\n\"three\"");
    a->FScratch = "not stored";
    // Set last, so that the text holds omCreated whatever the calls above did to the state.
    a->SetState(omCreated);
    const QString text = a->AsString();
    // Scratch and Marked are absent because they are not stored. Upper is stored but read-only,
    // and is left out because it could not be read back.
    EXPECT_FALSE(text.contains("Scratch"));
    EXPECT_FALSE(text.contains("Marked"));
    EXPECT_FALSE(text.contains("Upper"));
    for (const char* entry : {"GUID", "State", "CreatedAt", "ModifiedAt"})
        EXPECT_TRUE(text.contains(entry + ff + "==" + ff)) << entry;
    EXPECT_TRUE(text.contains("CreatedAt" + ff + "==" + ff + "0"));

    TTestItem* b = c->New();
    b->FromString(text);
    EXPECT_EQ(b->FTitle, a->FTitle);
    EXPECT_EQ(b->Name(), "x,y");
    EXPECT_EQ(b->FCount, -3);
    EXPECT_EQ(b->FRatio, 0.125);
    EXPECT_EQ(b->FTaken, a->FTaken);
    EXPECT_TRUE(b->FFlag);
    EXPECT_EQ(b->FColor, tcBlue);
    EXPECT_TRUE(b->FFlags == a->FFlags);
    EXPECT_EQ(b->FNotes->List(), a->FNotes->List());
    EXPECT_EQ(b->FScratch, "");
    EXPECT_EQ(b->GUID(), a->GUID());
    EXPECT_EQ(b->State(), omUpdated);  // omCreated written, then the changes
    EXPECT_EQ(b->AsString(), QString(text).replace("omCreated", "omUpdated"));

    // The empty text changes nothing.
    TTestItem* d = c->New();
    const QString before = d->AsString();
    d->FromString("");
    EXPECT_EQ(d->AsString(), before);
    EXPECT_EQ(TTestItem(nullptr).AsString().isEmpty(), false);
}

TEST(PropertyEngine, TextFormStopsAtAValueThePropertyCannotTake)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    const QString ff(QChar(0xFF));
    const QString nv = ff + "==" + ff, sep = ff + "~~" + ff;
    // One entry for each way of being passed over comes before the bad one: an unknown name, an
    // empty value, no separator, a read-only and an unstored property. "lots" is the first entry
    // that throws, and the Ratio after it shows whether reading went on.
    const QString text = "Title" + nv + "written" + sep + "Unknown" + nv + "ignored" + sep + "Count" + nv + "" + sep +
                         "NoSeparator" + sep + "Upper" + nv + "READ ONLY" + sep + "Scratch" + nv + "unstored" + sep +
                         "Count" + nv + "lots" + sep + "Ratio" + nv + "9";
    EXPECT_THROW(a->FromString(text), EConvertError);
    // Nothing is rolled back when an entry throws: what was written before it stays, so a failed
    // read can leave an item half filled.
    EXPECT_EQ(a->FTitle, "written");
    EXPECT_EQ(a->FScratch, "");
    EXPECT_EQ(a->FCount, 0);
    EXPECT_EQ(a->FRatio, 0);  // after the failing entry
}

TEST(PropertyEngine, BaseAssignSharesOrAssignsObjects)
{
    auto c = Make<TTestItems>();
    TTestItem* src = c->New();
    TTestItem* linked = c->New();
    linked->FTitle = "linked";
    src->FLink = linked;
    TTestItem* dest = c->New();
    dest->BaseAssign(src, true);
    EXPECT_EQ(dest->FLink, linked);  // none before: the object is shared
    TTestItem* own = c->New();
    TTestItem* dest2 = c->New();
    dest2->FLink = own;
    dest2->BaseAssign(src, true);
    EXPECT_EQ(dest2->FLink, own);     // an existing object is assigned from the source's
    EXPECT_EQ(own->FTitle, "linked");
    EXPECT_EQ(own->GUID(), linked->GUID());
    // A null source and the item itself as source must both pass without an exception.
    dest2->BaseAssign(nullptr, true);
    dest2->BaseAssign(dest2, true);
}

// A copy between items of one class writes each plain value straight across; it must leave exactly what writing
// every definition's shown value leaves (the values, the change state, one change notice per definition).
TEST(PropertyEngine, BaseAssignOfOneClassMatchesWritingEachShownValue)
{
    struct TCase {
        const char* Name;
        std::function<void(TTestItem*)> Fill;
    };
    // The rows go from untouched fields to the edges: the smallest int, a very large negative
    // double, a negative date, letters beyond ASCII and a fraction that needs the full precision
    // of a double.
    const TCase cases[] = {
        {"defaults", [](TTestItem*) {}},
        {"ordinary", [](TTestItem* i) {
             i->FTitle = QStringLiteral("Sommer \u00e9t\u00e9 \u65e5");
             i->FCount = -42;
             i->FRatio = 0.1;
             i->FTaken = 45418.297326388885;
             i->FFlag = true;
             i->FColor = tcBlue;
             i->FFlags = TTestFlags{tfA, tfC};
         }},
        {"extremes", [](TTestItem* i) {
             i->FCount = std::numeric_limits<int>::min();
             i->FRatio = -1e300;
             i->FTaken = -0.5;
             i->FColor = tcGreen;
             i->SetName(QStringLiteral("a name"));
             i->SetSourceGUID(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto from = Make<TTestItems>();
        TTestItem* src = from->New();
        c.Fill(src);
        src->SetState(omCreated);
        // Two different values, neither of them zero, so the checks at the end can tell a time
        // carried over from one that was not: CreatedAt must arrive as 3, while ModifiedAt must be
        // 0 and not 7.
        src->SetModifiedAt(7);
        src->SetCreatedAt(3);

        TRecorder fastRec, slowRec;
        auto fastItems = Make<TTestItems>(TClassOptions{coUseNotification});
        auto slowItems = Make<TTestItems>(TClassOptions{coUseNotification});
        fastItems->UseNotification = slowItems->UseNotification = true;
        fastItems->AddNotifier(fastRec.Event());
        slowItems->AddNotifier(slowRec.Event());
        TTestItem* fast = fastItems->New();
        TTestItem* slow = slowItems->New();
        // Notices are delivered by pumping. Those from making the two items are drained and
        // dropped here, or they would be counted with the notices of the copy.
        ASSERT_TRUE(PumpNotifications());
        fastRec.Received.clear();
        slowRec.Received.clear();

        fast->BaseAssign(src, true);
        // The shown form, definition by definition, as a copy wrote it before.
        slow->CleanAssign(src);
        for (TOMProp* d : GlobalProps()->ClassProps(ItemClass())) {
            if (!d || d->ReadOnly || !d->Stored || d->GetKind() == tkClass || d->GetKind() == tkMethod) continue;
            d->SetValue(nullptr, slow, d->GetValue(src));
        }
        ASSERT_TRUE(PumpNotifications());

        for (TOMProp* d : GlobalProps()->ClassProps(ItemClass())) {
            if (!d || d->GetKind() == tkClass || d->GetKind() == tkMethod) continue;
            EXPECT_EQ(d->GetValueText(fast), d->GetValueText(slow)) << d->PropName().toStdString();
            // A copy is a change: the state and the change time are the copy's own.
            if (d->PropName() != QLatin1String("State") && d->PropName() != QLatin1String("ModifiedAt"))
                EXPECT_EQ(d->GetValueText(fast), d->GetValueText(src)) << d->PropName().toStdString();
        }
        // The doubles are compared directly too, because two different values can share one text.
        EXPECT_EQ(fast->FRatio, src->FRatio);
        EXPECT_EQ(fast->FTaken, src->FTaken);
        EXPECT_EQ(fast->GUID(), src->GUID());
        EXPECT_EQ(fast->PreviousGUID(), slow->PreviousGUID());
        EXPECT_EQ(fast->State(), omUpdated);
        EXPECT_EQ(slow->State(), omUpdated);
        EXPECT_EQ(fast->ModifiedAt(), 0);
        EXPECT_EQ(fast->CreatedAt(), 3);
        // Gathers the names in the change notices. Sorting makes the order of writing irrelevant,
        // while a list keeps duplicates, so a property told twice on one side still makes the two
        // differ.
        const auto told = [](const TRecorder& rec) {
            QStringList names;
            for (const TReceived& r : rec.Received)
                if (r.Kind == xoUpdate) names << r.PropName;
            names.sort();
            return names;
        };
        EXPECT_EQ(told(fastRec), told(slowRec));
        // Two empty lists would also be equal, so this makes sure that notices arrived at all.
        EXPECT_GT(told(fastRec).size(), 8);
    }
}

// An enumeration value without a name is refused by the shown form; the straight copy does not let it through.
TEST(PropertyEngine, BaseAssignOfAnUnnamedEnumerationValueGoesThroughTheShownForm)
{
    auto c = Make<TTestItems>();
    TTestItem* src = c->New();
    // The enumeration has names for 0 to 2, so 7 has none. The exception must come before Color is
    // written, which is why dest still holds tcRed.
    src->FColor = static_cast<TTestColor>(7);
    TTestItem* dest = c->New();
    EXPECT_THROW(dest->BaseAssign(src, true), EPropertyError);
    EXPECT_EQ(dest->FColor, tcRed);
}

TEST(PropertyEngine, ReadPropertiesCountClassesAndOptions)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    // Passed by reference as null: a list is made when something matches and is then the caller's
    // to delete. When nothing matches, as with dtAny below, the pointer stays null, so it has to
    // be tested before use. The choice goes by data type alone, so the unstored Scratch and the
    // read-only Upper are listed too.
    TOMProps* texts = nullptr;
    a->ReadProperties(texts, {dtString});
    ASSERT_NE(texts, nullptr);
    QStringList names;
    for (int i = 0; i < texts->Count(); ++i) names << texts->Items(i)->PropName();
    EXPECT_EQ(names.join(','), "GUID,Name,SourceGUID,TargetGUID,Target2GUID,Title,Scratch,Upper");
    EXPECT_EQ(texts->Items(5)->DataType, dtString);
    EXPECT_TRUE(texts->Items(5)->EnumNames.isEmpty());
    delete texts;
    TOMProps* none = nullptr;
    a->ReadProperties(none, {dtAny});
    EXPECT_EQ(none, nullptr);

    // The argument picks by visibility: 1 counts visible class properties, 0 hidden ones and -1
    // both. Hiding Link below therefore moves it into the count for 0.
    EXPECT_EQ(a->CountClasses(-1), 1);  // Link; the string list is not counted
    EXPECT_EQ(a->CountClasses(1), 1);
    EXPECT_EQ(a->CountClasses(0), 0);
    {
        TDefGuard link(ItemClass(), "Link");
        link->Visible = false;
        EXPECT_EQ(a->CountClasses(0), 1);
    }

    TOptionList options;
    EXPECT_EQ(options.Add("One"), 0);
    // A name already present in other letters is refused with -1 and takes no place, so "Two"
    // still gets index 1.
    EXPECT_EQ(options.Add("ONE"), -1);
    EXPECT_EQ(options.Add("Two"), 1);
    EXPECT_TRUE(options.Flag);
    TOMProp d(nullptr);
    d.SetOptionsFlag(false);
    EXPECT_FALSE(d.GetOptionsFlag());
    d.SetShowReadOnly(true);
    EXPECT_TRUE(d.ShowReadOnly());
    d.ReadOnly = true;
    // A read-only definition is shown as read-only whatever this flag says, so clearing it has no
    // visible effect here.
    d.SetShowReadOnly(false);
    EXPECT_TRUE(d.ShowReadOnly());
}

}  // namespace
}  // namespace brs::test
