// Grey pictures whose palette is not the 0-255 ramp (a clipboard picture with two entries, a reversed
// ramp ...) saved as TIFF and PNG: ImageMagick reads the file as it reads the same picture as a BMP.
#include "FormatTestSupport.h"

#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/tiff/EnTifGr.h"

namespace brs {
namespace {

using namespace brs::testing;

TEST_F(PeerFiles, GreyPicturesAreSavedByTheirPaletteLevels)
{
    std::vector<int> ramp(256), reversed(256), squares(16);
    for (int i = 0; i < 256; ++i) {
        ramp[size_t(i)] = i;
        reversed[size_t(i)] = 255 - i;
    }
    for (int i = 0; i < 16; ++i) squares[size_t(i)] = i * i;
    const struct {
        const char* Name;
        QByteArray Dib;
        TImageFormat Format;
    } pictures[] = {
        {"two entries", GreyDib(19, 5, 8, {0, 255}), ifGray256},
        {"four entries on the 4-bit ramp", GreyDib(19, 5, 4, {0, 85, 170, 255}), ifGray16},
        {"four entries off the 4-bit ramp", GreyDib(19, 5, 4, {0, 60, 200, 255}), ifGray16},
        {"sixteen squares", GreyDib(19, 5, 4, squares), ifGray16},
        {"reversed ramp", GreyDib(19, 5, 8, reversed), ifGray256},
        {"ramp", GreyDib(19, 5, 8, ramp), ifGray256},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.Name);
        TDibGraphic picture;
        picture.AssignFromDIBHandle(p.Dib);
        ASSERT_EQ(picture.ImageFormat(), p.Format);
        QFile bmp(Path("picture.bmp"));
        ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
        DibHandleToBmpStream(p.Dib, bmp);
        bmp.close();
        const QByteArray expected = PeerRgb(Path("picture.bmp"));
        ASSERT_EQ(expected.size(), 19 * 5 * 3);
        WriteFile(Path("saved.png"), SaveToBytes(*CopyAs<TPngGraphic>(picture)));
        EXPECT_EQ(PeerRgb(Path("saved.png")), expected) << "PNG";
        WriteFile(Path("saved.tif"), SaveToBytes(*CopyAs<TTiffGraphic>(picture)));
        EXPECT_EQ(PeerRgb(Path("saved.tif")), expected) << "TIFF";
        // Read back by our own readers too.
        EXPECT_EQ(MaxChannelDifference(*LoadPage<TPngGraphic>(ReadFile(Path("saved.png"))), expected), 0) << "PNG";
        EXPECT_EQ(MaxChannelDifference(*LoadPage<TTiffGraphic>(ReadFile(Path("saved.tif"))), expected), 0) << "TIFF";
    }
}

}  // namespace
}  // namespace brs
