/*
 * Checks the MD5 functions, the conversion of integers to byte strings, and two reversible text
 * transformations. MD5 results are compared with known digests and with Qt's, both in one call and
 * through the sequence of start, add and finish on a context. The scrambled form of a text is a
 * marker character, four characters of length and then padded data; the tests take it apart with
 * BytesToInt, decode it again and damage it piece by piece to see it refused.
 */
#include "foundation/helpers/PublicFunctions.h"
#include "foundation/base/SysUtils.h"
#include "foundation/helpers/md5.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <limits>

namespace brs {
namespace {

TEST(MD5, Rfc1321TestSuite)
{
    struct Case { const char* text; const char* digest; };
    // The 62-character text fills a 64-byte block so far that its padding spills into a second
    // one; the 80 digits need two blocks for the data alone.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MD5Hex(c.text), c.digest) << c.text;
}

// Lengths around the padding boundaries, fed in pieces of different sizes, against Qt's digest.
TEST(MD5, PiecewiseFeedingMatchesOneShotDigest)
{
    // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    QRandomGenerator random(1321);
    // Padding adds at least one byte and an eight-byte length, so 55 bytes are the most that fit
    // one 64-byte block and 56 need a second. 119 and 120 are the same boundary one block later.
    for (const int length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 1000}) {
        QByteArray data(length, '\0');
        for (char& c : data) c = static_cast<char>(random.bounded(256));
        const QByteArray expected = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
        EXPECT_EQ(MD5ToHex(MD5OfBytes(data)), QString::fromLatin1(expected)) << length;
        // Pieces of 1 and 7 leave partly filled blocks between calls, 64 matches a block, and 100
        // spans more than one. The last piece is cut to what remains; for length 0 nothing is
        // added at all.
        for (const int piece : {1, 7, 64, 100}) {
            TMD5Context context;
            MD5Start(context);
            for (int at = 0; at < length; at += piece)
                MD5Add(context, data.constData() + at, static_cast<size_t>(std::min(piece, length - at)));
            EXPECT_EQ(MD5ToHex(MD5Finish(context)), QString::fromLatin1(expected)) << length << "/" << piece;
        }
    }
}

TEST(MD5, FinishWipesTheContextAndTextsUseCodePageBytes)
{
    TMD5Context context;
    MD5Start(context);
    MD5Add(context, "abc", 3);
    MD5Finish(context);
    const TMD5Context zero{};
    // Comparing all bytes of the object shows that no state or buffered input stays behind after
    // the digest is taken.
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
    // The letter is hashed as the single byte E9; its UTF-8 form would be two bytes and give
    // another digest.
    EXPECT_EQ(MD5Hex(QString::fromUtf8("\u00e9")), QString::fromLatin1(QCryptographicHash::hash(
                                                       QByteArray("\xE9"), QCryptographicHash::Md5).toHex()));
}

TEST(IntBytes, LittleEndianRoundTrip)
{
    // The lowest byte comes first, one character for each byte.
    EXPECT_EQ(IntToBytes(0x01020304), QString(QChar(4)) + QChar(3) + QChar(2) + QChar(1));
    for (const int32_t v : {0, 1, -1, 255, 256, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(BytesToInt(IntToBytes(v)), v) << v;
    EXPECT_EQ(BytesToInt(QString(QChar(1)) + QChar(2)), 0x0201);  // missing bytes count as 0
    EXPECT_EQ(BytesToInt(""), 0);
}

TEST(Scrambling, RoundTripsForLengthsAroundTheBlockSize)
{
    for (const int length : {0, 1, 19, 20, 21, 39, 40, 100}) {
        QString text;
        for (int i = 0; i < length; ++i) text += QChar(char16_t(u'a' + i % 26));
        const QString scrambled = EncodeString(text);
        // Data is padded until its length leaves 19 when divided by 20, unless it already leaves 0
        // or 19: 1 becomes 19, 21 becomes 39, while 20 and 40 stay.
        const qsizetype padded = (length % 20 == 0 || length % 20 == 19) ? length : length + 19 - length % 20;
        EXPECT_EQ(scrambled.size(), 5 + padded) << length;
        // The length before padding stands unscrambled after the marker; it tells the decoder
        // where the text ends.
        EXPECT_EQ(BytesToInt(scrambled.mid(1, 4)), length);
        // For length 0 both sides would be empty and therefore equal.
        if (length > 0) {
            EXPECT_NE(scrambled.mid(5, length), text);
        }
        EXPECT_EQ(DecodeString(scrambled), text) << length;
    }
    for (const QString& text : {QString::fromUtf8("Gr\u00fc\u00dfe \u20ac"), QString::fromUtf8("\u4e2d\u6587 ok")})
        EXPECT_EQ(DecodeString(EncodeString(text)), text);
}

TEST(Scrambling, ConsecutiveFormsStartWithDifferentMarkers)
{
    QString previous = EncodeString("secret");
    for (int i = 0; i < 50; ++i) {
        const QString next = EncodeString("secret");
        // Only neighbours are compared, so a marker may come back later.
        EXPECT_NE(next[0], previous[0]);
        previous = next;
    }
}

TEST(Scrambling, DamagedFormsAreRefused)
{
    const QString good = EncodeString("password");
    QString unknownMarker = good;
    unknownMarker[0] = QChar(0x00);
    QString wrongLength = good;
    // The low length byte changes from 8 to 30, but the form still carries only 19 data
    // characters.
    wrongLength[1] = QChar(30);  // 30 bytes would need 39 data bytes
    QString wide = good;
    // A character above 255 cannot stand for one byte of data.
    wide[7] = QChar(0x4e2d);
    QString negative = good;
    // This is the highest length byte, so FF makes the length negative.
    negative[4] = QChar(0xFF);
    for (const QString& bad : {QString(), QString("abcd"), unknownMarker, wrongLength, good.left(good.size() - 1),
                               good + QChar('x'), wide, negative}) {
        // A refused form must leave the caller's text as it was; DecodeString reports the same
        // refusal by raising.
        QString text = "unchanged";
        EXPECT_FALSE(TryDecodeString(bad, text));
        EXPECT_EQ(text, "unchanged");
        EXPECT_THROW(DecodeString(bad), EConvertError);
    }
}

TEST(ShiftString, ShiftsCodesModulo256AndBack)
{
    EXPECT_EQ(ShiftString("abc", 1), "bcd");
    EXPECT_EQ(ShiftString(QString(QChar(0xFF)), 1), QString(QChar(0)));
    const QString text = QString::fromUtf8("Hello \u00ff\u00fe \u4e2d!");
    // Amounts beyond 255 wrap: 1000 moves a code by 232 and -1000 by 24, which together make a
    // full turn of 256.
    for (const int amount : {5, -5, 255, 256, 1000, -1000})
        EXPECT_EQ(ShiftString(ShiftString(text, amount), -amount), text) << amount;
}

}  // namespace
}  // namespace brs
