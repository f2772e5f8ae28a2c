// TDibGraphic from a platform bitmap (TBitmap): the palette formats keep their colour table, the others
// become true colour.
#include "EnDiGrph.h"

#include <cstring>

namespace brs {

namespace {

// Dots per inch of a pixels-per-metre value (0 when there is none or it does not fit).
uint16_t DpiOfPelsPerMeter(int ppm)
{
    const int64_t dpi = ppm > 0 ? RoundHalfEven(ppm * CMetersPerInch) : 0;
    return dpi > 0 && dpi <= 65535 ? uint16_t(dpi) : 0;
}

TImageFormat FormatOfBitmap(TPixelFormat f)
{
    switch (f) {
    case pf1bit: return ifBlackWhite;
    case pf4bit: return ifColor16;
    case pf8bit: return ifColor256;
    default: return ifTrueColor;
    }
}

}  // namespace

void TDibGraphic::AssignFromBitmap(const TBitmap& Bitmap)
{
    ClearFrames();
    if (Bitmap.Empty()) {
        Clear();
        return;
    }
    const TImageFormat format = FormatOfBitmap(Bitmap.PixelFormat());
    TMaxLogPalette palette{};
    palette.palVersion = 0x300;
    if (format != ifTrueColor) {
        const QList<QRgb>& table = Bitmap.ColorTable();
        palette.palNumEntries = uint16_t(1 << Bitmap.BitsPerPixel());
        for (int i = 0; i < std::min<int>(palette.palNumEntries, table.size()); ++i)
            palette.palPalEntry[i] = {uint8_t(qRed(table[i])), uint8_t(qGreen(table[i])), uint8_t(qBlue(table[i])), 0};
    }
    const uint16_t xDpi = DpiOfPelsPerMeter(Bitmap.XPelsPerMeter()), yDpi = DpiOfPelsPerMeter(Bitmap.YPelsPerMeter());
    NewImage(Bitmap.Width(), Bitmap.Height(), format, format != ifTrueColor ? &palette : nullptr, xDpi, yDpi);
    SetXDotsPerInch(xDpi);
    SetYDotsPerInch(yDpi);
    // 1, 4, 8 and 24 bits have this graphic's row layout; 15, 16 and 32 bits are converted by Qt.
    const bool sameRows = format != ifTrueColor || Bitmap.PixelFormat() == pf24bit;
    const QImage bgr = sameRows ? QImage() : Bitmap.Image().convertToFormat(QImage::Format_BGR888);
    for (int y = 0; y < Height(); ++y) {
        if (sameRows)
            std::memcpy(ScanLine(y), Bitmap.ScanLine(y), size_t(std::min(ScanLineSize(), Bitmap.BytesPerLine())));
        else
            std::memcpy(ScanLine(y), bgr.constScanLine(y), size_t(Width()) * 3);
    }
}

}  // namespace brs
