// The operators of scripts on Variants, with Integer, Double and string fast paths, and the conversions
// that declared variable types apply on assignment. Errors are the foundation's exceptions (a cast error,
// "Division by zero"); the tree adds the position.
#pragma once

#include "foundation/base/Variant.h"

#include <climits>

namespace brs::script {

enum class TBinOp : uint8_t { Add, Sub, Mul, FDiv, IDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Le, Gt, Ge };

// The longest string and the largest array a script may build (a runaway script fails instead of
// exhausting memory).
constexpr qsizetype MaxScriptString = qsizetype(1) << 27;
constexpr int MaxScriptArray = 1 << 24;

inline Variant IntValue(int64_t v)
{
    return (v >= INT_MIN && v <= INT_MAX) ? Variant(static_cast<int>(v)) : Variant(static_cast<long long>(v));
}

Variant BinaryOp(TBinOp op, const Variant& a, const Variant& b);
Variant NegateOp(const Variant& a);
Variant NotOp(const Variant& a);
void CheckStringLength(qsizetype length);
[[noreturn]] void DivisionByZero();

// Integer fast paths: both operands are plain Integers.
inline bool BothInt(const Variant& a, const Variant& b)
{
    return a.VarType() == varInteger && b.VarType() == varInteger;
}

// Declared types of variables, parameters and results.
enum class TSlotType : uint8_t {
    Variant, Integer, Int64, Byte, Word, ShortInt, SmallInt, Cardinal, Double, Date, String, Char, Boolean,
    Array, Object
};

// The type of a declared simple type name (case-insensitive); false when the name is no simple type.
bool SlotTypeByName(const QString& name, TSlotType& type);
// The value a variable of the type starts with (0, '', False, an empty array, nil; Empty for Variant).
Variant DefaultValue(TSlotType type);
// The value converted as an assignment to a variable of the type converts it.
Variant ConvertTo(TSlotType type, Variant value);

}  // namespace brs::script
