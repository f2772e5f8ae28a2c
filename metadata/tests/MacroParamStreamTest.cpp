// The stored form of a macro parameter model: the bytes of a small model assembled here from the
// published property order and the component-stream rules, and the model loaded back from them.
#include "uMacroParser.h"

#include "StreamBytes.h"
#include "foundation/objects/ComponentStream.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace brs::macros {
namespace {

using test::TBytes;

// The fixed head of one param: GUID, state, then name, command, value and content as given (Null values
// are written, Unassigned ones are not).
void Head(TBytes& b, const QString& path, const QString& guid, const char* state, const QString& name,
          const QString& command, bool valueNull, const char* type)
{
    // The path lets the same writer serve nested objects: an empty path gives GUID, while
    // "ConditionParam." gives ConditionParam.GUID.
    b.PropText(path + "GUID", guid).PropIdent(path + "State", QString::fromLatin1(state));
    // An empty name or command is left out of the stream; the array element in the bag relies on
    // this.
    if (!name.isEmpty()) b.PropText(path + "ParamName", name);
    if (!command.isEmpty()) b.PropText(path + "ParamCommand", command);
    if (valueNull) b.PropNull(path + "ParamValue");
    // A null type means that the property is not written, which is the case for ptVariable.
    // Callers pass a name for the other types.
    if (type) b.PropIdent(path + "ParamType", QString::fromLatin1(type));
}

// The six lists of a param in their order; the named ones get their items from the writers given, the
// others are written empty.
void Lists(TBytes& b, const QString& path, const std::map<QString, std::function<void()>>& filled = {})
{
    for (const char* list : {"ParamPostFunctions", "SubParams", "CustomParams", "ArrayContent", "ValidValues",
                             "Qualifiers"}) {
        const QString name = QString::fromLatin1(list);
        // An empty list still takes its name, the vaCollection byte and the closing vaNull. A
        // writer in filled supplies just the items, each with its own vaList and vaNull.
        b.Name(path + name).Byte(vaCollection);
        if (const auto it = filled.find(name); it != filled.end()) it->second();
        b.Byte(vaNull);
    }
}

TOwnedPtr<TMacroParamModel> BuildModel()
{
    TOwnedPtr<TMacroParamModel> model(NewObject<TMacroParamModel>());
    TMacroParam* group = model->Params()->AddParam("Group", "%g", Variant::Null(), ptGroup, "", dtString, etDefault);
    // Fixed GUIDs, here and on each object below, make the written bytes comparable with a
    // constant expectation.
    group->SetGUID("{G}");
    TMacroParams* sub = group->SubParams();
    TMacroParam* var = sub->AddCondition("If", "%If", "%/If", ptVariable, true, ctNegative, "ns", dtString);
    var->SetGUID("{V}");
    var->ConditionParam()->SetGUID("{C}");
    TMacroParamFunction* f = var->ParamPostFunctions()->AddFunction("Up");
    f->SetGUID("{F}");
    f->Parameters = 2;
    f->Script()->SetList({"result := Input;"});
    TMacroParam* s = sub->AddParam("S", "x:s", Variant::Null(), ptStructure, "x", dtString, etDefault);
    s->SetGUID("{S}");
    // No Id is passed for the custom param, yet it is stored with "x", the Id of the structure.
    // The qualifier of the bag gets its Id the same way.
    s->AddCustomParam("M", "x:m", "m", ptVariable, dtString, etDefault)->SetGUID("{M}");
    TMacroParam* a = sub->AddParam("A", "x:a", Variant::Null(), ptBag, "x", dtString, etDefault);
    a->SetGUID("{A}");
    a->AddQualifier("Q", "xml:lang", "x-default", ptVariable, dtString, etComboBox)->SetGUID("{Q}");
    TMacroParam* e = a->ArrayContent()->AddParam("", "", Variant(), ptVariable, "", dtString, etDefault);
    e->SetGUID("{E}");
    // Clears the value as well as the content, so both are Unassigned and both names are expected
    // in UnassignedValues.
    e->ParamValue = Variant();
    return model;
}

QByteArray ExpectedBytes()
{
    TBytes b;
    // A binary component stream starts with this signature, then the class name and the component
    // name as short strings; the component has no name here.
    b.Raw("TPF0", 4).Short("TMacroParamModel").Short("");
    b.PropIdent("OMDataType", "dtSystem").Name("ResultCode").Int8(0);
    // BuildModel does not set a name, so this is the one a new model has.
    b.PropText("ModelName", "My Workflow");
    // The three writers are only defined here; they append their bytes when they are called
    // further down, inside the SubParams list of the group.
    const auto variable = [&b] {
        // The conditional variable with its condition and a post function.
        b.Byte(vaList);
        Head(b, "", "{V}", "omInserted", "If", "%If", true, nullptr);
        b.PropText("ParamContent", "%/If").PropText("Id", "ns").PropTrue("IsCondition");
        // The condition is not an item of its own: its properties are written inline under a
        // dotted path, with the owner's name and command but a state of omCreated.
        Head(b, "ConditionParam.", "{C}", "omCreated", "If", "%If", true, nullptr);
        // A Boolean has no data after its type byte, so vaTrue is the whole value.
        b.Name("ConditionParam.ParamContent").Byte(vaTrue);
        b.PropText("ConditionParam.Id", "ns");
        Lists(b, "ConditionParam.");
        // These properties of the owner come after the whole condition, including its six empty
        // lists, and before the owner's own lists.
        b.PropTrue("FixedCondition").PropIdent("ConditionType", "ctNegative");
        Lists(b, "", {{"ParamPostFunctions", [&b] {
                           b.Byte(vaList).PropText("GUID", "{F}").PropIdent("State", "omInserted");
                           b.PropText("FunctionName", "Up").Name("Parameters").Int8(2);
                           // The vaNull after the lines ends the function's properties; the one
                           // that ends the list of functions is written by Lists.
                           b.Lines("Script.Strings", {"result := Input;"}).Byte(vaNull);
                       }}});
        b.Byte(vaNull);
    };
    const auto structure = [&b] {
        b.Byte(vaList);
        Head(b, "", "{S}", "omInserted", "S", "x:s", true, "ptStructure");
        b.PropNull("ParamContent").PropText("Id", "x");
        Lists(b, "", {{"CustomParams", [&b] {
                           b.Byte(vaList);
                           Head(b, "", "{M}", "omInserted", "M", "x:m", true, nullptr);
                           b.PropText("ParamContent", "m").PropText("Id", "x");
                           Lists(b, "");
                           b.Byte(vaNull);
                       }}});
        b.Byte(vaNull);
    };
    const auto bag = [&b] {
        // A bag with a qualifier and an element whose content and value are Unassigned.
        b.Byte(vaList);
        Head(b, "", "{A}", "omInserted", "A", "x:a", true, "ptBag");
        b.PropNull("ParamContent").PropText("Id", "x");
        // The order of the entries given here does not matter, as Lists goes through its own fixed
        // order: ArrayContent is written before Qualifiers.
        Lists(b, "", {{"ArrayContent", [&b] {
                           b.Byte(vaList);
                           Head(b, "", "{E}", "omInserted", "", "", false, nullptr);
                           Lists(b, "");
                           // Unassigned values cannot be told from omitted defaults by their
                           // absence, so they are listed by name, after the lists and with the
                           // value before the content.
                           b.Lines("UnassignedValues", {"ParamValue", "ParamContent"}).Byte(vaNull);
                       }},
                      {"Qualifiers", [&b] {
                           b.Byte(vaList);
                           Head(b, "", "{Q}", "omInserted", "Q", "xml:lang", true, nullptr);
                           b.PropText("ParamContent", "x-default").PropText("Id", "x").PropIdent("EditType", "etComboBox");
                           Lists(b, "");
                           b.Byte(vaNull);
                       }}});
        b.Byte(vaNull);
    };
    b.Name("Params").Byte(vaCollection).Byte(vaList);
    Head(b, "", "{G}", "omInserted", "Group", "%g", true, "ptGroup");
    b.PropNull("ParamContent");
    // Same order as the additions in BuildModel: the condition, the structure, the bag.
    Lists(b, "", {{"SubParams", [&] { variable(); structure(); bag(); }}});
    // The first vaNull ends the group's properties, the second ends the Params collection.
    b.Byte(vaNull).Byte(vaNull);
    b.Name("Functions").Byte(vaCollection).Byte(vaNull);
    // The first vaNull ends the properties of the model, the second its empty list of child
    // components.
    b.Byte(vaNull).Byte(vaNull);
    return b.B;
}

TEST(MacroParamStream, ModelBytesFollowThePropertyOrder)
{
    const auto model = BuildModel();
    const QByteArray written = WriteComponentToBytes(*model);
    const QByteArray expected = ExpectedBytes();
    // Compared as hex with blanks so that a difference can be found by eye; the text form of the
    // stream is added to the failure message.
    EXPECT_EQ(written.toHex(' '), expected.toHex(' ')) << ObjectBinaryToText(written).toStdString();
}

TEST(MacroParamStream, LoadsBackTheSameValues)
{
    const auto model = BuildModel();
    TOwnedPtr<TMacroParamModel> loaded(NewObject<TMacroParamModel>());
    // Loads the bytes assembled by hand and not the writer's output, so an error that the reader
    // and the writer share cannot hide here.
    ReadComponentFromBytes(ExpectedBytes(), *loaded);
    EXPECT_EQ(WriteComponentToBytes(*loaded), WriteComponentToBytes(*model));
    TMacroParam* group = loaded->Params()->Items(0);
    EXPECT_EQ(group->ParamType, ptGroup);
    TMacroParam* var = group->SubParams()->Items(0);
    ASSERT_NE(var->ConditionParam(), nullptr);
    EXPECT_EQ(var->ConditionType, ctNegative);
    EXPECT_TRUE(var->ConditionParam()->ParamContent.ToBool());
    EXPECT_EQ(var->ParamPostFunctions()->Items(0)->Parameters.ToInt(), 2);
    EXPECT_EQ(var->ParamPostFunctions()->Items(0)->Script()->Count(), 1);
    TMacroParam* s = group->SubParams()->Items(1);
    EXPECT_EQ(s->CustomParams()->Items(0)->ParamContent.ToString(), "m");
    TMacroParam* a = group->SubParams()->Items(2);
    EXPECT_EQ(a->Qualifiers()->Items(0)->EditType, etComboBox);
    TMacroParam* e = a->ArrayContent()->Items(0);
    // Unassigned and Null have to stay apart through the stream: the element comes back
    // Unassigned, while the bag holding it comes back Null.
    EXPECT_TRUE(e->ParamContent.IsEmpty());
    EXPECT_TRUE(e->ParamValue.IsEmpty());
    EXPECT_TRUE(a->ParamContent.IsNull());
    EXPECT_TRUE(a->ParamValue.IsNull());
    EXPECT_EQ(e->ParentParam(), a);
}

TEST(MacroParamStream, RecursiveFlagOfANonArrayIsNotStored)
{
    TOwnedPtr<TMacroParamModel> model(NewObject<TMacroParamModel>());
    TMacroParam* bag = model->Params()->AddParam("B", "b", Variant::Null(), ptBag, "", dtString, etDefault);
    // Has to come before the element is added, because the element takes the flag over at that
    // moment.
    bag->SetArrayRecursive(true);
    TMacroParam* element = bag->AddArrayElement("e");   // a variable that took the recursive flag
    EXPECT_TRUE(element->ArrayRecursive());
    TOwnedPtr<TMacroParamModel> loaded(NewObject<TMacroParamModel>());
    ASSERT_NO_THROW(ReadComponentFromBytes(WriteComponentToBytes(*model), *loaded));
    EXPECT_TRUE(loaded->Params()->Items(0)->ArrayRecursive());
    // The bag keeps its flag, but the element is a variable and its flag is lost on the way
    // through the stream.
    EXPECT_FALSE(loaded->Params()->Items(0)->ArrayContent()->Items(0)->ArrayRecursive());
}

// A condition is made as a copy of its owner, but is stored by its own values: what the writer leaves out
// (its defaults) must not come back as the owner's values.
TEST(MacroParamStream, ConditionsKeepTheirOwnDefaultsWhereTheOwnerDiffers)
{
    TOwnedPtr<TMacroParamModel> model(NewObject<TMacroParamModel>());
    TMacroParam* script = model->Params()->AddCondition("If", "%If", "%/If", ptScript, true, ctPositive, "", dtString);
    script->Script()->SetList({"result := True;"});
    // The condition was already made by AddCondition, so these changes reach the owner alone.
    // After loading, any of them found on the condition would have been copied from the owner.
    script->Description = "a test";
    script->Tag = 5;
    script->EditType = etMemo;
    TMacroParam* group = model->Params()->AddParam("G", "%g", Variant::Null(), ptGroup, "", dtInteger, etDefault);
    group->SetIsCondition(true);
    // SetIsCondition copied the group type and dtInteger to the condition. These two lines put
    // back values that the writer leaves out, so the loader has to restore them without help from
    // the stream.
    group->ConditionParam()->ParamType = ptVariable;
    group->ConditionParam()->DataType = dtString;
    // AddCondition gives the condition the variable type even though its owner is a script, so
    // owner and condition differ from the start.
    ASSERT_EQ(script->ConditionParam()->ParamType, ptVariable);

    TOwnedPtr<TMacroParamModel> loaded(NewObject<TMacroParamModel>());
    ReadComponentFromBytes(WriteComponentToBytes(*model), *loaded);
    const TMacroParam* cond = loaded->Params()->Items(0)->ConditionParam();
    ASSERT_NE(cond, nullptr);
    EXPECT_EQ(cond->ParamType, ptVariable);
    EXPECT_EQ(cond->Script()->Count(), 0);
    EXPECT_TRUE(cond->Description.isEmpty());
    EXPECT_EQ(cond->Tag, 0);
    EXPECT_EQ(cond->EditType, etDefault);
    EXPECT_EQ(loaded->Params()->Items(1)->ConditionParam()->ParamType, ptVariable);
    EXPECT_EQ(loaded->Params()->Items(1)->ConditionParam()->DataType, dtString);
    // Writing the loaded model again covers the properties that are not checked one by one above.
    EXPECT_EQ(WriteComponentToBytes(*loaded), WriteComponentToBytes(*model));

    // Set outside a stream, the condition is still the owner's copy.
    TMacroParam* fresh = loaded->Params()->AddParam("S", "%s", Variant::Null(), ptScript, "", dtString, etDefault);
    fresh->SetIsCondition(true);
    EXPECT_EQ(fresh->ConditionParam()->ParamType, ptScript);
}

}  // namespace
}  // namespace brs::macros
