// Macro parameter trees: TMacroParam (one node: a constant, variable, condition, script, group, structure,
// array or qualifier), TMacroParams (a list of nodes with the param that owns it), TMacroParamModel (the
// persistable document of a tree and its functions), the post functions and the ISO text helpers that the
// XMP engine shares. Evaluation runs the nodes' scripts in a scripter the caller passes in; the ready-made
// script trees (dates, EXIF, IPTC, XMP conditions, the xml:lang qualifier) fill a param with script params.
//
// The names live in brs::macros because the object model's TPropDataType already uses dtString and its kin.
//
// Macro parameter trees: TMacroParam, TMacroParams, TMacroParamModel, the post functions TMacroParamFunction(s),
// TMacroParamValue(s); adding, assigning, searching, the display and sortable texts, tagged copies, sorting, macro
// text; Unassigned values kept apart from Null in model files; a param's child lists made on first use (lock-free,
// so a shared schema stays readable from several threads), with ...IfAny() reads that make nothing.
#pragma once

#include "foundation/objects/XOM.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <atomic>
#include <functional>


namespace brs::script {
class TatPascalScripter;
}

namespace brs::macros {

using script::TatPascalScripter;

BRS_ENUM(TMacroParamType, ptNone, ptGroup, ptConstant, ptVariable, ptStructure, ptSequence, ptBag, ptAlternative,
         ptScript)
BRS_ENUM(TMacroParamDataType, dtUnknown, dtString, dtInteger, dtFloat, dtDate, dtDateTime, dtTime, dtBoolean)
BRS_ENUM(TMacroParamEditType, etDefault, etEdit, etLabel, etMemo, etCommaText, etURL, etURI, etComboBox,
         etComboBoxText, etSpin, etFloatSpin, etDate, etTime, etDateTime, etPassword, etRational, etCheckBox)
BRS_ENUM(TMacroParamConditionType, ctPositive, ctNegative)

class TMacroParam;
class TMacroParams;
class TMacroParamFunctions;

// Sequence, bag and alternative: the array types.
bool IsArrayType(TMacroParamType Type);

// Steps (backward jumps and calls) one tree script may take when the scripter passed in sets no budget of
// its own: scripts come from model files, so a runaway one ends with a script error instead of a hang.
inline constexpr int64_t MacroScriptStepBudget = 20'000'000;
// The wall-clock time a code block of a mask may take, waiting (Sleep, a program) included.
inline constexpr int64_t MacroScriptTimeLimitMs = 10'000;

// Caller-supplied data for a param's scripts: called with the param and its argument (Null at first).
using TMacroParamEvent = TEvent<void(TMacroParam* AParam, Variant& AParameters)>;

class TMacroParam : public TXOMObject {
    BRS_CLASS(TMacroParam, TXOMObject)
public:
    explicit TMacroParam(TCollection* Collection);
    ~TMacroParam() override;

    // ---- Published values ----
    QString ParamName;
    QString ParamCommand;
    Variant ParamValue = Variant::Null();
    TMacroParamType ParamType = ptVariable;
    Variant ParamContent = Variant::Null();
    QString Id;
    int Tag = 0;
    TMacroParamDataType DataType = dtString;
    TMacroParamEditType EditType = etDefault;
    bool FixedCondition = false;
    TMacroParamConditionType ConditionType = ctPositive;
    QString Description;
    bool AllowConditional = false;
    TMacroParamType ArrayElementParamType = ptVariable;
    TMacroParamEditType ArrayElementEditType = etDefault;

    bool GetIsCondition() const { return FConditionParam != nullptr; }
    // True makes the condition param (a clean copy of this param with Null content); false frees it.
    void SetIsCondition(bool Value);
    bool IsEmpty() const;
    TMacroParam* ConditionParam() const { return FConditionParam; }
    void SetConditionParam(TMacroParam* Value);
    bool ArrayRecursive() const { return FArrayRecursive; }
    // Raises EMacroParamError for a param that is not of an array type (the value stays false).
    void SetArrayRecursive(bool Value);
    // The child lists are made on first use (most params of a tree, every valid value for one, hold none, and
    // trees copy thousands of params); a getter always answers a list. The ...IfAny forms answer none for a
    // list never made and make nothing: read paths use them. Making one is safe while other threads read
    // the same param (a shared schema), so a getter may be called on a param several threads read.
    TMacroParamFunctions* ParamPostFunctions() const;
    void SetParamPostFunctions(TMacroParamFunctions* Value);
    TMacroParams* SubParams() const;
    void SetSubParams(TMacroParams* Value);
    TMacroParams* CustomParams() const;
    void SetCustomParams(TMacroParams* Value);
    TMacroParams* ArrayContent() const;
    void SetArrayContent(TMacroParams* Value);
    TMacroParams* ValidValues() const;
    void SetValidValues(TMacroParams* Value);
    TMacroParams* Qualifiers() const;
    void SetQualifiers(TMacroParams* Value);
    TMacroParamFunctions* ParamPostFunctionsIfAny() const { return FParamPostFunctions.load(std::memory_order_acquire); }
    TMacroParams* SubParamsIfAny() const { return FSubParams.load(std::memory_order_acquire); }
    TMacroParams* CustomParamsIfAny() const { return FCustomParams.load(std::memory_order_acquire); }
    TMacroParams* ArrayContentIfAny() const { return FArrayContent.load(std::memory_order_acquire); }
    TMacroParams* ValidValuesIfAny() const { return FValidValues.load(std::memory_order_acquire); }
    TMacroParams* QualifiersIfAny() const { return FQualifiers.load(std::memory_order_acquire); }
    TStringList* Script() const { return FScript; }
    // Replaces the script lines; the compiled code goes with the old lines.
    void SetScript(TStringList* Value);
    void SetScriptLines(const QStringList& Lines);

    // The compiled form of Script after its first evaluation (the scripter's code stream); emptied
    // whenever Script changes through this class.
    QByteArray CompiledScript;

    // The param owning the list this param sits in; none at the top of a model or outside a list.
    TMacroParam* ParentParam() const;

    // ---- Tree operations ----
    // A new element of ArrayContent shaped after this param (or, for recursive arrays, after the parent);
    // none, after telling the user, for a param that is no array.
    TMacroParam* AddArrayElement(const Variant& Content);
    TMacroParam* AddCustomParam(const QString& Name, const QString& Command, const Variant& Content,
                                TMacroParamType ParamType, TMacroParamDataType DataType, TMacroParamEditType EditType);
    TMacroParam* AddQualifier(const QString& Name, const QString& Command, const Variant& Content,
                              TMacroParamType ParamType, TMacroParamDataType DataType, TMacroParamEditType EditType);
    TMacroParam* AddValidValue(const QString& Name, const QString& Command, const Variant& Content,
                               TMacroParamType ParamType, const Variant& Unused = Variant());
    // Takes the source's content into this param's shape (members by command, elements one by one, ISO texts
    // converted for float and date-time params).
    void AssignContent(TMacroParam* Source);
    // The same; MemberAdded hears of each member a structure (at any depth of its members) takes in as a copy
    // of the source's, once the copy is at the end of the structure's member list.
    void AssignContent(TMacroParam* Source, const std::function<void(TMacroParam*)>& MemberAdded);
    // The definition without the value; CleanAssignParam also takes value, content and elements.
    void NoValueAssignParam(TMacroParam* Source);
    void CleanAssignParam(TMacroParam* Source);

    QString CaptionText() const;
    QString StrContent() const;
    QString DataStrContent() const;

    // ---- Evaluation ----
    // ParamValue of this param and of its members, elements and qualifiers; a script param runs "Main".
    void ParseToValue(TatPascalScripter& Scripter, Variant& Argument);
    void ParseToValue(TatPascalScripter& Scripter, const Variant& Argument);

    // ---- Ready-made script trees (this param becomes a script param) ----
    void InitializeWithDateTimeVars(const QString& CommandPrefix, const QString& Identifier);
    void InitializeWithExifVars(const QString& CommandPrefix, const QString& Identifier);
    void InitializeWithIPTCVars(const QString& CommandPrefix, const QString& Identifier);
    void InitializeWithXMPVars(const QString& CommandPrefix, const QString& Identifier);
    void InitializeWithLanguageQualifier();

    // Published values, lists, condition, script and compiled code.
    void Assign(TPersistent* Source) override;
    // Keeps Unassigned apart from Null: the variant values that are Unassigned are listed under
    // "UnassignedValues" (the stream otherwise leaves them out, and they would load back as Null).
    void DefineProperties(TFiler& Filer) override;

private:
    void CopyDefinition(TMacroParam* Source);
    void CopyPublished(TMacroParam* Source);
    // Frees the child lists that are made and empty (those a copy of published values makes on a new param).
    void DropEmptyLists();
    QString ContentText(bool Sortable) const;
    TMacroParam* FConditionParam = nullptr;
    bool FArrayRecursive = false;
    mutable std::atomic<TMacroParamFunctions*> FParamPostFunctions{nullptr};
    mutable std::atomic<TMacroParams*> FSubParams{nullptr};
    mutable std::atomic<TMacroParams*> FCustomParams{nullptr};
    mutable std::atomic<TMacroParams*> FArrayContent{nullptr};
    mutable std::atomic<TMacroParams*> FValidValues{nullptr};
    mutable std::atomic<TMacroParams*> FQualifiers{nullptr};
    TStringList* FScript;
    bool StoreArrayRecursive() const;
};

class TMacroParams : public TXOMClass {
    BRS_CLASS(TMacroParams, TXOMClass)
public:
    explicit TMacroParams(const QString& Name = QStringLiteral("Params"), TPersistent* Owner = nullptr,
                          TMacroParam* Parent = nullptr);
    TMacroParam* GetItems(int Index) const override { return static_cast<TMacroParam*>(GetItem(Index)); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TMacroParam* Items(int Index) const { return GetItems(Index); }
    TMacroParam* Add() override { return static_cast<TMacroParam*>(TXOMClass::Add()); }

    TMacroParam* Parent() const { return FParent; }
    TMacroParamEvent OnBeforeParse;
    TMacroParamEvent OnAfterParse;

    TMacroParam* AddParam(const QString& Name, const QString& Command, const Variant& Content,
                          TMacroParamType ParamType, const QString& Identifier, TMacroParamDataType DataType,
                          TMacroParamEditType EditType);
    TMacroParam* AddCondition(const QString& Name, const QString& Command, const Variant& Content,
                              TMacroParamType ParamType, const Variant& ConditionContent,
                              TMacroParamConditionType ConditionType, const QString& Identifier,
                              TMacroParamDataType DataType, const Variant& Unused = Variant());

    // First param with that command (custom members always searched, sub-params with Recursive), content,
    // identifier, qualifier content or tag; none for a Null content, an empty text or a tag of 0.
    TMacroParam* FindCommand(const QString& Command, bool Recursive) const;
    TMacroParam* FindContent(const Variant& Content, bool Recursive) const;
    TMacroParam* FindID(const QString& Identifier, bool Recursive) const;
    TMacroParam* FindQualifiedContent(const Variant& Content, bool Recursive) const;
    TMacroParam* FindTag(int Tag, bool Recursive) const;
    // Copies the tagged params (untagged ones: their tagged sub-params) into Target; true when a param of
    // this level was copied.
    bool ENumTaggedParams(TMacroParams* Target) const;

    QString CommaList() const;
    QString CommaText() const;
    QString ParamString() const;

    // The values of the params in order, conditions deciding on their sub-params; an error ends the parse
    // (logged) and the text so far is the result. Text is not used.
    QString Parse(TatPascalScripter& Scripter, const QString& Text = QString());

    // Sorts by ParamCommand, and the sub-params and members of every param at every level.
    void SortDeep();

private:
    TMacroParam* FParent;
};

class TMacroParamFunction : public TXOMObject {
    BRS_CLASS(TMacroParamFunction, TXOMObject)
public:
    explicit TMacroParamFunction(TCollection* Collection);
    ~TMacroParamFunction() override;
    QString FunctionName;
    Variant Parameters = Variant::Null();
    TStringList* Script() const { return FScript; }
    void SetScript(TStringList* Value) { FScript->Assign(Value); }

    // The value after this function: Main(value, Parameters), or the main block with the value as input.
    // A script error is shown to the user and the value passes through.
    Variant Execute(TatPascalScripter& Scripter, const Variant& Value);
    QString CaptionText() const { return FunctionName; }
    // Parameters as text, "[...]" for what cannot be shown as text.
    QString ParameterText() const;

    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;

private:
    TStringList* FScript;
};

class TMacroParamFunctions : public TXOMClass {
    BRS_CLASS(TMacroParamFunctions, TXOMClass)
public:
    explicit TMacroParamFunctions(const QString& Name = QStringLiteral("Functions"), TPersistent* Owner = nullptr);
    TMacroParamFunction* GetItems(int Index) const override { return static_cast<TMacroParamFunction*>(GetItem(Index)); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TMacroParamFunction* Items(int Index) const { return GetItems(Index); }
    TMacroParamFunction* Add() override { return static_cast<TMacroParamFunction*>(TXOMClass::Add()); }
    TMacroParamFunction* AddFunction(const QString& Name);
    // The value after every function in order.
    Variant Execute(TatPascalScripter& Scripter, const Variant& Value);
};

// A record without values of its own, offered to scripts.
class TMacroParamValue : public TXOMObject {
    BRS_CLASS(TMacroParamValue, TXOMObject)
public:
    explicit TMacroParamValue(TCollection* Collection) : TXOMObject(Collection) {}
};

class TMacroParamValues : public TXOMClass {
    BRS_CLASS(TMacroParamValues, TXOMClass)
public:
    explicit TMacroParamValues(const QString& Name = QStringLiteral("Values"), TPersistent* Owner = nullptr);
    TMacroParamValue* GetItems(int Index) const override { return static_cast<TMacroParamValue*>(GetItem(Index)); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
};

class TMacroParamModel : public TXOMModel {
    BRS_CLASS(TMacroParamModel, TXOMModel)
public:
    explicit TMacroParamModel(TComponent* Owner = nullptr);
    ~TMacroParamModel() override;
    QString ModelName;
    TMacroParams* Params() const { return FParams; }
    void SetParams(TMacroParams* Value) { FParams->Assign(Value); }
    TMacroParamFunctions* Functions() const { return FFunctions; }
    void SetFunctions(TMacroParamFunctions* Value) { FFunctions->Assign(Value); }

    TMacroParam* FindCommand(const QString& Command, bool Recursive) const { return FParams->FindCommand(Command, Recursive); }
    TMacroParam* FindContent(const Variant& Content, bool Recursive) const { return FParams->FindContent(Content, Recursive); }
    TMacroParam* FindID(const QString& Identifier, bool Recursive) const { return FParams->FindID(Identifier, Recursive); }
    TMacroParam* FindTag(int Tag, bool Recursive) const { return FParams->FindTag(Tag, Recursive); }
    // With Count: whether Target holds any param afterwards; else as the list's.
    bool ENumTaggedParams(TMacroParams* Target, bool Count) const;
    // The first-level param with that identifier, then the command among its sub-params.
    TMacroParam* FindIdCommand(const QString& Identifier, const QString& Command, bool Recursive) const;
    void Sort() { FParams->SortDeep(); }

private:
    TMacroParams* FParams;
    TMacroParamFunctions* FFunctions;
};

class EMacroParamError : public Exception { using Exception::Exception; };

// ---- Conversion helpers ----
// "+#0.##;-#0.##" with "." whatever the settings: 2.5 gives +2.5, zero +0.
QString FloatToISOFloatString(double Value);
// A leading sign removed and applied, "." as the decimal separator; EConvertError for an empty or
// non-numeric text.
double ISOFloatStringToFloat(const QString& Text);
// "yyyy-mm-ddThh:nn:ss" and the local zone's offset at that date.
QString DateTimeToISODateString(TDateTime Value);
// The local zone's offset from UTC at that local date-time: "+hh:mm" / "-hh:mm".
QString TimeZoneSuffix(TDateTime At);
QString TimeZoneSuffix();
// ISO 8601, EXIF ("yyyy:mm:dd hh:nn:ss"), "yyyymmdd" and "yyyymm" texts with an optional zone ("Z",
// "+hh:mm", "+hhmm") to local time; 0 for what cannot be read.
TDateTime ISODateStringToDateTime(const QString& Text);
TMacroParamEditType DefaultEditType(TMacroParamDataType DataType, TMacroParamEditType Fallback);

// Whether two contents or values are equal as variants; a comparison the variant rules refuse (a text that
// is no number against a number, arrays) is no match.
bool SameContent(const Variant& A, const Variant& B);

// Shows a notice through the foundation's Say on the GUI thread (waiting for it to be closed).
void SayOnGuiThread(const QString& Message);

// The five preset scripts, line by line, as the presets put them into the params.
QStringList DateTimePresetScript(int Row);
int DateTimePresetCount();
QStringList ConditionPresetScript(const QString& ArgumentDecl, const QString& ResultLine);

}  // namespace brs::macros
