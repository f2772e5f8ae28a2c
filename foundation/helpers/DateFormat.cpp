// The program's one date and time formatter (see DateFormat.h).
#include "DateFormat.h"

#include <algorithm>
#include <cmath>

namespace brs {

// Day 0 (1899-12-30) was a Saturday; days before it count backwards by whole days.
int DayOfWeekIndex(TDateTime Value)
{
    // The value is cut towards zero, so -1.25 still belongs to day -1. The added 7 keeps the
    // remainder from going negative: day 0 gives 6 (Saturday), day 1 gives 0, day -8 gives -2,
    // then 5 (Friday).
    const int64_t day = static_cast<int64_t>(std::trunc(Value));
    return static_cast<int>(((day + 6) % 7 + 7) % 7);
}

namespace {

struct TParts {
    int Year, Month, Day, Hour, Min, Sec, MSec, WeekDay;   // WeekDay 0 = Sunday
    bool HasTime;
};

TParts Decode(TDateTime value)
{
    TParts p{};
    DecodeDate(value, p.Year, p.Month, p.Day);
    DecodeTime(value, p.Hour, p.Min, p.Sec, p.MSec);
    p.WeekDay = DayOfWeekIndex(value);
    p.HasTime = p.Hour || p.Min || p.Sec || p.MSec;
    return p;
}

// The number with leading zeros up to width digits, appended without a temporary text.
void AppendNum(QString& out, int value, int width)
{
    // Ten digits at most, or 20 with padding, plus a sign fit in the buffer, which is filled from
    // its end.
    char16_t text[24];
    int end = 24, at = end;
    // Negating as unsigned keeps the smallest int from overflowing.
    unsigned v = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        text[--at] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v);
    while (end - at < std::min(width, 20)) text[--at] = u'0';
    // The sign goes on after the padding and does not count towards width: -5 at width 2 gives
    // -05.
    if (value < 0) text[--at] = u'-';
    out.append(reinterpret_cast<const QChar*>(text + at), end - at);
}

char16_t AsciiLower(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
}

bool StartsWithCI(QStringView s, qsizetype at, const char* word)
{
    return s.mid(at).startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

// Walks a format once and appends to Out. Named formats (c, t, ddddd) are expanded by running them
// through the same object one level deeper. The settings are held by reference and must outlive
// it.
class TDateFormatter {
public:
    TDateFormatter(const TParts& p, const TFormatSettings& fs) : P(p), Fs(fs) {}

    void Run(QStringView f, int depth)
    {
        if (depth > 2) return;   // a short date format that names itself
        // A 12-hour clock when the format has an am/pm marker.
        const bool twelve = (f.contains(u'a') || f.contains(u'A')) &&
                            (f.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                             f.contains(QLatin1String("a/p"), Qt::CaseInsensitive) ||
                             f.contains(QLatin1String("ampm"), Qt::CaseInsensitive));
        // Set by an hour field so that a following m run means minutes: hh:mm gives minutes,
        // yyyy-mm the month. Being local, it starts afresh in a nested format, as does the choice
        // of clock.
        bool afterHour = false;
        for (qsizetype i = 0; i < f.size();) {
            const QChar ch = f[i];
            const QChar lower(AsciiLower(ch));
            // Length of the run of the same letter, in either case, so Mm counts as two.
            qsizetype n = 1;
            while (i + n < f.size() && AsciiLower(f[i + n]) == lower.unicode()) ++n;
            if (ch == u'\'' || ch == u'"') {
                // Quoted text is copied without its quotes; with no closing quote it runs to the
                // end of the format.
                const qsizetype end = f.indexOf(ch, i + 1);
                Out += f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
                i = end < 0 ? f.size() : end + 1;
                continue;
            }
            // Marker moves i itself. An a that begins no marker falls through and is copied as
            // plain text.
            if (lower == u'a' && Marker(f, i)) { afterHour = false; continue; }
            // When the run is no field, just one character is copied, in its own case, and
            // scanning resumes at the next.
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
        case 'y': n <= 2 ? AppendNum(Out, P.Year % 100, 2) : AppendNum(Out, P.Year, 4); break;
        case 'm':
            // The name tables start at index 0, hence Month - 1. In the last branch n is 1 or 2,
            // which serves directly as the width.
            if (afterHour) AppendNum(Out, P.Min, n >= 2 ? 2 : 1);
            else if (n >= 3) Out += (n == 3 ? Fs.ShortMonthNames : Fs.LongMonthNames)[size_t(P.Month - 1)];
            else AppendNum(Out, P.Month, int(n));
            break;
        case 'd':
            if (n <= 2) AppendNum(Out, P.Day, int(n));
            else if (n <= 4) Out += (n == 3 ? Fs.ShortDayNames : Fs.LongDayNames)[size_t(P.WeekDay)];
            else Run(n == 5 ? Fs.ShortDateFormat : Fs.LongDateFormat, depth + 1);
            break;
        // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
        case 'h': AppendNum(Out, twelve ? (P.Hour % 12 == 0 ? 12 : P.Hour % 12) : P.Hour, n >= 2 ? 2 : 1); break;
        case 'n': AppendNum(Out, P.Min, n >= 2 ? 2 : 1); break;
        case 's': AppendNum(Out, P.Sec, n >= 2 ? 2 : 1); break;
        case 'z': AppendNum(Out, P.MSec, n >= 3 ? 3 : 1); break;
        case 't': Run(n == 1 ? Fs.ShortTimeFormat : Fs.LongTimeFormat, depth + 1); break;
        case 'c':
            Run(Fs.ShortDateFormat, depth + 1);
            // At exactly midnight the date stands alone, without a time.
            if (P.HasTime) { Out += QLatin1Char(' '); Run(Fs.LongTimeFormat, depth + 1); }
            break;
        // Separators return here, before afterHour is reassigned below; otherwise the m in h:m
        // would print the month.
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
        const bool pm = P.Hour >= 12;
        if (StartsWithCI(f, i, "am/pm")) {
            // Skips "am/" for the afternoon: AM/pm at 15:00 writes pm.
            const QStringView word = f.mid(i + (pm ? 3 : 0), 2);
            Out += word.toString();
            i += 5;
        } else if (StartsWithCI(f, i, "a/p")) {
            Out += f[i + (pm ? 2 : 0)];
            i += 3;
        } else if (StartsWithCI(f, i, "ampm")) {
            // This form writes fixed capitals, whatever the case in the format.
            Out += QLatin1String(pm ? "PM" : "AM");
            i += 4;
        } else {
            return false;
        }
        return true;
    }

    const TParts P;
    const TFormatSettings& Fs;
};

}  // namespace

namespace {

// Reads a date or time text from left to right, as the run time's scanner does.
class TDateScanner {
public:
    // Keeps references to the text and the settings, so both must outlive the scanner. Date and
    // Time share Pos and do not put it back when they fail.
    TDateScanner(const QString& text, const TFormatSettings& fs) : S(text), Fs(fs) {}

    bool Date(TDateTime& value)
    {
        int n1, n2, n3, l1, l2, l3;
        if (!Number(n1, l1) || !Char(Fs.DateSeparator) || !Number(n2, l2)) return false;
        const char order = Order();
        int y, m, d;
        if (Char(Fs.DateSeparator)) {
            if (!Number(n3, l3)) return false;
            int yearLength;
            if (order == 'y') { y = n1; yearLength = l1; m = n2; d = n3; }
            else { y = n3; yearLength = l3; m = order == 'd' ? n2 : n1; d = order == 'd' ? n1 : n2; }
            // The digits typed decide, not the value: 05 is placed in a century, 0005 stays year
            // 5.
            if (yearLength <= 2) y = WindowedYear(y);
        } else {
            // With two numbers the current year is assumed, and any order other than day first
            // reads them as month, then day.
            y = CurrentYear();
            d = order == 'd' ? n1 : n2;
            m = order == 'd' ? n2 : n1;
        }
        // One separator after a full date is accepted, as in 3.4.2024. with a dot as separator.
        Char(Fs.DateSeparator);
        Blanks();
        return TryEncodeDate(y, m, d, value);
    }

    bool Time(TDateTime& value)
    {
        // The marker may stand before the hour or after the time; the second place is tried just
        // when the first had none.
        int baseHour = AmPm();
        if (baseHour >= 0) Blanks();
        int h, n = 0, sec = 0, ms = 0, l;
        if (!Number(h, l)) return false;
        if (Char(Fs.TimeSeparator)) {
            if (!Number(n, l)) return false;
            if (Char(Fs.TimeSeparator)) {
                if (!Number(sec, l)) return false;
                // These digits are a count of milliseconds, not a fraction: 1:02:03.5 means 5 ms.
                if (Char(Fs.DecimalSeparator) && !Number(ms, l)) return false;
            }
        }
        if (baseHour < 0) baseHour = AmPm();
        if (baseHour >= 0) {
            // With a marker the hour must be 1 to 12. 12 AM becomes 0, 12 PM stays 12, and 5 PM
            // becomes 17.
            if (h == 0 || h > 12) return false;
            h = h % 12 + baseHour;
        }
        Blanks();
        if (h > 23 || n > 59 || sec > 59 || ms > 999) return false;
        value = EncodeTime(h, n, sec, ms);
        return true;
    }

    bool AtEnd() const { return Pos >= S.size(); }
    void Restart() { Pos = 0; }

private:
    void Blanks()
    {
        while (Pos < S.size() && S[Pos] == u' ') ++Pos;
    }

    // Up to four digits.
    bool Number(int& value, int& length)
    {
        Blanks();
        const qsizetype start = Pos;
        value = 0;
        // Stops once the value reaches 1000, so 12345 yields 1234 and leaves the 5 unread. The
        // test below 128 shuts out digits of other scripts, for which subtracting '0' would give
        // nonsense.
        while (Pos < S.size() && S[Pos].isDigit() && S[Pos].unicode() < 128 && value < 1000)
            value = value * 10 + (S[Pos++].unicode() - u'0');
        length = static_cast<int>(Pos - start);
        return length > 0;
    }

    bool Char(QChar ch)
    {
        // Blanks are skipped even when ch does not follow. Time relies on this to reach the PM in
        // "5 PM".
        Blanks();
        if (Pos < S.size() && S[Pos] == ch) { ++Pos; return true; }
        return false;
    }

    // 0 after AM, 12 after PM, -1 when neither comes next.
    int AmPm()
    {
        for (const auto& [word, base] : {std::pair{"AM", 0}, std::pair{"PM", 12}})
            if (QStringView(S).mid(Pos).startsWith(QLatin1String(word), Qt::CaseInsensitive)) {
                Pos += 2;
                return base;
            }
        return -1;
    }

    // 'd', 'm' or 'y': the first of them in the short date format; month first when none is there.
    char Order() const
    {
        for (QChar c : Fs.ShortDateFormat) {
            const QChar l = c.toLower();
            if (l == u'd' || l == u'm' || l == u'y') return static_cast<char>(l.unicode());
        }
        return 'm';
    }

    static int CurrentYear()
    {
        int y, m, d;
        // The brs:: is needed because the member Date hides the function of that name.
        DecodeDate(brs::Date(), y, m, d);
        return y;
    }

    int WindowedYear(int y) const
    {
        // The window's first year. If the current year is 2024 and the window 50, base is 1974: 80
        // becomes 1980, while 30 becomes 1930, lies before base and moves to 2030. A window of 0
        // keeps the current century.
        const int base = CurrentYear() - Fs.TwoDigitYearCenturyWindow;
        y += base / 100 * 100;
        if (Fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
        return y;
    }

    const QString& S;
    const TFormatSettings& Fs;
    qsizetype Pos = 0;
};

}  // namespace

bool TryStrToDate(const QString& Text, TDateTime& Value, const TFormatSettings& Settings)
{
    TDateScanner scan(Text, Settings);
    return scan.Date(Value) && scan.AtEnd();
}

bool TryStrToDateTime(const QString& Text, TDateTime& Value, const TFormatSettings& Settings)
{
    TDateScanner scan(Text, Settings);
    TDateTime date = 0, time = 0;
    // Accepts a date alone or a date and a time, with nothing left over. Otherwise the whole text
    // is tried again as a time, as for 10:30.
    if (scan.Date(date) && (scan.AtEnd() || (scan.Time(time) && scan.AtEnd()))) {
        Value = ComposeDateTime(date, time);
        return true;
    }
    scan.Restart();
    // Value can already be set when trailing text makes this false, so it counts only on true.
    return scan.Time(Value) && scan.AtEnd();
}

QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings)
{
    TDateFormatter formatter(Decode(Value), Settings);
    formatter.Out.reserve(Format.size() + 24);
    // An empty format gives the short date and short time, and unlike c it shows the time at
    // midnight too.
    formatter.Run(Format.isEmpty() ? Settings.ShortDateFormat + QLatin1Char(' ') + Settings.ShortTimeFormat : Format, 0);
    return formatter.Out;
}

QString FormatDateTime(const QString& Format, TDateTime Value)
{
    // One snapshot serves the whole call, nested formats included.
    return FormatDateTime(Format, Value, *FormatSettingsSnapshot());
}

}  // namespace brs
