#include "CodePage.h"

#include <array>

namespace brs {

namespace {

// Bytes 0x80..0x9F of Windows-1252; the five unassigned bytes map to the C1 control of the same value,
// as the system's own conversion does. Every other byte is the Latin-1 character of its value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t CharOfByte(uint8_t b)
{
    return (b >= 0x80 && b <= 0x9F) ? kHighControls[b - 0x80] : char16_t(b);
}

// The byte of a code point in Windows-1252, or -1 when the code page lacks it.
int ByteOfCodePoint(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == c)
            return 0x80 + i;
    return -1;
}

// Decodes one well-formed UTF-8 sequence of 2 to 4 bytes at pos; 0 when there is none.
int Utf8SequenceAt(const QByteArray& b, int pos, char32_t& cp)
{
    const auto at = [&](int i) { return static_cast<uint8_t>(b[i]); };
    const uint8_t lead = at(pos);
    int len;
    char32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) { len = 2; cp = lead & 0x1F; min = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { len = 3; cp = lead & 0x0F; min = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { len = 4; cp = lead & 0x07; min = 0x10000; }
    else return 0;
    if (pos + len > b.size())
        return 0;
    for (int i = 1; i < len; ++i) {
        const uint8_t c = at(pos + i);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

QByteArray AnsiBytesFromText(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    const int n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar ch = text[i];
        const int byte = ByteOfCodePoint(ch.unicode());
        if (byte >= 0) {
            out.append(static_cast<char>(byte));
            continue;
        }
        const bool pair = ch.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate();
        out.append(text.mid(i, pair ? 2 : 1).toUtf8());
        if (pair)
            ++i;
    }
    return out;
}

QString TextFromAnsiBytes(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        char32_t cp;
        const int len = Utf8SequenceAt(bytes, i, cp);
        if (len > 0 && ByteOfCodePoint(cp) < 0) {
            out.append(QString::fromUcs4(&cp, 1));
            i += len - 1;
            continue;
        }
        out.append(QChar(CharOfByte(static_cast<uint8_t>(bytes[i]))));
    }
    return out;
}

}  // namespace brs
