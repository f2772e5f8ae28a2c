// EnGbm: GbmLoad and GbmSave over the GBM dispatch, the read limits and the stream copy.
#include "EnGbm.h"

#include "imaging/transforms/EnTransf.h"

#include <algorithm>
#include <atomic>

namespace brs {

namespace {

// The dispatch's start and end, once per process.
struct TGbmInit {
    TGbmInit() { gbm_init(); }
    ~TGbmInit() { gbm_deinit(); }
} GGbmInit;

[[noreturn]] void Fail(const char* Text) { throw EGbmError(QString::fromLatin1(Text)); }

int ChooseHandler(const QString& DummyName)
{
    int type = 0;
    if (gbm_guess_filetype(DummyName, type) != GBM_ERR_OK)
        Fail("gbm_guess_filetype failed.");
    return type;
}

TImageFormat FormatOfBits(int Bpp)
{
    switch (Bpp) {
    case 1: return ifBlackWhite;
    case 4: return ifColor16;
    case 8: return ifColor256;
    case 24: return ifTrueColor;
    default: Fail("Internal error: Invalid image format");
    }
}

// The handler's progress passed on to the graphic's reporter.
void PassProgress(int Percent, void* User) { static_cast<TProgressReporter*>(User)->Report(Percent, 0, 100); }

template <class Graphic, class Rows>
Rows BottomUpRows(Graphic& g)
{
    return {g.ScanLine(g.Height() - 1), -ptrdiff_t(g.ScanLineSize())};
}

// The most bytes one byte of a handler's packed data unpacks to: a PCX run of 63 bytes takes two, a TGA
// packet of 128 pixels a count byte and one pixel, and a BMP delta escape of four bytes moves at most 255
// rows on.
constexpr int64_t CPcxRunRatio = 32;
constexpr int64_t CTgaPacketRatio = 64;
constexpr int64_t CBmpDeltaRows = 255;

// Checks the image data the header claims against the bytes of the stream before the bitmap is made:
// raw BMP and TGA rows in full, run-length data by its best ratio.
void CheckClaimedData(QIODevice& Stream, int Type, const GBM& Gbm)
{
    const int64_t size = Stream.size();
    const int64_t pixels = int64_t(Gbm.w) * Gbm.h;
    switch (Type) {
    case 0:  // BMP: raw rows are checked by the handler; run-length rows need four bytes a 255 rows
        if (Gbm.bmp.Compression != 0)
            CheckImageData(Gbm.w, Gbm.h, Gbm.h, size - Gbm.bmp.DataOffset, CBmpDeltaRows / 4);
        break;
    case 1: {  // PCX
        const int64_t lineBytes = int64_t(Gbm.pcx.BytesPerLine) * Gbm.pcx.Planes;
        CheckImageData(Gbm.w, Gbm.h, lineBytes * Gbm.h, size - 128, CPcxRunRatio);
        break;
    }
    case 2: {  // TGA
        const uint8_t* h = Gbm.tga.Header;
        const int64_t mapEntryBytes = (h[7] + 7) / 8;
        const int64_t dataStart = 18 + h[0] + (h[1] ? GbmGet16(h + 5) * mapEntryBytes : 0);
        const int64_t pixelBytes = std::max(1, (h[16] + 7) / 8);
        const bool packed = (h[2] & 8) != 0;
        CheckImageData(Gbm.w, Gbm.h, packed ? pixels : pixels * pixelBytes, size - dataStart,
                       packed ? CTgaPacketRatio : 1);
        break;
    }
    default:
        break;
    }
}

}  // namespace


TGbmSource::TGbmSource(QIODevice& Stream) : FDevice(&Stream)
{
    if (Stream.pos() == 0)
        return;
    const int64_t rest = Stream.size() - Stream.pos();
    if (rest > ImageReadLimits().MaxBytes)
        throw EGbmError(QStringLiteral("The image of %1 bytes is too large").arg(rest));
    FCopy = Stream.read(rest);
    FBuffer.setBuffer(&FCopy);
    FBuffer.open(QIODevice::ReadOnly);
    FDevice = &FBuffer;
}

void GbmWriteExactly(QIODevice& Stream, const void* Buffer, int64_t Length)
{
    if (Length > 0 && Stream.write(static_cast<const char*>(Buffer), Length) != Length)
        throw EWriteError(QStringLiteral("Stream write error"));
}

bool GbmLoad(QIODevice& Stream, TDibGraphic& Graphic, const QString& DummyName, TProgressReporter& Progress,
             const QString& Options)
{
    Progress.Start();
    const int type = ChooseHandler(DummyName);
    GBM gbm;
    if (gbm_read_header(DummyName, &Stream, type, &gbm, Options) != GBM_ERR_OK)
        Fail("gbm_read_header failed.");
    const TImageFormat format = FormatOfBits(gbm.bpp);
    if (int64_t(gbm.w) * gbm.h > ImageReadLimits().MaxPixels)
        throw EGbmError(QStringLiteral("Image too large: %1 x %2 pixels").arg(gbm.w).arg(gbm.h));
    CheckClaimedData(Stream, type, gbm);

    TMaxLogPalette palette{};
    bool invert = false;
    if (format != ifTrueColor) {
        GBMRGB rgb[GBM_PALETTE_SIZE];
        if (gbm_read_palette(&Stream, type, &gbm, rgb) != GBM_ERR_OK)
            Fail("gbm_read_header failed.");
        // A white, black bitmap becomes black, white with inverted pixels; any other pair of colours
        // (red and black, say) is kept as the file gives it.
        const auto same = [](const GBMRGB& a, const GBMRGB& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
        const GBMRGB black{}, white{255, 255, 255};
        if (format == ifBlackWhite && same(rgb[0], white) && same(rgb[1], black)) {
            rgb[1] = {255, 255, 255};
            rgb[0] = black;
            invert = true;
        }
        palette.palVersion = 0x300;
        palette.palNumEntries = uint16_t(1 << gbm.bpp);
        for (int i = 0; i < palette.palNumEntries; ++i)
            palette.palPalEntry[i] = {rgb[i].r, rgb[i].g, rgb[i].b, 0};
    }
    Graphic.NewImage(gbm.w, gbm.h, format, format != ifTrueColor ? &palette : nullptr, 0, 0);
    const GBM_ROWS rows = BottomUpRows<TDibGraphic, GBM_ROWS>(Graphic);
    if (gbm_read_data(&Stream, type, &gbm, rows, PassProgress, &Progress) != GBM_ERR_OK)
        Fail("gbm_read_data failed.");
    if (invert)
        TNegativeTransform().Apply(&Graphic);
    Progress.Done();
    return gbm.DataEnded;
}

void GbmSave(QIODevice& Stream, const TDibGraphic& Graphic, const QString& DummyName, TProgressReporter& Progress)
{
    Progress.Start();
    const int type = ChooseHandler(DummyName);
    if (Graphic.IsEmpty())
        throw EVavuvuroError(QStringLiteral("Graphic is empty"));
    GBM gbm;
    gbm.w = Graphic.Width();
    gbm.h = Graphic.Height();
    gbm.bpp = GetBitDepth(Graphic.ImageFormat());
    GBMRGB rgb[GBM_PALETTE_SIZE];
    if (Graphic.ImageFormat() != ifTrueColor) {
        const TMaxLogPalette& p = *Graphic.Palette();
        for (int i = 0; i < std::min<int>(p.palNumEntries, GBM_PALETTE_SIZE); ++i)
            rgb[i] = {p.palPalEntry[i].peRed, p.palPalEntry[i].peGreen, p.palPalEntry[i].peBlue};
    }
    const GBM_CROWS rows = BottomUpRows<const TDibGraphic, GBM_CROWS>(Graphic);
    if (gbm_write(DummyName, &Stream, type, &gbm, rgb, rows, QString(), PassProgress, &Progress) != GBM_ERR_OK)
        Fail("gbm_write failed.");
    Progress.Done();
}

}  // namespace brs
