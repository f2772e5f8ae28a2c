// The value formatters that table rows name, and the expansion of Canon maker-note arrays.
#include "TagDictionary.h"

#include <QStringDecoder>
#include <cmath>

namespace brs {

namespace {

// The comma fields of a value text as numbers (EConvertError for a field that is no integer).
QList<int64_t> NumberFields(const QString& value)
{
    // An empty text still splits into one empty field, so callers that accept an empty value have
    // to answer it before coming here.
    QList<int64_t> numbers;
    for (const QString& field : value.split(QLatin1Char(','))) numbers << StrToInt64(field.trimmed());
    return numbers;
}

// The first count comma fields through ParseRationalText; missing fields count 0.
QList<double> RationalFields(const QString& value, int count)
{
    const QStringList fields = value.split(QLatin1Char(','));
    QList<double> numbers;
    // The list always has count entries, so callers may index up to count - 1 without checking the
    // size.
    for (int i = 0; i < count; ++i) numbers << (i < fields.size() ? ParseRationalText(fields[i]) : 0.0);
    return numbers;
}

}  // namespace

QString FormatYesNo(const QString& Value) { return Value.isEmpty() ? QStringLiteral("No") : QStringLiteral("Yes"); }

QString FormatUserComment(const QString& Value)
{
    // Without the 8-byte character-code prefix and the terminating zeros.
    QString text = Value.mid(8);
    while (text.endsWith(QChar(0))) text.chop(1);
    return text;
}

QString FormatComponentsConfiguration(const QString& Value)
{
    // The character code is the index. Code 0 and codes above 6 add nothing, so the codes 1, 2, 3,
    // 0 give YCbCr.
    static const char* const Names[] = {"", "Y", "Cb", "Cr", "R", "G", "B"};
    QString out;
    for (const QChar c : Value.left(4))
        if (c.unicode() >= 1 && c.unicode() <= 6) out += QLatin1String(Names[c.unicode()]);
    return out;
}

QString FormatShutterSpeedValue(const QString& Value)
{
    // The stored value is the negative base-2 logarithm of the time: 8 gives t = 1/256, shown as
    // "0.0039 sec (1/256)".
    const double t = 1 / std::pow(2.0, ParseRationalText(Value));
    QString out = FormatText(QStringLiteral("%4.4f sec"), {t});
    // The fraction appears only up to half a second; for longer times 1/t would round to 1 or 2
    // and mislead.
    if (t <= 0.5) out += FormatText(QStringLiteral(" (1/%d)"), {Variant(static_cast<long long>(RoundHalfEven(1 / t)))});
    return out;
}

QString FormatXPText(const QString& Value)
{
    QByteArray utf16;
    // Each field is one byte of little-endian UTF-16, so 72,0,105,0 reads as "Hi".
    for (const int64_t b : NumberFields(Value)) utf16.append(static_cast<char>(b & 0xFF));
    QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    QString text = decoder(utf16);
    // Zero characters go wherever they stand, not just at the end.
    text.remove(QChar(0));
    return text;
}

QString FormatLensRange(const QString& Value)
{
    const QList<double> v = RationalFields(Value, 4);
    return FormatText(QStringLiteral("%0.0f-%0.0f mm  F%0.1f-F%0.1f"), {v[0], v[1], v[2], v[3]});
}

QString FormatDNGPrivateData(const QString& Value)
{
    // Answered before NumberFields, which would raise EConvertError for the single empty field of
    // an empty text.
    if (Value.isEmpty()) return QStringLiteral("No");
    QString name;
    bool terminated = false;
    // The leading bytes up to the first zero are taken as a name: 65,100,111,98,101,0 gives "Yes
    // (Adobe)". Fields after that zero are still converted, because NumberFields reads the whole
    // list first.
    for (const int64_t b : NumberFields(Value)) {
        if (b == 0) {
            terminated = true;
            break;
        }
        name += QChar(char16_t(b & 0xFF));
    }
    // Without a closing zero the bytes are not taken for a name, and a zero in first place leaves
    // none to show.
    if (!terminated || name.isEmpty()) return QStringLiteral("Yes");
    return QStringLiteral("Yes (%1)").arg(name);
}

QString FormatGPSCoordinate(const QString& Value)
{
    const QList<double> v = RationalFields(Value, 3);
    double degrees = v[0], minutes = v[1], seconds = v[2];
    // Zero or missing seconds mean that the minutes may carry the fraction: 30.5 minutes become 30
    // minutes and 0.5 * 100 * 0.6 = 30 seconds.
    if (seconds == 0) {
        seconds = (minutes - std::trunc(minutes)) * 100 * 0.6;
        minutes = std::trunc(minutes);
    }
    return FormatText(QStringLiteral("%0.0f Degrees %0.0f Minutes %0.0f Seconds"), {degrees, minutes, seconds});
}

QString FormatGPSTime(const QString& Value)
{
    const QList<double> v = RationalFields(Value, 3);
    return FormatText(QStringLiteral("%0.0f:%0.0f:%0.0f"), {v[0], v[1], v[2]});
}

QString FormatColorHue(const QString& Value)
{
    const QString text = Value.trimmed();
    if (text == QLatin1String("MODE1")) return QStringLiteral("Mode1 (sRGB)");
    if (text == QLatin1String("MODE2")) return QStringLiteral("Mode 2 (Adobe RGB)");
    if (text == QLatin1String("MODE3")) return QStringLiteral("Mode 3 (sRGB): higher saturation");
    return text;
}

QString ExpandSubTable(const QString& Value, const TTagTable& SubTable)
{
    // Held until the return, so the whole expansion, the FormatValue calls included, runs under
    // one lock.
    const std::lock_guard lock(DictionaryLock());
    const QStringList elements = FromCommaText(Value);
    QString result;
    for (int i = 0; i < SubTable.Count; ++i) {
        const TTagRow& row = SubTable.Rows[i];
        // A row's Number is the index of its array element. Rows beyond a shorter array are
        // skipped, and the items follow the order of the rows, not of the elements.
        if (row.Number < 0 || row.Number >= elements.size()) continue;
        // The element stands as the text value of an ASCII tag, which reads back as the element itself.
        const TTagEntry entry = TTagEntry::FromRow(row);
        QString item = entry.Caption() + QStringLiteral(" = ") + FormatValue(elements[row.Number], entry);
        if (!result.isEmpty()) result += QLatin1Char(',');
        // Items are quoted and inner quotes doubled, so a comma or quote inside a caption or value
        // does not split the item.
        result += QLatin1Char('"') + item.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    }
    return QStringLiteral("INLINE;") + result;
}

}  // namespace brs
