// Delphi's number picture (FormatFloat) and its checked Format: a specifier that its argument cannot fill,
// or one without an argument, raises EConvertError instead of giving a wrong text.
#include "SysUtils.h"

#include "foundation/settings/FormatSettings.h"
#include "Variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <vector>

namespace brs {

namespace {

// ---- Decimal digits ------------------------------------------------------------------------------------

// A non-negative finite number as decimal digits rounded to Decimals places, halves away from zero on the
// shortest text that reads back to the number (so 1.25 gives 1.3 and 0.15 gives 0.2). Int holds no leading
// zeros ("" for 0); Frac holds exactly Decimals digits.
struct TDecimal {
    QByteArray Int, Frac;
};

// Works on the printed digits, not on the binary value: cut the text after the wanted places, then
// carry by hand if the first dropped digit is 5 or more. With 9.96 and one place, "996" is cut to
// "99", the carry turns it into "00", and the prepended 1 gives Int "10" and Frac "0".
TDecimal RoundedDecimal(double x, int decimals)
{
    // Fixed notation writes large values out in full, and the largest double has 309 integer
    // digits, so a usual short number buffer would not do.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    const QByteArray text(buf, r.ptr - buf);
    const qsizetype point = text.indexOf('.');
    QByteArray digits = point < 0 ? text : text.left(point) + text.mid(point + 1);
    qsizetype intLen = point < 0 ? text.size() : point;
    QByteArray frac = point < 0 ? QByteArray() : text.mid(point + 1);
    // The first dropped digit alone decides: whatever follows it cannot move the value across the
    // half.
    const bool roundUp = frac.size() > decimals && frac.at(decimals) >= '5';
    digits.truncate(intLen + std::min<qsizetype>(frac.size(), decimals));
    // Short fractions are filled with zeros so that Frac always has its promised length: 1.5 with
    // three places goes from "15" to "1500".
    digits.append(QByteArray(intLen + decimals - digits.size(), '0'));
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
        if (i < 0) {
            digits.prepend('1');
            // The digit string grew at the front, so the split between integer and fraction must
            // move with it.
            ++intLen;
        } else {
            ++digits[i];
        }
    }
    TDecimal result{digits.left(intLen), digits.mid(intLen)};
    while (!result.Int.isEmpty() && result.Int.front() == '0') result.Int.remove(0, 1);
    return result;
}

// The integer digits with the thousands separator every three digits from the right.
QString Grouped(const QByteArray& digits, QChar separator)
{
    // The separator goes before a digit when the count of digits still to come, itself included,
    // is a multiple of three: 1234567 gets one before 2 and one before 5. The test for i > 0 keeps
    // "123" from starting with one.
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += QLatin1Char(digits[i]);
    }
    return out;
}

// ---- FormatFloat ---------------------------------------------------------------------------------------

// One section of a number picture, taken apart.
struct TPicture {
    struct TItem {
        enum TKind { Literal, Digit, Point, Exponent } Kind;
        QString Text;       // literal text; the digit placeholder ("0" or "#"); the exponent's "E+"/"e-"...
        int MinDigits = 0;  // exponent digits
    };
    // Kept in the order of the picture; rendering walks this list once and fills in the digits.
    std::vector<TItem> Items;
    bool Thousands = false;
    // The totals count placeholders, the minimums count the digits shown even when they are zero.
    // "#,##0.0#" gives IntDigits 4, MinIntDigits 1, FracDigits 2 and MinFracDigits 1.
    int IntDigits = 0, MinIntDigits = 0, FracDigits = 0, MinFracDigits = 0;
    bool HasDigits() const { return IntDigits + FracDigits > 0; }
};

// A single pass that accepts any text: a character without a role at its place, such as a second
// point or an E with no sign after it, becomes a literal.
TPicture ParsePicture(QStringView section)
{
    TPicture p;
    bool afterPoint = false, afterExponent = false, zeroSeen = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = section.indexOf(c, i + 1);
            // A quote that is not closed takes the rest of the section as literal text.
            const qsizetype end = close < 0 ? section.size() : close;
            p.Items.push_back({TPicture::TItem::Literal, section.mid(i + 1, end - i - 1).toString()});
            i = end;
        } else if ((c == u'0' || c == u'#') && !afterExponent) {
            p.Items.push_back({TPicture::TItem::Digit, QString(c)});
            if (afterPoint) {
                ++p.FracDigits;
                // The last 0 after the point sets the minimum, so a # before it is forced as well:
                // ".#0#" needs two digits.
                if (c == u'0') p.MinFracDigits = p.FracDigits;
            } else {
                ++p.IntDigits;
                zeroSeen = zeroSeen || c == u'0';
                // From the first 0 on, each integer placeholder is forced, whether 0 or #: "#0#"
                // needs two digits.
                if (zeroSeen) ++p.MinIntDigits;
            }
        } else if (c == u'.' && !afterPoint && !afterExponent) {
            p.Items.push_back({TPicture::TItem::Point, {}});
            afterPoint = true;
        } else if (c == u',' && !afterExponent) {
            // The comma leaves no item behind: its place does not matter, only that it is there.
            p.Thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < section.size() && (section[i + 1] == u'+' || section[i + 1] == u'-') &&
                   !afterExponent) {
            TPicture::TItem e{TPicture::TItem::Exponent, section.mid(i, 2).toString()};
            // At most four zeros count towards the exponent; a further one is read as a literal.
            for (i += 2; i < section.size() && section[i] == u'0' && e.MinDigits < 4; ++i) ++e.MinDigits;
            // Steps back to the last character used, because the outer loop advances again.
            --i;
            p.Items.push_back(e);
            afterExponent = true;
        } else {
            p.Items.push_back({TPicture::TItem::Literal, QString(c)});
        }
    }
    return p;
}

// Expects x without its sign; FormatFloat adds the minus. The number is first rounded to the
// picture's places, then its digits are dealt out to the placeholders from left to right.
QString RenderPicture(const TPicture& p, double x, const TFormatSettings& fs)
{
    int exponent = 0;
    TDecimal d;
    const auto exponentItem = std::find_if(p.Items.begin(), p.Items.end(),
                                           [](const TPicture::TItem& i) { return i.Kind == TPicture::TItem::Exponent; });
    // Zero has no logarithm, so it takes the plain path and keeps exponent 0.
    if (exponentItem != p.Items.end() && x != 0) {
        const int before = std::max(p.IntDigits, 1);
        // Chooses the exponent so that the mantissa fills the integer placeholders. For 1234.5 and
        // "0.00E+00" it is 3, and the mantissa 1.2345 shows as 1.23E+03.
        exponent = int(std::floor(std::log10(x))) - (before - 1);
        d = RoundedDecimal(x / std::pow(10.0, exponent), p.FracDigits);
        // Rounding can add an integer digit: 9.996 with two places becomes 10.00. The exponent is
        // then raised by one and the number rounded again, which gives 1.00E+01.
        if (d.Int.size() > before) d = RoundedDecimal(x / std::pow(10.0, ++exponent), p.FracDigits);
    } else {
        d = RoundedDecimal(x, p.FracDigits);
    }
    QByteArray intDigits = d.Int;
    if (intDigits.size() < p.MinIntDigits) intDigits.prepend(QByteArray(p.MinIntDigits - intDigits.size(), '0'));
    QByteArray frac = d.Frac;
    while (frac.size() > p.MinFracDigits && frac.endsWith('0')) frac.chop(1);

    QString out;
    int intSeen = 0, fracSeen = 0;
    // For 1234567 and "#,##0" extra is 3, so the first placeholder writes four digits and the
    // others one each. For 7 it is -3, and the first three placeholders write nothing.
    const qsizetype extra = intDigits.size() - p.IntDigits;  // digits beyond the placeholders go to the first
    for (const TPicture::TItem& item : p.Items) {
        switch (item.Kind) {
        case TPicture::TItem::Literal: out += item.Text; break;
        case TPicture::TItem::Point:
            // With no fraction digit left the point goes too: 5 under "0.##" shows as "5".
            if (!frac.isEmpty()) out += fs.DecimalSeparator;
            break;
        case TPicture::TItem::Digit:
            // ParsePicture counts integer placeholders only before the point, so once they are
            // used up the remaining ones belong to the fraction.
            if (fracSeen < p.FracDigits && intSeen == p.IntDigits) {
                if (fracSeen < frac.size()) out += QLatin1Char(frac[fracSeen]);
                ++fracSeen;
            } else {
                const qsizetype from = intSeen == 0 ? 0 : intSeen + extra;
                const qsizetype to = intSeen + extra + 1;
                for (qsizetype j = std::max<qsizetype>(from, 0); j < to; ++j) {
                    out += QLatin1Char(intDigits[j]);
                    const qsizetype fromRight = intDigits.size() - 1 - j;
                    // Counted from the right end of the number, not from the placeholders, so the
                    // groups stay correct when the first placeholder writes several digits.
                    if (p.Thousands && fromRight > 0 && fromRight % 3 == 0) out += fs.ThousandSeparator;
                }
                ++intSeen;
            }
            break;
        case TPicture::TItem::Exponent: {
            const QString digits = QString::number(std::abs(exponent));
            out += item.Text.front();
            // A negative exponent shows its sign under both forms; a plus appears only if the
            // picture has "E+".
            if (exponent < 0) out += QLatin1Char('-');
            else if (item.Text.back() == u'+') out += QLatin1Char('+');
            out += QString(std::max<qsizetype>(item.MinDigits - digits.size(), 0), QLatin1Char('0')) + digits;
            break;
        }
        }
    }
    return out;
}

// The sections of a picture, split at ";" outside quotes.
QStringList PictureSections(const QString& format)
{
    // Starts with one empty section, so the caller can read sections[0] even if the picture is
    // just ";".
    QStringList sections{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            // The quotes stay in the section, since ParsePicture needs them to tell literals from
            // placeholders. The other kind of quote inside a quoted part is plain text.
            if (c == quote) quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections << QString();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

}  // namespace

// Picks the section by the sign of Value, renders the absolute value and puts the minus back where
// the section does not stand for it. So -0.004 under "0.00" gives "0.00", and -2.5 under
// "0.0;(0.0)" gives "(2.5)".
QString FormatFloat(const QString& Format, double Value)
{
    if (Format.isEmpty() || !std::isfinite(Value)) return FloatToStr(Value);
    const QStringList sections = PictureSections(Format);
    // Held in a local until the end of the call because fs refers into it.
    const auto snapshot = FormatSettingsSnapshot();
    const TFormatSettings& fs = *snapshot;
    QString section = sections[0];
    bool minus = Value < 0;
    if (Value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        // A section for negatives brings its own marking, so no minus is added. If that section is
        // empty, the first one is used and the minus stays.
        minus = false;
    } else if (Value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
    }
    const TPicture picture = ParsePicture(section);
    const QString text = RenderPicture(picture, std::abs(Value), fs);
    // No "-0": a negative number that shows as zero loses its sign.
    const bool showsZero = std::none_of(text.begin(), text.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    return minus && !showsZero ? QLatin1Char('-') + text : text;
}

// ---- Format --------------------------------------------------------------------------------------------

namespace {

// Being noreturn, it can end a switch branch or a function that must return a value.
[[noreturn]] void InvalidFormat(const QString& format)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// One specifier: %[index:][-][width][.precision]type.
struct TSpecifier {
    bool LeftAlign = false;
    // -1 means not given; each type then applies its own default for the precision.
    int Width = -1, Precision = -1;
    QChar Type;
};

// Walks the format once with FPos, which Run, Specifier and Number all move. Specifier must leave
// it on the type letter, because Run's loop then steps over that letter.
class TFormatter {
public:
    // Keeps only a reference and a span, so the format and the arguments must outlive the
    // formatter. Format meets this by running it within one expression.
    TFormatter(const QString& format, std::span<const Variant> args) : FFormat(format), FArgs(args) {}

    QString Run()
    {
        QString out;
        for (FPos = 0; FPos < FFormat.size(); ++FPos) {
            const QChar c = FFormat[FPos];
            if (c != u'%') {
                out += c;
            } else if (++FPos < FFormat.size() && FFormat[FPos] == u'%') {
                out += c;
            } else {
                // A lone % at the end also comes here and is rejected as an invalid format.
                out += Specifier();
            }
        }
        return out;
    }

private:
    const Variant& NextArg()
    {
        if (FArg >= qsizetype(FArgs.size()))
            throw EConvertError(QStringLiteral("No argument for format '%1'").arg(FFormat));
        return FArgs.begin()[FArg++];
    }

    // Booleans count as ordinal in Variant but are not accepted as numbers here.
    static bool IsInteger(const Variant& v) { return v.IsOrdinal() && v.VarType() != varBoolean; }

    // A number in the text, or "*" taking the next argument; -1 when neither is there.
    int Number()
    {
        if (FPos < FFormat.size() && FFormat[FPos] == u'*') {
            ++FPos;
            const Variant& v = NextArg();
            if (!IsInteger(v)) InvalidFormat(FFormat);
            return v.ToInt();
        }
        int n = -1;
        // Starting from -1 keeps "no digits" apart from a written 0; the max drops the -1 at the
        // first digit.
        for (; FPos < FFormat.size() && FFormat[FPos].isDigit(); ++FPos) n = std::max(n, 0) * 10 + FFormat[FPos].digitValue();
        return n;
    }

    QString Specifier()
    {
        TSpecifier s;
        // This number may be an index or a width; only the colon after it tells which.
        int n = Number();
        if (FPos < FFormat.size() && FFormat[FPos] == u':') {
            if (n < 0) InvalidFormat(FFormat);
            // Moves the running position too, so later specifiers go on from there: "%1:s %s" with
            // a, b, c gives "b c".
            FArg = n;
            ++FPos;
            n = -1;
        }
        if (n < 0 && FPos < FFormat.size() && FFormat[FPos] == u'-') {
            s.LeftAlign = true;
            ++FPos;
        }
        s.Width = n >= 0 ? n : Number();
        if (FPos < FFormat.size() && FFormat[FPos] == u'.') {
            ++FPos;
            // A point with no number after it means precision 0, not the default.
            s.Precision = std::max(Number(), 0);
        }
        if (FPos >= FFormat.size()) InvalidFormat(FFormat);
        s.Type = FFormat[FPos].toLower();
        // The value is taken last, after any arguments used up by "*": "%*.*f" with 8, 2 and
        // 3.14159 gives 3.14 behind four spaces.
        const QString text = Convert(s, NextArg());
        // The width is a minimum: longer text is never cut, and -1 adds no padding.
        const qsizetype pad = std::max<qsizetype>(s.Width - text.size(), 0);
        return s.LeftAlign ? text + QString(pad, u' ') : QString(pad, u' ') + text;
    }

    QString Convert(const TSpecifier& s, const Variant& v) const
    {
        const auto snapshot = FormatSettingsSnapshot();
        const TFormatSettings& fs = *snapshot;
        switch (s.Type.unicode()) {
        case 'd': case 'u': case 'x': {
            if (!IsInteger(v)) InvalidFormat(FFormat);
            int64_t value = v.ToInt64();
            // A negative value that fits 32 bits is shown as a 32-bit pattern by x and u, so -1 in
            // hex is FFFFFFFF and not sixteen Fs.
            const bool word = value >= INT32_MIN && value <= INT32_MAX;
            QString digits;
            // The magnitude is formed in unsigned arithmetic, since the lowest int64 has no
            // positive counterpart.
            if (s.Type == u'd')
                digits = QString::number(value < 0 ? -uint64_t(value) : uint64_t(value));
            else
                digits = QString::number(value < 0 && word ? uint64_t(uint32_t(value)) : uint64_t(value), s.Type == u'x' ? 16 : 10)
                             .toUpper();
            // For integers the precision is a minimum digit count. The sign comes afterwards, so
            // "%.5d" of -42 gives -00042.
            if (s.Precision > digits.size()) digits.prepend(QString(s.Precision - digits.size(), u'0'));
            return s.Type == u'd' && value < 0 ? QLatin1Char('-') + digits : digits;
        }
        case 'e': case 'f': case 'g': case 'n': case 'm': {
            if (!v.IsNumeric() || v.VarType() == varBoolean) InvalidFormat(FFormat);
            return FormatNumber(s, v.ToDouble(), fs);
        }
        case 's':
            if (!v.IsStr()) InvalidFormat(FFormat);
            // For text the precision is a maximum length: "%.3s" of "abcdef" gives "abc".
            return s.Precision >= 0 ? v.ToString().left(s.Precision) : v.ToString();
        case 'p':
            if (!v.IsObject()) InvalidFormat(FFormat);
            return QStringLiteral("%1").arg(quintptr(v.ToObject()), int(sizeof(void*) * 2), 16, QLatin1Char('0')).toUpper();
        default:
            InvalidFormat(FFormat);
        }
    }

    static QString FormatNumber(const TSpecifier& s, double x, const TFormatSettings& fs)
    {
        if (!std::isfinite(x)) return FloatToStr(x);
        const QString sign = x < 0 ? QStringLiteral("-") : QString();
        switch (s.Type.unicode()) {
        case 'e': {
            // The precision counts all significant digits, while Qt wants those after the point,
            // hence the minus one below.
            const int digits = std::clamp(s.Precision < 0 ? 15 : s.Precision, 1, 18);
            QString t = QString::number(std::abs(x), 'e', digits - 1);  // d.ddde+XX
            const qsizetype e = t.indexOf(u'e');
            // The exponent is rebuilt with at least three digits: 1500 under "%.3e" changes from
            // 1.50e+03 to 1.50E+003.
            const int exponent = t.mid(e + 1).toInt();
            return sign + t.left(e).replace(u'.', fs.DecimalSeparator) + QLatin1String(exponent < 0 ? "E-" : "E+") +
                   QStringLiteral("%1").arg(std::abs(exponent), 3, 10, QLatin1Char('0'));
        }
        case 'g': {
            QString t = s.Precision < 0 || s.Precision >= 15 ? FloatToStr(x) : QString::number(x, 'g', std::max(s.Precision, 1));
            return t.replace(u'.', fs.DecimalSeparator).toUpper();
        }
        default: {
            const TDecimal d = RoundedDecimal(std::abs(x), s.Precision < 0 ? 2 : std::min(s.Precision, 18));
            // RoundedDecimal leaves Int empty below 1, but a leading 0 has to be shown.
            const QByteArray intDigits = d.Int.isEmpty() ? QByteArray("0") : d.Int;
            QString t = s.Type == u'f' ? QString::fromLatin1(intDigits) : Grouped(intDigits, fs.ThousandSeparator);
            if (!d.Frac.isEmpty()) t += fs.DecimalSeparator + QString::fromLatin1(d.Frac);
            // The sign is dropped when no digit other than zero remains: -0.001 under "%.2f" gives
            // 0.00.
            const bool zero = d.Int.isEmpty() && d.Frac.count('0') == d.Frac.size();
            return (zero ? QString() : sign) + t;
        }
        }
    }

    const QString& FFormat;
    std::span<const Variant> FArgs;
    qsizetype FPos = 0;
    // Index of the next argument to take; an explicit index resets it.
    qsizetype FArg = 0;
};

}  // namespace

QString Format(const QString& Fmt, std::initializer_list<Variant> Args)
{
    return TFormatter(Fmt, std::span<const Variant>(Args.begin(), Args.size())).Run();
}

QString Format(const QString& Fmt, const std::vector<Variant>& Args) { return TFormatter(Fmt, Args).Run(); }

}  // namespace brs
