// Evaluation of macro parameter trees in a scripter the caller passes in (script params, conditions, post
// functions) and the ready-made script trees. The preset script lines are data, kept exactly as the
// program has always written them into its trees.
//
// Evaluation of trees in a scripter the caller passes in (ParseToValue, Parse with its events, post functions,
// compiled code kept per param, a step budget for every run) and the preset trees with their script lines as data
// (dates, EXIF, IPTC, XMP conditions, the xml:lang qualifier)
#include "uMacroParser.h"
#include "ukvTif.h"

#include "TagTables.h"
#include "scripting/engine/PascalScripter.h"

#include <QBuffer>

namespace brs::macros {

namespace {

// Gives a run of a tree script the macro budget when the scripter sets none of its own.
class TBudgetScope {
public:
    // A budget the caller has set on the scripter (above zero) stays in force; zero or less is
    // replaced by MacroScriptStepBudget. The destructor puts the old number back even when the
    // script throws, so the borrowed scripter leaves with the setting it came with.
    explicit TBudgetScope(TatPascalScripter& Scripter) : FScripter(Scripter), FOld(Scripter.StepBudget)
    {
        if (FOld <= 0) FScripter.StepBudget = MacroScriptStepBudget;
    }
    ~TBudgetScope() { FScripter.StepBudget = FOld; }
    TBudgetScope(const TBudgetScope&) = delete;
    TBudgetScope& operator=(const TBudgetScope&) = delete;

private:
    TatPascalScripter& FScripter;
    int64_t FOld;
};

// The lines are joined without a separator and trimmed, so a script made of blank lines counts as
// empty. The pointer is read straight away and must not be null.
bool ScriptIsEmpty(const TStringList* Script) { return Script->List().join(QString()).trimmed().isEmpty(); }

}  // namespace

// ---- Evaluation ----------------------------------------------------------------------------------------

void TMacroParam::ParseToValue(TatPascalScripter& Scripter, const Variant& Argument)
{
    // The named copy is what selects the other overload, which takes a non-const reference.
    // Passing the const Argument on directly would call this same method again without end.
    Variant argument = Argument;
    ParseToValue(Scripter, argument);
}

// The value is worked out in three steps: by param type, then through the post functions, then the
// qualifiers, which keep their results in their own ParamValue. For a structure or an array the
// results land on the members or elements, and the param's own value is still null when the post
// functions get it.
void TMacroParam::ParseToValue(TatPascalScripter& Scripter, Variant& Argument)
{
    ParamValue = Variant::Null();
    switch (ParamType) {
    case ptNone: break;
    case ptConstant: case ptVariable: ParamValue = ParamContent; break;
    case ptStructure:
        if (TMacroParams* members = CustomParamsIfAny())
            for (int i = 0; i < members->Count(); ++i) members->Items(i)->ParseToValue(Scripter, Argument);
        break;
    case ptSequence: case ptBag: case ptAlternative:
        if (TMacroParams* elements = ArrayContentIfAny())
            for (int i = 0; i < elements->Count(); ++i) elements->Items(i)->ParseToValue(Scripter, Argument);
        break;
    case ptGroup: case ptScript: {
        // This leaves the method, not just the switch: with an empty script the value stays null
        // and neither post functions nor qualifiers run.
        if (ScriptIsEmpty(FScript)) return;
        // Code kept from an earlier run is loaded without being compared to FScript. Whatever
        // changes the script lines therefore has to empty CompiledScript, or the old code keeps
        // running.
        if (!CompiledScript.isEmpty()) {
            QBuffer code(&CompiledScript);
            code.open(QIODevice::ReadOnly);
            Scripter.LoadCodeFromStream(code);
        } else {
            Scripter.SetSourceCode(FScript->List());
            Scripter.Compile();
            // The bytes go into a local array first and reach CompiledScript once saving has
            // succeeded. If compiling or saving throws, the param keeps no half-written code and
            // the next run compiles again.
            QByteArray bytes;
            QBuffer code(&bytes);
            code.open(QIODevice::WriteOnly);
            Scripter.SaveCodeToStream(code);
            CompiledScript = bytes;
        }
        // A script without a Main routine leaves the value null. Main gets the param's content
        // first and the caller's argument second, which is the order the preset headers below
        // declare, as in AContent, ADate.
        if (Scripter.RoutineExists(QStringLiteral("Main"))) {
            const TBudgetScope budget(Scripter);
            std::vector<Variant> args{ParamContent, Argument};
            ParamValue = Scripter.ExecuteSubroutine(QStringLiteral("Main"), args);
        }
        break;
    }
    }
    if (TMacroParamFunctions* functions = ParamPostFunctionsIfAny()) ParamValue = functions->Execute(Scripter, ParamValue);
    if (TMacroParams* qualifiers = QualifiersIfAny())
        for (int i = 0; i < qualifiers->Count(); ++i) qualifiers->Items(i)->ParseToValue(Scripter, Argument);
}

// Walks the list in order and joins the texts of the params. A param with a condition never adds
// its own value: it adds the text of its sub list when the condition holds, and nothing otherwise.
// Nested lists come back through this same method, so conditions can stand inside conditions.
QString TMacroParams::Parse(TatPascalScripter& Scripter, const QString& Text)
{
    QString result;
    try {
        for (int i = 0; i < Count(); ++i) {
            TMacroParam* param = Items(i);
            // A new argument, starting as null, is made for each param and handed to the before
            // event ahead of the evaluation. The condition below gets one of its own, so the two
            // do not share a value.
            Variant argument = Variant::Null();
            if (OnBeforeParse) OnBeforeParse(param, argument);
            // Params of other types, such as groups and structures, are not evaluated here. They
            // keep the ParamValue they already had, and that value still enters the comparison and
            // the text below.
            if (param->ParamType == ptConstant || param->ParamType == ptVariable || param->ParamType == ptScript)
                param->ParseToValue(Scripter, argument);
            TMacroParam* condition = param->ConditionParam();
            if (condition) {
                Variant conditionArgument = Variant::Null();
                if (OnBeforeParse) OnBeforeParse(condition, conditionArgument);
                condition->ParseToValue(Scripter, conditionArgument);
                if (OnAfterParse) OnAfterParse(condition, conditionArgument);
                const bool equal = SameContent(param->ParamValue, condition->ParamValue);
                // The sub list is used when the comparison turns out as the type asks. With
                // ctPositive that means equal (true == true); with another type it means different
                // (false == false).
                if (equal == (param->ConditionType == ctPositive)) {
                    TMacroParams* sub = param->SubParams();
                    // The handlers are copied down on each run, replacing those the sub list had,
                    // so that nested params are announced to the same listeners as the outer ones.
                    sub->OnBeforeParse = OnBeforeParse;
                    sub->OnAfterParse = OnAfterParse;
                    result += sub->Parse(Scripter, Text);
                }
            }
            // The after event comes once the condition and its sub list are done, but before the
            // value is read for the text. A handler that changes ParamValue here still changes
            // what is added.
            if (OnAfterParse) OnAfterParse(param, argument);
            if (!condition) result += VarToStr(param->ParamValue);
        }
    } catch (const Exception& e) {
        // An error ends this list alone, and the text gathered so far is returned. When it happens
        // in a sub list, the outer list gets that partial text and goes on with its next param.
        qCWarning(lcMetadata) << "parse of" << Name() << "ended:" << e.Message();
    }
    return result;
}

// The functions form a chain: the result of one is the input of the next, in list order. An empty
// list returns Value unchanged.
Variant TMacroParamFunctions::Execute(TatPascalScripter& Scripter, const Variant& Value)
{
    Variant result = Value;
    for (int i = 0; i < Count(); ++i) result = Items(i)->Execute(Scripter, result);
    return result;
}

// A script with a Main routine is called with the value and Parameters; one without is executed as
// a whole with the value alone. An empty script or a failing one hands the input back, so the
// chain in TMacroParamFunctions::Execute carries on as if this function were absent.
Variant TMacroParamFunction::Execute(TatPascalScripter& Scripter, const Variant& Value)
{
    if (ScriptIsEmpty(FScript)) return Value;
    try {
        Scripter.SetSourceCode(FScript->List());
        const TBudgetScope budget(Scripter);
        if (Scripter.RoutineExists(QStringLiteral("Main"))) {
            std::vector<Variant> args{Value, Parameters};
            return Scripter.ExecuteSubroutine(QStringLiteral("Main"), args);
        }
        return Scripter.Execute(Value);
    } catch (const Exception& e) {
        qCWarning(lcMetadata) << "post function" << FunctionName << "failed:" << e.Message();
        SayOnGuiThread(e.Message());
        return Value;
    }
}

// ---- Presets ---------------------------------------------------------------------------------------------

namespace {

// One row gives both the command text and the script of a preset. Decoded has to be true whenever
// ResultLine uses one of the decoded variables, since the script declares them in that case alone;
// lines that work on ADate directly leave it false.
struct TDatePresetRow {
    const char* Name;
    const char* Command;   // "%" stands for the prefix
    bool Decoded;          // the script decodes the date into y, m, d, h, n, s, ms first
    const char* ResultLine;
};

const TDatePresetRow DatePresetRows[] = {
    {"Short Date", "%dd %mmm %yy", false, "  result := FormatDateTime ('dd mmm yy', ADate)"},
    {"Short Date/Time", "%dd %mmm %yy %hh:%nn:%ss", false, "  result := FormatDateTime ('dd mmm yy hh:nn:ss', ADate)"},
    {"Year; 4 characters", "%yyyy", false, "  result := FormatDateTime ('yyyy', ADate)"},
    {"Year; 2 characters", "%yy", false, "  result := FormatDateTime ('yy', ADate)"},
    {"Month; with leading zeros", "%mm", true, "  result := AddLeadingChars (IntToStr (m), '0', 2, False);"},
    {"Month; no leading zeros", "%m", true, "  result := IntToStr (m);"},
    {"Month; abbreviated", "%mmm", false, "  result := FormatDateTime ('mmm', ADate);"},
    {"Day; with leading zeros", "%dd", true, "  result := AddLeadingChars (IntToStr (d), '0', 2, False);"},
    {"Day; no leading zeros", "%d", true, "  result := IntToStr (d);"},
    {"Day; abbreviated", "%ddd", false, "  result := FormatDateTime ('ddd', ADate);"},
    {"Hour; with leading zeros", "%hh", true, "  result := AddLeadingChars (IntToStr (h), '0', 2, False);"},
    {"Hour; no leading zeros", "%h", true, "  result := IntToStr (h);"},
    {"Minutes; with leading zeros", "%nn", true, "  result := AddLeadingChars (IntToStr (n), '0', 2, False);"},
    {"Minutes; no leading zeros", "%n", true, "  result := IntToStr (n);"},
    {"Seconds; with leading zeros", "%ss", true, "  result := AddLeadingChars (IntToStr (s), '0', 2, False);"},
    {"Seconds; no leading zeros", "%s", true, "  result := IntToStr (s);"},
    {"Sub Seconds; with leading zeros", "%zzz", true, "  result := AddLeadingChars (IntToStr (ms), '0', 3, False);"},
    {"Sub Seconds; no leading zeros", "%z", true, "  result := IntToStr (ms);"},
};

// The headers fix what the caller has to pass as the argument: a TTif object for EXIF and IPTC, a
// TXmp object for XMP. Conditions return a Boolean, tag params a String.
const char* const TifArgument = "function Main (AContent: Variant; AExif: TTif): Boolean;";
const char* const TifValueArgument = "function Main (AContent: Variant; AExif: TTif): String;";
const char* const XmpArgument = "function Main (AContent: Variant; AXmp: TXmp): Boolean;";

// The two rows of a pair share one script and differ in ConditionContent: true for the "exists"
// row and false for the "not exists" row. The commands are complete as written and take no prefix.
struct TConditionPreset {
    const char* Name;
    const char* Command;
    const char* Closing;
    bool ConditionContent;
};

const TConditionPreset ExifConditions[] = {{"if EXIF exists", "%EXIFExists", "%/EXIFExists", true},
                                           {"if not EXIF exists", "%NotEXIFExists", "%/NotEXIFExists", false}};
const TConditionPreset IptcConditions[] = {{"if IPTC exists", "%IPTCExists", "%/IPTCExists", true},
                                           {"if not IPTC exists", "%NotIPTCExists", "%/NotIPTCExists", false}};
const TConditionPreset XmpConditions[] = {{"if XMP exists", "%XMPExists", "%/XMPExists", true},
                                          {"if not XMP exists", "%NotXMPExists", "%/NotXMPExists", false}};

struct TLanguage {
    const char* Name;
    const char* Code;
};
const TLanguage Languages[] = {{"Default", "x-default"}, {"Danish", "da-dk"},   {"Dutch", "nl-nl"},
                               {"English", "en-uk"},     {"Frensh", "fr-fr"},   {"German", "de-de"},
                               {"Italian", "it-it"},     {"Spanish", "es-es"}};

QString L(const char* Text) { return QString::fromUtf8(Text); }

// Rows is a reference to an array of exactly two, so a table with another number of rows does not
// compile. Both conditions are added as ctPositive; the negation lies in the row's Boolean.
void AddConditions(TMacroParam& Param, const TConditionPreset (&Rows)[2], const QString& Identifier,
                   const char* Argument, const char* ResultLine)
{
    const QStringList script = ConditionPresetScript(L(Argument), L(ResultLine));
    for (const TConditionPreset& row : Rows)
        Param.SubParams()
            ->AddCondition(L(row.Name), L(row.Command), L(row.Closing), ptScript, Variant(row.ConditionContent),
                           ctPositive, Identifier, dtString)
            ->SetScriptLines(script);
}

// The tag name goes in twice, behind the prefix as the command and on its own as the content. The
// script reads that content as AContent, which is why one and the same script can serve the whole
// table.
void AddTagParams(TMacroParam& Param, const TTagTable& Table, const QString& Prefix, const QString& Identifier,
                  const char* ResultLine)
{
    const QStringList script = ConditionPresetScript(L(TifValueArgument), L(ResultLine));
    for (int i = 0; i < Table.Count; ++i) {
        const TTagEntry entry = TTagEntry::FromRow(Table.Rows[i]);
        Param.SubParams()
            ->AddParam(entry.Caption(), Prefix + entry.Name, entry.Name, ptScript, Identifier, dtString, etDefault)
            ->SetScriptLines(script);
    }
}

}  // namespace

int DateTimePresetCount() { return static_cast<int>(std::size(DatePresetRows)); }

// Row indexes the table directly and must lie between 0 and DateTimePresetCount() - 1. An
// undecoded row gives four lines (header, begin, result, end); a decoded one gives seven, with two
// for the variables and one for DecodeDateTime.
QStringList DateTimePresetScript(int Row)
{
    const TDatePresetRow& row = DatePresetRows[Row];
    QStringList lines{QStringLiteral("function Main (AContent: Variant; ADate: TDateTime): String;")};
    if (row.Decoded) lines << QStringLiteral("var") << QStringLiteral("  y, m, d, h, n, s, ms: Word;");
    lines << QStringLiteral("begin");
    if (row.Decoded) lines << QStringLiteral("  DecodeDateTime(ADate, y, m, d, h, n, s, ms);");
    lines << L(row.ResultLine) << QStringLiteral("end;");
    return lines;
}

QStringList ConditionPresetScript(const QString& ArgumentDecl, const QString& ResultLine)
{
    return {ArgumentDecl, QStringLiteral("begin"), ResultLine, QStringLiteral("end;")};
}

void TMacroParam::InitializeWithDateTimeVars(const QString& CommandPrefix, const QString& Identifier)
{
    ParamType = ptScript;
    ParamContent = Variant::Null();
    for (int i = 0; i < DateTimePresetCount(); ++i) {
        QString command = L(DatePresetRows[i].Command);
        // Each "%" in the command is replaced, not just the first. With the prefix "%date", the
        // row "%dd %mmm %yy" becomes "%datedd %datemmm %dateyy".
        command.replace(QLatin1Char('%'), CommandPrefix);
        SubParams()->AddParam(L(DatePresetRows[i].Name), command, Variant::Null(), ptScript, Identifier, dtString, etDefault)
            ->SetScriptLines(DateTimePresetScript(i));
    }
}

// The two conditions come first, then one param per row of the tag table. CommandPrefix reaches
// the tag params alone.
void TMacroParam::InitializeWithExifVars(const QString& CommandPrefix, const QString& Identifier)
{
    ParamType = ptScript;
    AddConditions(*this, ExifConditions, Identifier, TifArgument, "  result := AExif.HasExif;");
    AddTagParams(*this, ExifTagTable, CommandPrefix, Identifier,
                 "  result := AExif.TagValueByName (AContent, [itBase, itExif]);");
}

void TMacroParam::InitializeWithIPTCVars(const QString& CommandPrefix, const QString& Identifier)
{
    ParamType = ptScript;
    AddConditions(*this, IptcConditions, Identifier, TifArgument, "  result := AExif.HasIPTC;");
    AddTagParams(*this, IPTCTagTable, CommandPrefix, Identifier, "  result := AExif.TagValueByName (AContent, [itIPTC]);");
}

void TMacroParam::InitializeWithXMPVars(const QString&, const QString& Identifier)
{
    ParamType = ptScript;
    AddConditions(*this, XmpConditions, Identifier, XmpArgument, "  result := AXmp.HasXMP;");
}

// The qualifier goes onto the param as it is (an alternative of languages stays one).
void TMacroParam::InitializeWithLanguageQualifier()
{
    // The starting value "x-default" is also the code of the first row in Languages, so the combo
    // box begins with a value that it offers.
    TMacroParam* language = AddQualifier(QStringLiteral("Language"), QStringLiteral("xml:lang"),
                                         QStringLiteral("x-default"), ptVariable, dtString, etComboBox);
    for (const TLanguage& row : Languages)
        language->AddValidValue(L(row.Name), QStringLiteral("xml:lang"), L(row.Code), ptConstant);
}

}  // namespace brs::macros
