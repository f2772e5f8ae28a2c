/*
 * Converts between Windows-1252 bytes and UTF-16 one unit at a time, so each output is sized up
 * front and filled by index. ASCII takes a short cut; the rest goes through the two
 * single-character functions, which share one table.
 */
#include "Win1252.h"

namespace brs {

namespace {
// 0x80..0x9F; everything else is the Latin-1 code point of the same number.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

}  // namespace

char16_t Win1252Char(uint8_t code) { return code >= 0x80 && code < 0xA0 ? HighControls[code - 0x80] : char16_t(code); }

int Win1252Code(char16_t c)
{
    // U+0080 to U+009F are left to the search, because the table decides which of them have a
    // code: U+0081 sits in slot 1 and gives 0x81, while U+0080 is in no slot and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] == c) return 0x80 + i;
    return -1;
}

QString Win1252ToString(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        p[i] = QChar(b < 0x80 ? char16_t(b) : Win1252Char(b));
    }
    return out;
}

QByteArray StringToWin1252(QStringView text, bool* exact)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    bool all = true;
    // This walks UTF-16 units, so a surrogate pair becomes two '?'.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const int code = c < 0x80 ? int(c) : Win1252Code(c);
        if (code < 0) all = false;
        d[i] = static_cast<char>(code < 0 ? '?' : code);
    }
    if (exact) *exact = all;
    return out;
}

}  // namespace brs
