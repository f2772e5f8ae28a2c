// The textual form of a component stream, both ways. Numbers are formatted and parsed with
// std::to_chars / std::from_chars, which never consult the process locale.
#include "ComponentStream.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace brs {

namespace {

// Counts characters of the source text, not of the output: a character written as #13 uses up one
// of the 64, although it takes three on the line.
constexpr int TextLineLength = 64;   // characters of a text per line
constexpr int BinaryLineBytes = 32;  // bytes of binary data per line
constexpr int FixedDecimals = 18;    // digits after the point of an extended float
// The parser counts lines by "\n" alone, so each of these pairs advances its line number once.
const QString LineBreak = QStringLiteral("\r\n");

// ---- Number texts ---------------------------------------------------------------------------------------

template <class F>
QString ShortestText(F value, std::chars_format format = std::chars_format::general)
{
    // The shortest text that parses back to the same F, so the type matters: a float holding 0.1f
    // gives "0.1", while the same value widened to double would give 0.10000000149011612.
    char buf[64];
    // Without a format argument to_chars picks the shorter of the fixed and scientific forms.
    // Passing general explicitly would apply the printf %g choice instead, so that case takes the
    // plain overload.
    const auto r = format == std::chars_format::general ? std::to_chars(buf, buf + sizeof buf, value)
                                                        : std::to_chars(buf, buf + sizeof buf, value, format);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// Expects a value already known to be NaN or infinite: a finite one would come out as INF or -INF.
// The sign of a NaN is dropped. These upper case spellings are matched exactly by ScanSymbol and
// ScanNumber.
QString NonFiniteText(double value)
{
    if (std::isnan(value)) return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Fixed point with 18 digits after the point: the value rounded to 18 decimals. A value that 18 decimals
// cannot hold (not zero, yet below 5e-19) keeps the shortest exponent form, which the reader accepts, so
// that the text never turns a value into zero.
QString ExtendedText(double value)
{
    if (!std::isfinite(value)) return NonFiniteText(value);
    char buf[400];  // a double has at most 309 digits before the point
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, FixedDecimals);
    const QString fixed = QString::fromLatin1(buf, r.ptr - buf);
    // True when the rounded text holds nothing but zeros, a point and a sign. For 1e-20 the fixed
    // form is 0.000000000000000000, so the scientific form 1e-20 is returned; a real zero fails
    // the value != 0 test and stays fixed. Both forms contain a point or an exponent, so a whole
    // number such as 2.0 scans back as a float and not as an integer.
    const bool readsAsZero =
        std::all_of(fixed.begin(), fixed.end(), [](QChar c) { return c == u'0' || c == u'.' || c == u'-'; });
    return value != 0 && readsAsZero ? ShortestText(value, std::chars_format::scientific) : fixed;
}

// True for an empty text as well, which TokenCurrencyUnits relies on for amounts without decimals.
// Only ASCII digits pass.
bool IsAllDigits(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QString GeneralText(double value) { return std::isfinite(value) ? ShortestText(value) : NonFiniteText(value); }

// A currency is an integer count of ten-thousandths; written exactly as a decimal.
QString CurrencyText(int64_t units)
{
    const bool negative = units < 0;
    // Negating in unsigned arithmetic keeps the smallest int64 valid, whose magnitude does not fit
    // in int64; negating it as signed would overflow.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    QString text = QString::number(magnitude / 10000);
    if (const uint64_t fraction = magnitude % 10000) {
        // The padding restores the place value of the decimals before trailing zeros go: 10005
        // units give the fraction 5, padded to 0005, so the text is 1.0005; 15000 units give 5000,
        // trimmed to 5, so the text is 1.5.
        QString f = QString::number(fraction).rightJustified(4, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0'))) f.chop(1);
        text += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + text : text;
}

// ---- Binary to text -------------------------------------------------------------------------------------

class TBinaryToText {
public:
    explicit TBinaryToText(const QByteArray& binary) : FReader(binary) {}

    // Reads the signature and one root object with everything nested in it. The text accumulates
    // in FOut and the reader moves forward, so an instance serves one conversion.
    QString Convert()
    {
        FReader.ReadSignature();
        ConvertObject();
        return FOut;
    }

private:
    using Nesting = detail::TNestingGuard<EReadError>;

    void Indent() { FOut += QString(2 * FLevel, QLatin1Char(' ')); }
    void NewLine()
    {
        FOut += LineBreak;
        Indent();
    }

    // An object is its header, a list of properties, then a list of child objects, each list with
    // its own end mark. Both marks must be consumed, or the next read would take one for data.
    // Each property and child ends with a line break, so Indent can start the closing "end"
    // directly.
    void ConvertObject()
    {
        const Nesting nesting(FDepth, "Stream nested too deeply", MaxWriteNesting);
        ConvertHeader();
        ++FLevel;
        while (!FReader.EndOfList()) ConvertProperty(true);
        FReader.ReadListEnd();
        while (!FReader.EndOfList()) ConvertObject();
        FReader.ReadListEnd();
        --FLevel;
        Indent();
        FOut += QStringLiteral("end") + LineBreak;
    }

    // Reads prefix, class name and object name in stream order but writes the object name before
    // the class. The inherited flag wins if inline is set too. An object without a name gives only
    // its class, as in "object TPanel", and error messages then use the class name.
    void ConvertHeader()
    {
        uint8_t flags;
        int childPos;
        FReader.ReadPrefix(flags, childPos);
        const QString className = FReader.ReadStr();
        const QString objectName = FReader.ReadStr();
        Indent();
        if (flags & ffInherited) FOut += QStringLiteral("inherited ");
        else if (flags & ffInline) FOut += QStringLiteral("inline ");
        else FOut += QStringLiteral("object ");
        if (!objectName.isEmpty()) FOut += objectName + QStringLiteral(": ");
        FOut += className;
        if (flags & ffChildPos) FOut += QStringLiteral(" [%1]").arg(childPos);
        FOut += LineBreak;
        // Child headers overwrite this field. That does no harm because a component's properties
        // are all converted before its first child, so the name is still right whenever
        // ConvertProperty uses it.
        FObjectName = objectName.isEmpty() ? className : objectName;
    }

    // Errors inside a property of the component come back naming the component and the property.
    void ConvertProperty(bool ofComponent)
    {
        Indent();
        const QString name = FReader.ReadStr();
        FOut += name + QStringLiteral(" = ");
        // Only the component's own properties add the location. Properties of collection items let
        // the exception pass through, so a failure deep in a collection is wrapped once, under the
        // outer property's name.
        if (!ofComponent) {
            ConvertValue();
        } else {
            try {
                ConvertValue();
            } catch (const Exception& e) {
                throw EReadError(QStringLiteral("Error reading %1.%2: %3").arg(FObjectName, name, e.Message()));
            }
        }
        FOut += LineBreak;
    }

    // Writes one value at the current position, without a line break after it. NextValue only
    // looks at the type; the list and collection branches take it off with ReadValue, while the
    // other branches leave it to the typed read call.
    void ConvertValue()
    {
        // Values nest through lists and collections as well as objects. They all share FDepth, so
        // the limit bounds the whole recursion and not each kind separately.
        const Nesting nesting(FDepth, "Stream nested too deeply", MaxWriteNesting);
        switch (FReader.NextValue()) {
        case vaList:
            FReader.ReadValue();
            FOut += QLatin1Char('(');
            ++FLevel;
            while (!FReader.EndOfList()) {
                NewLine();
                ConvertValue();
            }
            FReader.ReadListEnd();
            --FLevel;
            FOut += QLatin1Char(')');
            return;
        // The width is not kept in the text: all four integer types become a plain decimal number.
        case vaInt8: case vaInt16: case vaInt32: case vaInt64: FOut += QString::number(FReader.ReadInt64()); return;
        case vaExtended: FOut += ExtendedText(FReader.ReadFloat()); return;
        case vaSingle: {
            const float f = FReader.ReadSingle();
            // The suffix is what makes this a single again when read: 2.0f is written as 2s, and
            // without the s it would scan as an integer. Currency and date values depend on their
            // c and d in the same way.
            FOut += (std::isfinite(f) ? ShortestText(f) : NonFiniteText(f)) + QLatin1Char('s');
            return;
        }
        case vaCurrency: FOut += CurrencyText(FReader.ReadCurrencyUnits()) + QLatin1Char('c'); return;
        case vaDate: FOut += GeneralText(FReader.ReadDate()) + QLatin1Char('d'); return;
        case vaString: case vaLString: ConvertText(FReader.ReadString(), false); return;
        // Wide and UTF-8 texts code characters above 127, so their quoted parts hold only ASCII;
        // the 8-bit kinds above pass false and keep those characters as they are.
        case vaWString: case vaUTF8String: ConvertText(FReader.ReadString(), true); return;
        case vaIdent: case vaFalse: case vaTrue: case vaNil: case vaNull: FOut += FReader.ReadIdent(); return;
        case vaBinary: ConvertBinary(); return;
        case vaSet: FOut += QLatin1Char('[') + FReader.ReadSetNames().join(QStringLiteral(", ")) + QLatin1Char(']'); return;
        case vaCollection: ConvertCollection(); return;
        default: throw EReadError(QStringLiteral("Invalid property value"));
        }
    }

    void ConvertCollection()
    {
        FReader.ReadValue();
        FOut += QLatin1Char('<');
        ++FLevel;
        while (!FReader.EndOfList()) {
            NewLine();
            FOut += QStringLiteral("item");
            const TValueType next = FReader.NextValue();
            // An item's properties start with a list mark, so an integer found here can only be
            // the optional order index, written as "item [3]".
            if (next == vaInt8 || next == vaInt16 || next == vaInt32)
                FOut += QStringLiteral(" [%1]").arg(FReader.ReadInteger());
            FOut += LineBreak;
            FReader.ReadListBegin();
            ++FLevel;
            while (!FReader.EndOfList()) ConvertProperty(false);
            FReader.ReadListEnd();
            --FLevel;
            Indent();
            FOut += QStringLiteral("end");
        }
        FReader.ReadListEnd();
        --FLevel;
        FOut += QLatin1Char('>');
    }

    // Runs of ordinary characters in quotes, other characters as #code; 64 characters to a line.
    // 8-bit texts keep their characters above 127 in the quotes, wide and UTF-8 texts code them.
    void ConvertText(const QString& s, bool wide)
    {
        const qsizetype n = s.size();
        // The loop below writes nothing for an empty text, which would leave the property without
        // a value, so the quotes are written here.
        if (n == 0) {
            FOut += QStringLiteral("''");
            return;
        }
        // A quote counts as not ordinary, so it is coded instead of doubled: it's becomes
        // 'it'#39's'. A character outside the 16-bit range is two QChars and, in a wide text,
        // gives two codes.
        const auto ordinary = [wide](QChar c) {
            return c.unicode() >= 32 && c != QLatin1Char('\'') && (!wide || c.unicode() <= 127);
        };
        ++FLevel;
        // A text of more than 64 characters starts on its own line. With 100 characters the first
        // line holds 64 followed by " +", the second the other 36.
        if (n > TextLineLength) NewLine();
        qsizetype i = 0, lineStart = 0;
        while (i < n) {
            if (ordinary(s[i])) {
                const qsizetype j = i;
                do ++i;
                while (i < n && ordinary(s[i]) && i - lineStart < TextLineLength);
                FOut += QLatin1Char('\'') + s.mid(j, i - j) + QLatin1Char('\'');
            } else {
                FOut += QLatin1Char('#') + QString::number(s[i].unicode());
                ++i;
            }
            if (i - lineStart >= TextLineLength && i < n) {
                // The plus joins the pieces again on reading. Inside a list, pieces without it
                // would be read as separate entries.
                FOut += QStringLiteral(" +");
                NewLine();
                lineStart = i;
            }
        }
        --FLevel;
    }

    void ConvertBinary()
    {
        const QByteArray data = FReader.ReadBinary();
        FOut += QLatin1Char('{');
        ++FLevel;
        // From 32 bytes on, the digits go on lines of their own: 40 bytes give a line of 32 bytes
        // and one of 8, while 31 bytes stay beside the brace and no data gives {}.
        const bool multiLine = data.size() >= BinaryLineBytes;
        for (qsizetype i = 0; i < data.size(); i += BinaryLineBytes) {
            if (multiLine) NewLine();
            FOut += QString::fromLatin1(data.mid(i, BinaryLineBytes).toHex().toUpper());
        }
        --FLevel;
        FOut += QLatin1Char('}');
    }

    TReader FReader;
    QString FOut;
    QString FObjectName;
    int FLevel = 0;
    int FDepth = 0;
};

// ---- Text to binary -------------------------------------------------------------------------------------

enum TTokenKind { tokEOF, tokSymbol, tokString, tokInteger, tokFloat, tokChar };

// The tokens of the textual form: symbols, quoted texts with #codes, numbers with an optional type
// suffix (s, c, d), and single characters.
class TTextParser {
public:
    // Scans the first token at once, so a current token exists from the start and callers look at
    // it before they advance. The parser keeps a reference and a raw pointer into the text, so the
    // text must outlive it and stay unchanged.
    explicit TTextParser(const QString& text) : FText(text), FData(text.constData()), FSize(text.size())
    {
        NextToken();
    }

    TTokenKind Token() const { return FToken; }
    // The symbol or number as written, or the value of a text; valid until the next token.
    QStringView TokenText() const { return FToken == tokString ? QStringView(FTokenString) : FTokenView; }
    // The value of a text token.
    const QString& TokenString() const { return FTokenString; }
    QChar FloatSuffix() const { return FSuffix; }
    bool IsChar(char c) const { return FToken == tokChar && FChar == QLatin1Char(c); }
    // Symbols are ASCII: compared without regard to case, without the Unicode tables.
    bool SymbolIs(const char* s) const
    {
        // Walks both texts together. It fails if the keyword ends first ("ending" against "end"),
        // and the final test fails if the token ends first ("en" against "end").
        if (FToken != tokSymbol) return false;
        const QChar* p = FTokenView.data();
        const qsizetype n = FTokenView.size();
        for (qsizetype i = 0; i < n; ++i, ++s) {
            if (!*s) return false;
            char16_t u = p[i].unicode();
            char16_t v = static_cast<unsigned char>(*s);
            if (u >= u'A' && u <= u'Z') u = char16_t(u + 32);
            if (v >= u'A' && v <= u'Z') v = char16_t(v + 32);
            if (u != v) return false;
        }
        return !*s;
    }

    [[noreturn]] void Error(const QString& what) const
    {
        // Reports the line where the current token began, not the scan position, so an error in
        // binary data spread over several lines names the line of its opening brace.
        throw EParserError(QStringLiteral("%1 on line %2").arg(what).arg(FTokenLine));
    }
    void CheckToken(TTokenKind kind) const
    {
        if (FToken == kind) return;
        // Error does not return, so these cases need no break and cannot fall through.
        switch (kind) {
        case tokSymbol: Error(QStringLiteral("Identifier expected"));
        case tokString: Error(QStringLiteral("String expected"));
        case tokInteger: case tokFloat: Error(QStringLiteral("Number expected"));
        default: Error(QStringLiteral("Syntax error"));
        }
    }
    void CheckChar(char c) const
    {
        if (!IsChar(c)) Error(QStringLiteral("'%1' expected").arg(QLatin1Char(c)));
    }
    void CheckSymbol(const char* s) const
    {
        if (!SymbolIs(s)) Error(QStringLiteral("%1 expected").arg(QLatin1String(s)));
    }

    // Accepts decimal or $ hexadecimal and requires the whole token to be used. Hexadecimal is
    // read as unsigned and then reinterpreted, so $FFFFFFFFFFFFFFFF gives -1; a decimal number
    // outside the int64 range is an error.
    int64_t TokenInt() const
    {
        const QByteArray t = TokenText().toLatin1();
        int64_t v = 0;
        std::from_chars_result r{};
        if (t.startsWith('$')) {
            uint64_t u = 0;
            r = std::from_chars(t.constData() + 1, t.constData() + t.size(), u, 16);
            v = static_cast<int64_t>(u);
        } else {
            r = std::from_chars(t.constData(), t.constData() + t.size(), v);
        }
        if (r.ec != std::errc() || r.ptr != t.constData() + t.size() || t == "$")
            Error(QStringLiteral("Invalid integer %1").arg(TokenText()));
        return v;
    }

    template <class F>
    F TokenFloat() const
    {
        // The non-finite words are not parsed again: ScanSymbol and ScanNumber have already stored
        // their value.
        if (FNonFinite) return static_cast<F>(FNonFiniteValue);
        const QByteArray t = TokenText().toLatin1();
        F v = 0;
        const auto r = std::from_chars(t.constData(), t.constData() + t.size(), v);
        // ScanNumber gathers number characters without checking their order, so something like 1-2
        // arrives here as one token. Demanding that the parse reach its end is what rejects it.
        if (r.ec != std::errc() || r.ptr != t.constData() + t.size())
            Error(QStringLiteral("Invalid number %1").arg(TokenText()));
        return v;
    }

    // The token as a count of ten-thousandths, exact for plain decimals.
    int64_t TokenCurrencyUnits() const
    {
        if (!FNonFinite) {
            const QString t = TokenText().toString();
            const qsizetype dot = t.indexOf(QLatin1Char('.'));
            const QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
            // Up to four decimals are handled in integers. For -1.5 the whole part is -1 and the
            // fraction 5 becomes 5000, giving -10000 - 5000 = -15000 units. An exponent, more
            // decimals or an overflow go on to the floating point path.
            bool ok = fraction.size() <= 4 && IsAllDigits(fraction);
            const int64_t whole = ok ? t.left(dot < 0 ? t.size() : dot).toLongLong(&ok) : 0;
            const int64_t frac = ok && !fraction.isEmpty() ? fraction.leftJustified(4, QLatin1Char('0')).toLongLong(&ok) : 0;
            int64_t units = 0;
            if (ok && !__builtin_mul_overflow(whole, 10000, &units) &&
                !__builtin_add_overflow(units, t.startsWith(QLatin1Char('-')) ? -frac : frac, &units))
                return units;
        }
        const double units = TokenFloat<double>() * 10000.0;
        // Written as a negated range test so that NaN fails it too. Infinities and values beyond
        // the int64 range are rejected before the conversion to an integer.
        if (!(units > -9223372036854775808.0 && units < 9223372036854775808.0))
            Error(QStringLiteral("Invalid currency value %1").arg(TokenText()));
        return RoundHalfEven(units);
    }

    void NextToken()
    {
        SkipBlanks();
        FTokenLine = FLine;
        FSuffix = QChar();
        FNonFinite = false;
        FTokenView = QStringView();
        if (FPos >= FSize) {
            FToken = tokEOF;
            return;
        }
        const char16_t c = At(FPos);
        // The first character decides the kind of token. A minus starts a number but a plus does
        // not, so a plus between texts arrives as a single character and can serve as the joining
        // sign.
        if (IsSymbolStart(c)) ScanSymbol();
        else if (c == u'\'' || c == u'#') ScanString();
        else if (c == u'-' || IsDigit(c)) ScanNumber();
        else if (c == u'$') ScanHex();
        else {
            FToken = tokChar;
            FChar = QChar(c);
            ++FPos;
        }
    }

    // The hexadecimal digits of a binary value up to the closing brace; the current token is "{".
    QByteArray ReadBinaryAfterBrace()
    {
        QByteArray hex;
        while (FPos < FSize && At(FPos) != u'}') {
            const char16_t c = At(FPos++);
            if (c == u'\n') ++FLine;
            if (c <= 32) continue;
            // Anything above ASCII is replaced by x, which is no hexadecimal digit, because
            // isxdigit is only defined for the range of unsigned char.
            if (!std::isxdigit(c < 128 ? c : 'x')) Error(QStringLiteral("Invalid binary value"));
            hex += static_cast<char>(c);
        }
        if (FPos >= FSize || hex.size() % 2) Error(QStringLiteral("Invalid binary value"));
        ++FPos;  // the brace
        return QByteArray::fromHex(hex);
    }

private:
    char16_t At(qsizetype i) const { return FData[i].unicode(); }
    static bool IsDigit(char16_t u) { return u >= '0' && u <= '9'; }
    static bool IsSymbolStart(char16_t u) { return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_'; }
    static bool IsSymbolChar(char16_t u) { return IsSymbolStart(u) || IsDigit(u); }
    static bool IsSuffix(char16_t u)
    {
        return u == 'c' || u == 'C' || u == 'd' || u == 'D' || u == 's' || u == 'S';
    }
    static bool IsNumberChar(char16_t u) { return IsDigit(u) || u == '.' || u == 'e' || u == 'E' || u == '+' || u == '-'; }

    QStringView Span(qsizetype start, qsizetype end) const { return QStringView(FData + start, end - start); }

    void SkipBlanks()
    {
        while (FPos < FSize && At(FPos) <= 32) {
            if (At(FPos) == u'\n') ++FLine;
            ++FPos;
        }
    }

    void ScanSymbol()
    {
        const qsizetype start = FPos;
        while (FPos < FSize && IsSymbolChar(At(FPos))) ++FPos;
        FTokenView = Span(start, FPos);
        FToken = tokSymbol;
        // NAN and INF, with an optional type suffix, are the texts of floats that have no digits.
        const qsizetype n = FTokenView.size();
        // The words match only in upper case, alone or with one suffix letter, so a symbol such as
        // Info or INFO remains a symbol.
        if (n < 3 || n > 4) return;
        for (const char* word : {"NAN", "INF"}) {
            if (!FTokenView.startsWith(QLatin1String(word))) continue;
            if (n == 3 || IsSuffix(FTokenView[3].unicode())) {
                SetNonFinite(word[0] == 'N' ? std::numeric_limits<double>::quiet_NaN()
                                            : std::numeric_limits<double>::infinity(), FTokenView.mid(3));
                return;
            }
        }
    }

    void SetNonFinite(double value, QStringView suffix)
    {
        FToken = tokFloat;
        FNonFinite = true;
        FNonFiniteValue = value;
        FSuffix = suffix.isEmpty() ? QChar() : suffix[0];
    }

    // Quoted runs ('' for a quote) and #codes, side by side; each run is taken whole.
    void ScanString()
    {
        // Builds the value rather than a view, since quotes and codes have to be resolved:
        // 'a''b'#13 gives a, a quote, b and a carriage return. A blank ends the token, so 'a' 'b'
        // is two texts. A line end inside quotes is an error.
        FTokenString.resize(0);
        while (FPos < FSize) {
            const char16_t c = At(FPos);
            if (c == u'#') {
                ++FPos;
                FTokenString += QChar(static_cast<char16_t>(ScanCharCode()));
            } else if (c == u'\'') {
                ++FPos;
                while (true) {
                    qsizetype end = FPos;
                    while (end < FSize && At(end) != u'\'' && At(end) != u'\r' && At(end) != u'\n') ++end;
                    if (end >= FSize || At(end) != u'\'') Error(QStringLiteral("Unterminated string"));
                    FTokenString.append(FData + FPos, end - FPos);
                    FPos = end + 1;
                    if (FPos < FSize && At(FPos) == u'\'') {
                        FTokenString += QLatin1Char('\'');
                        ++FPos;
                        continue;
                    }
                    break;
                }
            } else {
                break;
            }
        }
        FToken = tokString;
    }

    int ScanCharCode()
    {
        // A $ after the # marks a hexadecimal code, so #65 and #$41 both give A. No digits at all,
        // or a code above 0xFFFF, is an error, which keeps the cast to char16_t exact.
        const bool hex = FPos < FSize && At(FPos) == u'$';
        if (hex) ++FPos;
        const qsizetype start = FPos;
        while (FPos < FSize && (hex ? std::isxdigit(At(FPos) < 128 ? At(FPos) : 'x') : IsDigit(At(FPos)))) ++FPos;
        bool ok = false;
        const int code = Span(start, FPos).toInt(&ok, hex ? 16 : 10);
        if (!ok || code > 0xFFFF) Error(QStringLiteral("Invalid character code"));
        return code;
    }

    void ScanNumber()
    {
        const qsizetype start = FPos;
        // A symbol cannot start with a minus, so negative infinity has to be recognised here and
        // not in ScanSymbol.
        if (Span(FPos, std::min(FPos + 4, FSize)) == QLatin1String("-INF")) {
            FPos += 4;
            QStringView suffix;
            // The letter is taken as a suffix only when no further symbol character follows it.
            if (FPos < FSize && IsSuffix(At(FPos)) && (FPos + 1 >= FSize || !IsSymbolChar(At(FPos + 1)))) {
                suffix = Span(FPos, FPos + 1);
                ++FPos;
            }
            FTokenView = Span(start, FPos);
            SetNonFinite(-std::numeric_limits<double>::infinity(), suffix);
            return;
        }
        ++FPos;
        while (FPos < FSize && IsDigit(At(FPos))) ++FPos;
        FToken = tokInteger;
        while (FPos < FSize && IsNumberChar(At(FPos))) {
            ++FPos;
            FToken = tokFloat;
        }
        FTokenView = Span(start, FPos);
        // The suffix is kept apart from the token's text so that the text parses as a bare number.
        // It also turns an integer into a float: 5c has the text 5 and the suffix c.
        if (FPos < FSize && IsSuffix(At(FPos))) {
            FToken = tokFloat;
            FSuffix = QChar(At(FPos++));
        }
    }

    void ScanHex()
    {
        // The letters c and d are digits here, so a hexadecimal number has no type suffix: $1c is
        // 28.
        const qsizetype start = FPos++;
        while (FPos < FSize && At(FPos) < 128 && std::isxdigit(At(FPos))) ++FPos;
        FTokenView = Span(start, FPos);
        FToken = tokInteger;
    }

    const QString& FText;
    const QChar* FData;
    qsizetype FSize;
    qsizetype FPos = 0;
    int FLine = 1;
    int FTokenLine = 1;
    TTokenKind FToken = tokEOF;
    QChar FChar;
    QStringView FTokenView;  // symbols and numbers, in the text
    QString FTokenString;    // the value of a text
    QChar FSuffix;
    bool FNonFinite = false;
    double FNonFiniteValue = 0;
};

class TTextToBinary {
public:
    explicit TTextToBinary(const QString& text) : FParser(text), FWriter(FOut) {}

    // Writes the signature and then the root object. The parser already holds its first token, so
    // ConvertObject can test it right away.
    QByteArray Convert()
    {
        FWriter.WriteSignature();
        ConvertObject();
        return FOut;
    }

private:
    // One level of objects, lists or collections; the limit is reported with its line.
    class TLevel {
    public:
        explicit TLevel(TTextToBinary& owner) : FOwner(owner)
        {
            // The test comes before the count is raised: if Error throws, the constructor has not
            // finished, the destructor will not run, and the depth stays balanced.
            if (FOwner.FDepth >= MaxStreamNesting) FOwner.FParser.Error(QStringLiteral("Nesting too deep"));
            ++FOwner.FDepth;
        }
        ~TLevel() { --FOwner.FDepth; }
        TLevel(const TLevel&) = delete;
        TLevel& operator=(const TLevel&) = delete;

    private:
        TTextToBinary& FOwner;
    };

    void ConvertObject()
    {
        const TLevel level(*this);
        uint8_t flags = 0;
        if (FParser.SymbolIs("inherited")) flags = ffInherited;
        else if (FParser.SymbolIs("inline")) flags = ffInline;
        else FParser.CheckSymbol("object");
        FParser.NextToken();
        FParser.CheckToken(tokSymbol);
        // Whether a name was given shows only at the colon. In "object Button1: TButton" the first
        // symbol is taken as the class and then moved to the object name; without a colon it
        // remains the class and the name is empty.
        QString className = FParser.TokenText().toString(), objectName;
        FParser.NextToken();
        if (FParser.IsChar(':')) {
            FParser.NextToken();
            FParser.CheckToken(tokSymbol);
            objectName = className;
            className = FParser.TokenText().toString();
            FParser.NextToken();
        }
        const int position = ConvertOrderModifier();
        if (position >= 0) flags |= ffChildPos;
        FWriter.WritePrefix(flags, position);
        WriteName(className);
        WriteName(objectName);
        // Properties end at the first keyword that opens a child or closes the object. From then
        // on only children are accepted, so a property after a child fails in ConvertObject's
        // check for "object". At the end of the text both loops stop with an error instead of
        // running on.
        while (!FParser.SymbolIs("end") && !FParser.SymbolIs("object") && !FParser.SymbolIs("inherited") &&
               !FParser.SymbolIs("inline"))
            ConvertProperty();
        FWriter.WriteListEnd();
        while (!FParser.SymbolIs("end")) ConvertObject();
        FWriter.WriteListEnd();
        FParser.NextToken();
    }

    int ConvertOrderModifier()
    {
        // Returns -1 when there is no index, which cannot clash with a given one because negative
        // numbers are rejected. Shared by object headers and collection items.
        if (!FParser.IsChar('[')) return -1;
        FParser.NextToken();
        FParser.CheckToken(tokInteger);
        const int64_t v = FParser.TokenInt();
        if (v < 0 || v > std::numeric_limits<int32_t>::max()) FParser.Error(QStringLiteral("Invalid order index"));
        FParser.NextToken();
        FParser.CheckChar(']');
        FParser.NextToken();
        return static_cast<int>(v);
    }

    void ConvertProperty()
    {
        ReadDottedName();
        // Must be written before the value is converted: a collection or an identifier in the
        // value reads its own names into FName.
        WriteName(FName);
        FParser.CheckChar('=');
        FParser.NextToken();
        ConvertValue(false);
    }

    // Texts inside a list are string-list lines, written without the UTF-16 form as the writer does.
    void ConvertValue(bool inList)
    {
        const TLevel level(*this);
        if (FParser.Token() == tokString) {
            QString s = FParser.TokenString();
            FParser.NextToken();
            while (FParser.IsChar('+')) {
                FParser.NextToken();
                FParser.CheckToken(tokString);
                s += FParser.TokenString();
                FParser.NextToken();
            }
            inList ? FWriter.WriteStringNarrow(s) : FWriter.WriteString(s);
            return;
        }
        if (FParser.Token() == tokSymbol) {
            ConvertIdent();
            return;
        }
        switch (FParser.Token()) {
        case tokInteger: FWriter.WriteInteger(FParser.TokenInt()); break;
        case tokFloat: ConvertFloat(); break;
        case tokChar:
            if (FParser.IsChar('[')) ConvertSet();
            else if (FParser.IsChar('(')) ConvertList();
            else if (FParser.IsChar('{')) FWriter.WriteBinary(FParser.ReadBinaryAfterBrace());
            else if (FParser.IsChar('<')) ConvertCollection();
            else FParser.Error(QStringLiteral("Invalid property value"));
            break;
        default: FParser.Error(QStringLiteral("Invalid property value"));
        }
        FParser.NextToken();
    }

    // A property path, or a component reference qualified by its owner: symbols joined by dots, into FName.
    void ReadDottedName()
    {
        FParser.CheckToken(tokSymbol);
        FName.resize(0);
        FName.append(FParser.TokenText());
        FParser.NextToken();
        while (FParser.IsChar('.')) {
            FParser.NextToken();
            FParser.CheckToken(tokSymbol);
            FName.append(QLatin1Char('.'));
            FName.append(FParser.TokenText());
            FParser.NextToken();
        }
    }

    void ConvertIdent()
    {
        ReadDottedName();
        try {
            FWriter.WriteIdent(FName);
        } catch (const EWriteError& e) {
            // Turns a write failure into a parser error, so the caller gets the message together
            // with a line number.
            FParser.Error(e.Message());
        }
    }

    void ConvertFloat()
    {
        switch (FParser.FloatSuffix().toLower().unicode()) {
        // Parsed directly as a float; going through double could round twice and give a
        // neighbouring value.
        case 's': FWriter.WriteSingle(FParser.TokenFloat<float>()); break;
        case 'c': FWriter.WriteCurrencyUnits(FParser.TokenCurrencyUnits()); break;
        case 'd': FWriter.WriteDate(FParser.TokenFloat<double>()); break;
        default: FWriter.WriteFloat(FParser.TokenFloat<double>()); break;
        }
    }

    void ConvertSet()
    {
        FParser.NextToken();
        FWriter.WriteValue(vaSet);
        if (!FParser.IsChar(']')) {
            while (true) {
                // Elements may be integers as well as symbols, and both are written as their text.
                // After a comma another element is required, so a trailing comma is an error.
                if (FParser.Token() != tokInteger) FParser.CheckToken(tokSymbol);
                WriteName(FParser.TokenText().toString());
                FParser.NextToken();
                if (FParser.IsChar(']')) break;
                FParser.CheckChar(',');
                FParser.NextToken();
            }
        }
        FWriter.WriteStr(QString());
    }

    void ConvertList()
    {
        FParser.NextToken();
        FWriter.WriteListBegin();
        while (!FParser.IsChar(')')) ConvertValue(true);
        FWriter.WriteListEnd();
    }

    void ConvertCollection()
    {
        FParser.NextToken();
        FWriter.WriteValue(vaCollection);
        while (!FParser.IsChar('>')) {
            FParser.CheckSymbol("item");
            FParser.NextToken();
            const int order = ConvertOrderModifier();
            // The index goes before the item's list mark, where the conversion to text looks for
            // it.
            if (order >= 0) FWriter.WriteInteger(order);
            FWriter.WriteListBegin();
            while (!FParser.SymbolIs("end")) ConvertProperty();
            FWriter.WriteListEnd();
            FParser.NextToken();
        }
        FWriter.WriteListEnd();
    }

    void WriteName(const QString& name)
    {
        try {
            FWriter.WriteStr(name);
        } catch (const EWriteError& e) {
            FParser.Error(e.Message());
        }
    }

    TTextParser FParser;
    QByteArray FOut;
    // Built from FOut in the constructor, so it has to be declared after it: members are
    // initialised in the order of declaration.
    TWriter FWriter;
    QString FName;  // the last dotted name read
    int FDepth = 0;
};

}  // namespace

QString ObjectBinaryToText(const QByteArray& binary) { return TBinaryToText(binary).Convert(); }

QByteArray ObjectTextToBinary(const QString& text) { return TTextToBinary(text).Convert(); }

}  // namespace brs
