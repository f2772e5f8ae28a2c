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

constexpr int TextLineLength = 64;   // characters of a text per line
constexpr int BinaryLineBytes = 32;  // bytes of binary data per line
constexpr int FixedDecimals = 18;    // digits after the point of an extended float
const QString LineBreak = QStringLiteral("\r\n");

// ---- Number texts ---------------------------------------------------------------------------------------

template <class F>
QString ShortestText(F value, std::chars_format format = std::chars_format::general)
{
    char buf[64];
    const auto r = format == std::chars_format::general ? std::to_chars(buf, buf + sizeof buf, value)
                                                        : std::to_chars(buf, buf + sizeof buf, value, format);
    return QString::fromLatin1(buf, r.ptr - buf);
}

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
    const bool readsAsZero =
        std::all_of(fixed.begin(), fixed.end(), [](QChar c) { return c == u'0' || c == u'.' || c == u'-'; });
    return value != 0 && readsAsZero ? ShortestText(value, std::chars_format::scientific) : fixed;
}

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
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    QString text = QString::number(magnitude / 10000);
    if (const uint64_t fraction = magnitude % 10000) {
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
        FObjectName = objectName.isEmpty() ? className : objectName;
    }

    // Errors inside a property of the component come back naming the component and the property.
    void ConvertProperty(bool ofComponent)
    {
        Indent();
        const QString name = FReader.ReadStr();
        FOut += name + QStringLiteral(" = ");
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

    void ConvertValue()
    {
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
        case vaInt8: case vaInt16: case vaInt32: case vaInt64: FOut += QString::number(FReader.ReadInt64()); return;
        case vaExtended: FOut += ExtendedText(FReader.ReadFloat()); return;
        case vaSingle: {
            const float f = FReader.ReadSingle();
            FOut += (std::isfinite(f) ? ShortestText(f) : NonFiniteText(f)) + QLatin1Char('s');
            return;
        }
        case vaCurrency: FOut += CurrencyText(FReader.ReadCurrencyUnits()) + QLatin1Char('c'); return;
        case vaDate: FOut += GeneralText(FReader.ReadDate()) + QLatin1Char('d'); return;
        case vaString: case vaLString: ConvertText(FReader.ReadString(), false); return;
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
        if (n == 0) {
            FOut += QStringLiteral("''");
            return;
        }
        const auto ordinary = [wide](QChar c) {
            return c.unicode() >= 32 && c != QLatin1Char('\'') && (!wide || c.unicode() <= 127);
        };
        ++FLevel;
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
    explicit TTextParser(const QString& text) : FText(text) { NextToken(); }

    TTokenKind Token() const { return FToken; }
    const QString& TokenString() const { return FTokenString; }  // symbol, number text or text value
    QChar FloatSuffix() const { return FSuffix; }
    bool IsChar(char c) const { return FToken == tokChar && FChar == QLatin1Char(c); }
    bool SymbolIs(const char* s) const
    {
        return FToken == tokSymbol && FTokenString.compare(QLatin1String(s), Qt::CaseInsensitive) == 0;
    }

    [[noreturn]] void Error(const QString& what) const
    {
        throw EParserError(QStringLiteral("%1 on line %2").arg(what).arg(FTokenLine));
    }
    void CheckToken(TTokenKind kind) const
    {
        if (FToken == kind) return;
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

    int64_t TokenInt() const
    {
        const QByteArray t = FTokenString.toLatin1();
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
            Error(QStringLiteral("Invalid integer %1").arg(FTokenString));
        return v;
    }

    template <class F>
    F TokenFloat() const
    {
        if (FNonFinite) return static_cast<F>(FNonFiniteValue);
        const QByteArray t = FTokenString.toLatin1();
        F v = 0;
        const auto r = std::from_chars(t.constData(), t.constData() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.constData() + t.size())
            Error(QStringLiteral("Invalid number %1").arg(FTokenString));
        return v;
    }

    // The token as a count of ten-thousandths, exact for plain decimals.
    int64_t TokenCurrencyUnits() const
    {
        if (!FNonFinite) {
            const QString& t = FTokenString;
            const qsizetype dot = t.indexOf(QLatin1Char('.'));
            const QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
            bool ok = fraction.size() <= 4 && IsAllDigits(fraction);
            const int64_t whole = ok ? t.left(dot < 0 ? t.size() : dot).toLongLong(&ok) : 0;
            const int64_t frac = ok && !fraction.isEmpty() ? fraction.leftJustified(4, QLatin1Char('0')).toLongLong(&ok) : 0;
            int64_t units = 0;
            if (ok && !__builtin_mul_overflow(whole, 10000, &units) &&
                !__builtin_add_overflow(units, t.startsWith(QLatin1Char('-')) ? -frac : frac, &units))
                return units;
        }
        const double units = TokenFloat<double>() * 10000.0;
        if (!(units > -9223372036854775808.0 && units < 9223372036854775808.0))
            Error(QStringLiteral("Invalid currency value %1").arg(FTokenString));
        return RoundHalfEven(units);
    }

    void NextToken()
    {
        SkipBlanks();
        FTokenLine = FLine;
        FSuffix = QChar();
        FNonFinite = false;
        FTokenString.clear();
        if (FPos >= FText.size()) {
            FToken = tokEOF;
            return;
        }
        const QChar c = FText[FPos];
        if (IsSymbolStart(c)) ScanSymbol();
        else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) ScanString();
        else if (c == QLatin1Char('-') || (c.unicode() >= '0' && c.unicode() <= '9')) ScanNumber();
        else if (c == QLatin1Char('$')) ScanHex();
        else {
            FToken = tokChar;
            FChar = c;
            ++FPos;
        }
    }

    // The hexadecimal digits of a binary value up to the closing brace; the current token is "{".
    QByteArray ReadBinaryAfterBrace()
    {
        QByteArray hex;
        while (FPos < FText.size() && FText[FPos] != QLatin1Char('}')) {
            const QChar c = FText[FPos++];
            if (c == QLatin1Char('\n')) ++FLine;
            if (c.unicode() <= 32) continue;
            if (!std::isxdigit(c.unicode() < 128 ? c.unicode() : 'x')) Error(QStringLiteral("Invalid binary value"));
            hex += static_cast<char>(c.unicode());
        }
        if (FPos >= FText.size() || hex.size() % 2) Error(QStringLiteral("Invalid binary value"));
        ++FPos;  // the brace
        return QByteArray::fromHex(hex);
    }

private:
    static bool IsSymbolStart(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
    }
    static bool IsSymbolChar(QChar c) { return IsSymbolStart(c) || (c.unicode() >= '0' && c.unicode() <= '9'); }
    static bool IsSuffix(QChar c) { return QStringLiteral("cCdDsS").contains(c); }

    void SkipBlanks()
    {
        while (FPos < FText.size() && FText[FPos].unicode() <= 32) {
            if (FText[FPos] == QLatin1Char('\n')) ++FLine;
            ++FPos;
        }
    }

    void ScanSymbol()
    {
        const qsizetype start = FPos;
        while (FPos < FText.size() && IsSymbolChar(FText[FPos])) ++FPos;
        FTokenString = FText.mid(start, FPos - start);
        FToken = tokSymbol;
        // NAN and INF, with an optional type suffix, are the texts of floats that have no digits.
        for (const char* word : {"NAN", "INF"}) {
            if (!FTokenString.startsWith(QLatin1String(word))) continue;
            const QString rest = FTokenString.mid(3);
            if (rest.isEmpty() || (rest.size() == 1 && IsSuffix(rest[0]))) {
                SetNonFinite(word[0] == 'N' ? std::numeric_limits<double>::quiet_NaN()
                                            : std::numeric_limits<double>::infinity(), rest);
                return;
            }
        }
    }

    void SetNonFinite(double value, const QString& suffix)
    {
        FToken = tokFloat;
        FNonFinite = true;
        FNonFiniteValue = value;
        FSuffix = suffix.isEmpty() ? QChar() : suffix[0];
    }

    void ScanString()
    {
        QString value;
        while (FPos < FText.size()) {
            const QChar c = FText[FPos];
            if (c == QLatin1Char('#')) {
                ++FPos;
                value += QChar(static_cast<char16_t>(ScanCharCode()));
            } else if (c == QLatin1Char('\'')) {
                ++FPos;
                while (true) {
                    if (FPos >= FText.size() || FText[FPos] == QLatin1Char('\r') || FText[FPos] == QLatin1Char('\n'))
                        Error(QStringLiteral("Unterminated string"));
                    const QChar q = FText[FPos++];
                    if (q == QLatin1Char('\'')) {
                        if (FPos < FText.size() && FText[FPos] == QLatin1Char('\'')) {
                            value += q;
                            ++FPos;
                            continue;
                        }
                        break;
                    }
                    value += q;
                }
            } else {
                break;
            }
        }
        FToken = tokString;
        FTokenString = value;
    }

    int ScanCharCode()
    {
        const bool hex = FPos < FText.size() && FText[FPos] == QLatin1Char('$');
        if (hex) ++FPos;
        const qsizetype start = FPos;
        while (FPos < FText.size() && (hex ? std::isxdigit(FText[FPos].unicode() < 128 ? FText[FPos].unicode() : 'x')
                                           : FText[FPos].unicode() >= '0' && FText[FPos].unicode() <= '9'))
            ++FPos;
        bool ok = false;
        const int code = FText.mid(start, FPos - start).toInt(&ok, hex ? 16 : 10);
        if (!ok || code > 0xFFFF) Error(QStringLiteral("Invalid character code"));
        return code;
    }

    void ScanNumber()
    {
        const qsizetype start = FPos;
        if (FText.mid(FPos, 4) == QLatin1String("-INF")) {
            FPos += 4;
            QString suffix;
            if (FPos < FText.size() && IsSuffix(FText[FPos]) &&
                (FPos + 1 >= FText.size() || !IsSymbolChar(FText[FPos + 1])))
                suffix = FText[FPos++];
            FTokenString = FText.mid(start, FPos - start);
            SetNonFinite(-std::numeric_limits<double>::infinity(), suffix);
            return;
        }
        ++FPos;
        const auto isDigit = [this] { return FPos < FText.size() && FText[FPos] >= QLatin1Char('0') && FText[FPos] <= QLatin1Char('9'); };
        while (isDigit()) ++FPos;
        FToken = tokInteger;
        while (FPos < FText.size() && QStringLiteral("0123456789.eE+-").contains(FText[FPos])) {
            ++FPos;
            FToken = tokFloat;
        }
        FTokenString = FText.mid(start, FPos - start);
        if (FPos < FText.size() && IsSuffix(FText[FPos])) {
            FToken = tokFloat;
            FSuffix = FText[FPos++];
        }
    }

    void ScanHex()
    {
        const qsizetype start = FPos++;
        while (FPos < FText.size() && FText[FPos].unicode() < 128 && std::isxdigit(FText[FPos].unicode())) ++FPos;
        FTokenString = FText.mid(start, FPos - start);
        FToken = tokInteger;
    }

    const QString& FText;
    qsizetype FPos = 0;
    int FLine = 1;
    int FTokenLine = 1;
    TTokenKind FToken = tokEOF;
    QChar FChar;
    QString FTokenString;
    QChar FSuffix;
    bool FNonFinite = false;
    double FNonFiniteValue = 0;
};

class TTextToBinary {
public:
    explicit TTextToBinary(const QString& text) : FParser(text), FWriter(FOut) {}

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
        QString className = FParser.TokenString(), objectName;
        FParser.NextToken();
        if (FParser.IsChar(':')) {
            FParser.NextToken();
            FParser.CheckToken(tokSymbol);
            objectName = className;
            className = FParser.TokenString();
            FParser.NextToken();
        }
        const int position = ConvertOrderModifier();
        if (position >= 0) flags |= ffChildPos;
        FWriter.WritePrefix(flags, position);
        WriteName(className);
        WriteName(objectName);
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
        WriteName(ReadDottedName());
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

    // A property path, or a component reference qualified by its owner: symbols joined by dots.
    QString ReadDottedName()
    {
        FParser.CheckToken(tokSymbol);
        QString name = FParser.TokenString();
        FParser.NextToken();
        while (FParser.IsChar('.')) {
            FParser.NextToken();
            FParser.CheckToken(tokSymbol);
            name += QLatin1Char('.') + FParser.TokenString();
            FParser.NextToken();
        }
        return name;
    }

    void ConvertIdent()
    {
        const QString ident = ReadDottedName();
        try {
            FWriter.WriteIdent(ident);
        } catch (const EWriteError& e) {
            FParser.Error(e.Message());
        }
    }

    void ConvertFloat()
    {
        switch (FParser.FloatSuffix().toLower().unicode()) {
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
                if (FParser.Token() != tokInteger) FParser.CheckToken(tokSymbol);
                WriteName(FParser.TokenString());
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
    TWriter FWriter;
    int FDepth = 0;
};

}  // namespace

QString ObjectBinaryToText(const QByteArray& binary) { return TBinaryToText(binary).Convert(); }

QByteArray ObjectTextToBinary(const QString& text) { return TTextToBinary(text).Convert(); }

}  // namespace brs
