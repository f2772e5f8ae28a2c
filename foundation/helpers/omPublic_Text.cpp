/*
 * Provides stateless helpers for text, variants and numbers that return new values, except
 * Tokenize, which appends to the caller's list. Escape and UnEscape turn text into system
 * code-page bytes and back around a byte-level core, while EscapeBytes and UnEscapeBytes expose
 * that core for raw bytes. Number-text checks read the decimal separator from the current format
 * settings; the other functions here do not consult those settings.
 */
#include "omPublic_Text.h"

#include "foundation/base/CodePage.h"
#include "foundation/settings/FormatSettings.h"
#include "foundation/base/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace brs {

// This is an ordinary function, so both alternatives are evaluated before the call whatever the
// condition is.
Variant iif(bool condition, const Variant& ifTrue, const Variant& ifFalse)
{
    return condition ? ifTrue : ifFalse;
}

Variant Nvl(const Variant& value, const Variant& replacement)
{
    return value.IsEmptyOrNull() ? replacement : value;
}

int Tokenize(const QString& text, const QString& separator, TStrings& list)
{
    int count = 0;
    qsizetype from = 0;
    if (!separator.isEmpty()) {
        for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, from)) {
            list.Add(text.mid(from, at - from));
            ++count;
            from = at + separator.size();
        }
    }
    // "a;;b;" split at ";" appends "a", "" and "b" and returns 3. An empty text appends nothing
    // and returns 0.
    if (from < text.size()) {
        list.Add(text.mid(from));
        ++count;
    }
    return count;
}

QString StrTran(const QString& text, const QString& oldText, const QString& newText)
{
    // With an empty search text QString::replace would insert newText around the characters
    // instead of leaving the text alone.
    if (oldText.isEmpty())
        return text;
    QString result = text;
    return result.replace(oldText, newText);
}

QString FormatToProperCSV(const QString& line, QChar delimiter, QChar quote)
{
    const QString q(quote);
    const QString qdq = q + delimiter + q;
    // The line is wrapped in quotes before parsing so that its blanks and delimiters count as
    // content and do not split it.
    QStringList fields = FromCommaText(q + line + q, delimiter, quote);
    for (QString& field : fields) {
        // Quotes are doubled before the delimiters are replaced; in the other order the quotes
        // that qdq brings in would be doubled too.
        field.replace(q, q + q);
        field.replace(delimiter, qdq);
        field = q + field + q;
    }
    return fields.join(delimiter);
}

QString EscapeBytes(QByteArrayView bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Plain char may be signed; without the cast a byte from 128 up could be negative, pass as
        // below 32 and index hex out of range.
        const auto b = static_cast<uint8_t>(c);
        if (b < 32 || b == '%' || b >= 128) {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        } else {
            out += QLatin1Char(c);
        }
    }
    return out;
}

QString Escape(const QString& text) { return EscapeBytes(AnsiBytesFromText(text)); }

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

namespace {

// The bytes of an escaped text; runs of characters that are no escape become bytes through PlainBytes.
template <typename TPlainBytes>
QByteArray UnEscapeWith(QStringView text, TPlainBytes PlainBytes)
{
    // Bytes are gathered for the whole text and decoded afterwards by the caller, so a multi-byte
    // character spread over several escapes is put together again.
    QByteArray bytes;
    qsizetype plainStart = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == QLatin1Char('%') && i + 2 < n && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            bytes += PlainBytes(text.mid(plainStart, i - plainStart));
            bytes.append(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
            // Together with the loop's own step this passes the whole escape, so a decoded "%" is
            // not read again: "%2541" gives "%41".
            i += 2;
            plainStart = i + 1;
        }
    }
    bytes += PlainBytes(text.mid(plainStart));
    return bytes;
}

}  // namespace

QString UnEscape(const QString& text)
{
    return TextFromAnsiBytes(UnEscapeWith(text, [](QStringView plain) { return AnsiBytesFromText(plain.toString()); }));
}

QByteArray UnEscapeBytes(QStringView text)
{
    return UnEscapeWith(text, [](QStringView plain) { return plain.toUtf8(); });
}

QString ParseVars(const QString& text, const TStrings* names, const TStrings* values)
{
    if (!names || !values)
        return text;
    QString result = text;
    for (int i = 0; i < names->Count(); ++i) {
        const QString& name = (*names)[i];
        if (name.isEmpty())
            continue;
        // Each pass works on the result of the one before, so a later name also matches inside
        // values already inserted. List longer names first: with "x" = 1 ahead of "xy" = 2, the
        // text "xy" becomes "1y".
        result.replace(name, i < values->Count() ? (*values)[i] : QString(), Qt::CaseInsensitive);
    }
    return result;
}

QString ShortStringStyle(const QString& text, int maxLength, bool keepStart, const QString& marker)
{
    const int max = std::max(maxLength, 1);
    if (text.size() <= max)
        return text;
    // The marker is added on top of the limit, so the result can be longer than the input: "abcd"
    // with limit 3 and "..." gives "abc...".
    return keepStart ? text.left(max) + marker : marker + text.right(max);
}

QString AddLeadingChars(const QString& text, QChar fill, int length, bool atEnd)
{
    // This also catches zero and negative lengths, so the padding count below is positive. A
    // longer text is not cut.
    if (text.size() >= length)
        return text;
    const QString padding(length - text.size(), fill);
    return atEnd ? text + padding : padding + text;
}

QString RemoveLeadingChars(const QString& text, QChar c)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == c)
        ++i;
    // A text made up entirely of c becomes empty: "000" without its zeros is "", not "0".
    return text.mid(i);
}

namespace {
// Trims characters up to the blank at both ends, as the platform's Trim does.
QString TrimBlanks(const QString& text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= 32) ++first;
    while (last > first && text[last - 1].unicode() <= 32) --last;
    return text.mid(first, last - first);
}

bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
bool IsUpperHexDigit(QChar c) { return IsDigit(c) || (c.unicode() >= 'A' && c.unicode() <= 'F'); }
}  // namespace

bool IsValidNumberString(const QString& text, bool hexadecimal)
{
    const QString t = TrimBlanks(text);
    // Must come before the hexadecimal test, because all_of holds for an empty range.
    if (t.isEmpty())
        return false;
    if (hexadecimal)
        return std::all_of(t.begin(), t.end(), IsUpperHexDigit);
    const QChar decimal = FormatSettingsSnapshot()->DecimalSeparator;
    int digits = 0, separators = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (IsDigit(c)) ++digits;
        else if (c == decimal) ++separators;
        else if (c != QLatin1Char('-') || i != 0) return false;
    }
    // Requiring a digit rejects a lone "-" or separator, while a separator at either end, as in
    // "5." with a point, is accepted. The size of the number is not checked.
    return digits > 0 && separators <= 1;
}

int CompareInt(int32_t a, int32_t b)
{
    // Compared rather than subtracted, since a - b can overflow for values far apart.
    return a > b ? 1 : (a < b ? -1 : 0);
}

int RangedInteger(int value, int minimum, int maximum)
{
    // The minimum is tested first, so it wins for a low value even when the bounds are reversed: 5
    // with bounds 10 and 3 gives 10.
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

int RoundPercent(double number)
{
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // 99.5 and 99.99 both give 99, and 98.5 rounds to the even 98. NaN fails this comparison and
    // the next and so reaches RoundHalfEven.
    if (number >= 99.5)
        return number >= hi ? std::numeric_limits<int>::max() : static_cast<int>(std::trunc(number));
    if (number <= lo)
        return std::numeric_limits<int>::min();
    return static_cast<int>(RoundHalfEven(number));  // NaN raises as every rounding does
}

int64_t FractionDigits(double number)
{
    // Written as a negated comparison so that NaN is caught as well.
    if (!(number > 0) || !std::isfinite(number))
        return 0;
    // Fixed notation needs up to 309 digits for the largest doubles and over 320 characters for
    // the smallest, which fits here.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed);
    const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    const size_t point = text.find('.');
    if (point == std::string_view::npos)
        return 0;
    // The shortest text has at most 17 significant digits, so the fraction fits once its leading
    // zeros are gone.
    int64_t value = 0;
    for (const char c : text.substr(point + 1))
        value = value * 10 + (c - '0');
    // Leading zeros of the fraction are lost, so 3.05 and 3.5 both give 5.
    return value;
}

}  // namespace brs
