// TPngGraphic: PNG reading and writing over libpng.
#include "EnPngGr.h"

#include "EnCLib_png.h"

#include <QBitArray>
#include <QScopeGuard>
#include <cmath>
#include <functional>
#include <vector>

namespace brs {

std::atomic<bool> IgnorePNGWarnings{false};

BRS_PUBLISHED(TPngGraphic,
    prop("ImageGamma", &Self::ImageGamma, &Self::SetImageGamma),
    prop("BackgroundColor", &Self::BackgroundColorValue, &Self::SetBackgroundColorValue),
    prop("TransparentColor", &Self::TransparentColorValue, &Self::SetTransparentColorValue),
    prop("OverwriteFileBackground", &Self::OverwriteFileBackground, &Self::SetOverwriteFileBackground),
    prop("CompressionLevel", &Self::CompressionLevel, &Self::SetCompressionLevel),
    prop("SaveProgressive", &Self::SaveProgressive, &Self::SetSaveProgressive),
    prop("SaveWithBackground", &Self::SaveWithBackground, &Self::SetSaveWithBackground),
    prop("SaveTransparent", &Self::SaveTransparent, &Self::SetSaveTransparent))

namespace {

constexpr int CZlibLevels[] = {1, 5, 9};

// What the IHDR chunk says, and the bitmap format it becomes.
struct TPngHeader {
    png_uint_32 Width = 0, Height = 0;
    int Depth = 0, ColorType = 0, Interlace = 0;
    TImageFormat Format = ifTrueColor;
};

TImageFormat FormatOf(int depth, int colorType)
{
    const bool grey = colorType == PNG_COLOR_TYPE_GRAY;
    const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
    const auto invalidType = [] { return EPNGError(QStringLiteral("Invalid color type for bit depth")); };
    switch (depth) {
    case 1:
        if (grey || palette) return ifBlackWhite;
        throw invalidType();
    case 2:
    case 4:
        if (grey) return ifGray16;
        if (palette) return ifColor16;
        throw invalidType();
    case 8:
    case 16:
        if (grey || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) return ifGray256;
        if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA) return ifTrueColor;
        if (palette) return ifColor256;
        throw invalidType();
    default: throw EPNGError(QStringLiteral("Invalid bit depth"));
    }
}

// An 8-bit channel of a bKGD colour: the high byte of 16-bit samples, low-depth grey levels scaled.
uint8_t BackgroundChannel(png_uint_16 v, int depth, int colorType)
{
    if (depth == 16)
        return uint8_t(v >> 8);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        return uint8_t(std::min<int>(v, (1 << depth) - 1) * 255 / ((1 << depth) - 1));
    return uint8_t(v);
}

uint16_t DpiOfPixelsPerMetre(png_uint_32 ppm)
{
    const double dpi = ppm * CMetersPerInch;
    return dpi >= 65535 ? 65535 : uint16_t(RoundHalfEven(dpi));
}

bool IsBlackAndWhite(const TMaxLogPalette& p)
{
    const TPaletteEntry& a = p.palPalEntry[0];
    const TPaletteEntry& b = p.palPalEntry[1];
    return p.palNumEntries == 2 && a.peRed == 0 && a.peGreen == 0 && a.peBlue == 0 && b.peRed == 255 &&
           b.peGreen == 255 && b.peBlue == 255;
}

}  // namespace

TPngGraphic::TPngGraphic() = default;

void TPngGraphic::Assign(TPersistent* Source)
{
    if (auto* png = dynamic_cast<TPngGraphic*>(Source)) {
        FImageGamma = png->FImageGamma;
        FBackgroundColor = png->FBackgroundColor;
        FTransparentColor = png->FTransparentColor;
        FTransparentIndex = png->FTransparentIndex;
        FTransparentIndexColor = png->FTransparentIndexColor;
        FKeyMask = png->FKeyMask;
        FOverwriteFileBackground = png->FOverwriteFileBackground;
        FCompressionLevel = png->FCompressionLevel;
        FSaveProgressive = png->FSaveProgressive;
        FSaveWithBackground = png->FSaveWithBackground;
        FSaveTransparent = png->FSaveTransparent;
        FIccProfile = png->FIccProfile;
    } else {
        // Another graphic's pixels: the loaded file's transparent pixels are not theirs.
        FKeyMask = {};
    }
    TDibGraphic::Assign(Source);
}

bool TPngGraphic::IsValidStream(QIODevice& Stream) { return HasPngSignature(Stream); }


// ---- loading ---------------------------------------------------------------------------------------

namespace {

// Reads the chunks up to the image data and checks the header against the formats and read limits.
// Deflate unpacks at most 1032 bytes from one byte (a run of 258 bytes in two bits).
constexpr int64_t CDeflateRatio = 1032;

TPngHeader ReadHeader(TPngReader& reader, int64_t fileBytes)
{
    const png_structp png = reader.Png();
    const png_infop info = reader.Info();
    TPngHeader h;
    reader.Guard([&] {
        png_read_info(png, info);
        png_get_IHDR(png, info, &h.Width, &h.Height, &h.Depth, &h.ColorType, &h.Interlace, nullptr, nullptr);
    });
    h.Format = FormatOf(h.Depth, h.ColorType);
    if (!WithinImageReadLimits(h.Width, h.Height))
        throw EPNGError(QStringLiteral("Image too large: %1 x %2 pixels").arg(h.Width).arg(h.Height));
    // Every row is a filter byte and its samples, packed by deflate.
    const int channels = png_get_channels(png, info);
    const int64_t rowBytes = (int64_t(h.Width) * channels * h.Depth + 7) / 8 + 1;
    try {
        CheckImageData(h.Width, h.Height, rowBytes * h.Height, fileBytes, CDeflateRatio);
    } catch (const EImageFormatError& e) {
        throw EPNGError(e.Message());
    }
    return h;
}

// The transparent colour of the file's tRNS chunk, read before compositing changes the palette: the
// first fully transparent palette entry (its index in index), or the chunk's colour; black when there is
// none.
TRgb FileTransparentColor(png_structp png, png_infop info, const TPngHeader& h, int& index)
{
    index = -1;
    png_bytep alpha = nullptr;
    int count = 0;
    png_color_16p colour = nullptr;
    png_colorp plte = nullptr;
    int plteCount = 0;
    png_get_tRNS(png, info, &alpha, &count, &colour);
    if (h.ColorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &plte, &plteCount)) {
        for (int i = 0; i < std::min(count, plteCount); ++i)
            if (alpha[i] == 0) {
                index = i;
                return MakeRgb(plte[i].red, plte[i].green, plte[i].blue);
            }
    } else if (colour && h.ColorType == PNG_COLOR_TYPE_GRAY) {
        const uint8_t level = BackgroundChannel(colour->gray, h.Depth, h.ColorType);
        return MakeRgb(level, level, level);
    } else if (colour) {
        return MakeRgb(BackgroundChannel(colour->red, h.Depth, h.ColorType),
                       BackgroundChannel(colour->green, h.Depth, h.ColorType),
                       BackgroundChannel(colour->blue, h.Depth, h.ColorType));
    }
    return CBlackRgb;
}

// Depth and order of the samples: 16-bit samples cut to 8, colour rows in blue, green, red order.
void SetUpSampleLayout(TPngReader& reader, const TPngHeader& h)
{
    const png_structp png = reader.Png();
    reader.Guard([&] {
        if (h.Depth == 16) {
            png_set_strip_16(png);
            png_set_swap(png);
        }
        if (h.Format == ifTrueColor)
            png_set_bgr(png);
    });
}

// Gamma: an sRGB file is taken as it is. Otherwise (above 2 bits) a file without a gAMA chunk counts as
// gamma 0.5 and is converted to ScreenGamma (none at the default 2.0). A file's own gAMA made for a screen
// (that of sRGB, 0.45455, as most programs write, or one that suits ScreenGamma, as this class writes) keeps
// its samples and its gamma, as other programs show them; any other gamma (a linear 1.0 ...) is converted to
// the sRGB gamma, which imageGamma then holds. The next save writes imageGamma: the gamma the pixels have,
// so that loading and saving again never drift. Returns the sRGB rendering intent, -1 without an sRGB chunk.
constexpr double CSrgbGamma = 0.45455;

bool NearOne(double v) { return std::abs(v - 1) < PNG_GAMMA_THRESHOLD; }

int SetUpGamma(TPngReader& reader, int depth, double& imageGamma, double& correction)
{
    const png_structp png = reader.Png();
    int intent = 0;
    correction = 1;
    if (png_get_sRGB(png, reader.Info(), &intent))
        return intent;
    if (depth > 2) {
        double fileGamma = 0;
        double screen = ScreenGamma;
        if (!png_get_gAMA(png, reader.Info(), &fileGamma) || fileGamma == 0) {
            imageGamma = fileGamma = 0.5;
        } else if (NearOne(fileGamma / CSrgbGamma) || NearOne(fileGamma * ScreenGamma)) {
            // Kept as it is; alpha is still composited in the file's linear light.
            imageGamma = fileGamma;
            screen = 1 / fileGamma;
        } else {
            imageGamma = CSrgbGamma;
            screen = 1 / CSrgbGamma;
        }
        reader.Guard([&] { png_set_gamma(png, screen, fileGamma); });
        if (!NearOne(screen * fileGamma))
            correction = 1 / (screen * fileGamma);
    }
    return -1;
}

// Background: alpha and transparency are composited onto the file's bKGD colour, or onto
// backgroundColor (the one before the load when overwriteFileBackground). A bKGD chunk replaces
// backgroundColor and sets saveWithBackground. Without compose libpng is told nothing (the caller
// composites the file's transparent pixels itself). Returns the colour a fully transparent pixel takes,
// in the samples as they are read (through the gamma correction for the file's own colour); a grey
// level in all three channels for grey files.
TRgb SetUpBackground(TPngReader& reader, const TPngHeader& h, bool overwriteFileBackground, TRgb& backgroundColor,
                     bool& saveWithBackground, bool compose, double correction)
{
    const png_structp png = reader.Png();
    const bool grey = h.ColorType == PNG_COLOR_TYPE_GRAY || h.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    png_color_16 own{};
    own.red = backgroundColor.Red;
    own.green = backgroundColor.Green;
    own.blue = backgroundColor.Blue;
    own.gray = png_uint_16((backgroundColor.Red * 77 + backgroundColor.Green * 151 + backgroundColor.Blue * 28) >> 8);
    const TRgb ownFill = grey ? MakeRgb(uint8_t(own.gray), uint8_t(own.gray), uint8_t(own.gray)) : backgroundColor;
    png_color_16p fileBackground = nullptr;
    if (png_get_bKGD(png, reader.Info(), &fileBackground)) {
        backgroundColor = MakeRgb(BackgroundChannel(fileBackground->red, h.Depth, h.ColorType),
                                  BackgroundChannel(fileBackground->green, h.Depth, h.ColorType),
                                  BackgroundChannel(fileBackground->blue, h.Depth, h.ColorType));
        saveWithBackground = true;
        if (overwriteFileBackground) {
            if (compose)
                reader.Guard([&] { png_set_background(png, &own, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); });
            return ownFill;
        }
        if (compose)
            reader.Guard([&] { png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0); });
        // The file's colour is in the file's gamma, as its samples are.
        const auto corrected = [&](uint8_t v) {
            return correction == 1 ? v : uint8_t(std::lround(255 * std::pow(v / 255.0, correction)));
        };
        return MakeRgb(corrected(backgroundColor.Red), corrected(backgroundColor.Green), corrected(backgroundColor.Blue));
    }
    if (compose)
        reader.Guard([&] { png_set_background(png, &own, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); });
    return ownFill;
}

// Dots per inch of a pHYs chunk in pixels per metre; 0 without one or with another unit.
void ReadResolution(png_structp png, png_infop info, uint16_t& xDpi, uint16_t& yDpi)
{
    png_uint_32 xppm = 0, yppm = 0;
    int unit = 0;
    xDpi = yDpi = 0;
    if (png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER) {
        xDpi = DpiOfPixelsPerMetre(xppm);
        yDpi = DpiOfPixelsPerMetre(yppm);
    }
}

// The number of passes over the rows: 7 for Adam7, 1 for none; any other method is refused.
int SetUpInterlace(TPngReader& reader, const TPngHeader& h)
{
    int passes = 1;
    if (h.Interlace == PNG_INTERLACE_ADAM7)
        reader.Guard([&] { passes = png_set_interlace_handling(reader.Png()); });
    else if (h.Interlace != PNG_INTERLACE_NONE)
        throw EPNGError(QStringLiteral("Interlace type not valid"));
    return passes;
}

// The PLTE chunk as a palette of at most 256 entries.
TMaxLogPalette ReadPalette(png_structp png, png_infop info)
{
    TMaxLogPalette palette;
    png_colorp entries = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &entries, &count))
        throw EPNGError(QStringLiteral("png_get_PLTE failed"));
    palette.palVersion = 0x300;
    palette.palNumEntries = uint16_t(std::clamp(count, 0, 256));
    for (int i = 0; i < palette.palNumEntries; ++i)
        palette.palPalEntry[i] = {entries[i].red, entries[i].green, entries[i].blue, 0};
    return palette;
}

// Two-bit samples go through row buffers and are widened to the 4-bit format's indices (grey levels
// 0-3 become 0, 5, 10, 15).
void ReadTwoBitRows(TPngReader& reader, TDibGraphic& g, const TPngHeader& h, size_t rowBytes, int passes,
                    TProgressReporter& progress)
{
    const int width = g.Width(), height = g.Height();
    std::vector<png_byte> rows(rowBytes * size_t(height));
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            png_bytep row = rows.data() + rowBytes * size_t(y);
            reader.Guard([&] { png_read_row(reader.Png(), row, nullptr); });
        }
    const int factor = h.ColorType == PNG_COLOR_TYPE_GRAY ? 5 : 1;
    for (int y = 0; y < height; ++y) {
        const png_byte* row = rows.data() + rowBytes * size_t(y);
        for (int x = 0; x < width; ++x)
            g.SetPaletteIndex(x, y, factor * ((row[x >> 2] >> (6 - 2 * (x & 3))) & 3));
        progress.Row(y, height);
    }
}

// Every other depth is read straight into the bitmap's rows.
void ReadRows(TPngReader& reader, TDibGraphic& g, size_t rowBytes, int passes, TProgressReporter& progress)
{
    if (rowBytes > size_t(g.ScanLineSize()))
        throw EPNGError(QStringLiteral("Unexpected row size %1").arg(rowBytes));
    const int height = g.Height();
    const int64_t span = int64_t(passes) * (height - 1);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            png_bytep row = g.ScanLine(y);
            reader.Guard([&] { png_read_row(reader.Png(), row, nullptr); });
            progress.Report(y + int64_t(height - 1) * pass, 0, span);
        }
}

// The palette index of a grey level in a grey format of fewer than 8 bits (black and white, 16 greys), the
// level itself in 8 bits.
uint8_t GreyIndexOf(TImageFormat format, uint8_t level)
{
    if (format == ifBlackWhite)
        return level >= 128 ? 1 : 0;
    if (format == ifGray16)
        return uint8_t((level + 8) / 17);
    return level;
}

// The rows of a colour-key file (grey of any depth or RGB of 8 or 16 bits with a tRNS colour), read with
// libpng's alpha for the key (low-depth grey widened to 8 bits on the way): a transparent pixel takes the fill
// colour and its bit in the mask; every other pixel its colour, a grey level put back to the bitmap's depth.
// Interlaced rows gather in a buffer of the whole image until the last pass.
void ReadColourKeyRows(TPngReader& reader, TDibGraphic& g, size_t rowBytes, int passes, bool grey, TRgb fill,
                       QBitArray& mask, TProgressReporter& progress)
{
    const TImageFormat format = g.ImageFormat();
    const bool packed = grey && (format == ifBlackWhite || format == ifGray16);
    const int width = g.Width(), height = g.Height();
    const int channels = grey ? 2 : 4;
    if (rowBytes != size_t(width) * size_t(channels))
        throw EPNGError(QStringLiteral("Unexpected row size %1").arg(rowBytes));
    std::vector<png_byte> rows(rowBytes * size_t(passes > 1 ? height : 1));
    const int64_t span = int64_t(passes) * (height - 1);
    mask.fill(false, qsizetype(width) * height);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            png_bytep row = rows.data() + (passes > 1 ? rowBytes * size_t(y) : 0);
            reader.Guard([&] { png_read_row(reader.Png(), row, nullptr); });
            progress.Report(y + int64_t(height - 1) * pass, 0, span);
            if (pass + 1 < passes)
                continue;
            uint8_t* out = g.ScanLine(y);
            for (int x = 0; x < width; ++x, row += channels) {
                const bool clear = row[channels - 1] == 0;
                if (clear)
                    mask.setBit(qsizetype(y) * width + x);
                if (packed) {
                    g.SetPaletteIndex(x, y, GreyIndexOf(format, clear ? fill.Red : row[0]));
                } else if (grey) {
                    out[x] = clear ? fill.Red : row[0];
                } else {  // blue, green, red as the bitmap keeps them
                    out[3 * x] = clear ? fill.Blue : row[0];
                    out[3 * x + 1] = clear ? fill.Green : row[1];
                    out[3 * x + 2] = clear ? fill.Red : row[2];
                }
            }
        }
}

}  // namespace

void TPngGraphic::SingleLoadFromStream(QIODevice& Stream, int)
{
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    FWarnings.clear();
    const int64_t fileBytes = StreamBytesLeft(Stream);
    TPngReader reader(Stream);
    const png_structp png = reader.Png();
    const png_infop info = reader.Info();
    const auto keepWarnings = qScopeGuard([&] { FWarnings = IgnorePNGWarnings ? QStringList() : reader.Warnings(); });

    const TPngHeader h = ReadHeader(reader, fileBytes);
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    int transparentIndex = -1;
    const TRgb fileTransparent = hasTrns ? FileTransparentColor(png, info, h, transparentIndex) : CBlackRgb;
    FTransparentIndex = -1;
    FKeyMask = {};
    // A grey file of any depth or an RGB file whose tRNS chunk names a colour: its transparent pixels are
    // found here (the key compared with the file's own samples, before they are cut to 8 bits or widened from
    // fewer) and remembered, so that a save marks the same pixels again.
    const bool colourKey = hasTrns && (h.ColorType == PNG_COLOR_TYPE_RGB || h.ColorType == PNG_COLOR_TYPE_GRAY);
    SetUpSampleLayout(reader, h);
    double correction = 1;
    FSrgbIntent = SetUpGamma(reader, h.Depth, FImageGamma, correction);
    const TRgb fill = SetUpBackground(reader, h, FOverwriteFileBackground, FBackgroundColor, FSaveWithBackground,
                                      !colourKey, correction);
    if (colourKey)
        reader.Guard([&] { png_set_tRNS_to_alpha(png); });
    // Transparency is saved again only from a tRNS chunk, and only by formats that can carry it: palettes,
    // and grey and RGB pictures by the pixels the file made transparent.
    if (hasTrns && (colourKey || h.Format == ifTrueColor || h.Format == ifColor16 || h.Format == ifColor256)) {
        FSaveTransparent = true;
        FTransparentColor = fileTransparent;
    }
    uint16_t xDpi = 0, yDpi = 0;
    ReadResolution(png, info, xDpi, yDpi);
    const int passes = SetUpInterlace(reader, h);

    reader.Guard([&] { png_read_update_info(png, info); });
    const size_t rowBytes = png_get_rowbytes(png, info);
    const bool paletteType = h.ColorType == PNG_COLOR_TYPE_PALETTE;
    const TMaxLogPalette palette = paletteType ? ReadPalette(png, info) : TMaxLogPalette();
    NewImage(int(h.Width), int(h.Height), h.Format, paletteType ? &palette : nullptr, xDpi, yDpi);
    if (FSaveTransparent && paletteType && transparentIndex >= 0 && transparentIndex < palette.palNumEntries) {
        const TPaletteEntry& e = palette.palPalEntry[transparentIndex];
        FTransparentIndex = transparentIndex;
        FTransparentIndexColor = MakeRgb(e.peRed, e.peGreen, e.peBlue);
    }
    if (colourKey) {
        QBitArray mask;
        ReadColourKeyRows(reader, *this, rowBytes, passes, h.ColorType == PNG_COLOR_TYPE_GRAY, fill, mask, progress);
        FKeyMask.Bits = mask;
        FKeyMask.Width = Width();
        FKeyMask.Height = Height();
        FKeyMask.Format = h.Format;
        FKeyMask.Fill = fill;
    } else if (h.Depth == 2) {
        ReadTwoBitRows(reader, *this, h, rowBytes, passes, progress);
    } else {
        ReadRows(reader, *this, rowBytes, passes, progress);
    }
    progress.Done();
}

// ---- saving ----------------------------------------------------------------------------------------

namespace {

// How an image is written: its PNG colour type, depth and interlacing.
struct TPngLayout {
    bool Grey = false, TrueColor = false;
    int Depth = 8, ColorType = PNG_COLOR_TYPE_RGB, Interlace = PNG_INTERLACE_NONE;
    // The depth of the bitmap's samples; Depth is more only when a grey colour key needs room (8).
    int SampleDepth = 8;
    TGrayLevels Levels;  // of a grey format: the level written for each palette index
};

// The grey level of pixel x of a grey bitmap row at the bitmap's own depth (its index through the levels).
uint32_t GreySample(const TPngLayout& l, const uint8_t* row, int x)
{
    const uint32_t index = l.SampleDepth == 1   ? (row[x >> 3] >> (7 - (x & 7))) & 1
                           : l.SampleDepth == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15
                                                : row[x];
    return l.Levels.Ramp ? index : l.Levels.Level[index];
}

// A grey sample of the bitmap's depth at the depth written (a low-depth level widened to 8 bits).
uint32_t WrittenSample(const TPngLayout& l, uint32_t sample)
{
    return l.Depth == l.SampleDepth ? sample : sample * 255 / ((1u << l.SampleDepth) - 1);
}

// Grey formats (and black-and-white with plain black and white) as grey levels through their palette,
// true colour as RGB, the rest as a palette; at most 8 bits a sample. A 4-bit grey image whose palette
// has levels off the 16-step ramp is written as a palette too, which keeps its levels.
TPngLayout LayoutOf(const TDibGraphic& g, bool progressive)
{
    const TImageFormat format = g.ImageFormat();
    TPngLayout l;
    l.Depth = l.SampleDepth = std::min(GetBitDepth(format), 8);
    const bool greyFormat = format == ifGray16 || format == ifGray256;
    if (greyFormat)
        l.Levels = GrayLevelsOf(*g.Palette(), l.Depth);
    l.Grey = (greyFormat && l.Levels.Exact) || (format == ifBlackWhite && IsBlackAndWhite(*g.Palette()));
    l.TrueColor = format == ifTrueColor;
    l.ColorType = l.TrueColor ? PNG_COLOR_TYPE_RGB : l.Grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
    l.Interlace = progressive ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    return l;
}

// Writes the PLTE chunk for a palette image (also a two-colour image whose colours are not plain
// black and white); returns the number of palette entries the depth allows.
int WritePalette(TPngWriter& writer, const TMaxLogPalette& pal, const TPngLayout& l)
{
    const int paletteCount = std::min<int>(pal.palNumEntries, 1 << l.Depth);
    std::vector<png_color> plte(size_t(std::max(paletteCount, 1)));
    if (l.ColorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < paletteCount; ++i)
            plte[i] = {pal.palPalEntry[i].peRed, pal.palPalEntry[i].peGreen, pal.palPalEntry[i].peBlue};
        png_colorp entries = plte.data();
        writer.Guard([&] { png_set_PLTE(writer.Png(), writer.Info(), entries, paletteCount); });
    }
    return paletteCount;
}

// pHYs in pixels per metre, and gAMA when the gamma is set.
void WriteResolutionAndGamma(TPngWriter& writer, const TDibGraphic& g, double imageGamma)
{
    const png_structp png = writer.Png();
    const png_infop info = writer.Info();
    const png_uint_32 xppm = png_uint_32(RoundHalfEven(g.XDotsPerInch() / CMetersPerInch));
    const png_uint_32 yppm = png_uint_32(RoundHalfEven(g.YDotsPerInch() / CMetersPerInch));
    writer.Guard([&] { png_set_pHYs(png, info, xppm, yppm, PNG_RESOLUTION_METER); });
    if (imageGamma > 0)
        writer.Guard([&] { png_set_gAMA(png, info, imageGamma); });
}

// bKGD: the colour itself for true colour, the nearest palette index for palette and grey images.
void WriteBackground(TPngWriter& writer, TDibGraphic& g, const TPngLayout& l, TRgb colour)
{
    png_color_16 background{};
    if (l.TrueColor) {
        background.red = colour.Red;
        background.green = colour.Green;
        background.blue = colour.Blue;
    } else if (l.Grey) {
        const int index = g.RgbToPaletteConverter()->GetIndex(colour);
        background.gray = l.Levels.Ramp ? png_uint_16(index) : l.Levels.Level[size_t(index) & 255];
    } else {
        background.index = png_byte(g.RgbToPaletteConverter()->GetIndex(colour));
    }
    writer.Guard([&] { png_set_bKGD(writer.Png(), writer.Info(), &background); });
}

// tRNS: the colour itself for true colour; for a palette image the entry at index becomes fully
// transparent and every other entry stays opaque.
void WriteTransparency(TPngWriter& writer, const TPngLayout& l, TRgb colour, int index, int paletteCount)
{
    std::vector<png_byte> alpha(size_t(std::max(paletteCount, 1)), 255);
    png_color_16 transparent{};
    int count = 0;
    if (l.Grey) {
        transparent.gray = colour.Red;
    } else if (l.TrueColor) {
        transparent.red = colour.Red;
        transparent.green = colour.Green;
        transparent.blue = colour.Blue;
    } else {
        if (index >= 0 && index < paletteCount)
            alpha[size_t(index)] = 0;
        count = paletteCount;
    }
    png_bytep alphas = l.TrueColor || l.Grey ? nullptr : alpha.data();
    writer.Guard([&] { png_set_tRNS(writer.Png(), writer.Info(), alphas, count, &transparent); });
}

// iCCP: the profile, when its header is whole and its colour space is the picture's (RGB for colour and
// palette pictures, GRAY for grey ones); otherwise a warning says why it was left out.
void WriteIccProfile(TPngWriter& writer, const TPngLayout& l, const QByteArray& profile, QStringList& warnings)
{
    constexpr int HeaderSize = 128;
    const auto bigEndian = [&](int at) {
        return (uint32_t(uchar(profile[at])) << 24) | (uint32_t(uchar(profile[at + 1])) << 16) |
               (uint32_t(uchar(profile[at + 2])) << 8) | uint32_t(uchar(profile[at + 3]));
    };
    if (profile.size() < HeaderSize + 4 || bigEndian(0) != uint32_t(profile.size())) {
        warnings << QStringLiteral("The colour profile is damaged and was not written");
        return;
    }
    const QByteArray space = profile.mid(16, 4);
    if (space != (l.Grey ? QByteArray("GRAY") : QByteArray("RGB "))) {
        warnings << QStringLiteral("The colour profile (colour space \"%1\") does not suit the picture and was not written")
                        .arg(QString::fromLatin1(space).trimmed());
        return;
    }
    writer.Guard([&] {
        png_set_iCCP(writer.Png(), writer.Info(), "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(profile.constData()), png_uint_32(profile.size()));
    });
}

// Writes the chunks before the image data; returns the number of passes over the rows.
int StartImageData(TPngWriter& writer, const TPngLayout& l, int zlibLevel)
{
    const png_structp png = writer.Png();
    const png_infop info = writer.Info();
    int passes = 1;
    writer.Guard([&] {
        png_set_compression_level(png, zlibLevel);
        png_write_info(png, info);
        if (l.TrueColor)
            png_set_bgr(png);
        if (l.Interlace == PNG_INTERLACE_ADAM7)
            passes = png_set_interlace_handling(png);
    });
    return passes;
}

// The bitmap's rows (a grey image's through its levels), once per pass, then the chunks after the image data.
// Rewrite, when given, makes the row that is written of each row as the bitmap (and the grey levels) give it.
using TRowRewrite = std::function<png_bytep(int y, png_bytep row)>;

// The key colour (or alpha) that marks the transparent pixels of a colour-key file again: the file's own
// colour, or the colour loading gave them, when no other pixel holds it as written, else the first colour no
// other pixel holds; alpha only when every colour is taken.
// A grey picture of fewer than 8 bits whose every level is taken is written in 8 bits (Widened), where a free
// level is always found.
struct TColourKey {
    bool Alpha = false, Widened = false;
    TRgb Key = CBlackRgb;  // a grey sample at the depth written in red for grey pictures
};

TColourKey ChooseColourKey(TDibGraphic& g, const TPngLayout& l, const QBitArray& mask, std::initializer_list<TRgb> candidates)
{
    const int width = g.Width(), height = g.Height();
    const uint32_t greyMax = (1u << l.SampleDepth) - 1;
    // A candidate's 8-bit grey level at the bitmap's depth.
    const auto greyOf = [&](uint8_t level) { return (uint32_t(level) * greyMax + 127) / 255; };
    const auto value = [&](TRgb c) { return l.Grey ? greyOf(c.Red) : (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue; };
    std::vector<uint64_t> used(l.Grey ? 4 : (1u << 24) / 64, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = g.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (mask.testBit(qsizetype(y) * width + x))
                continue;
            const uint32_t v = l.Grey ? GreySample(l, row, x)
                                      : (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
            used[v >> 6] |= uint64_t(1) << (v & 63);
        }
    }
    const auto taken = [&](uint32_t v) { return (used[v >> 6] >> (v & 63)) & 1; };
    const auto grey = [](uint32_t v) { return MakeRgb(uint8_t(v), uint8_t(v), uint8_t(v)); };
    for (const TRgb c : candidates)
        if (!taken(value(c)))
            return {false, false, l.Grey ? grey(value(c)) : c};
    const uint32_t values = l.Grey ? greyMax + 1 : uint32_t(used.size() * 64);
    for (uint32_t v = 0; v < values; ++v)
        if (!taken(v))
            return {false, false, l.Grey ? grey(v) : MakeRgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v))};
    if (l.Grey && l.SampleDepth < 8) {
        // Every level of the few is taken: in 8 bits they are spread out, and the candidates' own levels
        // or the first level between them is free.
        std::vector<bool> wide(256, false);
        for (uint32_t v = 0; v <= greyMax; ++v)
            wide[v * 255 / greyMax] = true;
        for (const TRgb c : candidates)
            if (!wide[c.Red])
                return {false, true, grey(c.Red)};
        for (uint32_t v = 0; v < 256; ++v)
            if (!wide[v])
                return {false, true, grey(v)};
    }
    return {true, false, CBlackRgb};
}

// The rows of a colour-key file's picture with its transparent pixels in the key colour, or with alpha.
// Grey rows are taken from the bitmap's rows as they are (through their levels here) and packed at the depth
// written.
TRowRewrite ColourKeyRows(const TPngLayout& l, int width, const QBitArray& mask, const TColourKey& key,
                          std::vector<png_byte>& buffer)
{
    const int channels = (l.Grey ? 1 : 3) + (key.Alpha ? 1 : 0);
    if (l.Grey && !key.Alpha) {
        buffer.assign((size_t(width) * size_t(l.Depth) + 7) / 8, 0);
        return [&l, width, &mask, key, &buffer](int y, png_bytep row) {
            std::fill(buffer.begin(), buffer.end(), png_byte(0));
            for (int x = 0; x < width; ++x) {
                const bool clear = mask.testBit(qsizetype(y) * width + x);
                const uint32_t v = clear ? key.Key.Red : WrittenSample(l, GreySample(l, row, x));
                const size_t bit = size_t(x) * size_t(l.Depth);
                buffer[bit >> 3] |= png_byte(v << (8 - l.Depth - (bit & 7)));
            }
            return buffer.data();
        };
    }
    buffer.assign(size_t(width) * size_t(channels), 0);
    return [&l, width, &mask, key, &buffer, channels](int y, png_bytep row) {
        png_bytep out = buffer.data();
        const int colours = l.Grey ? 1 : 3;
        for (int x = 0; x < width; ++x, out += channels) {
            const bool clear = mask.testBit(qsizetype(y) * width + x);
            if (clear && !key.Alpha) {
                if (l.Grey) {
                    out[0] = key.Key.Red;
                } else {
                    out[0] = key.Key.Blue;
                    out[1] = key.Key.Green;
                    out[2] = key.Key.Red;
                }
            } else if (l.Grey) {
                out[0] = png_byte(GreySample(l, row, x));
            } else {
                std::copy(row + x * colours, row + (x + 1) * colours, out);
            }
            if (key.Alpha)
                out[channels - 1] = clear ? 0 : 255;
        }
        return buffer.data();
    };
}

void WriteRows(TPngWriter& writer, TDibGraphic& g, const TPngLayout& l, int passes, TProgressReporter& progress,
               const TRowRewrite& rewrite = {})
{
    const int rows = g.Height();
    const int64_t span = int64_t(passes) * (rows - 1);
    // A rewrite takes the bitmap's own rows.
    const bool mapped = l.Grey && !l.Levels.Ramp && !rewrite;
    std::vector<png_byte> levels(mapped ? size_t(g.ScanLineSize()) : 0);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < rows; ++y) {
            png_bytep row = g.ScanLine(y);
            if (mapped) {
                std::copy(row, row + levels.size(), levels.begin());
                l.Levels.MapRow(levels.data(), levels.size(), l.Depth);
                row = levels.data();
            }
            if (rewrite)
                row = rewrite(y, row);
            writer.Guard([&] { png_write_row(writer.Png(), row); });
            progress.Report(y + int64_t(rows - 1) * pass, 0, span);
        }
    writer.Guard([&] { png_write_end(writer.Png(), writer.Info()); });
}

}  // namespace

void TPngGraphic::SaveToStream(QIODevice& Stream)
{
    if (IsEmpty())
        throw EPNGError(QStringLiteral("No image to write"));
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    FWarnings.clear();
    TPngWriter writer(Stream);
    QStringList profileWarnings;
    const auto keepWarnings = qScopeGuard([&] {
        FWarnings = IgnorePNGWarnings ? QStringList() : writer.Warnings() + profileWarnings;
    });

    TPngLayout l = LayoutOf(*this, FSaveProgressive);
    // A colour-key file's transparent pixels, while they are as loading left them, are marked again.
    const bool keyed = FSaveTransparent && (l.TrueColor || l.Grey) && KeyMaskHolds();
    TColourKey key;
    if (keyed) {
        key = ChooseColourKey(*this, l, FKeyMask.Bits, {FTransparentColor, FKeyMask.Fill});
        if (key.Widened)
            l.Depth = 8;
        if (key.Alpha)
            l.ColorType = l.Grey ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB_ALPHA;
    }
    if (FSaveTransparent && l.Grey && !keyed)
        throw EPNGError(QStringLiteral("Gray scale transparent PNG images are not supported.\r"
                                       "Use the ifColor16 or ifColor256 image format instead."));
    const png_uint_32 width = png_uint_32(Width()), height = png_uint_32(Height());
    writer.Guard([&] {
        png_set_IHDR(writer.Png(), writer.Info(), width, height, l.Depth, l.ColorType, l.Interlace,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    });
    const int paletteCount = WritePalette(writer, *Palette(), l);
    // The profile before gAMA, which libpng would otherwise check it against.
    if (!FIccProfile.isEmpty())
        WriteIccProfile(writer, l, FIccProfile, profileWarnings);
    WriteResolutionAndGamma(writer, *this, FImageGamma);
    if (FSaveWithBackground)
        WriteBackground(writer, *this, l, FBackgroundColor);
    if (FSaveTransparent && !key.Alpha)
        WriteTransparency(writer, l, keyed ? key.Key : FTransparentColor,
                          l.TrueColor || l.Grey ? -1 : TransparentIndex(), paletteCount);
    const int level = CZlibLevels[FCompressionLevel <= pcHigh ? FCompressionLevel : pcMedium];
    std::vector<png_byte> keyRow;
    const TRowRewrite rewrite = keyed ? ColourKeyRows(l, Width(), FKeyMask.Bits, key, keyRow) : TRowRewrite();
    WriteRows(writer, *this, l, StartImageData(writer, l, level), progress, rewrite);
    progress.Done();
}

bool TPngGraphic::KeyMaskHolds()
{
    const int width = Width(), height = Height();
    if (FKeyMask.Bits.isEmpty() || width != FKeyMask.Width || height != FKeyMask.Height || ImageFormat() != FKeyMask.Format ||
        FKeyMask.Bits.size() != qsizetype(width) * height)
        return false;
    const bool grey = FKeyMask.Format != ifTrueColor;
    const bool packed = FKeyMask.Format == ifBlackWhite || FKeyMask.Format == ifGray16;
    const TRgb f = FKeyMask.Fill;
    const int fillIndex = GreyIndexOf(FKeyMask.Format, f.Red);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = ScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (!FKeyMask.Bits.testBit(qsizetype(y) * width + x))
                continue;
            if (packed ? GetPaletteIndex(x, y) != fillIndex
                       : grey ? row[x] != f.Red : row[3 * x] != f.Blue || row[3 * x + 1] != f.Green || row[3 * x + 2] != f.Red)
                return false;
        }
    }
    return true;
}

int TPngGraphic::TransparentIndex()
{
    if (FTransparentIndex >= 0 && FTransparentIndex < Palette()->palNumEntries) {
        const TPaletteEntry& e = Palette()->palPalEntry[FTransparentIndex];
        if (MakeRgb(e.peRed, e.peGreen, e.peBlue) == FTransparentIndexColor)
            return FTransparentIndex;
    }
    return RgbToPaletteConverter()->GetIndex(FTransparentColor);
}

}  // namespace brs
