/*
 * Computes calendar boundaries, ISO week numbers and time conversions directly on TDateTime
 * doubles, whose whole part is a day and whose fraction is a time of day. The boundary functions
 * and WeekNumberOfDate first pass their value through DayNumber, which rejects non-finite and
 * out-of-range input and drops the time, and then work on the integer day. Durations go through
 * SplitDuration instead, which has no year limits. Time texts are read by a one-shot scanner that
 * must consume the whole text. No state is kept between calls.
 */
#include "omPublic_Date.h"

#include <cmath>

namespace brs {

namespace {

constexpr double kMinDate = -693593;   // 0001-01-01
constexpr double kMaxDate = 2958466;   // 10000-01-01

void CheckFinite(double value)
{
    if (!std::isfinite(value))
        throw EConvertError(QStringLiteral("Invalid floating point operation"));
}

// The whole day of a date-time (its date part), checked to lie in the years 1..9999.
int64_t DayNumber(TDateTime value)
{
    CheckFinite(value);
    // Before day 0 a time of day makes the value smaller: noon on 0001-01-01 is -693593.5. The
    // lower bound therefore lies one day below kMinDate and is exclusive.
    if (value <= kMinDate - 1 || value >= kMaxDate)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    // Truncation goes toward zero because negative values carry their time in the magnitude: -1.25
    // is day -1 at 06:00, where rounding down would give day -2.
    return static_cast<int64_t>(std::trunc(value));
}

// ISO day of the week: Monday 1 .. Sunday 7 (day 0, 1899-12-30, was a Saturday).
int IsoDayOfWeek(int64_t day)
{
    // The remainder of a negative number is negative or zero in C++, so 7 is added before the
    // second remainder. Day -6 gives -1, then 6, then 7, a Sunday.
    return static_cast<int>(((day + 5) % 7 + 7) % 7) + 1;
}

// A day plus a time of day, in the representation where negative days carry a positive time.
TDateTime WithTime(int64_t day, TDateTime time)
{
    // Day -2 with time 0.25 must become -2.25; adding would give -1.75, which reads back as day -1
    // at 18:00.
    return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

TDateTime EndOfDayTime() { return EncodeTime(23, 59, 59, 999); }

struct CalendarDay {
    int Year, Month, Day;
};

CalendarDay CalendarOf(int64_t day)
{
    CalendarDay c;
    DecodeDate(static_cast<double>(day), c.Year, c.Month, c.Day);
    return c;
}

// A duration split into whole days (modulo 2^16) and the milliseconds of its time of day.
void SplitDuration(TDateTime duration, uint16_t& days, int64_t& msOfDay)
{
    CheckFinite(duration);
    const double whole = std::trunc(duration);
    // The remainder is taken before the conversion so that a huge duration still fits the integer.
    // It keeps the sign, and the final cast wraps: -1.25 gives 65535 days and 21600000 ms, 70000
    // gives 4464 days.
    int64_t d = static_cast<int64_t>(std::fmod(whole, 65536.0));
    msOfDay = RoundHalfEven(std::fabs(duration - whole) * MSecsPerDay);
    if (msOfDay >= static_cast<int64_t>(MSecsPerDay)) {  // rounding reached the next day
        // The carry moves away from zero, following the sign. 0.9999999999 rounds to 86400000 ms
        // and becomes 1 day and 0 ms, so msOfDay stays below a full day, which the callers'
        // narrowing casts rely on.
        msOfDay -= static_cast<int64_t>(MSecsPerDay);
        d += duration < 0 ? -1 : 1;
    }
    days = static_cast<uint16_t>(d);
}

}  // namespace

TDateTime BeginOfWeek(TDateTime value)
{
    const int64_t day = DayNumber(value);
    // Day 0 is a Saturday (6), so its week begins on day -5, Monday 1899-12-25.
    return static_cast<double>(day - (IsoDayOfWeek(day) - 1));
}

TDateTime EndOfWeek(TDateTime value)
{
    const int64_t day = DayNumber(value);
    return WithTime(day + (7 - IsoDayOfWeek(day)), EndOfDayTime());
}

TDateTime BeginOfMonth(TDateTime value)
{
    const CalendarDay c = CalendarOf(DayNumber(value));
    return EncodeDate(c.Year, c.Month, 1);
}

TDateTime EndOfMonth(TDateTime value)
{
    const CalendarDay c = CalendarOf(DayNumber(value));
    // The encoded date goes back to a day number so that WithTime can pick the sign of the time
    // for months before day 0.
    return WithTime(static_cast<int64_t>(EncodeDate(c.Year, c.Month, DaysInMonth(c.Year, c.Month))), EndOfDayTime());
}

TDateTime BeginOfYear(TDateTime value)
{
    return EncodeDate(CalendarOf(DayNumber(value)).Year, 1, 1);
}

TDateTime EndOfYear(TDateTime value)
{
    return EncodeDate(CalendarOf(DayNumber(value)).Year, 12, 31);
}

int LastDayOfMonth(TDateTime value)
{
    const CalendarDay c = CalendarOf(DayNumber(value));
    return DaysInMonth(c.Year, c.Month);
}

int WeekNumberOfDate(TDateTime value)
{
    // Offsets by the weekday of 1 January, Monday first.
    static constexpr int kOffset[8] = {0, 7, 8, 9, 10, 4, 5, 6};
    const int64_t day = DayNumber(value);
    const int y = CalendarOf(day).Year;
    const auto jan1 = static_cast<int64_t>(EncodeDate(y, 1, 1));
    // The offsets make the sum reach a multiple of 7 on each Monday. Offsets from 7 up (1 January
    // on Monday to Thursday) put that day in week 1, those of 4 to 6 in week 0. 2021 starts on a
    // Friday: 1 January gives 4 / 7 = 0, 4 January gives 7 / 7 = 1.
    const int week = static_cast<int>((kOffset[IsoDayOfWeek(jan1)] + (day - jan1)) / 7);
    // Such days belong to the last week of the previous year, so its 31 December is numbered
    // instead: 2021-01-01 becomes 2020-12-31, (9 + 365) / 7 = 53. The recursion is one level deep,
    // as 31 December yields at least 52.
    if (week == 0)
        return WeekNumberOfDate(EncodeDate(y - 1, 12, 31));
    if (week == 53) {  // week 1 of the next year unless that year's week 1 starts after 31 December
        // 2024-12-30 reaches (7 + 364) / 7 = 53, but 31 December 2024 is a Tuesday, so the result
        // is 1. In 2020 that day is a Thursday and 53 stands.
        const int dec31 = IsoDayOfWeek(static_cast<int64_t>(EncodeDate(y, 12, 31)));
        if (dec31 <= 3 || dec31 == 7)
            return 1;
    }
    return week;
}

TDateTime DateOfWeekNumber(int year, int week)
{
    // 4 January lies in week 1 under the ISO rule. In 2020 it is a Saturday, so week 1 starts on
    // 2019-12-30. The week is not range-checked: 0 gives the Monday before week 1.
    const auto jan4 = static_cast<int64_t>(EncodeDate(year, 1, 4));
    return static_cast<double>(jan4 - (IsoDayOfWeek(jan4) - 1)) + (week - 1.0) * 7;
}

TDateTime SafeTime(TDateTime value)
{
    // The limit also keeps value * 1e10 below 1e18, within the 64-bit integer. One rounding step
    // is 8.64 microseconds.
    if (std::fabs(value) >= 1e8)  // beyond that a double has no ten decimals left to round
        return value;
    return static_cast<double>(RoundHalfEven(value * 1e10)) / 1e10;
}

TDateTime StrAsDate(const QString& text)
{
    if (text.size() < 6)
        return -1;
    const int year = StrToInt(text.mid(0, 4));
    const int month = StrToInt(text.mid(4, 2));
    // A seventh character alone is read as a one-digit day, and characters after the eighth are
    // ignored.
    const int day = text.size() > 6 ? StrToInt(text.mid(6, 2)) : 1;
    TDateTime result = 0;
    if (year != 0 && month != 0 && day != 0 && TryEncodeDate(year, month, day, result))
        return result;
    return 0;
}

void GetDuration(TDateTime duration, uint16_t& days, uint16_t& hours, uint16_t& minutes, uint16_t& seconds,
                 uint16_t& milliseconds)
{
    int64_t ms;
    SplitDuration(duration, days, ms);
    MsToTimeValues(static_cast<uint32_t>(ms), hours, minutes, seconds, milliseconds);
}

QString GetDurationString(TDateTime duration, int parts, bool hideZero, bool shortUnits)
{
    struct Unit { int bit; const char* longName; const char* shortName; };
    static constexpr Unit kUnits[] = {
        {dpYears, "year(s)", "y"},   {dpMonths, "month(s)", "m"}, {dpDays, "day(s)", "d"},
        {dpHours, "hour(s)", "h"},   {dpMinutes, "min(s)", "mi"}, {dpSeconds, "sec(s)", "s"},
        {dpMilliseconds, "millisec(s)", "ms"},
    };
    uint16_t d, h, mi, s, ms;
    GetDuration(duration, d, h, mi, s, ms);
    const int values[] = {0, 0, d, h, mi, s, ms};  // the split counts whole days only
    QString out;
    for (int i = 0; i < 7; ++i) {
        // A part outside the mask is dropped, not carried into a smaller unit: 1.5 days gives "12
        // hour(s)" with dpHours alone and "1 day(s), 12 hour(s)" with dpDays added.
        if (!(parts & kUnits[i].bit) || (hideZero && values[i] == 0))
            continue;
        if (!out.isEmpty())
            out += QStringLiteral(", ");
        out += QString::number(values[i]) + QLatin1Char(' ')
             + QLatin1String(shortUnits ? kUnits[i].shortName : kUnits[i].longName);
    }
    if (hideZero && out.isEmpty())
        return shortUnits ? QStringLiteral("-") : QStringLiteral("(none)");
    return out;
}

QString GetDateTimeString(TDateTime duration, int parts, bool hideZero, bool shortUnits)
{
    return GetDurationString(duration, parts, hideZero, shortUnits);
}

void MsToTimeValues(uint32_t ms, uint16_t& hours, uint16_t& minutes, uint16_t& seconds, uint16_t& milliseconds)
{
    // The largest 32-bit count gives 1193 hours, so the 16-bit result cannot overflow.
    hours = static_cast<uint16_t>(ms / 3600000);
    minutes = static_cast<uint16_t>(ms % 3600000 / 60000);
    seconds = static_cast<uint16_t>(ms % 60000 / 1000);
    milliseconds = static_cast<uint16_t>(ms % 1000);
}

QString MsToTimeString(uint32_t ms, int parts, const QString& separator)
{
    uint16_t values[4];
    MsToTimeValues(ms, values[0], values[1], values[2], values[3]);
    static constexpr struct { int bit; int width; } kParts[] = {
        {dpHours, 2}, {dpMinutes, 2}, {dpSeconds, 2}, {dpMilliseconds, 3}};
    QString out;
    for (int i = 0; i < 4; ++i) {
        if (!(parts & kParts[i].bit))
            continue;
        if (!out.isEmpty())
            out += separator;
        out += QStringLiteral("%1").arg(values[i], kParts[i].width, 10, QLatin1Char('0'));
    }
    return out;
}

namespace {

// Reads a time of day as the platform's time reading does: blanks between the elements, numbers of
// at most four digits, ":" between hours, minutes and seconds, "." before milliseconds (their count),
// and AM or PM before or after.
class TimeScanner {
public:
    explicit TimeScanner(const QString& text) : S(text) {}

    // Scans once per instance, since Pos is not rewound. ms is written on success and left
    // untouched on failure.
    bool Scan(int& ms)
    {
        int baseHour = ScanDesignator();
        int hour = 0, min = 0, sec = 0, msec = 0;
        if (!ScanNumber(hour))
            return false;
        if (ScanChar(QLatin1Char(':'))) {
            if (!ScanNumber(min))
                return false;
            if (ScanChar(QLatin1Char(':'))) {
                if (!ScanNumber(sec))
                    return false;
                // The digits are a count, not a decimal fraction: "1:02:03.5" means 5 ms.
                if (ScanChar(QLatin1Char('.')) && !ScanNumber(msec))
                    return false;
            }
        }
        // With a designator already read in front, one behind stays unread, so "AM 3 PM" fails the
        // end-of-text check below.
        if (baseHour < 0)
            baseHour = ScanDesignator();
        if (baseHour >= 0) {
            if (hour == 0 || hour > 12)
                return false;
            // The remainder turns 12 into 0 before the base is added: "12:30 AM" is 00:30, "12:30
            // PM" is 12:30 and "PM 3:05" is 15:05.
            hour = hour % 12 + baseHour;
        }
        SkipBlanks();
        if (Pos < S.size() || hour > 23 || min > 59 || sec > 59 || msec > 999)
            return false;
        ms = ((hour * 60 + min) * 60 + sec) * 1000 + msec;
        return true;
    }

private:
    void SkipBlanks() { while (Pos < S.size() && S[Pos] == QLatin1Char(' ')) ++Pos; }

    bool ScanChar(QChar c)
    {
        SkipBlanks();
        if (Pos < S.size() && S[Pos] == c) { ++Pos; return true; }
        return false;
    }

    bool ScanString(QLatin1String symbol)
    {
        SkipBlanks();
        if (S.mid(Pos, symbol.size()).compare(symbol, Qt::CaseInsensitive) != 0)
            return false;
        Pos += symbol.size();
        return true;
    }

    // 0 for AM, 12 for PM, -1 when neither stands here.
    int ScanDesignator()
    {
        if (ScanString(QLatin1String("AM"))) return 0;
        if (ScanString(QLatin1String("PM"))) return 12;
        return -1;
    }

    bool ScanNumber(int& value)
    {
        SkipBlanks();
        const qsizetype start = Pos;
        int n = 0;
        // Stopping once n reaches 1000 caps it at 9999, so it cannot overflow. The fifth digit of
        // "12345" stays unread and makes the scan fail.
        while (Pos < S.size() && S[Pos].unicode() >= '0' && S[Pos].unicode() <= '9' && n < 1000)
            n = n * 10 + (S[Pos++].unicode() - '0');
        if (Pos == start)
            return false;
        value = n;
        return true;
    }

    // Held by reference, so the text must outlive the scanner.
    const QString& S;
    qsizetype Pos = 0;
};

}  // namespace

int TimeStringToMs(const QString& text, const QString& format)
{
    int ms = 0;
    if (!TimeScanner(text).Scan(ms))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return ms;
}

TDateTime MsToDateTime(uint32_t ms)
{
    // DateTimeToMs reads the 1.0 returned here as 0, since it ignores whole days.
    if (ms >= static_cast<uint32_t>(MSecsPerDay))
        return 1.0;
    return ms / MSecsPerDay;
}

int DateTimeToMs(TDateTime value)
{
    uint16_t days;
    int64_t ms;
    SplitDuration(value, days, ms);
    return static_cast<int>(ms);
}

}  // namespace brs
