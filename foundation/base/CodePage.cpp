/*
 * Converts text to Windows-1252 bytes and back, with UTF-8 runs for the characters the code page
 * lacks. The writer tries the code page first; the reader takes a UTF-8 run only for a character
 * the writer would have had to write that way.
 */
#include "CodePage.h"

#include "Win1252.h"


namespace brs {

namespace {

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
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates and values past the last
    // code point.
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
        const int byte = Win1252Code(ch.unicode());
        if (byte >= 0) {
            out.append(static_cast<char>(byte));
            continue;
        }
        // Both halves of a surrogate pair are encoded together, since one half has no UTF-8 form
        // of its own.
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
        // C3 A9 decodes to U+00E9, which the code page has, so it stays two characters. The size
        // test comes first because the cast would cut U+10041 down to U+0041.
        if (len > 0 && (cp > 0xFFFF || Win1252Code(static_cast<char16_t>(cp)) < 0)) {
            out.append(QString::fromUcs4(&cp, 1));
            i += len - 1;
            continue;
        }
        out.append(QChar(Win1252Char(static_cast<uint8_t>(bytes[i]))));
    }
    return out;
}

}  // namespace brs
