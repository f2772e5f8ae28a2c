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

// Implements a tree of typed params with values, an optional condition and child lists that come
// into being on first use. The plain getters create a missing list, while the IfAny getters leave
// it missing, which keeps large trees small. Copying comes in grades: a full Assign, a copy of the
// definition with or without content, and a transfer of content alone into an existing definition.
// Searches walk the lists depth first, and the text functions turn content into captions or
// sortable strings.
bool IsArrayType(TMacroParamType Type) { return Type == ptSequence || Type == ptBag || Type == ptAlternative; }

namespace {

bool SameText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// The variant properties of a param or function whose Unassigned state the stream keeps.
template <class T>
void DefineUnassigned(TFiler& Filer, T& Self, std::initializer_list<std::pair<const char*, Variant T::*>> Fields)
{
    // The names are collected when the properties are defined, and the property is written only if
    // there are some, so a param whose variants are all assigned adds nothing to the stream.
    QStringList empty;
    for (const auto& [name, field] : Fields)
        if ((Self.*field).IsEmpty()) empty << QString::fromLatin1(name);
    Filer.DefineStringsProperty(
        QStringLiteral("UnassignedValues"),
        [&Self, Fields](const QStringList& Names) {
            // Names are compared without regard to case, and a name that is not among the fields
            // is ignored, so it does not stop the loading.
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
        // SameAs is asked first, and the looser == only when neither side is an array. A
        // comparison that throws, for instance because the types can't be converted, counts as
        // different, so that a search over mixed contents goes on to the next param.
        return A.SameAs(B) || (!A.IsArray() && !B.IsArray() && A == B);
    } catch (const Exception& e) {
        return false;
    }
}

// Tells the user on the GUI thread (waiting for the box); directly on that thread or without an application.
void SayOnGuiThread(const QString& Message)
{
    QCoreApplication* app = QCoreApplication::instance();
    // The direct call is needed on the application's own thread: a blocking queued call to the
    // thread one is on would wait for itself forever. From another thread the call returns only
    // after the box is closed, so the caller must hold no lock that the GUI thread could need
    // meanwhile.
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

TMacroParam::TMacroParam(TCollection* Collection) : TXOMObject(Collection), FScript(new TStringList) {}

// The param owns its condition, its script and its lists. The setters copy into these instead of
// adopting the object they are given, so nothing freed here belongs to a caller.
TMacroParam::~TMacroParam()
{
    if (FConditionParam) Free(FConditionParam);
    delete FScript;
    Free(FQualifiers.load());
    Free(FValidValues.load());
    Free(FArrayContent.load());
    Free(FCustomParams.load());
    Free(FSubParams.load());
    Free(FParamPostFunctions.load());
}

namespace {

// The list in Slot, made first when there is none. Two threads making it at once each make one; the one
// that is stored second frees its own and answers the other.
template <class L, class... A>
L* MakeOnce(std::atomic<L*>& Slot, A&&... Args)
{
    // The acquire load pairs with the release in the exchange below, so a thread that sees the
    // pointer also sees the finished list.
    if (L* list = Slot.load(std::memory_order_acquire)) return list;
    L* made = NewObject<L>(std::forward<A>(Args)...);
    L* stored = nullptr;
    // Suppose threads A and B both find the slot empty and build a list each. If A stores first,
    // B's exchange fails and puts A's list into stored; B frees its own and returns A's, so both
    // work on the same list.
    if (Slot.compare_exchange_strong(stored, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    Free(made);
    return stored;
}

// Treats a missing list as one with no items, so that callers can loop over the result of an IfAny
// getter without a null test.
int CountOf(const TCollection* List) { return List ? List->Count() : 0; }

}  // namespace

TMacroParamFunctions* TMacroParam::ParamPostFunctions() const
{
    return MakeOnce(FParamPostFunctions, QStringLiteral("ParamPostFunctions"), const_cast<TMacroParam*>(this));
}

// The getters are const although they may create the list, hence the const_cast. The param is
// passed both as owner and as parent; ParentParam of a child relies on the latter to find its way
// up. The getter's name also becomes the name of the list.
#define BRS_PARAM_LIST(Getter, Slot)                                                                          \
    TMacroParams* TMacroParam::Getter() const                                                                 \
    {                                                                                                         \
        auto* self = const_cast<TMacroParam*>(this);                                                          \
        return MakeOnce(Slot, QStringLiteral(#Getter), self, self);                                          \
    }
BRS_PARAM_LIST(SubParams, FSubParams)
BRS_PARAM_LIST(CustomParams, FCustomParams)
BRS_PARAM_LIST(ArrayContent, FArrayContent)
BRS_PARAM_LIST(ValidValues, FValidValues)
BRS_PARAM_LIST(Qualifiers, FQualifiers)
#undef BRS_PARAM_LIST

namespace {

// Target's list as a copy of Source (none: empty); a list that is empty on both sides is not made.
template <class L, class Getter>
void AssignList(const TMacroParam* Target, std::atomic<L*>& Slot, TPersistent* Source, Getter Make)
{
    const auto* source = dynamic_cast<const TCollection*>(Source);
    // Both sides have to be looked at: a list that already exists must still be assigned from an
    // empty source, or its old items would stay.
    if (!Slot.load(std::memory_order_acquire) && CountOf(source) == 0) return;
    (Target->*Make)()->Assign(Source);
}

}  // namespace

void TMacroParam::SetIsCondition(bool Value)
{
    // Setting the state it already has changes nothing, so an existing condition keeps its content
    // when true is set again.
    if (Value && !FConditionParam) {
        TMacroParam* condition = NewObject<TMacroParam>(nullptr);
        // Read from a model file, the condition's own stored values follow; what the writer left out is at
        // its default, not the owner's (a copy of the owner would give it the owner's type, script, ...).
        if (!IsBeingReadFromStream(this)) condition->CleanAssignParam(this);
        // The copy made above brought the owner's content along. It is cleared so that a new
        // condition starts without a value to compare with. CleanAssignParam copies no condition,
        // so the condition gets none of its own and the nesting ends here.
        condition->ParamContent = Variant::Null();
        FConditionParam = condition;
    } else if (!Value && FConditionParam) {
        FreeAndNil(FConditionParam);
    }
}

// Value is copied and stays with the caller. Null removes the condition, and passing the param's
// own condition returns early, before an assignment to itself.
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

// The answer depends on the type. A structure is empty when it has fields and each of them is
// empty, while one without fields counts as not empty. A sequence or bag goes by its number of
// elements, so one holding a single null element is not empty. An alternative looks into its
// elements, so the same single null element leaves it empty.
bool TMacroParam::IsEmpty() const
{
    switch (ParamType) {
    case ptStructure: {
        const TMacroParams* members = CustomParamsIfAny();
        if (CountOf(members) == 0) return false;
        for (int i = 0; i < members->Count(); ++i)
            if (!members->Items(i)->IsEmpty()) return false;
        return true;
    }
    case ptSequence: case ptBag: return CountOf(ArrayContentIfAny()) == 0;
    case ptAlternative: {
        const TMacroParams* elements = ArrayContentIfAny();
        for (int i = 0; i < CountOf(elements); ++i)
            if (!elements->Items(i)->IsEmpty()) return false;
        return true;
    }
    default: return ParamContent.IsNull();
    }
}

namespace {
// While a param copies published values, its ArrayRecursive setter takes what it is given.
thread_local int AssignDepth = 0;
// A counter rather than a flag, as assigning a param assigns the params in its lists in turn. The
// destructor lowers it also when a copy throws, and being thread_local it does not relax the check
// for other threads.
struct TAssigning {
    TAssigning() { ++AssignDepth; }
    ~TAssigning() { --AssignDepth; }
};
}  // namespace

void TMacroParam::SetArrayRecursive(bool Value)
{
    // Outside of a copy the flag is refused unless the type is an array, so ParamType has to be
    // set first. During a copy it is let through, since array elements that are no arrays
    // themselves may carry the flag of their array.
    if (Value && !IsArrayType(ParamType) && AssignDepth == 0) {
        FArrayRecursive = false;
        throw EMacroParamError(QStringLiteral("Macro definition error: Only array typed params may be set as resursive."));
    }
    FArrayRecursive = Value;
}

// A recursive flag on a param that is no array (an element that took its parent's flag) is not stored, so
// that every stored model loads again.
bool TMacroParam::StoreArrayRecursive() const { return IsArrayType(ParamType); }

// The list is freed at once, so pointers taken from the getters before are no longer good, and no
// other thread may be using the param. AddArrayElement calls it on an element it has just built.
void TMacroParam::DropEmptyLists()
{
    const auto drop = [](auto& Slot) {
        if (auto* list = Slot.load(std::memory_order_acquire); list && list->Count() == 0) {
            Slot.store(nullptr, std::memory_order_release);
            Free(list);
        }
    };
    drop(FParamPostFunctions);
    for (auto* slot : {&FSubParams, &FCustomParams, &FArrayContent, &FValidValues, &FQualifiers}) drop(*slot);
}

void TMacroParam::SetParamPostFunctions(TMacroParamFunctions* Value)
{
    AssignList(this, FParamPostFunctions, Value, &TMacroParam::ParamPostFunctions);
}
void TMacroParam::SetSubParams(TMacroParams* Value) { AssignList(this, FSubParams, Value, &TMacroParam::SubParams); }
void TMacroParam::SetCustomParams(TMacroParams* Value) { AssignList(this, FCustomParams, Value, &TMacroParam::CustomParams); }
void TMacroParam::SetArrayContent(TMacroParams* Value) { AssignList(this, FArrayContent, Value, &TMacroParam::ArrayContent); }
void TMacroParam::SetValidValues(TMacroParams* Value) { AssignList(this, FValidValues, Value, &TMacroParam::ValidValues); }
void TMacroParam::SetQualifiers(TMacroParams* Value) { AssignList(this, FQualifiers, Value, &TMacroParam::Qualifiers); }

void TMacroParam::SetScript(TStringList* Value)
{
    // Returning early protects the case of the param's own list being handed back. In the other
    // cases the compiled form is dropped, because it belongs to the old text.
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

// Goes from the param to the list that holds it and from there to the param that owns the list.
// The result is null for a param outside of any list, such as a condition, and for the top level
// of a model, whose list is created with a null parent.
TMacroParam* TMacroParam::ParentParam() const
{
    auto* list = dynamic_cast<TMacroParams*>(Collection());
    return list ? list->Parent() : nullptr;
}

namespace {
// The published values and the condition of Source, none of its lists, in the order CopyPublished
// copies them.
void CopyPublishedValues(TMacroParam& Target, TMacroParam* Source)
{
    // The qualified call skips the virtual override. A plain Assign would lead back through
    // TMacroParam::Assign and CopyPublished to this function without end.
    Target.TOMObject::Assign(Source);
    // The copy shares the GUID of its source. Where a param of its own is wanted, the caller has
    // to ask for a new GUID afterwards, as AddArrayElement does.
    Target.SetGUID(Source->GUID());
    Target.SetName(Source->Name());
    Target.SetSourceGUID(Source->SourceGUID());
    Target.SetTargetGUID(Source->TargetGUID());
    Target.SetTarget2GUID(Source->Target2GUID());
    Target.SetState(Source->State());
    Target.SetCreatedAt(Source->CreatedAt());
    Target.SetModifiedAt(Source->ModifiedAt());
    Target.ParamName = Source->ParamName;
    Target.ParamCommand = Source->ParamCommand;
    Target.ParamValue = Source->ParamValue;
    Target.ParamType = Source->ParamType;
    Target.ParamContent = Source->ParamContent;
    Target.Id = Source->Id;
    Target.Tag = Source->Tag;
    Target.DataType = Source->DataType;
    Target.EditType = Source->EditType;
    if (Source->ConditionParam())
        Target.SetConditionParam(Source->ConditionParam());  // a copy of it
    else
        Target.SetIsCondition(false);
    Target.FixedCondition = Source->FixedCondition;
    Target.ConditionType = Source->ConditionType;
    Target.Description = Source->Description;
    Target.AllowConditional = Source->AllowConditional;
    Target.ArrayElementParamType = Source->ArrayElementParamType;
    Target.ArrayElementEditType = Source->ArrayElementEditType;
}
}  // namespace

void TMacroParam::CopyPublished(TMacroParam* Source)
{
    // What the published-property walk of the base class does for two plain params, field by field and in
    // the same order (the object's identity first, then values, condition, lists and script).
    CopyPublishedValues(*this, Source);
    // The IfAny getters keep the source from growing lists just because it is copied, and the
    // setters do not create a list when there is nothing to put in.
    SetParamPostFunctions(Source->ParamPostFunctionsIfAny());
    SetSubParams(Source->SubParamsIfAny());
    SetCustomParams(Source->CustomParamsIfAny());
    SetArrayContent(Source->ArrayContentIfAny());
    SetValidValues(Source->ValidValuesIfAny());
    SetQualifiers(Source->QualifiersIfAny());
}

void TMacroParam::Assign(TPersistent* Source)
{
    auto* typed = dynamic_cast<TMacroParam*>(Source);
    // Both sides must be exactly TMacroParam. A derived class may publish more properties, which
    // the direct copy would not know, so it takes the way through the tables.
    if (typed && typed != this && &typed->ClassType() == &StaticClass() && &ClassType() == &StaticClass()) {
        // Trees copy thousands of params (every schema property, every valid value): plain params are
        // copied directly instead of through the property tables.
        CopyPublished(typed);
    } else {
        TAssigning assigning;
        TXOMObject::Assign(Source);
    }
    if (auto* src = dynamic_cast<TMacroParam*>(Source); src && src != this) {
        // The flag is written to the field, past the check in the setter. The script is also
        // copied directly rather than with SetScript, which would clear the compiled form that the
        // next line takes over.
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
    // A refusal is shown to the user and answered with null, so callers have to test the result.
    if (!IsArrayType(ParamType)) {
        qCInfo(lcMetadata) << "array element refused by" << ParamCommand << "of type" << int(ParamType);
        SayOnGuiThread(TranslateText(QStringLiteral("only array types can contain array elements")));
        return nullptr;
    }
    auto* element = ArrayContent()->Add();
    // The element starts from its array's own values and condition; of its lists it gets only those set
    // below (a copy of every stored property would make all of them, for each of thousands of elements).
    CopyPublishedValues(*element, this);
    element->FArrayRecursive = FArrayRecursive;
    element->SetScript(FScript);
    // CopyPublishedValues gave the element the GUID of its array; without a new one, the elements
    // of an array would share it.
    element->GetNewGUID();
    element->ParamType = ArrayElementParamType;
    // etDefault means that the array names no edit type for its elements; they then keep the
    // array's own, which was copied above.
    if (ArrayElementEditType != etDefault) element->EditType = ArrayElementEditType;
    // A recursive array takes the shape of its elements from the param above it, so that
    // structures can nest to a depth known only from the data. Without a parent it is treated like
    // a plain array.
    TMacroParam* parent = FArrayRecursive ? ParentParam() : nullptr;
    if (parent) {
        element->ParamType = parent->ArrayElementParamType;
        // This hands the element type on to the next level. Say an array has ptStructure as its
        // element type: its element becomes a structure and keeps that setting, and a recursive
        // array among the element's fields reads it from there, so its own elements become
        // structures as well, and so on down.
        element->ArrayElementParamType = parent->ArrayElementParamType;
        if (parent->ArrayElementEditType != etDefault) element->ArrayElementEditType = parent->ArrayElementEditType;
        element->FArrayRecursive = parent->FArrayRecursive;
        element->SetQualifiers(parent->QualifiersIfAny());
        if (TMacroParams* members = element->CustomParamsIfAny()) members->Clear();
        // The fields are taken over by definition, without the content that the parent's fields
        // hold, so the nested structure starts blank. A recursive array among them keeps its flag
        // and can nest again.
        if (TMacroParams* members = parent->CustomParamsIfAny())
            for (int i = 0; i < members->Count(); ++i)
                element->CustomParams()->Add()->NoValueAssignParam(members->Items(i));
        element->SetValidValues(parent->ValidValuesIfAny());
    } else {
        element->SetQualifiers(QualifiersIfAny());
        element->SetCustomParams(CustomParamsIfAny());
        element->SetValidValues(ValidValuesIfAny());
    }
    element->DropEmptyLists();  // thousands of elements would hold empty lists each
    // Comes after the copying, because the values taken from the array include the array's own
    // content.
    element->ParamContent = Content;
    return element;
}

TMacroParam* TMacroParam::AddCustomParam(const QString& Name, const QString& Command, const Variant& Content,
                                         TMacroParamType Type, TMacroParamDataType Data, TMacroParamEditType Edit)
{
    return CustomParams()->AddParam(Name, Command, Content, Type, Id, Data, Edit);
}

TMacroParam* TMacroParam::AddQualifier(const QString& Name, const QString& Command, const Variant& Content,
                                       TMacroParamType Type, TMacroParamDataType Data, TMacroParamEditType Edit)
{
    return Qualifiers()->AddParam(Name, Command, Content, Type, Id, Data, Edit);
}

TMacroParam* TMacroParam::AddValidValue(const QString& Name, const QString& Command, const Variant& Content,
                                        TMacroParamType Type, const Variant&)
{
    // A valid value takes its data type and edit type from the param it belongs to, not from the
    // caller. The last argument is not used.
    return ValidValues()->AddParam(Name, Command, Content, Type, Id, DataType, EditType);
}

void TMacroParam::AssignContent(TMacroParam* Source) { AssignContent(Source, {}); }

// Moves content into the definition this param already has: its type, not the type of Source,
// selects the way. MemberAdded is told of fields that were missing here and had to be copied
// whole, so that the caller can complete them.
void TMacroParam::AssignContent(TMacroParam* Source, const std::function<void(TMacroParam*)>& MemberAdded)
{
    if (!Source) return;
    if (ParamType == ptStructure) {
        const TMacroParams* members = Source->CustomParamsIfAny();
        // Each field goes to the field of its name of this structure itself, never to one of a structure
        // nested in it (another path).
        const auto ownField = [this](const QString& Command) -> TMacroParam* {
            // FindCommand is no help here, since it looks into the fields of each field even
            // without Recursive and could return a deeper one of the same name.
            TMacroParams* fields = CustomParams();
            for (int i = 0; i < fields->Count(); ++i)
                if (SameText(fields->Items(i)->ParamCommand, Command)) return fields->Items(i);
            return nullptr;
        };
        for (int i = 0; i < CountOf(members); ++i) {
            TMacroParam* member = members->Items(i);
            if (TMacroParam* own = ownField(member->ParamCommand)) {
                own->AssignContent(member, MemberAdded);
            } else {
                // Source has a field that this structure does not define. It is copied with its
                // definition, so no content is lost.
                auto* copy = dynamic_cast<TMacroParam*>(member->CopyTo(CustomParams(), true));
                if (copy && MemberAdded) MemberAdded(copy);
            }
        }
    } else if (IsArrayType(ParamType)) {
        // The old elements go first and are then rebuilt one by one from this array's own
        // definition, so the array ends up with as many elements as Source has, or none.
        if (TMacroParams* elements = ArrayContentIfAny()) elements->Clear();
        const TMacroParams* elements = Source->ArrayContentIfAny();
        for (int i = 0; i < CountOf(elements); ++i)
            if (TMacroParam* element = AddArrayElement(Variant::Null()))
                element->AssignContent(elements->Items(i));
    } else if (Source->ParamContent.IsStr() && DataType == dtFloat) {
        // Text is converted only when this param wants a number or a date; ISO text stored as it
        // stands would later be read by the rules of the user's settings or fail.
        ParamContent = ISOFloatStringToFloat(Source->ParamContent.ToString());
    } else if (Source->ParamContent.IsStr() && DataType == dtDateTime) {
        ParamContent = Variant::FromDate(ISODateStringToDateTime(Source->ParamContent.ToString()));
    } else {
        ParamContent = Source->ParamContent;
    }
}

// Takes over what the param is and leaves what it holds: its own ParamValue, ParamContent, array
// elements, condition and post functions stay as they were. The GUID comes along, and existing sub
// params are cleared, not replaced by those of Source.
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
    SetCustomParams(Source->CustomParamsIfAny());
    SetValidValues(Source->ValidValuesIfAny());
    SetQualifiers(Source->QualifiersIfAny());
    if (TMacroParams* sub = SubParamsIfAny()) sub->Clear();
    SetScript(Source->FScript);
}

void TMacroParam::NoValueAssignParam(TMacroParam* Source)
{
    if (!Source || Source == this) return;
    CopyDefinition(Source);
}

// The definition together with the param's own value, content and array elements, but without
// condition, post functions and sub params. SetIsCondition relies on the missing condition, and
// the listing of tagged params on the missing sub params.
void TMacroParam::CleanAssignParam(TMacroParam* Source)
{
    if (!Source || Source == this) return;
    CopyDefinition(Source);
    ParamValue = Source->ParamValue;
    ParamContent = Source->ParamContent;
    SetArrayContent(Source->ArrayContentIfAny());
}

// Builds texts such as: Title: "Dawn" (dc), for a variable with an Id, or: Creators (dc) [2], for
// an array with two elements. Content is shown only for constants and variables.
QString TMacroParam::CaptionText() const
{
    QString text = ParamName;
    if (ParamType == ptConstant || ParamType == ptVariable)
        text += QStringLiteral(": \"") + StrContent() + QLatin1Char('"');
    if (!Id.isEmpty()) text += QStringLiteral(" (") + Id + QLatin1Char(')');
    if (IsArrayType(ParamType)) text += QStringLiteral(" [") + QString::number(CountOf(ArrayContentIfAny())) + QLatin1Char(']');
    if (CountOf(ParamPostFunctionsIfAny()) > 1) text.prepend(QStringLiteral("[f] "));
    return text;
}

QString TMacroParam::StrContent() const { return ContentText(false); }

QString TMacroParam::DataStrContent() const { return ContentText(true); }

namespace {

// A number text with the decimal separator of the program's settings.
QString NumberText(double Value)
{
    QString text = FloatToStr(Value);
    // The settings are read through a snapshot at each call, so a changed separator takes effect
    // with the next text; with a comma, 1.5 reads "1,5".
    const QChar separator = FormatSettingsSnapshot()->DecimalSeparator;
    if (separator != QLatin1Char('.')) text.replace(QLatin1Char('.'), separator);
    return text;
}

// Zeros on the left bring whole numbers to 12 characters, so that they sort as text in order of
// size: 7 and 42 become 000000000007 and 000000000042, whereas a plain "7" would come after "42".
// Longer texts stay as they are.
QString Padded(const QString& Text) { return Text.rightJustified(12, QLatin1Char('0')); }

}  // namespace

// The container types are dealt with first, then the valid values, then the data type. With
// Sortable, numbers and dates get a fixed layout that compares correctly as text; otherwise they
// follow the user's settings. A content that can't be converted gives an empty text instead of an
// exception, since lists and captions call this for each row.
QString TMacroParam::ContentText(bool Sortable) const
{
    try {
        if (ParamType == ptStructure) {
            QStringList parts;
            for (int i = 0; i < CustomParams()->Count(); ++i)
                parts << CustomParams()->Items(i)->ContentText(Sortable);
            return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        if (ParamType == ptSequence || ParamType == ptBag) return ArrayContent()->CommaList();
        if (ParamType == ptAlternative) {
            if (Qualifiers()->Count() == 0 || ArrayContent()->Count() == 0) return ArrayContent()->CommaList();
            // The first qualifier of the array itself says which alternative is wanted. If it
            // holds "de", the element that has a qualifier "de" is shown, and if there is none,
            // the first element is.
            TMacroParam* found = ArrayContent()->FindQualifiedContent(Qualifiers()->Items(0)->ParamContent, true);
            return (found ? found : ArrayContent()->Items(0))->StrContent();
        }
        // A content that matches a valid value is shown by that value's caption: with a valid
        // value "Landscape" of content 1, the content 1 reads "Landscape". This stands before the
        // conversion by data type, so it applies to numbers and dates as well.
        if (const TMacroParams* valid = ValidValuesIfAny())
            if (TMacroParam* found = valid->FindContent(ParamContent, true)) return found->ParamName;
        // Null is replaced by 0 for the conversions below, so an integer without content reads
        // "0". The boolean and text cases look at ParamContent itself and still see the null.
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
            // The sortable forms of date, date with time and time share one layout of 8 date
            // digits and the time down to milliseconds, with zeros for the missing part. Noon,
            // stored as 0.5, becomes "00000000 12:00:00:000".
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
    // Creates the condition as a copy of the param as filled so far; the lines below then give it
    // its own content and make it a variable, whatever type the param has.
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

// Depth first, so a match below an earlier param wins over a later param of this list. Recursive
// governs the sub params only; the fields in CustomParams are searched either way. An empty
// command finds nothing, as it would otherwise match the first param without one.
TMacroParam* TMacroParams::FindCommand(const QString& Command, bool Recursive) const
{
    if (Command.isEmpty()) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMacroParam* param = Items(i);
        if (SameText(param->ParamCommand, Command)) return param;
        if (Recursive)
            if (const TMacroParams* list = param->SubParamsIfAny())
                if (TMacroParam* found = list->FindCommand(Command, Recursive)) return found;
        if (const TMacroParams* list = param->CustomParamsIfAny())
            if (TMacroParam* found = list->FindCommand(Command, Recursive)) return found;
    }
    return nullptr;
}

// Looks at the param and, if Recursive, its sub params, but not at fields or array elements. Null
// is never found, so params without content do not match one another.
TMacroParam* TMacroParams::FindContent(const Variant& Content, bool Recursive) const
{
    if (Content.IsNull()) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMacroParam* param = Items(i);
        if (SameContent(param->ParamContent, Content)) return param;
        if (Recursive)
            if (const TMacroParams* list = param->SubParamsIfAny())
                if (TMacroParam* found = list->FindContent(Content, Recursive)) return found;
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
            if (const TMacroParams* list = param->SubParamsIfAny())
                if (TMacroParam* found = list->FindID(Identifier, Recursive)) return found;
    }
    return nullptr;
}

// Finds the param that carries the qualifier, not the qualifier itself. Recursive applies both to
// the search within the qualifiers and to the way down into the sub params.
TMacroParam* TMacroParams::FindQualifiedContent(const Variant& Content, bool Recursive) const
{
    if (Content.IsNull()) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMacroParam* param = Items(i);
        if (const TMacroParams* qualifiers = param->QualifiersIfAny(); qualifiers && qualifiers->FindContent(Content, Recursive))
            return param;
        if (Recursive)
            if (const TMacroParams* list = param->SubParamsIfAny())
                if (TMacroParam* found = list->FindQualifiedContent(Content, Recursive)) return found;
    }
    return nullptr;
}

TMacroParam* TMacroParams::FindTag(int Tag, bool Recursive) const
{
    // Tag 0 stands for no tag, so it can't be searched for.
    if (Tag == 0) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMacroParam* param = Items(i);
        if (param->Tag == Tag) return param;
        if (Recursive)
            if (const TMacroParams* list = param->SubParamsIfAny())
                if (TMacroParam* found = list->FindTag(Tag, Recursive)) return found;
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
            // The copy remembers the param it was made from, so that a caller working with the
            // flat list can get back to the tree.
            copy->SetOriginal(param);
            copied = true;
        } else {
            // A param without a tag is treated as a group and its sub params are gone through.
            // Below a tagged param the walk does not continue, and the copy does not contain its
            // sub params.
            param->SubParams()->ENumTaggedParams(Target);
        }
    }
    return copied;
}

QString TMacroParams::CommaList() const
{
    QStringList parts;
    // The texts are joined without quotes, so an element "a,b" reads like two. This is for
    // display; CommaText goes through ToCommaText instead.
    for (int i = 0; i < Count(); ++i) parts << Items(i)->StrContent();
    return parts.join(QLatin1Char(','));
}

QString TMacroParams::CommaText() const
{
    QStringList parts;
    for (int i = 0; i < Count(); ++i) parts << Items(i)->StrContent();
    return ToCommaText(parts);
}

// Puts the list together as one string. A condition contributes its command, the string of its sub
// params and its content, in that order; a constant or variable contributes its content alone, and
// other types their command. Nothing is put in between, so separators have to be params
// themselves.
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

// Sorts this list by command and then the sub params and fields at each level below. Array
// elements, valid values and qualifiers keep their order.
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
    // The script lives in a string list that each function owns, so its lines are copied; sharing
    // the pointer would have it deleted twice.
    if (auto* src = dynamic_cast<TMacroParamFunction*>(Source); src && src != this) FScript->Assign(src->FScript);
}

void TMacroParamFunction::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    DefineUnassigned<TMacroParamFunction>(Filer, *this, {{"Parameters", &TMacroParamFunction::Parameters}});
}

QString TMacroParamFunction::ParameterText() const
{
    // Arrays and objects have no plain text and get a placeholder; so does a value whose
    // conversion throws, which keeps a display of functions going.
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
    // The model created both lists and frees them here, in the reverse order of their creation.
    Free(FFunctions);
    Free(FParams);
}

bool TMacroParamModel::ENumTaggedParams(TMacroParams* Target, bool Count) const
{
    const bool copied = FParams->ENumTaggedParams(Target);
    // With Count the answer is whether Target holds anything now, including what it held before
    // and what came from groups below the top level. Without it the answer is whether a tagged
    // param of the top level was copied.
    return Count ? (Target && Target->Count() > 0) : copied;
}

TMacroParam* TMacroParamModel::FindIdCommand(const QString& Identifier, const QString& Command, bool Recursive) const
{
    // The group is looked for at the top level only, whatever Recursive says, which applies to the
    // search inside it. The group's own command is not compared.
    TMacroParam* group = FParams->FindID(Identifier, false);
    return group ? group->SubParams()->FindCommand(Command, Recursive) : nullptr;
}

}  // namespace brs::macros
