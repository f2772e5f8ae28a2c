// The tree half of the macro unit: the param records, their lists, functions and model, the tree
// operations (adding, assigning, searching, texts) and the persistent form. Evaluation and the presets are
// in uMacroParser_eval.cpp, the ISO text helpers in uMacroParser_iso.cpp.
#include "uMacroParser.h"
#include "ukvTif.h"
#include "foundation/objects/ComponentStream.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/helpers/DateFormat.h"
#include "foundation/settings/omPublic_translate.h"

#include <QCoreApplication>
#include <QThread>


namespace brs::macros {

bool IsArrayType(TMacroParamType Type) { return Type == ptSequence || Type == ptBag || Type == ptAlternative; }

namespace {

bool SameText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// The variant properties of a param or function whose Unassigned state the stream keeps.
template <class T>
void DefineUnassigned(TFiler& Filer, T& Self, std::initializer_list<std::pair<const char*, Variant T::*>> Fields)
{
    QStringList empty;
    for (const auto& [name, field] : Fields)
        if ((Self.*field).IsEmpty()) empty << QString::fromLatin1(name);
    Filer.DefineStringsProperty(
        QStringLiteral("UnassignedValues"),
        [&Self, Fields](const QStringList& Names) {
            for (const QString& n : Names)
                for (const auto& [name, field] : Fields)
                    if (SameText(n, QString::fromLatin1(name))) (Self.*field) = Variant();
        },
        [empty] { return empty; }, !empty.isEmpty());
}

}  // namespace

bool SameContent(const Variant& A, const Variant& B)
{
    try {
        return A.SameAs(B) || (!A.IsArray() && !B.IsArray() && A == B);
    } catch (const Exception& e) {
        return false;
    }
}

// Tells the user on the GUI thread (waiting for the box); directly on that thread or without an application.
void SayOnGuiThread(const QString& Message)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        Say(Message);
        return;
    }
    QMetaObject::invokeMethod(app, [Message] { Say(Message); }, Qt::BlockingQueuedConnection);
}

// ---- TMacroParam -------------------------------------------------------------------------------------

BRS_PUBLISHED(TMacroParam,
    prop("ParamName", &Self::ParamName),
    prop("ParamCommand", &Self::ParamCommand),
    prop("ParamValue", &Self::ParamValue),
    prop("ParamType", &Self::ParamType).Default(ptVariable),
    prop("ParamContent", &Self::ParamContent),
    prop("Id", &Self::Id),
    prop("Tag", &Self::Tag).Default(0),
    prop("DataType", &Self::DataType).Default(dtString),
    prop("EditType", &Self::EditType).Default(etDefault),
    prop("IsCondition", &Self::GetIsCondition, &Self::SetIsCondition).Default(false),
    prop("IsEmpty", &Self::IsEmpty),
    prop("ConditionParam", &Self::ConditionParam, &Self::SetConditionParam),
    prop("FixedCondition", &Self::FixedCondition).Default(false),
    prop("ConditionType", &Self::ConditionType).Default(ctPositive),
    prop("Description", &Self::Description),
    prop("AllowConditional", &Self::AllowConditional).Default(false),
    prop("ArrayElementParamType", &Self::ArrayElementParamType).Default(ptVariable),
    prop("ArrayElementEditType", &Self::ArrayElementEditType).Default(etDefault),
    prop("ArrayRecursive", &Self::ArrayRecursive, &Self::SetArrayRecursive).Default(false)
        .Stored(&Self::StoreArrayRecursive),
    prop("ParamPostFunctions", &Self::ParamPostFunctions, &Self::SetParamPostFunctions),
    prop("SubParams", &Self::SubParams, &Self::SetSubParams),
    prop("CustomParams", &Self::CustomParams, &Self::SetCustomParams),
    prop("ArrayContent", &Self::ArrayContent, &Self::SetArrayContent),
    prop("ValidValues", &Self::ValidValues, &Self::SetValidValues),
    prop("Qualifiers", &Self::Qualifiers, &Self::SetQualifiers),
    prop("Script", &Self::Script, &Self::SetScript))

TMacroParam::TMacroParam(TCollection* Collection)
    : TXOMObject(Collection),
      FParamPostFunctions(NewObject<TMacroParamFunctions>(QStringLiteral("ParamPostFunctions"), this)),
      FSubParams(NewObject<TMacroParams>(QStringLiteral("SubParams"), this, this)),
      FCustomParams(NewObject<TMacroParams>(QStringLiteral("CustomParams"), this, this)),
      FArrayContent(NewObject<TMacroParams>(QStringLiteral("ArrayContent"), this, this)),
      FValidValues(NewObject<TMacroParams>(QStringLiteral("ValidValues"), this, this)),
      FQualifiers(NewObject<TMacroParams>(QStringLiteral("Qualifiers"), this, this)),
      FScript(new TStringList)
{
}

TMacroParam::~TMacroParam()
{
    if (FConditionParam) Free(FConditionParam);
    delete FScript;
    Free(FQualifiers);
    Free(FValidValues);
    Free(FArrayContent);
    Free(FCustomParams);
    Free(FSubParams);
    Free(FParamPostFunctions);
}

void TMacroParam::SetIsCondition(bool Value)
{
    if (Value && !FConditionParam) {
        TMacroParam* condition = NewObject<TMacroParam>(nullptr);
        // Read from a model file, the condition's own stored values follow; what the writer left out is at
        // its default, not the owner's (a copy of the owner would give it the owner's type, script, ...).
        if (!IsBeingReadFromStream(this)) condition->CleanAssignParam(this);
        condition->ParamContent = Variant::Null();
        FConditionParam = condition;
    } else if (!Value && FConditionParam) {
        FreeAndNil(FConditionParam);
    }
}

void TMacroParam::SetConditionParam(TMacroParam* Value)
{
    if (!Value) {
        SetIsCondition(false);
        return;
    }
    if (Value == FConditionParam) return;
    if (!FConditionParam) FConditionParam = NewObject<TMacroParam>(nullptr);
    FConditionParam->Assign(Value);
}

bool TMacroParam::IsEmpty() const
{
    switch (ParamType) {
    case ptStructure: {
        if (FCustomParams->Count() == 0) return false;
        for (int i = 0; i < FCustomParams->Count(); ++i)
            if (!FCustomParams->Items(i)->IsEmpty()) return false;
        return true;
    }
    case ptSequence: case ptBag: return FArrayContent->Count() == 0;
    case ptAlternative:
        for (int i = 0; i < FArrayContent->Count(); ++i)
            if (!FArrayContent->Items(i)->IsEmpty()) return false;
        return true;
    default: return ParamContent.IsNull();
    }
}

namespace {
// While a param copies published values, its ArrayRecursive setter takes what it is given.
thread_local int AssignDepth = 0;
struct TAssigning {
    TAssigning() { ++AssignDepth; }
    ~TAssigning() { --AssignDepth; }
};
}  // namespace

void TMacroParam::SetArrayRecursive(bool Value)
{
    if (Value && !IsArrayType(ParamType) && AssignDepth == 0) {
        FArrayRecursive = false;
        throw EMacroParamError(QStringLiteral("Macro definition error: Only array typed params may be set as resursive."));
    }
    FArrayRecursive = Value;
}

// A recursive flag on a param that is no array (an element that took its parent's flag) is not stored, so
// that every stored model loads again.
bool TMacroParam::StoreArrayRecursive() const { return IsArrayType(ParamType); }

void TMacroParam::SetParamPostFunctions(TMacroParamFunctions* Value) { FParamPostFunctions->Assign(Value); }
void TMacroParam::SetSubParams(TMacroParams* Value) { FSubParams->Assign(Value); }
void TMacroParam::SetCustomParams(TMacroParams* Value) { FCustomParams->Assign(Value); }
void TMacroParam::SetArrayContent(TMacroParams* Value) { FArrayContent->Assign(Value); }
void TMacroParam::SetValidValues(TMacroParams* Value) { FValidValues->Assign(Value); }
void TMacroParam::SetQualifiers(TMacroParams* Value) { FQualifiers->Assign(Value); }

void TMacroParam::SetScript(TStringList* Value)
{
    if (Value == FScript) return;
    if (Value)
        FScript->Assign(Value);
    else
        FScript->Clear();
    CompiledScript.clear();
}

void TMacroParam::SetScriptLines(const QStringList& Lines)
{
    FScript->SetList(Lines);
    CompiledScript.clear();
}

TMacroParam* TMacroParam::ParentParam() const
{
    auto* list = dynamic_cast<TMacroParams*>(Collection());
    return list ? list->Parent() : nullptr;
}

void TMacroParam::CopyPublished(TMacroParam* Source)
{
    // What the published-property walk of the base class does for two plain params, field by field and in
    // the same order (the object's identity first, then values, condition, lists and script).
    TOMObject::Assign(Source);
    SetGUID(Source->GUID());
    SetName(Source->Name());
    SetSourceGUID(Source->SourceGUID());
    SetTargetGUID(Source->TargetGUID());
    SetTarget2GUID(Source->Target2GUID());
    SetState(Source->State());
    SetCreatedAt(Source->CreatedAt());
    SetModifiedAt(Source->ModifiedAt());
    ParamName = Source->ParamName;
    ParamCommand = Source->ParamCommand;
    ParamValue = Source->ParamValue;
    ParamType = Source->ParamType;
    ParamContent = Source->ParamContent;
    Id = Source->Id;
    Tag = Source->Tag;
    DataType = Source->DataType;
    EditType = Source->EditType;
    if (Source->FConditionParam) {
        if (!FConditionParam) FConditionParam = NewObject<TMacroParam>(nullptr);
        FConditionParam->Assign(Source->FConditionParam);
    } else if (FConditionParam) {
        FreeAndNil(FConditionParam);
    }
    FixedCondition = Source->FixedCondition;
    ConditionType = Source->ConditionType;
    Description = Source->Description;
    AllowConditional = Source->AllowConditional;
    ArrayElementParamType = Source->ArrayElementParamType;
    ArrayElementEditType = Source->ArrayElementEditType;
    FParamPostFunctions->Assign(Source->FParamPostFunctions);
    FSubParams->Assign(Source->FSubParams);
    FCustomParams->Assign(Source->FCustomParams);
    FArrayContent->Assign(Source->FArrayContent);
    FValidValues->Assign(Source->FValidValues);
    FQualifiers->Assign(Source->FQualifiers);
}

void TMacroParam::Assign(TPersistent* Source)
{
    auto* typed = dynamic_cast<TMacroParam*>(Source);
    if (typed && typed != this && &typed->ClassType() == &StaticClass() && &ClassType() == &StaticClass()) {
        // Trees copy thousands of params (every schema property, every valid value): plain params are
        // copied directly instead of through the property tables.
        CopyPublished(typed);
    } else {
        TAssigning assigning;
        TXOMObject::Assign(Source);
    }
    if (auto* src = dynamic_cast<TMacroParam*>(Source); src && src != this) {
        FArrayRecursive = src->FArrayRecursive;
        FScript->Assign(src->FScript);
        CompiledScript = src->CompiledScript;
    }
}

void TMacroParam::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    DefineUnassigned<TMacroParam>(Filer, *this, {{"ParamValue", &TMacroParam::ParamValue},
                                                 {"ParamContent", &TMacroParam::ParamContent}});
}

TMacroParam* TMacroParam::AddArrayElement(const Variant& Content)
{
    if (!IsArrayType(ParamType)) {
        qCInfo(lcMetadata) << "array element refused by" << ParamCommand << "of type" << int(ParamType);
        SayOnGuiThread(TranslateText(QStringLiteral("only array types can contain array elements")));
        return nullptr;
    }
    auto* element = FArrayContent->Add();
    {
        TAssigning assigning;
        element->BaseAssign(this, false);
    }
    element->FArrayRecursive = FArrayRecursive;
    element->SetScript(FScript);
    element->GetNewGUID();
    element->ParamType = ArrayElementParamType;
    if (ArrayElementEditType != etDefault) element->EditType = ArrayElementEditType;
    TMacroParam* parent = FArrayRecursive ? ParentParam() : nullptr;
    if (parent) {
        element->ParamType = parent->ArrayElementParamType;
        element->ArrayElementParamType = parent->ArrayElementParamType;
        if (parent->ArrayElementEditType != etDefault) element->ArrayElementEditType = parent->ArrayElementEditType;
        element->FArrayRecursive = parent->FArrayRecursive;
        element->FQualifiers->Assign(parent->FQualifiers);
        element->FCustomParams->Clear();
        for (int i = 0; i < parent->FCustomParams->Count(); ++i)
            element->FCustomParams->Add()->NoValueAssignParam(parent->FCustomParams->Items(i));
        element->FValidValues->Assign(parent->FValidValues);
    } else {
        element->FQualifiers->Assign(FQualifiers);
        element->FCustomParams->Assign(FCustomParams);
        element->FValidValues->Assign(FValidValues);
    }
    element->ParamContent = Content;
    return element;
}

TMacroParam* TMacroParam::AddCustomParam(const QString& Name, const QString& Command, const Variant& Content,
                                         TMacroParamType Type, TMacroParamDataType Data, TMacroParamEditType Edit)
{
    return FCustomParams->AddParam(Name, Command, Content, Type, Id, Data, Edit);
}

TMacroParam* TMacroParam::AddQualifier(const QString& Name, const QString& Command, const Variant& Content,
                                       TMacroParamType Type, TMacroParamDataType Data, TMacroParamEditType Edit)
{
    return FQualifiers->AddParam(Name, Command, Content, Type, Id, Data, Edit);
}

TMacroParam* TMacroParam::AddValidValue(const QString& Name, const QString& Command, const Variant& Content,
                                        TMacroParamType Type, const Variant&)
{
    return FValidValues->AddParam(Name, Command, Content, Type, Id, DataType, EditType);
}

void TMacroParam::AssignContent(TMacroParam* Source)
{
    if (!Source) return;
    if (ParamType == ptStructure) {
        for (int i = 0; i < Source->FCustomParams->Count(); ++i) {
            TMacroParam* member = Source->FCustomParams->Items(i);
            if (TMacroParam* own = FCustomParams->FindCommand(member->ParamCommand, false))
                own->AssignContent(member);
            else
                member->CopyTo(FCustomParams, true);
        }
    } else if (IsArrayType(ParamType)) {
        FArrayContent->Clear();
        for (int i = 0; i < Source->FArrayContent->Count(); ++i)
            if (TMacroParam* element = AddArrayElement(Variant::Null()))
                element->AssignContent(Source->FArrayContent->Items(i));
    } else if (Source->ParamContent.IsStr() && DataType == dtFloat) {
        ParamContent = ISOFloatStringToFloat(Source->ParamContent.ToString());
    } else if (Source->ParamContent.IsStr() && DataType == dtDateTime) {
        ParamContent = Variant::FromDate(ISODateStringToDateTime(Source->ParamContent.ToString()));
    } else {
        ParamContent = Source->ParamContent;
    }
}

void TMacroParam::CopyDefinition(TMacroParam* Source)
{
    SetGUID(Source->GUID());
    ParamName = Source->ParamName;
    ParamCommand = Source->ParamCommand;
    ParamType = Source->ParamType;
    FixedCondition = Source->FixedCondition;
    Id = Source->Id;
    Tag = Source->Tag;
    DataType = Source->DataType;
    EditType = Source->EditType;
    Description = Source->Description;
    ArrayElementParamType = Source->ArrayElementParamType;
    ArrayElementEditType = Source->ArrayElementEditType;
    FArrayRecursive = Source->FArrayRecursive;
    FCustomParams->Assign(Source->FCustomParams);
    FValidValues->Assign(Source->FValidValues);
    FQualifiers->Assign(Source->FQualifiers);
    FSubParams->Clear();
    SetScript(Source->FScript);
}

void TMacroParam::NoValueAssignParam(TMacroParam* Source)
{
    if (!Source || Source == this) return;
    CopyDefinition(Source);
}

void TMacroParam::CleanAssignParam(TMacroParam* Source)
{
    if (!Source || Source == this) return;
    CopyDefinition(Source);
    ParamValue = Source->ParamValue;
    ParamContent = Source->ParamContent;
    FArrayContent->Assign(Source->FArrayContent);
}

QString TMacroParam::CaptionText() const
{
    QString text = ParamName;
    if (ParamType == ptConstant || ParamType == ptVariable)
        text += QStringLiteral(": \"") + StrContent() + QLatin1Char('"');
    if (!Id.isEmpty()) text += QStringLiteral(" (") + Id + QLatin1Char(')');
    if (IsArrayType(ParamType)) text += QStringLiteral(" [") + QString::number(FArrayContent->Count()) + QLatin1Char(']');
    if (FParamPostFunctions->Count() > 1) text.prepend(QStringLiteral("[f] "));
    return text;
}

QString TMacroParam::StrContent() const { return ContentText(false); }

QString TMacroParam::DataStrContent() const { return ContentText(true); }

namespace {

// A number text with the decimal separator of the program's settings.
QString NumberText(double Value)
{
    QString text = FloatToStr(Value);
    const QChar separator = FormatSettingsSnapshot()->DecimalSeparator;
    if (separator != QLatin1Char('.')) text.replace(QLatin1Char('.'), separator);
    return text;
}

QString Padded(const QString& Text) { return Text.rightJustified(12, QLatin1Char('0')); }

}  // namespace

QString TMacroParam::ContentText(bool Sortable) const
{
    try {
        if (ParamType == ptStructure) {
            QStringList parts;
            for (int i = 0; i < FCustomParams->Count(); ++i)
                parts << FCustomParams->Items(i)->ContentText(Sortable);
            return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        if (ParamType == ptSequence || ParamType == ptBag) return FArrayContent->CommaList();
        if (ParamType == ptAlternative) {
            if (FQualifiers->Count() == 0 || FArrayContent->Count() == 0) return FArrayContent->CommaList();
            TMacroParam* found = FArrayContent->FindQualifiedContent(FQualifiers->Items(0)->ParamContent, true);
            return (found ? found : FArrayContent->Items(0))->StrContent();
        }
        if (TMacroParam* valid = FValidValues->FindContent(ParamContent, true)) return valid->ParamName;
        const Variant value = ParamContent.IsNull() ? Variant(0) : ParamContent;
        switch (DataType) {
        case dtInteger: {
            const QString text = IntToStr(value.ToInt64());
            return Sortable ? Padded(text) : text;
        }
        case dtFloat: {
            const QString text = NumberText(value.ToDouble());
            return Sortable ? Padded(text) : text;
        }
        case dtDate:
            return Sortable ? FormatDateTime(QStringLiteral("yyyymmdd \"00:00:00:000\""), value.ToDouble())
                            : FormatDateTime(QStringLiteral("ddddd"), value.ToDouble());
        case dtDateTime:
            return Sortable ? FormatDateTime(QStringLiteral("yyyymmdd hh\":\"nn\":\"ss\":\"zzz"), value.ToDouble())
                            : FormatDateTime(QStringLiteral("c"), value.ToDouble());
        case dtTime:
            return Sortable ? FormatDateTime(QStringLiteral("\"00000000 \"hh\":\"nn\":\"ss\":\"zzz"), value.ToDouble())
                            : FormatDateTime(QStringLiteral("tt"), value.ToDouble());
        case dtBoolean:
            return ParamContent.IsNull() || !value.ToBool() ? TranslateText(QStringLiteral("No"))
                                                            : TranslateText(QStringLiteral("Yes"));
        default: return VarToStr(ParamContent);
        }
    } catch (const Exception& e) {
        qCDebug(lcMetadata) << "no text for the content of" << ParamCommand << ":" << e.Message();
        return QString();
    }
}

// ---- TMacroParams ------------------------------------------------------------------------------------

BRS_PUBLISHED(TMacroParams)

TMacroParams::TMacroParams(const QString& Name, TPersistent* Owner, TMacroParam* Parent)
    : TXOMClass(&TMacroParam::StaticClass(), Name, {}, Owner), FParent(Parent)
{
}

TMacroParam* TMacroParams::AddParam(const QString& Name, const QString& Command, const Variant& Content,
                                    TMacroParamType Type, const QString& Identifier, TMacroParamDataType Data,
                                    TMacroParamEditType Edit)
{
    TMacroParam* param = Add();
    param->ParamName = Name;
    param->ParamCommand = Command;
    param->ParamContent = Content;
    param->ParamType = Type;
    param->Id = Identifier;
    param->DataType = Data;
    param->EditType = Edit;
    return param;
}

TMacroParam* TMacroParams::AddCondition(const QString& Name, const QString& Command, const Variant& Content,
                                        TMacroParamType Type, const Variant& ConditionContent,
                                        TMacroParamConditionType ConditionType, const QString& Identifier,
                                        TMacroParamDataType Data, const Variant&)
{
    TMacroParam* param = AddParam(Name, Command, Content, Type, Identifier, Data, etDefault);
    param->SetIsCondition(true);
    param->FixedCondition = true;
    param->ConditionType = ConditionType;
    TMacroParam* condition = param->ConditionParam();
    condition->ParamName = Name;
    condition->ParamCommand = Command;
    condition->ParamContent = ConditionContent;
    condition->ParamType = ptVariable;
    condition->Id = Identifier;
    condition->DataType = Data;
    return param;
}

TMacroParam* TMacroParams::FindCommand(const QString& Command, bool Recursive) const
{
    if (Command.isEmpty()) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMacroParam* param = Items(i);
        if (SameText(param->ParamCommand, Command)) return param;
        if (Recursive)
            if (TMacroParam* found = param->SubParams()->FindCommand(Command, Recursive)) return found;
        if (TMacroParam* found = param->CustomParams()->FindCommand(Command, Recursive)) return found;
    }
    return nullptr;
}

TMacroParam* TMacroParams::FindContent(const Variant& Content, bool Recursive) const
{
    if (Content.IsNull()) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMacroParam* param = Items(i);
        if (SameContent(param->ParamContent, Content)) return param;
        if (Recursive)
            if (TMacroParam* found = param->SubParams()->FindContent(Content, Recursive)) return found;
    }
    return nullptr;
}

TMacroParam* TMacroParams::FindID(const QString& Identifier, bool Recursive) const
{
    if (Identifier.isEmpty()) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMacroParam* param = Items(i);
        if (SameText(param->Id, Identifier)) return param;
        if (Recursive)
            if (TMacroParam* found = param->SubParams()->FindID(Identifier, Recursive)) return found;
    }
    return nullptr;
}

TMacroParam* TMacroParams::FindQualifiedContent(const Variant& Content, bool Recursive) const
{
    if (Content.IsNull()) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMacroParam* param = Items(i);
        if (param->Qualifiers()->FindContent(Content, Recursive)) return param;
        if (Recursive)
            if (TMacroParam* found = param->SubParams()->FindQualifiedContent(Content, Recursive)) return found;
    }
    return nullptr;
}

TMacroParam* TMacroParams::FindTag(int Tag, bool Recursive) const
{
    if (Tag == 0) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMacroParam* param = Items(i);
        if (param->Tag == Tag) return param;
        if (Recursive)
            if (TMacroParam* found = param->SubParams()->FindTag(Tag, Recursive)) return found;
    }
    return nullptr;
}

bool TMacroParams::ENumTaggedParams(TMacroParams* Target) const
{
    if (!Target) return false;
    bool copied = false;
    for (int i = 0; i < Count(); ++i) {
        TMacroParam* param = Items(i);
        if (param->Tag != 0) {
            TMacroParam* copy = Target->Add();
            copy->CleanAssignParam(param);
            copy->SetOriginal(param);
            copied = true;
        } else {
            param->SubParams()->ENumTaggedParams(Target);
        }
    }
    return copied;
}

QString TMacroParams::CommaList() const
{
    QStringList parts;
    for (int i = 0; i < Count(); ++i) parts << Items(i)->StrContent();
    return parts.join(QLatin1Char(','));
}

QString TMacroParams::CommaText() const
{
    QStringList parts;
    for (int i = 0; i < Count(); ++i) parts << Items(i)->StrContent();
    return ToCommaText(parts);
}

QString TMacroParams::ParamString() const
{
    QString text;
    for (int i = 0; i < Count(); ++i) {
        TMacroParam* param = Items(i);
        if (param->GetIsCondition())
            text += param->ParamCommand + param->SubParams()->ParamString() + VarToStr(param->ParamContent);
        else if (param->ParamType == ptConstant || param->ParamType == ptVariable)
            text += VarToStr(param->ParamContent);
        else
            text += param->ParamCommand;
    }
    return text;
}

void TMacroParams::SortDeep()
{
    Sort({QStringLiteral("ParamCommand")}, stAscending);
    for (int i = 0; i < Count(); ++i) {
        Items(i)->SubParams()->SortDeep();
        Items(i)->CustomParams()->SortDeep();
    }
}

// ---- Functions, values, model -------------------------------------------------------------------------

BRS_PUBLISHED(TMacroParamFunction,
    prop("FunctionName", &Self::FunctionName),
    prop("Parameters", &Self::Parameters),
    prop("Script", &Self::Script, &Self::SetScript))

TMacroParamFunction::TMacroParamFunction(TCollection* Collection) : TXOMObject(Collection), FScript(new TStringList) {}

TMacroParamFunction::~TMacroParamFunction() { delete FScript; }

void TMacroParamFunction::Assign(TPersistent* Source)
{
    TXOMObject::Assign(Source);
    if (auto* src = dynamic_cast<TMacroParamFunction*>(Source); src && src != this) FScript->Assign(src->FScript);
}

void TMacroParamFunction::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    DefineUnassigned<TMacroParamFunction>(Filer, *this, {{"Parameters", &TMacroParamFunction::Parameters}});
}

QString TMacroParamFunction::ParameterText() const
{
    if (Parameters.IsArray() || Parameters.IsObject()) return QStringLiteral("[...]");
    try {
        return VarToStr(Parameters);
    } catch (const Exception& e) {
        return QStringLiteral("[...]");
    }
}

BRS_PUBLISHED(TMacroParamFunctions)

TMacroParamFunctions::TMacroParamFunctions(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TMacroParamFunction::StaticClass(), Name, {}, Owner)
{
}

TMacroParamFunction* TMacroParamFunctions::AddFunction(const QString& Name)
{
    TMacroParamFunction* function = Add();
    function->FunctionName = Name;
    return function;
}

BRS_PUBLISHED(TMacroParamValue)
BRS_PUBLISHED(TMacroParamValues)

TMacroParamValues::TMacroParamValues(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TMacroParamValue::StaticClass(), Name, {}, Owner)
{
}

BRS_PUBLISHED(TMacroParamModel,
    prop("ModelName", &Self::ModelName),
    prop("Params", &Self::Params, &Self::SetParams),
    prop("Functions", &Self::Functions, &Self::SetFunctions))

TMacroParamModel::TMacroParamModel(TComponent* Owner)
    : TXOMModel(Owner),
      ModelName(TranslateText(QStringLiteral("My Workflow"))),
      FParams(NewObject<TMacroParams>(QStringLiteral("Params"), this, nullptr)),
      FFunctions(NewObject<TMacroParamFunctions>(QStringLiteral("Functions"), this))
{
}

TMacroParamModel::~TMacroParamModel()
{
    Free(FFunctions);
    Free(FParams);
}

bool TMacroParamModel::ENumTaggedParams(TMacroParams* Target, bool Count) const
{
    const bool copied = FParams->ENumTaggedParams(Target);
    return Count ? (Target && Target->Count() > 0) : copied;
}

TMacroParam* TMacroParamModel::FindIdCommand(const QString& Identifier, const QString& Command, bool Recursive) const
{
    TMacroParam* group = FParams->FindID(Identifier, false);
    return group ? group->SubParams()->FindCommand(Command, Recursive) : nullptr;
}

}  // namespace brs::macros
