// Evaluation of macro parameter trees under the real interpreter, with stand-in bindings for what the
// preset scripts call: values, conditions, post functions, compiled code kept per param, runaway scripts,
// and the five presets.
#include "MacroScriptStandIn.h"
#include "TifSample.h"
#include "uMacroParser.h"

#include "TagTables.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "scripting/engine/PascalScripter.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace brs::macros {
namespace {

using script::TatPascalScripter;

struct TEval : ::testing::Test {
    TEval() { test::InstallMacroStandIns(Scripter); }
    TatPascalScripter Scripter;
    TOwnedPtr<TMacroParamModel> Model{NewObject<TMacroParamModel>()};
    TMacroParams* List() { return Model->Params(); }
    TScriptedMessageDialogs Dialogs;
    // Declared after Dialogs because it holds its address: members are destroyed in reverse order,
    // so the scope ends while the dialog object still exists.
    TMessageDialogsScope Scope{&Dialogs};
};

// Gives the lines of a Pascal function Main without a main block after it. The expression is
// pasted in as code, so a string constant has to bring its own Pascal quotes, as in 'first'.
QStringList MainReturning(const QString& Expression, const QString& ResultType = "Variant")
{
    return {"function Main (AContent: Variant; AArg: Variant): " + ResultType + ";", "begin",
            "  result := " + Expression + ";", "end;"};
}

TEST_F(TEval, ConstantsVariablesAndScriptsInOrder)
{
    List()->AddParam("C", "", "Photo ", ptConstant, "", dtString, etDefault);
    List()->AddParam("V", "", 12, ptVariable, "", dtString, etDefault);
    List()->AddParam("S", "", "x", ptScript, "", dtString, etDefault)
        ->SetScriptLines(MainReturning("'-' + AContent + AArg"));
    List()->AddParam("G", "%g", "ignored", ptGroup, "", dtString, etDefault);   // groups give nothing here
    // The handler sets the argument, which only the script uses here: "Photo " from the constant,
    // 12 from the variable, then '-' + "x" + "!" from the script give "Photo 12-x!".
    List()->OnBeforeParse = TMacroParamEvent::FromFunction([](TMacroParam*, Variant& a) { a = "!"; }, this);
    EXPECT_EQ(List()->Parse(Scripter), "Photo 12-x!");
}

TEST_F(TEval, PositiveAndNegativeConditions)
{
    const struct {
        const char* scriptResult;
        TMacroParamConditionType type;
        const char* text;
    } cases[] = {
        {"False", ctPositive, "[]"}, {"True", ctPositive, "[in]"}, {"False", ctNegative, "[in]"},
        {"True", ctNegative, "[]"},
    };
    for (const auto& c : cases) {
        // The model is shared by the four cases, so without clearing it the brackets and
        // conditions of earlier cases would be parsed again.
        List()->Clear();
        List()->AddParam("Open", "", "[", ptConstant, "", dtString, etDefault);
        TMacroParam* cond = List()->AddCondition("if", "%If", "%/If", ptScript, true, c.type, "", dtString);
        cond->SetScriptLines(MainReturning(QString::fromLatin1(c.scriptResult), "Boolean"));
        // The text hangs below the condition and appears when the script's answer fits the
        // condition type: False with ctNegative gives "[in]", False with ctPositive gives "[]".
        // The script result itself adds no text.
        cond->SubParams()->AddParam("In", "", "in", ptConstant, "", dtString, etDefault);
        List()->AddParam("Close", "", "]", ptConstant, "", dtString, etDefault);
        EXPECT_EQ(List()->Parse(Scripter), QString::fromLatin1(c.text)) << c.scriptResult << int(c.type);
    }
}

TEST_F(TEval, ConditionEventsReachTheConditionAndTheSubParams)
{
    TMacroParam* cond = List()->AddCondition("if", "%If", "%/If", ptScript, true, ctPositive, "", dtString);
    cond->SetScriptLines(MainReturning("AArg", "Boolean"));
    cond->SubParams()->AddParam("In", "", "in", ptScript, "", dtString, etDefault)->SetScriptLines(MainReturning("AArg"));
    QStringList seen;
    // The handler is set on the top list alone, yet it is also called for the inner condition and
    // the sub-param. It answers by name: true lets the condition pass, and "sub" becomes the text
    // of In.
    List()->OnBeforeParse = TMacroParamEvent::FromFunction(
        [&](TMacroParam* p, Variant& a) {
            seen << "before " + p->ParamName;
            a = p->ParamName == "In" ? Variant("sub") : Variant(true);
        },
        this);
    List()->OnAfterParse = TMacroParamEvent::FromFunction([&](TMacroParam* p, Variant&) { seen << "after " + p->ParamName; }, this, 1);
    EXPECT_EQ(List()->Parse(Scripter), "sub");
    // The outer pair of "if" events belongs to the conditional param and the inner pair to its
    // condition, which has the same name. The sub-param is evaluated between the end of the
    // condition and the end of its owner.
    EXPECT_EQ(seen, QStringList({"before if", "before if", "after if", "before In", "after In", "after if"}));
}

TEST_F(TEval, AnErrorEndsTheParseWithTheTextSoFar)
{
    List()->AddParam("C", "", "kept", ptConstant, "", dtString, etDefault);
    List()->AddParam("S", "", Variant::Null(), ptScript, "", dtString, etDefault)
        ->SetScriptLines(MainReturning("1 div 0"));
    List()->AddParam("D", "", "lost", ptConstant, "", dtString, etDefault);
    // Parse swallows the division error and returns what was joined before it. The constant after
    // the failing script is not reached, so "lost" is missing.
    EXPECT_EQ(List()->Parse(Scripter), "kept");
    // ParseToValue itself lets the error through.
    EXPECT_THROW(List()->Items(1)->ParseToValue(Scripter, Variant()), Exception);
}

TEST_F(TEval, ScriptWithoutMainKeepsNull)
{
    TMacroParam* p = List()->AddParam("S", "", "c", ptScript, "", dtString, etDefault);
    // This source compiles but offers no Main to call.
    p->SetScriptLines({"begin", "end."});
    // A value from before the evaluation makes the outcome visible: a null afterwards shows that
    // the old value was replaced and not just left in place.
    p->ParamValue = "old";
    p->ParseToValue(Scripter, Variant());
    EXPECT_TRUE(p->ParamValue.IsNull());
}

TEST_F(TEval, RunawayScriptEndsWithAScriptError)
{
    TMacroParam* p = List()->AddParam("S", "", "c", ptScript, "", dtString, etDefault);
    // The loop has no exit, so a limit applied during the evaluation has to end it; without one
    // this test would hang.
    p->SetScriptLines({"function Main (AContent: Variant; AArg: Variant): Variant;", "begin", "  while True do;",
                       "end;"});
    EXPECT_THROW(p->ParseToValue(Scripter, Variant()), script::EScriptError);
    EXPECT_EQ(Scripter.StepBudget, 0);   // the caller's setting is back
}

TEST_F(TEval, CompiledCodeIsKeptAndAnEditCompilesAgain)
{
    TMacroParam* p = List()->AddParam("S", "", "c", ptScript, "", dtString, etDefault);
    p->SetScriptLines(MainReturning("'first'"));
    p->ParseToValue(Scripter, Variant());
    EXPECT_EQ(p->ParamValue.ToString(), "first");
    ASSERT_FALSE(p->CompiledScript.isEmpty());

    // The second evaluation runs the kept code, not the script lines: code of another script put in its
    // place is what runs.
    TatPascalScripter other;
    test::InstallMacroStandIns(other);
    other.SetSourceCode(MainReturning("'from the kept code'"));
    // The code has to be compiled before it can be saved to the stream.
    other.Compile();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    other.SaveCodeToStream(buffer);
    // Assigning the bytes directly leaves the script lines at 'first', so the value after the next
    // evaluation tells which of the two was used.
    p->CompiledScript = bytes;
    p->ParseToValue(Scripter, Variant());
    EXPECT_EQ(p->ParamValue.ToString(), "from the kept code");

    // An edited script drops the kept code and is compiled anew.
    p->SetScriptLines(MainReturning("'edited'"));
    EXPECT_TRUE(p->CompiledScript.isEmpty());
    p->ParseToValue(Scripter, Variant());
    EXPECT_EQ(p->ParamValue.ToString(), "edited");
    EXPECT_FALSE(p->CompiledScript.isEmpty());
}

TEST_F(TEval, PostFunctionsInOrder)
{
    // The functions run in the order they were added, each taking the result of the one before:
    // "x" becomes "xa" through AddA and "xab" through AddB.
    TMacroParam* p = List()->AddParam("V", "", "x", ptVariable, "", dtString, etDefault);
    TMacroParamFunction* a = p->ParamPostFunctions()->AddFunction("AddA");
    a->Script()->SetList({"function Main (AValue: Variant; AParameters: Variant): Variant;", "begin",
                          "  result := AValue + AParameters;", "end;"});
    a->Parameters = "a";
    TMacroParamFunction* b = p->ParamPostFunctions()->AddFunction("AddB");
    b->Script()->SetList({"result := Input + 'b';"});   // a main block with the value as input
    EXPECT_EQ(List()->Parse(Scripter), "xab");
    EXPECT_EQ(a->CaptionText(), "AddA");
    EXPECT_EQ(a->ParameterText(), "a");
    // Changed after the parse, so it affects only the display text: an array is shown as a
    // placeholder, while a plain value such as "a" is shown as itself.
    b->Parameters = Variant::Array({1, 2});
    EXPECT_EQ(b->ParameterText(), "[...]");
}

TEST_F(TEval, PostFunctionErrorIsShownAndTheValuePasses)
{
    TMacroParamFunction* f = Model->Functions()->AddFunction("Bad");
    f->Script()->SetList(MainReturning("1 div 0"));
    // The failed function hands its input on unchanged and the error goes to the message dialogs
    // instead of to the caller.
    EXPECT_EQ(Model->Functions()->Execute(Scripter, "v").ToString(), "v");
    // An assertion that stops the test, because the next line reads the first request.
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_FALSE(Dialogs.Requests[0].Message.isEmpty());
}

TEST_F(TEval, StructuresArraysAndQualifiersAreEvaluated)
{
    TMacroParam* s = List()->AddParam("S", "s", Variant::Null(), ptStructure, "", dtString, etDefault);
    s->AddCustomParam("M", "m", "member", ptVariable, dtString, etDefault);
    TMacroParam* alt = List()->AddParam("A", "a", Variant::Null(), ptAlternative, "", dtString, etDefault);
    alt->InitializeWithLanguageQualifier();
    EXPECT_EQ(alt->ParamType, ptAlternative);
    alt->AddArrayElement("element");
    // Evaluating the owner also evaluates what it holds: the custom param, the array element and
    // the qualifier each get their content as ParamValue, which is what the checks below read.
    s->ParseToValue(Scripter, Variant());
    alt->ParseToValue(Scripter, Variant());
    EXPECT_EQ(s->CustomParams()->Items(0)->ParamValue.ToString(), "member");
    EXPECT_EQ(alt->ArrayContent()->Items(0)->ParamValue.ToString(), "element");
    EXPECT_EQ(alt->Qualifiers()->Items(0)->ParamValue.ToString(), "x-default");
}

TEST_F(TEval, DatePresets)
{
    // The type and content given here are there to be replaced: the preset turns the group into a
    // script param and sets its content to null.
    TMacroParam* dates = List()->AddParam("Dates", "d", "x", ptGroup, "", dtString, etDefault);
    dates->InitializeWithDateTimeVars("%", "date");
    EXPECT_EQ(dates->ParamType, ptScript);
    EXPECT_TRUE(dates->ParamContent.IsNull());
    // Single-digit day, month, minute and second, and 16 milliseconds, make the forms with and
    // without leading zeros differ: 04 and 4, 016 and 16. The hour 13 looks the same in both.
    const TDateTime when = EncodeDate(2006, 5, 4) + EncodeTime(13, 4, 5, 16);
    // Set on the sub-list, because that list is the one parsed below. Every preset script gets
    // this date as its second argument.
    dates->SubParams()->OnBeforeParse =
        TMacroParamEvent::FromFunction([when](TMacroParam*, Variant& a) { a = Variant::FromDate(when); }, this);
    const struct {
        const char* name;
        const char* command;
        const char* value;
    } rows[] = {
        {"Short Date", "%dd %mmm %yy", "04 May 06"},
        {"Short Date/Time", "%dd %mmm %yy %hh:%nn:%ss", "04 May 06 13:04:05"},
        {"Year; 4 characters", "%yyyy", "2006"},
        {"Year; 2 characters", "%yy", "06"},
        {"Month; with leading zeros", "%mm", "05"},
        {"Month; no leading zeros", "%m", "5"},
        {"Month; abbreviated", "%mmm", "May"},
        {"Day; with leading zeros", "%dd", "04"},
        {"Day; no leading zeros", "%d", "4"},
        {"Day; abbreviated", "%ddd", "Thu"},
        {"Hour; with leading zeros", "%hh", "13"},
        {"Hour; no leading zeros", "%h", "13"},
        {"Minutes; with leading zeros", "%nn", "04"},
        {"Minutes; no leading zeros", "%n", "4"},
        {"Seconds; with leading zeros", "%ss", "05"},
        {"Seconds; no leading zeros", "%s", "5"},
        {"Sub Seconds; with leading zeros", "%zzz", "016"},
        {"Sub Seconds; no leading zeros", "%z", "16"},
    };
    ASSERT_EQ(dates->SubParams()->Count(), 18);
    QString expected;
    for (int i = 0; i < 18; ++i) {
        TMacroParam* p = dates->SubParams()->Items(i);
        EXPECT_EQ(p->ParamName, QString::fromLatin1(rows[i].name));
        EXPECT_EQ(p->ParamCommand, QString::fromLatin1(rows[i].command));
        EXPECT_EQ(p->ParamType, ptScript);
        EXPECT_EQ(p->Id, "date");
        EXPECT_TRUE(p->ParamContent.IsNull());
        // Joined without separators, as Parse does, so one comparison at the end covers the values
        // of all 18 scripts.
        expected += QString::fromLatin1(rows[i].value);
    }
    // Numeric parts are taken from the decoded date and padded by script code; here the month 5 is
    // padded to two places and becomes 05.
    EXPECT_EQ(dates->SubParams()->Items(4)->Script()->List(),
              QStringList({"function Main (AContent: Variant; ADate: TDateTime): String;", "var",
                           "  y, m, d, h, n, s, ms: Word;", "begin", "  DecodeDateTime(ADate, y, m, d, h, n, s, ms);",
                           "  result := AddLeadingChars (IntToStr (m), '0', 2, False);", "end;"}));
    // Text forms use a format string instead, which is the command without its percent signs: %dd
    // %mmm %yy becomes dd mmm yy.
    EXPECT_EQ(dates->SubParams()->Items(0)->Script()->List(),
              QStringList({"function Main (AContent: Variant; ADate: TDateTime): String;", "begin",
                           "  result := FormatDateTime ('dd mmm yy', ADate)", "end;"}));
    EXPECT_EQ(dates->SubParams()->Parse(Scripter), expected);
    // Another prefix.
    TMacroParam* other = List()->Add();
    other->InitializeWithDateTimeVars("%photo", "");
    // The prefix is repeated before every date part, while the blanks and colons between the parts
    // stay as they are.
    EXPECT_EQ(other->SubParams()->Items(1)->ParamCommand, "%photodd %photommm %photoyy %photohh:%photonn:%photoss");
}

// A parse of a tag tree over a document: every param's value, the argument being the document.
QStringList TagValues(TatPascalScripter& Scripter, TMacroParams* List, TTif* Tif, QString* Text = nullptr)
{
    // The handler stays on the list after the return and holds the document as a plain pointer, so
    // a later parse needs a living document or a new handler.
    List->OnBeforeParse = TMacroParamEvent::FromFunction([Tif](TMacroParam*, Variant& a) { a = Variant(Tif); }, Tif);
    const QString text = List->Parse(Scripter);
    if (Text) *Text = text;
    QStringList values;
    // Read after Parse, which fills ParamValue. The index matches the list, so conditions come
    // first and the tags follow.
    for (int i = 0; i < List->Count(); ++i) values << VarToStr(List->Items(i)->ParamValue);
    return values;
}

TEST_F(TEval, ExifPreset)
{
    TMacroParam* exif = List()->AddParam("EXIF", "e", Variant::Null(), ptVariable, "", dtString, etDefault);
    exif->InitializeWithExifVars("%exif:", "exif");
    EXPECT_EQ(exif->ParamType, ptScript);
    TMacroParams* sub = exif->SubParams();
    // The two conditions come before the tags, so row i of the tag table is item 2 + i. The loops
    // below rely on this offset.
    ASSERT_EQ(sub->Count(), 2 + 299);
    ASSERT_EQ(ExifTagTable.Count, 299);
    const struct {
        const char* name;
        const char* command;
        const char* closing;
        bool condition;
    } conditions[] = {{"if EXIF exists", "%EXIFExists", "%/EXIFExists", true},
                      {"if not EXIF exists", "%NotEXIFExists", "%/NotEXIFExists", false}};
    for (int i = 0; i < 2; ++i) {
        TMacroParam* c = sub->Items(i);
        EXPECT_EQ(c->ParamName, QString::fromLatin1(conditions[i].name));
        EXPECT_EQ(c->ParamCommand, QString::fromLatin1(conditions[i].command));
        EXPECT_EQ(c->ParamContent.ToString(), QString::fromLatin1(conditions[i].closing));
        EXPECT_EQ(c->ParamType, ptScript);
        ASSERT_TRUE(c->GetIsCondition());
        EXPECT_TRUE(c->FixedCondition);
        // Both conditions run the same script; what sets them apart is the content of their
        // condition param, true for "if EXIF exists" and false for the negated one.
        EXPECT_EQ(c->ConditionParam()->ParamContent.ToBool(), conditions[i].condition);
        EXPECT_EQ(c->Script()->List(), QStringList({"function Main (AContent: Variant; AExif: TTif): Boolean;", "begin",
                                                     "  result := AExif.HasExif;", "end;"}));
    }
    for (int i = 0; i < 299; ++i) {
        const TTagEntry row = TTagEntry::FromRow(ExifTagTable.Rows[i]);
        TMacroParam* p = sub->Items(2 + i);
        // A tag without a description is shown under its name.
        EXPECT_EQ(p->ParamName, row.Description.isEmpty() ? row.Name : row.Description);
        EXPECT_EQ(p->ParamCommand, "%exif:" + row.Name);
        // The content is the tag name, which reaches the script as AContent. That is why the
        // script text checked below does not mention a tag.
        EXPECT_EQ(p->ParamContent.ToString(), row.Name);
        EXPECT_EQ(p->Id, "exif");
    }
    EXPECT_EQ(sub->Items(2)->Script()->List(),
              QStringList({"function Main (AContent: Variant; AExif: TTif): String;", "begin",
                           "  result := AExif.TagValueByName (AContent, [itBase, itExif]);", "end;"}));

    // Both conditions ask HasExif; their condition contents (True, False) decide.
    sub->Items(0)->SubParams()->AddParam("Yes", "", "<exif>", ptConstant, "", dtString, etDefault);
    // Different texts below the two conditions show in the joined result which of them let its
    // sub-params through.
    sub->Items(1)->SubParams()->AddParam("No", "", "<none>", ptConstant, "", dtString, etDefault);
    TOwnedPtr<TTif> withExif(NewObject<TTif>());
    sample::FillCanon(*withExif);
    QString text;
    const QStringList values = TagValues(Scripter, sub, withExif.get(), &text);
    EXPECT_EQ(values[0], "True");   // Boolean as text
    // ParamValue holds what the script returned, not the decision: the negated condition also
    // reads True here, although it adds no text.
    EXPECT_EQ(values[1], "True");
    // The text of the first condition is followed directly by the value of the first tag, because
    // the negated condition between them gives nothing.
    EXPECT_TRUE(text.startsWith("<exif>" + withExif->TagValueByName(TTagEntry::FromRow(ExifTagTable.Rows[0]).Name, {itBase, itExif})));
    EXPECT_FALSE(text.contains("<none>"));
    int filled = 0;
    for (int i = 0; i < 299; ++i) {
        const QString name = TTagEntry::FromRow(ExifTagTable.Rows[i]).Name;
        EXPECT_EQ(values[2 + i], withExif->TagValueByName(name, {itBase, itExif})) << name.toStdString();
        filled += !values[2 + i].isEmpty();
    }
    // Without this check the comparisons above would also pass if all the values were empty on
    // both sides.
    EXPECT_GT(filled, 3);

    TOwnedPtr<TTif> without(NewObject<TTif>());
    // The same list is parsed again with an empty document, so values left over from the first
    // parse would show up in the checks below.
    const QStringList none = TagValues(Scripter, sub, without.get(), &text);
    EXPECT_EQ(none[0], "False");
    EXPECT_EQ(none[1], "False");
    // With no tag values at all, the text of the negated condition is the entire result.
    EXPECT_EQ(text, "<none>");
    for (int i = 2; i < none.size(); ++i) EXPECT_TRUE(none[i].isEmpty()) << i;
}

TEST_F(TEval, IptcAndXmpPresets)
{
    TMacroParam* iptc = List()->AddParam("IPTC", "i", Variant::Null(), ptVariable, "", dtString, etDefault);
    iptc->InitializeWithIPTCVars("%iptc:", "iptc");
    TMacroParams* sub = iptc->SubParams();
    ASSERT_EQ(sub->Count(), 2 + 32);
    // The prefix is used for the tag commands only; the commands of the conditions do not contain
    // it.
    EXPECT_EQ(sub->Items(0)->ParamCommand, "%IPTCExists");
    EXPECT_EQ(sub->Items(1)->ParamContent.ToString(), "%/NotIPTCExists");
    EXPECT_EQ(sub->Items(0)->Script()->List()[2], "  result := AExif.HasIPTC;");
    EXPECT_EQ(sub->Items(2)->Script()->List()[2], "  result := AExif.TagValueByName (AContent, [itIPTC]);");
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    sample::FillCanon(*tif);
    const QStringList values = TagValues(Scripter, sub, tif.get());
    // The expected text comes from the document itself, so the check holds whether or not the
    // sample has IPTC data.
    EXPECT_EQ(values[0], tif->HasIPTC() ? "True" : "False");
    for (int i = 0; i < 32; ++i) {
        const QString name = TTagEntry::FromRow(IPTCTagTable.Rows[i]).Name;
        EXPECT_EQ(sub->Items(2 + i)->ParamCommand, "%iptc:" + name);
        EXPECT_EQ(values[2 + i], tif->TagValueByName(name, {itIPTC})) << name.toStdString();
    }

    TMacroParam* xmp = List()->AddParam("XMP", "x", Variant::Null(), ptVariable, "", dtString, etDefault);
    // This preset adds just the two conditions and no tag params, so the prefix does not appear in
    // any command.
    xmp->InitializeWithXMPVars("ignored", "xmp");
    ASSERT_EQ(xmp->SubParams()->Count(), 2);
    EXPECT_EQ(xmp->SubParams()->Items(0)->ParamName, "if XMP exists");
    EXPECT_EQ(xmp->SubParams()->Items(1)->ParamCommand, "%NotXMPExists");
    EXPECT_EQ(xmp->SubParams()->Items(1)->Script()->List(),
              QStringList({"function Main (AContent: Variant; AXmp: TXmp): Boolean;", "begin",
                           "  result := AXmp.HasXMP;", "end;"}));
    // The conditions decide on their sub-params.
    xmp->SubParams()->Items(0)->SubParams()->AddParam("Y", "", "has", ptConstant, "", dtString, etDefault);
    xmp->SubParams()->Items(1)->SubParams()->AddParam("N", "", "none", ptConstant, "", dtString, etDefault);
    for (const bool has : {true, false}) {
        TOwnedPtr<test::TStubXmp> packet(NewObject<test::TStubXmp>());
        packet->FHasXMP = has;
        test::TStubXmp* raw = packet.get();
        // The packet lives for one round of the loop, so the handler is replaced in each round
        // before the parse and does not keep a pointer to the previous packet.
        xmp->SubParams()->OnBeforeParse =
            TMacroParamEvent::FromFunction([raw](TMacroParam*, Variant& a) { a = Variant(raw); }, raw);
        // Exactly one condition passes in each round: with true the first gives "has", with false
        // the negated one gives "none".
        EXPECT_EQ(xmp->SubParams()->Parse(Scripter), has ? "has" : "none");
    }
}

TEST_F(TEval, LanguageQualifierValues)
{
    TMacroParam* p = List()->AddParam("T", "dc:title", Variant::Null(), ptAlternative, "dc", dtString, etDefault);
    p->InitializeWithLanguageQualifier();
    ASSERT_EQ(p->Qualifiers()->Count(), 1);
    TMacroParam* q = p->Qualifiers()->Items(0);
    EXPECT_EQ(q->ParamName, "Language");
    EXPECT_EQ(q->ParamCommand, "xml:lang");
    EXPECT_EQ(q->ParamContent.ToString(), "x-default");
    EXPECT_EQ(q->EditType, etComboBox);
    // The qualifier takes over the Id of the param it is added to.
    EXPECT_EQ(q->Id, "dc");
    QStringList values;
    for (int i = 0; i < q->ValidValues()->Count(); ++i) {
        TMacroParam* v = q->ValidValues()->Items(i);
        EXPECT_EQ(v->ParamType, ptConstant);
        EXPECT_EQ(v->ParamCommand, "xml:lang");
        // Name and content are joined so that one comparison checks the texts, the pairing and the
        // order of the choices.
        values << v->ParamName + "=" + v->ParamContent.ToString();
    }
    EXPECT_EQ(values, QStringList({"Default=x-default", "Danish=da-dk", "Dutch=nl-nl", "English=en-uk",
                                   "Frensh=fr-fr", "German=de-de", "Italian=it-it", "Spanish=es-es"}));
    // The content x-default is shown by the name of the valid value that has the same content,
    // here "Default".
    EXPECT_EQ(q->StrContent(), "Default");
}

}  // namespace
}  // namespace brs::macros
