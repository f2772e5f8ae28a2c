// Macro parameter trees: the records' initial state, the Add family, assigning content and definitions,
// searches, texts, tagged copies, sorting and macro text.
#include "uMacroParser.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/ComponentStream.h"
#include "foundation/settings/FormatSettings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace brs::macros {
namespace {

using Owned = TOwnedPtr<TMacroParamModel>;

// Tests keep plain pointers to the params they add and never free them, so the owner returned here
// must stay in scope for as long as those pointers are used.
Owned NewModel() { return Owned(NewObject<TMacroParamModel>()); }

// Answers message boxes without a window and records them for the scope of a test.
struct TDialogs {
    // Scope takes the address of Dialogs, so Dialogs has to be declared first: members are built
    // in this order and destroyed in reverse, and the scope thus ends while the object it points
    // to still exists.
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope Scope{&Dialogs};
};

TEST(MacroParamTree, InitialValuesAndPublishedOrder)
{
    auto model = NewModel();
    EXPECT_EQ(model->ModelName, QStringLiteral("My Workflow"));
    TMacroParam* p = model->Params()->Add();
    // Null is checked on purpose, since an unassigned variant is a different state: IsEmpty and
    // the stored bytes tell the two apart in later tests.
    EXPECT_TRUE(p->ParamValue.IsNull());
    EXPECT_TRUE(p->ParamContent.IsNull());
    EXPECT_EQ(p->ParamType, ptVariable);
    EXPECT_EQ(p->DataType, dtString);
    EXPECT_EQ(p->EditType, etDefault);
    EXPECT_EQ(p->ConditionType, ctPositive);
    EXPECT_EQ(p->ArrayElementParamType, ptVariable);
    EXPECT_FALSE(p->GetIsCondition());
    EXPECT_EQ(p->ParentParam(), nullptr);
    // A param in the model's own list has no parent param, while one added through SubParams()
    // reports the param that holds the list.
    EXPECT_EQ(p->SubParams()->Add()->ParentParam(), p);

    QStringList names;
    const QStringList expected = {"ParamName", "ParamCommand", "ParamValue", "ParamType", "ParamContent", "Id", "Tag",
                                  "DataType", "EditType", "IsCondition", "IsEmpty", "ConditionParam", "FixedCondition",
                                  "ConditionType", "Description", "AllowConditional", "ArrayElementParamType",
                                  "ArrayElementEditType", "ArrayRecursive", "ParamPostFunctions", "SubParams",
                                  "CustomParams", "ArrayContent", "ValidValues", "Qualifiers", "Script"};
    // The walk keeps the property table's order and drops names that are not expected. A new
    // property elsewhere in the table therefore passes, but a missing, repeated or moved one makes
    // the lists differ.
    for (const TPropInfo* prop : TMacroParam::StaticClass().Properties())
        if (expected.contains(prop->Name)) names << prop->Name;
    EXPECT_EQ(names, expected);
    // Enumeration names in their stored order.
    EXPECT_EQ(BrsTypeInfo(static_cast<TMacroParamType*>(nullptr)).EnumNames.join(','),
              "ptNone,ptGroup,ptConstant,ptVariable,ptStructure,ptSequence,ptBag,ptAlternative,ptScript");
    // Only the number of names is compared here, so adding or removing an edit type means changing
    // this count.
    EXPECT_EQ(BrsTypeInfo(static_cast<TMacroParamEditType*>(nullptr)).EnumNames.size(), 17);
}

// A language alternative: elements for x-default and de-de, each with its xml:lang qualifier.
TMacroParam* LanguageAlternative(TMacroParams* list, const Variant& chosen)
{
    // The arguments are name, command, content, param type, identifier, data type and edit type.
    // The content stays Null because an alternative keeps its texts in its elements.
    TMacroParam* alt = list->AddParam("Title", "dc:title", Variant::Null(), ptAlternative, "dc", dtString, etDefault);
    // The qualifier has to be on the array before the first element is added, because
    // AddArrayElement copies the array's qualifiers and the loop below relies on finding one at
    // index 0. On the array itself its content is the language to show.
    alt->AddQualifier("Language", "xml:lang", chosen, ptVariable, dtString, etComboBox);
    for (const auto& [lang, text] : {std::pair{"x-default", "Hello"}, std::pair{"de-de", "Hallo"}}) {
        TMacroParam* e = alt->AddArrayElement(QString::fromLatin1(text));
        // This writes to the element's own copy of the qualifier. If the element shared the
        // array's qualifier, the chosen language would be overwritten by the last element's
        // "de-de".
        e->Qualifiers()->Items(0)->ParamContent = QString::fromLatin1(lang);
    }
    return alt;
}

// An element is made from its array's own values and the lists it needs: neither it nor its array is
// left with lists it did not have (thousands of elements read from a file would each make and free them).
TEST(MacroParamTree, ArrayElementsTakeTheArraysValuesAndNoListsTheyDoNotNeed)
{
    auto model = NewModel();
    // The bag gets values that differ from the initial ones, such as dtInteger, etComboBox and tag
    // 7, so that an element which merely kept its defaults would fail the comparisons below.
    TMacroParam* bag = model->Params()->AddParam("Keywords", "dc:subject", Variant::Null(), ptBag, "dc", dtInteger, etComboBox);
    bag->Description = QStringLiteral("the keywords");
    bag->Tag = 7;
    bag->ArrayElementParamType = ptStructure;
    bag->ArrayElementEditType = etDateTime;
    // The condition param exists only after this call; before it ConditionParam() gives null and
    // the next line would have nothing to write to.
    bag->SetIsCondition(true);
    bag->ConditionParam()->ParamValue = QStringLiteral("if");
    struct TCase {
        const char* Name;
        TMacroParam* Array;
        bool Qualifiers;
    };
    TMacroParam* alt = LanguageAlternative(model->Params(), "x-default");
    // The helper has already added two elements. Clearing them lets both cases end with the same
    // count of 3, while the array's own qualifier stays for the elements to copy.
    alt->ArrayContent()->Clear();
    const TCase cases[] = {{"a bag without lists", bag, false}, {"a language alternative", alt, true}};
    for (const TCase& c : cases) {
        for (int i = 0; i < 3; ++i) {
            // The counter serves as content, so the three elements hold 0, 1 and 2 and each can be
            // told from its siblings.
            TMacroParam* e = c.Array->AddArrayElement(i);
            ASSERT_NE(e, nullptr) << c.Name;
            EXPECT_EQ(e->ParamContent.ToString(), QString::number(i)) << c.Name;
            EXPECT_EQ(e->ParamName, c.Array->ParamName) << c.Name;
            EXPECT_EQ(e->ParamCommand, c.Array->ParamCommand) << c.Name;
            EXPECT_EQ(e->Id, c.Array->Id) << c.Name;
            EXPECT_EQ(e->DataType, c.Array->DataType) << c.Name;
            EXPECT_EQ(e->Description, c.Array->Description) << c.Name;
            EXPECT_EQ(e->Tag, c.Array->Tag) << c.Name;
            // An element's type comes from the array's ArrayElementParamType, not from its
            // ParamType: the bag yields structures, the alternative yields variables.
            EXPECT_EQ(e->ParamType, c.Array->ArrayElementParamType) << c.Name;
            // The element is a param in its own right and gets a new GUID, unlike the copies made
            // by NoValueAssignParam, which keep the source's.
            EXPECT_NE(e->GUID(), c.Array->GUID()) << c.Name;
            EXPECT_EQ(e->GetIsCondition(), c.Array->GetIsCondition()) << c.Name;
            // Only the bag is a condition. For the alternative ConditionParam() is null, so the
            // two checks inside must not run.
            if (c.Array->GetIsCondition()) {
                EXPECT_NE(e->ConditionParam(), c.Array->ConditionParam()) << c.Name;  // a copy
                EXPECT_EQ(e->ConditionParam()->ParamValue.ToString(), QStringLiteral("if")) << c.Name;
            }
            // The IfAny getters report a list without making it. SubParams() and its siblings
            // would create the list on the spot, and the check could then never see null.
            EXPECT_EQ(e->SubParamsIfAny(), nullptr) << c.Name;
            EXPECT_EQ(e->ArrayContentIfAny(), nullptr) << c.Name;
            EXPECT_EQ(e->CustomParamsIfAny(), nullptr) << c.Name;
            EXPECT_EQ(e->ValidValuesIfAny(), nullptr) << c.Name;
            EXPECT_EQ(e->ParamPostFunctionsIfAny(), nullptr) << c.Name;
            EXPECT_EQ(e->QualifiersIfAny() != nullptr, c.Qualifiers) << c.Name;
        }
        // The plain getter is fine here, because adding the elements has already made this list.
        EXPECT_EQ(c.Array->ArrayContent()->Count(), 3) << c.Name;
        // The array itself is left with the lists it had.
        EXPECT_EQ(c.Array->SubParamsIfAny(), nullptr) << c.Name;
        // The array is checked as well as the element, because reading its lists through the
        // creating getters while copying would leave empty lists behind on it.
        EXPECT_EQ(c.Array->CustomParamsIfAny(), nullptr) << c.Name;
        EXPECT_EQ(c.Array->ValidValuesIfAny(), nullptr) << c.Name;
        EXPECT_EQ(c.Array->ParamPostFunctionsIfAny(), nullptr) << c.Name;
        EXPECT_EQ(c.Array->QualifiersIfAny() != nullptr, c.Qualifiers) << c.Name;
    }
    // The editor follows the same rule as the type: etDateTime is the bag's ArrayElementEditType,
    // while etComboBox is the editor of the bag itself.
    EXPECT_EQ(bag->ArrayContent()->Items(0)->EditType, etDateTime);
    EXPECT_EQ(alt->ArrayContent()->Items(1)->Qualifiers()->Items(0)->ParamCommand, QStringLiteral("xml:lang"));
}

// StrContent compares the array's own qualifier with that of each element. "de-de" matches the
// second element and gives "Hallo"; "fr-fr" matches none, so the first element's "Hello" is shown.
TEST(MacroParamTree, LanguageAlternativeShowsTheChosenElementElseTheFirst)
{
    auto model = NewModel();
    const struct {
        const char* chosen;
        const char* shown;
    } cases[] = {{"de-de", "Hallo"}, {"x-default", "Hello"}, {"fr-fr", "Hello"}};
    for (const auto& c : cases) {
        // Each case adds a further alternative to the same model, which does no harm because the
        // check uses the returned pointer and not a search.
        TMacroParam* alt = LanguageAlternative(model->Params(), QString::fromLatin1(c.chosen));
        EXPECT_EQ(alt->StrContent(), QString::fromLatin1(c.shown)) << c.chosen;
    }
}

// The caption depends on the param's type: a variable shows its quoted content and its identifier
// in parentheses, an array shows its number of elements, and a group only its name. The "[f]"
// prefix appears with two post functions but not with one.
TEST(MacroParamTree, CaptionTextForms)
{
    auto model = NewModel();
    TMacroParams* list = model->Params();
    TMacroParam* title = list->AddParam("Title", "dc:title", "Hello", ptVariable, "dc", dtString, etDefault);
    TMacroParam* bag = list->AddParam("Keywords", "dc:subject", Variant::Null(), ptBag, "", dtString, etDefault);
    bag->AddArrayElement("a");
    bag->AddArrayElement("b");
    TMacroParam* group = list->AddParam("Group", "%g", Variant::Null(), ptGroup, "", dtString, etDefault);
    const struct {
        TMacroParam* param;
        int functions;
        const char* caption;
    } cases[] = {
        {title, 0, "Title: \"Hello\" (dc)"},
        {title, 1, "Title: \"Hello\" (dc)"},
        {title, 2, "[f] Title: \"Hello\" (dc)"},
        {bag, 0, "Keywords [2]"},
        {group, 0, "Group"},
    };
    for (const auto& c : cases) {
        // The title is used by three rows, so its functions are cleared first. Without this they
        // would add up to 0 + 1 + 2 = 3 in the third row, not the 2 it asks for.
        c.param->ParamPostFunctions()->Clear();
        for (int i = 0; i < c.functions; ++i) c.param->ParamPostFunctions()->AddFunction("f");
        EXPECT_EQ(c.param->CaptionText(), QString::fromLatin1(c.caption));
    }
}

// A structure's members, added with AddCustomParam, are found even without recursion, while params
// under SubParams need it. Letter case is ignored, so "X:MEMBER" finds "x:member", and an empty
// command finds nothing.
TEST(MacroParamTree, FindCommandReachesMembersButSubParamsOnlyWhenRecursive)
{
    auto model = NewModel();
    TMacroParam* s = model->Params()->AddParam("S", "x:s", Variant::Null(), ptStructure, "x", dtString, etDefault);
    TMacroParam* member = s->AddCustomParam("M", "x:member", "v", ptVariable, dtString, etDefault);
    TMacroParam* sub = s->SubParams()->AddParam("Sub", "x:sub", "w", ptVariable, "x", dtString, etDefault);
    const struct {
        const char* command;
        bool recursive;
        TMacroParam* found;
    } cases[] = {
        {"x:member", false, member}, {"X:MEMBER", false, member}, {"x:sub", false, nullptr},
        {"x:sub", true, sub},        {"", true, nullptr},          {"x:s", false, s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model->FindCommand(QString::fromLatin1(c.command), c.recursive), c.found) << c.command << c.recursive;
}

TEST(MacroParamTree, OtherSearches)
{
    auto model = NewModel();
    TMacroParams* list = model->Params();
    // The two params differ in level, content, identifier and tag, so each search shows by its
    // result both what it compared and how deep it went.
    TMacroParam* a = list->AddParam("A", "a", 12, ptVariable, "ns", dtInteger, etDefault);
    a->Tag = 25;
    TMacroParam* deep = a->SubParams()->AddParam("D", "d", "text", ptVariable, "deep", dtString, etDefault);
    deep->Tag = 120;
    EXPECT_EQ(model->FindContent(12, false), a);
    EXPECT_EQ(model->FindContent("12", false), a);       // variants compare a number text as a number
    // The text exists only one level down, so a search that is not recursive must miss it; the
    // next line finds it with recursion.
    EXPECT_EQ(model->FindContent("text", false), nullptr);
    EXPECT_EQ(model->FindContent("text", true), deep);
    EXPECT_EQ(model->FindContent(Variant::Null(), true), nullptr);
    // Identifiers are compared without regard to letter case: "NS" finds the param stored with
    // "ns".
    EXPECT_EQ(model->FindID("NS", false), a);
    EXPECT_EQ(model->FindID("deep", true), deep);
    EXPECT_EQ(model->FindID("", true), nullptr);
    EXPECT_EQ(model->FindTag(120, false), nullptr);
    EXPECT_EQ(model->FindTag(120, true), deep);
    EXPECT_EQ(model->FindTag(0, true), nullptr);
    // The identifier is matched first, on the top level, and the command is then looked for below
    // that param. So "ns" leads to the outer param and "d" to its sub param, even with recursion
    // off and although the sub param's own identifier is "deep".
    EXPECT_EQ(model->FindIdCommand("ns", "d", false), deep);
    EXPECT_EQ(model->FindIdCommand("deep", "d", true), nullptr);   // identifiers on the first level only
}

TEST(MacroParamTree, IsEmptyByType)
{
    auto model = NewModel();
    TMacroParams* list = model->Params();
    TMacroParam* structure = list->AddParam("S", "s", Variant::Null(), ptStructure, "", dtString, etDefault);
    // A structure counts as empty only when it has members and all of them are empty. With no
    // members it is not empty, the opposite of an alternative without elements.
    EXPECT_FALSE(structure->IsEmpty());   // no members
    structure->AddCustomParam("M", "m", Variant::Null(), ptVariable, dtString, etDefault);
    EXPECT_TRUE(structure->IsEmpty());
    // One filled member is enough: the first is still Null, yet the structure as a whole is no
    // longer empty.
    structure->AddCustomParam("N", "n", "x", ptVariable, dtString, etDefault);
    EXPECT_FALSE(structure->IsEmpty());

    TMacroParam* alt = list->AddParam("A", "a", Variant::Null(), ptAlternative, "", dtString, etDefault);
    EXPECT_TRUE(alt->IsEmpty());
    alt->AddArrayElement(Variant::Null());
    alt->AddArrayElement(Variant::Null());
    // For an alternative the elements' contents decide, not their number: two Null elements still
    // leave it empty, and the text set on the second one ends that.
    EXPECT_TRUE(alt->IsEmpty());
    alt->ArrayContent()->Items(1)->ParamContent = "x";
    EXPECT_FALSE(alt->IsEmpty());

    TMacroParam* seq = list->AddParam("Q", "q", Variant::Null(), ptSequence, "", dtString, etDefault);
    EXPECT_TRUE(seq->IsEmpty());
    seq->AddArrayElement(Variant::Null());
    // For a sequence the number of elements decides: a single element makes it non-empty even
    // though its content is Null.
    EXPECT_FALSE(seq->IsEmpty());

    TMacroParam* var = list->AddParam("V", "v", Variant::Null(), ptVariable, "", dtString, etDefault);
    EXPECT_TRUE(var->IsEmpty());
    var->ParamContent = Variant();   // Unassigned is not Null
    EXPECT_FALSE(var->IsEmpty());
}

TEST(MacroParamTree, ArrayRecursiveOnlyForArrays)
{
    auto model = NewModel();
    TMacroParam* var = model->Params()->AddParam("V", "v", Variant::Null(), ptVariable, "", dtString, etDefault);
    // The exception is caught by hand because its text is compared letter for letter. FAIL()
    // leaves the test at once if nothing is thrown, so the checks below do not run on a wrong
    // state.
    try {
        var->SetArrayRecursive(true);
        FAIL() << "no error";
    } catch (const EMacroParamError& e) {
        EXPECT_EQ(e.Message(), "Macro definition error: Only array typed params may be set as resursive.");
    }
    // The refused call must leave the flag as it was.
    EXPECT_FALSE(var->ArrayRecursive());
    TMacroParam* bag = model->Params()->AddParam("B", "b", Variant::Null(), ptBag, "", dtString, etDefault);
    bag->SetArrayRecursive(true);
    EXPECT_TRUE(bag->ArrayRecursive());
}

TEST(MacroParamTree, AddArrayElementRefusedOutsideArrays)
{
    // The scope has to be in place before AddArrayElement is called, because the refusal is
    // reported through a message box, which would otherwise wait for a user.
    TDialogs dialogs;
    auto model = NewModel();
    TMacroParam* var = model->Params()->AddParam("V", "v", Variant::Null(), ptVariable, "", dtString, etDefault);
    // The refusal is a null result plus a message, not an exception as with SetArrayRecursive, so
    // callers have to test the returned pointer.
    EXPECT_EQ(var->AddArrayElement("x"), nullptr);
    EXPECT_EQ(var->ArrayContent()->Count(), 0);
    // This is an ASSERT because the next line reads the first request and needs it to exist.
    ASSERT_EQ(dialogs.Dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Dialogs.Requests[0].Message, "only array types can contain array elements");
}

TEST(MacroParamTree, AddArrayElementShapes)
{
    auto model = NewModel();
    // A plain bag: elements take its qualifiers, members and valid values, their own type and editor.
    TMacroParam* bag = model->Params()->AddParam("B", "x:b", Variant::Null(), ptBag, "x", dtString, etDefault);
    // All of the array's settings, qualifiers, members and valid values are in place before the
    // element is added, since the element copies what the array has at that moment.
    bag->ArrayElementParamType = ptStructure;
    bag->ArrayElementEditType = etMemo;
    bag->AddQualifier("Q", "q", "qv", ptVariable, dtString, etDefault);
    bag->AddCustomParam("M", "x:m", "mv", ptVariable, dtString, etDefault);
    bag->AddValidValue("One", "x:b", 1, ptConstant);
    TMacroParam* e = bag->AddArrayElement("content");
    EXPECT_EQ(e->ParamType, ptStructure);
    EXPECT_EQ(e->EditType, etMemo);
    EXPECT_EQ(e->ParamContent.ToString(), "content");
    EXPECT_NE(e->GUID(), bag->GUID());
    EXPECT_EQ(e->ParamCommand, "x:b");
    EXPECT_EQ(e->Qualifiers()->Count(), 1);
    // In this plain form a member keeps its content, "mv". The recursive form below copies the
    // members' definitions but leaves their contents Null.
    EXPECT_EQ(e->CustomParams()->Items(0)->ParamContent.ToString(), "mv");
    EXPECT_EQ(e->ValidValues()->Count(), 1);
    EXPECT_EQ(e->ArrayContent()->Count(), 0);

    // A recursive array inside a parent: the element copies the parent's definition, members without values.
    TMacroParam* parent = model->Params()->AddParam("P", "x:p", Variant::Null(), ptSequence, "x", dtString, etDefault);
    parent->ArrayElementParamType = ptBag;
    parent->ArrayElementEditType = etCommaText;
    // Both the parent and the child nested in it are recursive; this is the arrangement in which
    // an element takes its definition from the parent.
    parent->SetArrayRecursive(true);
    parent->AddQualifier("PQ", "pq", "1", ptVariable, dtString, etDefault);
    parent->AddCustomParam("PM", "x:pm", "value", ptVariable, dtString, etDefault);
    parent->AddValidValue("V1", "x:p", "v1", ptConstant);
    parent->AddValidValue("V2", "x:p", "v2", ptConstant);
    TMacroParam* child = parent->SubParams()->AddParam("C", "x:c", Variant::Null(), ptBag, "x", dtString, etDefault);
    child->SetArrayRecursive(true);
    // This member exists only on the child. The element made below must not have it, which shows
    // that its members are not taken from the array it was added to.
    child->AddCustomParam("Own", "x:own", "o", ptVariable, dtString, etDefault);
    TMacroParam* r = child->AddArrayElement(7);
    EXPECT_EQ(r->ParamType, ptBag);
    // The child never sets its own element type or element editor, so ptBag and, on the next line,
    // etCommaText can only have come from the parent.
    EXPECT_EQ(r->ArrayElementParamType, ptBag);
    EXPECT_EQ(r->ArrayElementEditType, etCommaText);
    EXPECT_TRUE(r->ArrayRecursive());
    EXPECT_EQ(r->Qualifiers()->Count(), 1);
    EXPECT_EQ(r->Qualifiers()->Items(0)->ParamCommand, "pq");
    // A count of 1 rules out a mix of both sources: the parent's "x:pm" is there and the child's
    // "x:own" is not.
    ASSERT_EQ(r->CustomParams()->Count(), 1);
    EXPECT_EQ(r->CustomParams()->Items(0)->ParamCommand, "x:pm");
    EXPECT_TRUE(r->CustomParams()->Items(0)->ParamContent.IsNull());
    EXPECT_EQ(r->ValidValues()->Count(), 2);
    EXPECT_EQ(r->ParamContent.ToInt(), 7);
}

TEST(MacroParamTree, AssignContentIntoShapes)
{
    // Format settings are shared by the whole process, so they are saved here and put back at the
    // end of the test. In between the decimal separator is a comma, so that "-1.5" and "+2.5" can
    // be read only if the dot is understood regardless of the local format.
    const TFormatSettings saved = GetFormatSettings();
    TFormatSettings comma = saved;
    comma.DecimalSeparator = QLatin1Char(',');
    SetFormatSettings(comma);
    auto model = NewModel();
    TMacroParams* list = model->Params();

    // Structures: members by command, unknown ones copied in.
    TMacroParam* own = list->AddParam("S", "x:s", Variant::Null(), ptStructure, "x", dtString, etDefault);
    own->AddCustomParam("F", "x:f", Variant::Null(), ptVariable, dtFloat, etDefault);
    TMacroParam* src = list->AddParam("S2", "x:s", Variant::Null(), ptStructure, "x", dtString, etDefault);
    src->AddCustomParam("F", "x:f", "-1.5", ptVariable, dtString, etDefault);
    src->AddCustomParam("New", "x:new", "n", ptVariable, dtString, etDefault);
    // Members are matched by command. "x:f" exists in both, so its text is converted to the
    // target's float type, -1.5; "x:new" has no counterpart and is added, which makes two members.
    own->AssignContent(src);
    ASSERT_EQ(own->CustomParams()->Count(), 2);
    EXPECT_DOUBLE_EQ(own->CustomParams()->Items(0)->ParamContent.ToDouble(), -1.5);
    EXPECT_EQ(own->CustomParams()->Items(1)->ParamContent.ToString(), "n");

    // Arrays: elements made anew and filled.
    TMacroParam* seq = list->AddParam("Q", "x:q", Variant::Null(), ptSequence, "x", dtString, etDefault);
    seq->AddArrayElement("old");
    TMacroParam* srcSeq = list->AddParam("Q2", "x:q", Variant::Null(), ptSequence, "x", dtString, etDefault);
    srcSeq->AddArrayElement("a");
    srcSeq->AddArrayElement("b");
    // The target's elements are replaced, not extended: the earlier "old" is gone and the text is
    // "a,b" rather than "old,a,b".
    seq->AssignContent(srcSeq);
    EXPECT_EQ(seq->StrContent(), "a,b");

    // ISO texts into float and date-time params; other contents as they are.
    const struct {
        TMacroParamDataType type;
        Variant content;
        Variant expected;
    } cases[] = {
        {dtFloat, "+2.5", 2.5},
        {dtFloat, "-0.33", -0.33},
        {dtFloat, 4, 4},
        {dtDateTime, "2006:05:04 13:14:15", Variant::FromDate(EncodeDate(2006, 5, 4) + EncodeTime(13, 14, 15, 0))},
        {dtString, "+2.5", "+2.5"},
    };
    for (const auto& c : cases) {
        TMacroParam* target = list->AddParam("T", "t", Variant::Null(), ptVariable, "", c.type, etDefault);
        // The source is a string param in each row, so what varies is the target's data type, and
        // that alone decides whether the content is converted.
        TMacroParam* from = list->AddParam("F", "t", c.content, ptVariable, "", dtString, etDefault);
        target->AssignContent(from);
        // The string row is compared as text, because a number comparison would not notice a lost
        // plus sign in "+2.5".
        if (c.type == dtString) {
            EXPECT_EQ(target->ParamContent.ToString(), c.expected.ToString());
        } else {
            // Dates are compared as numbers of days, where 1e-9 is less than a tenth of a
            // millisecond; the tolerance covers rounding in the sum of date and time only.
            EXPECT_NEAR(target->ParamContent.ToDouble(), c.expected.ToDouble(), 1e-9) << c.content.ToString().toStdString();
        }
        // The value must still be typed as a date, not just be a floating-point number of the same
        // size.
        if (c.type == dtDateTime) {
            EXPECT_EQ(target->ParamContent.VarType(), varDate);
        }
    }
    TMacroParam* bad = list->AddParam("B", "b", Variant::Null(), ptVariable, "", dtFloat, etDefault);
    TMacroParam* badSource = list->AddParam("B", "b", "", ptVariable, "", dtString, etDefault);
    // An empty text is not taken as zero or Null when the target is a float: the conversion
    // raises. A null source, on the next line, is accepted without an exception.
    EXPECT_THROW(bad->AssignContent(badSource), EConvertError);
    EXPECT_NO_THROW(bad->AssignContent(nullptr));
    SetFormatSettings(saved);
}

TEST(MacroParamTree, NoValueAndCleanAssign)
{
    auto model = NewModel();
    TMacroParam* src = model->Params()->AddParam("N", "c", "content", ptBag, "id", dtInteger, etSpin);
    src->ParamValue = "value";
    src->Tag = 5;
    src->Description = "d";
    src->SetArrayRecursive(true);
    src->AddCustomParam("M", "m", 1, ptVariable, dtString, etDefault);
    src->AddArrayElement("e");
    src->SubParams()->AddParam("S", "s", 1, ptVariable, "", dtString, etDefault);
    src->SetScriptLines({"begin", "end."});
    src->AllowConditional = true;

    // The target starts with content and a sub param of its own, so the checks can tell what is
    // kept, what is replaced and what is cleared.
    TMacroParam* a = model->Params()->AddParam("Old", "old", "keep", ptVariable, "", dtString, etDefault);
    a->SubParams()->AddParam("X", "x", 1, ptVariable, "", dtString, etDefault);
    // This takes over the definition, such as name, type, tag, members and script, but not the
    // values: the target keeps its content "keep", and neither the source's ParamValue nor its
    // array element arrives.
    a->NoValueAssignParam(src);
    // Even the GUID is taken over, so afterwards both params carry the same one.
    EXPECT_EQ(a->GUID(), src->GUID());
    EXPECT_EQ(a->ParamName, "N");
    EXPECT_EQ(a->ParamType, ptBag);
    EXPECT_EQ(a->Tag, 5);
    EXPECT_TRUE(a->ArrayRecursive());
    EXPECT_EQ(a->CustomParams()->Count(), 1);
    // The target had the sub param "X" and the source has "S". A count of 0 means the target's was
    // removed and the source's was not copied.
    EXPECT_EQ(a->SubParams()->Count(), 0);
    EXPECT_EQ(a->Script()->Count(), 2);
    EXPECT_EQ(a->ParamContent.ToString(), "keep");
    EXPECT_TRUE(a->ParamValue.IsNull());
    EXPECT_EQ(a->ArrayContent()->Count(), 0);
    // AllowConditional is true on the source but is not carried over by this kind of copy.
    EXPECT_FALSE(a->AllowConditional);

    TMacroParam* b = model->Params()->Add();
    // CleanAssignParam goes one step further and also brings the content, the value and the array
    // elements; the sub params are still left out.
    b->CleanAssignParam(src);
    EXPECT_EQ(b->ParamContent.ToString(), "content");
    EXPECT_EQ(b->ParamValue.ToString(), "value");
    EXPECT_EQ(b->ArrayContent()->Count(), 1);
    EXPECT_EQ(b->SubParams()->Count(), 0);
}

TEST(MacroParamTree, IsConditionMakesAndFreesTheConditionParam)
{
    auto model = NewModel();
    TMacroParam* p = model->Params()->AddParam("P", "%p", "%/p", ptScript, "id", dtString, etDefault);
    // The condition param made here takes the command and GUID of its param but not the content
    // "%/p", so its own content starts as Null.
    p->SetIsCondition(true);
    ASSERT_NE(p->ConditionParam(), nullptr);
    EXPECT_EQ(p->ConditionParam()->ParamCommand, "%p");
    EXPECT_TRUE(p->ConditionParam()->ParamContent.IsNull());
    EXPECT_EQ(p->ConditionParam()->GUID(), p->GUID());
    p->SetIsCondition(false);
    EXPECT_EQ(p->ConditionParam(), nullptr);

    // The condition param takes the name, the identifier and the data type given here. It is a
    // variable although its param is a script, and its content is the condition's value, true.
    TMacroParam* c = model->Params()->AddCondition("if", "%If", "%/If", ptScript, true, ctNegative, "dc", dtBoolean);
    EXPECT_TRUE(c->FixedCondition);
    EXPECT_EQ(c->ConditionType, ctNegative);
    EXPECT_EQ(c->EditType, etDefault);
    TMacroParam* cond = c->ConditionParam();
    EXPECT_EQ(cond->ParamName, "if");
    EXPECT_EQ(cond->ParamType, ptVariable);
    EXPECT_TRUE(cond->ParamContent.ToBool());
    EXPECT_EQ(cond->DataType, dtBoolean);
    EXPECT_EQ(cond->Id, "dc");
}

TEST(MacroParamTree, ContentTextsByDataType)
{
    const TFormatSettings saved = GetFormatSettings();
    TFormatSettings settings = saved;
    settings.DecimalSeparator = QLatin1Char(',');
    // In these patterns "/" and ":" stand for the configured separators, both set to a dot here.
    // That is why the expected texts read 04.05.2006 and 13.14.15.
    settings.ShortDateFormat = "dd/mm/yyyy";
    settings.DateSeparator = QLatin1Char('.');
    settings.TimeSeparator = QLatin1Char('.');
    settings.LongTimeFormat = "hh:nn:ss";
    SetFormatSettings(settings);
    auto model = NewModel();
    // The 16 milliseconds appear only in the sortable form, since the display pattern ends at
    // seconds.
    const TDateTime when = EncodeDate(2006, 5, 4) + EncodeTime(13, 14, 15, 16);
    // The sortable form pads numbers to twelve characters, so 42 becomes 000000000042, and writes
    // dates from year to millisecond, so that comparing texts orders the values. A date zeroes the
    // time part and a time zeroes the date part. Null reads as 0 or No, and a text that is no
    // number gives an empty string instead of an error.
    const struct {
        TMacroParamDataType type;
        Variant content;
        const char* text;
        const char* sortable;
    } cases[] = {
        {dtString, "abc", "abc", "abc"},
        {dtInteger, 42, "42", "000000000042"},
        {dtInteger, Variant::Null(), "0", "000000000000"},
        {dtFloat, 2.5, "2,5", "0000000002,5"},
        {dtBoolean, true, "Yes", "Yes"},
        {dtBoolean, Variant::Null(), "No", "No"},
        {dtDate, Variant::FromDate(when), "04.05.2006", "20060504 00:00:00:000"},
        {dtDateTime, Variant::FromDate(when), "04.05.2006 13.14.15", "20060504 13:14:15:016"},
        {dtTime, Variant::FromDate(when), "13.14.15", "00000000 13:14:15:016"},
        {dtInteger, "not a number", "", ""},
    };
    for (const auto& c : cases) {
        TMacroParam* p = model->Params()->AddParam("P", "p", c.content, ptVariable, "", c.type, etDefault);
        EXPECT_EQ(p->StrContent(), QString::fromLatin1(c.text)) << int(c.type);
        EXPECT_EQ(p->DataStrContent(), QString::fromLatin1(c.sortable)) << int(c.type);
    }
    // A valid value's display text wins.
    TMacroParam* v = model->Params()->AddParam("V", "v", "de-de", ptVariable, "", dtString, etDefault);
    // The valid value is matched by its content: the param holds "de-de" and shows the name stored
    // with it, "German".
    v->AddValidValue("German", "v", "de-de", ptConstant);
    EXPECT_EQ(v->StrContent(), "German");
    // Structures in brackets; lists joined.
    TMacroParam* s = model->Params()->AddParam("S", "s", Variant::Null(), ptStructure, "", dtString, etDefault);
    s->AddCustomParam("A", "a", "x y", ptVariable, dtString, etDefault);
    s->AddCustomParam("B", "b", 3, ptVariable, dtInteger, etDefault);
    EXPECT_EQ(s->StrContent(), "[x y,3]");
    // Each member is formatted by its own data type, so inside the brackets only the integer is
    // padded.
    EXPECT_EQ(s->DataStrContent(), "[x y,000000000003]");
    EXPECT_EQ(s->CustomParams()->CommaList(), "x y,3");
    // CommaText quotes an item that contains a space, whereas CommaList joins the texts as they
    // are.
    EXPECT_EQ(s->CustomParams()->CommaText(), "\"x y\",3");
    SetFormatSettings(saved);
}

TEST(MacroParamTree, ParamStringRebuildsMacroText)
{
    auto model = NewModel();
    TMacroParams* list = model->Params();
    list->AddParam("C", "", "Photo ", ptConstant, "", dtString, etDefault);
    list->AddParam("D", "%yyyy", Variant::Null(), ptScript, "", dtString, etDefault);
    // For a condition the command is the opening tag and the content the closing one; the texts of
    // its sub params go between them.
    TMacroParam* cond = list->AddCondition("if EXIF exists", "%EXIFExists", "%/EXIFExists", ptScript, true,
                                           ctPositive, "", dtString);
    cond->SubParams()->AddParam("M", "%Make", Variant::Null(), ptScript, "", dtString, etDefault);
    cond->SubParams()->AddParam("Sep", "", " - ", ptConstant, "", dtString, etDefault);
    list->AddParam("V", "", 12, ptVariable, "", dtString, etDefault);
    // The parts are the constant "Photo ", the command %yyyy, the opening tag, %Make, " - ", the
    // closing tag and the content 12. Scripts with Null content give their command, while
    // constants and variables give their content.
    EXPECT_EQ(list->ParamString(), "Photo %yyyy%EXIFExists%Make - %/EXIFExists12");
}

TEST(MacroParamTree, TaggedParamsAndSort)
{
    auto model = NewModel();
    TMacroParams* list = model->Params();
    TMacroParam* group = list->AddParam("G", "g", Variant::Null(), ptGroup, "ns", dtString, etDefault);
    TMacroParam* t1 = group->SubParams()->AddParam("T1", "b", "1", ptVariable, "ns", dtString, etDefault);
    t1->Tag = 80;
    TMacroParam* t2 = group->SubParams()->AddParam("T2", "a", "2", ptVariable, "ns", dtString, etDefault);
    t2->Tag = 120;

    // These target lists belong to no model, so each has an owner of its own.
    TOwnedPtr<TMacroParams> target(NewObject<TMacroParams>());
    // The result does not say whether anything was copied: it is false here, yet the list holds
    // two params afterwards.
    EXPECT_FALSE(list->ENumTaggedParams(target.get()));   // only second-level params were copied
    ASSERT_EQ(target->Count(), 2);
    // A copy remembers the param it was made from, so a caller can get back from the copied list
    // to the tree.
    EXPECT_EQ(target->Items(0)->Original(), t1);
    EXPECT_EQ(target->Items(1)->ParamContent.ToString(), "2");
    TOwnedPtr<TMacroParams> counted(NewObject<TMacroParams>());
    EXPECT_TRUE(model->ENumTaggedParams(counted.get(), true));
    TOwnedPtr<TMacroParams> none(NewObject<TMacroParams>());
    EXPECT_FALSE(model->ENumTaggedParams(none.get(), false));

    list->AddParam("Z", "C", Variant::Null(), ptVariable, "", dtString, etDefault);
    list->AddParam("A", "a0", Variant::Null(), ptVariable, "", dtString, etDefault);
    // Sorting goes by command, ignores letter case and reaches into sub params. By name "g" would
    // come before "C", and by character code "C" would come before "a0"; below the group, T2 moves
    // ahead of T1 because its command is "a".
    model->Sort();
    QStringList top, sub;
    for (int i = 0; i < list->Count(); ++i) top << list->Items(i)->ParamCommand;
    for (int i = 0; i < group->SubParams()->Count(); ++i) sub << group->SubParams()->Items(i)->ParamCommand;
    EXPECT_EQ(top, QStringList({"a0", "C", "g"}));
    EXPECT_EQ(sub, QStringList({"a", "b"}));
}

TEST(MacroParamTree, DefaultEditTypes)
{
    // The second argument is the editor for data types without a default of their own. Only the
    // last row, whose value 40 equals none of the types above it, gets etMemo back.
    const struct {
        TMacroParamDataType type;
        TMacroParamEditType edit;
    } cases[] = {{dtUnknown, etEdit},  {dtString, etEdit},   {dtInteger, etSpin},      {dtFloat, etFloatSpin},
                 {dtDate, etDate},     {dtDateTime, etDateTime}, {dtTime, etTime},     {dtBoolean, etCheckBox},
                 {TMacroParamDataType(40), etMemo}};
    for (const auto& c : cases) EXPECT_EQ(DefaultEditType(c.type, etMemo), c.edit) << int(c.type);
}

TEST(MacroParamTree, FullCopyKeepsTheWholeParam)
{
    auto model = NewModel();
    TMacroParam* src = model->Params()->AddCondition("C", "%c", "%/c", ptScript, true, ctNegative, "", dtString);
    src->SetScriptLines({"function Main (A, B: Variant): Boolean;", "begin", "  result := True;", "end;"});
    src->CompiledScript = "code";
    src->ArrayElementParamType = ptBag;
    src->SubParams()->AddParam("S", "s", 1, ptConstant, "", dtString, etDefault);
    TMacroParam* copy = model->Params()->Add();
    // Unlike NoValueAssignParam and CleanAssignParam, this copy includes the sub params.
    copy->Assign(src);
    EXPECT_EQ(copy->ConditionType, ctNegative);
    ASSERT_NE(copy->ConditionParam(), nullptr);
    // The condition param is duplicated, not shared, so a later change to one param's condition
    // does not reach the other's.
    EXPECT_NE(copy->ConditionParam(), src->ConditionParam());
    EXPECT_TRUE(copy->ConditionParam()->ParamContent.ToBool());
    EXPECT_EQ(copy->Script()->Count(), 4);
    EXPECT_EQ(copy->CompiledScript, QByteArray("code"));
    EXPECT_EQ(copy->SubParams()->Count(), 1);
    EXPECT_EQ(copy->ArrayElementParamType, ptBag);
}


// A plain param is copied field by field; the copy must be what the property-table walk of the base class
// gives, down to the stored bytes of the model (conditions, members, elements, valid values, qualifiers,
// post functions, script and the unassigned values).
TEST(MacroParamTree, DirectCopyMatchesThePropertyWalk)
{
    auto source = NewModel();
    TMacroParam* src = source->Params()->AddCondition("C", "%c", "%/c", ptScript, true, ctNegative, "id", dtString);
    src->SetScriptLines({"function Main (A, B: Variant): Boolean;", "begin", "  result := True;", "end;"});
    src->Description = "about";
    src->Tag = 7;
    // The copy must keep this state as it is; turning it into Null would change the bytes compared
    // below.
    src->ParamValue = Variant();  // unassigned, stored apart from Null
    src->SubParams()->AddParam("S", "s", 1, ptConstant, "", dtInteger, etSpin);
    TMacroParam* bag = src->SubParams()->AddParam("B", "b", Variant::Null(), ptBag, "", dtString, etDefault);
    bag->SetArrayRecursive(true);
    bag->AddValidValue("One", "1", "one", ptConstant);
    bag->AddQualifier("Lang", "xml:lang", "x-default", ptVariable, dtString, etDefault);
    bag->AddArrayElement("first");
    src->AddCustomParam("M", "m", 2.5, ptVariable, dtFloat, etFloatSpin);
    src->ParamPostFunctions()->Add();

    auto direct = NewModel();
    auto walked = NewModel();
    direct->Params()->Add()->Assign(src);
    TMacroParam* viaWalk = walked->Params()->Add();
    // Naming the base class skips the param's own Assign and runs the walk over the property
    // table. The script is then set by a separate call, and the two steps together give the
    // expected result.
    viaWalk->TXOMObject::Assign(src);
    viaWalk->SetScript(src->Script());
    const QByteArray expected = WriteComponentToBytes(*walked);
    EXPECT_EQ(WriteComponentToBytes(*direct), expected);
    // Copied over a param that already has a condition and content, the result is the same.
    auto overModel = NewModel();
    TMacroParam* over = overModel->Params()->Add();
    // The target already has a condition and a sub param, so anything appended rather than
    // replaced would show up as extra bytes.
    over->SetIsCondition(true);
    over->SubParams()->AddParam("X", "x", 1, ptConstant, "", dtString, etDefault);
    over->Assign(src);
    EXPECT_EQ(WriteComponentToBytes(*overModel), expected);
    // A copy of a param without condition drops the target's.
    over->Assign(src->SubParams()->Items(0));
    // The param just copied is the plain "S", which has neither a condition nor sub params, so
    // what the earlier copy brought in must be gone.
    EXPECT_EQ(over->ConditionParam(), nullptr);
    EXPECT_EQ(over->SubParams()->Count(), 0);
}

}  // namespace
// Child lists are made when first asked for. A shared param (the built-in schema) is read by several threads
// at once: each must see one list, the same one, and copies taken from it must hold what it holds; a copy
// from a param whose lists were never made empties the target's.
TEST(MacroParamTree, ChildListsMadeOnFirstUseAreOneListForEveryThread)
{
    auto model = NewModel();
    TMacroParam* shared = model->Params()->AddParam("Shared", "s", 1, ptBag, "", dtString, etDefault);
    shared->AddValidValue("One", "1", 1, ptConstant);
    // These checks must come before the threads start and must use the IfAny getters; otherwise
    // the lists would already exist and the threads would have no first use to compete for.
    EXPECT_EQ(shared->SubParamsIfAny(), nullptr);
    EXPECT_EQ(shared->QualifiersIfAny(), nullptr);

    constexpr int Threads = 8;
    // Each thread writes only to its own slots, three in this vector and one in the next, so no
    // lock is needed: thread 2, for example, uses slots 6 to 8. The start value -1 cannot be
    // mistaken for a real count.
    std::vector<TMacroParams*> seen(Threads * 3, nullptr);
    std::vector<int> validCounts(Threads, -1);
    {
        std::vector<std::thread> threads;
        // The index is captured by value because the loop goes on changing it while threads run.
        // Everything else is captured by reference and outlives them, since they are joined before
        // the block ends.
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&, t] {
                seen[t * 3] = shared->SubParams();
                seen[t * 3 + 1] = shared->Qualifiers();
                seen[t * 3 + 2] = shared->CustomParams();
                // This copy belongs to no list, so the thread that makes it has to free it.
                TMacroParam* copy = NewObject<TMacroParam>(nullptr);
                copy->NoValueAssignParam(shared);
                validCounts[t] = copy->ValidValues()->Count();
                Free(copy);
            });
        // Joining comes before the results are read, so all writes are finished and visible, and
        // before the vector goes, since destroying a thread that is still joinable ends the
        // program.
        for (std::thread& thread : threads) thread.join();
    }
    for (int t = 0; t < Threads; ++t) {
        // Comparing with the list the param holds now catches a thread that received a list of its
        // own which was then replaced or never stored.
        EXPECT_EQ(seen[t * 3], shared->SubParamsIfAny());
        EXPECT_EQ(seen[t * 3 + 1], shared->QualifiersIfAny());
        EXPECT_EQ(seen[t * 3 + 2], shared->CustomParamsIfAny());
        EXPECT_EQ(validCounts[t], 1);
    }
    // A list made on first use must still know its param, just like one made when adding to it.
    EXPECT_EQ(shared->SubParams()->Parent(), shared);

    TMacroParam* bare = model->Params()->AddParam("Bare", "b", 1, ptBag, "", dtString, etDefault);
    TMacroParam* target = model->Params()->Add();
    target->Assign(shared);
    target->AddQualifier("Q", "q", 2, ptConstant, dtString, etDefault);
    target->AddArrayElement(3);
    // The target must really have a valid value at this point, or the zero counts below would
    // prove nothing.
    ASSERT_EQ(target->ValidValues()->Count(), 1);
    // The source has no lists at all, and a copy that simply skipped absent lists would leave the
    // target's one valid value, one qualifier and one element in place.
    target->CleanAssignParam(bare);
    EXPECT_EQ(target->ValidValues()->Count(), 0);
    EXPECT_EQ(target->Qualifiers()->Count(), 0);
    EXPECT_EQ(target->ArrayContent()->Count(), 0);
    // Reading the source must not change it: copying from a param without lists may not create
    // them there.
    EXPECT_EQ(bare->ValidValuesIfAny(), nullptr);
    EXPECT_EQ(bare->ArrayContentIfAny(), nullptr);
}

}  // namespace brs::macros
