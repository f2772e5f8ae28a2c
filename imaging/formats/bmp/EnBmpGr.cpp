// TBitmapGraphic: BMP reading through the GBM bridge or the platform bitmap, and BMP writing.
#include "EnBmpGr.h"

#include <QtEndian>
#include <bit>

namespace brs {

BRS_PUBLISHED(TBitmapGraphic)

namespace {

constexpr int CFileHeaderBytes = 14;

// A 32-bit little-endian value at Offset of the stream, 0 when the stream is too short.
int32_t Int32At(QIODevice& s, int64_t Offset)
{
    char b[4];
    if (s.size() < Offset + 4 || !s.seek(Offset) || s.read(b, 4) != 4)
        return 0;
    return qFromLittleEndian<int32_t>(b);
}

uint16_t DpiOfPixelsPerMetre(int32_t ppm)
{
    return uint16_t(std::clamp<int64_t>(RoundHalfEven(ppm * CMetersPerInch), 0, 65535));
}

}  // namespace

void TBitmapGraphic::SingleLoadFromStream(QIODevice& Stream, int)
{
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    TGbmSource source(Stream);
    QIODevice& s = source.Device();
    // Only an info header of 40 bytes or more holds the resolution fields: the 12-byte OS/2 1.x header
    // and the short OS/2 2.0 forms end before them, and bytes 38 and 42 are then palette or pixels. Such
    // a picture keeps the resolution it was loaded with.
    const bool hasResolution = uint32_t(Int32At(s, 14)) >= 40;
    const int32_t xppm = hasResolution ? Int32At(s, 38) : 0, yppm = hasResolution ? Int32At(s, 42) : 0;
    LoadKeepingOnFailure(*this, [&](TDibGraphic& image) {
        try {
            s.seek(0);
            GbmLoad(s, image, QStringLiteral("File.bmp"), progress, QStringLiteral("inv"));
        } catch (const EImageSizeError&) {
            throw;  // a size the data cannot hold is refused by every reader
        } catch (const Exception&) {
            // The platform bitmap reads what the handler does not (16 and 32 bits, bit fields); its
            // complaints are this format's errors.
            s.seek(0);
            progress.Report(5, 0, 100);
            TBitmap bitmap;
            try {
                bitmap.LoadFromStream(s, ImageReadLimits().MaxPixels);
            } catch (const EImageFormatError&) {
                throw;
            } catch (const EInvalidGraphic& e) {
                throw EBmpError(e.Message());
            }
            image.Assign(&bitmap);
            progress.Report(95, 0, 100);
        }
        if (hasResolution) {
            image.SetXDotsPerInch(DpiOfPixelsPerMetre(xppm));
            image.SetYDotsPerInch(DpiOfPixelsPerMetre(yppm));
        }
    });
    progress.Done();
}

void TBitmapGraphic::SaveToStream(QIODevice& Stream)
{
    if (IsEmpty())
        throw EVavuvuroError(QStringLiteral("Graphic is empty"));
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    const TBitmapInfoHeader& info = BitmapInfo().bmiHeader;
    const uint32_t paletteBytes = 4 * info.biClrUsed;
    const uint32_t dataOffset = CFileHeaderBytes + sizeof(TBitmapInfoHeader) + paletteBytes;
    uchar file[CFileHeaderBytes] = {'B', 'M'};
    qToLittleEndian<uint32_t>(dataOffset + info.biSizeImage, file + 2);
    qToLittleEndian<uint32_t>(dataOffset, file + 10);
    GbmWriteExactly(Stream, file, sizeof file);
    progress.Report(5, 0, 100);
    static_assert(std::endian::native == std::endian::little, "the header is written as it is held");
    GbmWriteExactly(Stream, &info, sizeof info);
    progress.Report(10, 0, 100);
    GbmWriteExactly(Stream, BitmapInfo().bmiColors, paletteBytes);
    for (int r = 0; r < Height(); ++r)
        GbmWriteExactly(Stream, ScanLine(Height() - 1 - r), ScanLineSize());
    progress.Done();
}

bool TBitmapGraphic::IsValidStream(QIODevice& Stream) { return Stream.peek(2) == "BM"; }

}  // namespace brs
