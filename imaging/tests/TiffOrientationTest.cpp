// Orientation and photometric rules of the TIFF reader, with files written here through libtiff: every
// layout (plain strips, LZW, JPEG, tiles) reads the same rows as stored for every orientation but 3,
// which turns the page by 180 degrees; the photometric tag decides which value is white, as the peers show.
#include "imaging/formats/tiff/EnTifGr.h"

#include "JpegTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <cstdlib>
#include <functional>
#include <vector>

namespace brs {
namespace {

constexpr int CWidth = 32, CHeight = 24;

// A smooth picture (kind to JPEG) that differs in every direction: red grows to the right, green down.
std::vector<uint8_t> StoredRgb()
{
    std::vector<uint8_t> rgb(size_t(CWidth) * CHeight * 3);
    for (int y = 0; y < CHeight; ++y)
        for (int x = 0; x < CWidth; ++x) {
            uint8_t* p = &rgb[(size_t(y) * CWidth + x) * 3];
            p[0] = uint8_t(40 + x * 6);
            p[1] = uint8_t(30 + y * 8);
            p[2] = 128;
        }
    return rgb;
}

enum TLayout { lPlain, lLzw, lJpeg, lTiled };
const char* const CLayoutNames[] = {"plain", "LZW", "JPEG", "tiled LZW"};

// Writes the picture as stored rows with the orientation tag and the layout.
QString WriteTiff(const QString& path, TLayout layout, uint16_t orientation)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return QStringLiteral("cannot create");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(CWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(CHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    // Tiles are LZW-coded: libtiff 4.5 refuses uncompressed tiles of 8-bit RGB read without mapping.
    const uint16_t compression = layout == lLzw || layout == lTiled ? COMPRESSION_LZW
                                 : layout == lJpeg                  ? COMPRESSION_JPEG
                                                                    : COMPRESSION_NONE;
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (layout == lJpeg)
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
    const std::vector<uint8_t> rgb = StoredRgb();
    bool ok = true;
    if (layout == lTiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(16));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(16));
        std::vector<uint8_t> tile(16 * 16 * 3);
        for (int ty = 0; ty < CHeight; ty += 16)
            for (int tx = 0; tx < CWidth; tx += 16) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = 0; y < 16 && ty + y < CHeight; ++y)
                    for (int x = 0; x < 16 && tx + x < CWidth; ++x)
                        for (int c = 0; c < 3; ++c)
                            tile[(size_t(y) * 16 + x) * 3 + c] = rgb[(size_t(ty + y) * CWidth + tx + x) * 3 + c];
                ok &= TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0) >= 0;
            }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(8));
        for (int y = 0; y < CHeight; ++y)
            ok &= TIFFWriteScanline(tif, const_cast<uint8_t*>(&rgb[size_t(y) * CWidth * 3]), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok ? QString() : QStringLiteral("write failed");
}

// The largest channel difference between the loaded picture and the stored rows (turned by 180 degrees
// when Turned).
int LargestDifference(const TDibGraphic& g, bool turned)
{
    if (g.Width() != CWidth || g.Height() != CHeight)
        return 1000;
    const std::vector<uint8_t> rgb = StoredRgb();
    int worst = 0;
    for (int y = 0; y < CHeight; ++y)
        for (int x = 0; x < CWidth; ++x) {
            const int sx = turned ? CWidth - 1 - x : x, sy = turned ? CHeight - 1 - y : y;
            const uint8_t* p = &rgb[(size_t(sy) * CWidth + sx) * 3];
            const TRgb c = g.GetRGB(x, y);
            worst = std::max({worst, std::abs(c.Red - p[0]), std::abs(c.Green - p[1]), std::abs(c.Blue - p[2])});
        }
    return worst;
}

TEST(TiffOrientation, EveryLayoutReadsStoredRowsAndTurnsOnlyOrientationThree)
{
    QTemporaryDir dir;
    for (TLayout layout : {lPlain, lLzw, lJpeg, lTiled})
        for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
            const QString path = dir.filePath(QStringLiteral("o%1_%2.tif").arg(orientation).arg(int(layout)));
            ASSERT_EQ(WriteTiff(path, layout, orientation), QString());
            SCOPED_TRACE(std::string(CLayoutNames[layout]) + ", orientation " + std::to_string(orientation));
            TTiffGraphic g;
            try {
                g.LoadFromFile(path);
            } catch (const Exception& e) {
                ADD_FAILURE() << e.Message().toStdString();
                continue;
            }
            const int tolerance = layout == lJpeg ? 6 : 0;
            EXPECT_LE(LargestDifference(g, orientation == ORIENTATION_BOTRIGHT), tolerance)
                << CLayoutNames[layout] << ", orientation " << orientation;
        }
}

// A one-sample 8-bit page written with the photometric value and compression given.
QString WriteGrey(const QString& path, uint16_t photometric, uint16_t compression, uint8_t value, int bits)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return QStringLiteral("cannot create");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(16));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(16));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
    std::vector<uint8_t> row(16, value);
    bool ok = true;
    for (int y = 0; y < 16; ++y)
        ok &= TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    TIFFClose(tif);
    return ok ? QString() : QStringLiteral("write failed");
}

// The grey level ImageMagick shows at pixel (5, 5) of a file, -1 when it cannot read it.
int PeerGrey(const QString& path)
{
    const testing::TToolResult r = testing::RunTool(QStringLiteral("convert"),
                                                   {path, QStringLiteral("-depth"), QStringLiteral("8"),
                                                    QStringLiteral("gray:-")});
    return r.ExitCode == 0 && r.Out.size() == 16 * 16 ? uint8_t(r.Out[5 * 16 + 5]) : -1;
}

// Every page reads as the peers show it: the photometric tag says which value is white, for fax pages as
// for any other, and an 8-bit white-is-zero page reads the same under LZW and JPEG.
TEST(TiffPhotometric, PagesReadAsThePeersShowThem)
{
    QTemporaryDir dir;
    struct {
        const char* Name;
        uint16_t Photometric, Compression;
        uint8_t Stored;  // every byte of the rows
        int Bits;
        uint8_t Expected;  // the loaded grey level
    } cases[] = {
        {"G4, photometric 1, bits set", PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, 0xFF, 1, 255},
        {"G4, photometric 1, bits clear", PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, 0x00, 1, 0},
        {"G4, photometric 0, bits set", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0xFF, 1, 0},
        {"G3, photometric 1, bits set", PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX3, 0xFF, 1, 255},
        {"LZW 1-bit, photometric 1, bits set", PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 0xFF, 1, 255},
        {"JPEG, photometric 0", PHOTOMETRIC_MINISWHITE, COMPRESSION_JPEG, 200, 8, 55},
        {"JPEG, photometric 1", PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG, 200, 8, 200},
        {"LZW, photometric 0", PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, 200, 8, 55},
        {"LZW, photometric 1", PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 200, 8, 200},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("p%1.tif").arg(n++));
        ASSERT_EQ(WriteGrey(path, c.Photometric, c.Compression, c.Stored, c.Bits), QString()) << c.Name;
        TTiffGraphic g;
        g.LoadFromFile(path);
        const TRgb pixel = g.GetRGB(5, 5);
        EXPECT_NEAR(pixel.Red, c.Expected, 2) << c.Name;
        EXPECT_EQ(pixel.Red, pixel.Green) << c.Name;
        const int peer = PeerGrey(path);
        ASSERT_GE(peer, 0) << c.Name << ": ImageMagick's convert cannot read the file";
        EXPECT_NEAR(pixel.Red, peer, 2) << c.Name << " against ImageMagick";
    }
}

}  // namespace
}  // namespace brs
