/*
 * Checks the Windows-1252 table in both directions, comparing all 256 codes with the system's
 * iconv and then encoding texts with and without characters outside the code page.
 */
#include "foundation/base/Win1252.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace brs {
namespace {

// glibc's converter knows the code page too; it leaves the five unused codes undefined.
TEST(Win1252, TableAgreesWithIconvAndKeepsUndefinedCodesAsControls)
{
    // The byte order is named so that no byte order mark is written, which would not fit the two
    // bytes of out.
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv lacks CP1252";
    for (int code = 0; code < 256; ++code) {
        char in = static_cast<char>(code);
        char16_t out = 0;
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(&out);
        size_t inLeft = 1, outLeft = 2;
        const bool defined = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1);
        // Returns the converter to its initial state, so that a refused code does not affect the
        // next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const QString mine = Win1252ToString(QByteArray(1, in));
        ASSERT_EQ(mine.size(), 1);
        if (defined)
            EXPECT_EQ(mine[0].unicode(), out) << code;
        else
            EXPECT_EQ(mine[0].unicode(), code) << code;
        EXPECT_EQ(Win1252Code(mine[0].unicode()), code);
    }
    iconv_close(cd);
}

TEST(Win1252, EncodesEveryMappedCharacterAndMarksTheOthers)
{
    bool exact = false;
    EXPECT_EQ(StringToWin1252(QString::fromUtf8("caf\u00e9 \u20ac\u2122"), &exact), QByteArray("caf\xE9 \x80\x99"));
    EXPECT_TRUE(exact);
    // Each character without a code becomes one "?", and the flag reports the loss.
    EXPECT_EQ(StringToWin1252(QString::fromUtf8("\u65e5x\u0100"), &exact), QByteArray("?x?"));
    EXPECT_FALSE(exact);
    EXPECT_EQ(Win1252Code(0x0080), -1);  // U+0080 has no code: 0x80 is the euro sign
}

}  // namespace
}  // namespace brs
