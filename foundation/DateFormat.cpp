// The program's one date and time formatter (see DateFormat.h).
#include "DateFormat.h"

#include <cmath>

namespace brs {

// Day 0 (1899-12-30) was a Saturday; days before it count backwards by whole days.
int DayOfWeekIndex(TDateTime Value)
{
    // Truncation goes toward zero, so the fraction is a time of day on either side of day 0: -1.25
    // belongs to day -1, not to day -2.
    const int64_t day = static_cast<int64_t>(std::trunc(Value));
    // C++ remainders keep the sign of the dividend, hence the second step: day 0 gives 6
    // (Saturday), day -8 gives -2, then 5 (Friday).
    return static_cast<int>(((day + 6) % 7 + 7) % 7);
}

namespace {

const char* const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

const char* const LongDateFormat = "dddd, mmmm d, yyyy";
const char* const LongTimeFormat = "hh:nn:ss";

struct TParts {
    int Year, Month, Day, Hour, Min, Sec, MSec, WeekDay;   // WeekDay 0 = Sunday
    bool HasTime;
};

// HasTime stays false at exactly midnight, which makes the "c" format leave the time out.
TParts Decode(TDateTime value)
{
    TParts p{};
    DecodeDate(value, p.Year, p.Month, p.Day);
    DecodeTime(value, p.Hour, p.Min, p.Sec, p.MSec);
    p.WeekDay = DayOfWeekIndex(value);
    p.HasTime = p.Hour || p.Min || p.Sec || p.MSec;
    return p;
}

// Width is a minimum: 5 in width 2 gives "05", while 12 in width 1 stays "12".
QString Num(int value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }
// A negative length makes left() return the whole name.
QString Name(const char* name, bool abbreviated) { return QString::fromLatin1(name).left(abbreviated ? 3 : -1); }

bool StartsWithCI(QStringView s, qsizetype at, const char* word)
{
    return s.mid(at).startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

class TDateFormatter {
public:
    TDateFormatter(const TParts& p, const TFormatSettings& fs) : P(p), Fs(fs) {}

    // Appends to Out, so a nested format continues the text where the outer one stopped. The
    // 12-hour choice and afterHour belong to one call: a nested format decides both for itself.
    void Run(QStringView f, int depth)
    {
        if (depth > 2) return;   // a short date format that names itself
        // A 12-hour clock when the format has an am/pm marker.
        const bool twelve = f.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                            f.contains(QLatin1String("a/p"), Qt::CaseInsensitive) ||
                            f.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
        bool afterHour = false;
        for (qsizetype i = 0; i < f.size();) {
            const QChar ch = f[i];
            const QChar lower = ch.toLower();
            qsizetype n = 1;
            while (i + n < f.size() && f[i + n].toLower() == lower) ++n;
            // Quoted text is copied without its quotes; a literal that is never closed runs to the
            // end of the format.
            if (ch == u'\'' || ch == u'"') {
                const qsizetype end = f.indexOf(ch, i + 1);
                Out += f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
                i = end < 0 ? f.size() : end + 1;
                continue;
            }
            if (lower == u'a' && Marker(f, i)) { afterHour = false; continue; }
            // A field consumes its whole run of letters; any other character is copied in its own
            // case, one at a time.
            i += Field(f, lower, n, twelve, afterHour, depth) ? n : (Out += ch, 1);
        }
    }

    QString Out;

private:
    // One run of a format letter; false when the letter is no field.
    bool Field(QStringView, QChar lower, qsizetype n, bool twelve, bool& afterHour, int depth)
    {
        const char letter = static_cast<char>(lower.unicode());
        switch (letter) {
        case 'y': Out += n <= 2 ? Num(P.Year % 100, 2) : Num(P.Year, 4); break;
        case 'm':
            // In "h:mm" the run means minutes; in "h:mm mm" the second run is the month again,
            // because the first one cleared afterHour.
            if (afterHour) Out += Num(P.Min, n >= 2 ? 2 : 1);
            else if (n >= 3) Out += Name(MonthNames[P.Month - 1], n == 3);
            else Out += Num(P.Month, int(n));
            break;
        case 'd':
            if (n <= 2) Out += Num(P.Day, int(n));
            else if (n <= 4) Out += Name(DayNames[P.WeekDay], n == 3);
            else Run(n == 5 ? QStringView(Fs.ShortDateFormat) : QStringView(QString::fromLatin1(LongDateFormat)), depth + 1);
            break;
        // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
        case 'h': Out += Num(twelve ? (P.Hour % 12 == 0 ? 12 : P.Hour % 12) : P.Hour, n >= 2 ? 2 : 1); break;
        case 'n': Out += Num(P.Min, n >= 2 ? 2 : 1); break;
        case 's': Out += Num(P.Sec, n >= 2 ? 2 : 1); break;
        case 'z': Out += Num(P.MSec, n >= 3 ? 3 : 1); break;
        // The temporary string behind the view lives until the nested Run returns, so the view
        // must not be stored beyond this call.
        case 't': Run(n == 1 ? QStringView(Fs.ShortTimeFormat) : QStringView(QString::fromLatin1(LongTimeFormat)), depth + 1); break;
        case 'c':
            Run(Fs.ShortDateFormat, depth + 1);
            if (P.HasTime) { Out += QLatin1Char(' '); Run(QString::fromLatin1(LongTimeFormat), depth + 1); }
            break;
        // Returning here skips the assignment to afterHour below; with a break, the "mm" of "h:mm"
        // would become the month.
        case '/': Out += QString(Fs.DateSeparator).repeated(n); return true;
        case ':': Out += QString(Fs.TimeSeparator).repeated(n); return true;
        default: return false;
        }
        afterHour = letter == 'h';   // separators and literal text between keep it
        return true;
    }

    // am/pm, a/p and ampm, in the case the format writes them.
    bool Marker(QStringView f, qsizetype& i)
    {
        // Noon counts as pm and midnight as am. On a match i moves past the marker; otherwise it
        // stays, and the caller treats the "a" as plain text.
        const bool pm = P.Hour >= 12;
        if (StartsWithCI(f, i, "am/pm")) {
            // The half is cut from the format itself: "AM/pm" at 15:00 gives "pm".
            const QStringView word = f.mid(i + (pm ? 3 : 0), 2);
            Out += word.toString();
            i += 5;
        } else if (StartsWithCI(f, i, "a/p")) {
            Out += f[i + (pm ? 2 : 0)];
            i += 3;
        } else if (StartsWithCI(f, i, "ampm")) {
            // This form gives capitals, however the format spells it.
            Out += QLatin1String(pm ? "PM" : "AM");
            i += 4;
        } else {
            return false;
        }
        return true;
    }

    // Both are held as copies, so views into the settings' formats stay valid during nested runs.
    const TParts P;
    const TFormatSettings Fs;
};

}  // namespace

QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings)
{
    TDateFormatter formatter(Decode(Value), Settings);
    // Unlike "c", an empty format shows the time at midnight too, and in the short form.
    formatter.Run(Format.isEmpty() ? Settings.ShortDateFormat + QLatin1Char(' ') + Settings.ShortTimeFormat : Format, 0);
    return formatter.Out;
}

QString FormatDateTime(const QString& Format, TDateTime Value)
{
    return FormatDateTime(Format, Value, GetFormatSettings());
}

}  // namespace brs
