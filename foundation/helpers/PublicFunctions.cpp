/*
 * Turns a text into a scrambled text of bytes and back. EncodeString takes the code-page bytes,
 * pads them, draws a start row and adds key bytes; TryDecodeString finds that row again by its
 * marker, checks the length and subtracts the same key bytes, and DecodeString turns a false
 * result into an exception. Both directions share KeyByte and PaddedLength, so changing either
 * makes stored values unreadable. The one state kept between calls is the last row drawn, guarded
 * by a lock.
 */
#include "PublicFunctions.h"

#include "foundation/base/CodePage.h"
#include "foundation/base/SysUtils.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <mutex>

namespace brs {

namespace {

constexpr int kRows = 5, kKeysPerRow = 20;

// Each row: its marker byte, then the key bytes added to 20 data bytes in turn. Stored scrambled values
// depend on these numbers: never change them.
struct KeyRow {
    uint8_t Marker;
    uint8_t Keys[kKeysPerRow];
};
constexpr KeyRow kKeyRows[kRows] = {
    {0x09, {0xEC, 0x47, 0x31, 0x48, 0xF7, 0xA7, 0xDC, 0x90, 0xF9, 0x72, 0xA2, 0x4D, 0x38, 0xD9, 0x9A, 0x99, 0x19, 0x72, 0x53, 0xC3}},
    {0x4A, {0x34, 0x8A, 0xCF, 0xA2, 0x96, 0xDC, 0xE8, 0x4C, 0xDB, 0xD7, 0xD9, 0x0D, 0xA2, 0xF1, 0x09, 0xBF, 0x60, 0xF2, 0x29, 0xEA}},
    {0xDF, {0x89, 0xC8, 0x07, 0xFB, 0xB5, 0x2A, 0x03, 0x0F, 0xF0, 0x6B, 0x4D, 0x17, 0x43, 0x6E, 0x33, 0x14, 0xA5, 0xA5, 0x6F, 0x14}},
    {0xF2, {0xC9, 0x19, 0x24, 0x26, 0xD0, 0x35, 0x71, 0x87, 0xC6, 0x61, 0x04, 0x44, 0xCE, 0x1F, 0x24, 0x8C, 0xD9, 0x2F, 0x10, 0xE1}},
    {0xEF, {0x9A, 0x81, 0xEC, 0x04, 0x14, 0x5E, 0xE2, 0x95, 0xDB, 0x12, 0x80, 0x54, 0x94, 0x09, 0x96, 0x44, 0xD9, 0x09, 0x62, 0x1F}},
};

// The row the last scrambling began with (-1 before the first).
int PreviousRow = -1;
std::mutex PreviousRowLock;

int DrawRow()
{
    // Held over the comparison and the store, so two threads cannot draw the same row one after
    // the other.
    std::lock_guard guard(PreviousRowLock);
    int row;
    do
        row = static_cast<int>(QRandomGenerator::global()->bounded(kRows));
    while (row == PreviousRow);
    PreviousRow = row;
    return row;
}

// The key byte of the j-th data byte of a form that began with row `first`.
uint8_t KeyByte(int first, qsizetype j)
{
    // The row moves on every 20 bytes and wraps after the last: first = 3 and j = 45 give row (3 +
    // 2) % 5 = 0, key 5.
    return kKeyRows[(first + j / kKeysPerRow) % kRows].Keys[j % kKeysPerRow];
}

qsizetype PaddedLength(qsizetype n)
{
    // Lengths 0, 19 and 20 stay as they are; 5 becomes 19 and 23 becomes 39.
    const qsizetype rest = n % 20;
    return (rest == 0 || rest == 19) ? n : n + 19 - rest;
}

// The bytes of a text of bytes; false when a character is above 255.
bool BytesOfText(const QString& text, QByteArray& bytes)
{
    bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() > 255)
            return false;
        bytes[i] = static_cast<char>(text[i].unicode());
    }
    return true;
}

}  // namespace

QString IntToBytes(int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    QString out;
    for (int i = 0; i < 4; ++i)
        out += QChar(static_cast<char16_t>((u >> (8 * i)) & 0xFF));
    return out;
}

int32_t BytesToInt(const QString& bytes)
{
    uint32_t u = 0;
    for (int i = 0; i < 4 && i < bytes.size(); ++i)
        u |= uint32_t(bytes[i].unicode() & 0xFF) << (8 * i);
    return static_cast<int32_t>(u);
}

QString EncodeString(const QString& text)
{
    QByteArray data = AnsiBytesFromText(text);
    const qsizetype n = data.size();
    // The padding is never read back, because n travels in the header. When one byte is missing,
    // the 0 alone fills it.
    if (PaddedLength(n) > n) {
        data.append('\0');
        while (data.size() < PaddedLength(n))
            data.append(static_cast<char>(QRandomGenerator::global()->bounded(100)));
    }
    const int row = DrawRow();
    QString out = QChar(char16_t(kKeyRows[row].Marker)) + IntToBytes(static_cast<int32_t>(n));
    // The sum wraps at 256: 0x41 + 0xEC is stored as 0x2D, and decoding subtracts 0xEC to get 0x41
    // again.
    for (qsizetype j = 0; j < data.size(); ++j)
        out += QChar(char16_t(static_cast<uint8_t>(data[j] + KeyByte(row, j))));
    return out;
}

bool TryDecodeString(const QString& scrambled, QString& text)
{
    QByteArray bytes;
    // Five characters are the marker and the length; an empty text scrambles to just these.
    if (!BytesOfText(scrambled, bytes) || bytes.size() < 5)
        return false;
    int row = 0;
    while (row < kRows && kKeyRows[row].Marker != static_cast<uint8_t>(bytes[0]))
        ++row;
    const int32_t n = BytesToInt(scrambled.mid(1, 4));
    const QByteArray data = bytes.mid(5);
    // Checked before n sizes the buffer and bounds the loop below. On failure the caller's text is
    // left untouched.
    if (row == kRows || n < 0 || data.size() != PaddedLength(n))
        return false;
    QByteArray plain(n, '\0');
    for (qsizetype j = 0; j < n; ++j)
        plain[j] = static_cast<char>(static_cast<uint8_t>(data[j] - KeyByte(row, j)));
    text = TextFromAnsiBytes(plain);
    return true;
}

QString DecodeString(const QString& scrambled)
{
    QString text;
    if (!TryDecodeString(scrambled, text))
        throw EConvertError(QStringLiteral("The text is not a scrambled text"));
    return text;
}

QString ShiftString(const QString& text, int amount)
{
    // Brings a negative amount into 0..255: -3 becomes 253, so code 1 turns into 254, and a shift
    // by 3 brings it back.
    const int shift = ((amount % 256) + 256) % 256;
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() <= 255)
            c = QChar(static_cast<char16_t>((c.unicode() + shift) % 256));
    return out;
}

}  // namespace brs
