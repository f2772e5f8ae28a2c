// TTiffGraphic writing: one page, as a new file or appended to an existing one.
#include "EnTifGr.h"

#include "EnCLib_tiff.h"

#include <QDateTime>
#include <cstring>
#include <vector>

namespace brs {

namespace {

constexpr const char* CDefaultSoftware = "Zovazevi Ridir Ivadadu";

// The Compression tag value of each TTiffCompression.
constexpr uint16_t CCompressionTags[] = {COMPRESSION_NONE,      COMPRESSION_PACKBITS, COMPRESSION_CCITTFAX3,
                                         COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4, COMPRESSION_DEFLATE,
                                         COMPRESSION_JPEG,      COMPRESSION_LZW};

bool IsCcitt(TTiffCompression c) { return c == tcGroup3_1d || c == tcGroup3_2d || c == tcGroup4; }

struct TFormatLayout {
    uint16_t BitsPerSample, SamplesPerPixel, Photometric;
    TGrayLevels Levels{};  // of a grey format: the level written for each palette index
};

// Grey formats are written as grey levels through their palette; a 4-bit grey image whose palette has
// levels off the 16-step ramp as a palette image, which keeps its levels.
TFormatLayout LayoutOf(const TDibGraphic& g, TTiffCompression compression)
{
    const TImageFormat format = g.ImageFormat();
    switch (format) {
    case ifBlackWhite:
        return {1, 1, uint16_t(IsCcitt(compression) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)};
    case ifGray16:
    case ifGray256: {
        const uint16_t bits = format == ifGray16 ? 4 : 8;
        const TGrayLevels levels = GrayLevelsOf(*g.Palette(), bits);
        return {bits, 1, uint16_t(levels.Exact ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE), levels};
    }
    case ifColor16: return {4, 1, PHOTOMETRIC_PALETTE};
    case ifColor256: return {8, 1, PHOTOMETRIC_PALETTE};
    case ifTrueColor: break;
    }
    return {8, 3, PHOTOMETRIC_RGB};
}

// The colour map: 2 ^ bits entries per channel, the palette's entries scaled to 16 bits (x 257, so
// 255 becomes 65535), the rest 0.
void WriteColorMap(TTiffStream& tiff, const TMaxLogPalette& palette, int bits)
{
    const int count = 1 << bits;
    std::vector<uint16_t> red(count), green(count), blue(count);
    for (int i = 0; i < std::min<int>(count, palette.palNumEntries); ++i) {
        red[i] = uint16_t(palette.palPalEntry[i].peRed * 257);
        green[i] = uint16_t(palette.palPalEntry[i].peGreen * 257);
        blue[i] = uint16_t(palette.palPalEntry[i].peBlue * 257);
    }
    TIFFSetColormap(tiff, red.data(), green.data(), blue.data());
}

// Whether a black-and-white image's index 0 is the brighter of its two colours.
bool WhiteIsIndexZero(const TMaxLogPalette& palette)
{
    const auto level = [&](int i) {
        const TPaletteEntry& e = palette.palPalEntry[i];
        return e.peRed + e.peGreen + e.peBlue;
    };
    return palette.palNumEntries >= 2 && level(0) > level(1);
}

// Compression, its options, strip height and JPEG quality; every page is written with its samples together.
void WriteCodingTags(TTiffStream& tiff, TTiffCompression compression, int32_t rowsPerStrip, uint8_t jpegQuality)
{
    if (compression == tcGroup3_1d || compression == tcGroup3_2d) {
        TIFFSetIntField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetIntField(tiff, TIFFTAG_GROUP3OPTIONS,
                        compression == tcGroup3_2d ? GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS : GROUP3OPT_FILLBITS);
    }
    TIFFSetIntField(tiff, TIFFTAG_ROWSPERSTRIP, compression == tcJPEG ? TTiffGraphic::CJpegRowsPerStrip : rowsPerStrip);
    TIFFSetIntField(tiff, TIFFTAG_COMPRESSION, CCompressionTags[compression]);
    if (compression == tcJPEG)
        TIFFSetPseudoTag(tiff, TIFFTAG_JPEGQUALITY, jpegQuality);
    TIFFSetIntField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// Resolution in dots per inch, size, sample layout, colour map, page type, orientation and fill order.
void WriteImageTags(TTiffStream& tiff, const TDibGraphic& g, const TFormatLayout& layout, bool fillOrderLSB2MSB)
{
    TIFFSetIntField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetFloatField(tiff, TIFFTAG_XRESOLUTION, float(g.XDotsPerInch()));
    TIFFSetFloatField(tiff, TIFFTAG_YRESOLUTION, float(g.YDotsPerInch()));
    TIFFSetIntField(tiff, TIFFTAG_IMAGEWIDTH, g.Width());
    TIFFSetIntField(tiff, TIFFTAG_IMAGELENGTH, g.Height());
    TIFFSetIntField(tiff, TIFFTAG_BITSPERSAMPLE, layout.BitsPerSample);
    TIFFSetIntField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.SamplesPerPixel);
    TIFFSetIntField(tiff, TIFFTAG_PHOTOMETRIC, layout.Photometric);
    if (layout.Photometric == PHOTOMETRIC_PALETTE)
        WriteColorMap(tiff, *g.Palette(), layout.BitsPerSample);
    TIFFSetIntField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetIntField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetIntField(tiff, TIFFTAG_FILLORDER, fillOrderLSB2MSB ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
}

// The rows, scan line by scan line: true colour as red, green, blue; black-and-white with the file's
// black as 1 under min-is-white and as 0 under min-is-black, whichever palette entry of the image is the
// black one; grey as the levels of the palette entries.
void WriteRows(TTiffStream& tiff, TDibGraphic& g, const TFormatLayout& layout, TProgressReporter& progress)
{
    const TImageFormat format = g.ImageFormat();
    const bool invertBits = format == ifBlackWhite &&
                            ((layout.Photometric == PHOTOMETRIC_MINISWHITE) != WhiteIsIndexZero(*g.Palette()));
    const bool mapLevels = layout.Photometric == PHOTOMETRIC_MINISBLACK && format != ifBlackWhite && !layout.Levels.Ramp;
    const int rowBytes = format == ifTrueColor ? g.Width() * 3 : g.ScanLineSize();
    std::vector<uint8_t> row(static_cast<size_t>(g.ScanLineSize()));
    for (int y = 0; y < g.Height(); ++y) {
        std::memcpy(row.data(), g.ScanLine(y), row.size());
        if (mapLevels)
            layout.Levels.MapRow(row.data(), row.size(), layout.BitsPerSample);
        if (invertBits)
            for (int i = 0; i < rowBytes; ++i)
                row[i] = uint8_t(~row[i]);
        if (format == ifTrueColor)
            SwapRedBlue(row.data(), size_t(rowBytes));
        tiff.ClearMessages();
        if (TIFFWriteScanline(tiff.Handle(), row.data(), uint32_t(y), 0) < 0)
            tiff.Raise(QStringLiteral("TIFFWriteScanLine"));
        progress.Row(y, g.Height());
    }
}

}  // namespace

void TTiffGraphic::SaveToStream(QIODevice& Stream)
{
    WritePage(Stream, tomWrite);
}

void TTiffGraphic::AppendToStream(QIODevice& Stream)
{
    if (Stream.size() == 0) {
        SaveToStream(Stream);
        return;
    }
    // libtiff walks the existing chain of directories to link the new one after the last, and would
    // walk a circular chain for ever: the chain is checked first.
    if (!Stream.seek(0))
        RaiseTiffError(QStringLiteral("TIFFOpen: the stream cannot be positioned"));
    if (!TiffDirectoryChainIsSound(Stream))
        RaiseTiffError(QStringLiteral("TIFFOpen: the file's chain of pages is damaged"));
    WritePage(Stream, tomAppend);
}

void TTiffGraphic::WritePage(QIODevice& Stream, TTiffOpenMode Mode)
{
    if (IsEmpty())
        RaiseTiffError(QStringLiteral("No image to write"));
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    FWarnings.clear();
    TTiffStream tiff(Stream, Mode);

    WriteCodingTags(tiff, FCompression, FRowsPerStrip, FJpegQuality);
    WriteTextTags(tiff);
    const TFormatLayout layout = LayoutOf(*this, FCompression);
    WriteImageTags(tiff, *this, layout, FFillOrderLSB2MSB);
    WriteRows(tiff, *this, layout, progress);
    FWarnings = tiff.Warnings();
    tiff.Close();
    progress.Done();
}

// The private tags enabled for saving (also when empty, but for the annotation tag: an empty annotation is no
// annotation, and readers warn of the empty tag), the standard text tags that are set, and a software name and
// the current time where those two are not.
void TTiffGraphic::WriteTextTags(TTiffStream& tiff) const
{
    for (int i = 0; i < CPrivateTiffTagCount; ++i)
        if (FCustomTags[i]->SaveEnabled && (i != 0 || !FCustomTags[i]->Text.isEmpty()))
            TIFFSetStringField(tiff, CFirstPrivateTiffTag + uint32_t(i), FCustomTags[i]->Text);
    for (int t = 0; t < ttTextTagCount; ++t)
        if (!FTextTags[t].isEmpty())
            TIFFSetStringField(tiff, TiffTextTagNumber(TTiffTextTag(t)), FTextTags[t]);
    if (FTextTags[ttSoftware].isEmpty())
        TIFFSetStringField(tiff, TIFFTAG_SOFTWARE, QString::fromLatin1(CDefaultSoftware));
    if (FTextTags[ttDateTime].isEmpty())
        TIFFSetStringField(tiff, TIFFTAG_DATETIME,
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
}

}  // namespace brs
