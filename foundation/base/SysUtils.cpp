/*
 * Implements rounding, day-number dates and fixed-format texts. Encoding counts days
 * arithmetically; decoding of both date and time goes through one count of whole milliseconds, so
 * the two halves of a value are rounded alike. The Try functions report bad input by returning
 * false, and their counterparts without Try raise EConvertError on it.
 */
#include "SysUtils.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace brs {

Q_LOGGING_CATEGORY(lcFoundation, "brs.foundation")

int64_t RoundHalfEven(double value)
{
    // NaN fails both comparisons of the range check below and would reach the integer cast, whose
    // result is then undefined.
    if (std::isnan(value))
        throw EConvertError(QStringLiteral("Invalid floating point operation"));
    const double r = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
    // The bound is 2^63. It does not fit int64_t itself, hence >=, while -2^63 does fit, hence the
    // plain < on the other side.
    if (r >= 9.2233720368547758e18 || r < -9.2233720368547758e18)
        throw EConvertError(QStringLiteral("Floating point overflow"));
    return static_cast<int64_t>(r);
}

int MulDiv(int Number, int Numerator, int Denominator)
{
    if (Denominator == 0)
        return -1;
    const int64_t product = int64_t(Number) * Numerator;
    int64_t quotient = product / Denominator;
    const int64_t remainder = product % Denominator;
    // Division truncates towards zero, so the quotient moves one step outwards when twice the
    // remainder reaches the divisor. The direction comes from the operands' signs because a
    // quotient of 0 has none. For 7 x 1 / -2 the quotient is -3 and the remainder 1; 2 >= 2 and
    // the signs differ, giving -4. Denominator is widened before it is negated, as -INT32_MIN does
    // not fit an int.
    if (2 * (remainder < 0 ? -remainder : remainder) >= (Denominator < 0 ? -int64_t(Denominator) : Denominator))
        quotient += (product < 0) == (Denominator < 0) ? 1 : -1;
    if (quotient > INT32_MAX || quotient < INT32_MIN)
        return -1;
    return static_cast<int>(quotient);
}

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // First the day within the year, then the days of all completed years with their leap days.
    // 2000-03-01 gives 1 + 59 + 1 = 61, plus 729635 + 499 - 19 + 4 for 1999 years, which is
    // 730180; less DateDelta that is 36586.
    int64_t d = day + before[month - 1] + ((month > 2 && IsLeapYear(year)) ? 1 : 0);
    const int64_t y = year - 1;
    d += y * 365 + y / 4 - y / 100 + y / 400;
    result = static_cast<double>(d - static_cast<int64_t>(DateDelta));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    result = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

namespace {
// Whole milliseconds since 0001-01-01 00:00 for a TDateTime, with the negative-date rule.
int64_t ToTimeStampMs(TDateTime value)
{
    // Day and time are split towards zero, so -1.25 becomes day -1 and a quarter day forward,
    // 06:00.
    double days = std::trunc(value);
    double frac = std::fabs(value - days);
    // Rounded, not truncated: a fraction made from whole milliseconds is seldom exact in binary,
    // and truncation could lose one.
    int64_t ms = static_cast<int64_t>(std::llround(frac * MSecsPerDay));
    int64_t d = static_cast<int64_t>(days) + static_cast<int64_t>(DateDelta);
    if (ms >= static_cast<int64_t>(MSecsPerDay)) {  // rounding reached the next day
        ms -= static_cast<int64_t>(MSecsPerDay);
        d += value < 0 ? -1 : 1;
    }
    return d * static_cast<int64_t>(MSecsPerDay) + ms;
}
}  // namespace

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    const int64_t ts = ToTimeStampMs(value);
    // The time stamp counts 0001-01-01 as day 1; the calendar below counts from 0.
    int64_t t = ts / static_cast<int64_t>(MSecsPerDay) - 1;
    // A value before 0001-01-01 has no calendar date here and gives 0 for all three parts.
    if (ts < 0 || t < 0) {
        year = month = day = 0;
        return;
    }
    // Days in 1, 4, 100 and 400 years. The steps below peel off the largest cycle first. Value 0
    // has t = 693593: 4 cycles of 400 years leave 109205, 2 centuries leave 36157, 24 four-year
    // groups leave 1093, 2 years leave 363, so the year is 1899 and day 363 from 0 is December 30.
    const int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    int64_t y = 1;
    y += (t / D400) * 400; t %= D400;
    int64_t i = t / D100, dd = t % D100;
    // A 400-year cycle is one day longer than four centuries, so its last day would count as a
    // fifth century. It belongs to the fourth: 2000-12-31 has t = 146096 here, i = 4 and dd = 0,
    // corrected to 3 and 36524.
    if (i == 4) { --i; dd += D100; }
    y += i * 100; t = dd;
    y += (t / D4) * 4; t %= D4;
    i = t / D1; dd = t % D1;
    // The same correction for the last day of a leap year, day 365 counted from 0.
    if (i == 4) { --i; dd += D1; }
    y += i;
    int m = 1;
    // Ends by December, because dd is below the length of year y.
    while (true) {
        const int dim = DaysInMonth(static_cast<int>(y), m);
        if (dd < dim) break;
        dd -= dim;
        ++m;
    }
    year = static_cast<int>(y);
    month = m;
    day = static_cast<int>(dd) + 1;
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    int64_t ms = ToTimeStampMs(value) % static_cast<int64_t>(MSecsPerDay);
    // The remainder takes the sign of the dividend, so before year 1 it is moved up into 0 to one
    // day less a millisecond.
    if (ms < 0) ms += static_cast<int64_t>(MSecsPerDay);
    hour = static_cast<int>(ms / 3600000); ms %= 3600000;
    min = static_cast<int>(ms / 60000); ms %= 60000;
    sec = static_cast<int>(ms / 1000);
    msec = static_cast<int>(ms % 1000);
}

// A value before year 1 decodes to 0-0-0, which makes the QDate part invalid.
QDateTime DateTimeToQDateTime(TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// An invalid QDateTime raises EConvertError, since its date parts fail the encoding.
TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    TDateTime d = EncodeDate(date.year(), date.month(), date.day());
    TDateTime t = EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
    // Before the base day the time is subtracted: 1899-12-29 06:00 is -1 - 0.25 = -1.25, which the
    // decoders read back.
    return d >= 0 ? d + t : d - t;
}

TDateTime Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }
TDateTime Date() { return std::floor(Now()); }

QString FloatToStr(double value)
{
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero compares equal to 0 and so loses its sign here.
    if (value == 0) return QStringLiteral("0");
    // 15 significant digits, general format: fixed when the exponent lies in -5..14, else scientific
    // with the exponent written as E+/-, no leading zeros ("1E20", "1.5E-7").
    QString s = QString::number(value, 'e', 14);  // d.ddddddddddddddde±XX
    const int ePos = s.indexOf(QLatin1Char('e'));
    QString mant = s.left(ePos);
    // Read from the rounded text, so a carry is already included: 9.999999999999999 arrives as
    // 1.00000000000000e+01.
    const int exp = s.mid(ePos + 1).toInt();
    const bool neg = mant.startsWith(QLatin1Char('-'));
    if (neg) mant.remove(0, 1);
    QString digits = mant;
    digits.remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    QString out;
    if (exp >= -5 && exp < 15) {
        if (exp >= 0) {
            // Fixed format places the point by the exponent. 1200 has digits 12 and exponent 3 and
            // is padded with two zeros; 1234.5 has digits 12345 and is cut after the fourth.
            if (digits.size() <= exp + 1)
                out = digits + QString(exp + 1 - digits.size(), QLatin1Char('0'));
            else
                out = digits.left(exp + 1) + QLatin1Char('.') + digits.mid(exp + 1);
        } else {
            // 0.00015 has digits 15 and exponent -4, so three zeros follow the point.
            out = QStringLiteral("0.") + QString(-exp - 1, QLatin1Char('0')) + digits;
        }
    } else {
        out = digits.left(1);
        if (digits.size() > 1) out += QLatin1Char('.') + digits.mid(1);
        out += QLatin1Char('E') + (exp < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(std::abs(exp));
    }
    return neg ? QLatin1Char('-') + out : out;
}

bool TryStrToFloat(const QString& text, double& value)
{
    // The caller's value is written only on success.
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok) return false;
    value = v;
    return true;
}

double StrToFloat(const QString& text)
{
    double v;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

bool TryStrToInt64(const QString& text, int64_t& value)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool neg = false;
    // The sign is taken off before the hexadecimal prefix, so "-$10" is -16.
    if (t.startsWith(QLatin1Char('-'))) { neg = true; t.remove(0, 1); }
    else if (t.startsWith(QLatin1Char('+'))) t.remove(0, 1);
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) { base = 16; t.remove(0, 1); }
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) { base = 16; t.remove(0, 2); }
    if (t.isEmpty()) return false;
    bool ok = false;
    const qulonglong u = t.toULongLong(&ok, base);
    if (!ok) return false;
    if (neg) {
        // The magnitude of the smallest int64_t is one more than the largest value. Negating while
        // still unsigned keeps that case free of signed overflow.
        if (u > static_cast<qulonglong>(std::numeric_limits<int64_t>::max()) + 1ULL) return false;
        value = static_cast<int64_t>(0ULL - u);
    } else {
        // Hexadecimal digits are taken as a bit pattern, so sixteen F digits give -1, while a
        // decimal number that large is refused.
        if (base == 10 && u > static_cast<qulonglong>(std::numeric_limits<int64_t>::max())) return false;
        value = static_cast<int64_t>(u);
    }
    return true;
}

int64_t StrToInt64(const QString& text)
{
    int64_t v;
    if (!TryStrToInt64(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int StrToInt(const QString& text)
{
    int64_t v;
    // The upper limit is that of uint32_t, which lets eight hexadecimal digits through; the cast
    // then wraps, so "$FFFFFFFF" gives -1.
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<uint32_t>::max())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return static_cast<int32_t>(v);
}

QString IntToStr(int64_t value) { return QString::number(value); }

QString UpperCase(const QString& text)
{
    QString u = text;
    for (QChar& c : u)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - ('a' - 'A'));
    return u;
}

// A value before year 1 gives "0000-00-00".
QString DateToStr(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
}

// Milliseconds are cut off, not rounded.
QString TimeToStr(TDateTime value)
{
    int h, mi, s, ms;
    DecodeTime(value, h, mi, s, ms);
    return QStringLiteral("%1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(mi, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

QString DateTimeToStr(TDateTime value)
{
    int h, mi, s, ms;
    DecodeTime(value, h, mi, s, ms);
    // Milliseconds count in this test, so half a second past midnight still shows "00:00:00".
    if (h == 0 && mi == 0 && s == 0 && ms == 0)
        return DateToStr(value);
    return DateToStr(value) + QLatin1Char(' ') + TimeToStr(value);
}

bool TryStrToDateTime(const QString& text, TDateTime& value)
{
    const QString t = text.trimmed();
    // Parts that a format lacks are zero, so a date alone means its midnight.
    for (const char* fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(fmt));
        if (dt.isValid()) {
            value = QDateTimeToDateTime(dt);
            return true;
        }
    }
    const QTime tm = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
    if (tm.isValid()) {
        // A time alone is stored as a bare fraction on day 0: "06:00:00" gives 0.25.
        value = EncodeTime(tm.hour(), tm.minute(), tm.second(), tm.msec());
        return true;
    }
    return false;
}

}  // namespace brs
