// The library SysUtils: number and date texts (after the program's own format settings, never the
// process locale), Format, trimming, case and comparison, date parts, file names and files, Abort and
// Sleep, and the exception classes the run time raises.
#include "RuntimeTable.h"
#include "ScriptOps.h"
#include "ScriptRuntime.h"

#include "foundation/helpers/DateFormat.h"
#include "foundation/settings/FormatSettings.h"
#include "foundation/base/Variant.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace brs::script {
namespace {

// Implements the script routines for texts, numbers, dates, file names and files, and registers
// them under their Pascal names together with the exception classes. InstallSysUtils ties a name
// and an argument count to a function taking a TatCall, which reads its arguments by index and
// either returns a Variant or writes through ArgRef and Result. Text conversions come in variants
// that raise, that return a default or that report success, built on shared parsing calls. Format
// and the exceptions' CreateFmt share FormatArgs, and the files flag decides whether routines that
// touch the disk are registered.
Variant IntToHex(TatCall& c)
{
    const int digits = Has(c, 1) ? std::clamp(I(c, 1), 0, 32) : 0;
    // An Integer shows its 32 bits (IntToHex(-1, 8) is FFFFFFFF), an Int64 its 64.
    const Variant& v = c.Arg(0);
    const quint64 bits = v.VarType() == varInteger ? quint64(static_cast<quint32>(v.RawInt())) : static_cast<quint64>(I64(c, 0));
    // Pads with zeros but never cuts: IntToHex(255, 4) is 00FF, and IntToHex(4096, 2) stays 1000.
    return QString::number(bits, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

Variant StrToIntDef(TatCall& c)
{
    int64_t v = 0;
    // Text that parses as 64 bits but does not fit an Integer, such as 3000000000, counts as not
    // converting. The default is handed back as it came, whatever its type.
    return TryStrToInt64(S(c, 0), v) && v >= INT32_MIN && v <= INT32_MAX ? Variant(static_cast<int>(v)) : c.Arg(1);
}

Variant StrToFloatDef(TatCall& c)
{
    double v = 0;
    return TryStrToFloat(S(c, 0), v) ? Variant(v) : c.Arg(1);
}

// Widths and precisions of Format beyond this fail before anything is built ('%2147483647d' would
// otherwise ask for a 4 GB string).
constexpr int64_t MaxFormatWidth = 1 << 20;

// Checks the width and precision of every format specifier (%[index:][-][width][.precision]type; '*'
// takes them from the arguments in order).
void CheckFormatWidths(const QString& fmt, const std::vector<Variant>& args)
{
    size_t next = 0;
    const qsizetype n = fmt.size();
    auto number = [&](qsizetype& i, bool& star) {
        star = false;
        if (i < n && fmt[i] == QLatin1Char('*')) { ++i; star = true; return int64_t(0); }
        int64_t v = 0;
        while (i < n && fmt[i].isDigit()) {
            // Capping the value just above the limit keeps a long run of digits from overflowing,
            // while check still sees it as too large.
            v = std::min<int64_t>(v * 10 + fmt[i].digitValue(), MaxFormatWidth + 1);
            ++i;
        }
        return v;
    };
    auto check = [&](int64_t v) {
        if (v > MaxFormatWidth) throw EConvertError(QStringLiteral("Format width or precision too large in '%1'").arg(fmt));
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (fmt[i] != QLatin1Char('%')) continue;
        if (++i < n && fmt[i] == QLatin1Char('%')) continue;
        bool star;
        const qsizetype start = i;
        // These digits may be an index or already the width, and the character after them decides.
        // In "%2:10d" the 2 becomes the next argument and 10 is read as width; in "%10d" there is
        // no colon, so i goes back and 10 is read again.
        int64_t v = number(i, star);
        if (i < n && fmt[i] == QLatin1Char(':')) {   // an index: the arguments go on from there
            next = star ? next + 1 : static_cast<size_t>(v);
            ++i;
        } else {
            i = start;
        }
        if (i < n && fmt[i] == QLatin1Char('-')) ++i;
        v = number(i, star);
        // A width from an argument may be negative, so its size is what counts. For "%*.*f" with
        // 8, 2 and 3.14 the width takes argument 0, the precision argument 1, and the conversion
        // itself argument 2. When the arguments run out the value stays 0 and passes.
        if (star && next < args.size()) v = std::llabs(args[next++].ToInt64());
        check(v);
        if (i < n && fmt[i] == QLatin1Char('.')) {
            ++i;
            v = number(i, star);
            if (star && next < args.size()) v = std::llabs(args[next++].ToInt64());
            check(v);
        }
        ++next;   // the argument of the conversion
    }
}

// The arguments of Format: an array literal, or a single value.
Variant FormatArgs(TatCall& c)
{
    const Variant& a = c.Arg(1);
    const std::vector<Variant> args = a.IsArray() ? a.ArrayItems() : std::vector<Variant>{a};
    // Runs before Format builds the text. The result is measured afterwards too, because many
    // permitted widths can still add up to an overlong string.
    CheckFormatWidths(S(c, 0), args);
    const QString out = Format(S(c, 0), args);
    CheckStringLength(out.size());
    return Variant(out);
}

// Control characters count as blanks along with the space, while a no-break space (160) does not.
bool IsBlank(QChar ch) { return ch.unicode() <= 32; }

Variant Trim(TatCall& c)
{
    const QString s = S(c, 0);
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    // For a text of blanks the first loop has moved b to the end, so the length is 0 and the
    // result empty.
    return s.mid(b, e - b);
}

Variant TrimLeft(TatCall& c)
{
    const QString s = S(c, 0);
    qsizetype b = 0;
    while (b < s.size() && IsBlank(s[b])) ++b;
    return s.mid(b);
}

Variant TrimRight(TatCall& c)
{
    const QString s = S(c, 0);
    qsizetype e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return s.left(e);
}

// Changes the 26 ASCII letters and leaves a letter such as "Ä" alone; AnsiLowerCase handles those
// through Qt.
Variant LowerCase(TatCall& c)
{
    QString s = S(c, 0);
    for (QChar& ch : s)
        if (ch >= u'A' && ch <= u'Z') ch = QChar(ch.unicode() + 32);
    return s;
}

// QString::compare promises just the sign of its result, so scripts testing for exactly -1 or 1
// need it reduced.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

Variant CompareText(TatCall& c) { return Sign(UpperCase(S(c, 0)).compare(UpperCase(S(c, 1)))); }
Variant CompareStr(TatCall& c) { return Sign(S(c, 0).compare(S(c, 1))); }

Variant QuotedStr(TatCall& c)
{
    QString s = S(c, 0);
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too: it's becomes 'it''s'.
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// "-1" and "0", or "True" and "False" when asked for the words.
Variant BoolToStr(TatCall& c)
{
    const bool b = c.Arg(0).ToBool();
    if (Has(c, 1) && c.Arg(1).ToBool()) return Variant(b ? "True" : "False");
    return Variant(b ? "-1" : "0");
}

Variant DateOf(TDateTime d) { return Variant::FromDate(d); }

// These three go through the same formatter as FormatDateTime, so DateToStr(d) equals
// FormatDateTime('ddddd', d).
Variant DateToStrFn(TatCall& c) { return ScriptFormatDateTime(QStringLiteral("ddddd"), D(c, 0)); }
Variant TimeToStrFn(TatCall& c) { return ScriptFormatDateTime(QStringLiteral("tt"), D(c, 0)); }
Variant DateTimeToStrFn(TatCall& c) { return ScriptFormatDateTime(QStringLiteral("c"), D(c, 0)); }

Variant StrToDateTimeFn(TatCall& c)
{
    TDateTime d = 0;
    // The snapshot is a temporary that lives until the end of this condition, long enough for the
    // parser to use the settings by reference.
    if (!TryStrToDateTime(S(c, 0), d, *FormatSettingsSnapshot()))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(S(c, 0)));
    return DateOf(d);
}

Variant StrToDateFn(TatCall& c)
{
    TDateTime d = 0;
    if (!TryStrToDate(S(c, 0), d, *FormatSettingsSnapshot()))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(S(c, 0)));
    return DateOf(d);
}

// Decodes into locals before writing, so an exception from DecodeDate leaves the script's
// variables untouched. The indexes written have to match the by-reference list given when the
// procedure is registered.
void DecodeDateProc(TatCall& c)
{
    int y, m, d;
    DecodeDate(D(c, 0), y, m, d);
    c.ArgRef(1) = y;
    c.ArgRef(2) = m;
    c.ArgRef(3) = d;
}

void DecodeTimeProc(TatCall& c)
{
    int h, n, s, z;
    DecodeTime(D(c, 0), h, n, s, z);
    c.ArgRef(1) = h;
    c.ArgRef(2) = n;
    c.ArgRef(3) = s;
    c.ArgRef(4) = z;
}

// 1 = Sunday ... 7 = Saturday.
Variant DayOfWeekFn(TatCall& c)
{
    return WeekDayOf(D(c, 0)) + 1;
}

Variant IncMonthFn(TatCall& c) { return DateOf(AddMonths(D(c, 0), Has(c, 1) ? I64(c, 1) : 1)); }

// File names: both separators count, as scripts written elsewhere use "\".
qsizetype LastDelimiter(const QString& s, bool withDrive)
{
    // For "C:\tmp\a.txt" this gives 6, so the path is the first 7 characters and the name the
    // rest. The -1 for no delimiter fits callers that add 1: the name is then the whole text and
    // the path empty.
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (s[i] == u'/' || s[i] == u'\\' || (withDrive && s[i] == u':')) return i;
    return -1;
}

qsizetype ExtStart(const QString& s)
{
    const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
    // A dot before the last delimiter belongs to a folder, so "dir.d/file" has no extension.
    // "a.tar.gz" gives the start of ".gz", and a leading dot counts: ".profile" is all extension.
    return dot > LastDelimiter(s, true) ? dot : -1;
}

Variant ExtractFileName(TatCall& c) { const QString s = S(c, 0); return s.mid(LastDelimiter(s, true) + 1); }
Variant ExtractFilePath(TatCall& c) { const QString s = S(c, 0); return s.left(LastDelimiter(s, true) + 1); }

Variant ExtractFileDir(TatCall& c)
{
    const QString s = S(c, 0);
    const qsizetype d = LastDelimiter(s, true);
    // Drops the separator except where it carries meaning: "/tmp/a" gives "/tmp", but "/a" keeps
    // "/" and "C:a" keeps "C:". Without a delimiter d is -1 and the result is empty.
    return s.left(d > 0 && s[d] != u':' ? d : d + 1);
}

Variant ExtractFileExt(TatCall& c)
{
    const QString s = S(c, 0);
    const qsizetype e = ExtStart(s);
    return e < 0 ? QString() : s.mid(e);
}

Variant ChangeFileExt(TatCall& c)
{
    const QString s = S(c, 0);
    const qsizetype e = ExtStart(s);
    // The new extension brings its own dot: "a.txt" with ".bak" gives "a.bak", with an empty text
    // "a". A name without an extension gets it appended.
    return (e < 0 ? s : s.left(e)) + S(c, 1);
}

Variant IncludeTrailingPathDelimiter(TatCall& c)
{
    const QString s = S(c, 0);
    return s.endsWith(QLatin1Char('/')) ? s : s + QLatin1Char('/');
}

Variant ExcludeTrailingPathDelimiter(TatCall& c)
{
    QString s = S(c, 0);
    // The size test keeps the root "/" from becoming an empty path.
    if (s.size() > 1 && s.endsWith(QLatin1Char('/'))) s.chop(1);
    return s;
}

Variant FileExists(TatCall& c) { return QFileInfo(S(c, 0)).isFile(); }
Variant DirectoryExists(TatCall& c) { return QFileInfo(S(c, 0)).isDir(); }
Variant DeleteFile(TatCall& c) { return QFileInfo(S(c, 0)).isFile() && QFile::remove(S(c, 0)); }
// RenameFile never replaces an existing file.
Variant RenameFile(TatCall& c) { return !QFileInfo::exists(S(c, 1)) && QFile::rename(S(c, 0), S(c, 1)); }
Variant CreateDir(TatCall& c) { return !S(c, 0).isEmpty() && QDir().mkdir(S(c, 0)); }
// Unlike CreateDir, this makes missing parent folders and succeeds when the folder already exists.
Variant ForceDirectories(TatCall& c) { return !S(c, 0).isEmpty() && QDir().mkpath(S(c, 0)); }

void Abort(TatCall&) { throw EAbort(QStringLiteral("Operation aborted")); }
}  // namespace

// Placed outside the unnamed namespace, which is closed and reopened around it, so that it has
// external linkage.
void ThrowCancelled(const TatPascalScripter& scripter) { scripter.ThrowCancelled(); }

namespace {

// Sleeps in short slices so that a Cancel ends the run at once; the host breathes between them.
void Sleep(TatCall& c)
{
    // Negative times become 0 and longer ones a minute. With 0 the deadline has already expired,
    // so the loop does not run.
    const int64_t ms = std::clamp<int64_t>(I64(c, 0), 0, 60000);
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        c.Scripter().Breathe();
        // Asked after Breathe, so a cancel requested while the host had control takes effect
        // before the next slice.
        if (c.Scripter().CancelRequested()) ThrowCancelled(c.Scripter());
        // The slice shrinks to the time remaining, at most 10 ms, and time spent in Breathe counts
        // against the deadline.
        QThread::msleep(static_cast<unsigned long>(std::clamp<int64_t>(deadline.remainingTime(), 0, 10)));
    }
}

// StringReplace(S, Old, New, Flags): Flags is a set of rfReplaceAll (0) and rfIgnoreCase (1).
Variant StringReplace(TatCall& c)
{
    QString s = S(c, 0);
    const QString from = S(c, 1), to = S(c, 2);
    bool all = false, ignoreCase = false;
    const Variant& flags = c.Arg(3);
    const std::vector<Variant> items = flags.IsArray() ? flags.ArrayItems() : std::vector<Variant>{flags};
    for (const Variant& f : items) {
        // Skipped so that a missing flag is not converted to a number and taken for 0, which means
        // rfReplaceAll.
        if (f.IsEmptyOrNull()) continue;
        if (f.ToInt64() == 0) all = true;
        else if (f.ToInt64() == 1) ignoreCase = true;
    }
    // An empty search text matches at position 0, so going on would insert the new text instead of
    // leaving S unchanged.
    if (from.isEmpty()) return s;
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (all) {
        s.replace(from, to, cs);
    } else {
        const qsizetype at = s.indexOf(from, 0, cs);
        // Replaces the first match alone: 'aXbx' with 'x' to '-' and rfIgnoreCase gives 'a-bx',
        // and with rfReplaceAll added 'a-b-'.
        if (at >= 0) s.replace(at, from.size(), to);
    }
    CheckStringLength(s.size());
    return s;
}

// TryStrToInt(S, Value) and TryStrToFloat(S, Value): Value is written only when S converts.
void TryStrToIntFn(TatCall& c)
{
    int64_t v = 0;
    // Uses the same 32-bit range as StrToIntDef, so 3000000000 reports False and leaves Value
    // alone.
    const bool ok = TryStrToInt64(S(c, 0), v) && v >= INT32_MIN && v <= INT32_MAX;
    if (ok) c.ArgRef(1) = Variant(static_cast<int>(v));
    c.Result = ok;
}

void TryStrToFloatFn(TatCall& c)
{
    double v = 0;
    const bool ok = TryStrToFloat(S(c, 0), v);
    if (ok) c.ArgRef(1) = v;
    c.Result = ok;
}

// TryStrToDate(S, Value): as StrToDate reads it; Value is written only when S is a date.
void TryStrToDateFn(TatCall& c)
{
    TDateTime d = 0;
    const bool ok = TryStrToDate(S(c, 0), d, *FormatSettingsSnapshot());
    if (ok) c.ArgRef(1) = DateOf(d);
    c.Result = ok;
}

// The concatenation of any number of strings.
Variant Concat(TatCall& c)
{
    QString s;
    for (int i = 0; i < c.ArgCount(); ++i) {
        s += c.Arg(i).ToString();
        // Measured after each piece, so the text stops growing at the first argument that takes it
        // over the limit.
        CheckStringLength(s.size());
    }
    return s;
}

// The exception classes with their parents; the first has the scripter's Exception as its parent.
const struct {
    const char* Name;
    // Null stands for the scripter's Exception. A named parent has to appear earlier in the table,
    // because the classes are defined in this order and the parent is looked up by name.
    const char* Parent;
} ExceptionClasses[] = {
    {"EAbort", nullptr},          {"EConvertError", nullptr},       {"EVariantError", nullptr},
    {"EVariantTypeCastError", "EConvertError"},                    {"EMathError", nullptr},
    {"EInvalidOp", "EMathError"}, {"EZeroDivide", "EMathError"},    {"EListError", nullptr},
    {"EStringListError", "EListError"},                            {"EStreamError", nullptr},
    {"EFOpenError", "EStreamError"}, {"EFCreateError", "EStreamError"}, {"EReadError", "EStreamError"},
    {"EWriteError", "EStreamError"}, {"EIntError", nullptr},         {"EDivByZero", "EIntError"},
    {"ERangeError", "EIntError"},    {"EAccessViolation", nullptr},
};

}  // namespace

// The time stays; the day is clipped to the length of the target month.
TDateTime AddMonths(TDateTime value, int64_t count)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    // Counts months from year 0, so carrying into another year is plain division. January 31, 2024
    // plus 1 gives 24289, which is year 2024 with remainder 1, February, and the day is clipped to
    // 29.
    const int64_t months = int64_t(y) * 12 + (m - 1) + count;
    // Limits the result to years 1 to 9999, checked before the narrowing to int.
    if (months < 12 || months >= 10000 * 12) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    y = static_cast<int>(months / 12);
    m = static_cast<int>(months % 12) + 1;
    const TDateTime date = EncodeDate(y, m, std::min(d, DaysInMonth(y, m)));
    // Before day 0 the time of day counts away from zero: -1.25 is day -1 at 6:00. The fraction is
    // therefore taken without its sign and subtracted again when the new date is negative.
    const double time = std::fabs(value - std::trunc(value));
    return date < 0 ? date - time : date + time;
}

void InstallSysUtils(TatLibrary& lib, const TatScriptClass& exception, bool files)
{
    // A row holds the name, the number of arguments and how many of those at the end may be left
    // out; -1, as for Concat, takes any number.
    DefineFunctions(lib, {
        {"IntToStr", 1, 0, [](TatCall& c) -> Variant { return IntToStr(I64(c, 0)); }},
        {"IntToHex", 2, 1, IntToHex},
        {"StrToInt", 1, 0, [](TatCall& c) -> Variant { return StrToInt(S(c, 0)); }},
        {"StrToInt64", 1, 0, [](TatCall& c) -> Variant { return Variant(static_cast<long long>(StrToInt64(S(c, 0)))); }},
        {"StrToIntDef", 2, 0, StrToIntDef},
        {"StrToFloat", 1, 0, [](TatCall& c) -> Variant { return StrToFloat(S(c, 0)); }},
        {"StrToFloatDef", 2, 0, StrToFloatDef},
        // A positive exponent without its sign, as Pascal writes it ("1E20").
        {"FloatToStr", 1, 0, [](TatCall& c) -> Variant { return FloatToStr(D(c, 0)).replace(QLatin1String("E+"), QLatin1String("E")); }},
        {"FormatFloat", 2, 0, [](TatCall& c) -> Variant { return FormatFloat(S(c, 0), D(c, 1)); }},
        {"Format", 2, 0, FormatArgs},
        {"DateToStr", 1, 0, DateToStrFn},
        {"TimeToStr", 1, 0, TimeToStrFn},
        {"DateTimeToStr", 1, 0, DateTimeToStrFn},
        {"StrToDate", 1, 0, StrToDateFn},
        {"StrToDateTime", 1, 0, StrToDateTimeFn},
        {"FormatDateTime", 2, 0, [](TatCall& c) -> Variant {
             QString tmp;
             return ScriptFormatDateTime(SRef(c, 0, tmp), D(c, 1));
         }},
        {"Trim", 1, 0, Trim},
        {"TrimLeft", 1, 0, TrimLeft},
        {"TrimRight", 1, 0, TrimRight},
        {"UpperCase", 1, 0, [](TatCall& c) -> Variant { return UpperCase(S(c, 0)); }},
        {"LowerCase", 1, 0, LowerCase},
        {"AnsiUpperCase", 1, 0, [](TatCall& c) -> Variant { return S(c, 0).toUpper(); }},
        {"AnsiLowerCase", 1, 0, [](TatCall& c) -> Variant { return S(c, 0).toLower(); }},
        {"CompareText", 2, 0, CompareText},
        {"CompareStr", 2, 0, CompareStr},
        {"SameText", 2, 0, [](TatCall& c) -> Variant { return UpperCase(S(c, 0)) == UpperCase(S(c, 1)); }},
        {"QuotedStr", 1, 0, QuotedStr},
        {"BoolToStr", 2, 1, BoolToStr},
        {"Now", 0, 0, [](TatCall&) -> Variant { return DateOf(Now()); }},
        {"Date", 0, 0, [](TatCall&) -> Variant { return DateOf(Date()); }},
        {"Time", 0, 0, [](TatCall&) -> Variant { const TDateTime n = Now(); return DateOf(n - std::floor(n)); }},
        {"EncodeDate", 3, 0, [](TatCall& c) -> Variant { return DateOf(EncodeDate(I(c, 0), I(c, 1), I(c, 2))); }},
        {"EncodeTime", 4, 0, [](TatCall& c) -> Variant { return DateOf(EncodeTime(I(c, 0), I(c, 1), I(c, 2), I(c, 3))); }},
        {"DayOfWeek", 1, 0, DayOfWeekFn},
        {"IncMonth", 2, 1, IncMonthFn},
        {"IsLeapYear", 1, 0, [](TatCall& c) -> Variant { return IsLeapYear(I(c, 0)); }},
        {"ExtractFileName", 1, 0, ExtractFileName},
        {"ExtractFilePath", 1, 0, ExtractFilePath},
        {"ExtractFileDir", 1, 0, ExtractFileDir},
        {"ExtractFileExt", 1, 0, ExtractFileExt},
        {"ChangeFileExt", 2, 0, ChangeFileExt},
        {"IncludeTrailingPathDelimiter", 1, 0, IncludeTrailingPathDelimiter},
        {"ExcludeTrailingPathDelimiter", 1, 0, ExcludeTrailingPathDelimiter},
        {"ExtractFileDrive", 1, 0, [](TatCall&) -> Variant { return QString(); }},   // no drives here
        {"StringReplace", 4, 0, StringReplace},
        {"AnsiPos", 2, 0, [](TatCall& c) -> Variant { return static_cast<int>(S(c, 1).indexOf(S(c, 0)) + 1); }},
        {"AnsiCompareText", 2, 0, [](TatCall& c) -> Variant { return Sign(S(c, 0).compare(S(c, 1), Qt::CaseInsensitive)); }},
        {"AnsiSameText", 2, 0, [](TatCall& c) -> Variant { return S(c, 0).compare(S(c, 1), Qt::CaseInsensitive) == 0; }},
        {"Concat", -1, 0, Concat},
    });
    // Defined one by one because they need a result and a by-reference argument together, which
    // the function rows have no column for.
    lib.DefineMethod(QStringLiteral("TryStrToInt"), 2, true, TryStrToIntFn).ByRef({1});
    lib.DefineMethod(QStringLiteral("TryStrToFloat"), 2, true, TryStrToFloatFn).ByRef({1});
    lib.DefineMethod(QStringLiteral("TryStrToDate"), 2, true, TryStrToDateFn).ByRef({1});
    // StringReplace compares its flags with the literals 0 and 1, so these values and that code
    // have to change together.
    lib.AddConstant(QStringLiteral("rfReplaceAll"), Variant(0));
    lib.AddConstant(QStringLiteral("rfIgnoreCase"), Variant(1));
    if (files) {
        DefineFunctions(lib, {
            {"FileExists", 1, 0, FileExists},
            {"DirectoryExists", 1, 0, DirectoryExists},
            {"DeleteFile", 1, 0, DeleteFile},
            {"RenameFile", 2, 0, RenameFile},
            {"CreateDir", 1, 0, CreateDir},
            {"ForceDirectories", 1, 0, ForceDirectories},
            {"GetCurrentDir", 0, 0, [](TatCall&) -> Variant { return QDir::currentPath(); }},
            {"RemoveDir", 1, 0, [](TatCall& c) -> Variant { return !S(c, 0).isEmpty() && QDir().rmdir(S(c, 0)); }},
            {"GetEnvironmentVariable", 1, 0, [](TatCall& c) -> Variant { return qEnvironmentVariable(S(c, 0).toLocal8Bit().constData()); }},
        });
        // Sleep, like GetEnvironmentVariable above, depends on the files flag although it touches
        // no file.
        DefineProcedures(lib, {{"Sleep", 1, {}, Sleep}});
        InstallFileSearch(lib);
    }
    DefineProcedures(lib, {
        {"DecodeDate", 4, {1, 2, 3}, DecodeDateProc},
        {"DecodeTime", 5, {1, 2, 3, 4}, DecodeTimeProc},
        {"Abort", 0, {}, Abort},
    });
    for (const auto& e : ExceptionClasses) {
        const TatScriptClass* parent = e.Parent ? lib.FindClass(QString::fromLatin1(e.Parent)) : &exception;
        lib.DefineClass(QString::fromLatin1(e.Name), parent);
    }
    // Exception.CreateFmt(Format, Args), for every exception class.
    lib.DefineClass(exception.Name(), nullptr).DefineMethod(QStringLiteral("CreateFmt"), 2, true, [](TatCall& c) {
        // The class the constructor was called on decides what is made, so EConvertError.CreateFmt
        // gives an EConvertError although the method is defined once, on the base class.
        const QString cls = c.Class() ? c.Class()->Name() : QStringLiteral("Exception");
        const QString message = FormatArgs(c).ToString();
        c.Result = Variant(static_cast<TPersistent*>(c.Scripter().NewException(message, cls)));
    }, true);
}

}  // namespace brs::script
