// TPngGraphic: PNG reading and writing over libpng.
#include "EnPngGr.h"

#include <QScopeGuard>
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

// Indexed by FCompressionLevel in SaveToStream, so the order and number of entries must match the
// enumeration up to pcHigh. They are zlib levels: 1 is the fastest, 9 the smallest output.
constexpr int CZlibLevels[] = {1, 5, 9};

// What the IHDR chunk says, and the bitmap format it becomes.
struct TPngHeader {
    png_uint_32 Width = 0, Height = 0;
    int Depth = 0, ColorType = 0, Interlace = 0;
    TImageFormat Format = ifTrueColor;
};

// Alpha colour types map to formats without alpha because SingleLoadFromStream composites the
// alpha away, and 16-bit samples share the 8-bit formats because their low bytes are dropped.
// Two-bit images have no format of their own and take the 4-bit one. Any other pairing of depth
// and colour type throws, so the loader stops before it allocates an image.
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
    // The level is first limited to the largest the depth can hold, so an out-of-range value
    // cannot wrap in the byte. At depth 2 the level 2 gives 2 * 255 / 3 = 170, and 3 or more gives
    // 255.
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        return uint8_t(std::min<int>(v, (1 << depth) - 1) * 255 / ((1 << depth) - 1));
    return uint8_t(v);
}

uint16_t DpiOfPixelsPerMetre(png_uint_32 ppm)
{
    // At 0.0254 m to the inch, 3780 pixels per metre give 96.01 and so 96 dpi. Large values stop
    // at 65535 because converting a double beyond the range of uint16_t is undefined.
    const double dpi = ppm * CMetersPerInch;
    return dpi >= 65535 ? 65535 : uint16_t(RoundHalfEven(dpi));
}

bool IsBlackAndWhite(const TMaxLogPalette& p)
{
    const TPaletteEntry& a = p.palPalEntry[0];
    const TPaletteEntry& b = p.palPalEntry[1];
    // The order counts: a 1-bit PNG grey sample of 0 is black, so only a palette with black first
    // may be written as grey. With white first the result is false and SaveToStream writes a
    // palette image, which keeps the colours right.
    return p.palNumEntries == 2 && a.peRed == 0 && a.peGreen == 0 && a.peBlue == 0 && b.peRed == 255 &&
           b.peGreen == 255 && b.peBlue == 255;
}

}  // namespace

TPngGraphic::TPngGraphic() = default;

void TPngGraphic::Assign(TPersistent* Source)
{
    // A source of another class fails the cast and leaves the PNG settings of this object as they
    // were; the image itself is left to the base class in either case.
    if (auto* png = dynamic_cast<TPngGraphic*>(Source)) {
        FImageGamma = png->FImageGamma;
        FBackgroundColor = png->FBackgroundColor;
        FTransparentColor = png->FTransparentColor;
        FOverwriteFileBackground = png->FOverwriteFileBackground;
        FCompressionLevel = png->FCompressionLevel;
        FSaveProgressive = png->FSaveProgressive;
        FSaveWithBackground = png->FSaveWithBackground;
        FSaveTransparent = png->FSaveTransparent;
    }
    TDibGraphic::Assign(Source);
}

bool TPngGraphic::IsValidStream(QIODevice& Stream) { return HasPngSignature(Stream); }


// ---- loading ---------------------------------------------------------------------------------------

void TPngGraphic::SingleLoadFromStream(QIODevice& Stream, int)
{
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    FWarnings.clear();
    TPngReader reader(Stream);
    const png_structp png = reader.Png();
    const png_infop info = reader.Info();
    // Runs on every exit from here on, exceptions included, so the warnings of a failed load are
    // kept too. It is declared after the reader and therefore runs before the reader is destroyed.
    const auto keepWarnings = qScopeGuard([&] { FWarnings = reader.Warnings(); });

    TPngHeader h;
    reader.Guard([&] {
        png_read_info(png, info);
        png_get_IHDR(png, info, &h.Width, &h.Height, &h.Depth, &h.ColorType, &h.Interlace, nullptr, nullptr);
    });
    h.Format = FormatOf(h.Depth, h.ColorType);
    // The dimensions come straight from the file, so they are checked before NewImage or the row
    // buffer below allocates memory from them.
    if (!WithinImageReadLimits(h.Width, h.Height))
        throw EPNGError(QStringLiteral("Image too large: %1 x %2 pixels").arg(h.Width).arg(h.Height));

    // Transparency found in the file, before compositing changes the palette.
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    TRgb fileTransparent = CBlackRgb;
    if (hasTrns) {
        png_bytep alpha = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        png_colorp plte = nullptr;
        int plteCount = 0;
        png_get_tRNS(png, info, &alpha, &count, &colour);
        if (h.ColorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &plte, &plteCount)) {
            // The first fully transparent entry wins: alphas 255, 128, 0, 0 pick entry 2. Partly
            // transparent entries are passed over, and with no zero alpha the colour stays black.
            // A tRNS chunk may be shorter than the palette, hence the smaller of the two counts.
            for (int i = 0; i < std::min(count, plteCount); ++i)
                if (alpha[i] == 0) {
                    fileTransparent = MakeRgb(plte[i].red, plte[i].green, plte[i].blue);
                    break;
                }
        } else if (colour) {
            fileTransparent = MakeRgb(BackgroundChannel(colour->red, h.Depth, h.ColorType),
                                      BackgroundChannel(colour->green, h.Depth, h.ColorType),
                                      BackgroundChannel(colour->blue, h.Depth, h.ColorType));
        }
    }

    // Depth and order of the samples.
    reader.Guard([&] {
        // The bitmap formats hold at most 8 bits per channel, so 16-bit samples are cut to their
        // high byte.
        if (h.Depth == 16) {
            png_set_strip_16(png);
            png_set_swap(png);
        }
        // True colour scan lines hold blue first, while PNG stores red first.
        if (h.Format == ifTrueColor)
            png_set_bgr(png);
    });

    // Gamma: an sRGB file is taken as it is; otherwise (above 2 bits) the file gamma is converted to
    // the screen gamma.
    int intent = 0;
    if (png_get_sRGB(png, info, &intent)) {
        FSrgbIntent = intent;
    } else {
        // -1 marks a file without an sRGB chunk.
        FSrgbIntent = -1;
        if (h.Depth > 2) {
            double fileGamma = 0;
            // A missing or zero gAMA counts as 0.5. The value replaces the ImageGamma property, so
            // a later SaveToStream writes it out again.
            FImageGamma = png_get_gAMA(png, info, &fileGamma) && fileGamma != 0 ? fileGamma : 0.5;
            const double screen = ScreenGamma, image = FImageGamma;
            reader.Guard([&] { png_set_gamma(png, screen, image); });
        }
    }

    // Background: alpha and transparency are composited onto the file's bKGD colour, or onto
    // BackgroundColor (the one before the load with OverwriteFileBackground).
    png_color_16 own{};
    // Filled in before a bKGD chunk replaces FBackgroundColor below; moved after that, it would
    // hold the file's colour instead. Both the RGB and the grey members are set because libpng
    // uses one or the other by colour type.
    own.red = FBackgroundColor.Red;
    own.green = FBackgroundColor.Green;
    own.blue = FBackgroundColor.Blue;
    // The weights add up to 256, so the shift by 8 brings the sum back to 0..255: white gives 255,
    // pure red 255 * 77 >> 8 = 76.
    own.gray = png_uint_16((FBackgroundColor.Red * 77 + FBackgroundColor.Green * 151 + FBackgroundColor.Blue * 28) >> 8);
    png_color_16p fileBackground = nullptr;
    if (png_get_bKGD(png, info, &fileBackground)) {
        // For grey files libpng repeats the grey level in red, green and blue, so the same three
        // members serve here as well.
        FBackgroundColor = MakeRgb(BackgroundChannel(fileBackground->red, h.Depth, h.ColorType),
                                   BackgroundChannel(fileBackground->green, h.Depth, h.ColorType),
                                   BackgroundChannel(fileBackground->blue, h.Depth, h.ColorType));
        FSaveWithBackground = true;
        // The two calls differ in how the colour is described: the property's colour is in 8-bit
        // screen values and needs no expanding, while the bKGD colour is in the file's own gamma
        // and sample depth, hence the expand argument of 1.
        if (FOverwriteFileBackground)
            reader.Guard([&] { png_set_background(png, &own, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); });
        else
            reader.Guard([&] { png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0); });
    } else {
        reader.Guard([&] { png_set_background(png, &own, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); });
    }
    // Transparency is saved again only from a tRNS chunk, and only by formats that can carry it.
    if (hasTrns && (h.Format == ifTrueColor || h.Format == ifColor16 || h.Format == ifColor256)) {
        FSaveTransparent = true;
        FTransparentColor = fileTransparent;
    }

    png_uint_32 xppm = 0, yppm = 0;
    int unit = 0;
    uint16_t xDpi = 0, yDpi = 0;
    // A pHYs chunk without a unit gives only the pixel aspect ratio, so both resolutions then stay
    // 0.
    if (png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER) {
        xDpi = DpiOfPixelsPerMetre(xppm);
        yDpi = DpiOfPixelsPerMetre(yppm);
    }

    // An Adam7 image takes seven passes over the rows, any other a single one. The request has to
    // come before png_read_update_info.
    int passes = 1;
    if (h.Interlace == PNG_INTERLACE_ADAM7)
        reader.Guard([&] { passes = png_set_interlace_handling(png); });
    else if (h.Interlace != PNG_INTERLACE_NONE)
        throw EPNGError(QStringLiteral("Interlace type not valid"));

    // Puts the transformations requested above into effect, so they must all be set before it. The
    // row size read next is that of the converted rows, not of the rows in the file.
    reader.Guard([&] { png_read_update_info(png, info); });
    const size_t rowBytes = png_get_rowbytes(png, info);
    TMaxLogPalette palette;
    const bool paletteType = h.ColorType == PNG_COLOR_TYPE_PALETTE;
    // The palette is fetched only now so that the changes compositing makes to its entries reach
    // the bitmap. Grey images have no PLTE and pass no palette to NewImage.
    if (paletteType) {
        png_colorp entries = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &entries, &count))
            throw EPNGError(QStringLiteral("png_get_PLTE failed"));
        palette.palVersion = 0x300;
        palette.palNumEntries = uint16_t(std::clamp(count, 0, 256));
        for (int i = 0; i < palette.palNumEntries; ++i)
            palette.palPalEntry[i] = {entries[i].red, entries[i].green, entries[i].blue, 0};
    }

    NewImage(int(h.Width), int(h.Height), h.Format, paletteType ? &palette : nullptr, xDpi, yDpi);
    const int width = Width(), height = Height();
    // The progress value of the last row in the last pass: with 100 rows and 7 passes, 99 + 99 * 6
    // = 693 = 7 * 99.
    const int64_t span = int64_t(passes) * (height - 1);

    if (h.Depth == 2) {
        // Two-bit samples go through row buffers and are widened to the 4-bit format's indices.
        std::vector<png_byte> rows(rowBytes * size_t(height));
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < height; ++y) {
                png_bytep row = rows.data() + rowBytes * size_t(y);
                reader.Guard([&] { png_read_row(png, row, nullptr); });
            }
        // Grey levels 0 to 3 become 0, 5, 10 and 15 to span all sixteen greys; palette indices
        // must stay unchanged. The leftmost pixel sits in the top two bits, so byte 0xE4 yields 3,
        // 2, 1, 0, and as grey 15, 10, 5, 0.
        const int factor = h.ColorType == PNG_COLOR_TYPE_GRAY ? 5 : 1;
        for (int y = 0; y < height; ++y) {
            const png_byte* row = rows.data() + rowBytes * size_t(y);
            for (int x = 0; x < width; ++x)
                SetPaletteIndex(x, y, factor * ((row[x >> 2] >> (6 - 2 * (x & 3))) & 3));
            progress.Row(y, height);
        }
    } else {
        // png_read_row writes rowBytes straight into the scan line, so a longer row would run past
        // its end.
        if (rowBytes > size_t(ScanLineSize()))
            throw EPNGError(QStringLiteral("Unexpected row size %1").arg(rowBytes));
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < height; ++y) {
                png_bytep row = ScanLine(y);
                reader.Guard([&] { png_read_row(png, row, nullptr); });
                progress.Report(y + int64_t(height - 1) * pass, 0, span);
            }
    }
    progress.Done();
}

// ---- saving ----------------------------------------------------------------------------------------

void TPngGraphic::SaveToStream(QIODevice& Stream)
{
    if (IsEmpty())
        throw EPNGError(QStringLiteral("No image to write"));
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    FWarnings.clear();
    TPngWriter writer(Stream);
    const png_structp png = writer.Png();
    const png_infop info = writer.Info();
    const auto keepWarnings = qScopeGuard([&] { FWarnings = writer.Warnings(); });

    const TImageFormat format = ImageFormat();
    const bool grey = format == ifGray16 || format == ifGray256 ||
                      (format == ifBlackWhite && IsBlackAndWhite(*Palette()));
    const bool truecolor = format == ifTrueColor;
    // PNG counts bits per sample, not per pixel, so true colour is capped at 8 for each channel.
    const int depth = std::min(GetBitDepth(format), 8);
    const int colorType = truecolor ? PNG_COLOR_TYPE_RGB : grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
    const int interlace = FSaveProgressive ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    if (FSaveTransparent && grey)
        throw EPNGError(QStringLiteral("Gray scale transparent PNG images are not supported.\r"
                                       "Use the ifColor16 or ifColor256 image format instead."));

    const png_uint_32 width = png_uint_32(Width()), height = png_uint_32(Height());
    writer.Guard([&] {
        png_set_IHDR(png, info, width, height, depth, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
    });

    // The palette (also for a two-colour image whose colours are not plain black and white).
    const TMaxLogPalette& pal = *Palette();
    // A PLTE chunk may not hold more colours than the depth can index, such as 16 at depth 4. The
    // vectors sized from this count keep at least one element even when the palette is empty.
    const int paletteCount = std::min<int>(pal.palNumEntries, 1 << depth);
    std::vector<png_color> plte(size_t(std::max(paletteCount, 1)));
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < paletteCount; ++i)
            plte[i] = {pal.palPalEntry[i].peRed, pal.palPalEntry[i].peGreen, pal.palPalEntry[i].peBlue};
        png_colorp entries = plte.data();
        writer.Guard([&] { png_set_PLTE(png, info, entries, paletteCount); });
    }

    // The reverse of DpiOfPixelsPerMetre: 96 dpi becomes 3779.5, rounded to 3780, which loads as
    // 96 again.
    const png_uint_32 xppm = png_uint_32(RoundHalfEven(XDotsPerInch() / CMetersPerInch));
    const png_uint_32 yppm = png_uint_32(RoundHalfEven(YDotsPerInch() / CMetersPerInch));
    writer.Guard([&] { png_set_pHYs(png, info, xppm, yppm, PNG_RESOLUTION_METER); });
    if (FImageGamma > 0) {
        const double gamma = FImageGamma;
        writer.Guard([&] { png_set_gAMA(png, info, gamma); });
    }

    // Colours of bKGD and tRNS: the nearest palette index for palette and grey images.
    const auto nearestIndex = [&](TRgb c) { return RgbToPaletteConverter()->GetIndex(c); };
    if (FSaveWithBackground) {
        png_color_16 background{};
        if (truecolor) {
            background.red = FBackgroundColor.Red;
            background.green = FBackgroundColor.Green;
            background.blue = FBackgroundColor.Blue;
        } else if (grey) {
            background.gray = nearestIndex(FBackgroundColor);
        } else {
            background.index = png_byte(nearestIndex(FBackgroundColor));
        }
        writer.Guard([&] { png_set_bKGD(png, info, &background); });
    }
    std::vector<png_byte> alpha(size_t(std::max(paletteCount, 1)), 255);
    if (FSaveTransparent) {
        png_color_16 transparent{};
        int count = 0;
        if (truecolor) {
            transparent.red = FTransparentColor.Red;
            transparent.green = FTransparentColor.Green;
            transparent.blue = FTransparentColor.Blue;
        } else {
            const int index = nearestIndex(FTransparentColor);
            // Only the entry nearest to the transparent colour turns fully transparent; the others
            // keep 255. An index beyond the written palette leaves the whole image opaque.
            if (index < paletteCount)
                alpha[size_t(index)] = 0;
            count = paletteCount;
        }
        png_bytep alphas = alpha.data();
        writer.Guard([&] { png_set_tRNS(png, info, truecolor ? nullptr : alphas, count, &transparent); });
    }

    // A level above pcHigh falls back to pcMedium so that the table is not read past its end.
    const int level = CZlibLevels[FCompressionLevel <= pcHigh ? FCompressionLevel : pcMedium];
    int passes = 1;
    writer.Guard([&] {
        png_set_compression_level(png, level);
        // Writes the chunks set so far, so the palette, gamma, background and transparency must be
        // set before it. The byte order and interlace handling concern the rows and must be set
        // before the first one is written.
        png_write_info(png, info);
        if (truecolor)
            png_set_bgr(png);
        if (interlace == PNG_INTERLACE_ADAM7)
            passes = png_set_interlace_handling(png);
    });
    const int rows = Height();
    const int64_t span = int64_t(passes) * (rows - 1);
    // Every pass hands over all rows again and libpng picks out the pixels belonging to it. It
    // converts a copy of each row, so the bitmap keeps its blue-first order.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < rows; ++y) {
            png_bytep row = ScanLine(y);
            writer.Guard([&] { png_write_row(png, row); });
            progress.Report(y + int64_t(rows - 1) * pass, 0, span);
        }
    writer.Guard([&] { png_write_end(png, info); });
    progress.Done();
}

}  // namespace brs
