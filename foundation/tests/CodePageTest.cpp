#include "foundation/base/CodePage.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace brs {
namespace {

TEST(CodePage, CharactersMapToWindows1252OrUtf8)
{
    struct Case { QString text; QByteArray bytes; };
    const Case cases[] = {
        {"A", "A"},
        {QString::fromUtf8("\u00e9"), "\xE9"},
        {QString::fromUtf8("\u20ac"), "\x80"},
        {QString::fromUtf8("\u0178"), "\x9F"},
        {QString(QChar(0x81)), "\x81"},               // an unassigned byte keeps its value
        {QString::fromUtf8("\u4e2d"), "\xE4\xB8\xAD"},  // not in the code page
        {QString::fromUtf8("\U0001F600"), "\xF0\x9F\x98\x80"},
        {QString(QChar(0x80)), "\xC2\x80"},           // U+0080 is not the euro sign's byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiBytesFromText(c.text), c.bytes) << c.bytes.toHex().constData();
        EXPECT_EQ(TextFromAnsiBytes(c.bytes), c.text) << c.bytes.toHex().constData();
    }
}

TEST(CodePage, TextsMadeOfCodePageCharactersDecodeByteForByte)
{
    // UTF-8 of characters that the code page has stays two code-page characters.
    EXPECT_EQ(TextFromAnsiBytes("\xC3\xA9"), QString::fromUtf8("\u00c3\u00a9"));
    EXPECT_EQ(TextFromAnsiBytes("\xE4\xB8"), QString::fromUtf8("\u00e4\u00b8"));  // incomplete sequence
}

TEST(CodePage, EveryByteSequenceSurvivesTheRoundTrip)
{
    QRandomGenerator random(1252);
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    EXPECT_EQ(AnsiBytesFromText(TextFromAnsiBytes(all)), all);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(static_cast<int>(random.bounded(1, 40)), '\0');
        for (char& c : bytes) c = static_cast<char>(random.bounded(0xC0, 0x100) - (random.bounded(2) ? 0x40 : 0));
        ASSERT_EQ(AnsiBytesFromText(TextFromAnsiBytes(bytes)), bytes) << bytes.toHex().constData();
    }
}

}  // namespace
}  // namespace brs
