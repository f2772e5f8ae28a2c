// The component-stream writer: values by tag, and objects by their property tables.
#include "ComponentStream.h"
#include "TextDefaults.h"

#include "foundation/base/Extended80.h"
#include "foundation/base/Win1252.h"

#include <QSet>

#include <bit>
#include <limits>
#include <mutex>

namespace brs {

namespace {
using Nesting = detail::TNestingGuard<EWriteError>;
constexpr char TooDeep[] = "Objects nested too deeply to be written";

bool InRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Restores a string member when the scope ends, also on an exception.
class TRestore {
public:
    // The old text is saved before the target changes. The new one may be built from the target
    // itself, as WriteObjectProperty does when it extends FPropPath.
    TRestore(QString& target, const QString& value) : FTarget(target), FSaved(target) { FTarget = value; }
    ~TRestore() { FTarget = FSaved; }
    // A copy would put the old text back a second time, at the end of another scope.
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    QString& FTarget;
    QString FSaved;
};
// The declared text defaults, as "class.property" in lower case.
struct TTextDefaults {
    // Guards Names, which declarations add to and writers look up.
    std::mutex Lock;
    QSet<QString> Names;
};

// Made at the first call, so a declaration that runs during static initialisation finds the set
// ready, whatever the order of the units.
TTextDefaults& TextDefaults()
{
    static TTextDefaults defaults;
    return defaults;
}

// Lower case makes the lookup ignore the case of both names: TMemo and Text give "tmemo.text".
QString TextDefaultKey(const QString& ClassName, const QString& Property)
{
    return (ClassName + QLatin1Char('.') + Property).toLower();
}

// Whether the class or one of its ancestors declared a text default for the property.
bool HasTextDefault(const TClassInfo& Class, const TPropInfo& Prop)
{
    TTextDefaults& defaults = TextDefaults();
    const std::lock_guard guard(defaults.Lock);
    for (const TClassInfo* c = &Class; c; c = c->ClassParent())
        if (defaults.Names.contains(TextDefaultKey(c->ClassName(), Prop.Name))) return true;
    return false;
}

}  // namespace

bool IsTextDefaultDeclared(const TClassInfo& Class, const TPropInfo& Prop) { return HasTextDefault(Class, Prop); }

// The result is true each time, so that a declaration can serve as the initialiser of a static
// variable. Declaring the same pair twice changes nothing.
bool DeclareTextDefault(const char* ClassName, const char* Property)
{
    TTextDefaults& defaults = TextDefaults();
    const std::lock_guard guard(defaults.Lock);
    defaults.Names.insert(TextDefaultKey(QString::fromLatin1(ClassName), QString::fromLatin1(Property)));
    return true;
}

// Bytes are appended to the caller's array, which must outlive the writer; what it already holds
// stays.
TWriter::TWriter(QByteArray& output) : FOut(output) {}

// Writes the value's bits lowest byte first on any machine, since they are shifted out rather than
// copied from memory: the 16-bit value 300 (0x012C) gives 2C 01. Floating-point values go through
// the unsigned type of the same size.
template <class T>
void TWriter::WriteLE(T value)
{
    using U = std::conditional_t<sizeof(T) == 1, uint8_t,
              std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    const U bits = std::bit_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) FOut.append(static_cast<char>(bits >> (8 * i)));
}

// Lengths are signed 32-bit numbers in the stream. WriteString counts 16-bit units here, the other
// callers bytes.
void TWriter::WriteLength(qsizetype length)
{
    if (length > std::numeric_limits<int32_t>::max())
        throw EWriteError(QStringLiteral("Value too large for a stream (%1 bytes)").arg(length));
    WriteLE(static_cast<int32_t>(length));
}

void TWriter::WriteSignature() { FOut.append(FilerSignature, sizeof(FilerSignature)); }

// Flags of 0 write no byte at all; otherwise the low four bits are joined to 0xF0, so flags of 1
// give 0xF1. The child position is ignored unless its flag is set.
void TWriter::WritePrefix(uint8_t flags, int childPos)
{
    if (flags == 0) return;
    FOut.append(static_cast<char>(0xF0 | (flags & 0x0F)));
    if (flags & ffChildPos) WriteInteger(childPos);
}

void TWriter::WriteValue(TValueType value) { FOut.append(static_cast<char>(value)); }

// A name has one length byte and no type tag, which limits it to 255 characters: "Größe" gives 05
// 47 72 F6 DF 65. A character outside Windows-1252 raises an error rather than being replaced.
void TWriter::WriteStr(const QString& s)
{
    // Written in place: the length byte, then each character's Windows-1252 code.
    const qsizetype start = FOut.size();
    bool exact = s.size() <= 255;
    if (exact) {
        FOut.resize(start + 1 + s.size());
        char* out = FOut.data() + start;
        *out++ = static_cast<char>(s.size());
        for (const QChar c : s) {
            const char16_t u = c.unicode();
            const int code = u < 0x80 ? int(u) : Win1252Code(u);
            if (code < 0) {
                exact = false;
                break;
            }
            *out++ = static_cast<char>(code);
        }
    }
    if (!exact) {
        // Takes back the bytes begun above, so a refused name leaves nothing of itself in the
        // output.
        FOut.truncate(start);
        throw EWriteError(QStringLiteral("The name \"%1\" cannot be written: names hold at most 255 characters "
                                         "of Windows-1252").arg(s));
    }
}

// FPropPath is empty or ends with a dot: inside a property Font, the name Size is written as
// "Font.Size". The limit of 255 characters applies to the whole path.
void TWriter::WritePropName(const QString& name) { WriteStr(FPropPath + name); }

// Takes the smallest form that holds the value, whatever the property's own type: 127 fits one
// byte after the tag, 128 needs two.
void TWriter::WriteInteger(int64_t value)
{
    if (InRange(value, INT8_MIN, INT8_MAX)) {
        WriteValue(vaInt8);
        WriteLE(static_cast<int8_t>(value));
    } else if (InRange(value, INT16_MIN, INT16_MAX)) {
        WriteValue(vaInt16);
        WriteLE(static_cast<int16_t>(value));
    } else if (InRange(value, INT32_MIN, INT32_MAX)) {
        WriteValue(vaInt32);
        WriteLE(static_cast<int32_t>(value));
    } else {
        WriteValue(vaInt64);
        WriteLE(value);
    }
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

// Doubles are written in the 80-bit extended form, which can hold each of them exactly.
void TWriter::WriteFloat(double value)
{
    WriteValue(vaExtended);
    const TExtended80 bytes = DoubleToExtended(value);
    FOut.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

void TWriter::WriteSingle(float value)
{
    WriteValue(vaSingle);
    WriteLE(value);
}

void TWriter::WriteCurrency(double value)
{
    // Currency counts ten-thousandths: 1.5 becomes 15000. The range test below is negated so that
    // NaN, for which both comparisons are false, is refused as well.
    const double units = value * 10000.0;
    // 2^63 as a double; anything at or beyond it (and NaN) has no currency value.
    if (!(units > -9223372036854775808.0 && units < 9223372036854775808.0))
        throw EWriteError(QStringLiteral("Currency value out of range"));
    WriteCurrencyUnits(RoundHalfEven(units));
}

// Takes the count of ten-thousandths itself, so an exact amount need not pass through a double.
void TWriter::WriteCurrencyUnits(int64_t units)
{
    WriteValue(vaCurrency);
    WriteLE(units);
}

void TWriter::WriteDate(TDateTime value)
{
    WriteValue(vaDate);
    WriteLE(value);
}

// Four names, in any case, are written as a bare tag without text, so an enumeration value named
// True comes out just as WriteBoolean(true) writes it. Other names follow a vaIdent tag.
void TWriter::WriteIdent(const QString& ident)
{
    static const struct { const char* name; TValueType tag; } named[] = {
        {"False", vaFalse}, {"True", vaTrue}, {"nil", vaNil}, {"Null", vaNull}};
    for (const auto& n : named)
        if (ident.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            WriteValue(n.tag);
            return;
        }
    WriteValue(vaIdent);
    WriteStr(ident);
}

namespace {

// An empty text counts as ASCII, which is why WriteString tests for it separately.
bool IsAscii(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// The characters of an ASCII text as its bytes.
void AppendAscii(QByteArray& Out, QStringView s)
{
    // The caller must have checked the text with IsAscii: the cast below keeps only the low byte
    // of a character.
    const qsizetype start = Out.size();
    Out.resize(start + s.size());
    char* out = Out.data() + start;
    for (const QChar c : s) *out++ = static_cast<char>(c.unicode());
}

}  // namespace

void TWriter::WriteString(const QString& s)
{
    // The common case without a UTF-8 copy: plain ASCII is the same bytes as 8-bit text. (An empty text
    // takes the UTF-16 form, as the rule below gives it.)
    if (!s.isEmpty() && IsAscii(s)) {
        WriteStringNarrow(s);
        return;
    }
    // Takes UTF-16 when UTF-8 would be no shorter. "ä" has 2 bytes either way and goes as UTF-16;
    // "äb" has 3 against 4 and goes as UTF-8. An empty text compares 0 with 0 and so takes UTF-16.
    if (s.toUtf8().size() >= 2 * s.size()) {
        WriteValue(vaWString);
        WriteLength(s.size());
        for (QChar c : s) WriteLE(static_cast<uint16_t>(c.unicode()));
        return;
    }
    WriteStringNarrow(s);
}

// Uses 8-bit forms only, never UTF-16. 255 ASCII characters still fit the form with a one-byte
// length, 256 take the one with a 32-bit length, and "héllo", 5 characters in 6 bytes, is tagged
// as UTF-8.
void TWriter::WriteStringNarrow(const QString& s)
{
    // Plain ASCII, the common case, needs no UTF-8 copy: the 8-bit text is the same bytes.
    const bool ascii = IsAscii(s);
    const QByteArray utf8 = ascii ? QByteArray() : s.toUtf8();
    const qsizetype size = ascii ? s.size() : utf8.size();
    if (size == s.size()) {  // every character takes one byte
        if (size < 256) {
            WriteValue(vaString);
            FOut.append(static_cast<char>(size));
        } else {
            WriteValue(vaLString);
            WriteLength(size);
        }
    } else {
        WriteValue(vaUTF8String);
        WriteLength(size);
    }
    if (ascii)
        AppendAscii(FOut, s);
    else
        FOut.append(utf8);
}

// Bit i stands for the name at index i, so bits of 5 write the names 0 and 2. Bits without a name
// are left out. The empty name at the end closes the set, and for an empty set it is all that
// follows the tag.
void TWriter::WriteSet(const TTypeInfo& setType, uint64_t bits)
{
    WriteValue(vaSet);
    for (int i = 0; i < setType.EnumNames.size() && i < 64; ++i)
        if ((bits >> i) & 1U) WriteStr(setType.EnumNames[i]);
    WriteStr(QString());
}

void TWriter::WriteBinary(const QByteArray& data)
{
    WriteValue(vaBinary);
    WriteLength(data.size());
    FOut.append(data);
}

void TWriter::WriteVariant(const Variant& value)
{
    switch (value.VarType()) {
    case varEmpty: WriteValue(vaNil); return;
    case varNull: WriteValue(vaNull); return;
    // The integer types share one path, which picks the size by value: a varInteger holding 5 is
    // written as vaInt8, so the variant's own type is not kept.
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64: case varUInt64:
        WriteInteger(value.ToInt64());
        return;
    case varSingle: WriteSingle(static_cast<float>(value.ToDouble())); return;
    case varDouble: WriteFloat(value.ToDouble()); return;
    case varCurrency: WriteCurrency(value.ToDouble()); return;
    case varDate: WriteDate(value.ToDouble()); return;
    case varBoolean: WriteBoolean(value.ToBool()); return;
    case varString: case varUString: case varOleStr: WriteString(value.ToString()); return;
    default:
        throw EWriteError(QStringLiteral("A variant of type %1 cannot be written to a stream").arg(value.TypeName()));
    }
}

// ---- Objects -----------------------------------------------------------------------------------------

void TWriter::WriteRootComponent(TComponent& root)
{
    // Must be set before the properties are written, because ComponentReference compares owners
    // with it.
    FRoot = &root;
    WriteSignature();
    WriteStr(root.ClassName());
    WriteStr(root.Name());
    WriteProperties(root);
    WriteListEnd();
    WriteListEnd();  // no child components
}

// Sub-objects and collection items come through here again, each one level deeper, and
// WriteCollection counts a level of its own. The limit turns objects that lead back to themselves
// into an EWriteError instead of endless recursion.
void TWriter::WriteProperties(TPersistent& instance)
{
    const Nesting nesting(FDepth, TooDeep, MaxWriteNesting);
    for (const TPropInfo* prop : instance.ClassType().Properties()) {
        // Without write access a value could not be read back, so it is not written.
        if (!prop->HasRead() || !prop->HasWrite() || !prop->IsStored(instance)) continue;
        WriteProperty(instance, *prop);
    }
    // The class's own data follows its published properties; the class calls back
    // DefineStringsProperty or DefineBinaryProperty, with the current path still in front of the
    // names.
    instance.DefineProperties(*this);
}

// The name is written only once it is clear that a value follows. Zero, empty and null values are
// mostly left out, so a reader keeps what the new object already has; ordinal kinds go by their
// declared default instead.
void TWriter::WriteProperty(TPersistent& instance, const TPropInfo& prop)
{
    switch (prop.Kind()) {
    case tkInteger: case tkChar: case tkWChar: case tkEnumeration: case tkSet:
        WriteOrdinalProperty(instance, prop);
        return;
    case tkInt64:
        if (const int64_t v = GetOrdProp(instance, prop); v != 0) {
            WritePropName(prop.Name);
            WriteInteger(v);
        }
        return;
    case tkFloat:
        if (const double v = GetFloatProp(instance, prop); v != 0) {
            WritePropName(prop.Name);
            WriteFloat(v);
        }
        return;
    case tkString: case tkLString: case tkWString:
        // An empty text is written where a text default is declared; left out, it would come back
        // as that default.
        if (const QString v = GetStrProp(instance, prop); !v.isEmpty() || HasTextDefault(instance.ClassType(), prop)) {
            WritePropName(prop.Name);
            WriteString(v);
        }
        return;
    case tkClass:
        WriteObjectProperty(instance, prop);
        return;
    case tkMethod: {
        const TMethod m = GetMethodProp(instance, prop);
        // A method is stored by name, which only OnFindMethodName can supply. Without a handler or
        // a name the property is left out.
        const QString name = m.Assigned() && OnFindMethodName ? OnFindMethodName(m) : QString();
        if (!name.isEmpty()) {
            WritePropName(prop.Name);
            WriteIdent(name);
        }
        return;
    }
    case tkVariant:
        if (const Variant v = GetVariantProp(instance, prop); !v.IsEmpty()) {
            WritePropName(prop.Name);
            WriteVariant(v);
        }
        return;
    default:
        return;
    }
}

// Only a value equal to a declared default is left out, so without one even 0 or an empty set is
// written.
void TWriter::WriteOrdinalProperty(TPersistent& instance, const TPropInfo& prop)
{
    const TTypeInfo& type = *prop.PropType;
    int64_t value = GetOrdProp(instance, prop);
    if (prop.Kind() == tkInteger) {
        // Integer properties are 32-bit in the stream; an unsigned value above 2^31 is stored negative.
        value = static_cast<int32_t>(value);
        // The default is narrowed in the same way, so that a value and default of 4294967295 still
        // match, both as -1.
        if (prop.HasDefault() && value == static_cast<int32_t>(prop.DefaultValue)) return;
    } else if (prop.HasDefault() && value == prop.DefaultValue) {
        return;
    }
    QString ident;
    switch (prop.Kind()) {
    case tkInteger:
        WritePropName(prop.Name);
        // A value that the type has an identifier for is written as that name, others as a number.
        if (type.IntToIdent(static_cast<int>(value), ident))
            WriteIdent(ident);
        else
            WriteInteger(value);
        return;
    case tkChar: case tkWChar:
        WritePropName(prop.Name);
        WriteString(QString(QChar(static_cast<char16_t>(value))));
        return;
    case tkEnumeration:
        // Looked up before the property name is written, so a value without a name raises an error
        // with no name left behind in the output.
        ident = type.GetEnumName(value);
        if (ident.isEmpty())
            throw EWriteError(QStringLiteral("Property %1 holds %2, which is no value of %3")
                                  .arg(prop.Name).arg(value).arg(type.Name));
        WritePropName(prop.Name);
        WriteIdent(ident);
        return;
    default:  // tkSet
        WritePropName(prop.Name);
        WriteSet(type, static_cast<uint64_t>(value));
        return;
    }
}

// A component is written as a reference by name, without its contents, and is left out when it has
// no name. Another object has no value of its own: its properties are written in its place under
// dotted names.
void TWriter::WriteObjectProperty(TPersistent& instance, const TPropInfo& prop)
{
    TPersistent* value = GetObjectProp(instance, prop);
    if (!value) return;
    if (auto* component = dynamic_cast<TComponent*>(value)) {
        const QString ref = ComponentReference(*component);
        if (!ref.isEmpty()) {
            WritePropName(prop.Name);
            WriteIdent(ref);
        }
        return;
    }
    {
        // The block puts the path back before the collection is written: a collection property
        // Items needs the name "Items" below, not "Items.Items".
        const TRestore path(FPropPath, FPropPath + prop.Name + QLatin1Char('.'));
        WriteProperties(*value);
    }
    if (auto* collection = dynamic_cast<TCollection*>(value)) {
        WritePropName(prop.Name);
        WriteCollection(*collection);
    }
}

// The bare name serves for the root, for what it owns, and where the owner is missing or unnamed.
// Otherwise the owner's name goes in front: Edit1 owned by Form2, with another root, gives
// "Form2.Edit1".
QString TWriter::ComponentReference(const TComponent& component) const
{
    const TComponent* owner = component.Owner();
    if (component.Name().isEmpty()) return QString();
    if (!owner || owner == FRoot || &component == FRoot || owner->Name().isEmpty()) return component.Name();
    return owner->Name() + QLatin1Char('.') + component.Name();
}

// An item is a list of properties with its own end mark, and one more mark closes the collection.
// No item class is written, as AddItem knows it from the collection. The loop walks the live list,
// so nothing called while an item is written may add or remove items.
void TWriter::WriteCollection(TCollection& collection)
{
    const Nesting nesting(FDepth, TooDeep, MaxWriteNesting);
    const TRestore path(FPropPath, QString());  // item paths start afresh
    WriteValue(vaCollection);
    for (TCollectionItem* item : collection.ItemList()) {
        WriteListBegin();
        WriteProperties(*item);
        WriteListEnd();
    }
    WriteListEnd();
}

// Only the write function is used here; the read function is for a filer that reads. An empty line
// is still written, as a string of length 0, so the count of lines is kept.
void TWriter::DefineStringsProperty(const QString& name, std::function<void(const QStringList&)>,
                                    std::function<QStringList()> write, bool hasData)
{
    if (!hasData || !write) return;
    WritePropName(name);
    WriteListBegin();
    for (const QString& line : write()) WriteStringNarrow(line);
    WriteListEnd();
}

// With no data not even the name is written, so a reader does not meet the property at all.
void TWriter::DefineBinaryProperty(const QString& name, std::function<void(const QByteArray&)>,
                                   std::function<QByteArray()> write, bool hasData)
{
    if (!hasData || !write) return;
    WritePropName(name);
    WriteBinary(write());
}

// The bytes are returned only when the whole component was written; an exception on the way
// discards the partial output.
QByteArray WriteComponentToBytes(TComponent& root)
{
    QByteArray out;
    TWriter writer(out);
    writer.WriteRootComponent(root);
    return out;
}

}  // namespace brs
