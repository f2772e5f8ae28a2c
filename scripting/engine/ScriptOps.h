// The operators of scripts on their values (TScriptValue), with Integer, Double and string fast paths,
// and the conversions that declared variable types apply on assignment. Errors are the foundation's
// exceptions (a cast error, "Division by zero"); the tree adds the position.
#pragma once

#include "ScriptValue.h"

#include <QFile>
#include <QIODevice>

#include <climits>

namespace brs::script {

enum class TBinOp : uint8_t { Add, Sub, Mul, FDiv, IDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Le, Gt, Ge };

// The most memory one string, array, list, stream or file read of a script may take, in bytes (a
// runaway script fails instead of exhausting memory); strings and arrays count their characters and
// elements by their size.
constexpr qsizetype MaxScriptBytes = qsizetype(64) << 20;
constexpr qsizetype MaxScriptString = MaxScriptBytes / qsizetype(sizeof(QChar));
// Arrays count their elements by the engine's compact value (a 2 MB byte array fits); what many of them
// take together is the run's memory budget's to bound.
constexpr int MaxScriptArray = static_cast<int>(MaxScriptBytes / qsizetype(sizeof(TScriptValue)));

inline TScriptValue IntValue(int64_t v)
{
    return (v >= INT_MIN && v <= INT_MAX) ? TScriptValue(static_cast<int>(v)) : TScriptValue(static_cast<long long>(v));
}

// A text value that takes the text over (Variant's constructor copies it: two atomic reference count
// updates of a shared text on every native result).
inline Variant TextValue(QString&& s)
{
    Variant v{QString()};
    v.RawStringRef() = std::move(s);
    return v;
}

TScriptValue BinaryOp(TBinOp op, const TScriptValue& a, const TScriptValue& b);
TScriptValue NegateOp(const TScriptValue& a);
TScriptValue NotOp(const TScriptValue& a);
// Sets are arrays of their distinct elements in ascending order; SetValue makes one of any array.
TScriptValue SetValue(const TScriptValue& a);
void CheckStringLength(qsizetype length);
// The whole of an open file or device, at most limit bytes: false (nothing read) when it holds more, so
// that /dev/zero or a huge file fails at the cap instead of exhausting memory.
bool ReadAllBounded(QIODevice& device, qsizetype limit, QByteArray& out);
// Opens a regular file (open(2) flags; never blocking, so a FIFO cannot hang the run): its descriptor,
// or -1 with the reason set when it is missing, is no regular file (a device, a FIFO, a socket, a folder)
// or cannot be opened.
int OpenRegularFile(const QString& path, int flags, QString& reason);
// The same into file for reading; EFOpenError "Cannot open file ..." when it cannot.
void OpenRegularFileForReading(QFile& file, const QString& path);
[[noreturn]] void DivisionByZero(bool floating = false);   // EZeroDivide or EDivByZero

// Integer fast paths: both operands are plain Integers.
inline bool BothInt(const TScriptValue& a, const TScriptValue& b)
{
    return a.VarType() == varInteger && b.VarType() == varInteger;
}

// Declared types of variables, parameters and results.
enum class TSlotType : uint8_t {
    Variant, Integer, Int64, Byte, Word, ShortInt, SmallInt, Cardinal, Double, Date, String, Char, Boolean,
    Array, Object, Set
};

// The type of a declared simple type name (case-insensitive); false when the name is no simple type.
bool SlotTypeByName(const QString& name, TSlotType& type);
// The value a variable of the type starts with (0, '', False, an empty array, nil; Empty for Variant).
TScriptValue DefaultValue(TSlotType type);
// The value converted as an assignment to a variable of the type converts it.
TScriptValue ConvertTo(TSlotType type, TScriptValue value);

}  // namespace brs::script
