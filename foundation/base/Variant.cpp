/*
 * Implements a tagged value: FType says which field holds the content, and integers, floating
 * values, texts, objects and arrays each have their own. The conversions switch on that tag and
 * throw EVariantTypeCastError where none is defined; AsType and Compare are built on them. Arrays
 * sit behind a shared pointer, so several Variants can use the same items. ArrayItemRef,
 * UnshareArray and SetArrayLength first make a private copy if the items are shared, while
 * SharedArrayItemRef writes to the common ones. Array storage is released through a list instead
 * of by recursion.
 */
#include "Variant.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brs {

namespace {
// Does not return, which is why conversion branches can end with it and need no break.
[[noreturn]] void CastError(const Variant& v, const char* target)
{
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(v.TypeName(), QLatin1String(target)));
}

// Integers are tried first because a double holds them exactly only up to 2^53. On success d is
// filled either way; i is meaningful only if isInt is true.
bool ParseNumber(const QString& s, double& d, int64_t& i, bool& isInt)
{
    if (TryStrToInt64(s, i)) { isInt = true; d = static_cast<double>(i); return true; }
    isInt = false;
    return TryStrToFloat(s, d);
}
// Variant arrays hold Variants that may be arrays again: releasing a deep nest through the elements'
// destructors would recurse once per level and overflow the stack (a script can nest a million levels
// in a loop). The release of an array moves the arrays among its elements to a list of the thread
// instead; the outermost release empties that list one array after another.
thread_local std::vector<Variant>* tPendingArrays = nullptr;

struct TArrayRelease {
    void operator()(std::vector<Variant>* items) const noexcept
    {
        std::vector<Variant> pending;
        const bool outermost = !tPendingArrays;
        if (outermost) tPendingArrays = &pending;
        // Moving the nested arrays out leaves nothing for the delete below to descend into.
        for (Variant& v : *items)
            if (v.IsArray()) tPendingArrays->push_back(std::move(v));
        delete items;
        if (!outermost) return;
        while (!pending.empty()) {
            // The array is taken off the list before it is released at the end of the loop body,
            // because that release may append to the same list.
            Variant last = std::move(pending.back());
            pending.pop_back();
        }   // each array released here puts its own arrays on the list
        // The list is a local of this call, so the pointer must not outlive it.
        tPendingArrays = nullptr;
    }
};

// Arrays must be created here: a shared pointer made without this deleter would bring back the
// recursive release.
std::shared_ptr<std::vector<Variant>> NewItems(std::vector<Variant> items)
{
    return {new std::vector<Variant>(std::move(items)), TArrayRelease{}};
}
}  // namespace

// Boolean is included, so callers that want only real integers must exclude it themselves.
bool Variant::IsOrdinal() const
{
    switch (FType) {
    case varSmallint: case varInteger: case varBoolean: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

// All four kinds keep their value in FDouble, Currency and Date too.
bool Variant::IsFloat() const
{
    return FType == varSingle || FType == varDouble || FType == varCurrency || FType == varDate;
}

QString Variant::TypeName() const
{
    switch (FType) {
    case varEmpty: return QStringLiteral("Empty");
    case varNull: return QStringLiteral("Null");
    case varSmallint: return QStringLiteral("SmallInt");
    case varInteger: return QStringLiteral("Integer");
    case varSingle: return QStringLiteral("Single");
    case varDouble: return QStringLiteral("Double");
    case varCurrency: return QStringLiteral("Currency");
    case varDate: return QStringLiteral("Date");
    case varOleStr: return QStringLiteral("OleStr");
    case varBoolean: return QStringLiteral("Boolean");
    case varShortInt: return QStringLiteral("ShortInt");
    case varByte: return QStringLiteral("Byte");
    case varWord: return QStringLiteral("Word");
    case varLongWord: return QStringLiteral("Cardinal");
    case varInt64: return QStringLiteral("Int64");
    case varUInt64: return QStringLiteral("UInt64");
    case varString: return QStringLiteral("String");
    case varUString: return QStringLiteral("UnicodeString");
    case varObject: return QStringLiteral("Object");
    default: break;
    }
    // An array's tag is a combination of flags, not one of the constants above, so it is tested
    // apart from the switch.
    if (IsArray()) return QStringLiteral("Array Variant");
    return QStringLiteral("Unknown");
}

// Empty counts as 0, but Null throws. A UInt64 comes back with its bits unchanged, so values from
// 2^63 up appear negative.
int64_t Variant::ToInt64() const
{
    switch (FType) {
    case varEmpty: return 0;
    case varNull: CastError(*this, "Int64");
    case varBoolean: return FInt ? -1 : 0;
    case varSingle: case varDouble: case varCurrency: case varDate: {
        // The bound lies just under 2^63, about 9.223e18, so the rounded value fits; NaN and
        // infinities are refused as well.
        if (!std::isfinite(FDouble) || std::fabs(FDouble) > 9.2e18) CastError(*this, "Int64");
        return RoundHalfEven(FDouble);
    }
    case varString: case varUString: case varOleStr: {
        double d; int64_t i; bool isInt;
        if (!ParseNumber(FString, d, i, isInt)) {
            // Only text that is no number is checked for the words, in any letter case and with
            // outer blanks ignored.
            const QString t = FString.trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return -1;
            if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return 0;
            CastError(*this, "Int64");
        }
        return isInt ? i : RoundHalfEven(d);
    }
    case varObject: return static_cast<int64_t>(reinterpret_cast<intptr_t>(FObject));
    default:
        if (IsArray()) CastError(*this, "Int64");
        return FInt;
    }
}

double Variant::ToDouble() const
{
    switch (FType) {
    case varEmpty: return 0;
    case varNull: CastError(*this, "Double");
    case varBoolean: return FInt ? -1 : 0;
    case varSingle: case varDouble: case varCurrency: case varDate: return FDouble;
    // Goes through the unsigned type, or values from 2^63 up would turn negative.
    case varUInt64: return static_cast<double>(static_cast<uint64_t>(FInt));
    case varString: case varUString: case varOleStr: {
        double d; int64_t i; bool isInt;
        if (!ParseNumber(FString, d, i, isInt)) CastError(*this, "Double");
        return d;
    }
    // Objects have no floating value, although ToInt64 gives their address.
    case varObject: CastError(*this, "Double");
    default:
        if (IsArray()) CastError(*this, "Double");
        return static_cast<double>(FInt);
    }
}

bool Variant::ToBool() const
{
    switch (FType) {
    case varEmpty: return false;
    case varNull: CastError(*this, "Boolean");
    case varSingle: case varDouble: case varCurrency: case varDate: return FDouble != 0;
    case varString: case varUString: case varOleStr: {
        // The words are tried before numbers here; any other text must be a number, so "2.5" is
        // true, "0" is false and "yes" throws.
        const QString t = FString.trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
        double d; int64_t i; bool isInt;
        if (!ParseNumber(t, d, i, isInt)) CastError(*this, "Boolean");
        return d != 0;
    }
    case varObject: return FObject != nullptr;
    default:
        if (IsArray()) CastError(*this, "Boolean");
        return FInt != 0;
    }
}

QString Variant::ToString() const
{
    switch (FType) {
    // Null gives an empty text here, while the conversions to numbers and Boolean throw on it.
    case varEmpty: case varNull: return QString();
    case varBoolean: return FInt ? QStringLiteral("True") : QStringLiteral("False");
    // Going through text drops the digits a single cannot carry: 0.10000000149011612 becomes 0.1.
    case varSingle: {
        // A single keeps 7 significant digits.
        return FloatToStr(QString::number(FDouble, 'g', 7).toDouble());
    }
    case varDouble: case varCurrency: return FloatToStr(FDouble);
    case varDate: return DateTimeToStr(FDouble);
    case varString: case varUString: case varOleStr: return FString;
    case varUInt64: return QString::number(static_cast<uint64_t>(FInt));
    case varObject: CastError(*this, "String");
    default:
        if (IsArray()) CastError(*this, "String");
        return QString::number(FInt);
    }
}

TPersistent* Variant::ToObject() const
{
    if (FType == varObject) return FObject;
    if (FType == varEmpty || FType == varNull) return nullptr;
    // An ordinal zero stands for nil; any other number is refused rather than taken as an address.
    if (IsOrdinal() && FInt == 0) return nullptr;
    CastError(*this, "Object");
}

// Converts through the To... methods, so their rules for Null, text and arrays apply to the target
// types that use them.
Variant Variant::AsType(TVarType type) const
{
    if (type == FType) return *this;
    switch (type) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varBoolean: return Variant(ToBool());
    // The small integer types keep just the low bits and raise no range error: 40000 becomes
    // -25536 here, and 300 as a Byte becomes 44. The tag is set afterwards because the value is
    // built as an int.
    case varSmallint: { Variant v(static_cast<int>(static_cast<int16_t>(ToInt64()))); v.FType = varSmallint; return v; }
    case varShortInt: { Variant v(static_cast<int>(static_cast<int8_t>(ToInt64()))); v.FType = varShortInt; return v; }
    case varByte: { Variant v(static_cast<int>(static_cast<uint8_t>(ToInt64()))); v.FType = varByte; return v; }
    case varWord: { Variant v(static_cast<int>(static_cast<uint16_t>(ToInt64()))); v.FType = varWord; return v; }
    case varInteger: return Variant(static_cast<int>(ToInt64()));
    case varLongWord: return Variant(static_cast<unsigned>(ToInt64()));
    case varInt64: return Variant(static_cast<long long>(ToInt64()));
    case varUInt64: return Variant(static_cast<unsigned long long>(ToInt64()));
    case varSingle: return Variant(static_cast<float>(ToDouble()));
    case varDouble: return Variant(ToDouble());
    // Currency keeps four decimals, rounded half away from zero: 1.23456 becomes 1.2346.
    case varCurrency: return FromCurrency(std::round(ToDouble() * 10000.0) / 10000.0);
    case varDate: {
        if (IsStr()) {
            TDateTime d;
            if (TryStrToDateTime(FString, d)) return FromDate(d);
            CastError(*this, "Date");
        }
        return FromDate(ToDouble());
    }
    // The three text types differ only in their tag, so the requested one is set on the result.
    case varString: case varUString: case varOleStr: { Variant v(ToString()); v.FType = type; return v; }
    case varObject: return Variant(ToObject());
    default: break;
    }
    CastError(*this, "Unknown");
}

// Returns -1, 0 or 1. The order of the tests matters: Null must be settled first, since the
// conversions further down throw on it, and the general comparison as doubles comes last.
int Variant::Compare(const Variant& o) const
{
    auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (IsNull() || o.IsNull()) {
        if (IsNull() && o.IsNull()) return 0;
        return IsNull() ? -1 : 1;
    }
    if (IsArray() || o.IsArray()) CastError(IsArray() ? *this : o, "Integer");
    if (IsObject() || o.IsObject()) {
        // Objects are ordered by address. The other side must convert to an object, so nil, Empty
        // or 0 will do and a text throws.
        return sign(reinterpret_cast<uintptr_t>(ToObject()), reinterpret_cast<uintptr_t>(o.ToObject()));
    }
    // Empty acts as "" beside a text and as 0 beside a number. Two texts are compared as texts, so
    // "10" comes before "9", but "10" against the number 9 is greater.
    const bool aStr = IsStr() || IsEmpty(), bStr = o.IsStr() || o.IsEmpty();
    if (aStr && bStr)
        return sign(ToString().compare(o.ToString(), Qt::CaseSensitive), 0);
    if (FType == varBoolean && o.FType == varBoolean)
        return sign(FInt ? 1 : 0, o.FInt ? 1 : 0) * -1;  // True (-1) < False (0), as Delphi's numeric rule
    // Compared as int64 to keep large values apart, which doubles would merge above 2^53. UInt64
    // is left out because its upper half would look negative.
    if (IsOrdinal() && o.IsOrdinal() && FType != varUInt64 && o.FType != varUInt64)
        return sign(ToInt64(), o.ToInt64());
    return sign(ToDouble(), o.ToDouble());
}

bool Variant::operator==(const Variant& o) const
{
    // Null equals only Null.
    if (IsNull() || o.IsNull()) return IsNull() && o.IsNull();
    try {
        return Compare(o) == 0;
    } catch (const EVariantTypeCastError&) {
        return false;  // a text that is no number is not equal to a number
    }
}

// Stricter than ==: the types must match too, so Integer 1 and Double 1 are equal but not the
// same. Arrays are compared item by item under the same rule, and their lengths must agree.
bool Variant::SameAs(const Variant& o) const
{
    if (FType != o.FType) return false;
    switch (FType) {
    case varEmpty: case varNull: return true;
    case varSingle: case varDouble: case varCurrency: case varDate: return FDouble == o.FDouble;
    case varString: case varUString: case varOleStr: return FString == o.FString;
    case varObject: return FObject == o.FObject;
    default:
        if (IsArray()) {
            const auto& a = ArrayItems(); const auto& b = o.ArrayItems();
            return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                              [](const Variant& x, const Variant& y) { return x.SameAs(y); });
        }
        return FInt == o.FInt;
    }
}

Variant Variant::Array(std::vector<Variant> items)
{
    Variant v;
    v.FType = static_cast<TVarType>(varArray | varVariant);
    v.FArray = NewItems(std::move(items));
    return v;
}

// The reference points into the array's own storage, so it must not be used after the array is
// resized or replaced.
const std::vector<Variant>& Variant::ArrayItems() const
{
    if (!IsArray()) CastError(*this, "Array Variant");
    return *FArray;
}

const Variant& Variant::ArrayItem(int index) const
{
    const auto& items = ArrayItems();
    if (index < 0 || index >= static_cast<int>(items.size()))
        throw EListError(QStringLiteral("Variant or safe array index out of bounds"));
    return items[static_cast<size_t>(index)];
}

// For writing through one Variant alone: shared items are copied first, so the other holders keep
// their old values.
Variant& Variant::ArrayItemRef(int index)
{
    // Runs before the copy, so a bad index or a value that is no array throws with nothing
    // changed.
    ArrayItem(index);  // checks
    if (FArray.use_count() > 1) FArray = NewItems(*FArray);
    return (*FArray)[static_cast<size_t>(index)];
}

// Skips the copy on purpose: a write through this reference is seen by all Variants that share the
// items.
Variant& Variant::SharedArrayItemRef(int index)
{
    ArrayItem(index);  // checks
    return (*FArray)[static_cast<size_t>(index)];
}

void Variant::UnshareArray()
{
    // Does nothing if there is no array or this Variant is its only holder.
    if (FArray && FArray.use_count() > 1) FArray = NewItems(*FArray);
}

// A value that is not an array is discarded and replaced by an empty array. Growing adds default
// Variants, shrinking drops the tail, and a negative length counts as 0.
void Variant::SetArrayLength(int length)
{
    if (!IsArray()) *this = Array({});
    else if (FArray.use_count() > 1) FArray = NewItems(*FArray);
    FArray->resize(static_cast<size_t>(std::max(length, 0)));
}

}  // namespace brs
