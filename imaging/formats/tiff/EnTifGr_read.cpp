// TTiffGraphic loading: one page read by the path that suits its layout.
//  - 16-bit path: one-sample 16-bit grey or palette pages, read by scan lines, the high byte kept;
//  - strip path: pages whose samples are laid out as the bitmap's rows (1, 4 or 8-bit grey or palette
//    indices, 8-bit RGB), strips decoded and copied (RGB turned into blue, green, red);
//  - tile path: tiled pages laid out as the bitmap's rows with their samples together (1, 4 or 8-bit
//    grey or palette indices, 8-bit RGB), not JPEG-coded: tiles decoded and copied (libtiff's RGBA
//    reader refuses uncompressed tiles when the file is not memory-mapped, as ours is not);
//  - RGBA path: everything else (JPEG, planes, YCbCr, CMYK, Lab, other depths and sample counts),
//    read by libtiff's RGBA reader, which applies the photometric interpretation itself; its rows come
//    as stored, whatever the orientation (only orientation 3 turns a page, on every path alike).
#include "EnTifGr.h"

#include "EnCLib_tiff.h"
#include "imaging/transforms/EnTransf.h"

#include <cstring>
#include <vector>

namespace brs {

namespace {

enum class TReadPath { Sixteen, Strips, Tiles, Rgba };

// What a page's directory says, and how it is read.
struct TTiffPage {
    uint32_t Width = 0, Height = 0;
    uint16_t Photometric = 0, Compression = COMPRESSION_NONE, BitsPerSample = 1, SamplesPerPixel = 1;
    uint16_t Planar = PLANARCONFIG_CONTIG, Orientation = ORIENTATION_TOPLEFT, ResolutionUnit = RESUNIT_INCH;
    bool Tiled = false;
    int64_t Bits = 0;
    uint16_t XDpi = 0, YDpi = 0;
    TImageFormat Format = ifTrueColor;
    bool HasPalette = false;
    TMaxLogPalette Palette;
    TReadPath Path = TReadPath::Rgba;
    bool Invert = false;
};

template <class T>
T FieldOr(TIFF* tif, uint32_t tag, T fallback)
{
    T value{};
    return TIFFGetField(tif, tag, &value) ? value : fallback;
}

// Dots per inch from a resolution tag: the value for inches (and for no unit), value x 2.54 for
// centimetres, rounded halves to even; 0 when absent or unusable.
uint16_t ResolutionDpi(TIFF* tif, uint32_t tag, uint16_t unit)
{
    float value = 0;
    if (!TIFFGetField(tif, tag, &value) || !(value > 0))
        return 0;
    const double dpi = unit == RESUNIT_INCH || unit == RESUNIT_NONE ? value : value * 2.54;
    return dpi >= 65535 ? 65535 : uint16_t(RoundHalfEven(dpi));
}

// The palette of a palette page: 2 ^ BitsPerSample entries (at most 256); 16-bit colour-map values
// scaled to 8 bits unless every value already fits in 8.
bool ReadColorMap(TIFF* tif, uint16_t bitsPerSample, TMaxLogPalette& palette)
{
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
        return false;
    const int count = bitsPerSample >= 8 ? 256 : 1 << bitsPerSample;
    bool eightBit = true;
    for (int i = 0; i < count; ++i)
        eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    const auto scale = [eightBit](uint16_t v) { return uint8_t(eightBit ? v : uint32_t(v) * 255 / 65535); };
    palette = TMaxLogPalette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = uint16_t(count);
    for (int i = 0; i < count; ++i)
        palette.palPalEntry[i] = {scale(red[i]), scale(green[i]), scale(blue[i]), 0};
    return true;
}

void SetGreyPalette(TMaxLogPalette& palette, int levels)
{
    palette = TMaxLogPalette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = uint16_t(levels);
    for (int i = 0; i < levels; ++i) {
        const uint8_t v = uint8_t(i * 255 / (levels - 1));
        palette.palPalEntry[i] = {v, v, v, 0};
    }
}

// Whether the page's samples are laid out exactly as rows of the chosen bitmap format, so strips can
// be copied: indices of the format's depth, or 8-bit RGB for true colour.
bool RowsMatchFormat(const TTiffPage& p)
{
    if (p.Format == ifTrueColor)
        return p.Photometric == PHOTOMETRIC_RGB && p.BitsPerSample == 8 && p.SamplesPerPixel == 3;
    return p.SamplesPerPixel == 1 && p.BitsPerSample == GetBitDepth(p.Format);
}

// Reads the directory and decides format, palette and path (see the unit comment).
// The most bytes one byte of a compression's data unpacks to: PackBits 128 from a count and a byte, LZW
// at most 4096 from a code of nine or more bits, deflate 1032, a Huffman-coded JPEG block of 64 samples at
// least a bit; a fax row takes at least a bit. Unknown codings get the largest (zstd's runs, 32768).
int64_t CompressionRatio(uint16_t Compression)
{
    switch (Compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW: return 4096 * 8 / 9;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 64 * 8;
    default: return 32768;
    }
}

// Checks the samples the page claims against the bytes of the file before any memory is taken for them.
void CheckClaimedData(TIFF* tif, const TTiffPage& p, int64_t Scanline)
{
    const int64_t fileBytes = int64_t(TIFFGetSizeProc(tif)(TIFFClientdata(tif)));
    const bool fax = p.Compression == COMPRESSION_CCITTRLE || p.Compression == COMPRESSION_CCITTFAX3 ||
                     p.Compression == COMPRESSION_CCITTFAX4 || p.Compression == COMPRESSION_CCITTRLEW;
    const int64_t planes = p.Planar == PLANARCONFIG_SEPARATE ? p.SamplesPerPixel : 1;
    try {
        if (fax)
            CheckImageData(p.Width, p.Height, int64_t(p.Height) * planes, fileBytes, 8);
        else
            CheckImageData(p.Width, p.Height, Scanline * p.Height * planes, fileBytes, CompressionRatio(p.Compression));
    } catch (const EImageFormatError& e) {
        RaiseTiffError(e.Message());
    }
}

TTiffPage DescribePage(TTiffStream& tiff)
{
    TIFF* tif = tiff.Handle();
    TTiffPage p;
    p.Width = FieldOr<uint32_t>(tif, TIFFTAG_IMAGEWIDTH, 0);
    p.Height = FieldOr<uint32_t>(tif, TIFFTAG_IMAGELENGTH, 0);
    p.Photometric = FieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    p.Compression = FieldOr<uint16_t>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    const bool fax = p.Compression == COMPRESSION_CCITTRLE || p.Compression == COMPRESSION_CCITTFAX3 ||
                     p.Compression == COMPRESSION_CCITTFAX4 || p.Compression == COMPRESSION_CCITTRLEW;
    if (!TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &p.BitsPerSample)) {
        if (!fax)
            RaiseTiffError(QStringLiteral("Bits per sample not specified"));
        p.BitsPerSample = 1;
    }
    p.SamplesPerPixel = FieldOr<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    p.Planar = FieldOr<uint16_t>(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    p.Orientation = FieldOr<uint16_t>(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    p.ResolutionUnit = FieldOr<uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    p.Tiled = TIFFIsTiled(tif) != 0;
    p.XDpi = ResolutionDpi(tif, TIFFTAG_XRESOLUTION, p.ResolutionUnit);
    p.YDpi = ResolutionDpi(tif, TIFFTAG_YRESOLUTION, p.ResolutionUnit);
    if (p.Width == 0 || p.Height == 0)
        RaiseTiffError(QStringLiteral("Invalid image size %1 x %2").arg(p.Width).arg(p.Height));
    if (!WithinImageReadLimits(p.Width, p.Height))
        RaiseTiffError(QStringLiteral("Image too large: %1 x %2 pixels").arg(p.Width).arg(p.Height));

    // Samples per pixel as the scan line size shows them, and the bits of one pixel.
    const int64_t scanline = TIFFScanlineSize64(tif);
    CheckClaimedData(tif, p, scanline);
    const int64_t samples = std::max<int64_t>(1, RoundHalfEven(double(scanline) / p.Width));
    p.Bits = p.BitsPerSample * samples;

    const bool grey = p.Photometric == PHOTOMETRIC_MINISWHITE || p.Photometric == PHOTOMETRIC_MINISBLACK;
    if (grey && p.BitsPerSample == 1)
        p.Format = ifBlackWhite;
    else if (grey && p.BitsPerSample == 4)
        p.Format = ifGray16;
    else if (grey && (p.BitsPerSample == 8 || p.BitsPerSample == 16))
        p.Format = ifGray256;
    else if (p.Photometric == PHOTOMETRIC_PALETTE) {
        p.Format = p.BitsPerSample <= 4 ? ifColor16 : ifColor256;
        p.HasPalette = ReadColorMap(tif, p.BitsPerSample, p.Palette);
        if (!p.HasPalette)
            tiff.Raise(QStringLiteral("Palette image without a colour map"));
    }
    if (p.Format == ifGray16 || p.Format == ifGray256) {
        SetGreyPalette(p.Palette, p.Format == ifGray16 ? 16 : 256);
        p.HasPalette = true;
    }

    // Strips and tiles whose decoded samples are the bitmap's rows are copied; the rest is read as RGBA.
    const bool rowsByLayout = p.Compression != COMPRESSION_JPEG && p.Photometric != PHOTOMETRIC_SEPARATED &&
                              p.Photometric != PHOTOMETRIC_YCBCR && p.BitsPerSample <= 8 &&
                              p.Planar <= PLANARCONFIG_CONTIG &&
                              (p.Bits == 1 || p.Bits == 4 || p.Bits == 8 || p.Bits == 24);
    const bool sixteen = p.BitsPerSample == 16 && p.SamplesPerPixel == 1 && !p.Tiled &&
                         (grey || p.Photometric == PHOTOMETRIC_PALETTE);
    if (sixteen)
        p.Path = TReadPath::Sixteen;
    else if (rowsByLayout && RowsMatchFormat(p))
        p.Path = p.Tiled ? TReadPath::Tiles : TReadPath::Strips;
    else
        p.Path = TReadPath::Rgba;
    // The RGBA reader applies the photometric interpretation itself, so only rows copied as stored are
    // inverted for white-is-zero; a fax page's tag says which of its bits are white, as for any bilevel page.
    p.Invert = p.Photometric == PHOTOMETRIC_MINISWHITE && p.Path != TReadPath::Rgba;
    return p;
}

TTiffCompression CompressionOfTag(TIFF* tif, uint16_t tag)
{
    switch (tag) {
    case COMPRESSION_NONE: return tcNone;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW: return tcGroup3_1d;
    case COMPRESSION_CCITTFAX3: {
        uint32_t options = 0;
        return TIFFGetField(tif, TIFFTAG_T4OPTIONS, &options) && (options & GROUP3OPT_2DENCODING) ? tcGroup3_2d
                                                                                                  : tcGroup3_1d;
    }
    case COMPRESSION_CCITTFAX4: return tcGroup4;
    case COMPRESSION_LZW: return tcLZW;
    case COMPRESSION_JPEG: return tcJPEG;
    case COMPRESSION_PACKBITS: return tcPackbits;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return tcZLib;
    default: RaiseTiffError(QStringLiteral("Unsupported compression tag, %1").arg(tag));
    }
}

int32_t RowsPerStripOfFile(TIFF* tif, uint32_t height)
{
    uint32_t rows = 0;
    if (!TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows))
        return TTiffGraphic::CDefaultRowsPerStrip;
    if (rows == 0xFFFFFFFFu)
        return int32_t(height);
    return rows > uint32_t(TTiffGraphic::CDefaultRowsPerStrip) ? TTiffGraphic::CDefaultRowsPerStrip : int32_t(rows);
}

// ---- pixel paths -----------------------------------------------------------------------------------

void ReadSixteen(TTiffStream& tiff, TDibGraphic& g, TProgressReporter& progress)
{
    const int height = g.Height(), width = g.Width();
    std::vector<uint16_t> row((TIFFScanlineSize64(tiff.Handle()) + 1) / 2 + 1);
    if (int64_t(row.size()) < width)
        tiff.Raise(QStringLiteral("TIFFReadScanline"));
    for (int y = 0; y < height; ++y) {
        tiff.ClearMessages();
        if (TIFFReadScanline(tiff.Handle(), row.data(), uint32_t(y), 0) < 0)
            tiff.Raise(QStringLiteral("TIFFReadScanline"));
        for (int x = 0; x < width; ++x)
            g.SetPaletteIndex(x, y, row[x] >> 8);
        progress.Row(y, height);
    }
}

void ReadStrips(TTiffStream& tiff, TDibGraphic& g, TProgressReporter& progress)
{
    TIFF* tif = tiff.Handle();
    const int height = g.Height(), width = g.Width();
    const int64_t scanline = TIFFScanlineSize64(tif);
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const int stripHeight = int(std::clamp<uint32_t>(rowsPerStrip, 1, uint32_t(height)));
    const int64_t stripSize = TIFFStripSize64(tif);
    if (scanline <= 0 || stripSize < scanline)
        tiff.Raise(QStringLiteral("TIFFStripSize"));
    std::vector<uint8_t> buffer(static_cast<size_t>(stripSize));
    const bool rgb = g.ImageFormat() == ifTrueColor;
    const size_t copy = size_t(std::min<int64_t>(scanline, g.ScanLineSize()));
    for (int top = 0; top < height; top += stripHeight) {
        const int rows = std::min(stripHeight, height - top);
        const int64_t want = std::min<int64_t>(scanline * rows, stripSize);
        tiff.ClearMessages();
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, uint32_t(top), 0), buffer.data(), want) < 0)
            tiff.Raise(QStringLiteral("TIFFReadEncodedStrip"));
        for (int r = 0; r < rows; ++r) {
            const uint8_t* src = buffer.data() + r * scanline;
            uint8_t* dst = g.ScanLine(top + r);
            std::memcpy(dst, src, copy);
            if (rgb)
                SwapRedBlue(dst, size_t(width) * 3);
        }
        progress.Row(top, height);
    }
}

// The bitmap's rows from the tiles of a page laid out as them (indices of the bitmap's depth, or 8-bit
// RGB turned into blue, green, red); the parts of the last column and row of tiles that lie outside the
// picture are skipped. Tile widths are multiples of 16 pixels, so every tile starts on a whole byte.
void ReadTiles(TTiffStream& tiff, TDibGraphic& g, int64_t bitsPerPixel, TProgressReporter& progress)
{
    TIFF* tif = tiff.Handle();
    const int64_t height = g.Height(), width = g.Width();
    const int64_t tileWidth = FieldOr<uint32_t>(tif, TIFFTAG_TILEWIDTH, 0);
    const int64_t tileHeight = FieldOr<uint32_t>(tif, TIFFTAG_TILELENGTH, 0);
    const int64_t tileRow = TIFFTileRowSize64(tif), tileSize = TIFFTileSize64(tif);
    const auto bytesOf = [bitsPerPixel](int64_t pixels) { return (pixels * bitsPerPixel + 7) / 8; };
    if (tileWidth <= 0 || tileHeight <= 0 || tileWidth % 16 != 0 || tileRow < bytesOf(tileWidth) ||
        tileSize < tileRow * tileHeight)
        tiff.Raise(QStringLiteral("TIFFTileSize"));
    if (tileSize > ImageReadLimits().MaxBytes)
        tiff.Raise(QStringLiteral("Tile too large: %1 x %2 pixels").arg(tileWidth).arg(tileHeight));
    std::vector<uint8_t> buffer(static_cast<size_t>(tileSize));
    const bool rgb = g.ImageFormat() == ifTrueColor;
    for (int64_t top = 0; top < height; top += tileHeight) {
        const int64_t rows = std::min(tileHeight, height - top);
        for (int64_t left = 0; left < width; left += tileWidth) {
            const size_t bytes = size_t(bytesOf(std::min(tileWidth, width - left)));
            tiff.ClearMessages();
            const uint32_t tile = TIFFComputeTile(tif, uint32_t(left), uint32_t(top), 0, 0);
            if (TIFFReadEncodedTile(tif, tile, buffer.data(), tileSize) < 0)
                tiff.Raise(QStringLiteral("TIFFReadEncodedTile"));
            for (int64_t r = 0; r < rows; ++r) {
                uint8_t* dst = g.ScanLine(int(top + r)) + bytesOf(left);
                std::memcpy(dst, buffer.data() + r * tileRow, bytes);
                if (rgb)
                    SwapRedBlue(dst, bytes);
            }
        }
        progress.Row(int(top), int(height));
    }
}

// The whole page as libtiff's RGBA raster, rows as stored: asking for the page's own orientation makes
// the reader flip nothing.
std::vector<uint32_t> ReadRgbaRaster(TTiffStream& tiff, int width, int height)
{
    std::vector<uint32_t> raster(size_t(width) * size_t(height));
    tiff.ClearMessages();
    const uint16_t orientation = FieldOr<uint16_t>(tiff.Handle(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (!TIFFReadRGBAImageOriented(tiff.Handle(), uint32_t(width), uint32_t(height), raster.data(),
                                   orientation, 1))
        tiff.Raise(QStringLiteral("TIFFReadRGBAImage"));
    return raster;
}

// The raster's colours into the bitmap: blue, green, red for true colour, the nearest palette entry otherwise.
void CopyRgbaRaster(const std::vector<uint32_t>& raster, TDibGraphic& g)
{
    const int height = g.Height(), width = g.Width();
    const bool trueColor = g.ImageFormat() == ifTrueColor;
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = raster.data() + size_t(y) * width;
        uint8_t* row = g.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const uint32_t abgr = src[x];
            const TRgb c = MakeRgb(uint8_t(TIFFGetR(abgr)), uint8_t(TIFFGetG(abgr)), uint8_t(TIFFGetB(abgr)));
            if (trueColor) {
                row[3 * x] = c.Blue;
                row[3 * x + 1] = c.Green;
                row[3 * x + 2] = c.Red;
            } else {
                g.SetRGB(x, y, c);
            }
        }
    }
}

void ReadRgba(TTiffStream& tiff, TDibGraphic& g, TProgressReporter& progress)
{
    progress.Report(5, 0, 100);
    progress.Report(10, 0, 100);
    const std::vector<uint32_t> raster = ReadRgbaRaster(tiff, g.Width(), g.Height());
    progress.Report(80, 0, 100);
    CopyRgbaRaster(raster, g);
    progress.Report(90, 0, 100);
}

// The pixels of the page, by its path; white-is-zero pages turned into black-is-zero where the path has
// not done so.
void ReadPixels(TTiffStream& tiff, const TTiffPage& page, TDibGraphic& g, TProgressReporter& progress)
{
    switch (page.Path) {
    case TReadPath::Sixteen: ReadSixteen(tiff, g, progress); break;
    case TReadPath::Strips: ReadStrips(tiff, g, progress); break;
    case TReadPath::Tiles: ReadTiles(tiff, g, page.Bits, progress); break;
    case TReadPath::Rgba: ReadRgba(tiff, g, progress); break;
    }
    if (page.Invert)
        TNegativeTransform().Apply(&g);
}

}  // namespace

// The private tags enabled for loading (the others cleared) and the standard text tags of the page.
void TTiffGraphic::ReadTextTags(TTiffStream& tiff)
{
    for (int i = 0; i < CPrivateTiffTagCount; ++i) {
        TCustomTiffTag& tag = *FCustomTags[i];
        tag.Text = tag.LoadEnabled ? TIFFGetStringField(tiff, CFirstPrivateTiffTag + uint32_t(i)) : QString();
    }
    for (int t = 0; t < ttTextTagCount; ++t)
        FTextTags[t] = TIFFGetStringField(tiff, TiffTextTagNumber(TTiffTextTag(t)));
}

// Orientation 3 turns the page by 180 degrees; every other orientation reads as stored. Turning replaces
// the image, and with it the compression that NewImage resets.
void TTiffGraphic::ApplyOrientation(uint16_t Orientation)
{
    if (Orientation != ORIENTATION_BOTRIGHT)
        return;
    const TTiffCompression compression = FCompression;
    TRotateTransform rotate;
    rotate.RotateAngle = 180;
    rotate.Apply(this);
    FCompression = compression;
}

void TTiffGraphic::SingleLoadFromStream(QIODevice& Stream, int ImageToLoad)
{
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    FWarnings.clear();
    TTiffStream tiff(Stream, tomRead);
    TIFF* tif = tiff.Handle();
    tiff.ClearMessages();
    if (ImageToLoad < 1 || !TIFFSetDirectory(tif, uint32_t(ImageToLoad - 1)))
        tiff.Raise(QStringLiteral("Page %1 cannot be read").arg(ImageToLoad));
    const TTiffPage page = DescribePage(tiff);

    NewImage(int(page.Width), int(page.Height), page.Format, page.HasPalette ? &page.Palette : nullptr,
             page.XDpi, page.YDpi);
    ReadTextTags(tiff);
    SetCompression(CompressionOfTag(tif, page.Compression));
    FRowsPerStrip = RowsPerStripOfFile(tif, page.Height);
    ReadPixels(tiff, page, *this, progress);
    ApplyOrientation(page.Orientation);

    FWarnings = tiff.Warnings();
    tiff.Close();
    progress.Done();
}

}  // namespace brs
