// The library VBScript: the Basic run time's functions and constants for Basic-syntax scripts (Pascal
// scripts reach them qualified, VBScript.Mid). Texts: Len, Left, Right, Mid, InStr, InStrRev, LCase,
// UCase, LTrim, RTrim, Trim (spaces only), Space, String, StrReverse, StrComp, Replace, Split, Join, Asc,
// AscW, ChrW, Hex, Oct, FormatNumber; conversions C...; numbers: Int (down), Fix (toward zero), Round
// (halves to even), Sgn, Sqr, Log, Atn, Rnd; checks Is..., VarType and TypeName; arrays: Array, UBound,
// LBound, Filter; dates: Year ... Second, Weekday, DateSerial, TimeSerial, MonthName, WeekdayName,
// DateAdd, DateDiff. Names the Pascal libraries already have with the same meaning (Abs, Exp, Sin, Cos,
// Tan, Chr, Now, Date, Time, Randomize) are theirs.
#include "BasicRuntime.h"
#include "RuntimeTable.h"
#include "ScriptOps.h"

#include "foundation/helpers/DateFormat.h"
#include "foundation/settings/FormatSettings.h"

#include <QRandomGenerator>

#include <cmath>

namespace brs::script {
namespace {

[[noreturn]] void InvalidArgument() { throw Exception(QStringLiteral("Invalid procedure call or argument")); }
[[noreturn]] void TypeMismatch() { throw EScriptClassedError(QStringLiteral("EConvertError"), QStringLiteral("Type mismatch")); }
[[noreturn]] void Overflow() { throw EScriptClassedError(QStringLiteral("EOverflow"), QStringLiteral("Overflow")); }

// Comparison mode arguments: vbBinaryCompare (0) or vbTextCompare (1).
Qt::CaseSensitivity CompareMode(TatCall& c, int i) { return Has(c, i) && I(c, i) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive; }

// A count or position argument that may not be negative.
qsizetype Count(TatCall& c, int i)
{
    const int64_t n = I64(c, i);
    if (n < 0) InvalidArgument();
    return static_cast<qsizetype>(std::min<int64_t>(n, MaxScriptString));
}
// A 1-based start position.
qsizetype Start(TatCall& c, int i)
{
    const int64_t n = I64(c, i);
    if (n < 1) InvalidArgument();
    return static_cast<qsizetype>(std::min<int64_t>(n, MaxScriptString + 1));
}

Variant Mid(TatCall& c)
{
    const QString s = S(c, 0);
    const qsizetype from = Start(c, 1) - 1;
    return Has(c, 2) ? s.mid(from, Count(c, 2)) : s.mid(from);
}

// InStr([start,] text, find[, compare]): the 1-based position, 0 when not found.
Variant InStr(TatCall& c)
{
    const bool withStart = c.ArgCount() >= 3;
    const int first = withStart ? 1 : 0;
    const qsizetype start = withStart ? Start(c, 0) : 1;
    const QString s = S(c, first), find = S(c, first + 1);
    if (start > s.size() + 1) return 0;
    if (find.isEmpty()) return static_cast<int>(start);
    return static_cast<int>(s.indexOf(find, start - 1, CompareMode(c, first + 2)) + 1);
}

// InStrRev(text, find[, start[, compare]]): the last position at or before start (-1: the end).
Variant InStrRev(TatCall& c)
{
    const QString s = S(c, 0), find = S(c, 1);
    const int64_t start = Has(c, 2) ? I64(c, 2) : -1;
    if (start == 0 || start < -1) InvalidArgument();
    const qsizetype end = start == -1 ? s.size() : std::min<qsizetype>(static_cast<qsizetype>(std::min<int64_t>(start, MaxScriptString)), s.size());
    if (find.isEmpty()) return static_cast<int>(end);
    if (find.size() > end) return 0;
    return static_cast<int>(s.lastIndexOf(find, end - find.size(), CompareMode(c, 3)) + 1);
}

Variant TrimSpaces(const QString& s, bool left, bool right)
{
    qsizetype a = 0, b = s.size();
    while (left && a < b && s[a] == QLatin1Char(' ')) ++a;
    while (right && b > a && s[b - 1] == QLatin1Char(' ')) --b;
    return s.mid(a, b - a);
}

Variant StringOf(TatCall& c)
{
    const qsizetype n = Count(c, 0);
    CheckStringLength(n);
    const Variant& ch = c.Arg(1);
    QChar fill;
    if (ch.IsStr()) {
        if (ch.RawString().isEmpty()) InvalidArgument();
        fill = ch.RawString()[0];
    } else {
        fill = QChar(static_cast<char16_t>(ch.ToInt() & 0xFFFF));
    }
    return QString(n, fill);
}

Variant StrComp(TatCall& c)
{
    const int r = S(c, 0).compare(S(c, 1), CompareMode(c, 2));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Replace(text, find, with[, start[, count[, compare]]]): the text from start on, with at most count
// (-1: every) matches replaced from left to right.
Variant Replace(TatCall& c)
{
    const qsizetype start = Has(c, 3) ? Start(c, 3) : 1;
    const QString s = S(c, 0).mid(start - 1), find = S(c, 1), with = S(c, 2);
    int64_t count = Has(c, 4) ? I64(c, 4) : -1;
    if (count < -1) InvalidArgument();
    if (find.isEmpty() || count == 0) return s;
    const Qt::CaseSensitivity cs = CompareMode(c, 5);
    QString out;
    qsizetype from = 0;
    for (qsizetype at = s.indexOf(find, 0, cs); at >= 0 && count != 0; at = s.indexOf(find, from, cs), --count) {
        out += QStringView(s).mid(from, at - from);
        out += with;
        CheckStringLength(out.size());
        from = at + find.size();
    }
    out += QStringView(s).mid(from);
    CheckStringLength(out.size());
    return out;
}

// Split(text[, delimiter[, count[, compare]]]): the parts as an array (empty for an empty text).
Variant Split(TatCall& c)
{
    const QString s = S(c, 0);
    const QString delimiter = Has(c, 1) ? S(c, 1) : QStringLiteral(" ");
    const int64_t limit = Has(c, 2) ? I64(c, 2) : -1;
    if (limit < -1) InvalidArgument();
    std::vector<Variant> parts;
    if (s.isEmpty() || limit == 0) return Variant::Array(std::move(parts));
    if (delimiter.isEmpty()) return Variant::Array({s});
    const Qt::CaseSensitivity cs = CompareMode(c, 3);
    qsizetype from = 0;
    for (qsizetype at = s.indexOf(delimiter, 0, cs);
         at >= 0 && (limit < 0 || static_cast<int64_t>(parts.size()) + 1 < limit); at = s.indexOf(delimiter, from, cs)) {
        if (static_cast<int64_t>(parts.size()) >= MaxScriptArray) throw Exception(QStringLiteral("Array too large"));
        parts.emplace_back(s.mid(from, at - from));
        from = at + delimiter.size();
    }
    parts.emplace_back(s.mid(from));
    return Variant::Array(std::move(parts));
}

Variant Join(TatCall& c)
{
    const Variant& list = c.Arg(0);
    if (!list.IsArray()) TypeMismatch();
    const QString delimiter = Has(c, 1) ? S(c, 1) : QStringLiteral(" ");
    QString out;
    for (int i = 0; i < list.ArrayLength(); ++i) {
        if (i > 0) out += delimiter;
        out += list.ArrayItem(i).ToString();
        CheckStringLength(out.size());
    }
    return out;
}

Variant Asc(TatCall& c)
{
    const QString s = S(c, 0);
    if (s.isEmpty()) InvalidArgument();
    return static_cast<int>(s[0].unicode());
}

Variant ChrW(TatCall& c)
{
    const int code = I(c, 0);
    if (code < 0 || code > 0xFFFF) InvalidArgument();
    return QString(QChar(static_cast<char16_t>(code)));
}

// Hex and Oct of a whole number; a negative one as its 32-bit (or, beyond, 64-bit) two's complement.
template <int Base>
Variant Radix(TatCall& c)
{
    const int64_t v = Whole(std::nearbyint(D(c, 0))).ToInt64();
    const uint64_t bits = v >= INT32_MIN && v < 0 ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
    return QString::number(bits, Base).toUpper();
}

// CInt, CLng, CByte: halves to even, within the type's range.
template <int64_t Lo, int64_t Hi>
Variant ToWhole(TatCall& c)
{
    const double v = std::nearbyint(D(c, 0));
    if (!(v >= static_cast<double>(Lo) && v <= static_cast<double>(Hi))) Overflow();
    return static_cast<int>(v);
}

Variant CDate(TatCall& c)
{
    const Variant& v = c.Arg(0);
    if (!v.IsStr()) return Variant::FromDate(D(c, 0));
    TDateTime d = 0;
    if (!TryStrToDateTime(v.RawString().trimmed(), d, *FormatSettingsSnapshot())) TypeMismatch();
    return Variant::FromDate(d);
}

Variant RoundTo(TatCall& c)
{
    const double v = D(c, 0);
    const int digits = Has(c, 1) ? I(c, 1) : 0;
    if (digits < 0 || digits > 15) InvalidArgument();
    if (digits == 0) return Whole(std::nearbyint(v));
    const double scale = std::pow(10.0, digits);
    return Finite(std::nearbyint(v * scale) / scale);
}

Variant Sgn(TatCall& c)
{
    const double v = D(c, 0);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

Variant Sqr(TatCall& c)
{
    const double v = D(c, 0);
    if (v < 0) InvalidArgument();
    return std::sqrt(v);
}

Variant Log(TatCall& c)
{
    const double v = D(c, 0);
    if (!(v > 0)) InvalidArgument();
    return std::log(v);
}

Variant IsNumeric(TatCall& c)
{
    const Variant& v = c.Arg(0);
    if (v.IsNumeric()) return true;
    if (!v.IsStr()) return false;
    bool ok = false;
    v.RawString().trimmed().toDouble(&ok);
    return ok;
}

Variant IsDate(TatCall& c)
{
    const Variant& v = c.Arg(0);
    if (v.VarType() == varDate) return true;
    TDateTime d = 0;
    return v.IsStr() && TryStrToDateTime(v.RawString().trimmed(), d, *FormatSettingsSnapshot());
}

// The Basic type codes: texts are vbString (8), arrays vbArray + vbVariant.
Variant VarTypeOf(TatCall& c)
{
    const Variant& v = c.Arg(0);
    if (v.IsArray()) return 8192 + 12;
    if (v.IsStr()) return 8;
    if (v.IsObject()) return 9;
    return static_cast<int>(v.VarType());
}

Variant TypeNameOf(TatCall& c)
{
    struct TName {
        TVarType Type;
        const char* Name;
    };
    static constexpr TName Names[] = {
        {varEmpty, "Empty"}, {varNull, "Null"}, {varSmallint, "Integer"}, {varInteger, "Long"}, {varSingle, "Single"},
        {varDouble, "Double"}, {varCurrency, "Currency"}, {varDate, "Date"}, {varBoolean, "Boolean"},
        {varByte, "Byte"}, {varInt64, "LongLong"},
    };
    const Variant& v = c.Arg(0);
    if (v.IsArray()) return QStringLiteral("Variant()");
    if (v.IsStr()) return QStringLiteral("String");
    if (v.IsObject()) {
        const TPersistent* obj = v.ToObject();
        if (const auto* own = dynamic_cast<const basic::TBasicObject*>(obj)) return own->Class->Name;
        return obj ? obj->ClassName() : QStringLiteral("Nothing");
    }
    for (const TName& n : Names)
        if (n.Type == v.VarType()) return QString::fromLatin1(n.Name);
    return QStringLiteral("Unknown");
}

Variant MakeArray(TatCall& c)
{
    std::vector<Variant> items;
    items.reserve(static_cast<size_t>(c.ArgCount()));
    for (int i = 0; i < c.ArgCount(); ++i) items.push_back(c.Arg(i));
    return Variant::Array(std::move(items));
}

// UBound(array[, dimension]): the upper bound of that dimension (the length of the first row's rows ...).
Variant UBound(TatCall& c)
{
    const Variant* level = &c.Arg(0);
    const int dimension = Has(c, 1) ? I(c, 1) : 1;
    if (!level->IsArray()) TypeMismatch();
    if (dimension < 1) InvalidArgument();
    for (int d = 1; d < dimension; ++d) {
        if (level->ArrayLength() == 0 || !level->ArrayItem(0).IsArray()) InvalidArgument();
        level = &level->ArrayItem(0);
    }
    return level->ArrayLength() - 1;
}

Variant LBound(TatCall& c)
{
    if (!c.Arg(0).IsArray()) TypeMismatch();
    return 0;
}

// A date argument within the years 1 to 9999.
TDateTime DateArg(TatCall& c, int i)
{
    const TDateTime d = D(c, i);
    if (!(d >= -693593.0 && d < 2958466.0)) InvalidArgument();
    return d;
}

template <int TDatePart>
Variant DatePart(TatCall& c)
{
    int part[7] = {};
    const TDateTime d = DateArg(c, 0);
    DecodeDate(d, part[0], part[1], part[2]);
    DecodeTime(d, part[3], part[4], part[5], part[6]);
    return part[TDatePart];
}

// Weekday(date[, first day]): 1 for the first day of the week (Sunday unless given) ... 7.
Variant Weekday(TatCall& c)
{
    const int first = Has(c, 1) && I(c, 1) != 0 ? I(c, 1) : 1;
    if (first < 1 || first > 7) InvalidArgument();
    return (WeekDayOf(DateArg(c, 0)) - (first - 1) + 7) % 7 + 1;
}

// DateSerial(year, month, day): months and days outside their range carry into the next unit.
Variant DateSerial(TatCall& c)
{
    const int64_t y = I64(c, 0), m = I64(c, 1), d = I64(c, 2);
    if (y < -100000 || y > 100000 || m < -1200000 || m > 1200000 || d < -4000000 || d > 4000000) InvalidArgument();
    const int64_t months = y * 12 + (m - 1);
    const int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
    if (year < 1 || year > 9999) InvalidArgument();
    return Variant::FromDate(AddMonths(EncodeDate(static_cast<int>(year), 1, 1), months - year * 12) + static_cast<double>(d - 1));
}

Variant TimeSerial(TatCall& c)
{
    const double seconds = static_cast<double>(I64(c, 0)) * 3600 + static_cast<double>(I64(c, 1)) * 60 + static_cast<double>(I64(c, 2));
    return Variant::FromDate(seconds / 86400.0);
}

Variant MonthName(TatCall& c)
{
    const int m = I(c, 0);
    if (m < 1 || m > 12) InvalidArgument();
    const auto settings = FormatSettingsSnapshot();
    const bool abbreviated = Has(c, 1) && c.Arg(1).ToBool();
    return (abbreviated ? settings->ShortMonthNames : settings->LongMonthNames)[static_cast<size_t>(m - 1)];
}

// WeekdayName(day[, abbreviate[, first day]]): day 1 is the first day of the week.
Variant WeekdayName(TatCall& c)
{
    const int day = I(c, 0);
    const int first = Has(c, 2) && I(c, 2) != 0 ? I(c, 2) : 1;
    if (day < 1 || day > 7 || first < 1 || first > 7) InvalidArgument();
    const auto settings = FormatSettingsSnapshot();
    const bool abbreviated = Has(c, 1) && c.Arg(1).ToBool();
    const size_t index = static_cast<size_t>((day - 1 + first - 1) % 7);
    return (abbreviated ? settings->ShortDayNames : settings->LongDayNames)[index];
}

// The intervals of DateAdd and DateDiff: whole months (yyyy, q, m), a number of seconds (y, d, h, n, s),
// weeks of seven days (w: DateAdd adds days) or calendar weeks from the first day of the week (ww).
enum class TIntervalKind { Months, Seconds, Weeks, CalendarWeeks };
struct TInterval {
    const char* Name;
    TIntervalKind Kind;
    int64_t Unit;
};
constexpr TInterval Intervals[] = {
    {"yyyy", TIntervalKind::Months, 12}, {"q", TIntervalKind::Months, 3}, {"m", TIntervalKind::Months, 1},
    {"y", TIntervalKind::Seconds, 86400}, {"d", TIntervalKind::Seconds, 86400}, {"w", TIntervalKind::Weeks, 86400},
    {"ww", TIntervalKind::CalendarWeeks, 7 * 86400}, {"h", TIntervalKind::Seconds, 3600},
    {"n", TIntervalKind::Seconds, 60}, {"s", TIntervalKind::Seconds, 1},
};

const TInterval& IntervalArg(TatCall& c, int i)
{
    const QString name = S(c, i);
    for (const TInterval& v : Intervals)
        if (name.compare(QLatin1String(v.Name), Qt::CaseInsensitive) == 0) return v;
    InvalidArgument();
}

// A date as whole seconds counted from 1899-12-30 00:00 (earlier ones negative), and back.
int64_t SecondsOf(TDateTime d)
{
    int y, m, day, hour, min, sec, ms;
    DecodeDate(d, y, m, day);
    DecodeTime(d, hour, min, sec, ms);
    return static_cast<int64_t>(EncodeDate(y, m, day)) * 86400 + hour * 3600 + min * 60 + sec;
}

Variant DateOfSeconds(int64_t seconds)
{
    const int64_t day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    if (day < -693593 || day >= 2958466) InvalidArgument();
    return Variant::FromDate(ComposeDateTime(static_cast<double>(day), static_cast<double>(seconds - day * 86400) / 86400.0));
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int64_t MonthIndex(TDateTime d)
{
    int y, m, day;
    DecodeDate(d, y, m, day);
    return int64_t(y) * 12 + (m - 1);
}

// DateAdd(interval, number, date): the number taken whole (toward zero); a month added to the 31st ends on
// the last day of a shorter month.
Variant DateAdd(TatCall& c)
{
    const TInterval& interval = IntervalArg(c, 0);
    const double number = std::trunc(D(c, 1));
    const TDateTime date = DateArg(c, 2);
    if (!(std::fabs(number) < 1e12)) InvalidArgument();
    const auto count = static_cast<int64_t>(number);
    if (interval.Kind == TIntervalKind::Months) {
        const int64_t months = MonthIndex(date) + count * interval.Unit;
        if (months < 12 || months >= 10000 * 12) InvalidArgument();
        return Variant::FromDate(AddMonths(date, count * interval.Unit));
    }
    return DateOfSeconds(SecondsOf(date) + count * interval.Unit);
}

// DateDiff(interval, date1, date2[, first day of week]): how many interval boundaries lie between the
// two dates (negative when date2 is earlier); "w" counts whole weeks of seven days.
Variant DateDiff(TatCall& c)
{
    const TInterval& interval = IntervalArg(c, 0);
    const TDateTime from = DateArg(c, 1), to = DateArg(c, 2);
    const int first = Has(c, 3) && I(c, 3) != 0 ? I(c, 3) : 1;
    if (first < 1 || first > 7) InvalidArgument();
    const int64_t a = SecondsOf(from), b = SecondsOf(to);
    switch (interval.Kind) {
    case TIntervalKind::Months: return Whole(static_cast<double>(FloorDiv(MonthIndex(to), interval.Unit) - FloorDiv(MonthIndex(from), interval.Unit)));
    case TIntervalKind::Seconds: return Whole(static_cast<double>(FloorDiv(b, interval.Unit) - FloorDiv(a, interval.Unit)));
    case TIntervalKind::Weeks: return Whole(static_cast<double>((FloorDiv(b, 86400) - FloorDiv(a, 86400)) / 7));
    case TIntervalKind::CalendarWeeks: break;
    }
    const auto weekStart = [first](int64_t seconds) {
        const int64_t day = FloorDiv(seconds, 86400);
        return day - (WeekDayOf(static_cast<double>(day)) - (first - 1) + 7) % 7;
    };
    return Whole(static_cast<double>((weekStart(b) - weekStart(a)) / 7));
}

// A tristate argument: -1 true, 0 false, -2 (or none) the default.
bool Tristate(TatCall& c, int i, bool fallback)
{
    if (!Has(c, i)) return fallback;
    const int v = I(c, i);
    if (v == -2) return fallback;
    if (v != -1 && v != 0) InvalidArgument();
    return v == -1;
}

// FormatNumber(value[, digits[, leading digit[, parentheses for negatives[, group digits]]]]): two
// digits after the separator unless given, halves away from zero, the separators of the format settings.
Variant FormatNumber(TatCall& c)
{
    const double v = Finite(D(c, 0));
    const int digits = Has(c, 1) && I(c, 1) != -1 ? I(c, 1) : 2;
    if (digits < 0 || digits > 99) InvalidArgument();
    const bool leading = Tristate(c, 2, true), parens = Tristate(c, 3, false), group = Tristate(c, 4, true);
    const auto settings = FormatSettingsSnapshot();
    const double scale = std::pow(10.0, digits);
    const double magnitude = std::fabs(v) * scale < 1e15 ? std::round(std::fabs(v) * scale) / scale : std::fabs(v);
    QString text = QString::number(magnitude, 'f', digits);
    const qsizetype point = digits > 0 ? text.indexOf(QLatin1Char('.')) : text.size();
    QString whole = text.left(point);
    const QString fraction = digits > 0 ? settings->DecimalSeparator + text.mid(point + 1) : QString();
    for (qsizetype at = whole.size() - 3; group && at > 0; at -= 3) whole.insert(at, settings->ThousandSeparator);
    if (!leading && whole == QLatin1String("0") && digits > 0) whole.clear();
    text = whole + fraction;
    const bool negative = v < 0 && magnitude != 0;
    if (!negative) return text;
    return parens ? QStringLiteral("(%1)").arg(text) : QStringLiteral("-%1").arg(text);
}

// Filter(texts, value[, include[, compare]]): the texts that contain value (or, include False, do not).
Variant Filter(TatCall& c)
{
    const Variant& list = c.Arg(0);
    if (!list.IsArray()) TypeMismatch();
    const QString value = S(c, 1);
    const bool include = !Has(c, 2) || c.Arg(2).ToBool();
    const Qt::CaseSensitivity cs = CompareMode(c, 3);
    std::vector<Variant> kept;
    for (int i = 0; i < list.ArrayLength(); ++i) {
        const QString item = list.ArrayItem(i).ToString();
        if (item.contains(value, cs) == include) kept.emplace_back(item);
    }
    return Variant::Array(std::move(kept));
}

}  // namespace

void InstallVBScript(TatLibrary& lib)
{
    DefineFunctions(lib, {
        {"Len", 1, 0, [](TatCall& c) -> Variant { return static_cast<int>(S(c, 0).size()); }},
        {"Left", 2, 0, [](TatCall& c) -> Variant { return S(c, 0).left(Count(c, 1)); }},
        {"Right", 2, 0, [](TatCall& c) -> Variant { return S(c, 0).right(Count(c, 1)); }},
        {"Mid", 3, 1, Mid},
        {"InStr", 4, 2, InStr},
        {"InStrRev", 4, 2, InStrRev},
        {"LCase", 1, 0, [](TatCall& c) -> Variant { return S(c, 0).toLower(); }},
        {"UCase", 1, 0, [](TatCall& c) -> Variant { return S(c, 0).toUpper(); }},
        {"LTrim", 1, 0, [](TatCall& c) { return TrimSpaces(S(c, 0), true, false); }},
        {"RTrim", 1, 0, [](TatCall& c) { return TrimSpaces(S(c, 0), false, true); }},
        {"Trim", 1, 0, [](TatCall& c) { return TrimSpaces(S(c, 0), true, true); }},
        {"Space", 1, 0, [](TatCall& c) -> Variant {
             const qsizetype n = Count(c, 0);
             CheckStringLength(n);
             return QString(n, QLatin1Char(' '));
         }},
        {"String", 2, 0, StringOf},
        {"StrReverse", 1, 0, [](TatCall& c) -> Variant {
             QString s = S(c, 0);
             std::reverse(s.begin(), s.end());
             return s;
         }},
        {"StrComp", 3, 1, StrComp},
        {"Replace", 6, 3, Replace},
        {"Split", 4, 3, Split},
        {"Join", 2, 1, Join},
        {"Asc", 1, 0, Asc},
        {"AscW", 1, 0, Asc},
        {"ChrW", 1, 0, ChrW},
        {"Hex", 1, 0, Radix<16>},
        {"Oct", 1, 0, Radix<8>},
        {"CStr", 1, 0, [](TatCall& c) -> Variant { return S(c, 0); }},
        {"CInt", 1, 0, ToWhole<-32768, 32767>},
        {"CLng", 1, 0, ToWhole<INT32_MIN, INT32_MAX>},
        {"CByte", 1, 0, ToWhole<0, 255>},
        {"CDbl", 1, 0, [](TatCall& c) -> Variant { return D(c, 0); }},
        {"CSng", 1, 0, [](TatCall& c) -> Variant { return D(c, 0); }},
        {"CCur", 1, 0, [](TatCall& c) -> Variant { return Finite(std::nearbyint(D(c, 0) * 10000) / 10000); }},
        {"CBool", 1, 0, [](TatCall& c) -> Variant { return c.Arg(0).ToBool(); }},
        {"CDate", 1, 0, CDate},
        {"Int", 1, 0, [](TatCall& c) -> Variant { return Finite(std::floor(D(c, 0))); }},
        {"Fix", 1, 0, [](TatCall& c) -> Variant { return Finite(std::trunc(D(c, 0))); }},
        {"Round", 2, 1, RoundTo},
        {"Sgn", 1, 0, Sgn},
        {"Sqr", 1, 0, Sqr},
        {"Log", 1, 0, Log},
        {"Atn", 1, 0, [](TatCall& c) -> Variant { return std::atan(D(c, 0)); }},
        {"Rnd", 1, 1, [](TatCall&) -> Variant { return QRandomGenerator::global()->generateDouble(); }},
        {"IsArray", 1, 0, [](TatCall& c) -> Variant { return c.Arg(0).IsArray(); }},
        {"IsEmpty", 1, 0, [](TatCall& c) -> Variant { return c.Arg(0).IsEmpty(); }},
        {"IsNull", 1, 0, [](TatCall& c) -> Variant { return c.Arg(0).IsNull(); }},
        {"IsObject", 1, 0, [](TatCall& c) -> Variant { return c.Arg(0).IsObject(); }},
        {"IsNumeric", 1, 0, IsNumeric},
        {"IsDate", 1, 0, IsDate},
        {"VarType", 1, 0, VarTypeOf},
        {"TypeName", 1, 0, TypeNameOf},
        {"Array", -1, 0, MakeArray},
        {"UBound", 2, 1, UBound},
        {"LBound", 2, 1, LBound},
        {"Year", 1, 0, DatePart<0>},
        {"Month", 1, 0, DatePart<1>},
        {"Day", 1, 0, DatePart<2>},
        {"Hour", 1, 0, DatePart<3>},
        {"Minute", 1, 0, DatePart<4>},
        {"Second", 1, 0, DatePart<5>},
        {"Weekday", 2, 1, Weekday},
        {"DateSerial", 3, 0, DateSerial},
        {"TimeSerial", 3, 0, TimeSerial},
        {"MonthName", 2, 1, MonthName},
        {"WeekdayName", 3, 2, WeekdayName},
        {"DateAdd", 3, 0, DateAdd},
        {"DateDiff", 4, 1, DateDiff},
        {"FormatNumber", 5, 4, FormatNumber},
        {"Filter", 4, 2, Filter},
    });
    struct TConstant {
        const char* Name;
        Variant Value;
    };
    const TConstant constants[] = {
        {"vbCrLf", QStringLiteral("\r\n")}, {"vbNewLine", QStringLiteral("\r\n")}, {"vbCr", QStringLiteral("\r")},
        {"vbLf", QStringLiteral("\n")}, {"vbTab", QStringLiteral("\t")}, {"vbNullString", QString()},
        {"vbNullChar", QString(QChar(0))}, {"vbBinaryCompare", 0}, {"vbTextCompare", 1},
        {"vbUseSystemDayOfWeek", 0}, {"vbSunday", 1}, {"vbMonday", 2}, {"vbTuesday", 3}, {"vbWednesday", 4},
        {"vbThursday", 5}, {"vbFriday", 6}, {"vbSaturday", 7}, {"vbTrue", -1}, {"vbFalse", 0},
        {"vbEmpty", 0}, {"vbNull", 1}, {"vbInteger", 2}, {"vbLong", 3}, {"vbSingle", 4}, {"vbDouble", 5},
        {"vbCurrency", 6}, {"vbDate", 7}, {"vbString", 8}, {"vbObject", 9}, {"vbBoolean", 11}, {"vbVariant", 12},
        {"vbByte", 17}, {"vbArray", 8192}, {"Empty", Variant()}, {"Null", Variant::Null()},
    };
    for (const TConstant& k : constants) lib.AddConstant(QLatin1String(k.Name), k.Value);
}

}  // namespace brs::script
