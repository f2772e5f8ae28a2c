// TDibGraphic's interchange with the platform's other bitmap forms: platform bitmaps (TBitmap), packed
// DIBs (byte arrays the caller owns, as the clipboard and drops bring them) and the clipboard's CF_BITMAP.
#include "EnDiGrph.h"

#include <QBuffer>
#include <QtEndian>
#include <cstring>

namespace brs {

namespace {

// Converts the graphic to and from platform bitmaps and packed DIBs. ParsePackedDib checks a byte
// array once and yields the offsets the rest relies on, with every row padded to a multiple of
// four bytes. Plain 1, 4, 8 and 24 bit DIBs are then copied row by row, while 16 and 32 bit,
// bit-field and run-length ones pass through a BMP stream into a platform bitmap and from there
// through the bitmap path. Each import calls NewImage before writing pixels. Export writes header,
// colour table and pixels back to back, or builds a new bitmap for the clipboard.
int64_t RowBytes(int64_t Width, int BitCount) { return (Width * BitCount + 31) / 32 * 4; }

// Dots per inch of a pixels-per-metre value (0 when there is none or it does not fit).
uint16_t DpiOfPelsPerMeter(int ppm)
{
    // 2835 pixels per metre is 72.009 dots per inch and rounds to 72; zero and negative values
    // count as no resolution.
    const int64_t dpi = ppm > 0 ? RoundHalfEven(ppm * CMetersPerInch) : 0;
    // A result above 65535 becomes 0 instead of wrapping into a wrong but plausible number.
    return dpi > 0 && dpi <= 65535 ? uint16_t(dpi) : 0;
}

int BitCountOfBitmap(TPixelFormat f)
{
    switch (f) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    default: return 24;  // 15, 16, 32 bits, device and custom bitmaps are read as 24 bits
    }
}

// Marked noreturn because the checks in ParsePackedDib rely on control ending here: each line
// after a check assumes it passed.
[[noreturn]] void InvalidDib() { throw EVavuvuroError(QStringLiteral("Invalid HDIB")); }

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;

// What a packed DIB's header says, checked against the bytes present: every offset and size below lies
// inside the DIB.
struct TPackedDib {
    // Held in the host's byte order once ParsePackedDib has returned.
    TBitmapInfoHeader Header;
    int Width = 0, Height = 0;  // Height without its sign
    // True when the first stored row is the top one; otherwise rows are stored from the bottom up.
    bool TopDown = false;
    int ColorCount = 0;         // entries of the colour table
    int64_t TableOffset = 0;    // after the header and the bit-field masks
    int64_t PixelOffset = 0;    // after the colour table
    int64_t ImageSize = 0;      // bytes of pixel data
    // For these two kinds the pixel size follows from width, height and bit count, so biSizeImage
    // need not be believed.
    bool Uncompressed() const { return Header.biCompression == BI_RGB || Header.biCompression == BI_BITFIELDS; }
};

TPackedDib ParsePackedDib(const QByteArray& Dib)
{
    TPackedDib d;
    // Sizes are kept in 64 bits so that sums of 32-bit header fields cannot wrap around before
    // they are compared.
    const int64_t size = Dib.size();
    if (size < int64_t(sizeof(TBitmapInfoHeader))) InvalidDib();
    std::memcpy(&d.Header, Dib.constData(), sizeof(TBitmapInfoHeader));
    // A reference, so the conversions below change the header that is returned. The fields are
    // stored little-endian, and on a little-endian host the calls change nothing.
    TBitmapInfoHeader& h = d.Header;
    h.biSize = qFromLittleEndian(h.biSize);
    h.biWidth = qFromLittleEndian(h.biWidth);
    h.biHeight = qFromLittleEndian(h.biHeight);
    h.biPlanes = qFromLittleEndian(h.biPlanes);
    h.biBitCount = qFromLittleEndian(h.biBitCount);
    h.biCompression = qFromLittleEndian(h.biCompression);
    h.biSizeImage = qFromLittleEndian(h.biSizeImage);
    h.biXPelsPerMeter = qFromLittleEndian(h.biXPelsPerMeter);
    h.biYPelsPerMeter = qFromLittleEndian(h.biYPelsPerMeter);
    h.biClrUsed = qFromLittleEndian(h.biClrUsed);
    h.biClrImportant = qFromLittleEndian(h.biClrImportant);
    // Longer headers are accepted, and only their leading common fields are read; the colour table
    // is found through biSize, not through the size of the structure.
    if (h.biSize < sizeof(TBitmapInfoHeader) || h.biSize > size) InvalidDib();
    // INT32_MIN is refused because its negation, taken below for the height, does not fit an int.
    if (h.biWidth < 1 || h.biHeight == 0 || h.biHeight == INT32_MIN) InvalidDib();
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) InvalidDib();
    const uint32_t c = h.biCompression;
    // Run lengths go only with their own bit depth, and bit fields only with 16 or 32 bits; any
    // other compression value is refused.
    const bool fits = c == BI_RGB || (c == BI_RLE8 && bits == 8) || (c == BI_RLE4 && bits == 4) ||
                      (c == BI_BITFIELDS && (bits == 16 || bits == 32));
    if (!fits) InvalidDib();
    d.Width = h.biWidth;
    d.Height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    d.TopDown = h.biHeight < 0;
    if (d.TopDown && !d.Uncompressed()) InvalidDib();  // run-length rows are always bottom-up
    if (!WithinImageReadLimits(d.Width, d.Height)) InvalidDib();
    // Colours: up to 2^bits for palette images; the optional table of colours-used entries otherwise.
    if (bits <= 8) {
        if (h.biClrUsed > (1U << bits)) InvalidDib();
        // Zero colours used means a full table: a 4-bit DIB then has 16 entries, an 8-bit one 256.
        d.ColorCount = h.biClrUsed ? int(h.biClrUsed) : 1 << bits;
    } else {
        if (h.biClrUsed > 256) InvalidDib();
        d.ColorCount = int(h.biClrUsed);
    }
    // Bit fields after a plain header add three 32-bit masks, 12 bytes, before the colour table. A
    // longer header counts them within biSize, so nothing is added.
    d.TableOffset = int64_t(h.biSize) + (c == BI_BITFIELDS && h.biSize == sizeof(TBitmapInfoHeader) ? 12 : 0);
    d.PixelOffset = d.TableOffset + 4 * int64_t(d.ColorCount);
    // The length of run-length data cannot be worked out from the dimensions, so the header has to
    // give it; a 0 there fails the next check.
    d.ImageSize = d.Uncompressed() ? RowBytes(d.Width, bits) * d.Height : int64_t(h.biSizeImage);
    // PixelOffset is compared first, so the subtraction is never negative. The colour table ends
    // at PixelOffset and is therefore covered too.
    if (d.ImageSize < 1 || d.PixelOffset > size || d.ImageSize > size - d.PixelOffset) InvalidDib();
    return d;
}

// The colour table of a DIB as a palette record (version 0x300).
TMaxLogPalette PaletteOfDib(const QByteArray& Dib, const TPackedDib& d)
{
    TMaxLogPalette palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = uint16_t(std::min(d.ColorCount, 256));
    const auto* table = reinterpret_cast<const uint8_t*>(Dib.constData() + d.TableOffset);
    // Table entries are four bytes in the order blue, green, red, unused, hence the reversed
    // indices. Palette entries past the count stay zero.
    for (int i = 0; i < palette.palNumEntries; ++i, table += 4)
        palette.palPalEntry[i] = {table[2], table[1], table[0], 0};
    return palette;
}

// The low 16 bits of pixels-per-metre in dots per inch.
uint16_t DpiBits(int32_t ppm) { return uint16_t(RoundHalfEven(ppm / CInchesPerMeter)); }

}  // namespace

// 16 and 32 bits throw, so callers must convert such images first.
TImageFormat BitCountToImageFormat(int BitCount)
{
    switch (BitCount) {
    case 1: return ifBlackWhite;
    case 4: return ifColor16;
    case 8: return ifColor256;
    case 24: return ifTrueColor;
    default: throw EVavuvuroError(QStringLiteral("Unsupported bit count"));
    }
}

// Grey means equal red, green and blue in each used entry, in whatever order the levels come. A
// palette without entries counts as grey.
bool IsGrayPalette(const TMaxLogPalette& Palette)
{
    for (int i = 0; i < std::min<int>(Palette.palNumEntries, 256); ++i) {
        const TPaletteEntry& e = Palette.palPalEntry[i];
        if (e.peRed != e.peGreen || e.peGreen != e.peBlue) return false;
    }
    return true;
}

// Translates palette indices to grey levels, reading red alone, so it suits palettes that
// IsGrayPalette accepts. Indices past the used entries map to themselves.
TGrayLevels GrayLevelsOf(const TMaxLogPalette& Palette, int Bits)
{
    TGrayLevels levels;
    const int count = std::min<int>(Palette.palNumEntries, 1 << Bits);
    for (int i = 0; i < 256; ++i) {
        int level = i;
        if (i < count) {
            const int grey = Palette.palPalEntry[i].peRed;
            // The 16 levels of a 4-bit image lie 17 apart: 136 gives level 8 exactly, whereas 100
            // gives 5 and clears Exact because 5 * 17 is 85.
            level = Bits == 8 ? grey : grey / 17;
            levels.Exact = levels.Exact && (Bits == 8 || grey % 17 == 0);
        }
        levels.Level[size_t(i)] = uint8_t(level);
        // Ramp survives only if each index equals its level, in which case mapping a row would
        // change nothing.
        levels.Ramp = levels.Ramp && level == i;
    }
    return levels;
}

// Works in place. For 8 bits each byte is one index; otherwise a byte holds two, the left pixel in
// the high half. With Level[1] = 14 and Level[2] = 13, the byte 0x12 becomes 0xED.
void TGrayLevels::MapRow(uint8_t* Row, size_t Bytes, int Bits) const
{
    for (size_t i = 0; i < Bytes; ++i)
        Row[i] = Bits == 8 ? Level[Row[i]] : uint8_t((Level[Row[i] >> 4] << 4) | (Level[Row[i] & 15] & 15));
}

void DibHandleToBmpStream(const QByteArray& Dib, QIODevice& Stream)
{
    // Parsing comes first, so an invalid DIB throws before anything reaches the stream.
    const TPackedDib d = ParsePackedDib(Dib);
    // Bytes after the pixel data are left out of the file.
    const int64_t dibBytes = d.PixelOffset + d.ImageSize;
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // A 10 x 10 DIB of 8 bits with a 40-byte header and 256 colours has its pixels at 1064 and 120
    // bytes of them: the file is 1198 bytes long and its pixels start at 1078.
    qToLittleEndian<uint32_t>(uint32_t(14 + dibBytes), file.data() + 2);
    qToLittleEndian<uint32_t>(uint32_t(14 + d.PixelOffset), file.data() + 10);
    file.append(Dib.constData(), dibBytes);
    // An uncompressed DIB gets its true image size (writers often leave 0 there).
    if (d.Uncompressed()) qToLittleEndian<uint32_t>(uint32_t(d.ImageSize), file.data() + 14 + 20);
    if (Stream.write(file) != file.size()) throw EWriteError(QStringLiteral("Stream write error"));
}

void TDibGraphic::AssignFromBitmapHandle(const TBitmap& Bitmap)
{
    if (Bitmap.Empty()) throw EInvalidGraphic(QStringLiteral("Invalid bitmap"));
    const int bits = BitCountOfBitmap(Bitmap.PixelFormat());
    const TImageFormat format = BitCountToImageFormat(bits);
    TMaxLogPalette palette{};
    palette.palVersion = 0x300;
    if (bits <= 8) {
        const QList<QRgb>& table = Bitmap.ColorTable();
        // Both limits matter: the count never exceeds what the bit depth can index, and the loop
        // never reads past the bitmap's own table.
        palette.palNumEntries = uint16_t(table.isEmpty() ? 1 << bits : std::min<qsizetype>(table.size(), 1 << bits));
        for (int i = 0; i < std::min<int>(palette.palNumEntries, table.size()); ++i)
            palette.palPalEntry[i] = {uint8_t(qRed(table[i])), uint8_t(qGreen(table[i])), uint8_t(qBlue(table[i])), 0};
    }
    NewImage(Bitmap.Width(), Bitmap.Height(), format, bits <= 8 ? &palette : nullptr,
             DpiOfPelsPerMeter(Bitmap.XPelsPerMeter()), DpiOfPelsPerMeter(Bitmap.YPelsPerMeter()));
    // 1, 4, 8 and 24 bits have this graphic's row layout; 15, 16 and 32 bits are converted by Qt.
    const bool sameRows = bits <= 8 || Bitmap.PixelFormat() == pf24bit;
    // BGR888 stores blue first, as the 24-bit rows here do.
    const QImage bgr = sameRows ? QImage() : Bitmap.Image().convertToFormat(QImage::Format_BGR888);
    // The smaller height, like the smaller row size below, keeps each copy inside both images even
    // if NewImage set up a different layout.
    const int h = std::min(Height(), Bitmap.Height());
    for (int y = 0; y < h; ++y) {
        if (sameRows)
            std::memcpy(ScanLine(y), Bitmap.ScanLine(y), size_t(std::min(ScanLineSize(), Bitmap.BytesPerLine())));
        else
            std::memcpy(ScanLine(y), bgr.constScanLine(y), size_t(std::min<qsizetype>(ScanLineSize(), bgr.bytesPerLine())));
    }
}

void TDibGraphic::AssignFromDIBHandle(const QByteArray& Dib)
{
    const TPackedDib d = ParsePackedDib(Dib);
    const int bits = d.Header.biBitCount;
    if (bits == 16 || bits == 32 || d.Header.biCompression != BI_RGB) {
        // Bit fields and run lengths: Qt's BMP reader decodes them into a platform bitmap first, so a
        // failure leaves this image alone.
        TBitmap bitmap;
        try {
            QBuffer bmp;
            bmp.open(QIODevice::ReadWrite);
            DibHandleToBmpStream(Dib, bmp);
            // Writing left the position at the end, and the reader has to start at the file
            // header.
            bmp.seek(0);
            bitmap.LoadFromStream(bmp, ImageReadLimits().MaxPixels);
        } catch (const EInvalidGraphic&) {
            InvalidDib();
        }
        AssignFromBitmapHandle(bitmap);
        return;
    }
    TImageFormat format = BitCountToImageFormat(bits);
    const TMaxLogPalette palette = PaletteOfDib(Dib, d);
    // Only the format changes to grey; the indices and the palette are kept as they are. A 1-bit
    // image stays ifBlackWhite whatever its two colours.
    if (format == ifColor256 && IsGrayPalette(palette)) format = ifGray256;
    if (format == ifColor16 && IsGrayPalette(palette)) format = ifGray16;
    // A true-colour DIB may carry an optional colour table; it is ignored here, and PixelOffset
    // already skips it.
    const TMaxLogPalette* pal = bits <= 8 ? &palette : nullptr;
    // Unlike the bitmap path, which turns a resolution that does not fit into 0, this keeps its
    // low 16 bits.
    const uint16_t xDpi = DpiBits(d.Header.biXPelsPerMeter), yDpi = DpiBits(d.Header.biYPelsPerMeter);
    const auto* rows = reinterpret_cast<const uint8_t*>(Dib.constData() + d.PixelOffset);
    const int64_t rowBytes = RowBytes(d.Width, bits);
    const auto copyRows = [&](TDibGraphic& target) {
        for (int y = 0; y < d.Height; ++y) {
            // In a bottom-up DIB of 3 rows, y = 0 takes stored row 2 and y = 2 takes stored row 0.
            const int64_t source = d.TopDown ? y : d.Height - 1 - y;
            std::memcpy(target.ScanLine(y), rows + source * rowBytes, size_t(rowBytes));
        }
    };
    NewImage(d.Width, d.Height, format, pal, xDpi, yDpi);
    // Raw rows may be copied only if NewImage produced exactly the layout asked for, since
    // copyRows writes rowBytes into each row without a further check.
    if (FImageFormat == format && Width() == d.Width && Height() == d.Height && FScanLineSize == rowBytes) {
        copyRows(*this);
        return;
    }
    // A class whose NewImage keeps a format of its own takes the pixels by colour.
    TDibGraphic plain;
    plain.NewImage(d.Width, d.Height, format, pal, xDpi, yDpi);
    copyRows(plain);
    CopyImageFrom(plain);
}

QByteArray TDibGraphic::AsDibHandle() const
{
    if (IsEmpty()) throw EVavuvuroError(QStringLiteral("Graphic is empty"));
    TBitmapInfoHeader h = FBitmapInfo.bmiHeader;
    const int colors = FImageFormat == ifTrueColor ? 0 : FPalette.palNumEntries;
    // The count is written out so that a reader finds the pixels right after the entries appended
    // below, even when the palette is shorter than the bit depth allows.
    h.biClrUsed = uint32_t(colors);
    QByteArray dib(sizeof(TBitmapInfoHeader), '\0');
    // Fields are written one by one at their byte offsets, little-endian on any host.
    const auto put32 = [&](int at, uint32_t v) { qToLittleEndian<uint32_t>(v, dib.data() + at); };
    put32(0, h.biSize);
    put32(4, uint32_t(h.biWidth));
    put32(8, uint32_t(h.biHeight));
    qToLittleEndian<uint16_t>(h.biPlanes, dib.data() + 12);
    qToLittleEndian<uint16_t>(h.biBitCount, dib.data() + 14);
    put32(16, h.biCompression);
    put32(20, h.biSizeImage);
    put32(24, uint32_t(h.biXPelsPerMeter));
    put32(28, uint32_t(h.biYPelsPerMeter));
    put32(32, h.biClrUsed);
    put32(36, h.biClrImportant);
    for (int i = 0; i < colors; ++i) {
        const TPaletteEntry& e = FPalette.palPalEntry[i];
        const char quad[4] = {char(e.peBlue), char(e.peGreen), char(e.peRed), 0};
        dib.append(quad, 4);
    }
    dib.append(DibBits());
    return dib;
}

void TDibGraphic::LoadFromClipboardFormat(uint16_t AFormat, const TClipboardData& AData, const QList<QRgb>& APalette)
{
    if (AFormat != CF_BITMAP || !AData.Bitmap) TGraphic::LoadFromClipboardFormat(AFormat, AData, APalette);
    const TBitmap& bitmap = *AData.Bitmap;
    if (!IsPaletteScreen()) {
        AssignFromBitmapHandle(bitmap);
        return;
    }
    // A palette screen's bitmap shows its colours through the palette: it is drawn as the screen shows it.
    if (bitmap.Empty()) throw EInvalidGraphic(QStringLiteral("Invalid bitmap"));
    NewImage(bitmap.Width(), bitmap.Height(), ifTrueColor, nullptr, 0, 0);
    // For a true-colour image the painter works directly on the pixel memory. The handle closes
    // when the method returns, which ends the painting.
    TDibCanvas canvas = Canvas();
    canvas->drawImage(0, 0, bitmap.Image());
}

void TDibGraphic::SaveToClipboardFormat(uint16_t& AFormat, TClipboardData& AData, QList<QRgb>& APalette)
{
    if (IsEmpty()) throw EVavuvuroError(QStringLiteral("CopyBitmap: CreateBitmap failed"));
    auto bitmap = std::make_shared<TBitmap>();
    const int w = Width(), h = Height();
    if (FImageFormat == ifBlackWhite) {
        // A monochrome bitmap: white pixels are 1, every other colour 0.
        bitmap->SetColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        bitmap->SetPixelFormat(pf1bit);
        bitmap->SetSize(w, h);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = bitmap->ScanLine(y);
            // Pixels run from the high bit down: x = 10 is byte 1, mask 0x20. Bits are only set
            // here, never cleared, so the rows must start out zeroed.
            for (int x = 0; x < w; ++x)
                if (GetRGB(x, y) == CWhiteRgb) row[x >> 3] |= uint8_t(0x80U >> (x & 7));
        }
    } else {
        bitmap->SetPixelFormat(pfDevice);
        bitmap->SetSize(w, h);
        // ToQImage gives four bytes a pixel, which is why w * 4 bytes are copied from each row.
        const QImage rgb = ToQImage();
        for (int y = 0; y < h; ++y) std::memcpy(bitmap->ScanLine(y), rgb.constScanLine(y), size_t(w) * 4);
    }
    bitmap->SetPelsPerMeter(FBitmapInfo.bmiHeader.biXPelsPerMeter, FBitmapInfo.bmiHeader.biYPelsPerMeter);
    AFormat = CF_BITMAP;
    AData = {std::move(bitmap), {}};
    // The bitmap carries its own colours, so no separate palette goes with it.
    APalette.clear();
}

}  // namespace brs
