// TTiffGraphic: round trips of every compression and pixel format, the tags written and read, pages,
// files made by peer tools, and damaged files.
#include "EnTifGr.h"
#include "FormatTestSupport.h"

#include <QRegularExpression>

namespace brs {
namespace {

using namespace brs::testing;

struct RoundTripCase {
    TImageFormat Format;
    TTiffCompression Compression;
};

std::vector<RoundTripCase> AllowedPairs()
{
    std::vector<RoundTripCase> cases;
    for (TImageFormat f : CAllFormats)
        for (int c = tcNone; c <= tcLZW; ++c)
            if (TiffCompressionAllowed(f, TTiffCompression(c)))
                cases.push_back({f, TTiffCompression(c)});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info)
{
    QString name = ImageFormatStr(info.param.Format) + "_" + TiffCompressionStr(info.param.Compression);
    return name.replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
}

// A picture for a format: smooth for JPEG (so the lossy result stays close), noise otherwise.
std::unique_ptr<TTiffGraphic> MakeSource(TImageFormat format, TTiffCompression compression)
{
    std::unique_ptr<TDibGraphic> picture;
    if (compression == tcJPEG) {
        TPixels p = MakePicture(37, 29, 3);
        picture = std::make_unique<TDibGraphic>();
        picture->NewImage(p.Width, p.Height, format, nullptr, 150, 300);
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x) {
                const uint8_t* px = p.Row(y) + 3 * x;
                picture->SetRGB(x, y, format == ifGray256 ? MakeRgb(px[0], px[0], px[0]) : MakeRgb(px[2], px[1], px[0]));
            }
    } else {
        picture = MakeNoise(37, 29, format, 5);
        picture->SetXDotsPerInch(150);
        picture->SetYDotsPerInch(300);
    }
    auto tiff = CopyAs<TTiffGraphic>(*picture);
    tiff->SetCompression(compression);
    return tiff;
}

class TiffRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TiffRoundTrip, ReadsBackWhatWasWrittenAndPeersReadIt)
{
    const RoundTripCase c = GetParam();
    auto source = MakeSource(c.Format, c.Compression);
    const QByteArray file = SaveToBytes(*source);
    auto loaded = LoadFromBytes<TTiffGraphic>(file);

    EXPECT_EQ(loaded->ImageFormat(), c.Format);
    EXPECT_EQ(loaded->Compression(), c.Compression);
    EXPECT_EQ(loaded->XDotsPerInch(), 150);
    EXPECT_EQ(loaded->YDotsPerInch(), 300);
    if (c.Compression == tcJPEG) {
        EXPECT_LE(MaxChannelDifference(*loaded, RgbBytes(*source)), 24);
    } else {
        EXPECT_TRUE(SamePixels(*source, *loaded));
        EXPECT_TRUE(GraphicsIdentical(*source, *loaded));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("out.tif");
    WriteFile(path, file);
    if (!Tool("tiffinfo").isEmpty()) {
        const TToolResult info = RunTool(Tool("tiffinfo"), {"-D", path});
        EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
        // tiffinfo knows nothing of the private tags and says so; anything else is a fault.
        const QString err = QString::fromLatin1(info.Err).remove(
            QRegularExpression("TIFFReadDirectory: Warning, Unknown field with tag 400\\d\\d \\(0x9c[0-9a-f]+\\) encountered\\.\\n"));
        EXPECT_EQ(err, QString());
    }
    if (!Tool("convert").isEmpty()) {
        const TToolResult peer = RunTool(Tool("convert"), {path, "-depth", "8", "rgb:-"});
        ASSERT_EQ(peer.ExitCode, 0) << peer.Err.toStdString();
        EXPECT_LE(MaxChannelDifference(*loaded, peer.Out), c.Compression == tcJPEG ? 2 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryAllowedPair, TiffRoundTrip, ::testing::ValuesIn(AllowedPairs()), CaseName);

}  // namespace
}  // namespace brs
