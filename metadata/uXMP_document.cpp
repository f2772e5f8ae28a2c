// The XML form of an XMP packet: the bounded node tree the stream reader fills, ReadDocument (the RDF forms
// of XMP into the tree: descriptions merged by namespace URI, simple values, attribute-form properties,
// structures, Seq/Bag/Alt arrays, qualifiers as attributes or in the rdf:value form), BuildDocument (the
// tree as XML under "x:xmpmeta", every prefix declared) and the value texts.
//
// The XML form: Qt's stream reader into a bounded node tree (no DOCTYPE, depth and node caps, a start tag with
// more attributes than its cap refused by a linear scan first; the blanks padding a packet before its closing
// instruction are not handed to it; a read stopped at a cap is Incomplete and never written back), ReadDocument
// (descriptions merged by namespace URI, attribute-form properties, structures, arrays, qualifiers as attributes
// or rdf:value), BuildDocument (root "x:xmpmeta", every prefix declared, empty arrays left out), TextToValue,
// ValueToText.
#include "uXMP.h"
#include "ukvTif.h"

#include "foundation/base/Win1252.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QThread>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <string_view>
#include <memory>
#include <vector>

namespace brs {

using namespace macros;

// ---- The node tree -------------------------------------------------------------------------------------

namespace {

// Nodes the reader makes at most: twice the params a read may make, so that every param can have its item
// and container.
constexpr int MaxXMPNodes = 2 * MaxXMPReadParams;

struct TXMPAttr {
    QString Uri, Prefix, Local, Value;
};

struct TXMPNode {
    QString Uri, Prefix, Local;
    std::vector<TXMPAttr> Attrs;
    std::vector<std::pair<QString, QString>> Declarations;  // prefix, URI declared on this element
    QString Text;            // the element's own character data
    bool TextFirst = false;  // non-blank text comes before the first child element
    std::vector<TXMPNode> Children;

    QString QName() const { return Prefix.isEmpty() ? Local : Prefix + QLatin1Char(':') + Local; }
    bool Is(const char* Namespace, const char* Name) const
    {
        return Local == QLatin1String(Name) && Uri == QLatin1String(Namespace);
    }
    bool IsRdf(const char* Name) const { return Is(RdfNamespaceURI, Name); }
    bool IsContainer() const { return IsRdf("Seq") || IsRdf("Bag") || IsRdf("Alt"); }
    const TXMPNode* FirstChild() const { return Children.empty() || TextFirst ? nullptr : &Children.front(); }
    const TXMPAttr* Attr(const char* Namespace, const char* Name) const
    {
        for (const TXMPAttr& a : Attrs)
            if (a.Local == QLatin1String(Name) && a.Uri == QLatin1String(Namespace)) return &a;
        return nullptr;
    }
    bool ParseTypeResource() const
    {
        const TXMPAttr* a = Attr(RdfNamespaceURI, "parseType");
        return a && a->Value.compare(QLatin1String("Resource"), Qt::CaseInsensitive) == 0;
    }
};

bool IsSyntaxNamespace(const QString& Uri)
{
    return Uri == QLatin1String(RdfNamespaceURI) || Uri == QLatin1String(XmlNamespaceURI) ||
           Uri == QLatin1String(XMPMetaNamespaceURI) || Uri.isEmpty();
}

// Attributes that carry data (not RDF syntax, not xml:*, not unqualified).
bool IsDataAttr(const TXMPAttr& a) { return !IsSyntaxNamespace(a.Uri); }

bool HasDataAttrs(const TXMPNode& node)
{
    for (const TXMPAttr& a : node.Attrs)
        if (IsDataAttr(a)) return true;
    return false;
}

TMacroParamType ContainerKind(const TXMPNode& node)
{
    if (node.IsRdf("Seq")) return ptSequence;
    if (node.IsRdf("Bag")) return ptBag;
    return ptAlternative;
}

}  // namespace

struct TXMP::TParsed {
    TXMPNode Root;
    bool HasRoot = false;
};

namespace {

class TNodeReader {
public:
    // More gives the reader the next piece of the text; false when there is none.
    TNodeReader(QXmlStreamReader& Reader, std::function<bool()> More) : FReader(Reader), FMore(std::move(More)) {}

    // False with Error for text the parser refuses. A read stopped at a cap keeps the nodes made so far and
    // says so in Stopped.
    bool Read(TXMP::TParsed& Out, QString& Error, QString& Stopped)
    {
        std::vector<TXMPNode*> stack;
        int nodes = 0;
        FMore();
        for (;;) {
            if (FReader.atEnd()) {
                if (FReader.error() == QXmlStreamReader::PrematureEndOfDocumentError && FMore()) continue;
                break;
            }
            switch (FReader.readNext()) {
            case QXmlStreamReader::DTD:
                Error = QStringLiteral("A document type declaration is not allowed in XMP");
                return false;
            case QXmlStreamReader::StartElement: {
                if (stack.size() >= size_t(MaxXMPNestingDepth) || ++nodes > MaxXMPNodes) {
                    Stopped = QStringLiteral("XMP reading stopped at %1 levels and %2 elements")
                                  .arg(stack.size())
                                  .arg(nodes);
                    return true;
                }
                TXMPNode* node;
                if (stack.empty()) {
                    if (Out.HasRoot) {
                        Error = QStringLiteral("More than one document element");
                        return false;
                    }
                    Out.HasRoot = true;
                    node = &Out.Root;
                } else {
                    node = &stack.back()->Children.emplace_back();
                }
                node->Uri = FReader.namespaceUri().toString();
                node->Prefix = FReader.prefix().toString();
                node->Local = FReader.name().toString();
                for (const QXmlStreamAttribute& a : FReader.attributes())
                    node->Attrs.push_back(TXMPAttr{a.namespaceUri().toString(), a.prefix().toString(),
                                                   a.name().toString(), a.value().toString()});
                for (const QXmlStreamNamespaceDeclaration& d : FReader.namespaceDeclarations())
                    node->Declarations.emplace_back(d.prefix().toString(), d.namespaceUri().toString());
                stack.push_back(node);
                break;
            }
            case QXmlStreamReader::EndElement:
                if (!stack.empty()) stack.pop_back();
                break;
            case QXmlStreamReader::Characters:
                if (!stack.empty()) {
                    TXMPNode* node = stack.back();
                    node->Text += FReader.text();
                    if (node->Children.empty() && !FReader.isWhitespace()) node->TextFirst = true;
                }
                break;
            default: break;
            }
        }
        if (FReader.hasError()) {
            Error = FReader.errorString();
            return false;
        }
        return true;
    }

private:
    QXmlStreamReader& FReader;
    std::function<bool()> FMore;
};

// The percent escape of older documents undone: %XX as bytes, read as UTF-8 when valid, else Windows-1252.
QString PercentDecoded(const QString& Text)
{
    if (!Text.contains(QLatin1Char('%'))) return Text;
    const QByteArray bytes = QByteArray::fromPercentEncoding(Text.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString utf8 = decoder(bytes);
    return decoder.hasError() ? Win1252ToString(bytes) : utf8;
}

// Whether Name can be an XML name without a colon.
bool IsNCName(const QString& Name)
{
    if (Name.isEmpty()) return false;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const QChar c = Name[i];
        const bool start = c.isLetter() || c == QLatin1Char('_');
        if (i == 0 ? !start : !(start || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.') || c.isMark()))
            return false;
        if (c.isSurrogate()) return false;
    }
    return true;
}

// The text without characters XML 1.0 cannot carry.
QString XmlSafe(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < Text.size() && QChar::isLowSurrogate(Text[i + 1].unicode())) {
            out += Text[i];
            out += Text[++i];
            continue;
        }
        if (QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF) continue;
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') continue;
        out += QChar(c);
    }
    return out;
}


// The most attributes (namespace declarations among them) one start tag may have. The stream reader checks
// an element's attributes for uniqueness pair by pair, so the work of a tag grows with the square of their
// number: a side file of a few megabytes holding one tag with hundreds of thousands of them would take
// minutes. Real packets put at most a few hundred properties on one rdf:Description.
constexpr int MaxXMPTagAttributes = 4'000;

// The end of the markup starting at Pos (a "<"): past "-->", "]]>", "?>" or, for a tag, the ">" outside
// quoted values; Attributes counts the "=" of a tag outside quotes. Len when the markup is not closed.
template <typename Char>
qsizetype MarkupEnd(const Char* Data, qsizetype Len, qsizetype Pos, int& Attributes)
{
    const auto startsWith = [&](qsizetype At, const char* Text) {
        for (qsizetype i = 0; Text[i]; ++i)
            if (At + i >= Len || Data[At + i] != Char(Text[i])) return false;
        return true;
    };
    const auto past = [&](qsizetype From, const char* Text) {
        for (qsizetype i = From; i < Len; ++i)
            if (startsWith(i, Text)) return i + qsizetype(std::strlen(Text));
        return Len;
    };
    if (startsWith(Pos, "<!--")) return past(Pos + 4, "-->");
    if (startsWith(Pos, "<![CDATA[")) return past(Pos + 9, "]]>");
    if (startsWith(Pos, "<?")) return past(Pos + 2, "?>");
    Char quote = 0;
    for (qsizetype i = Pos + 1; i < Len; ++i) {
        const Char c = Data[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == Char('"') || c == Char('\'')) {
            quote = c;
        } else if (c == Char('=')) {
            ++Attributes;
        } else if (c == Char('>')) {
            return i + 1;
        }
    }
    return Len;
}

// False with Error when a start tag holds more than MaxXMPTagAttributes attributes: one linear scan over the
// text before the stream reader sees any of it.
template <typename Char>
bool AttributesBounded(const Char* Data, qsizetype Len, QString& Error)
{
    for (qsizetype i = 0; i < Len;) {
        if (Data[i] != Char('<')) {
            ++i;
            continue;
        }
        int attributes = 0;
        i = MarkupEnd(Data, Len, i, attributes);
        if (attributes > MaxXMPTagAttributes) {
            Error = QStringLiteral("An XML element has more than %1 attributes").arg(MaxXMPTagAttributes);
            return false;
        }
    }
    return true;
}

template <typename Char>
bool IsXmlBlank(Char c) { return c == Char(' ') || c == Char('\n') || c == Char('\r') || c == Char('\t'); }

// The end of the text the parser needs of a packet: the blanks that pad it before its closing
// "<?xpacket ...?>" (kilobytes of them, left for editors that write in place) lie after the root element,
// where they mean nothing, and the parser would read them one character at a time. Padding is where they
// begin (one blank kept), Trailer where the instruction does; both Len for any other text, for a packet
// whose padding is short, or where anything but one instruction follows the blanks.
template <typename Char>
std::pair<qsizetype, qsizetype> PacketPadding(const Char* Data, qsizetype Len)
{
    constexpr qsizetype MinPadding = 64;
    const std::pair<qsizetype, qsizetype> none{Len, Len};
    const std::basic_string_view<Char> text(Data, size_t(Len));
    qsizetype end = Len;
    while (end > 0 && IsXmlBlank(Data[end - 1])) --end;
    if (end < 2 || Data[end - 1] != Char('>') || Data[end - 2] != Char('?')) return none;
    constexpr Char instruction[] = {'<', '?', 'x', 'p', 'a', 'c', 'k', 'e', 't'};
    const size_t trailer = text.rfind(std::basic_string_view<Char>(instruction, std::size(instruction)), size_t(end - 1));
    constexpr Char close[] = {'?', '>'};
    if (trailer == text.npos ||
        text.substr(trailer, size_t(end) - trailer - 2).find(std::basic_string_view<Char>(close, 2)) != text.npos)
        return none;
    qsizetype padding = qsizetype(trailer);
    while (padding > 0 && IsXmlBlank(Data[padding - 1])) --padding;
    if (qsizetype(trailer) - padding < MinPadding) return none;
    return {padding + 1, qsizetype(trailer)};
}

// Hands a text to the stream reader a piece at a time, so that the reader holds one piece decoded instead of
// a copy of the whole text; the padding of a packet is left out.
template <typename Char>
class TPieceFeeder {
public:
    // Put gives the reader Count code units at Data.
    using TPut = std::function<void(QXmlStreamReader&, const Char* Data, qsizetype Count)>;

    TPieceFeeder(QXmlStreamReader& Reader, const Char* Data, qsizetype Len, TPut Put)
        : FReader(Reader), FData(Data), FPut(std::move(Put))
    {
        const auto [padding, trailer] = PacketPadding(Data, Len);
        FRuns = {{{0, padding}, {trailer, Len}}};
    }

    // The next piece into the reader; false when the whole text was given.
    bool More()
    {
        for (auto& [at, end] : FRuns) {
            if (at == end) continue;
            qsizetype next = std::min(end, at + PieceSize);
            while (next < end && next > at + 1 && SplitsCharacter(next)) --next;
            FPut(FReader, FData + at, next - at);
            at = next;
            return true;
        }
        return false;
    }

private:
    static constexpr qsizetype PieceSize = 64 * 1024;

    // Whether a piece ending before At would cut a character's code units apart.
    bool SplitsCharacter(qsizetype At) const
    {
        if constexpr (sizeof(Char) == 1) return (uchar(FData[At]) & 0xC0) == 0x80;
        else return QChar::isLowSurrogate(char16_t(FData[At]));
    }

    QXmlStreamReader& FReader;
    const Char* FData;
    TPut FPut;
    std::array<std::pair<qsizetype, qsizetype>, 2> FRuns;
};
}  // namespace

// ---- Reading ---------------------------------------------------------------------------------------------

class TXMPReader {
public:
    TXMPReader(TXMP& X, bool Decode) : FX(X), FDecode(Decode) {}

    // False when the read stopped at MaxXMPReadParams, the tree holding what was read before.
    bool ReadRdf(const TXMPNode& Rdf)
    {
        // The schema is taken under its lock: another thread may replace it (and free the one before).
        const TXMPModelReadLock lock;
        FModel = FX.UseXMPModel ? XMPModel : nullptr;
        for (const TXMPNode& description : Rdf.Children) {
            if (FStopped) break;
            if (!description.IsRdf("Description")) continue;
            ReadDescription(description);
        }
        return !FStopped;
    }

private:
    struct TGroup {
        TMacroParam* Param;
        TMacroParam* Definition;
    };

    TMacroParams* Top() const { return FX.XMPDesign()->Params(); }

    // Whether one more param may be made; false (and the read stopped) past MaxXMPReadParams.
    bool Counted()
    {
        if (++FCount <= MaxXMPReadParams) return true;
        FStopped = true;
        return false;
    }
    TMacroParam* NewParam(TMacroParams* List) { return Counted() ? List->Add() : nullptr; }
    TMacroParam* NewElement(TMacroParam* Array) { return Counted() ? Array->AddArrayElement(Variant::Null()) : nullptr; }

    TMacroParam* ModelGroup(const QString& Uri) const
    {
        if (!FModel) return nullptr;
        TMacroParams* top = FModel->Params();
        for (int i = 0; i < top->Count(); ++i)
            if (top->Items(i)->ParamContent.IsStr() && top->Items(i)->ParamContent.RawString() == Uri) return top->Items(i);
        return nullptr;
    }

    // The group of a namespace: the design's group of that URI (descriptions merge), else a new one from
    // the model's definition or the document. None for a blank prefix, a syntax namespace, or an unknown
    // namespace while the model rules and unknown ones are not kept.
    const TGroup* GroupFor(const QString& Uri, const QString& Prefix, const TXMPAttr* About)
    {
        if (IsSyntaxNamespace(Uri) || Prefix.trimmed().isEmpty()) return nullptr;
        for (const TGroup& g : FGroups)
            if (g.Param->ParamContent.ToString() == Uri) {
                if (About) g.Param->Description = About->Value;
                return &g;
            }
        TMacroParam* definition = ModelGroup(Uri);
        if (FModel && !definition && !FX.KeepUnknown) return nullptr;
        TMacroParam* group = NewParam(Top());
        if (!group) return nullptr;
        if (definition) {
            group->CleanAssignParam(definition);
        } else {
            group->ParamName = Uri;
            group->ParamCommand = Prefix;
            group->Id = Prefix;
            group->ParamType = ptGroup;
            group->DataType = macros::dtUnknown;
            group->EditType = etDefault;
            group->ParamContent = Uri;
        }
        group->SubParams()->Clear();
        if (About) group->Description = About->Value;
        FGroups.push_back(TGroup{group, definition});
        return &FGroups.back();
    }

    void ReadDescription(const TXMPNode& Description)
    {
        const TXMPAttr* about = Description.Attr(RdfNamespaceURI, "about");
        if (!about) about = Description.Attr("", "about");
        // Properties in attribute form.
        for (const TXMPAttr& a : Description.Attrs) {
            if (!IsDataAttr(a)) continue;
            const TGroup* group = GroupFor(a.Uri, a.Prefix, about);
            if (!group) continue;
            TMacroParam* param = NewProperty(*group, group->Param->SubParams(), nullptr, a.Uri, a.Prefix, a.Local,
                                             ptVariable);
            if (FStopped) return;
            if (!param) continue;  // left out; the description's other properties still count
            param->ParamContent = FX.TextToValue(param, a.Value);
        }
        for (const TXMPNode& child : Description.Children) {
            if (FStopped) return;
            if (IsSyntaxNamespace(child.Uri)) continue;
            const TGroup* group = GroupFor(child.Uri, child.Prefix, about);
            if (!group) continue;
            ReadProperty(child, *group, group->Param->SubParams(), nullptr);
        }
    }

    // The prefix a name in Uri takes in the tree: the group's or structure's own, the design's or the model's
    // prefix for the URI, else the document's (learned for the writer). Empty when the document's prefix is
    // bound to another URI already.
    QString PrefixFor(const QString& Uri, const QString& DocPrefix, const TGroup& Group, TMacroParam* NsHolder)
    {
        if (Uri == Group.Param->ParamContent.ToString()) return Group.Param->Id;
        if (NsHolder && !NsHolder->Id.isEmpty() && NsHolder->ParamContent.IsStr() &&
            NsHolder->ParamContent.RawString() == Uri)
            return NsHolder->Id;
        if (Uri == QLatin1String(XmlNamespaceURI)) return QStringLiteral("xml");
        for (const TGroup& g : FGroups)
            if (g.Param->ParamContent.ToString() == Uri) return g.Param->Id;
        if (TMacroParam* definition = ModelGroup(Uri)) return definition->Id;
        if (Uri == QLatin1String(XMPIdqNamespaceURI)) return QStringLiteral("xmpidq");
        // A structure type of the model (stRef, stEvt ...): its fields' prefix.
        if (FModel)
            if (TMacroParam* holder = FModel->FindContent(Uri, true); holder && IsNCName(holder->Id)) return holder->Id;
        const QString bound = FX.FReadNamespaces.value(DocPrefix);
        if (!bound.isEmpty() && bound != Uri) return QString();
        if (!IsNCName(DocPrefix)) return QString();
        FX.FReadNamespaces.insert(DocPrefix, Uri);
        return DocPrefix;
    }

    // A new property param in List: a copy of the model's definition of the name when there is one, else
    // one of Kind.
    TMacroParam* NewProperty(const TGroup& Group, TMacroParams* List, TMacroParam* NsHolder, const QString& Uri,
                             const QString& DocPrefix, const QString& Local, TMacroParamType Kind)
    {
        // A name the writer could not put back (the XML reader lets a NUL through in a name): left out on
        // reading, so that what is shown and kept is what a save writes.
        if (!IsNCName(Local)) {
            qCInfo(lcMetadata) << "XMP property" << Local << "of" << Uri << "skipped: its name is no XML name";
            return nullptr;
        }
        const QString prefix = PrefixFor(Uri, DocPrefix, Group, NsHolder);
        if (prefix.isEmpty()) {
            qCInfo(lcMetadata) << "XMP property" << Local << "of" << Uri << "skipped: its prefix is taken";
            return nullptr;
        }
        const QString name = prefix + QLatin1Char(':') + Local;
        TMacroParam* definition = Group.Definition ? Group.Definition->SubParams()->FindCommand(name, true) : nullptr;
        TMacroParam* param = NewParam(List);
        if (!param) return nullptr;
        if (definition) {
            param->CleanAssignParam(definition);
            // A list the file holds for a property the model gives one value keeps its form and its items.
            if (IsArrayType(Kind) && !IsArrayType(param->ParamType) && param->ParamType != ptStructure) param->ParamType = Kind;
        } else {
            param->ParamName = DocPrefix.isEmpty() ? Local : DocPrefix + QLatin1Char(':') + Local;
            param->ParamCommand = name;
            param->EditType = etDefault;
            param->DataType = macros::dtString;
            param->Id = Group.Param->Id;
            param->ParamContent = Variant();
            param->ParamType = Kind;
        }
        param->SubParams()->Clear();
        param->ArrayContent()->Clear();
        return param;
    }

    static TMacroParamType GuessKind(const TXMPNode& Node)
    {
        const TXMPNode* first = Node.FirstChild();
        if (first && first->IsContainer()) return ContainerKind(*first);
        if (Node.ParseTypeResource() || (first && first->IsRdf("Description"))) return ptStructure;
        if (!first && !Node.TextFirst && HasDataAttrs(Node)) return ptStructure;
        return ptVariable;
    }

    void ReadProperty(const TXMPNode& Node, const TGroup& Group, TMacroParams* List, TMacroParam* NsHolder)
    {
        if (FStopped) return;
        TMacroParam* param = NewProperty(Group, List, NsHolder, Node.Uri, Node.Prefix, Node.Local, GuessKind(Node));
        if (param) ReadNode(param, Node, Group, nullptr);
    }

    // The node holding a structure's fields or an rdf:value: the node itself with parseType Resource, its
    // first child with parseType Resource or an rdf:Description first child, or the node when its data sits
    // in attributes; none otherwise.
    static const TXMPNode* FieldHolder(const TXMPNode& Node)
    {
        if (Node.ParseTypeResource()) return &Node;
        const TXMPNode* first = Node.FirstChild();
        if (first && (first->ParseTypeResource() || first->IsRdf("Description"))) return first;
        if (!first && !Node.TextFirst && HasDataAttrs(Node)) return &Node;
        return nullptr;
    }

    static const TXMPNode* RdfValue(const TXMPNode* Holder)
    {
        if (!Holder) return nullptr;
        for (const TXMPNode& c : Holder->Children)
            if (c.IsRdf("value")) return &c;
        return nullptr;
    }

    void SetQualifier(TMacroParam* Param, const TGroup& Group, const QString& Uri, const QString& DocPrefix,
                      const QString& Local, const QString& Value)
    {
        const QString prefix = PrefixFor(Uri, DocPrefix, Group, nullptr);
        if (prefix.isEmpty()) return;
        const QString name = prefix + QLatin1Char(':') + Local;
        TMacroParam* qualifier = Param->Qualifiers()->FindCommand(name, false);
        if (!qualifier) {
            if (!Counted()) return;
            qualifier = Param->AddQualifier(name, name, Variant(), ptVariable, macros::dtString, etDefault);
        }
        qualifier->ParamContent = FX.TextToValue(qualifier, FDecode ? PercentDecoded(Value) : Value);
    }

    // An element or property node into Param. ArrayOwner is the array of an element.
    void ReadNode(TMacroParam* Param, const TXMPNode& Node, const TGroup& Group, TMacroParam* ArrayOwner)
    {
        if (FStopped) return;
        const TXMPNode* holder = FieldHolder(Node);
        const TXMPNode* value = IsArrayType(Param->ParamType) ? nullptr : RdfValue(holder);
        // Qualifiers in attribute form (an element with text) and xml:lang.
        if (!holder || value)
            for (const TXMPAttr& a : Node.Attrs)
                if (IsDataAttr(a) || a.Uri == QLatin1String(XmlNamespaceURI))
                    SetQualifier(Param, Group, a.Uri, a.Prefix, a.Local, a.Value);
        if (value) {
            // The rdf:value form: the value and its qualifiers.
            if (Param->ParamType == ptStructure) Param->ParamType = ptVariable;
            Param->ParamContent = FX.TextToValue(Param, value->Text);
            for (const TXMPNode& c : holder->Children)
                if (!IsSyntaxNamespace(c.Uri)) SetQualifier(Param, Group, c.Uri, c.Prefix, c.Local, c.Text);
            for (const TXMPAttr& a : holder->Attrs)
                if (holder != &Node && (IsDataAttr(a) || a.Uri == QLatin1String(XmlNamespaceURI)))
                    SetQualifier(Param, Group, a.Uri, a.Prefix, a.Local, a.Value);
            return;
        }
        if (IsArrayType(Param->ParamType)) {
            const TXMPNode* container = Node.IsContainer() ? &Node : Node.FirstChild();
            if (container && container->IsContainer()) ReadArray(Param, *container, Group);
            return;
        }
        if (Param->ParamType == ptStructure || Node.ParseTypeResource()) {
            Param->ParamType = ptStructure;
            if (holder) ReadFields(Param, *holder, Group, ArrayOwner ? ArrayOwner : Param);
            return;
        }
        const TXMPAttr* resource = Node.Attr(RdfNamespaceURI, "resource");
        Param->ParamContent = FX.TextToValue(Param, resource && Node.Text.isEmpty() ? resource->Value : Node.Text);
    }

    void ReadArray(TMacroParam* Array, const TXMPNode& Container, const TGroup& Group)
    {
        for (const TXMPNode& item : Container.Children) {
            if (FStopped) return;
            if (!item.IsRdf("li")) continue;
            const TXMPNode* first = item.FirstChild();
            const TXMPNode* holder = FieldHolder(item);
            if (first && first->IsContainer()) {
                Array->ArrayElementParamType = ContainerKind(*first);
                for (const TXMPNode& nested : item.Children) {
                    TMacroParam* element = NewElement(Array);
                    if (!element) return;
                    element->ParamType = Array->ArrayElementParamType;
                    element->ArrayContent()->Clear();
                    ReadNode(element, nested, Group, Array);
                }
                continue;
            }
            if (holder && !RdfValue(holder)) Array->ArrayElementParamType = ptStructure;
            TMacroParam* element = NewElement(Array);
            if (!element) return;
            // Text in an array of arrays: a simple element.
            if (IsArrayType(element->ParamType) && (item.TextFirst || !first)) element->ParamType = ptVariable;
            ReadNode(element, item, Group, Array);
        }
    }

    // The fields of a structure from Holder (child elements and data attributes). NsHolder carries the
    // fields' namespace: the structure itself, or the array of a structure element.
    void ReadFields(TMacroParam* Structure, const TXMPNode& Holder, const TGroup& Group, TMacroParam* NsHolder)
    {
        auto adopt = [&](const QString& Uri, const QString& DocPrefix) {
            const bool empty = NsHolder->ParamContent.IsEmptyOrNull() ||
                               (NsHolder->ParamContent.IsStr() && NsHolder->ParamContent.RawString().isEmpty());
            if (empty && Uri != Group.Param->ParamContent.ToString() && IsNCName(DocPrefix)) {
                NsHolder->ParamContent = Uri;
                NsHolder->Id = DocPrefix;
                if (NsHolder != Structure) {
                    Structure->ParamContent = Uri;
                    Structure->Id = DocPrefix;
                }
            }
        };
        // The fields the structure's type gave it before reading: those the document lacks are shown, not
        // written (a structure read with one field is written back with that one).
        QSet<TMacroParam*> unread;
        if (const TMacroParams* given = Structure->CustomParamsIfAny())
            for (int i = 0; i < given->Count(); ++i) unread.insert(given->Items(i));
        auto field = [&](const QString& Uri, const QString& DocPrefix, const QString& Local,
                         TMacroParamType Kind) -> TMacroParam* {
            adopt(Uri, DocPrefix);
            const QString prefix = PrefixFor(Uri, DocPrefix, Group, NsHolder);
            if (prefix.isEmpty()) return nullptr;
            if (TMacroParam* own = Structure->CustomParams()->FindCommand(prefix + QLatin1Char(':') + Local, false)) {
                own->ArrayContent()->Clear();
                unread.remove(own);
                return own;
            }
            return NewProperty(Group, Structure->CustomParams(), NsHolder, Uri, DocPrefix, Local, Kind);
        };
        for (const TXMPAttr& a : Holder.Attrs) {
            if (!IsDataAttr(a)) continue;
            if (TMacroParam* f = field(a.Uri, a.Prefix, a.Local, ptVariable)) {
                if (f->ParamType == ptStructure || IsArrayType(f->ParamType)) f->ParamType = ptVariable;
                f->ParamContent = FX.TextToValue(f, a.Value);
            }
            if (FStopped) return;
        }
        for (const TXMPNode& c : Holder.Children) {
            if (FStopped) return;
            if (IsSyntaxNamespace(c.Uri)) continue;
            if (TMacroParam* f = field(c.Uri, c.Prefix, c.Local, GuessKind(c))) ReadNode(f, c, Group, nullptr);
        }
        for (TMacroParam* f : std::as_const(unread)) FX.MarkUnsetField(f);
    }

    TXMP& FX;
    bool FDecode;
    TMacroParamModel* FModel = nullptr;
    std::deque<TGroup> FGroups;  // stable addresses: callers hold them
    int FCount = 0;
    bool FStopped = false;
};

TXMP::~TXMP()
{
    delete FParsed;
    delete FXMPDesign;
    delete FXMLDocument;
}

bool TXMP::ParseXML(const TXMLInput& Input)
{
    auto parsed = std::make_unique<TParsed>();
    QXmlStreamReader reader;
    QString error, stopped;
    const bool fromText = Input.Bytes.isNull();
    QByteArrayView bytes = Input.Bytes;
    while (Input.Utf8 && bytes.endsWith('\0')) bytes.chop(1);  // the zero bytes that pad a packet
    const bool bounded = fromText ? AttributesBounded(Input.Text.utf16(), Input.Text.size(), error)
                                  : AttributesBounded(bytes.data(), bytes.size(), error);
    bool parses = false;
    if (bounded && fromText) {
        TPieceFeeder<char16_t> feeder(reader, Input.Text.utf16(), Input.Text.size(),
                                      [](QXmlStreamReader& R, const char16_t* Data, qsizetype Count) {
                                          R.addData(QString(reinterpret_cast<const QChar*>(Data), Count));
                                      });
        parses = TNodeReader(reader, [&feeder] { return feeder.More(); }).Read(*parsed, error, stopped);
    } else if (bounded) {
        // UTF-8 goes to the reader as text, so that it never decodes by an encoding the packet declares.
        TPieceFeeder<char> feeder(reader, bytes.data(), bytes.size(),
                                  [utf8 = Input.Utf8](QXmlStreamReader& R, const char* Data, qsizetype Count) {
                                      if (utf8) R.addData(QString::fromUtf8(Data, Count));
                                      else R.addData(QByteArray(Data, Count));
                                  });
        parses = TNodeReader(reader, [&feeder] { return feeder.More(); }).Read(*parsed, error, stopped);
    }
    if (!parses) {
        LastError = error;
        qCWarning(lcMetadata) << "XMP text refused:" << error;
        return false;
    }
    if (!stopped.isEmpty()) SetIncomplete(stopped);
    delete FParsed;
    FParsed = parsed.release();
    FXMLDocument->Clear();
    FToolkit.clear();
    for (const TXMPAttr& attr : FParsed->Root.Attrs)
        if (attr.Local == QLatin1String("xmptk") && attr.Uri == QLatin1String(XMPMetaNamespaceURI)) FToolkit = attr.Value;
    if (FParsed->HasRoot) {
        FXMLDocument->Active = true;
        FXMLDocument->DocumentElementName = FParsed->Root.QName();
        if (Input.Lines)
            FXMLDocument->XML()->SetList(*Input.Lines);
        else
            FXMLDocument->XML()->SetList(
                (fromText ? Input.Text.toString() : QString::fromUtf8(bytes)).split(QLatin1Char('\n')));
    }
    return true;
}

void TXMP::ReportInvalid(const QString& Message)
{
    LastError = Message;
    QCoreApplication* app = QCoreApplication::instance();
    if (!Silent && (!app || QThread::currentThread() == app->thread()))
        Say(TranslateText(Message));
    else
        qCWarning(lcMetadata) << Message;
}

void TXMP::ReadDocument()
{
    FXMPDesign->Params()->Clear();
    if (!FParsed || !FParsed->HasRoot) return;
    const TXMPNode& root = FParsed->Root;
    const TXMPNode* rdf = nullptr;
    for (const TXMPNode& child : root.Children)
        if (child.IsRdf("RDF")) {
            rdf = &child;
            break;
        }
    if (!rdf) {
        ReportInvalid(QStringLiteral("Invalid XMP."));
        return;
    }
    // Older documents of ours escaped qualifier values with "%XX".
    const bool decode = root.Is(XMPMetaNamespaceURI, "xmpdata");
    try {
        if (!TXMPReader(*this, decode).ReadRdf(*rdf))
            SetIncomplete(QStringLiteral("XMP reading stopped at %1 params").arg(MaxXMPReadParams));
    } catch (const Exception& e) {
        SetIncomplete(QStringLiteral("XMP reading ended early: %1").arg(e.Message()));
    }
}

void TXMP::SetIncomplete(const QString& Reason)
{
    qCWarning(lcMetadata) << Reason;
    FIncomplete = true;
    if (LastError.isEmpty()) LastError = Reason;
}

// ---- Values --------------------------------------------------------------------------------------------

Variant TXMP::TextToValue(TMacroParam* Param, const QString& Text) const
{
    if (!Param) return Text;
    if (Param->DataType == macros::dtFloat) {
        try {
            return ISOFloatStringToFloat(Text.trimmed());
        } catch (const Exception&) {
            return Text;  // kept as written rather than lost
        }
    }
    if (Param->DataType == macros::dtDateTime) {
        const TDateTime date = ISODateStringToDateTime(Text.trimmed());
        if (date == 0 && !Text.trimmed().startsWith(QLatin1String("1899-12-30"))) return Text;
        // The text is written back as it was (its zone, its precision) while the date stays the same.
        FDateTexts.insert(Param, {date, Text.trimmed()});
        return Variant::FromDate(date);
    }
    return Text;
}

QString TXMP::ValueToText(TMacroParam* Param) const
{
    Variant& content = Param->ParamContent;
    if (content.IsEmptyOrNull()) return QString();
    if (Param->DataType == macros::dtFloat && content.IsNumeric()) return FloatToISOFloatString(content.ToDouble());
    if (Param->DataType == macros::dtDateTime && content.IsNumeric()) {
        if (const auto read = FDateTexts.constFind(Param); read != FDateTexts.cend() && read->first == content.ToDouble())
            return read->second;
        return DateTimeToISODateString(content.ToDouble());
    }
    if (Param->DataType != macros::dtFloat && Param->DataType != macros::dtDateTime && !UseXMPModel) {
        if (content.VarType() == varDate)
            content = DateTimeToISODateString(content.ToDouble());
        else if (content.IsFloat())
            content = FloatToISOFloatString(content.ToDouble());
    }
    if (content.IsArray()) return QString();
    return content.ToString();
}

// ---- Building --------------------------------------------------------------------------------------------

class TXMPWriter {
public:
    TXMPWriter(TXMP& X, QXmlStreamWriter& W) : FX(X), FW(W) {}

    void Write()
    {
        const TXMPModelReadLock lock;
        FModel = XMPModel;  // under the lock, as in the reader
        FW.writeStartElement(QStringLiteral("x:xmpmeta"));
        FW.writeAttribute(QStringLiteral("xmlns:x"), QString::fromLatin1(XMPMetaNamespaceURI));
        FW.writeAttribute(QStringLiteral("x:vskxmp"), QStringLiteral("1.0"));
        if ((!FX.StampSaves || FX.FKeepToolkit) && !FX.FToolkit.isEmpty()) FW.writeAttribute(QStringLiteral("x:xmptk"), FX.FToolkit);
        FW.writeStartElement(QStringLiteral("rdf:RDF"));
        FW.writeAttribute(QStringLiteral("xmlns:rdf"), QString::fromLatin1(RdfNamespaceURI));
        FScopes.push_back({{QStringLiteral("x"), QString::fromLatin1(XMPMetaNamespaceURI)},
                           {QStringLiteral("rdf"), QString::fromLatin1(RdfNamespaceURI)},
                           {QStringLiteral("xml"), QString::fromLatin1(XmlNamespaceURI)}});
        TMacroParams* top = FX.XMPDesign()->Params();
        for (int i = 0; i < top->Count(); ++i) WriteGroup(top->Items(i));
        FW.writeEndElement();
        FW.writeEndElement();
    }

private:
    using TScope = QHash<QString, QString>;

    static bool IsEmptyText(const Variant& V) { return V.IsEmptyOrNull() || (V.IsStr() && V.RawString().isEmpty()); }

    QString Bound(const QString& Prefix) const
    {
        for (auto it = FScopes.rbegin(); it != FScopes.rend(); ++it)
            if (auto found = it->constFind(Prefix); found != it->constEnd()) return *found;
        return QString();
    }

    // The URI of a prefix: the structures being written, the group, the design's groups, what reading met,
    // the model's namespaces and the identifier qualifiers.
    QString UriOf(const QString& Prefix) const
    {
        for (auto it = FHolders.rbegin(); it != FHolders.rend(); ++it)
            if ((*it)->Id == Prefix && (*it)->ParamContent.IsStr() && !(*it)->ParamContent.RawString().isEmpty())
                return (*it)->ParamContent.RawString();
        const QString bound = Bound(Prefix);
        if (!bound.isEmpty()) return bound;
        TMacroParams* top = FX.XMPDesign()->Params();
        for (int i = 0; i < top->Count(); ++i)
            if (top->Items(i)->Id == Prefix && !IsEmptyText(top->Items(i)->ParamContent))
                return top->Items(i)->ParamContent.ToString();
        if (const QString read = FX.ReadNamespaces().value(Prefix); !read.isEmpty()) return read;
        if (FModel) {
            TMacroParams* model = FModel->Params();
            for (int i = 0; i < model->Count(); ++i)
                if (model->Items(i)->Id == Prefix && !IsEmptyText(model->Items(i)->ParamContent))
                    return model->Items(i)->ParamContent.ToString();
            if (TMacroParam* holder = FModel->FindID(Prefix, true);
                holder && holder->ParamContent.IsStr() && holder->ParamContent.RawString().contains(QLatin1Char('/')))
                return holder->ParamContent.RawString();
        }
        if (Prefix == QLatin1String("xmpidq")) return QString::fromLatin1(XMPIdqNamespaceURI);
        return BuiltInNamespaceURI(Prefix);
    }

    // The qualified name of a param's element: its command, the holder's prefix added to a bare name;
    // empty when it cannot be an XML name or its prefix has no URI.
    QString ElementName(const QString& Command, const QString& DefaultPrefix, QString& Uri) const
    {
        QString name = Command.trimmed();
        if (!name.contains(QLatin1Char(':'))) name = DefaultPrefix + QLatin1Char(':') + name;
        const qsizetype colon = name.indexOf(QLatin1Char(':'));
        const QString prefix = name.left(colon);
        if (!IsNCName(prefix) || !IsNCName(name.mid(colon + 1))) return QString();
        Uri = UriOf(prefix);
        return Uri.isEmpty() ? QString() : name;
    }

    // Starts an element, declaring its prefix when the scope binds it otherwise.
    void Start(const QString& Name, const QString& Uri)
    {
        FW.writeStartElement(Name);
        FScopes.emplace_back();
        Declare(Name.left(Name.indexOf(QLatin1Char(':'))), Uri);
    }
    void Declare(const QString& Prefix, const QString& Uri)
    {
        if (Bound(Prefix) == Uri) return;
        FW.writeAttribute(QStringLiteral("xmlns:") + Prefix, Uri);
        FScopes.back().insert(Prefix, Uri);
    }
    void End()
    {
        FW.writeEndElement();
        FScopes.pop_back();
    }

    static bool HasXmlName(const TMacroParam* Param)
    {
        const QString name = Param->ParamCommand.trimmed();
        const qsizetype colon = name.indexOf(QLatin1Char(':'));
        return colon >= 0 ? IsNCName(name.left(colon)) && IsNCName(name.mid(colon + 1)) : IsNCName(name);
    }

    // Whether a param writes anything: a name that can be an XML name, and for arrays elements, for
    // structures a written field (a structure whose fields all have names that cannot be written would
    // otherwise be written empty, and left out when that text is read and built again).
    bool Writes(TMacroParam* Param) const
    {
        if (Param->ParamCommand.compare(QLatin1String("#comment"), Qt::CaseInsensitive) == 0) return false;
        if (!HasXmlName(Param)) return false;
        if (FX.IsLeftOut(Param)) return false;
        if (IsArrayType(Param->ParamType)) return Param->ArrayContent()->Count() > 0;
        if (Param->ParamType == ptStructure) {
            for (int i = 0; i < Param->CustomParams()->Count(); ++i)
                if (Writes(Param->CustomParams()->Items(i))) return true;
            for (int i = 0; i < Param->SubParams()->Count(); ++i)
                if (Writes(Param->SubParams()->Items(i))) return true;
            return false;
        }
        return true;
    }

    void WriteGroup(TMacroParam* Group)
    {
        const QString uri = Group->ParamContent.ToString();
        if (uri.isEmpty() || !IsNCName(Group->Id)) {
            qCInfo(lcMetadata) << "XMP group" << Group->ParamCommand << "not written: no namespace or prefix";
            return;
        }
        bool any = false;
        for (int i = 0; i < Group->SubParams()->Count() && !any; ++i) any = Writes(Group->SubParams()->Items(i));
        if (!any) return;
        FW.writeStartElement(QStringLiteral("rdf:Description"));
        FScopes.emplace_back();
        FW.writeAttribute(QStringLiteral("rdf:about"), QString());
        FScopes.back().insert(Group->Id, uri);
        FW.writeAttribute(QStringLiteral("xmlns:") + Group->Id, uri);
        FGroupPrefix = Group->Id;
        for (int i = 0; i < Group->SubParams()->Count(); ++i) WriteProperty(Group->SubParams()->Items(i), Group->Id);
        End();
    }

    // A qualifier written as an element beside rdf:value: one with a value, and none in the reserved xml
    // prefix (xml:lang is an attribute; other xml names cannot be elements and would not read back).
    static bool IsQualifierElement(TMacroParam* Qualifier)
    {
        return !IsEmptyText(Qualifier->ParamContent) &&
               !Qualifier->ParamCommand.trimmed().startsWith(QLatin1String("xml:"), Qt::CaseInsensitive);
    }

    // Qualifiers: xml:lang as attributes; true when others need the rdf:value form.
    bool HasOtherQualifiers(TMacroParam* Param) const
    {
        for (int i = 0; i < Param->Qualifiers()->Count(); ++i) {
            TMacroParam* q = Param->Qualifiers()->Items(i);
            if (IsQualifierElement(q)) return true;
        }
        return false;
    }
    void WriteLang(TMacroParam* Param)
    {
        if (TMacroParam* lang = Param->Qualifiers()->FindCommand(QStringLiteral("xml:lang"), false))
            if (!IsEmptyText(lang->ParamContent)) FW.writeAttribute(QStringLiteral("xml:lang"), XmlSafe(FX.ValueToText(lang)));
    }

    // A value's text into the open element, its line breaks as the references "&#xD;" and "&#xA;": as
    // characters they would become line ends of the packet (written CR LF in image files), which readers
    // take back as CR LF or LF, not as the value held them.
    void WriteText(const QString& Text)
    {
        static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
        const QString safe = XmlSafe(Text);
        qsizetype from = 0;
        for (qsizetype at = safe.indexOf(lineBreak); at >= 0; at = safe.indexOf(lineBreak, from)) {
            if (at > from) FW.writeCharacters(safe.sliced(from, at - from));
            FW.writeEntityReference(safe[at] == u'\r' ? QStringLiteral("#xD") : QStringLiteral("#xA"));
            from = at + 1;
        }
        if (from < safe.size()) FW.writeCharacters(safe.sliced(from));
    }

    // A simple value into the open element: text, or rdf:value with its qualifiers.
    void WriteSimple(TMacroParam* Param, const QString& DefaultPrefix)
    {
        WriteLang(Param);
        if (!HasOtherQualifiers(Param)) {
            WriteText(FX.ValueToText(Param));
            return;
        }
        FW.writeAttribute(QStringLiteral("rdf:parseType"), QStringLiteral("Resource"));
        FW.writeStartElement(QStringLiteral("rdf:value"));
        WriteText(FX.ValueToText(Param));
        FW.writeEndElement();
        for (int i = 0; i < Param->Qualifiers()->Count(); ++i) {
            TMacroParam* q = Param->Qualifiers()->Items(i);
            if (!IsQualifierElement(q)) continue;
            QString uri;
            const QString name = ElementName(q->ParamCommand, DefaultPrefix, uri);
            if (name.isEmpty()) continue;
            Start(name, uri);
            WriteText(FX.ValueToText(q));
            End();
        }
    }

    // The fields of a structure into the open element (the property or rdf:li): a nested rdf:Description
    // declaring the structure's namespace, or rdf:parseType "Resource".
    void WriteFields(TMacroParam* Structure, TMacroParam* NsHolder, const QString& DefaultPrefix)
    {
        WriteLang(Structure);
        const bool described = !IsEmptyText(NsHolder->ParamContent) && IsNCName(NsHolder->Id);
        const QString prefix = described ? NsHolder->Id : DefaultPrefix;
        FHolders.push_back(NsHolder);
        if (described) {
            FW.writeStartElement(QStringLiteral("rdf:Description"));
            FScopes.emplace_back();
            FW.writeAttribute(QStringLiteral("rdf:about"), QString());
            Declare(NsHolder->Id, NsHolder->ParamContent.ToString());
        } else {
            FW.writeAttribute(QStringLiteral("rdf:parseType"), QStringLiteral("Resource"));
        }
        for (int i = 0; i < Structure->CustomParams()->Count(); ++i)
            WriteProperty(Structure->CustomParams()->Items(i), prefix);
        for (int i = 0; i < Structure->SubParams()->Count(); ++i)
            WriteProperty(Structure->SubParams()->Items(i), prefix);
        if (described) End();
        FHolders.pop_back();
    }

    void WriteElement(TMacroParam* Element, TMacroParam* Array, const QString& DefaultPrefix)
    {
        FW.writeStartElement(QStringLiteral("rdf:li"));
        FScopes.emplace_back();
        if (IsArrayType(Element->ParamType) && Element->ArrayContent()->Count() > 0) {
            WriteContainer(Element, DefaultPrefix);
        } else if (Element->ParamType == ptStructure) {
            WriteFields(Element, Array, DefaultPrefix);
        } else if (!IsArrayType(Element->ParamType)) {
            WriteSimple(Element, DefaultPrefix);
        }
        End();
    }

    void WriteContainer(TMacroParam* Array, const QString& DefaultPrefix)
    {
        static const QString kinds[] = {QStringLiteral("rdf:Seq"), QStringLiteral("rdf:Bag"), QStringLiteral("rdf:Alt")};
        FW.writeStartElement(kinds[Array->ParamType == ptSequence ? 0 : Array->ParamType == ptBag ? 1 : 2]);
        for (int i = 0; i < Array->ArrayContent()->Count(); ++i)
            WriteElement(Array->ArrayContent()->Items(i), Array, DefaultPrefix);
        FW.writeEndElement();
    }

    void WriteProperty(TMacroParam* Param, const QString& DefaultPrefix)
    {
        if (!Writes(Param)) {
            if (!HasXmlName(Param) && Param->ParamCommand.compare(QLatin1String("#comment"), Qt::CaseInsensitive) != 0)
                qCInfo(lcMetadata) << "XMP property" << Param->ParamCommand << "not written: no XML name";
            return;
        }
        QString uri;
        const QString name = ElementName(Param->ParamCommand, DefaultPrefix, uri);
        if (name.isEmpty()) {
            qCInfo(lcMetadata) << "XMP property" << Param->ParamCommand << "not written: no XML name or namespace";
            return;
        }
        Start(name, uri);
        if (IsArrayType(Param->ParamType))
            WriteContainer(Param, DefaultPrefix);
        else if (Param->ParamType == ptStructure)
            WriteFields(Param, Param, DefaultPrefix);
        else
            WriteSimple(Param, DefaultPrefix);
        End();
    }

    TXMP& FX;
    QXmlStreamWriter& FW;
    TMacroParamModel* FModel = nullptr;
    std::vector<TScope> FScopes;
    std::vector<TMacroParam*> FHolders;
    QString FGroupPrefix;
};

void TXMP::BuildDocument()
{
    QString text;
    {
        QXmlStreamWriter writer(&text);
        writer.setAutoFormatting(true);
        writer.setAutoFormattingIndent(2);
        TXMPWriter(*this, writer).Write();
    }
    if (text.startsWith(QLatin1Char('\n'))) text.remove(0, 1);  // the formatter's line before the root
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    FXMLDocument->Clear();
    FXMLDocument->Active = true;
    FXMLDocument->DocumentElementName = QStringLiteral("x:xmpmeta");
    FXMLDocument->XML()->SetList(text.split(QLatin1Char('\n')));
}

}  // namespace brs
