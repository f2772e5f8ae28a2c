// The ISO text helpers of the macro unit: float texts with "." whatever the settings, ISO 8601 date texts
// with the local zone's real offset at that date, and the default editor of a data type.
//
// The ISO text helpers: float texts with "." whatever the settings, ISO 8601 dates with the local zone's real
// offset at that date, zone suffixes "Z", "+hh:mm" and "+hhmm" read; DefaultEditType.
#include "uMacroParser.h"

#include <QDateTime>
#include <cmath>

namespace brs::macros {

QString FloatToISOFloatString(double Value)
{
    // "+#0.##;-#0.##": two decimals at most, halves away from zero, the section chosen by the value's sign.
    const double scaled = std::floor(std::fabs(Value) * 100.0 + 0.5);
    QString text = QString::number(scaled / 100.0, 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return (Value < 0 ? QLatin1Char('-') : QLatin1Char('+')) + text;
}

double ISOFloatStringToFloat(const QString& Text)
{
    QString text = Text;
    bool negative = false;
    if (text.startsWith(QLatin1Char('+'))) {
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1Char('-'))) {
        text.remove(0, 1);
        negative = true;
    }
    double value = 0;
    if (text.isEmpty() || text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))
        || !TryStrToFloat(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
    return negative ? -value : value;
}

namespace {

QString OffsetText(int Seconds)
{
    const int minutes = std::abs(Seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(Seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

int Digits(const QString& Text, bool& Ok)
{
    Ok = !Text.isEmpty();
    for (QChar c : Text)
        if (!c.isDigit()) Ok = false;
    return Ok ? Text.toInt() : 0;
}

// A zone suffix "+hh:mm", "-hh:mm", " hh:mm", "+hhmm" or "-hhmm" at the end of the text: its offset in
// seconds, and the text without it. False (text unchanged) when there is none. What stays must still hold a
// date and an hour and minute ("yyyy-mm-ddThh:nn"), so a time is never taken for a zone.
bool TakeZone(QString& Text, int& OffsetSeconds)
{
    for (int length : {6, 5}) {
        if (Text.size() - length < 16) continue;
        const QString suffix = Text.right(length);
        const QChar sign = suffix[0];
        if (sign != QLatin1Char('+') && sign != QLatin1Char('-') && sign != QLatin1Char(' ')) continue;
        if (length == 6 && suffix[3] != QLatin1Char(':')) continue;
        bool okH = false, okM = false;
        const int hours = Digits(suffix.mid(1, 2), okH);
        const int minutes = Digits(length == 6 ? suffix.mid(4, 2) : suffix.mid(3, 2), okM);
        if (!okH || !okM || hours > 23 || minutes > 59) continue;
        OffsetSeconds = (hours * 60 + minutes) * 60 * (sign == QLatin1Char('-') ? -1 : 1);
        Text.chop(length);
        return true;
    }
    return false;
}

// "hh:nn[:ss[.zzz]]" or "hhnnss"; false for anything else.
bool ReadTime(const QString& Text, TDateTime& Value)
{
    int h = 0, n = 0, s = 0, ms = 0;
    bool ok = false;
    if (Text.contains(QLatin1Char(':'))) {
        const QStringList parts = Text.split(QLatin1Char(':'));
        if (parts.size() < 2 || parts.size() > 3) return false;
        h = Digits(parts[0].trimmed(), ok);
        if (!ok) return false;
        n = Digits(parts[1].trimmed(), ok);
        if (!ok) return false;
        if (parts.size() == 3) {
            QString seconds = parts[2].trimmed();
            if (const qsizetype dot = seconds.indexOf(QLatin1Char('.')); dot >= 0) {
                const QString fraction = (seconds.mid(dot + 1) + QStringLiteral("000")).left(3);
                ms = Digits(fraction, ok);
                if (!ok) return false;
                seconds.truncate(dot);
            }
            s = Digits(seconds, ok);
            if (!ok) return false;
        }
    } else if (Text.size() == 6) {
        h = Digits(Text.left(2), ok);
        if (ok) n = Digits(Text.mid(2, 2), ok);
        if (ok) s = Digits(Text.mid(4, 2), ok);
        if (!ok) return false;
    } else {
        return false;
    }
    return TryEncodeTime(h, n, s, ms, Value);
}

bool ReadDate(const QString& Text, TDateTime& Value)
{
    QStringList parts = Text.split(QLatin1Char('-'));
    if (parts.size() < 2) parts = Text.split(QLatin1Char(':'));
    if (parts.size() < 2) {
        if (Text.size() == 8)
            parts = {Text.left(4), Text.mid(4, 2), Text.mid(6, 2)};
        else if (Text.size() == 6)
            parts = {Text.left(4), Text.mid(4, 2)};
        else {
            Value = Date();
            return true;
        }
    }
    if (parts.size() > 3) return false;
    bool ok = false;
    const int y = Digits(parts[0].trimmed(), ok);
    if (!ok) return false;
    const int m = Digits(parts[1].trimmed(), ok);
    if (!ok) return false;
    int d = 1;
    if (parts.size() == 3) {
        d = Digits(parts[2].trimmed(), ok);
        if (!ok) return false;
    }
    return TryEncodeDate(y, m, d, Value);
}

}  // namespace

QString TimeZoneSuffix(TDateTime At) { return OffsetText(DateTimeToQDateTime(At).offsetFromUtc()); }

QString TimeZoneSuffix() { return OffsetText(QDateTime::currentDateTime().offsetFromUtc()); }

QString DateTimeToISODateString(TDateTime Value)
{
    int y, m, d, h, n, s, ms;
    DecodeDate(Value, y, m, d);
    DecodeTime(Value, h, n, s, ms);
    return QStringLiteral("%1-%2-%3T%4:%5:%6")
               .arg(y, 4, 10, QLatin1Char('0'))
               .arg(m, 2, 10, QLatin1Char('0'))
               .arg(d, 2, 10, QLatin1Char('0'))
               .arg(h, 2, 10, QLatin1Char('0'))
               .arg(n, 2, 10, QLatin1Char('0'))
               .arg(s, 2, 10, QLatin1Char('0'))
           + TimeZoneSuffix(Value);
}

TDateTime ISODateStringToDateTime(const QString& Text)
{
    if (Text.size() < 4) return 0;
    QString text = Text;
    const bool hasTime = text.contains(QLatin1Char('T')) || (text.size() > 10 && text[10] == QLatin1Char(' '));
    // A zone: "Z" is UTC, an offset is that zone; without one the text is local time.
    bool zoned = false;
    int zoneSeconds = 0;
    if (hasTime && text.endsWith(QLatin1Char('Z'))) {
        text.chop(1);
        zoned = true;
    } else if (hasTime) {
        zoned = TakeZone(text, zoneSeconds);
    }
    TDateTime time = 0;
    qsizetype split = text.indexOf(QLatin1Char('T'));
    if (split < 0 && hasTime) split = 10;
    if (split >= 0) {
        if (!ReadTime(text.mid(split + 1).trimmed(), time)) time = 0;
        text.truncate(split);
    }
    TDateTime date = 0;
    if (!ReadDate(text.trimmed(), date)) return 0;
    const TDateTime wall = ComposeDateTime(date, time);
    if (!zoned) return wall;
    // The wall time of the zone, moved to local time by the local offset at that moment.
    int y, m, d, h, n, s, ms;
    DecodeDate(wall, y, m, d);
    DecodeTime(wall, h, n, s, ms);
    const QDateTime utc = QDateTime(QDate(y, m, d), QTime(h, n, s, ms), Qt::UTC).addSecs(-zoneSeconds);
    return QDateTimeToDateTime(utc.toLocalTime());
}

TMacroParamEditType DefaultEditType(TMacroParamDataType DataType, TMacroParamEditType Fallback)
{
    switch (DataType) {
    case dtUnknown: case dtString: return etEdit;
    case dtInteger: return etSpin;
    case dtFloat: return etFloatSpin;
    case dtDate: return etDate;
    case dtDateTime: return etDateTime;
    case dtTime: return etTime;
    case dtBoolean: return etCheckBox;
    }
    return Fallback;
}

}  // namespace brs::macros
