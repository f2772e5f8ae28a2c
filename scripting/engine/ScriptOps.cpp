/*
 * Evaluates the operators of scripts on their values, opens and reads files within limits, and
 * converts values to declared slot types. BinaryOp is the entry for two operands: two arrays go to
 * SetOp, comparisons to the value's own equality and Compare, and the remaining operators to
 * Arith, which settles Null, Booleans and texts before it turns both operands into numbers with
 * ToNum. Integer work ends in IntArith, whose results IntValue narrows again. Sets rest on one
 * form, made by SetValue: sorted, without duplicates. Nothing here keeps state between calls.
 */
#include "ScriptOps.h"

#include "ScriptRegistry.h"
#include "foundation/base/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cmath>

namespace brs::script {

// Throws in both cases, so callers such as IntArith can divide on the next line without a return
// between.
void DivisionByZero(bool floating)
{
    if (floating) throw EScriptClassedError(QStringLiteral("EZeroDivide"), QStringLiteral("Floating point division by zero"));
    throw EScriptClassedError(QStringLiteral("EDivByZero"), QStringLiteral("Division by zero"));
}

namespace {

// A numeric operand: an integer unless it is a float or a text that holds no integer.
struct TNum {
    bool IsInt = true;
    int64_t I = 0;
    double D = 0;
};

// Sorts an operand into integer or floating point: '12' and ' 12 ' become the integer 12, while
// '1.5' fails the integer parse and is read as a double. Trimming matters for the integer attempt
// alone.
TNum ToNum(const TScriptValue& v)
{
    TNum n;
    if (v.IsFloat()) { n.IsInt = false; n.D = v.ToDouble(); return n; }
    if (v.IsStr()) {
        int64_t i;
        if (TryStrToInt64(v.RawString().trimmed(), i)) { n.I = i; n.D = static_cast<double>(i); return n; }
        n.IsInt = false;
        n.D = v.ToDouble();  // raises for a text that is no number
        return n;
    }
    n.I = v.ToInt64();  // raises for objects and arrays
    n.D = static_cast<double>(n.I);
    return n;
}

// Computes on two 64-bit integers. IntValue makes the result an Integer when it fits 32 bits and
// an Int64 otherwise, so 2147483647 + 1 gives the Int64 2147483648.
TScriptValue IntArith(TBinOp op, int64_t a, int64_t b)
{
    int64_t r = 0;
    switch (op) {
    case TBinOp::Add:
        __builtin_add_overflow(a, b, &r);   // Int64 arithmetic wraps around
        return IntValue(r);
    case TBinOp::Sub:
        __builtin_sub_overflow(a, b, &r);   // Int64 arithmetic wraps around
        return IntValue(r);
    case TBinOp::Mul:
        __builtin_mul_overflow(a, b, &r);   // Int64 arithmetic wraps around
        return IntValue(r);
    case TBinOp::IDiv:
        if (b == 0) DivisionByZero();
        // The lowest Int64 divided by -1 has no 64-bit result and would trap on common processors;
        // 0 - a wraps around instead.
        if (b == -1) return IntArith(TBinOp::Sub, 0, a);
        return IntValue(a / b);
    case TBinOp::Mod:
        if (b == 0) DivisionByZero();
        // The remainder by -1 is zero for any number, and computing it would trap for the lowest
        // Int64 as the division does.
        if (b == -1) return TScriptValue(0);
        return IntValue(a % b);
    case TBinOp::And: return IntValue(a & b);
    case TBinOp::Or: return IntValue(a | b);
    case TBinOp::Xor: return IntValue(a ^ b);
    // The shift works on the unsigned pattern and takes the count modulo 64, since a count of 64
    // or more is undefined in C++: 1 shl 65 gives 2.
    case TBinOp::Shl: return IntValue(static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 63)));
    case TBinOp::Shr: return IntValue(static_cast<int64_t>(static_cast<uint64_t>(a) >> (b & 63)));
    default: break;
    }
    return TScriptValue();
}

// Handles the operators that are no comparison. The order of the tests decides the meaning: Null
// wins over everything, then two Booleans, then text joining, then numbers.
TScriptValue Arith(TBinOp op, const TScriptValue& a, const TScriptValue& b)
{
    if (a.IsNull() || b.IsNull()) return TScriptValue::Null();
    const bool boolOp = op == TBinOp::And || op == TBinOp::Or || op == TBinOp::Xor;
    // Two Booleans give a Boolean; with one Boolean and one number the operation falls through to
    // the bitwise form on integers.
    if (boolOp && a.VarType() == varBoolean && b.VarType() == varBoolean) {
        const bool x = a.RawInt() != 0, y = b.RawInt() != 0;
        return TScriptValue(op == TBinOp::And ? (x && y) : op == TBinOp::Or ? (x || y) : (x != y));
    }
    // Joining needs a text on one side and a text or Empty on the other. So '1' + '2' is '12',
    // whereas '1' + 2 goes on to the numbers and gives 3.
    if (op == TBinOp::Add && (a.IsStr() || a.IsEmpty()) && (b.IsStr() || b.IsEmpty()) && (a.IsStr() || b.IsStr())) {
        if (!a.IsStr()) return TScriptValue(b.RawString());   // Empty + text
        if (!b.IsStr()) return TScriptValue(a.RawString());
        CheckStringLength(a.RawString().size() + b.RawString().size());
        return TScriptValue(a.RawString() + b.RawString());
    }
    const TNum x = ToNum(a), y = ToNum(b);
    const bool intOnly = op == TBinOp::IDiv || op == TBinOp::Mod || boolOp || op == TBinOp::Shl || op == TBinOp::Shr;
    if (intOnly) {
        // Operators defined on integers convert a floating operand through the value's own
        // ToInt64, so its rounding and range rules apply here too.
        const int64_t xi = x.IsInt ? x.I : TScriptValue(x.D).ToInt64(), yi = y.IsInt ? y.I : TScriptValue(y.D).ToInt64();
        return IntArith(op, xi, yi);
    }
    if (op == TBinOp::FDiv) {
        // The slash yields a Double even for two integers, 6 / 2 being 3.0, which is why D is
        // filled for integers as well.
        if (y.D == 0) DivisionByZero(true);
        return TScriptValue(x.D / y.D);
    }
    // Add, Sub and Mul are what is left here. Two integers stay exact in 64 bits; one floating
    // operand moves the whole operation to doubles.
    if (x.IsInt && y.IsInt) return IntArith(op, x.I, y.I);
    switch (op) {
    case TBinOp::Add: return TScriptValue(x.D + y.D);
    case TBinOp::Sub: return TScriptValue(x.D - y.D);
    default: return TScriptValue(x.D * y.D);
    }
}

}  // namespace

void CheckStringLength(qsizetype length)
{
    if (length > MaxScriptString) throw Exception(QStringLiteral("Out of memory: string too long"));
}

// Checks the kind of the file before and after opening it. The caller owns the descriptor returned
// and must close it; reason is written on failure and left alone on success.
int OpenRegularFile(const QString& path, int flags, QString& reason)
{
    const QByteArray name = QFile::encodeName(path);
    const auto refuse = [&reason](int error) {
        reason = error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("Not a regular file");
        return -1;
    };
    struct stat st{};
    // Looking first avoids opening a device or a FIFO at all, because the open itself can block or
    // have an effect.
    if (::stat(name.constData(), &st) != 0) return refuse(errno);
    if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
    if (!S_ISREG(st.st_mode)) return refuse(0);
    // The file may have been replaced since: opened without blocking and checked again.
    const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(0);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void OpenRegularFileForReading(QFile& file, const QString& path)
{
    QString reason;
    const int fd = OpenRegularFile(path, O_RDONLY, reason);
    // With AutoCloseHandle the QFile takes the descriptor over and closes it; when its open fails
    // the descriptor is still this function's to close.
    if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return;
    if (fd >= 0) {
        reason = file.errorString();
        ::close(fd);
    }
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
}

// Reads until the device reports its end, holding at most limit + 1 bytes. The extra byte is what
// tells a source of exactly limit bytes from a longer one. out is filled on success and empty
// otherwise.
bool ReadAllBounded(QIODevice& device, qsizetype limit, QByteArray& out)
{
    out.clear();
    const qint64 known = device.isSequential() ? 0 : device.size() - device.pos();
    if (known > limit) return false;
    // A regular file reads at its size; devices and /proc files (size 0) grow in steps up to the limit.
    QByteArray bytes(static_cast<qsizetype>(std::clamp<qint64>(known + 1, 4096, limit + 1)), Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > limit) return false;
            // Doubling is cut off at limit + 1. With a limit of 10000 and a sequential device the
            // buffer goes 4096, 8192, 10001, and the 10001st byte makes the read fail.
            bytes.resize(std::min<qsizetype>(have * 2, limit + 1));
        }
        const qint64 n = device.read(bytes.data() + have, bytes.size() - have);
        if (n < 0) throw EReadError(QStringLiteral("Stream read error"));
        if (n == 0) break;
        have += static_cast<qsizetype>(n);
        if (have > limit) return false;
    }
    bytes.truncate(have);
    out = std::move(bytes);
    return true;
}

// Brings an array into set form, which SetOp and its binary searches depend on. Empty counts as
// the empty set; any other value that is no array raises a cast error.
TScriptValue SetValue(const TScriptValue& a)
{
    if (a.IsEmpty()) return TScriptValue::Array({});
    if (!a.IsArray()) throw EVariantTypeCastError(QStringLiteral("Set expected"));
    std::vector<TScriptValue> items = a.ArrayItems();
    // Sorting has to come first: std::unique drops equal neighbours only.
    std::sort(items.begin(), items.end(), [](const TScriptValue& x, const TScriptValue& y) { return x.Compare(y) < 0; });
    items.erase(std::unique(items.begin(), items.end(), [](const TScriptValue& x, const TScriptValue& y) { return x == y; }),
                items.end());
    return TScriptValue::Array(std::move(items));
}

namespace {

// Union, difference, intersection and the comparisons of two sets (two arrays).
TScriptValue SetOp(TBinOp op, const TScriptValue& a, const TScriptValue& b)
{
    // Both operands are normalised even if a script built them as plain arrays, so [3,1,3] and
    // [1,3] compare equal.
    const TScriptValue x = SetValue(a), y = SetValue(b);
    const auto& xs = x.ArrayItems();
    const auto& ys = y.ArrayItems();
    auto has = [](const std::vector<TScriptValue>& set, const TScriptValue& e) {
        return std::binary_search(set.begin(), set.end(), e, [](const TScriptValue& p, const TScriptValue& q) { return p.Compare(q) < 0; });
    };
    auto subset = [&](const std::vector<TScriptValue>& p, const std::vector<TScriptValue>& q) {
        return std::all_of(p.begin(), p.end(), [&](const TScriptValue& e) { return has(q, e); });
    };
    switch (op) {
    case TBinOp::Add: {
        std::vector<TScriptValue> r = xs;
        r.insert(r.end(), ys.begin(), ys.end());
        return SetValue(TScriptValue::Array(std::move(r)));
    }
    case TBinOp::Sub: case TBinOp::Mul: {
        std::vector<TScriptValue> r;
        // Walking the sorted left set keeps the result sorted and distinct, so it needs no further
        // SetValue, unlike the union above.
        for (const TScriptValue& e : xs)
            if (has(ys, e) == (op == TBinOp::Mul)) r.push_back(e);
        return TScriptValue::Array(std::move(r));
    }
    // With distinct elements, equal sizes and one inclusion already prove equality.
    case TBinOp::Eq: return TScriptValue(xs.size() == ys.size() && subset(xs, ys));
    case TBinOp::Ne: return TScriptValue(!(xs.size() == ys.size() && subset(xs, ys)));
    case TBinOp::Le: return TScriptValue(subset(xs, ys));
    case TBinOp::Ge: return TScriptValue(subset(ys, xs));
    default: throw EScriptClassedError(QStringLiteral("EInvalidOp"), QStringLiteral("Invalid set operation"));
    }
}

}  // namespace

// Chooses the operation by operand kind first and operator second. Two arrays leave at once, so
// the comparisons below see at most one array.
TScriptValue BinaryOp(TBinOp op, const TScriptValue& a, const TScriptValue& b)
{
    if (a.IsArray() && b.IsArray()) return SetOp(op, a, b);
    // Booleans are ordinals of the language: False < True.
    if (a.VarType() == varBoolean && b.VarType() == varBoolean && op >= TBinOp::Lt) {
        // The test op >= Lt relies on the four ordering operators standing last in TBinOp; Eq and
        // Ne on Booleans take the general path below.
        const int x = a.RawInt() ? 1 : 0, y = b.RawInt() ? 1 : 0;
        return TScriptValue(op == TBinOp::Lt ? x < y : op == TBinOp::Le ? x <= y : op == TBinOp::Gt ? x > y : x >= y);
    }
    switch (op) {
    case TBinOp::Eq: return TScriptValue(a == b);
    case TBinOp::Ne: return TScriptValue(a != b);
    case TBinOp::Lt: return TScriptValue(a.Compare(b) < 0);
    case TBinOp::Le: return TScriptValue(a.Compare(b) <= 0);
    case TBinOp::Gt: return TScriptValue(a.Compare(b) > 0);
    case TBinOp::Ge: return TScriptValue(a.Compare(b) >= 0);
    default: return Arith(op, a, b);
    }
}

// Negation is 0 - n for integers, so the lowest Int64 stays itself by wrapping around. Null stays
// Null.
TScriptValue NegateOp(const TScriptValue& a)
{
    if (a.IsNull()) return a;
    const TNum n = ToNum(a);
    return n.IsInt ? IntArith(TBinOp::Sub, 0, n.I) : TScriptValue(-n.D);
}

// A Boolean is flipped while an integer has its bits inverted: not True is False, not 5 is -6.
TScriptValue NotOp(const TScriptValue& a)
{
    if (a.IsNull()) return a;
    if (a.VarType() == varBoolean) return TScriptValue(a.RawInt() == 0);
    return IntValue(~ToNum(a).I);
}

namespace {
struct TTypeName {
    const char* Name;
    TSlotType Type;
};
constexpr std::array TypeNames = {
    TTypeName{"Variant", TSlotType::Variant}, TTypeName{"OleVariant", TSlotType::Variant},
    TTypeName{"Integer", TSlotType::Integer}, TTypeName{"LongInt", TSlotType::Integer},
    TTypeName{"Int64", TSlotType::Int64}, TTypeName{"Byte", TSlotType::Byte}, TTypeName{"Word", TSlotType::Word},
    TTypeName{"ShortInt", TSlotType::ShortInt}, TTypeName{"SmallInt", TSlotType::SmallInt},
    TTypeName{"Cardinal", TSlotType::Cardinal}, TTypeName{"LongWord", TSlotType::Cardinal},
    TTypeName{"Double", TSlotType::Double}, TTypeName{"Single", TSlotType::Double},
    TTypeName{"Extended", TSlotType::Double}, TTypeName{"Real", TSlotType::Double},
    TTypeName{"Currency", TSlotType::Double}, TTypeName{"TDateTime", TSlotType::Date},
    TTypeName{"TDate", TSlotType::Date}, TTypeName{"TTime", TSlotType::Date},
    TTypeName{"String", TSlotType::String}, TTypeName{"AnsiString", TSlotType::String},
    TTypeName{"WideString", TSlotType::String}, TTypeName{"UnicodeString", TSlotType::String},
    TTypeName{"ShortString", TSlotType::String}, TTypeName{"Char", TSlotType::Char},
    TTypeName{"WideChar", TSlotType::Char}, TTypeName{"AnsiChar", TSlotType::Char},
    TTypeName{"Boolean", TSlotType::Boolean}, TTypeName{"TObject", TSlotType::Object},
};
}  // namespace

// Leaves type untouched when the name is not in the table, so callers must look at the result
// before using it.
bool SlotTypeByName(const QString& name, TSlotType& type)
{
    for (const TTypeName& t : TypeNames) {
        if (name.compare(QLatin1String(t.Name), Qt::CaseInsensitive) == 0) { type = t.Type; return true; }
    }
    return false;
}

// The type chosen matters as well as the zero: an Int64 slot starts as an Int64 and a Date slot as
// a date, not as a plain Integer 0.
TScriptValue DefaultValue(TSlotType type)
{
    switch (type) {
    case TSlotType::Variant: return TScriptValue();
    case TSlotType::Double: return TScriptValue(0.0);
    case TSlotType::Date: return TScriptValue::FromDate(0);
    case TSlotType::String: case TSlotType::Char: return TScriptValue(QString());
    case TSlotType::Boolean: return TScriptValue(false);
    case TSlotType::Array: case TSlotType::Set: return TScriptValue::Array({});
    case TSlotType::Object: return TScriptValue(static_cast<TPersistent*>(nullptr));
    case TSlotType::Int64: return TScriptValue(0LL);
    default: return TScriptValue(0);
    }
}

// The value is taken by copy so that one already of the right type can be handed straight back.
// Variant, Object and Array slots accept it unchanged.
TScriptValue ConvertTo(TSlotType type, TScriptValue value)
{
    switch (type) {
    case TSlotType::Variant: case TSlotType::Object: case TSlotType::Array: return value;
    case TSlotType::Integer:
        if (value.VarType() == varInteger) return value;
        return TScriptValue(static_cast<int>(static_cast<int32_t>(value.ToInt64())));
    case TSlotType::Int64: return TScriptValue(static_cast<long long>(value.ToInt64()));
    // The narrow integer types keep the low bits instead of checking the range: 300 stored in a
    // Byte gives 44, and 200 in a ShortInt gives -56.
    case TSlotType::Byte: return TScriptValue(static_cast<int>(static_cast<uint8_t>(value.ToInt64())));
    case TSlotType::Word: return TScriptValue(static_cast<int>(static_cast<uint16_t>(value.ToInt64())));
    case TSlotType::ShortInt: return TScriptValue(static_cast<int>(static_cast<int8_t>(value.ToInt64())));
    case TSlotType::SmallInt: return TScriptValue(static_cast<int>(static_cast<int16_t>(value.ToInt64())));
    // The unsigned 32-bit range does not fit an Integer, hence the Int64 result: -1 becomes
    // 4294967295.
    case TSlotType::Cardinal: return TScriptValue(static_cast<long long>(static_cast<uint32_t>(value.ToInt64())));
    case TSlotType::Double:
        if (value.VarType() == varDouble) return value;
        return TScriptValue(value.ToDouble());
    case TSlotType::Date: return value.AsType(varDate);
    case TSlotType::String:
        if (value.VarType() == varUString) return value;
        return TScriptValue(value.ToString());
    // A Char is a text of at most one character; an empty text stays empty.
    case TSlotType::Char: return TScriptValue(value.IsStr() ? value.RawString().left(1) : value.ToString().left(1));
    case TSlotType::Boolean: return TScriptValue(value.ToBool());
    case TSlotType::Set: return SetValue(value);
    }
    return value;
}

}  // namespace brs::script
