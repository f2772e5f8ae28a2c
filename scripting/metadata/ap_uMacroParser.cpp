// The script library "uMacroParser": macro parameter trees (TMacroParamModel, TMacroParams, TMacroParam, the
// post functions and values), the base frame of the parameter editors, the macro expander TMacroParser, the
// unit's conversion routines and enumerations, and the adapter of the trees' parameter event. Each member
// calls the operation of the same name. Trees evaluate their scripts in a scripter of their own (never in
// the one running the calling script, which is busy with it).
#include "ap_Metadata.h"

#include "scripting/ScriptEvents.h"
#include "scripting/ap_Libraries.h"
#include "scripting/ukvScripter.h"

#include "editors/uMacroParamEditorFrame.h"
#include "metadata/uMacroParser.h"
#include "metadata/uMacroParser_expand.h"
#include "model/uWallSched.h"
#include "model/uWallSched_Macros.h"
#include "setup/uResources.h"

#include <memory>

namespace brs::script {

// What scripts make of TMacroParser: the expander keeps no state, so its objects are empty.
class TScriptMacroParser : public TPersistent {
    BRS_CLASS(TScriptMacroParser, TPersistent)
};
BRS_PUBLISHED(TScriptMacroParser)

namespace {

using namespace metadata;
using namespace macros;
using editors::TMacroParamEditorFrame;

// ---- The scripter trees evaluate in ----------------------------------------------------------------------

// The first argument of the evaluating members: a form's scripter that runs nothing now, or nil for a
// program scripter made for the call.
class TEvalScripter {
public:
    // A null argument leads to an owned scripter and any other to a borrowed one. Once the
    // constructor has finished, FScripter points at something that can run, and a refused argument
    // leaves by an error before the member's own code starts.
    TEvalScripter(TatCall& call, TPersistent* given)
    {
        if (given) {
            // The argument arrives as a plain TPersistent, so its real class is tested here. The
            // lines below use the pointer without another test, so they rely on ArgError not
            // returning.
            auto* scripter = dynamic_cast<TatPascalFormScripter*>(given);
            if (!scripter) binding::ArgError(0, QStringLiteral("a scripter or nil"), binding::DescribeArg(Variant(given)));
            // Two cases are refused: the scripter making this very call, found by comparing
            // addresses, and any other form scripter that reports itself as running. A script in
            // scripter A may therefore pass scripter B while B is idle, but neither A itself nor a
            // B that is in the middle of a run.
            if (scripter == &call.Scripter() || scripter->Running())
                throw Exception(QStringLiteral("The scripter is running a script: trees are evaluated in another one"));
            // FOwn stays empty on this path, so the script's scripter is only borrowed and is not
            // deleted when the call ends.
            FScripter = scripter;
            return;
        }
        // The scripter made here lives exactly as long as this TEvalScripter. FScripter is only a
        // view of it, so a reference taken from operator* must not be kept beyond the evaluating
        // call.
        FOwn = std::make_unique<TkvBaseScripter>(nullptr);
        FScripter = FOwn.get();
    }
    // Callers get the common base class, so the evaluating members need not know whether the
    // scripter was borrowed or made for the call.
    TatPascalScripter& operator*() const { return *FScripter; }

private:
    // Holding a unique_ptr also makes the class impossible to copy, which keeps FScripter from
    // outliving the scripter it points at through a second object.
    std::unique_ptr<TkvBaseScripter> FOwn;
    TatPascalScripter* FScripter = nullptr;
};

// The final true lets nil through as a null pointer, which TEvalScripter reads as a request for a
// scripter of its own. The class asked for is the general TPersistent, and narrowing it to a form
// scripter is left to that constructor.
TPersistent* ScripterArg(TatCall& call) { return binding::ToObjectArg(call.Arg(0), 0, TPersistent::StaticClass(), true); }

// An evaluating member: the scripter argument, then the member's own.
TatRoutine& DefineEval(TatScriptClass& cls, const char* name, int args, const char* result,
                       std::function<void(TatCall&, TatPascalScripter&)> run)
{
    // The args count includes the scripter: a member declared with 2 has the scripter at Arg(0)
    // and its own argument at Arg(1). The run function is captured by value because the routine is
    // called long after this definition returns. The TEvalScripter is a local of the call, so a
    // scripter made for it is destroyed after run, also when run throws.
    return DefineRawMethod(cls, QString::fromLatin1(name), args, QString::fromLatin1(result), {}, [run](TatCall& call) {
        TEvalScripter scripter(call, ScripterArg(call));
        run(call, *scripter);
    });
}

// ---- TMacroParamEditorFrame ------------------------------------------------------------------------------

TNilable<TMacroParam> FrameParamP(const TMacroParamEditorFrame& f) { return f.Param(); }

// Makes the editors' base frame known to scripts as a descendant of TForm. Param is defined in two
// steps: the getter is bound first, then a setter is put on the returned property.
void DefineFrame(TatLibrary& lib)
{
    TatScriptClass& frame = lib.DefineClass(QStringLiteral("TMacroParamEditorFrame"), &lib.DefineClass(QStringLiteral("TForm")),
                                            &TMacroParamEditorFrame::StaticClass());
    BindLifecycle(frame, {QStringLiteral("AfterConstruction")});
    BindMember(frame, "RefreshContent", &TMacroParamEditorFrame::RefreshContent);
    // The write goes through the frame's virtual setter, so a derived editor frame takes the param its way.
    TatProperty& p = BindSelfProperty(frame, QStringLiteral("Param"), &FrameParamP);
    // The value is nilable, so a script can assign nil, and SetParam then receives a null pointer.
    p.Setter = binding::SetterWith<TMacroParamEditorFrame, TNilable<TMacroParam>>(
        [](TatCall&, TMacroParamEditorFrame& self, auto& value) { self.SetParam(value.Object); });
}

// ---- Functions and values ----------------------------------------------------------------------------

QString FunctionCaptionP(const TMacroParamFunction& f) { return f.CaptionText(); }
// Functions ending in P take a const object and serve as property getters through
// BindSelfProperty. Those ending in V are bound as callable members or routines. Their parameter
// lists are what the script signature is built from, so changing a type or the order here changes
// what scripts must pass.
QString FunctionParameterTextP(const TMacroParamFunction& f) { return f.ParameterText(); }
TNilable<TMacroParamFunction> AddFunctionV(TMacroParamFunctions& f, QString name) { return f.AddFunction(name); }

// The two parents come from InitUMacroParser: object is the base of the single items (function,
// value) and collection the base of the lists that hold them.
void DefineFunctions(TatLibrary& lib, TatScriptClass& object, TatScriptClass& collection)
{
    TatScriptClass& function = lib.DefineClass(QStringLiteral("TMacroParamFunction"), &object, &TMacroParamFunction::StaticClass());
    BindLifecycle(function, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    // Arg(1) is handed on as the Variant the script passed, with no conversion, and what Execute
    // returns becomes the script's result. The list's Execute below works the same way on the
    // whole collection.
    DefineEval(function, "Execute", 2, "variant", [](TatCall& call, TatPascalScripter& s) {
        call.Result = binding::Self<TMacroParamFunction>(call).Execute(s, call.Arg(1));
    });
    BindSelfProperty(function, QStringLiteral("CaptionText"), &FunctionCaptionP);
    BindSelfProperty(function, QStringLiteral("ParameterText"), &FunctionParameterTextP);

    TatScriptClass& functions = lib.DefineClass(QStringLiteral("TMacroParamFunctions"), &collection, &TMacroParamFunctions::StaticClass());
    DefineEval(functions, "Execute", 2, "variant", [](TatCall& call, TatPascalScripter& s) {
        call.Result = binding::Self<TMacroParamFunctions>(call).Execute(s, call.Arg(1));
    });
    BindMember(functions, "AddFunction", &AddFunctionV);
    BindItems<TMacroParamFunctions, TMacroParamFunction>(functions);

    // Only the class itself is defined for a value, with no member bound on it here. It is the
    // item type of the list defined next.
    lib.DefineClass(QStringLiteral("TMacroParamValue"), &object, &TMacroParamValue::StaticClass());
    TatScriptClass& values = lib.DefineClass(QStringLiteral("TMacroParamValues"), &collection, &TMacroParamValues::StaticClass());
    BindItems<TMacroParamValues, TMacroParamValue>(values);
}

// ---- TMacroParam -------------------------------------------------------------------------------------------

void CleanAssignParamV(TMacroParam& p, TMacroParam* source) { p.CleanAssignParam(source); }
void NoValueAssignParamV(TMacroParam& p, TMacroParam* source) { p.NoValueAssignParam(source); }
void AssignContentV(TMacroParam& p, TMacroParam* source) { p.AssignContent(source); }
void DateTimeVarsV(TMacroParam& p, QString prefix, QString id) { p.InitializeWithDateTimeVars(prefix, id); }
void ExifVarsV(TMacroParam& p, QString prefix, QString id) { p.InitializeWithExifVars(prefix, id); }
void IPTCVarsV(TMacroParam& p, QString prefix, QString id) { p.InitializeWithIPTCVars(prefix, id); }
void XMPVarsV(TMacroParam& p, QString prefix, QString id) { p.InitializeWithXMPVars(prefix, id); }
void LanguageQualifierV(TMacroParam& p) { p.InitializeWithLanguageQualifier(); }
// The result type is nilable in the adding and finding members, so a null pointer from the tree
// can be handed to the script as nil.
TNilable<TMacroParam> AddCustomParamV(TMacroParam& p, QString name, QString command, Variant content, TMacroParamType type,
                                      TMacroParamDataType dataType, TMacroParamEditType editType)
{
    return p.AddCustomParam(name, command, content, type, dataType, editType);
}
TNilable<TMacroParam> AddArrayElementV(TMacroParam& p, Variant content)
{
    // The test is on the receiving param's own type, not on the content. It comes before the call
    // into the tree, so a refused call adds nothing. The message names the param by its
    // ParamCommand.
    if (!IsArrayType(p.ParamType))
        throw EMacroParamError(QStringLiteral("The param \"%1\" is no array").arg(p.ParamCommand));
    return p.AddArrayElement(content);
}
// The last argument is passed through to AddValidValue as the script gave it. It holds a place in
// the signature, so dropping it would change the number of arguments scripts have to give.
TNilable<TMacroParam> AddValidValueV(TMacroParam& p, QString name, QString command, Variant content, TMacroParamType type,
                                     Variant unused)
{
    return p.AddValidValue(name, command, content, type, unused);
}
TNilable<TMacroParam> AddQualifierV(TMacroParam& p, QString name, QString command, Variant content, TMacroParamType type,
                                    TMacroParamDataType dataType, TMacroParamEditType editType)
{
    return p.AddQualifier(name, command, content, type, dataType, editType);
}
QString CaptionTextP(const TMacroParam& p) { return p.CaptionText(); }
QString StrContentP(const TMacroParam& p) { return p.StrContent(); }
QString DataStrContentP(const TMacroParam& p) { return p.DataStrContent(); }
TNilable<TMacroParam> ParentParamP(const TMacroParam& p) { return p.ParentParam(); }

void DefineParam(TatLibrary& lib, TatScriptClass& object)
{
    TatScriptClass& param = lib.DefineClass(QStringLiteral("TMacroParam"), &object, &TMacroParam::StaticClass());
    BindLifecycle(param, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    // The generic lambda lets each wrapper keep its own signature, which BindMember receives as a
    // typed function pointer. It captures param by reference and is used only while this function
    // runs.
    const auto m = [&param](const char* name, auto fn) { BindMember(param, name, fn); };
    m("CleanAssignParam", &CleanAssignParamV);
    m("NoValueAssignParam", &NoValueAssignParamV);
    m("AssignContent", &AssignContentV);
    m("InitializeWithDateTimeVars", &DateTimeVarsV);
    m("InitializeWithExifVars", &ExifVarsV);
    m("InitializeWithIPTCVars", &IPTCVarsV);
    m("InitializeWithXMPVars", &XMPVarsV);
    m("InitializeWithLanguageQualifier", &LanguageQualifierV);
    // Declared with the result kind "none": call.Result is left alone here, unlike in the Execute
    // and Parse members, which hand a value back.
    DefineEval(param, "ParseToValue", 2, "none", [](TatCall& call, TatPascalScripter& s) {
        binding::Self<TMacroParam>(call).ParseToValue(s, call.Arg(1));
    });
    m("AddCustomParam", &AddCustomParamV);
    m("AddArrayElement", &AddArrayElementV);
    m("AddValidValue", &AddValidValueV);
    m("AddQualifier", &AddQualifierV);
    BindSelfProperty(param, QStringLiteral("CaptionText"), &CaptionTextP);
    BindSelfProperty(param, QStringLiteral("StrContent"), &StrContentP);
    BindSelfProperty(param, QStringLiteral("DataStrContent"), &DataStrContentP);
    BindSelfProperty(param, QStringLiteral("ParentParam"), &ParentParamP);
}

// ---- TMacroParams, TMacroParamModel ----------------------------------------------------------------------

template <class L>
TNilable<TMacroParam> FindCommandV(L& l, QString command, bool recursive) { return l.FindCommand(command, recursive); }
// The finders are templates because the list and the model offer them with the same parameters.
// DefineParams instantiates each one twice, once for TMacroParams and once for TMacroParamModel,
// so a signature change reaches both script classes.
template <class L>
TNilable<TMacroParam> FindContentV(L& l, Variant content, bool recursive) { return l.FindContent(content, recursive); }
template <class L>
TNilable<TMacroParam> FindIDV(L& l, QString id, bool recursive) { return l.FindID(id, recursive); }
template <class L>
TNilable<TMacroParam> FindTagV(L& l, int tag, bool recursive) { return l.FindTag(tag, recursive); }
// Bound for lists only, so it names TMacroParams directly instead of being a template like its
// neighbours.
TNilable<TMacroParam> FindQualifiedContentV(TMacroParams& l, Variant content, bool recursive)
{
    return l.FindQualifiedContent(content, recursive);
}
bool ListEnumTaggedV(TMacroParams& l, TMacroParams* target) { return l.ENumTaggedParams(target); }
// The model's version takes an extra count flag that the list's version lacks, which is why the
// two cannot share one template.
bool ModelEnumTaggedV(TMacroParamModel& m, TMacroParams* target, bool count) { return m.ENumTaggedParams(target, count); }
// The id stands between the type and the data type here, whereas AddCustomParam and AddQualifier
// take no id at all. Argument lists cannot be copied from one adding member to another.
TNilable<TMacroParam> AddParamV(TMacroParams& l, QString name, QString command, Variant content, TMacroParamType type,
                                QString id, TMacroParamDataType dataType, TMacroParamEditType editType)
{
    return l.AddParam(name, command, content, type, id, dataType, editType);
}
// The condition's content and type come directly after the param's type and before the id. The
// closing Variant is forwarded unchanged, as in AddValidValue.
TNilable<TMacroParam> AddConditionV(TMacroParams& l, QString name, QString command, Variant content, TMacroParamType type,
                                    Variant conditionContent, TMacroParamConditionType conditionType, QString id,
                                    TMacroParamDataType dataType, Variant unused)
{
    return l.AddCondition(name, command, content, type, conditionContent, conditionType, id, dataType, unused);
}
QString ParamStringV(TMacroParams& l) { return l.ParamString(); }
QString CommaTextV(TMacroParams& l) { return l.CommaText(); }
QString CommaListV(TMacroParams& l) { return l.CommaList(); }
TNilable<TMacroParam> ParamsParentP(const TMacroParams& l) { return l.Parent(); }
TNilable<TMacroParam> FindIdCommandV(TMacroParamModel& m, QString id, QString command, bool recursive)
{
    return m.FindIdCommand(id, command, recursive);
}

// Defines the list class first and then the model, which descends from TXOMModel rather than from
// the collection class passed in. Both get finders of the same names, but only the list gets the
// adding and text members.
void DefineParams(TatLibrary& lib, TatScriptClass& collection)
{
    TatScriptClass& params = lib.DefineClass(QStringLiteral("TMacroParams"), &collection, &TMacroParams::StaticClass());
    BindLifecycle(params, {QStringLiteral("AfterConstruction")});
    const auto m = [&params](const char* name, auto fn) { BindMember(params, name, fn); };
    m("ParamString", &ParamStringV);
    m("FindCommand", &FindCommandV<TMacroParams>);
    m("FindContent", &FindContentV<TMacroParams>);
    m("FindQualifiedContent", &FindQualifiedContentV);
    m("FindID", &FindIDV<TMacroParams>);
    m("FindTag", &FindTagV<TMacroParams>);
    m("ENumTaggedParams", &ListEnumTaggedV);
    m("AddParam", &AddParamV);
    m("AddCondition", &AddConditionV);
    m("CommaText", &CommaTextV);
    m("CommaList", &CommaListV);
    // The argument is turned into text before parsing, so a script may pass a value that is not a
    // string. The Execute members, by contrast, keep the Variant as it came.
    DefineEval(params, "Parse", 2, "variant", [](TatCall& call, TatPascalScripter& s) {
        call.Result = binding::Self<TMacroParams>(call).Parse(s, call.Arg(1).ToString());
    });
    BindItems<TMacroParams, TMacroParam>(params);
    // The param that owns the list: read only (a list cannot be given to another owner).
    BindSelfProperty(params, QStringLiteral("Parent"), &ParamsParentP);

    TatScriptClass& model = lib.DefineClass(QStringLiteral("TMacroParamModel"), &lib.DefineClass(QStringLiteral("TXOMModel")),
                                            &TMacroParamModel::StaticClass());
    BindLifecycle(model, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    // A second helper is needed because m is tied to the list class. Using m below this point
    // would put the member on TMacroParams instead of the model.
    const auto mm = [&model](const char* name, auto fn) { BindMember(model, name, fn); };
    mm("FindCommand", &FindCommandV<TMacroParamModel>);
    mm("FindIdCommand", &FindIdCommandV);
    mm("FindContent", &FindContentV<TMacroParamModel>);
    mm("FindID", &FindIDV<TMacroParamModel>);
    mm("FindTag", &FindTagV<TMacroParamModel>);
    mm("ENumTaggedParams", &ModelEnumTaggedV);
    mm("Sort", &TMacroParamModel::Sort);
}

// ---- TMacroParser ------------------------------------------------------------------------------------------

using TParser = TScriptMacroParser;

// Gives the personal data by value, or an empty optional for nil options. The caller has to keep
// the result in a local variable while a pointer into it is in use.
std::optional<TMacroPersonalData> Personal(TOptions* options)
{
    if (!options) return std::nullopt;
    return MacroPersonalData(options);
}

// The parser object is left unnamed here and in the wrappers below, because the operations are
// static functions of the program's TMacroParser and the script's instance carries no data.
void InitBaseVarsV(TParser&, TStrings* names, TStrings* values, TNilable<TOptions> options)
{
    const auto personal = Personal(options);
    // The pointer refers into the local optional, so it holds only until this function returns.
    // Nil options arrive as a null pointer.
    TMacroParser::InitBaseVars(names, values, personal ? &*personal : nullptr);
}
// The values list comes before the names list here, the reverse of InitBaseVars and
// AddDateVarsAndValues. Both are TStrings pointers, so swapping them would still compile and would
// fill the wrong lists.
void InitImageVarsV(TParser&, TImageItem* image, TNilable<TOptions> options, QString number, TStrings* values, TStrings* names)
{
    const auto personal = Personal(options);
    // The adapter around the image is made for this one call and freed on return. It is built from
    // a dereferenced pointer, so image must not be null.
    const std::unique_ptr<IMacroImage> source = NewImageMacroSource(*image);
    TMacroParser::InitImageVars(*source, personal ? &*personal : nullptr, number, values, names);
}
QString FormatAsHTMLV(TParser&, QString text) { return TMacroParser::FormatAsHTML(text); }
void AddDateVarsV(TParser&, TStrings* names, TStrings* values, TDateTime moment)
{
    TMacroParser::AddDateVarsAndValues(names, values, moment);
}
QString RelativeHTMLPathV(TParser&, QString base, QString fileName) { return TMacroParser::RelativeHTMLPath(base, fileName); }
// The names of the files stored for the resources go into Stored (nil: nowhere).
void ParseResourcesV(TParser&, TNilable<TStrings>& text, TNilable<THTMLResources> resources, QString targetFolder,
                     TNilable<TStrings> stored)
{
    // A by-reference position is declared nilable, so nil gets as far as this function and has to
    // be refused by hand. The 0 is the argument's position counted from zero, the same number that
    // DefineParser lists as by reference.
    if (!text.Object) binding::ArgError(0, QStringLiteral("a string list"), QStringLiteral("nil"));
    TStrings* names = stored.Object;
    // A callback is passed in either case and does the nil test itself: with a list each reported
    // file name is added to it, with nil the name is dropped. The target folder goes last here
    // although it is the script's third argument.
    TMacroParser::ParseResources(text.Object, resources, [names](const QString& file) { if (names) names->Add(file); },
                                 targetFolder);
}
// Values keep their line breaks: the text that would replace them is empty.
void ParseExifV(TParser&, TStrings* text, QString fileName) { TMacroParser::ParseExifValues(text, fileName, QString()); }
void ParseMakerNoteV(TParser&, TStrings* text, QString fileName)
{
    TMacroParser::ParseExifMakerNoteValues(text, fileName, QString());
}
void ParseIPTCV(TParser&, TStrings* text, QString fileName) { TMacroParser::ParseIPTCValues(text, fileName, QString()); }
void ParseXMPV(TParser&, TStrings* text, QString fileName) { TMacroParser::ParseXMPValues(text, fileName, QString()); }
void ParseSystemV(TParser&, TStrings* text) { TMacroParser::ParseSystemValues(text); }
QString KVParseVarsV(TParser&, QString text, TNilable<TStrings>& names, TNilable<TStrings>& values)
{
    // Positions count from zero, so text is 0, names is 1 and values is 2, matching the {1, 2}
    // given when the member is bound. Both tests run before any parsing, and if both lists are nil
    // the error is about names.
    if (!names.Object) binding::ArgError(1, QStringLiteral("a string list"), QStringLiteral("nil"));
    if (!values.Object) binding::ArgError(2, QStringLiteral("a string list"), QStringLiteral("nil"));
    return TMacroParser::KVParseVars(text, names.Object, values.Object);
}

void DefineParser(TatLibrary& lib)
{
    TatScriptClass& parser = lib.DefineClass(QStringLiteral("TMacroParser"), &lib.DefineClass(QStringLiteral("TObject")),
                                             &TScriptMacroParser::StaticClass());
    // The operations behind the members are static, but scripts call them on an object, so they
    // need a constructor to get one.
    BindConstructor(parser);
    // The explicit reference return type matters: without it the lambda would return a TatRoutine
    // by value, and late could not set its flag on the routine that was really bound. Members that
    // list no positions in byRef take all their arguments by value.
    const auto m = [&parser](const char* name, auto fn, std::initializer_list<int> byRef = {}) -> TatRoutine& {
        return BindMember(parser, name, fn, byRef);
    };
    // A by-reference position given a value is refused once the operation ran, when its results go back.
    const auto late = [](TatRoutine& r) { r.ByRefCheckedAfterCall = true; };
    m("InitBaseVars", &InitBaseVarsV);
    m("InitImageVars", &InitImageVarsV);
    m("FormatAsHTML", &FormatAsHTMLV);
    m("AddDateVarsAndValues", &AddDateVarsV);
    m("RelativeHTMLPath", &RelativeHTMLPathV);
    // Position 0 is the text list, which corresponds to the reference parameter of
    // ParseResourcesV. The list here and the reference parameters of the wrapper have to be
    // changed together.
    late(m("ParseResources", &ParseResourcesV, {0}));
    m("ParseExifValues", &ParseExifV);
    m("ParseExifMakerNoteValues", &ParseMakerNoteV);
    m("ParseIPTCValues", &ParseIPTCV);
    m("ParseXMPValues", &ParseXMPV);
    m("ParseSystemValues", &ParseSystemV);
    late(m("KVParseVars", &KVParseVarsV, {1, 2}));
}

// ---- The unit ------------------------------------------------------------------------------------------

QString WidthFromDimV(QString dimension) { return TMacroParser::WidthFromDim(dimension); }
QString HeightFromDimV(QString dimension) { return TMacroParser::HeightFromDim(dimension); }
// The unit's function takes a second edit type, which is fixed to etEdit here, so scripts pass the
// data type alone.
TMacroParamEditType DefaultEditTypeV(TMacroParamDataType dataType) { return DefaultEditType(dataType, etEdit); }
QString DateTimeToISOV(TDateTime value) { return DateTimeToISODateString(value); }
// FromDate makes the result a date Variant, whereas the float conversion below wraps its result in
// an ordinary one.
Variant ISOToDateTimeV(QString text) { return Variant::FromDate(ISODateStringToDateTime(text)); }
QString FloatToISOV(double value) { return FloatToISOFloatString(value); }
Variant ISOToFloatV(QString text) { return Variant(ISOFloatStringToFloat(text)); }

void DefineUnit(TatLibrary& lib)
{
    const auto r = [&lib](const char* name, auto fn) { BindRoutine(lib, QString::fromLatin1(name), fn); };
    r("WidthFromDim", &WidthFromDimV);
    r("HeightFromDim", &HeightFromDimV);
    r("DefaultEditType", &DefaultEditTypeV);
    r("DateTimeToISODateString", &DateTimeToISOV);
    r("ISODateStringToDateTime", &ISOToDateTimeV);
    r("FloatToISOFloatString", &FloatToISOV);
    r("ISOFloatStringToFloat", &ISOToFloatV);
    // The names carry no numbers, so their order is significant and has to follow the program's
    // enumerations. In this list ptNone is first and ptScript ninth; a new name put in the middle
    // would shift the ones after it.
    wallsched::AddOrdinals(lib, "ptNone ptGroup ptConstant ptVariable ptStructure ptSequence ptBag ptAlternative ptScript");
    wallsched::AddOrdinals(lib, "dtUnknown dtString dtInteger dtFloat dtDate dtDateTime dtTime dtBoolean");
    // The two literals are joined into one string. The space after etSpin is needed, since without
    // it the list would contain the single name etSpinetFloatSpin.
    wallsched::AddOrdinals(lib, "etDefault etEdit etLabel etMemo etCommaText etURL etURI etComboBox etComboBoxText etSpin "
                                "etFloatSpin etDate etTime etDateTime etPassword etRational etCheckBox");
    wallsched::AddOrdinals(lib, "ctPositive ctNegative");
    lib.AddConstant(QStringLiteral("HTMLCommentStr"), Variant(QStringLiteral("<_delete>")));
    lib.AddConstant(QStringLiteral("HTMLEndCommentStr"), Variant(QStringLiteral("</_delete>")));
}

// The two base classes are obtained first because the definitions below take them as parents.
// DefineFrame, DefineParser and DefineUnit need neither and get only the library.
void InitUMacroParser(TatLibrary& lib)
{
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TXOMObject"));
    TatScriptClass& collection = lib.DefineClass(QStringLiteral("TXOMClass"));
    DefineFrame(lib);
    DefineFunctions(lib, object, collection);
    DefineParam(lib, object);
    DefineParams(lib, collection);
    DefineParser(lib);
    DefineUnit(lib);
}

// A namespace-scope object: constructing it at program start hands over the library's name
// together with the function that fills it.
TatRegisteredLibrary UMacroParserLibrary("uMacroParser", InitUMacroParser);

// TatuMacroParserDispatcher: the tree's parameter event, AParameters read back after the routine.
const bool UMacroParserAdapters = [] {
    // The lambda is called on the spot to initialise the constant, so the adapter is registered
    // during static initialisation; the true it returns only gives the constant a value. The
    // Variant& in the signature is the parameter that a handler can change for the caller.
    DefineEventAdapter<void(TMacroParam*, Variant&)>(QStringLiteral("TMacroParamEvent"));
    return true;
}();

}  // namespace

// Empty on purpose: a call to it from elsewhere makes the linker keep this object file when it
// sits in a static library. Without such a reference the file could be left out, and the
// registrations above would not run.
void LinkUMacroParserLibrary() {}

}  // namespace brs::script
