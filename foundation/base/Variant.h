// Variant: a value of one of several types with Delphi semantics. Empty (never assigned) and Null
// (explicitly no value) are distinct; conversions and comparisons follow Delphi's variant rules, with
// numbers formatted and parsed in the fixed "." format.
#pragma once

#include "SysUtils.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace brs {

class TPersistent;

// Delphi's VarType codes; varObject is ours (an object reference, as published object properties give).
enum TVarType : uint16_t {
    varEmpty = 0x0000, varNull = 0x0001, varSmallint = 0x0002, varInteger = 0x0003, varSingle = 0x0004,
    varDouble = 0x0005, varCurrency = 0x0006, varDate = 0x0007, varOleStr = 0x0008, varBoolean = 0x000B,
    varShortInt = 0x0010, varByte = 0x0011, varWord = 0x0012, varLongWord = 0x0013, varInt64 = 0x0014,
    varUInt64 = 0x0015, varString = 0x0100, varUString = 0x0102, varObject = 0x0FF0,
    varVariant = 0x000C, varArray = 0x2000,
};

class Variant {
public:
    Variant() = default;                             // Empty
    static Variant Null() { Variant v; v.FType = varNull; return v; }
    Variant(bool b) : FType(varBoolean) { FInt = b ? 1 : 0; }
    Variant(int i) : FType(varInteger) { FInt = i; }
    Variant(unsigned u) : FType(varLongWord) { FInt = u; }
    Variant(long long i) : FType(varInt64) { FInt = i; }
    Variant(long i) : FType(varInt64) { FInt = i; }
    Variant(unsigned long long u) : FType(varUInt64) { FInt = static_cast<int64_t>(u); }
    Variant(unsigned long u) : FType(varUInt64) { FInt = static_cast<int64_t>(u); }
    Variant(double d) : FType(varDouble) { FDouble = d; }
    Variant(float f) : FType(varSingle) { FDouble = f; }
    Variant(const QString& s) : FType(varUString), FString(s) {}
    Variant(const char* s) : FType(varUString), FString(QString::fromUtf8(s)) {}
    Variant(TPersistent* obj) : FType(varObject), FObject(obj) {}
    static Variant FromDate(TDateTime d) { Variant v(d); v.FType = varDate; return v; }
    static Variant FromCurrency(double c) { Variant v(c); v.FType = varCurrency; return v; }
    static Variant FromSmallint(int16_t i) { Variant v(static_cast<int>(i)); v.FType = varSmallint; return v; }
    static Variant FromByte(uint8_t i) { Variant v(static_cast<int>(i)); v.FType = varByte; return v; }
    // A variant array of variants (VarType varArray or varVariant), indexed from 0. Copies share the
    // elements until one of them writes (value semantics, as Delphi's variant arrays).
    static Variant Array(std::vector<Variant> items);

    TVarType VarType() const { return FType; }
    bool IsEmpty() const { return FType == varEmpty; }
    bool IsNull() const { return FType == varNull; }
    bool IsClear() const { return FType == varEmpty; }
    bool IsEmptyOrNull() const { return FType == varEmpty || FType == varNull; }
    bool IsOrdinal() const;   // integer types and Boolean
    bool IsFloat() const;     // single, double, currency, date
    bool IsNumeric() const { return IsOrdinal() || IsFloat(); }
    bool IsStr() const { return FType == varString || FType == varUString || FType == varOleStr; }
    bool IsObject() const { return FType == varObject; }
    bool IsArray() const { return (FType & varArray) != 0; }

    // Variant arrays. ArrayLength is 0 for anything else; ArrayItem raises EVariantTypeCastError on a
    // non-array and EListError on an index out of range. Writing unshares the elements first.
    int ArrayLength() const { return FArray ? static_cast<int>(FArray->size()) : 0; }
    const Variant& ArrayItem(int index) const;
    Variant& ArrayItemRef(int index);
    // Reference semantics (a script's dynamic arrays): writes the element in the elements this Variant
    // shares with its copies, so that every copy sees it. UnshareArray gives this Variant elements of its
    // own (a copy when they are shared); it does nothing for a non-array.
    Variant& SharedArrayItemRef(int index);
    void UnshareArray();
    void SetArrayLength(int length);   // grows with Empty elements; makes an empty array of a non-array
    const std::vector<Variant>& ArrayItems() const;

    // Conversions. Empty converts to 0, "" or false; Null raises EVariantTypeCastError, except ToString
    // which gives "" (as VarToStr does). A text that is no number raises EVariantTypeCastError.
    // A float converts to an integer by rounding halves to even; Boolean true is -1 as an integer.
    int64_t ToInt64() const;
    int ToInt() const { return static_cast<int>(ToInt64()); }
    double ToDouble() const;
    bool ToBool() const;
    QString ToString() const;
    TPersistent* ToObject() const;   // none for Empty/Null/0; raises for other types

    // Delphi's VarAsType.
    Variant AsType(TVarType type) const;

    // Delphi's comparison: numbers numerically, texts as case-sensitive texts, a text against a number
    // as numbers; Null equals only Null and sorts before everything (loose rules).
    int Compare(const Variant& other) const;  // -1, 0, 1
    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }
    bool operator<(const Variant& o) const { return Compare(o) < 0; }
    bool operator>(const Variant& o) const { return Compare(o) > 0; }
    bool operator<=(const Variant& o) const { return Compare(o) <= 0; }
    bool operator>=(const Variant& o) const { return Compare(o) >= 0; }

    // The same type and value (no conversion), as a test or a cache needs it.
    bool SameAs(const Variant& o) const;

    // Hot paths of the script engine: store an Integer or clear (Delphi's VarClear) without going through
    // a temporary when no text or array has to be released.
    void AssignInt(int v)
    {
        if (FString.isNull() && !FArray) { FType = varInteger; FInt = v; FObject = nullptr; }
        else *this = Variant(v);
    }
    void Clear()
    {
        if (FString.isNull() && !FArray) { FType = varEmpty; FInt = 0; FObject = nullptr; }
        else *this = Variant();
    }
    // Direct access for hot paths (the script engine) that have checked VarType() first.
    int64_t RawInt() const { return FInt; }
    double RawDouble() const { return FDouble; }
    const QString& RawString() const { return FString; }
    QString& RawStringRef() { return FString; }

    QString TypeName() const;  // Delphi's names: "Empty", "Null", "Integer", "Double", "UnicodeString" ...

private:
    TVarType FType = varEmpty;
    int64_t FInt = 0;
    double FDouble = 0;
    QString FString;
    TPersistent* FObject = nullptr;
    std::shared_ptr<std::vector<Variant>> FArray;
};

// Delphi's helpers over variants.
inline QString VarToStr(const Variant& v) { return v.ToString(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline Variant VarToStrDef(const Variant& v, const QString& def) { return v.IsEmptyOrNull() ? Variant(def) : Variant(v.ToString()); }

}  // namespace brs
