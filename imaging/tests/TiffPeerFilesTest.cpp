// TIFF files made by ImageMagick and tiffcp read as those tools read them: strips, tiles, planes,
// 16-bit grey, palettes, min-is-white, CMYK, JPEG (RGB and YCbCr), Adobe Deflate, orientation.
#include "imaging/formats/tiff/EnCLib_tiff.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "FormatTestSupport.h"

#include <QSet>

namespace brs {
namespace {

using namespace brs::testing;

struct PeerCase {
    const char* Name;
    TImageFormat SourceFormat;  // of the noise picture handed to ImageMagick
    QStringList Options;        // convert options
    int Tolerance;              // largest channel difference to ImageMagick's reading
    TImageFormat Expected;      // format we load
    TTiffCompression Compression;
    QStringList Tiffcp = {};    // then copied by tiffcp with these options
};

const PeerCase CPeerCases[] = {
    {"tiled", ifTrueColor, {"-compress", "lzw", "-define", "tiff:tile-geometry=16x16"}, 0, ifTrueColor, tcLZW},
    {"planar", ifTrueColor, {"-interlace", "plane", "-compress", "none"}, 0, ifTrueColor, tcNone},
    {"grey16", ifGray256, {"-colorspace", "gray", "-depth", "16"}, 0, ifGray256, tcNone},
    {"grey16_lzw", ifGray256, {"-colorspace", "gray", "-depth", "16", "-compress", "lzw"}, 0, ifGray256, tcLZW},
    {"grey2", ifGray16, {"-colorspace", "gray", "-depth", "2"}, 0, ifTrueColor, tcNone},
    {"palette", ifColor256, {"-type", "palette", "-compress", "lzw"}, 0, ifColor256, tcLZW},
    {"palette16", ifColor16, {"-type", "palette", "-depth", "4"}, 0, ifColor16, tcNone},
    {"min_is_white", ifGray256, {"-colorspace", "gray", "-define", "quantum:polarity=min-is-white"}, 0, ifGray256, tcNone},
    {"bilevel_g4", ifBlackWhite, {"-monochrome", "-compress", "group4"}, 0, ifBlackWhite, tcGroup4},
    {"bilevel_tiled", ifBlackWhite, {"-monochrome", "-depth", "1"}, 0, ifBlackWhite, tcPackbits,
     {"-t", "-w", "16", "-l", "16", "-c", "packbits"}},
    {"planar_tiled", ifTrueColor, {"-compress", "none"}, 0, ifTrueColor, tcZLib,
     {"-p", "separate", "-t", "-w", "32", "-l", "16", "-c", "zip"}},
    {"cmyk", ifTrueColor, {"-colorspace", "cmyk"}, 2, ifTrueColor, tcNone},
    {"adobe_deflate", ifTrueColor, {"-compress", "zip"}, 0, ifTrueColor, tcZLib},
    {"jpeg_rgb", ifTrueColor, {"-compress", "jpeg", "-quality", "90"}, 2, ifTrueColor, tcJPEG},
    {"jpeg_grey", ifGray256, {"-colorspace", "gray", "-compress", "jpeg"}, 2, ifGray256, tcJPEG},
    {"jpeg_ycbcr", ifTrueColor, {"-compress", "none"}, 3, ifTrueColor, tcJPEG, {"-c", "jpeg", "-r", "16"}},
    {"opaque_alpha", ifTrueColor, {"-alpha", "opaque"}, 0, ifTrueColor, tcNone},
};

class TiffPeerFiles : public PeerFiles, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(TiffPeerFiles, ReadAsImageMagickReadsThem)
{
    const PeerCase& c = GetParam();
    auto source = MakeNoise(45, 37, c.SourceFormat, 11);
    ConvertFrom(*source, c.Options, Path("peer.tif"));
    QString file = Path("peer.tif");
    if (!c.Tiffcp.isEmpty()) {
        ASSERT_FALSE(Tool("tiffcp").isEmpty()) << "tiffcp is not installed";
        const TToolResult r = RunTool(Tool("tiffcp"), c.Tiffcp + QStringList{file, Path("copy.tif")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        file = Path("copy.tif");
    }
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    TTiffGraphic g;
    g.SingleLoadFromStream(in, 1);
    EXPECT_EQ(g.ImageFormat(), c.Expected);
    EXPECT_EQ(g.Compression(), c.Compression);
    EXPECT_LE(MaxChannelDifference(g, PeerRgb(file)), c.Tolerance);
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, TiffPeerFiles, ::testing::ValuesIn(CPeerCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Orientation 3 turns the picture by 180 degrees, on the strip path and on the RGBA path alike.
TEST_F(PeerFiles, OrientationBottomRightLoadsTurned)
{
    auto source = MakeNoise(23, 17, ifTrueColor, 3);
    for (const QString compression : {"lzw", "jpeg"}) {
        const QStringList options{"-compress", compression, "-quality", "95"};
        ConvertFrom(*source, options, Path("o1.tif"));
        ConvertFrom(*source, options + QStringList{"-orient", "BottomRight"}, Path("o3.tif"));
        QFile plainFile(Path("o1.tif")), turnedFile(Path("o3.tif"));
        ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly) && turnedFile.open(QIODevice::ReadOnly));
        TTiffGraphic plain, turned;
        plain.SingleLoadFromStream(plainFile, 1);
        turned.SingleLoadFromStream(turnedFile, 1);
        const QByteArray stored = RgbBytes(plain);
        QByteArray expected;
        for (int i = stored.size() - 3; i >= 0; i -= 3)
            expected.append(stored.mid(i, 3));
        EXPECT_EQ(MaxChannelDifference(turned, expected), 0) << compression.toStdString();
        EXPECT_EQ(turned.Compression(), compression == "jpeg" ? tcJPEG : tcLZW);
    }
    // Orientation 6 is ignored.
    ConvertFrom(*source, {"-compress", "lzw", "-orient", "RightTop"}, Path("o6.tif"));
    QFile in(Path("o6.tif"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    TTiffGraphic g;
    g.SingleLoadFromStream(in, 1);
    EXPECT_TRUE(SamePixels(*source, g));
}

// A bilevel min-is-black file made by tiffcp with CCITT Group 4: its photometric tag says which bits are
// white, so its pixels come out as the peer shows them and as they were made.
TEST_F(PeerFiles, MinIsBlackFaxFileIsReadAsThePeersShowIt)
{
    ASSERT_FALSE(Tool("tiffcp").isEmpty()) << "tiffcp is not installed";
    auto source = MakeNoise(40, 9, ifBlackWhite, 4);
    ConvertFrom(*source, {"-monochrome", "-depth", "1", "-define", "quantum:polarity=min-is-black", "-compress", "none"},
                Path("mb.tif"));
    const TToolResult r = RunTool(Tool("tiffcp"), {"-c", "g4", Path("mb.tif"), Path("mb4.tif")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    QFile in(Path("mb4.tif"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    TTiffGraphic g;
    g.SingleLoadFromStream(in, 1);
    EXPECT_EQ(g.Compression(), tcGroup4);
    EXPECT_EQ(MaxChannelDifference(g, PeerRgb(Path("mb4.tif"))), 0);
    EXPECT_EQ(MaxChannelDifference(g, RgbBytes(*source)), 0);
}

// Uncompressed tiled files of every layout the tile reader copies (8-bit RGB, 8-bit grey, 8 and 4-bit
// palettes, bilevel) load to ImageMagick's pixels, whether the picture fills its tiles or leaves the last
// column and row of tiles partly empty. ImageMagick writes a palette of at most 16 colours with 4 bits and
// changes the colours it reduces to 4 bits a channel, so palettes are checked against its reading only.
TEST_F(PeerFiles, UncompressedTiledFilesLoadAsImageMagickReadsThem)
{
    struct Layout {
        const char* Name;
        TImageFormat Format;
        QStringList Options;
        bool KeepsColours;  // ImageMagick writes the source's colours unchanged
    };
    const Layout layouts[] = {
        {"rgb", ifTrueColor, {}, true},
        {"grey", ifGray256, {"-colorspace", "gray", "-type", "grayscale"}, true},
        {"palette", ifColor256, {"-type", "palette"}, false},
        {"palette16", ifColor16, {"-type", "palette", "-depth", "4"}, false},
        {"bilevel", ifBlackWhite, {"-monochrome", "-depth", "1"}, true},
    };
    struct Size {
        int Width, Height;
    };
    for (const Layout& layout : layouts)
        for (const Size size : {Size{32, 32}, Size{45, 37}, Size{17, 1}, Size{3, 40}}) {
            const std::string name =
                std::string(layout.Name) + " " + std::to_string(size.Width) + "x" + std::to_string(size.Height);
            auto source = MakeNoise(size.Width, size.Height, layout.Format, 7);
            QSet<uint32_t> colours;
            for (int y = 0; y < size.Height; ++y)
                for (int x = 0; x < size.Width; ++x)
                    colours.insert(source->GetRGB(x, y).AsInteger());
            const TImageFormat expected = layout.Format == ifColor256 && colours.size() <= 16 ? ifColor16 : layout.Format;
            ConvertFrom(*source, layout.Options + QStringList{"-define", "tiff:tile-geometry=16x16", "-compress", "none"},
                        Path("tiled.tif"));
            QFile in(Path("tiled.tif"));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << name;
            TTiffGraphic g;
            EXPECT_NO_THROW(g.SingleLoadFromStream(in, 1)) << name;
            EXPECT_EQ(g.ImageFormat(), expected) << name;
            EXPECT_EQ(g.Compression(), tcNone) << name;
            EXPECT_EQ(MaxChannelDifference(g, PeerRgb(Path("tiled.tif"))), 0) << name;
            if (layout.KeepsColours) {
                EXPECT_EQ(MaxChannelDifference(g, RgbBytes(*source)), 0) << name;
            }
        }
}

// Palette files of 1 and 2 bits a pixel keep their colours.
TEST(TiffGraphic, LowDepthPaletteFilesKeepTheirColours)
{
    for (int bits : {1, 2}) {
        QByteArray file;
        QBuffer out(&file);
        out.open(QIODevice::ReadWrite);
        const int colours = 1 << bits;
        std::vector<uint16_t> red(colours), green(colours), blue(colours);
        for (int i = 0; i < colours; ++i) {
            red[i] = uint16_t(i * 60 * 257);
            green[i] = uint16_t((255 - i * 50) * 257);
            blue[i] = uint16_t(100 * 257);
        }
        {
            TTiffStream t(out, tomWrite);
            TIFFSetIntField(t, TIFFTAG_IMAGEWIDTH, 11);
            TIFFSetIntField(t, TIFFTAG_IMAGELENGTH, 3);
            TIFFSetIntField(t, TIFFTAG_BITSPERSAMPLE, bits);
            TIFFSetIntField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            TIFFSetColormap(t, red.data(), green.data(), blue.data());
            for (int y = 0; y < 3; ++y) {
                uint8_t row[4] = {};
                for (int x = 0; x < 11; ++x) {
                    const int v = (x + y) % colours;
                    row[x * bits / 8] |= uint8_t(v << (8 - bits - (x * bits) % 8));
                }
                TIFFWriteScanline(t.Handle(), row, uint32_t(y), 0);
            }
        }
        auto g = LoadPage<TTiffGraphic>(file);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x) {
                const int v = (x + y) % colours;
                EXPECT_EQ(g->GetRGB(x, y), MakeRgb(uint8_t(v * 60), uint8_t(255 - v * 50), 100)) << bits << " " << x;
            }
    }
}

}  // namespace
}  // namespace brs
