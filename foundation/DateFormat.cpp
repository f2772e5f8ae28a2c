#include "DateFormat.h"

#include <QDate>
#include <QLocale>

namespace brs {

namespace {

struct TDateParts {
    int Year, Month, Day, DayOfWeek, Hour, Min, Sec, MSec;
};

TDateParts SplitDateTime(TDateTime value)
{
    TDateParts p{};
    DecodeDate(value, p.Year, p.Month, p.Day);
    DecodeTime(value, p.Hour, p.Min, p.Sec, p.MSec);
    p.DayOfWeek = QDate(p.Year, p.Month, p.Day).dayOfWeek();  // 1 = Monday
    return p;
}

int RunLength(const QString& f, int i, QChar c)
{
    int n = 0;
    while (i + n < f.size() && f[i + n].toLower() == c) ++n;
    return n;
}

QString Padded(int v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }

}  // namespace

QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings)
{
    const QString f = Format.isEmpty() ? Settings.ShortDateFormat + QLatin1Char(' ') + Settings.ShortTimeFormat
                                       : Format;
    const TDateParts p = SplitDateTime(Value);
    const QLocale c = QLocale::c();
    const bool twelveHour = f.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                            f.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
    QString out;
    bool afterHour = false;
    for (int i = 0; i < f.size();) {
        const QChar ch = f[i];
        const QChar lc = ch.toLower();
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            const int end = f.indexOf(ch, i + 1);
            out += f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        if (f.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += p.Hour < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (f.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += p.Hour < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        const int n = RunLength(f, i, lc);
        if (lc == QLatin1Char('d')) {
            if (n == 1 || n == 2) out += Padded(p.Day, n);
            else if (n == 3) out += c.dayName(p.DayOfWeek, QLocale::ShortFormat);
            else out += c.dayName(p.DayOfWeek, QLocale::LongFormat);
        } else if (lc == QLatin1Char('m') && afterHour && n <= 2) {
            out += Padded(p.Min, n);
        } else if (lc == QLatin1Char('m')) {
            if (n <= 2) out += Padded(p.Month, n);
            else out += c.monthName(p.Month, n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (lc == QLatin1Char('y')) {
            out += n <= 2 ? Padded(p.Year % 100, 2) : Padded(p.Year, 4);
        } else if (lc == QLatin1Char('h')) {
            int h = p.Hour;
            if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
            out += Padded(h, qMin(n, 2));
        } else if (lc == QLatin1Char('n')) {
            out += Padded(p.Min, qMin(n, 2));
        } else if (lc == QLatin1Char('s')) {
            out += Padded(p.Sec, qMin(n, 2));
        } else if (lc == QLatin1Char('z')) {
            out += n >= 3 ? Padded(p.MSec, 3) : QString::number(p.MSec);
        } else if (ch == QLatin1Char('/')) {
            out += QString(n, Settings.DateSeparator);
        } else if (ch == QLatin1Char(':')) {
            out += QString(n, Settings.TimeSeparator);
        } else {
            out += f.mid(i, n);
        }
        if (lc != QLatin1Char(' ') && lc != QLatin1Char(':')) afterHour = lc == QLatin1Char('h');
        i += n;
    }
    return out;
}

QString FormatDateTime(const QString& Format, TDateTime Value)
{
    return FormatDateTime(Format, Value, GetFormatSettings());
}

}  // namespace brs
