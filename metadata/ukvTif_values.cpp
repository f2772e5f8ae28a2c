// Tag values: the held byte order, reading a tag's bytes as a Variant or a text, storing a Variant back,
// and the document's lookups of formatted values through the dictionary tables.
//
// Tag values: the held Intel byte order and ConvertByteOrder, the rational helpers, Value read and write,
// RawTagValue, tag names, and the document's TagValue, TagValueRaw, TagValueByName with the maker-note tables and
// the Canon sub-tables.
#include "ukvTif.h"

#include "TifRead.h"

#include "foundation/base/CodePage.h"
#include "TagTables.h"
#include "foundation/base/Win1252.h"

#include <QStringDecoder>
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <limits>

namespace brs {

// ---- Byte order ------------------------------------------------------------------------------------

void ConvertByteOrder(QByteArray& Data, TTifByteOrder ByteOrder, TTifTagDataFormat DataFormat)
{
    if (ByteOrder != tboMotorola) return;
    int unit = BytesPerComponent(DataFormat);
    if (DataFormat == tdfUnsignedRational || DataFormat == tdfSignedRational) unit = 4;
    if (unit < 2) return;
    char* p = Data.data();
    for (qsizetype at = 0; at + unit <= Data.size(); at += unit) std::reverse(p + at, p + at + unit);
}

bool IsHeldAsInFile(int TagNumber, TTifTagDataFormat DataFormat)
{
    switch (TagNumber) {
    case cMakerNoteTag: case cIptcTag: case cXMPTag: case cICCTag: case 34377: case 37724: return true;
    default: return DataFormat == tdfAsciiString;
    }
}

void ConvertTagByteOrder(int TagNumber, QByteArray& Data, TTifByteOrder ByteOrder, TTifTagDataFormat DataFormat)
{
    if (!IsHeldAsInFile(TagNumber, DataFormat)) ConvertByteOrder(Data, ByteOrder, DataFormat);
}

// ---- Rationals -------------------------------------------------------------------------------------

// Drops common trailing zeros, then reduces to 1/x or x/1 where one divides the other: 10/1000 gives
// 1/100, 30/10 gives 3/1, 2/8 gives 1/4, 10/2 gives 5/1.
void SimplifyRational(int64_t& N, int64_t& D)
{
    while (N > 9 && D > 9) {
        if (N % 10 != 0 || D % 10 != 0) break;
        N /= 10;
        D /= 10;
    }
    if (N <= 1 || D <= 1) return;
    if (N < D && D % N == 0) {
        D /= N;
        N = 1;
    }
    if (D >= N) return;
    if (N % D == 0) {
        N /= D;
        D = 1;
    }
}

void ReduceRational(int64_t& N, int64_t& D)
{
    if (D != 0 && N % D == 0) {
        N /= D;
        D = 1;
    }
}

namespace {

QString Fraction(int64_t n, int64_t d) { return QStringLiteral("%1/%2").arg(n).arg(d); }

// ---- Reading the held bytes ----

int32_t Int32At(const QByteArray& data, qsizetype at) { return qFromLittleEndian<int32_t>(data.constData() + at); }

// The value of the component at index i of a numeric format, as a Variant of its type.
Variant ComponentAt(const QByteArray& data, TTifTagDataFormat format, qsizetype i)
{
    const char* p = data.constData() + i * BytesPerComponent(format);
    switch (format) {
    case tdfUnsignedByte: case tdfUndefined: case tdfAsciiString: return Variant(int(uint8_t(*p)));
    case tdfSignedByte: return Variant(int(int8_t(*p)));
    case tdfUnsignedShort: return Variant(int(qFromLittleEndian<uint16_t>(p)));
    case tdfSignedShort: return Variant(int(qFromLittleEndian<int16_t>(p)));
    case tdfUnsignedLong: return Variant(static_cast<long long>(qFromLittleEndian<uint32_t>(p)));
    case tdfSignedLong: return Variant(int(qFromLittleEndian<int32_t>(p)));
    case tdfSingleFloat: return Variant(double(qFromLittleEndian<float>(p)));
    case tdfDoubleFloat: return Variant(qFromLittleEndian<double>(p));
    default: return Variant();
    }
}

qsizetype ComponentsIn(const QByteArray& data, TTifTagDataFormat format)
{
    const int unit = BytesPerComponent(format);
    return unit > 0 ? data.size() / unit : 0;
}

// The first count components in Data (as many as it holds), in decimal, joined by ",".
QString CommaList(const QByteArray& data, TTifTagDataFormat format, qsizetype count)
{
    QStringList parts;
    for (qsizetype i = 0; i < std::min(count, ComponentsIn(data, format)); ++i)
        parts << ComponentAt(data, format, i).ToString();
    return parts.join(QLatin1Char(','));
}

// Every 8-byte pair in Data as "n/d" ("0" for a zero denominator), reduced when asked.
QString RationalList(const QByteArray& data, bool reduce)
{
    QStringList parts;
    for (qsizetype at = 0; at + 8 <= data.size(); at += 8) {
        int64_t n = Int32At(data, at), d = Int32At(data, at + 4);
        if (reduce) ReduceRational(n, d);
        parts << (d != 0 ? Fraction(n, d) : QStringLiteral("0"));
    }
    return parts.join(QLatin1Char(','));
}

// The tags whose single rational always reads as a fraction.
bool ReadsAsFraction(int tag) { return tag == 33434 || tag == 37377 || tag == 37380; }

Variant RationalValue(const QByteArray& data, int tag, bool several, bool simplify)
{
    if (several) return RationalList(data, true);
    if (data.size() < 8) return QString();
    int64_t n = Int32At(data, 0), d = Int32At(data, 4);
    if (d != 0 && !ReadsAsFraction(tag)) return double(n) / double(d);
    if (simplify) SimplifyRational(n, d);
    return Fraction(n, d);
}

// ---- Texts ----

// Text as ASCII-format bytes: Windows-1252 when every character has a code and the bytes cannot be taken
// for UTF-8; else UTF-8. Either way TextFromAsciiBytes gives the text back.
QByteArray AsciiBytesFromText(const QString& text)
{
    bool exact = false;
    const QByteArray ansi = StringToWin1252(text, &exact);
    if (exact && (IsAscii(ansi) || !IsValidUtf8(ansi))) return ansi;
    return text.toUtf8();
}

// Text as undefined-format bytes: one byte per character when all fit, else UTF-8.
QByteArray UndefinedBytesFromText(const QString& text)
{
    const bool latin1 = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    return latin1 ? text.toLatin1() : text.toUtf8();
}

// ---- Storing ----

const QByteArray UserCommentPrefix("ASCII\0\0\0", 8);

template <class T>
QByteArray LittleEndianBytes(T value)
{
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

QByteArray TextBytes(const Variant& value, TTifTagDataFormat format, int tag)
{
    const QString text = value.ToString();
    QByteArray bytes = format == tdfAsciiString ? AsciiBytesFromText(text) : UndefinedBytesFromText(text);
    if (tag == cUserCommentTag && !bytes.startsWith(UserCommentPrefix)) bytes.prepend(UserCommentPrefix);
    if (!bytes.endsWith('\0')) bytes.append('\0');
    return bytes;
}

// The number of decimals of the shortest text that reads back as the value.
int DecimalsOf(double value)
{
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    const size_t point = text.find('.');
    return point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// A numerator and denominator whose quotient is the value: a whole number over 1, else over the power of
// ten that keeps the decimals (as many as fit 32 bits). False for what no 32-bit pair can hold.
bool RationalOf(const Variant& value, int32_t& n, int32_t& d)
{
    double x = 0;
    if (value.IsNumeric()) x = value.ToDouble();
    else if (!value.IsStr() || !TryStrToFloat(value.ToString(), x)) return false;
    if (!std::isfinite(x)) return false;
    constexpr double Max = std::numeric_limits<int32_t>::max();
    int64_t denominator = 1;
    for (int decimals = std::min(DecimalsOf(std::fabs(x)), 9); decimals > 0; --decimals) {
        const int64_t p = static_cast<int64_t>(std::pow(10, decimals));
        if (std::fabs(x) * double(p) <= Max) {
            denominator = p;
            break;
        }
    }
    const double numerator = x * double(denominator);
    if (std::fabs(numerator) > Max) return false;
    n = static_cast<int32_t>(RoundHalfEven(numerator));
    d = static_cast<int32_t>(denominator);
    return true;
}

// The bytes a value is stored as, by format; false when the format has no rule or the value does not fit.
bool EncodeValue(const Variant& value, TTifTagDataFormat format, int tag, QByteArray& bytes)
{
    switch (format) {
    case tdfUnsignedByte: bytes = LittleEndianBytes<uint8_t>(uint8_t(value.ToInt64())); return true;
    case tdfSignedShort: bytes = LittleEndianBytes<int16_t>(int16_t(value.ToInt64())); return true;
    case tdfUnsignedShort: bytes = LittleEndianBytes<uint16_t>(uint16_t(value.ToInt64())); return true;
    case tdfUnsignedLong: bytes = LittleEndianBytes<uint32_t>(uint32_t(value.ToInt64())); return true;
    case tdfAsciiString: case tdfUndefined: bytes = TextBytes(value, format, tag); return true;
    case tdfUnsignedRational: case tdfSignedRational: {
        int32_t n = 0, d = 1;
        if (!RationalOf(value, n, d)) return false;
        bytes = LittleEndianBytes<int32_t>(n) + LittleEndianBytes<int32_t>(d);
        return true;
    }
    default: return false;
    }
}

}  // namespace

bool IsAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) < 0x80; });
}

bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

QString TextFromAsciiBytes(const QByteArray& Bytes)
{
    return IsValidUtf8(Bytes) ? QString::fromUtf8(Bytes) : TextFromAnsiBytes(Bytes);
}

// ---- TTifTag values --------------------------------------------------------------------------------

Variant TTifTag::Value() const
{
    if (TagNumber == 273) return QStringLiteral("Strip offsets");
    if (TagNumber == 279) return QStringLiteral("Strip Byte Counts");
    const bool several = Components > 1;
    const qsizetype count = uint32_t(Components);
    switch (DataFormat) {
    case tdfUnsignedByte: return CommaList(Data, DataFormat, Data.size());
    case tdfUnsignedShort: return CommaList(Data, DataFormat, count);
    case tdfAsciiString: return TextFromAsciiBytes(QByteArray(Data).replace('\0', QByteArray()));
    case tdfUndefined: return QString::fromLatin1(Data);
    case tdfUnsignedRational: return RationalValue(Data, TagNumber, several, true);
    case tdfSignedRational: return RationalValue(Data, TagNumber, several, false);
    case tdfUnsignedLong: case tdfSignedByte: case tdfSignedShort: case tdfSignedLong: case tdfSingleFloat:
    case tdfDoubleFloat:
        if (several) return CommaList(Data, DataFormat, count);
        return ComponentsIn(Data, DataFormat) > 0 ? ComponentAt(Data, DataFormat, 0) : Variant(QString());
    default: return QString();
    }
}

std::optional<int64_t> TTifTag::IntegerValue() const
{
    const char* p = Data.constData();
    const qsizetype size = Data.size();
    const auto whole = [](double x) -> std::optional<int64_t> {
        // Whole numbers within the range a double holds exactly.
        if (!std::isfinite(x) || x != std::floor(x) || std::fabs(x) > 9007199254740992.0) return std::nullopt;
        return static_cast<int64_t>(x);
    };
    switch (DataFormat) {
    case tdfUnsignedByte: if (size >= 1) return uint8_t(p[0]); break;
    case tdfSignedByte: if (size >= 1) return int8_t(p[0]); break;
    case tdfUnsignedShort: if (size >= 2) return qFromLittleEndian<uint16_t>(p); break;
    case tdfSignedShort: if (size >= 2) return qFromLittleEndian<int16_t>(p); break;
    case tdfUnsignedLong: if (size >= 4) return qFromLittleEndian<uint32_t>(p); break;
    case tdfSignedLong: if (size >= 4) return qFromLittleEndian<int32_t>(p); break;
    case tdfSingleFloat: if (size >= 4) return whole(qFromLittleEndian<float>(p)); break;
    case tdfDoubleFloat: if (size >= 8) return whole(qFromLittleEndian<double>(p)); break;
    case tdfUnsignedRational: case tdfSignedRational: {
        if (size < 8) break;
        const bool isSigned = DataFormat == tdfSignedRational;
        const int64_t n = isSigned ? int64_t(qFromLittleEndian<int32_t>(p)) : int64_t(qFromLittleEndian<uint32_t>(p));
        const int64_t d = isSigned ? int64_t(qFromLittleEndian<int32_t>(p + 4)) : int64_t(qFromLittleEndian<uint32_t>(p + 4));
        if (d != 0 && n % d == 0) return n / d;
        break;
    }
    case tdfAsciiString: {
        // The first text of the value (texts end with a zero byte), in decimal digits with an optional sign.
        const qsizetype end = Data.indexOf('\0');
        bool ok = false;
        const qlonglong v = QString::fromLatin1(Data.left(end < 0 ? size : end)).trimmed().toLongLong(&ok, 10);
        if (ok) return v;
        break;
    }
    default: break;
    }
    return std::nullopt;
}

QString TTifTag::RawTagValue() const
{
    if (TagNumber == 273 || TagNumber == 279 ||
        (DataFormat != tdfUnsignedRational && DataFormat != tdfSignedRational))
        return Value().ToString();
    if (Components > 1) return RationalList(Data, false);
    if (Data.size() < 8) return QString();
    int64_t n = Int32At(Data, 0), d = Int32At(Data, 4);
    const bool simplified = DataFormat == tdfUnsignedRational &&
                            (d == 0 || ReadsAsFraction(TagNumber) || TagNumber == 37378 || TagNumber == 37386);
    if (simplified) SimplifyRational(n, d);
    return Fraction(n, d);
}

void TTifTag::SetValue(const Variant& Value)
{
    QByteArray bytes;
    try {
        if (!EncodeValue(Value, DataFormat, TagNumber, bytes)) {
            qCDebug(lcMetadata) << "Tag" << TagNumber << "of format" << int(DataFormat) << "cannot store the value"
                                << Value.ToString();
            return;
        }
    } catch (const Exception& e) {
        qCDebug(lcMetadata) << "Tag" << TagNumber << "cannot store the value:" << e.Message();
        return;
    }
    Data = bytes;
    Components = static_cast<int>(bytes.size() / std::max(1, BytesPerComponent(DataFormat)));
    // The new value lives in Data: the old one's place in the file no longer describes it.
    DataOffset = -1;
    DataSource.clear();
}

QString TTifTag::TagName() const
{
    TTagEntry entry;
    return FindAnyTagEntry(TagNumber, entry) ? entry.Name : QString();
}

QString TTifTag::TagDescription() const
{
    TTagEntry entry;
    return FindAnyTagEntry(TagNumber, entry) ? entry.Caption() : QString();
}

QString TTifTag::TagValue() const
{
    TTagEntry entry;
    return FindAnyTagEntry(TagNumber, entry) ? FormatTagValue(*this, entry) : QString();
}

// ---- Document lookups ------------------------------------------------------------------------------

const TTagTable* MakerNoteTable(const QString& CameraMake)
{
    static const struct {
        const char* Prefix;
        const TTagTable* Table;
    } Makers[] = {
        {"CANON", &CanonTagTable}, {"NIKON", &Nikon3TagTable}, {"CASIO", &CasioTagTable},
        {"OLYMP", &OlympusTagTable}, {"FUJIF", &FujiTagTable}, {"SEIKO", &SeikoTagTable},
        {"SANYO", &SanyoTagTable}, {"MINOL", &OlympusTagTable}, {"KONIC", &OlympusTagTable},
    };
    const QString prefix = CameraMake.left(5);
    for (const auto& m : Makers)
        if (prefix.compare(QLatin1String(m.Prefix), Qt::CaseInsensitive) == 0) return m.Table;
    return nullptr;
}

namespace {

// The tables the kinds choose, in the order they are tried. The make is asked only when the maker notes
// are reached, since asking it looks a tag up itself.
template <class Try>
bool ForEachLookupTable(const TTif& tif, TTifIFDTypes kinds, Try tryTable)
{
    if ((kinds.Contains(itBase) || kinds.Contains(itExif)) && tryTable(ExifTagTable)) return true;
    if (kinds.Contains(itGps) && tryTable(GPSTagTable)) return true;
    if (kinds.Contains(itIPTC) && tryTable(IPTCTagTable)) return true;
    if (kinds.Contains(itMakerNotes))
        if (const TTagTable* maker = MakerNoteTable(tif.CameraMake())) return tryTable(*maker);
    return false;
}

// The Canon sub-tables in the order a name is looked for in them, each with its maker-note tag.
struct TCanonSubTable {
    const TTagTable* Table;
    int ParentTag;
};
const TCanonSubTable CanonSubTables[] = {
    {&CanonSettingsTable, 1}, {&CanonFocalLengthTable, 2}, {&CanonShotInfoTable, 4}, {&CanonFileInfoTable, 147},
    {&CanonLensInfo1DTable, 13}, {&CanonPanoramaTable, 5}, {&CanonColorInfoTable, 10},
};

}  // namespace

// One element of an expanded Canon array: the text after "caption = " of the last item captioned as the
// entry, out of the parent tag's formatted value.
QString SubTableValue(const TTifTag* Parent, const TTagEntry& Entry)
{
    TTagEntry parentEntry;
    if (!Parent || !FindTagEntry(CanonTagTable, Parent->TagNumber, parentEntry)) return QString();
    const QString caption = Entry.Caption();
    QString text = FormatTagValue(*Parent, parentEntry);
    const QString inlineMark = QStringLiteral("INLINE;");
    if (const qsizetype at = text.indexOf(inlineMark); at >= 0) text = text.mid(at + inlineMark.size());
    QString result;
    const QString separator = QStringLiteral(" = ");
    for (const QString& item : FromCommaText(text))
        if (item.startsWith(caption, Qt::CaseInsensitive)) result = item.mid(caption.size() + separator.size()).trimmed();
    return result;
}

QString TTif::CameraMake() const { return TagValue(271, AllIFDTypes); }

namespace {

// A tag's formatted value through an entry, with the ISO fallback of ISOSpeedRatings.
QString FormattedTagValue(const TTif& tif, int number, TTifIFDTypes kinds, const TTagEntry& entry)
{
    const TTifTag* tag = tif.FindTag(number, kinds);
    if (!tag) return QString();
    const QString text = FormatTagValue(*tag, entry);
    return text.isEmpty() && entry.Number == 34855 ? tif.ISOValue() : text;
}

}  // namespace

QString TTif::TagValue(int Number, TTifIFDTypes Kinds) const
{
    TTagEntry entry;
    if (!ForEachLookupTable(*this, Kinds, [&](const TTagTable& t) { return FindTagEntry(t, Number, entry); }))
        return QString();
    return FormattedTagValue(*this, Number, Kinds, entry);
}

Variant TTif::TagValueRaw(int Number, TTifIFDTypes Kinds) const
{
    const TTifTag* tag = FindTag(Number, Kinds);
    return tag ? tag->Value() : Variant(QString());
}

QString TTif::TagValueByName(const QString& Name, TTifIFDTypes Kinds) const
{
    if (Name.compare(QLatin1String("LensInformation"), Qt::CaseInsensitive) == 0 &&
        CameraMake().compare(QLatin1String("NIKON"), Qt::CaseInsensitive) != 0)
        return LensInformation();
    if (Name.compare(QLatin1String("ISO"), Qt::CaseInsensitive) == 0) return ISOValue();
    TTagEntry entry;
    const TCanonSubTable* sub = nullptr;
    const bool found = ForEachLookupTable(*this, Kinds, [&](const TTagTable& t) {
        if (FindTagEntryByName(t, Name, entry)) return true;
        if (&t != &CanonTagTable) return false;
        for (const TCanonSubTable& s : CanonSubTables)
            if (FindTagEntryByName(*s.Table, Name, entry)) {
                sub = &s;
                return true;
            }
        return false;
    });
    if (!found) return QString();
    if (sub) return SubTableValue(FExifMarkerNotesIFD->FindTag(sub->ParentTag), entry);
    return FormattedTagValue(*this, entry.Number, Kinds, entry);
}

}  // namespace brs
