// The library System: text routines (Copy, Pos, Delete, Insert, UpCase, Val, Str), the numeric routines,
// Random and the variant routines, with the Pascal run time's behaviour at the edges (Copy past the end
// gives what is there, Delete outside the text does nothing).
#include "RuntimeTable.h"
#include "PascalScripter.h"
#include "ScriptError.h"

#include <QRandomGenerator>
#include <cmath>

namespace brs::script {
namespace {

void Delete(TatCall& c)
{
    QString s = S(c, 0);
    const int64_t index = I64(c, 1), count = I64(c, 2);
    if (index < 1 || index > s.size() || count <= 0) return;
    s.remove(static_cast<qsizetype>(index - 1), static_cast<qsizetype>(std::min<int64_t>(count, s.size())));
    c.ArgRef(0) = s;
}

void Insert(TatCall& c)
{
    QString s = S(c, 1);
    const int64_t index = std::clamp<int64_t>(I64(c, 2), 1, s.size() + 1);
    s.insert(static_cast<qsizetype>(index - 1), S(c, 0));
    c.ArgRef(1) = s;
}

Variant UpCase(TatCall& c)
{
    const QString s = S(c, 0);
    return s.isEmpty() ? s : QString(s.at(0).toUpper());
}

// The length of the longest start of s that reads as a number (leading blanks, a sign, digits with an
// optional fraction and exponent, or $ and hex digits); 0 when none does. One pass, polling Cancel.
qsizetype NumberPrefix(TatCall& c, const QString& s)
{
    const qsizetype n = s.size();
    qsizetype i = 0, good = 0;
    auto poll = [&] {
        if ((i & 0xFFFF) == 0 && c.Scripter().CancelRequested()) ThrowCancelled(c.Scripter());
    };
    auto digits = [&](bool hex) {
        const qsizetype start = i;
        for (; i < n; ++i) {
            poll();
            const QChar ch = s[i];
            if (!(ch.isDigit() && ch.unicode() < 128)
                && !(hex && ((ch >= QLatin1Char('a') && ch <= QLatin1Char('f')) || (ch >= QLatin1Char('A') && ch <= QLatin1Char('F')))))
                break;
        }
        return i > start;
    };
    for (; i < n && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')); ++i) poll();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
    if (i < n && s[i] == QLatin1Char('$')) {
        ++i;
        return digits(true) ? i : 0;
    }
    if (digits(false)) good = i;
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        if (digits(false) || good) good = i;
    }
    if (good && i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
        if (digits(false)) good = i;
    }
    return good;
}

// Val(S, V, Code): Code is 0, or the position of the first character that stops the number (1 for an
// empty text; trailing blanks stop it, leading ones do not).
void Val(TatCall& c)
{
    const QString s = S(c, 0);
    const bool usable = !s.trimmed().isEmpty() && !s.back().isSpace();
    int64_t i = 0;
    double d = 0;
    if (usable && TryStrToInt64(s, i)) {
        c.ArgRef(1) = Variant(static_cast<long long>(i));
        c.ArgRef(2) = 0;
        return;
    }
    if (usable && TryStrToFloat(s, d)) {
        c.ArgRef(1) = d;
        c.ArgRef(2) = 0;
        return;
    }
    qsizetype good = NumberPrefix(c, s);   // the longest prefix that still is a number
    if (good > 0 && !TryStrToFloat(s.left(good), d)) {
        int64_t h = 0;
        if (TryStrToInt64(s.left(good), h)) d = static_cast<double>(h);
        else good = 0;
    }
    c.ArgRef(1) = good > 0 ? Variant(d) : Variant(0);
    c.ArgRef(2) = static_cast<int>(good + 1);
}

void Str(TatCall& c) { c.ArgRef(1) = c.Arg(0).IsOrdinal() ? c.Arg(0).ToString() : FloatToStr(D(c, 0)); }

Variant Abs(TatCall& c)
{
    const Variant& v = c.Arg(0);
    if (v.IsOrdinal()) return Variant(static_cast<long long>(std::llabs(v.ToInt64())));
    return std::fabs(v.ToDouble());
}

Variant Sqr(TatCall& c)
{
    const Variant& v = c.Arg(0);
    if (v.IsOrdinal()) return Variant(static_cast<long long>(v.ToInt64() * v.ToInt64()));
    return v.ToDouble() * v.ToDouble();
}

Variant Random(TatCall& c)
{
    auto* g = QRandomGenerator::global();
    if (!Has(c, 0)) return g->generateDouble();
    const int64_t range = I64(c, 0);
    return range <= 0 ? Variant(0) : Variant(static_cast<long long>(g->bounded(static_cast<quint64>(range))));
}

Variant Trunc(TatCall& c) { return Whole(std::trunc(D(c, 0))); }
Variant Round(TatCall& c) { return Whole(std::nearbyint(D(c, 0))); }   // halves to even

Variant VarToStr(TatCall& c) { return c.Arg(0).IsNull() ? QString() : c.Arg(0).ToString(); }

Variant VarArrayOf(TatCall& c)
{
    // A single array argument is the open array of the call; anything else is taken as it is.
    if (c.ArgCount() == 1 && c.Arg(0).IsArray()) return c.Arg(0);
    std::vector<Variant> items;
    for (int i = 0; i < c.ArgCount(); ++i) items.push_back(c.Arg(i));
    return Variant::Array(std::move(items));
}

Variant VarArrayHighBound(TatCall& c)
{
    if (!c.Arg(0).IsArray()) throw EScriptClassedError(QStringLiteral("EVariantError"), QStringLiteral("Variant is not an array"));
    return c.Arg(0).ArrayLength() - 1;
}

}  // namespace

// Copy(S, Index, Count): Index below 1 counts as 1, Count past the end takes what is there.
// Copy of a text (from 1) or of an array (from 0: a new array whose elements are those of the source, so
// that rows of a dynamic array of arrays stay shared, as Pascal's shallow Copy has it).
Variant CopyText(TatCall& c)
{
    if (c.Arg(0).IsArray()) {
        const auto& items = c.Arg(0).ArrayItems();
        const auto size = static_cast<int64_t>(items.size());
        int64_t index = Has(c, 1) ? I64(c, 1) : 0;
        int64_t count = Has(c, 2) ? I64(c, 2) : size;
        if (index < 0) { count += index; index = 0; }   // a start before the array takes the count with it
        index = std::min(index, size);
        count = std::clamp<int64_t>(count, 0, size - index);
        return Variant::Array(std::vector<Variant>(items.begin() + index, items.begin() + index + count));
    }
    QString tmp;
    const QString& s = SRef(c, 0, tmp);
    const int64_t index = std::max<int64_t>(I64(c, 1), 1);
    const int64_t count = Has(c, 2) ? I64(c, 2) : s.size();
    if (index > s.size() || count <= 0) return QString();
    return s.mid(static_cast<qsizetype>(index - 1), static_cast<qsizetype>(std::min<int64_t>(count, s.size())));
}

// 0 when SubStr is empty or Offset lies outside the text.
Variant PosText(TatCall& c)
{
    QString tmpSub, tmp;
    const QString& sub = SRef(c, 0, tmpSub);
    const QString& s = SRef(c, 1, tmp);
    const int64_t offset = Has(c, 2) ? I64(c, 2) : 1;
    if (sub.isEmpty() || offset < 1 || offset > s.size()) return 0;
    return static_cast<int>(s.indexOf(sub, static_cast<qsizetype>(offset - 1)) + 1);
}

void InstallSystem(TatLibrary& system)
{
    DefineFunctions(system, {
        {"Copy", 3, 2, CopyText},
        {"Pos", 3, 1, PosText},
        {"UpCase", 1, 0, UpCase},
        {"Abs", 1, 0, Abs},
        {"Sqr", 1, 0, Sqr},
        {"Sqrt", 1, 0, [](TatCall& c) -> Variant { return Finite(std::sqrt(D(c, 0))); }},
        {"Sin", 1, 0, [](TatCall& c) -> Variant { return std::sin(D(c, 0)); }},
        {"Cos", 1, 0, [](TatCall& c) -> Variant { return std::cos(D(c, 0)); }},
        {"ArcTan", 1, 0, [](TatCall& c) -> Variant { return std::atan(D(c, 0)); }},
        {"Exp", 1, 0, [](TatCall& c) -> Variant { return Finite(std::exp(D(c, 0))); }},
        {"Ln", 1, 0, [](TatCall& c) -> Variant { return D(c, 0) <= 0 ? (InvalidFloatOp(), 0.0) : std::log(D(c, 0)); }},
        {"Int", 1, 0, [](TatCall& c) -> Variant { return std::trunc(D(c, 0)); }},
        {"Frac", 1, 0, [](TatCall& c) -> Variant { return D(c, 0) - std::trunc(D(c, 0)); }},
        {"Trunc", 1, 0, Trunc},
        {"Round", 1, 0, Round},
        {"Odd", 1, 0, [](TatCall& c) -> Variant { return (I64(c, 0) & 1) != 0; }},
        {"Pi", 0, 0, [](TatCall&) -> Variant { return M_PI; }},
        {"Random", 1, 1, Random},
        {"VarType", 1, 0, [](TatCall& c) -> Variant { return static_cast<int>(c.Arg(0).VarType()); }},
        {"VarIsNull", 1, 0, [](TatCall& c) -> Variant { return c.Arg(0).IsNull(); }},
        {"VarIsEmpty", 1, 0, [](TatCall& c) -> Variant { return c.Arg(0).IsEmpty(); }},
        {"VarIsArray", 1, 0, [](TatCall& c) -> Variant { return c.Arg(0).IsArray(); }},
        {"Null", 0, 0, [](TatCall&) -> Variant { return Variant::Null(); }},
        {"Unassigned", 0, 0, [](TatCall&) -> Variant { return Variant(); }},
        {"VarToStr", 1, 0, VarToStr},
        {"VarArrayOf", 1, 0, VarArrayOf},
        {"VarArrayLowBound", 2, 1, [](TatCall& c) -> Variant { return VarArrayHighBound(c), 0; }},
        {"VarArrayHighBound", 2, 1, VarArrayHighBound},
    });
    DefineProcedures(system, {
        {"Delete", 3, {0}, Delete},
        {"Insert", 3, {1}, Insert},
        {"Val", 3, {1, 2}, Val},
        {"Str", 2, {1}, Str},
        {"Randomize", 0, {}, [](TatCall&) {}},
    });
    const struct {
        const char* Name;
        int Value;
    } varTypes[] = {{"varEmpty", varEmpty}, {"varNull", varNull}, {"varSmallint", varSmallint},
                    {"varInteger", varInteger}, {"varSingle", varSingle}, {"varDouble", varDouble},
                    {"varCurrency", varCurrency}, {"varDate", varDate}, {"varOleStr", varOleStr},
                    {"varBoolean", varBoolean}, {"varVariant", varVariant}, {"varByte", varByte},
                    {"varInt64", varInt64}, {"varString", varString}, {"varUString", varUString},
                    {"varArray", varArray}};
    for (const auto& t : varTypes) system.AddConstant(QString::fromLatin1(t.Name), t.Value);
}

}  // namespace brs::script
