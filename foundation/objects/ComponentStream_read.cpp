// The component-stream reader: bounds-checked values, and properties set on existing objects.
#include "ComponentStream.h"

#include "foundation/base/Extended80.h"
#include "foundation/base/Win1252.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace brs {

namespace {

// One pointer per thread, so readers on different threads do not disturb each other; it is null
// while no property is being set.
thread_local const TPersistent* ReaderSetting = nullptr;  // the instance whose property the reader sets

// Marks the instance for the duration of one property's setting (nested reads restore the outer one).
class TSettingScope {
public:
    // Only the innermost instance is marked: while an item inside a collection property is being
    // set, the collection's owner is not, and it is marked again once the item's scope ends, also
    // when an error unwinds it.
    explicit TSettingScope(const TPersistent* Instance) : FOuter(ReaderSetting) { ReaderSetting = Instance; }
    ~TSettingScope() { ReaderSetting = FOuter; }
    TSettingScope(const TSettingScope&) = delete;
    TSettingScope& operator=(const TSettingScope&) = delete;

private:
    const TPersistent* FOuter;
};
using Nesting = detail::TNestingGuard<EReadError>;
constexpr char TooDeep[] = "Stream nested too deeply";

// These helpers are noreturn, so a function that returns a value can end a switch with one of them
// and needs no return after it.
[[noreturn]] void ReadError() { throw EReadError(QStringLiteral("Stream read error")); }
[[noreturn]] void PropValueError() { throw EReadError(QStringLiteral("Invalid property value")); }
[[noreturn]] void UnknownProperty(const QString& name)
{
    throw EReadError(QStringLiteral("Property %1 does not exist").arg(name));
}

// The library's own exceptions carry their text as a QString; anything else is taken from what()
// as UTF-8.
QString MessageOf(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
    return QString::fromUtf8(e.what());
}

// An unnamed component, or an object that is no component, such as a collection item, is reported
// by its class name.
QString NameForErrors(const TPersistent& instance)
{
    const auto* component = dynamic_cast<const TComponent*>(&instance);
    return component && !component->Name().isEmpty() ? component->Name() : instance.ClassName();
}

// An object a stream may replace or clear: none yet, or a component reference. Owned sub-objects
// (settings, lists, collections) are only ever filled in place.
bool IsReplaceable(const TPersistent* current) { return !current || dynamic_cast<const TComponent*>(current); }

// Looks only at the components the owner holds directly, without regard to case; the first match
// wins and no match gives null.
TComponent* OwnedComponent(const TComponent& owner, const QString& name)
{
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (owner.Component(i)->Name().compare(name, Qt::CaseInsensitive) == 0) return owner.Component(i);
    return nullptr;
}
}  // namespace

// A position outside the data is clamped to its ends, which sets up the rule that FPos stays
// between 0 and the size. FData is declared before FPos, so the size used here is that of the
// member already filled.
TReader::TReader(QByteArray data, qsizetype position)
    : FData(std::move(data)), FPos(std::clamp<qsizetype>(position, 0, FData.size()))
{
}

// ---- Values --------------------------------------------------------------------------------------------

const char* TReader::Take(qsizetype size)
{
    // The size is compared with what is left rather than added to FPos, so a huge size cannot
    // overflow the sum. With 10 bytes and FPos at 8, Take(3) finds 3 > 2 and raises without
    // moving.
    if (size < 0 || size > FData.size() - FPos) ReadError();
    const char* p = FData.constData() + FPos;
    FPos += size;
    return p;
}

// Builds the value from its last byte down to its first, so the result does not depend on the byte
// order of the machine: bytes 34 12 (hex) give 0x12, then 0x1234. The unsigned pattern is then
// reinterpreted as T, which also serves float and double.
template <class T>
T TReader::ReadLE()
{
    using U = std::conditional_t<sizeof(T) == 1, uint8_t,
              std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    const auto* p = reinterpret_cast<const uint8_t*>(Take(sizeof(T)));
    U bits = 0;
    for (size_t i = sizeof(T); i-- > 0;) bits = static_cast<U>((bits << 8) | p[i]);
    return std::bit_cast<T>(bits);
}

qsizetype TReader::ReadLength(qsizetype unitSize)
{
    const qsizetype count = ReadLE<uint32_t>();
    // Dividing what is left avoids overflow in count times unitSize: with 7 bytes left and 2-byte
    // units, 3 pass and 4 raise. Callers size their buffers by this count, so it must be checked
    // before they allocate.
    if (count > (FData.size() - FPos) / unitSize) ReadError();
    return count;
}

void TReader::CountItem()
{
    // The count runs over the whole life of the reader and is shared by items and lines, so many
    // small collections reach the limit just as one large one does.
    if (++FItems > MaxItems)
        throw EReadError(QStringLiteral("The stream holds more than %1 items and lines").arg(MaxItems));
}

void TReader::ReadSignature()
{
    // The bytes are compared in place, so a wrong signature leaves the position where it was.
    if (FData.size() - FPos < 4 || std::memcmp(FData.constData() + FPos, FilerSignature, 4) != 0)
        throw EReadError(QStringLiteral("Invalid stream format"));
    FPos += 4;
}

void TReader::ReadPrefix(uint8_t& flags, int& childPos)
{
    flags = 0;
    childPos = -1;
    // Without a prefix this byte is the length of the class name, which is therefore told apart
    // only while it is below 240 (0xF0). A byte of 0xF2 is a prefix with ffChildPos, and an
    // integer position follows it; otherwise childPos stays -1.
    if ((NextValue() & 0xF0) != 0xF0) return;
    flags = ReadValue() & 0x0F;
    if (flags & ffChildPos) childPos = ReadInteger();
}

// Any byte is accepted as a tag here; the switches and comparisons of the callers refuse the ones
// they do not know.
TValueType TReader::ReadValue() { return static_cast<TValueType>(ReadLE<uint8_t>()); }

TValueType TReader::NextValue() const
{
    // Raising at the end of the data is what stops the loops that run until EndOfList() when the
    // closing zero byte is missing.
    if (FPos >= FData.size()) ReadError();
    return static_cast<TValueType>(static_cast<uint8_t>(FData[FPos]));
}

void TReader::CheckValue(TValueType expected)
{
    if (ReadValue() != expected) PropValueError();
}

QString TReader::ReadStr()
{
    // A length of 0 gives the empty string, which callers use as an end mark, as in sets.
    const qsizetype n = ReadLE<uint8_t>();
    return Win1252ToString(QByteArrayView(Take(n), n));
}

int32_t TReader::ReadInteger()
{
    // The signed types extend the sign: tag 2 followed by the byte FF gives -1, not 255.
    switch (ReadValue()) {
    case vaInt8: return ReadLE<int8_t>();
    case vaInt16: return ReadLE<int16_t>();
    case vaInt32: return ReadLE<int32_t>();
    default: PropValueError();
    }
}

int64_t TReader::ReadInt64()
{
    if (NextValue() != vaInt64) return ReadInteger();
    ReadValue();
    return ReadLE<int64_t>();
}

bool TReader::ReadBoolean()
{
    switch (ReadValue()) {
    case vaFalse: return false;
    case vaTrue: return true;
    default: PropValueError();
    }
}

double TReader::ReadFloat()
{
    // Whole numbers may be stored with an integer tag. ReadInt64 refuses what is neither, so a
    // vaSingle value raises here.
    if (NextValue() != vaExtended) return static_cast<double>(ReadInt64());
    ReadValue();
    TExtended80 bytes;
    std::memcpy(bytes.data(), Take(static_cast<qsizetype>(bytes.size())), bytes.size());
    return ExtendedToDouble(bytes);
}

float TReader::ReadSingle()
{
    CheckValue(vaSingle);
    return ReadLE<float>();
}

int64_t TReader::ReadCurrencyUnits()
{
    CheckValue(vaCurrency);
    return ReadLE<int64_t>();
}

TDateTime TReader::ReadDate()
{
    CheckValue(vaDate);
    return ReadLE<double>();
}

QString TReader::ReadString()
{
    qsizetype n = 0;
    switch (ReadValue()) {
    case vaString:
        n = ReadLE<uint8_t>();
        return Win1252ToString(QByteArrayView(Take(n), n));
    case vaLString:
        n = ReadLength(1);
        return Win1252ToString(QByteArrayView(Take(n), n));
    case vaUTF8String:
        n = ReadLength(1);
        return QString::fromUtf8(Take(n), n);
    case vaWString: {
        // The length counts UTF-16 units, not bytes, so the check is made with a unit size of 2
        // before the string is allocated.
        n = ReadLength(2);
        QString s(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i) s[i] = QChar(ReadLE<uint16_t>());
        return s;
    }
    default: PropValueError();
    }
}

QString TReader::ReadIdent()
{
    // Some names are stored as a bare tag without text. Giving them back as text lets a boolean
    // property go through the same name lookup as other enumerations.
    switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return QStringLiteral("False");
    case vaTrue: return QStringLiteral("True");
    case vaNil: return QStringLiteral("nil");
    case vaNull: return QStringLiteral("Null");
    default: PropValueError();
    }
}

QStringList TReader::ReadSetNames()
{
    CheckValue(vaSet);
    QStringList names;
    for (QString name = ReadStr(); !name.isEmpty(); name = ReadStr()) names << name;
    return names;
}

uint64_t TReader::ReadSet(const TTypeInfo& setType)
{
    // Name by name, so that a long run of names costs no memory.
    CheckValue(vaSet);
    uint64_t bits = 0;
    for (QString name = ReadStr(); !name.isEmpty(); name = ReadStr()) {
        const int v = setType.GetEnumValue(name);
        // The result has 64 bits, and a shift by 64 or more is undefined, so values above 63 are
        // refused along with unknown names (negative). The value 3 adds the bit 8; a repeated name
        // changes nothing.
        if (v < 0 || v > 63) PropValueError();
        bits |= uint64_t(1) << v;
    }
    return bits;
}

QByteArray TReader::ReadBinary()
{
    CheckValue(vaBinary);
    const qsizetype n = ReadLength(1);
    return QByteArray(Take(n), n);
}

Variant TReader::ReadVariant()
{
    // The tag is only peeked at, because the typed readers called below consume and check it
    // themselves.
    switch (NextValue()) {
    case vaNil: ReadValue(); return Variant();
    case vaNull: ReadValue(); return Variant::Null();
    // An 8-bit value widens to int, while a 16-bit one keeps its own variant type below, so the
    // stored size affects the type that comes back.
    case vaInt8: case vaInt32: return Variant(static_cast<int>(ReadInteger()));
    case vaInt16: return Variant::FromSmallint(static_cast<int16_t>(ReadInteger()));
    case vaInt64: return Variant(static_cast<long long>(ReadInt64()));
    case vaExtended: return Variant(ReadFloat());
    case vaSingle: return Variant(ReadSingle());
    // The stored integer counts ten-thousandths: 12345 becomes 1.2345.
    case vaCurrency: return Variant::FromCurrency(static_cast<double>(ReadCurrencyUnits()) / 10000.0);
    case vaDate: return Variant::FromDate(ReadDate());
    case vaString: case vaLString: case vaWString: case vaUTF8String: return Variant(ReadString());
    case vaFalse: case vaTrue: return Variant(ReadBoolean());
    default: PropValueError();
    }
}

void TReader::SkipOrderIndex()
{
    // An item itself begins with vaList, so an integer tag at this place can only be the index.
    if (const TValueType next = NextValue(); next == vaInt8 || next == vaInt16 || next == vaInt32) ReadInteger();
}

void TReader::SkipValue()
{
    // Each level of recursion counts against the depth shared with ReadCollection, so deeply
    // nested data raises an error before it can exhaust the stack.
    const Nesting nesting(FDepth, TooDeep);
    switch (ReadValue()) {
    case vaNull: case vaFalse: case vaTrue: case vaNil: return;
    case vaInt8: Take(1); return;
    case vaInt16: Take(2); return;
    case vaInt32: case vaSingle: Take(4); return;
    case vaCurrency: case vaDate: case vaInt64: Take(8); return;
    case vaExtended: Take(10); return;
    case vaString: case vaIdent: Take(ReadLE<uint8_t>()); return;
    case vaLString: case vaUTF8String: case vaBinary: Take(ReadLength(1)); return;
    // The doubling cannot overflow, as ReadLength(2) has already found that many bytes present.
    case vaWString: Take(2 * ReadLength(2)); return;
    case vaSet:
        while (!ReadStr().isEmpty()) {}
        return;
    // A list holds bare values, whereas a collection's items below hold pairs of a property path
    // and a value, so the two are walked differently.
    case vaList:
        while (!EndOfList()) SkipValue();
        ReadListEnd();
        return;
    case vaCollection:
        while (!EndOfList()) {
            SkipOrderIndex();
            ReadListBegin();
            while (!EndOfList()) {
                ReadStr();
                SkipValue();
            }
            ReadListEnd();
        }
        ReadListEnd();
        return;
    // The length of an unknown value cannot be told, so there is no way to find where the next one
    // starts.
    default: PropValueError();
    }
}

// ---- Objects -----------------------------------------------------------------------------------------

void TReader::ReadRootComponent(TComponent& root)
{
    // Set before any property is read, since component references are resolved against it on the
    // way.
    FRoot = &root;
    ReadSignature();
    uint8_t flags;
    int childPos;
    ReadPrefix(flags, childPos);
    ReadStr();  // the class name: a stream of another class reads as far as its properties fit
    // The name is set before the properties, so references to the root by its stored name resolve
    // and error messages show that name.
    root.SetName(ReadStr());
    ReadProperties(root);
    // Child components would have to be created from their class names; streams of ours have none.
    if (!EndOfList())
        throw EReadError(QStringLiteral("Invalid stream format: %1 has child components, which are not read")
                             .arg(NameForErrors(root)));
    // Consumes the zero byte that ends the children. Position() is then just past the component,
    // and bytes after it are left unread.
    ReadValue();
}

// The null test matters because ReaderSetting is itself null when nothing is being set.
bool IsBeingReadFromStream(const TPersistent* instance) { return instance && ReaderSetting == instance; }

// The end mark is a zero byte, which in this place is also the length byte of a path, so a
// property path is never empty.
void TReader::ReadProperties(TPersistent& instance)
{
    while (!EndOfList()) ReadProperty(instance);
    ReadListEnd();
}

void TReader::ReadProperty(TPersistent& instance)
{
    QString path;
    // Each nested ReadProperty adds its own prefix, so an error inside a collection names the
    // whole way down: "Error reading Main.Items: Error reading TItem.Width: Invalid property
    // value".
    try {
        path = ReadStr();
        // The path's parts are looked up in place: "A.B.C" walks A and B, then reads C.
        TPersistent* target = &instance;
        qsizetype from = 0;
        // For "Font.Size" the dot is found at 4, the part is "Font", and from becomes 5, leaving
        // "Size" as the last name. Every part before the last must be an object property that
        // currently holds an object.
        for (qsizetype dot; (dot = path.indexOf(QLatin1Char('.'), from)) >= 0; from = dot + 1) {
            const QStringView part = QStringView(path).mid(from, dot - from);
            const TPropInfo* prop = target->ClassType().FindProperty(part);
            if (!prop) UnknownProperty(part.toString());
            TPersistent* next = prop->Kind() == tkClass && prop->GetObj ? prop->GetObj(*target) : nullptr;
            if (!next) throw EReadError(QStringLiteral("Invalid property path"));
            target = next;
        }
        // A plain name (most are) is looked up as read, without a copy.
        const QString last = from == 0 ? path : path.mid(from);
        if (const TPropInfo* prop = target->ClassType().FindProperty(last)) {
            // The value still has to be passed over, or the next path would be read from the
            // middle of it. A property whose IsStoredConstant() is false is set whatever
            // IsStored() would answer.
            if (prop->IsStoredConstant() && !prop->IsStored(*target))
                SkipValue();
            else {
                // The mark goes on the object that owns the property, so for a dotted path it is
                // the sub-object and not the instance passed in.
                const TSettingScope setting(target);
                ReadPropValue(*target, *prop);
            }
        } else {
            // DefineProperties calls back into DefineStringsProperty or DefineBinaryProperty, and
            // the one whose name equals FPropName reads the value. If none does, the value is
            // still unread and reading cannot go on.
            FPropName = last;
            FPropTaken = false;
            target->DefineProperties(*this);
            if (!FPropTaken) UnknownProperty(FPropName);
        }
    } catch (const std::exception& e) {
        // All four texts are filled in by one arg call, so a percent sign in a path or message is
        // not taken for a placeholder.
        throw EReadError(QStringLiteral("Error reading %1%2%3: %4")
                             .arg(NameForErrors(instance), QStringLiteral("."), path, MessageOf(e)));
    }
}

void TReader::ReadPropValue(TPersistent& instance, const TPropInfo& prop)
{
    // This holds for object properties too, even where a collection is then filled in place.
    if (!prop.HasWrite()) throw EReadError(QStringLiteral("Property is read-only"));
    switch (prop.Kind()) {
    case tkInteger:
        // An integer may be stored as the name of a constant, which the property's type
        // translates; an unknown name is refused.
        if (NextValue() == vaIdent) {
            int value = 0;
            if (!prop.PropType->IdentToInt(ReadIdent(), value)) PropValueError();
            SetOrdProp(instance, prop, value);
        } else {
            SetOrdProp(instance, prop, ReadInteger());
        }
        return;
    case tkChar: case tkWChar: {
        const QString s = ReadString();
        // Exactly one UTF-16 unit is accepted, so an empty text or a character that needs a
        // surrogate pair is refused.
        if (s.size() != 1) PropValueError();
        SetOrdProp(instance, prop, s[0].unicode());
        return;
    }
    case tkEnumeration: {
        // A name the type does not know is refused rather than stored as a value out of range.
        const int value = prop.PropType->GetEnumValue(ReadIdent());
        if (value < 0) PropValueError();
        SetOrdProp(instance, prop, value);
        return;
    }
    case tkSet: SetOrdProp(instance, prop, static_cast<int64_t>(ReadSet(*prop.PropType))); return;
    case tkFloat: SetFloatProp(instance, prop, ReadFloat()); return;
    case tkInt64: SetOrdProp(instance, prop, ReadInt64()); return;
    case tkString: case tkLString: case tkWString: SetStrProp(instance, prop, ReadString()); return;
    case tkClass: ReadObjectValue(instance, prop); return;
    case tkMethod: {
        TMethod method;
        // A nil tag assigns the method as default-constructed; a name must be resolved by
        // OnFindMethod.
        if (NextValue() == vaNil)
            ReadValue();
        else if (const QString name = ReadIdent(); !OnFindMethod || !OnFindMethod(name, method))
            PropValueError();
        SetMethodProp(instance, prop, method);
        return;
    }
    case tkVariant: SetVariantProp(instance, prop, ReadVariant()); return;
    default: PropValueError();
    }
}

void TReader::ReadObjectValue(TPersistent& instance, const TPropInfo& prop)
{
    TPersistent* current = GetObjectProp(instance, prop);
    switch (NextValue()) {
    case vaNil:
        ReadValue();
        // Setting an owned sub-object to nil would take away a part that streams may only fill, so
        // it is refused.
        if (!IsReplaceable(current)) PropValueError();
        SetObjectProp(instance, prop, nullptr);
        return;
    case vaCollection: {
        ReadValue();
        // The collection must already exist in the object; the stream cannot supply one.
        auto* collection = dynamic_cast<TCollection*>(current);
        if (!collection) PropValueError();
        ReadCollection(*collection);
        return;
    }
    default: {
        const QString ident = ReadIdent();
        if (!IsReplaceable(current)) PropValueError();
        TComponent* component = FindComponentReference(ident);
        // The property is left untouched for the caller to resolve later. An empty name is not
        // passed on and raises below.
        if (!component && OnUnresolvedReference && !ident.isEmpty()) return OnUnresolvedReference(instance, prop, ident);
        if (!component) PropValueError();
        SetObjectProp(instance, prop, component);
        return;
    }
    }
}

TComponent* TReader::FindComponentReference(const QString& ident) const
{
    if (!FRoot || ident.isEmpty()) return nullptr;
    // The root is tried before its components, so it wins when an owned component has the same
    // name.
    const auto named = [this](const QString& name) -> TComponent* {
        if (name.isEmpty()) return nullptr;
        if (FRoot->Name().compare(name, Qt::CaseInsensitive) == 0) return FRoot;
        return OwnedComponent(*FRoot, name);
    };
    const QStringList parts = ident.split(QLatin1Char('.'));
    if (parts.size() == 1) return named(parts[0]);
    // At most two parts are understood: "Frame1.Edit1" finds Frame1 through the root, then Edit1
    // among the components Frame1 owns.
    if (parts.size() != 2 || parts[1].isEmpty()) return nullptr;
    const TComponent* owner = named(parts[0]);
    return owner ? OwnedComponent(*owner, parts[1]) : nullptr;
}

void TReader::ReadCollection(TCollection& collection)
{
    const Nesting nesting(FDepth, TooDeep);
    collection.BeginUpdate();
    // Ends the update in a destructor, so BeginUpdate is matched even when reading an item raises.
    struct EndUpdate {
        TCollection& c;
        ~EndUpdate() { c.EndUpdate(); }
    } endUpdate{collection};
    // With three items present, a stored list of two leaves two, while an empty stored list leaves
    // the three as they were.
    if (!EndOfList()) collection.Clear();
    while (!EndOfList()) {
        SkipOrderIndex();
        ReadListBegin();
        // Counted before AddItem, so the item that goes over the limit is never created.
        CountItem();
        // An item's own collections are written one level deeper, even when the stream leaves them out; an
        // item is taken only where they still fit, so what is read can be written and read again.
        if (FDepth >= MaxStreamNesting) throw EReadError(QString::fromLatin1(TooDeep));
        // The item belongs to the collection before its properties are read, so after an error it
        // stays there partly filled.
        TCollectionItem* item = collection.AddItem();
        while (!EndOfList()) ReadProperty(*item);
        ReadListEnd();
    }
    ReadListEnd();
}

void TReader::DefineStringsProperty(const QString& name, std::function<void(const QStringList&)> read,
                                    std::function<QStringList()>, bool)
{
    // A definition that does not match returns without touching the stream. The first match takes
    // the value, so a later definition of the same name is ignored.
    if (FPropTaken || name.compare(FPropName, Qt::CaseInsensitive) != 0) return;
    FPropTaken = true;
    QStringList lines;
    ReadListBegin();
    while (!EndOfList()) {
        CountItem();
        lines << ReadString();
    }
    ReadListEnd();
    // The lines are handed over only once the whole list has been read, so a damaged list does not
    // reach the object. Without a read function the value is still consumed.
    if (read) read(lines);
}

void TReader::DefineBinaryProperty(const QString& name, std::function<void(const QByteArray&)> read,
                                   std::function<QByteArray()>, bool)
{
    if (FPropTaken || name.compare(FPropName, Qt::CaseInsensitive) != 0) return;
    FPropTaken = true;
    const QByteArray data = ReadBinary();
    if (read) read(data);
}

void ReadComponentFromBytes(const QByteArray& data, TComponent& root)
{
    // This reader has neither OnFindMethod nor OnUnresolvedReference, so a named method, or a
    // reference to a component that root does not yet own, raises an error.
    TReader reader(data);
    reader.ReadRootComponent(root);
}

}  // namespace brs
