// The XMP packet object: construction, merging param lists into the design, property access, the history,
// Reset, and the packet as strings and files. The XML form (reading, building, value texts) is in
// uXMP_document.cpp.
#include "uXMP.h"
#include "ukvTif.h"

#include "foundation/system/FileVersionUtils.h"
#include "foundation/system/omPublic_File.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <unordered_map>
#include <vector>

namespace brs {

using namespace macros;

// ---- The model's lock ------------------------------------------------------------------------------------

namespace {
thread_local int ModelReadDepth = 0;
}

TXMPModelReadLock::TXMPModelReadLock()
{
    if (ModelReadDepth++ == 0) XMPSchemaLock().lock_shared();
}

TXMPModelReadLock::~TXMPModelReadLock()
{
    if (--ModelReadDepth == 0) XMPSchemaLock().unlock_shared();
}

// ---- TXMLDocument ----------------------------------------------------------------------------------------

BRS_PUBLISHED(TXMLDocument,
    prop("Active", &Self::Active),
    prop("DocumentElementName", &Self::DocumentElementName),
    prop("XML", &Self::XML, &Self::SetXML))

TXMLDocument::TXMLDocument() : FXML(new TStringList) {}

TXMLDocument::~TXMLDocument() { delete FXML; }

void TXMLDocument::SetXML(TStringList* Value) { FXML->Assign(Value); }

void TXMLDocument::Clear()
{
    Active = false;
    DocumentElementName.clear();
    FXML->Clear();
}

QString TXMLDocument::Text() const { return FXML->List().join(QLatin1Char('\n')); }

QByteArray TXMLDocument::Bytes() const
{
    QByteArray bytes = Text().toUtf8();
    if (!bytes.isEmpty()) bytes += '\n';
    return bytes;
}

// ---- TXMP ------------------------------------------------------------------------------------------------

BRS_PUBLISHED(TXMP,
    prop("XMLDocument", &Self::XMLDocument),
    prop("XMPDesign", &Self::XMPDesign, &Self::SetXMPDesign))

TXMP::TXMP(bool AUseXMPModel)
    : UseXMPModel(AUseXMPModel), FXMLDocument(new TXMLDocument), FXMPDesign(new TMacroParamModel)
{
    CheckXMPMapping();
}

// The destructor is with the reader, which defines the node tree it frees.

void TXMP::SetUseXMPModel(bool Value)
{
    UseXMPModel = Value;
    if (!Value) KeepUnknown = true;
}

// A model is a component, which has no Assign of its own: its name, params and functions are copied.
void TXMP::SetXMPDesign(TMacroParamModel* Value)
{
    if (!Value || Value == FXMPDesign) return;
    FXMPDesign->ModelName = Value->ModelName;
    FXMPDesign->SetParams(Value->Params());
    FXMPDesign->SetFunctions(Value->Functions());
}

bool TXMP::HasXMP() const { return FXMLDocument->Active && !FXMLDocument->DocumentElementName.isEmpty(); }

// ---- Strings and files -----------------------------------------------------------------------------------

void TXMP::BeginRead()
{
    LastError.clear();
    FIncomplete = false;
    FToolkit.clear();
    FUnsetFields.clear();
    FDateTexts.clear();
    FAsRead.clear();
    FRemembered = false;
}

// ---- What the user changed -------------------------------------------------------------------------------

namespace {

// A param's content with that of its members, elements and qualifiers, to tell whether it changed.
QString ContentPrint(const TMacroParam& Param)
{
    QString print = Param.ParamContent.ToString();
    for (const TMacroParams* list : {Param.CustomParamsIfAny(), Param.SubParamsIfAny(), Param.ArrayContentIfAny(),
                                     Param.QualifiersIfAny()}) {
        print += QLatin1Char('[');
        if (list)
            for (int i = 0; i < list->Count(); ++i) print += ContentPrint(*list->Items(i)) + QChar(0x1F);
        print += QLatin1Char(']');
    }
    return print;
}

// Commands compared as TMacroParams::FindCommand compares them.
bool SameCommand(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

bool IsTopProperty(const TMacroParam& Param)
{
    const TMacroParam* parent = Param.ParentParam();
    return !parent || parent->ParamType == ptGroup;
}

// Whether Held, a param of a tree, stands where Given stands in its own tree, so that one is the other's
// counterpart: a top-level property (or a group) only for a top-level one, a member of a structure (one of
// its fields or sub-properties) only for a member of a structure of the same name. A top-level property and
// a structure's field of one name are two properties (two paths in the packet), never each other's.
bool SamePlace(const TMacroParam& Held, const TMacroParam& Given)
{
    const TMacroParam* heldParent = Held.ParentParam();
    const TMacroParam* givenParent = Given.ParentParam();
    const bool heldTop = !heldParent || heldParent->ParamType == ptGroup;
    const bool givenTop = !givenParent || givenParent->ParamType == ptGroup;
    if (heldTop || givenTop) return heldTop == givenTop;
    return SameCommand(heldParent->ParamCommand, givenParent->ParamCommand);
}

// List->FindCommand(Command, Recursive), passing over the params that do not stand where Given stands.
TMacroParam* FindInPlace(const TMacroParams* List, const QString& Command, const TMacroParam& Given, bool Recursive)
{
    if (!List || Command.isEmpty()) return nullptr;
    for (int i = 0; i < List->Count(); ++i) {
        TMacroParam* param = List->Items(i);
        if (SameCommand(param->ParamCommand, Command) && SamePlace(*param, Given)) return param;
        if (Recursive)
            if (TMacroParam* found = FindInPlace(param->SubParamsIfAny(), Command, Given, Recursive)) return found;
        if (TMacroParam* found = FindInPlace(param->CustomParamsIfAny(), Command, Given, Recursive)) return found;
    }
    return nullptr;
}

// The fields of a structure that hold nothing or what its type's definition gives them.
std::vector<TMacroParam*> FieldsAsTheTypeGivesThem(const TMacroParam& Structure, const TMacroParam& Type)
{
    std::vector<TMacroParam*> fields;
    for (const bool custom : {true, false}) {
        const TMacroParams* own = custom ? Structure.CustomParamsIfAny() : Structure.SubParamsIfAny();
        const TMacroParams* given = custom ? Type.CustomParamsIfAny() : Type.SubParamsIfAny();
        for (int i = 0; own && i < own->Count(); ++i) {
            TMacroParam* field = own->Items(i);
            const TMacroParam* typed = given ? given->FindCommand(field->ParamCommand, false) : nullptr;
            if (!TXMP::HoldsValue(*field) || (typed && ContentPrint(*field) == ContentPrint(*typed))) fields.push_back(field);
        }
    }
    return fields;
}

}  // namespace

bool TXMP::HoldsValue(const TMacroParam& Param)
{
    if (IsArrayType(Param.ParamType)) {
        const TMacroParams* elements = Param.ArrayContentIfAny();
        if (!elements) return false;
        for (int i = 0; i < elements->Count(); ++i)
            if (!elements->Items(i)->StrContent().isEmpty()) return true;
        return false;
    }
    if (Param.ParamType == ptStructure) return true;
    const Variant& content = Param.ParamContent;
    return !(content.IsEmptyOrNull() || (content.IsStr() && content.RawString().isEmpty()));
}

void TXMP::MarkUnsetField(TMacroParam* Param)
{
    if (Param) FUnsetFields.insert(Param, ContentPrint(*Param));
}

bool TXMP::IsUnsetField(const TMacroParam* Param) const
{
    // Still without a value (an editor may have given it an empty element), or as it was added.
    const auto it = FUnsetFields.constFind(Param);
    return it != FUnsetFields.cend() && (!HoldsValue(*Param) || *it == ContentPrint(*Param));
}

void TXMP::RememberAsRead()
{
    FAsRead.clear();
    FRemembered = true;
    const TMacroParams* top = FXMPDesign->Params();
    const auto remember = [this](const TMacroParam& Param) {
        if (!IsUnsetField(&Param) && HoldsValue(Param)) FAsRead.insert(Param.ParamCommand.toLower(), ContentPrint(Param));
    };
    for (int i = 0; i < top->Count(); ++i) {
        const TMacroParam* item = top->Items(i);
        if (item->ParamType != ptGroup) {
            remember(*item);
        } else if (const TMacroParams* members = item->SubParamsIfAny()) {
            for (int j = 0; j < members->Count(); ++j) remember(*members->Items(j));
        }
    }
}

TXMP::TPropertyEdit TXMP::EditOf(const QString& Command) const
{
    TMacroParam* param = FXMPDesign->FindCommand(Command, true);
    const bool unset = param && IsUnsetField(param);
    const bool present = param && !unset && HoldsValue(*param);
    if (!FRemembered) return present ? TPropertyEdit::Set : param && !unset ? TPropertyEdit::Removed : TPropertyEdit::Untouched;
    const auto read = FAsRead.constFind(Command.toLower());
    if (present) return read != FAsRead.cend() && *read == ContentPrint(*param) ? TPropertyEdit::Untouched : TPropertyEdit::Set;
    return read != FAsRead.cend() ? TPropertyEdit::Removed : TPropertyEdit::Untouched;
}

bool TXMP::IsLeftOut(const TMacroParam* Param) const
{
    if (IsUnsetField(Param)) return true;
    return FRemembered && IsTopProperty(*Param) && !HoldsValue(*Param) && FAsRead.contains(Param->ParamCommand.toLower());
}

TXMPEdits::TXMPEdits() = default;
TXMPEdits::~TXMPEdits() = default;

void TXMP::KeepEdits(TXMPEdits& Edits) const
{
    Edits.FSet.clear();
    Edits.FRemoved.clear();
    Edits.FTree = std::make_unique<TMacroParams>();
    Edits.FTree->Assign(FXMPDesign->Params());
    QSet<QString> seen;
    const auto note = [&](const QString& Command) {
        if (seen.contains(Command.toLower())) return;
        seen.insert(Command.toLower());
        switch (EditOf(Command)) {
        case TPropertyEdit::Set: Edits.FSet << Command; break;
        case TPropertyEdit::Removed: Edits.FRemoved << Command; break;
        case TPropertyEdit::Untouched: break;
        }
    };
    const TMacroParams* top = FXMPDesign->Params();
    for (int i = 0; i < top->Count(); ++i) {
        const TMacroParam* item = top->Items(i);
        if (item->ParamType != ptGroup) {
            note(item->ParamCommand);
        } else if (const TMacroParams* members = item->SubParamsIfAny()) {
            for (int j = 0; j < members->Count(); ++j) note(members->Items(j)->ParamCommand);
        }
    }
    // Properties read with a value and taken out of the tree since.
    for (auto it = FAsRead.cbegin(); it != FAsRead.cend(); ++it) note(it.key());
}

void TXMP::PutEdits(const TXMPEdits& Edits)
{
    if (!Edits.FTree) return;
    const TXMPModelReadLock lock;
    for (const QString& command : Edits.FSet) {
        TMacroParam* edited = Edits.FTree->FindCommand(command, true);
        if (!edited) continue;
        TMacroParam* held = FXMPDesign->FindCommand(command, true);
        if (held && held->ParamType != ptGroup)
            held->CleanAssignParam(edited);
        else
            AddParamToDesign(edited, true);
    }
    for (const QString& command : Edits.FRemoved) {
        TMacroParam* held = FXMPDesign->FindCommand(command, true);
        if (!held || held->ParamType == ptGroup) continue;
        if (TMacroParam* emptied = Edits.FTree->FindCommand(command, true))
            held->CleanAssignParam(emptied);
        else
            Free(held);
    }
}

void TXMP::LoadXMLStrings(const QStringList& Lines)
{
    const QString text = Lines.join(QLatin1Char('\n'));
    // The document keeps the lines themselves when it would split the text into the same ones.
    const bool asLines = std::none_of(Lines.begin(), Lines.end(), [](const QString& L) { return L.contains(QLatin1Char('\n')); });
    LoadXMLInput({.Text = text, .Lines = asLines ? &Lines : nullptr});
}

void TXMP::LoadXMLInput(const TXMLInput& Input)
{
    BeginRead();
    if (ParseXML(Input)) ReadDocument();
}

bool ReadXMPSideFile(const QString& FileName, QByteArray& Bytes, QString& Error)
{
    Bytes.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Error = file.errorString();
        return false;
    }
    const QString tooLarge = QStringLiteral("The XMP file is larger than %1 bytes").arg(MaxXMPSideFileSize);
    if (file.size() > MaxXMPSideFileSize) {
        Error = tooLarge;
        return false;
    }
    constexpr qint64 step = 1 << 16;
    for (;;) {
        const QByteArray chunk = file.read(step);
        if (chunk.isEmpty()) break;
        Bytes += chunk;
        if (Bytes.size() > MaxXMPSideFileSize) {
            Bytes.clear();
            Error = tooLarge;
            return false;
        }
    }
    return true;
}

void TXMP::LoadXMLFile(const QString& FileName, bool ReadDesign)
{
    BeginRead();
    QByteArray bytes;
    if (!ReadXMPSideFile(FileName, bytes, LastError)) {
        qCWarning(lcMetadata) << "The XMP file" << FileName << "is not read:" << LastError;
        return;
    }
    if (!ParseXML({.Bytes = bytes})) return;
    if (ReadDesign) ReadDocument();
}

void TXMP::SaveToStrings(QStringList& Lines)
{
    BuildDocument();
    Lines += FXMLDocument->XML()->List();
}

bool TXMP::LoadFromFile(const QString& FileName)
{
    FXMPDesign->Params()->Clear();
    BeginRead();
    if (!QFileInfo(FileName).isFile()) return false;
    LoadXMLFile(FileName, true);
    return true;
}

bool TXMP::SaveToFile(const QString& FileName)
{
    if (FIncomplete) {
        qCWarning(lcMetadata) << "The XMP file" << FileName << "is not written: the packet read was incomplete:"
                              << LastError;
        return false;
    }
    if (StampSaves) UpdateHistory();
    BuildDocument();
    const QByteArray bytes = FXMLDocument->Bytes();
    WriteFileAtomically(FileName, [&](QIODevice& device) {
        if (device.write(bytes) != bytes.size()) throw EWriteError(device.errorString());
    });
    return true;
}

// ---- The design's index for an import -------------------------------------------------------------------
//
// An import looks each param it is given up in the design (anywhere, within a namespace group, a group by
// its prefix, among one list's own params) and in the model; scanned each time, a packet of thousands of
// properties costs the square of their number. The index answers every look-up as the scan would, from
// one pass over the design (and, when needed, one over the model). It holds only while the design changes
// by the import's own additions, each at the end of a list, of which the import tells it. A param given to
// the import is matched only where it stands (SamePlace): a top-level property with a top-level property, a
// structure's member with a member of a structure of that name.
//
// A scan (TMacroParams::FindCommand) meets a param, then its sub-params, then its custom params, then the
// next param of its list. The key of a param gives that order: the indexes of its ancestors' lists from the
// top, each followed by 0 for sub-params or 1 for custom params, and its own index last; a key sorts before
// the keys of the params below it, so that keys in ascending order are the order of the scan.

namespace {

// Text compared as SameText compares it: code point by code point, case folded (a lone surrogate stands
// for itself).
QString FoldedText(const QString& Text)
{
    const qsizetype size = Text.size();
    bool plain = true, upper = false;
    for (qsizetype i = 0; i < size && plain; ++i) {
        const char16_t c = Text[i].unicode();
        plain = c < 0x80;
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    if (plain && !upper) return Text;
    if (plain) {
        QString folded = Text;
        for (QChar& c : folded)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
        return folded;
    }
    QString folded;
    folded.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        char32_t code = Text[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < size && Text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(Text[i].unicode(), Text[++i].unicode());
        if (!QChar::isSurrogate(code)) code = QChar::toCaseFolded(code);
        if (QChar::requiresSurrogates(code)) {
            folded += QChar(QChar::highSurrogate(code));
            folded += QChar(QChar::lowSurrogate(code));
        } else {
            folded += QChar(char16_t(code));
        }
    }
    return folded;
}

}  // namespace

class TXMP::TDesignIndex {
public:
    explicit TDesignIndex(TMacroParams* Top) : FTop(Top)
    {
        for (int i = 0; i < Top->Count(); ++i) {
            TMacroParam* param = Top->Items(i);
            if (!param->Id.isEmpty()) FTopById.try_emplace(FoldedText(param->Id), param);
            Index(param, {i});
        }
    }

    // FindInPlace(Top, Command, Given, true): the first param of the command, in the scan's order, that
    // stands where Given stands.
    TMacroParam* First(const QString& Command, const TMacroParam& Given) const
    {
        if (Command.isEmpty()) return nullptr;
        const auto it = FFirstInPlace.find(PlaceOf(Given) + FoldedText(Command));
        return it == FFirstInPlace.end() ? nullptr : it->second.Param;
    }

    // FindInPlace(Group->SubParams(), Command, Given, true), for a param of the top list.
    TMacroParam* FirstBelow(TMacroParam* Group, const QString& Command, const TMacroParam& Given)
    {
        if (Command.isEmpty()) return nullptr;
        // A top-level property is one of the group's own.
        if (IsTopProperty(Given)) return ItemOf(Group->SubParams(), Command);
        const auto it = FByCommand.find(FoldedText(Command));
        const auto key = FKeys.find(Group);
        if (it == FByCommand.end() || key == FKeys.end()) return nullptr;
        TKey below = key->second;
        below.push_back(0);
        const std::vector<TEntry>& entries = it->second;
        for (auto found = std::lower_bound(entries.begin(), entries.end(), below,
                                           [](const TEntry& E, const TKey& K) { return E.Key < K; });
             found != entries.end() && found->Key.size() > below.size() &&
             std::equal(below.begin(), below.end(), found->Key.begin());
             ++found)
            if (SamePlace(*found->Param, Given)) return found->Param;
        return nullptr;
    }

    // Top->FindID(Id, false).
    TMacroParam* TopWithId(const QString& Id) const
    {
        if (Id.isEmpty()) return nullptr;
        const auto it = FTopById.find(FoldedText(Id));
        return it == FTopById.end() ? nullptr : it->second;
    }

    // The first of List's own params with the command Command, case ignored; List is the top list or the
    // sub-params of a param of the design.
    TMacroParam* ItemOf(TMacroParams* List, const QString& Command)
    {
        auto it = FLists.find(List);
        if (it == FLists.end()) {
            it = FLists.try_emplace(List).first;
            for (int i = 0; i < List->Count(); ++i) it->second.try_emplace(FoldedText(List->Items(i)->ParamCommand), List->Items(i));
        }
        const auto found = it->second.find(FoldedText(Command));
        return found == it->second.end() ? nullptr : found->second;
    }

    // XMPModel->FindCommand(Command, true), the model locked for reading by the caller.
    TMacroParam* ModelCommand(const QString& Command)
    {
        if (!XMPModel || Command.isEmpty()) return nullptr;
        if (!FModelIndexed) {
            FModelIndexed = true;
            IndexModel(XMPModel->Params());
        }
        const auto it = FModel.find(FoldedText(Command));
        return it == FModel.end() ? nullptr : it->second;
    }

    // Param was put at the end of a list of the design: it and the params below it join the index. A param
    // no scan reaches (an array's element, a qualifier) stays out.
    void Added(TMacroParam* Param)
    {
        auto* list = dynamic_cast<TMacroParams*>(Param->Collection());
        if (!list) return;
        TKey key;
        if (list != FTop) {
            TMacroParam* owner = list->Parent();
            const auto held = owner ? FKeys.find(owner) : FKeys.end();
            if (held == FKeys.end()) return;
            const int kind = list == owner->SubParamsIfAny() ? 0 : list == owner->CustomParamsIfAny() ? 1 : -1;
            if (kind < 0) return;
            key = held->second;
            key.push_back(kind);
        }
        const int last = list->Count() - 1;
        key.push_back(last >= 0 && list->Items(last) == Param ? last : list->IndexOf(Param));
        if (list == FTop && !Param->Id.isEmpty()) FTopById.try_emplace(FoldedText(Param->Id), Param);
        if (const auto own = FLists.find(list); own != FLists.end()) own->second.try_emplace(FoldedText(Param->ParamCommand), Param);
        Index(Param, std::move(key));
    }

private:
    using TKey = std::vector<int>;
    struct TEntry {
        TKey Key;
        TMacroParam* Param = nullptr;
    };

    // Where a param stands, for FFirstInPlace: at the top (a top-level property or a group), or in a
    // structure of that name.
    static QString PlaceOf(const TMacroParam& Param)
    {
        if (IsTopProperty(Param)) return QStringLiteral("\x01");
        return QLatin1Char('\x02') + FoldedText(Param.ParentParam()->ParamCommand) + QLatin1Char('\x1f');
    }

    void Index(TMacroParam* Param, TKey Key)
    {
        if (!Param->ParamCommand.isEmpty()) {
            TEntry& first = FFirstInPlace[PlaceOf(*Param) + FoldedText(Param->ParamCommand)];
            if (!first.Param || Key < first.Key) first = {Key, Param};
            std::vector<TEntry>& entries = FByCommand[FoldedText(Param->ParamCommand)];
            if (entries.empty() || entries.back().Key < Key) {
                entries.push_back({Key, Param});
            } else {
                const auto at = std::lower_bound(entries.begin(), entries.end(), Key,
                                                 [](const TEntry& E, const TKey& K) { return E.Key < K; });
                entries.insert(at, {Key, Param});
            }
        }
        for (const int kind : {0, 1}) {
            const TMacroParams* list = kind == 0 ? Param->SubParamsIfAny() : Param->CustomParamsIfAny();
            for (int i = 0; list && i < list->Count(); ++i) {
                TKey below = Key;
                below.push_back(kind);
                below.push_back(i);
                Index(list->Items(i), std::move(below));
            }
        }
        FKeys.insert_or_assign(Param, std::move(Key));
    }

    void IndexModel(const TMacroParams* List)
    {
        for (int i = 0; i < List->Count(); ++i) {
            TMacroParam* param = List->Items(i);
            if (!param->ParamCommand.isEmpty()) FModel.try_emplace(FoldedText(param->ParamCommand), param);
            if (const TMacroParams* sub = param->SubParamsIfAny()) IndexModel(sub);
            if (const TMacroParams* custom = param->CustomParamsIfAny()) IndexModel(custom);
        }
    }

    TMacroParams* FTop;
    std::unordered_map<QString, std::vector<TEntry>> FByCommand;  // folded command to its params in scan order
    std::unordered_map<QString, TEntry> FFirstInPlace;            // place and folded command to the first in scan order
    std::unordered_map<const TMacroParam*, TKey> FKeys;
    std::unordered_map<QString, TMacroParam*> FTopById;
    std::unordered_map<const TMacroParams*, std::unordered_map<QString, TMacroParam*>> FLists;
    std::unordered_map<QString, TMacroParam*> FModel;
    bool FModelIndexed = false;
};

// ---- Merging ---------------------------------------------------------------------------------------------

TMacroParam* TXMP::AddPropertyToDesign(const QString& Name)
{
    const TXMPModelReadLock lock;
    TMacroParam* definition = XMPModel ? XMPModel->FindCommand(Name, true) : nullptr;
    return definition ? AddParamToDesign(definition, true) : nullptr;
}

TMacroParam* TXMP::AddParamToDesign(TMacroParam* Param, bool Force) { return AddParamToDesign(Param, Force, nullptr); }

TMacroParam* TXMP::AddParamToDesign(TMacroParam* Param, bool Force, TDesignIndex* Index)
{
    if (!Param) return nullptr;
    const TXMPModelReadLock lock;
    TMacroParams* top = FXMPDesign->Params();
    // The design's counterpart: the param of that command where Param stands (a top-level property is not
    // a structure's field of its name, nor that field the property).
    if (TMacroParam* group = Index ? Index->TopWithId(Param->Id) : top->FindID(Param->Id, false)) {
        TMacroParams* members = group->SubParams();
        if (TMacroParam* found = Index ? Index->FirstBelow(group, Param->ParamCommand, *Param)
                                       : FindInPlace(members, Param->ParamCommand, *Param, true))
            return found;
    }
    if (TMacroParam* found =
            Index ? Index->First(Param->ParamCommand, *Param) : FindInPlace(top, Param->ParamCommand, *Param, true))
        return found;

    // The chain: the param's copy, then copies of its ancestors up to the top.
    TMacroParams chain;
    TMacroParam* copy = chain.Add();
    const auto inModel = [Index](const QString& Command) {
        return Index ? Index->ModelCommand(Command) : XMPModel->FindCommand(Command, true);
    };
    TMacroParam* definition = Force || !UseXMPModel || !XMPModel ? nullptr : inModel(Param->ParamCommand);
    // A list given for a property the model holds as one value keeps its form and its items.
    if (definition && IsArrayType(Param->ParamType) && !IsArrayType(definition->ParamType)) definition = nullptr;
    if (definition) {
        copy->CleanAssignParam(definition);
        copy->AssignContent(Param);
    } else {
        copy->CleanAssignParam(Param);
    }
    for (TMacroParam* ancestor = Param->ParentParam(); ancestor; ancestor = ancestor->ParentParam())
        chain.Add()->CleanAssignParam(ancestor);

    // From the outermost ancestor inwards: reuse what the design has, move in what it lacks.
    TMacroParams* list = top;
    TMacroParam* current = nullptr;
    for (int i = chain.Count() - 1; i >= 0; --i) {
        TMacroParam* link = chain.Items(i);
        current = nullptr;
        if (Index) {
            current = Index->ItemOf(list, link->ParamCommand);
        } else {
            for (int j = 0; j < list->Count() && !current; ++j)
                if (list->Items(j)->ParamCommand.compare(link->ParamCommand, Qt::CaseInsensitive) == 0) current = list->Items(j);
        }
        if (!current) {
            link->SetCollection(list);
            current = link;
            if (Index) Index->Added(link);
        }
        list = current->SubParams();
    }
    // A structure added to a tree read from a file brings every field of its type: the ones left as the
    // type gives them are shown, not written, until someone fills them.
    if (FRemembered && current && current->ParamType == ptStructure && XMPModel)
        if (const TMacroParam* type = inModel(current->ParamCommand); type && type->ParamType == ptStructure)
            for (TMacroParam* field : FieldsAsTheTypeGivesThem(*current, *type)) MarkUnsetField(field);
    return current;
}

void TXMP::ImportParams(TMacroParams* Params, bool Force, bool SkipEmpty, bool Rebuild)
{
    if (!Params) return;
    const TXMPModelReadLock lock;
    TDesignIndex index(FXMPDesign->Params());
    ImportParams(Params, Force, SkipEmpty, index);
    if (Rebuild) BuildDocument();
}

void TXMP::ImportParams(TMacroParams* Params, bool Force, bool SkipEmpty, TDesignIndex& Index)
{
    const auto added = [&Index](TMacroParam* Member) { Index.Added(Member); };
    for (int i = 0; i < Params->Count(); ++i) {
        TMacroParam* param = Params->Items(i);
        if (SkipEmpty && param->IsEmpty()) continue;
        TMacroParam* existing = Index.First(param->ParamCommand, *param);
        if (!existing)
            AddParamToDesign(param, Force, &Index);
        else if (existing->ParamType != ptGroup)
            existing->AssignContent(param, added);
        ImportParams(param->SubParams(), Force, SkipEmpty, Index);
    }
}

bool TXMP::ImportFromXMP(TXMP* AXMP, bool SkipEmpty)
{
    if (!AXMP) return false;
    for (auto it = AXMP->FReadNamespaces.cbegin(); it != AXMP->FReadNamespaces.cend(); ++it)
        if (!FReadNamespaces.contains(it.key())) FReadNamespaces.insert(it.key(), it.value());
    ImportParams(AXMP->XMPDesign()->Params(), AXMP->UseXMPModel, SkipEmpty, false);
    return false;
}

bool TXMP::ImportFromStrings(const QStringList& Lines, bool SkipEmpty)
{
    TXMP source(true);
    source.SetUseXMPModel(false);
    source.LoadXMLStrings(Lines);
    return ImportFromXMP(&source, SkipEmpty);
}

QString XMPElementLanguage(const TMacroParam& Element)
{
    if (const TMacroParams* qualifiers = Element.QualifiersIfAny())
        for (int i = 0; i < qualifiers->Count(); ++i)
            if (qualifiers->Items(i)->ParamCommand.compare(QLatin1String("xml:lang"), Qt::CaseInsensitive) == 0)
                return qualifiers->Items(i)->ParamContent.ToString();
    return QString();
}

namespace {

// The elements of From merged into the array Into: a language alternative's elements replace those of
// their language, other arrays gain the elements whose text they lack.
void MergeElements(TMacroParam& Into, const TMacroParam& From)
{
    TMacroParams* held = Into.ArrayContent();
    const TMacroParams* given = From.ArrayContentIfAny();
    for (int i = 0; given && i < given->Count(); ++i) {
        TMacroParam* element = given->Items(i);
        const QString text = element->StrContent();
        if (text.isEmpty()) continue;
        TMacroParam* same = nullptr;
        const QString language = XMPElementLanguage(*element);
        for (int j = 0; j < held->Count() && !same; ++j) {
            TMacroParam* candidate = held->Items(j);
            if (Into.ParamType == ptAlternative ? XMPElementLanguage(*candidate).compare(language, Qt::CaseInsensitive) == 0
                                                : candidate->StrContent() == text)
                same = candidate;
        }
        if (!same)
            held->Add()->CleanAssignParam(element);
        else if (Into.ParamType == ptAlternative)
            same->ParamContent = element->ParamContent;
    }
}

}  // namespace

void TXMP::MergeFilledFrom(TXMP* Source)
{
    if (!Source) return;
    const TXMPModelReadLock lock;
    for (auto it = Source->FReadNamespaces.cbegin(); it != Source->FReadNamespaces.cend(); ++it)
        if (!FReadNamespaces.contains(it.key())) FReadNamespaces.insert(it.key(), it.value());
    std::vector<TMacroParam*> given;
    const TMacroParams* top = Source->XMPDesign()->Params();
    for (int i = 0; i < top->Count(); ++i) {
        TMacroParam* item = top->Items(i);
        if (item->ParamType != ptGroup) {
            given.push_back(item);
        } else if (const TMacroParams* members = item->SubParamsIfAny()) {
            for (int j = 0; j < members->Count(); ++j) given.push_back(members->Items(j));
        }
    }
    TDesignIndex index(FXMPDesign->Params());
    for (TMacroParam* param : given) {
        if (!HoldsValue(*param)) continue;
        TMacroParam* existing = index.First(param->ParamCommand, *param);
        if (!existing) {
            AddParamToDesign(param, Source->UseXMPModel, &index);
        } else if (IsArrayType(existing->ParamType) && IsArrayType(param->ParamType) &&
                   existing->ParamType != ptGroup && HoldsValue(*existing)) {
            MergeElements(*existing, *param);
        } else if (IsArrayType(existing->ParamType) && existing->ParamType != ptGroup && param->ParamType != ptStructure &&
                   !IsArrayType(param->ParamType)) {
            // One value given for a list: a language alternative's default text, another list's new item.
            const QString text = param->StrContent();
            TMacroParams* held = existing->ArrayContent();
            if (text.isEmpty()) continue;
            if (existing->ParamType == ptAlternative) {
                TMacroParam* element = nullptr;
                for (int i = 0; i < held->Count() && !element; ++i)
                    if (XMPElementLanguage(*held->Items(i)).compare(QLatin1String("x-default"), Qt::CaseInsensitive) == 0)
                        element = held->Items(i);
                if (!element && held->Count() > 0) element = held->Items(0);
                if (element)
                    element->ParamContent = param->ParamContent;
                else
                    existing->AddArrayElement(param->ParamContent);
            } else {
                bool listed = false;
                for (int i = 0; i < held->Count() && !listed; ++i) listed = held->Items(i)->StrContent() == text;
                if (!listed) existing->AddArrayElement(param->ParamContent);
            }
        } else if (IsArrayType(param->ParamType) && !IsArrayType(existing->ParamType) && existing->ParamType != ptGroup &&
                   existing->ParamType != ptStructure) {
            // A list given for a property held as one value: the list's form, the held value its first item.
            const Variant held = existing->ParamContent;
            const bool had = !held.IsEmptyOrNull() && !(held.IsStr() && held.RawString().isEmpty());
            existing->ParamType = param->ParamType;
            existing->ParamContent = Variant();
            if (had) existing->AddArrayElement(held);
            MergeElements(*existing, *param);
        } else if (existing->ParamType != ptGroup) {
            existing->AssignContent(param, [&index](TMacroParam* Member) { index.Added(Member); });
        }
    }
}

void TXMP::MergeFilledFromStrings(const QStringList& Lines)
{
    TXMP source(false);
    source.Silent = true;
    source.LoadXMLStrings(Lines);
    MergeFilledFrom(&source);
}

bool TXMP::ImportFromFile(const QString& FileName, bool SkipEmpty)
{
    TXMP source(true);
    source.SetUseXMPModel(false);
    source.LoadXMLFile(FileName);
    return ImportFromXMP(&source, SkipEmpty);
}

// ---- Property access -------------------------------------------------------------------------------------

TMacroParam* TXMP::FindProperty(TMacroParamModel* Model, const QString& NameSpace, const QString& Name)
{
    const qsizetype colon = Name.indexOf(QLatin1Char(':'));
    if (colon < 0) throw EXMPError(QStringLiteral("The specified tag does not contain the mandatory \":\" separator"));
    if (!Model) return nullptr;
    TMacroParams* top = Model->Params();
    for (int i = 0; i < top->Count(); ++i) {
        TMacroParam* group = top->Items(i);
        if (!group->ParamContent.IsStr() || group->ParamContent.RawString() != NameSpace) continue;
        QString name = Name;
        name.replace(Name.left(colon) + QLatin1Char(':'), group->Id + QLatin1Char(':'));
        // The namespace's own property of that name before a structure's field of it; a name held only as a
        // field finds the field.
        TMacroParams* members = group->SubParams();
        for (int j = 0; j < members->Count(); ++j)
            if (SameCommand(members->Items(j)->ParamCommand, name)) return members->Items(j);
        return members->FindCommand(name, true);
    }
    return nullptr;
}

TMacroParam* TXMP::FindModelProperty(const QString& NameSpace, const QString& Name)
{
    const TXMPModelReadLock lock;
    return FindProperty(XMPModel, NameSpace, Name);
}

TMacroParam* TXMP::FindDesignProperty(const QString& NameSpace, const QString& Name)
{
    return FindProperty(FXMPDesign, NameSpace, Name);
}

Variant TXMP::QuickGetProperty(const QString& NameSpace, const QString& Name)
{
    TMacroParam* param = FindDesignProperty(NameSpace, Name);
    if (!param) return Variant();
    if (IsArrayType(param->ParamType))
        return param->ArrayContent()->Count() > 0 ? param->ArrayContent()->Items(0)->ParamContent : Variant();
    return param->ParamContent;
}

TMacroParam* TXMP::QuickSetProperty(const QString& NameSpace, const QString& Name, const Variant& Value)
{
    const TXMPModelReadLock lock;
    TMacroParam* definition = NameSpace.trimmed().isEmpty() ? (XMPModel ? XMPModel->FindCommand(Name, true) : nullptr)
                                                            : FindModelProperty(NameSpace, Name);
    if (!definition) return nullptr;
    TMacroParam* param = AddParamToDesign(definition, true);
    if (!param) return nullptr;
    if (!IsArrayType(param->ParamType))
        param->ParamContent = Value;
    else if (param->ArrayContent()->Count() == 0)
        param->AddArrayElement(Value);
    else
        param->ArrayContent()->Items(0)->ParamContent = Value;
    return param;
}

// ---- History and Reset -----------------------------------------------------------------------------------

namespace {

bool IsEmptyContent(const Variant& V) { return V.IsEmptyOrNull() || (V.IsStr() && V.RawString().isEmpty()); }

}  // namespace

void TXMP::UpdateHistory()
{
    const TXMPModelReadLock lock;
    QString action = QStringLiteral("edited");
    TMacroParam* tool = FXMPDesign->FindCommand(QStringLiteral("xap:CreatorTool"), true);
    if (!tool) {
        tool = AddPropertyToDesign(QStringLiteral("xap:CreatorTool"));
        if (!tool) return;
        action = QStringLiteral("created");
    }
    const QString agent = QStringLiteral("%1 (%2)").arg(ProgramTitle(), ProgramVersionText());
    if (IsEmptyContent(tool->ParamContent)) tool->ParamContent = agent;
    if (!AddHistory) return;
    TMacroParam* history = FXMPDesign->FindCommand(QStringLiteral("xapMM:History"), true);
    if (!history) history = AddPropertyToDesign(QStringLiteral("xapMM:History"));
    if (!history || !IsArrayType(history->ParamType)) return;
    TMacroParam* instance = FXMPDesign->FindCommand(QStringLiteral("xapMM:InstanceID"), true);
    TMacroParam* event = history->AddArrayElement(history->ParamContent);
    if (!event) return;
    TMacroParams* fields = event->CustomParams();
    if (TMacroParam* f = fields->FindCommand(QStringLiteral("stEvt:action"), false)) f->ParamContent = action;
    if (TMacroParam* f = fields->FindCommand(QStringLiteral("stEvt:instanceID"), false); f && instance)
        f->ParamContent = instance->ParamContent;
    if (TMacroParam* f = fields->FindCommand(QStringLiteral("stEvt:softwareAgent"), false)) f->ParamContent = agent;
    if (TMacroParam* f = fields->FindCommand(QStringLiteral("stEvt:when"), false))
        f->ParamContent = Variant::FromDate(XMPSchemaNow());
}

namespace {

void ResetParams(TMacroParams* Params)
{
    for (int i = 0; i < Params->Count(); ++i) {
        TMacroParam* param = Params->Items(i);
        if (param->ParamType == ptVariable) {
            TMacroParam* definition = XMPModel ? XMPModel->FindIdCommand(param->Id, param->ParamCommand, true) : nullptr;
            if (!definition && XMPModel) definition = XMPModel->FindCommand(param->ParamCommand, true);
            param->ParamContent = definition ? definition->ParamContent : Variant();
        } else if (param->ParamType == ptStructure) {
            ResetParams(param->CustomParams());
        } else if (IsArrayType(param->ParamType)) {
            param->ArrayContent()->Clear();
        }
        ResetParams(param->SubParams());
    }
}

}  // namespace

void TXMP::Reset()
{
    const TXMPModelReadLock lock;
    ResetParams(FXMPDesign->Params());
}

}  // namespace brs
