// TBitmap: pixel memory in the layout of a pixel format, its QImage view, canvas, transparency and BMP
// streams through Qt's BMP codec.
#include "Graphics.h"

#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace brs {

// Holds a picture as one block of 32-bit words and converts between that block and QImage.
// SetFromImage is where outside pixels come in: stream loading, format changes, QImage assignment
// and painting on an indexed bitmap all end there, and it sizes the block through SetSize. Image()
// goes the other way and serves drawing, saving and pixel reads. Width, height, row length, format
// and colour table describe the block and have to change together with it. ReplacePixels and
// ReleasePixels swap the block and keep FPixelsCharge equal to the memory held.
BRS_PUBLISHED(TBitmap,
    prop("PixelFormat", &Self::PixelFormat, &Self::SetPixelFormat),
    prop("TransparentMode", &Self::TransparentMode, &Self::SetTransparentMode),
    prop("TransparentColor", &Self::TransparentColor, &Self::SetTransparentColor))

namespace {

constexpr int CBitsPerPixel[] = {32, 1, 4, 8, 16, 16, 24, 32, 32};
// Indexed by TPixelFormat, in step with CBitsPerPixel. The 4-bit entry does not match the packed
// memory, so Image() and SetFromImage treat that format separately.
constexpr QImage::Format CViewFormats[] = {
    QImage::Format_RGB32, QImage::Format_Mono,   QImage::Format_Indexed8, QImage::Format_Indexed8,
    QImage::Format_RGB555, QImage::Format_RGB16, QImage::Format_BGR888,   QImage::Format_RGB32,
    QImage::Format_RGB32};
constexpr int64_t CMaxBitmapBytes = 0x7FFFFFFF;

// The 16 colours of a 4-bit bitmap that brings no table of its own.
const QList<QRgb>& Vga16()
{
    static const QList<QRgb> table = {
        qRgb(0, 0, 0),     qRgb(0, 0, 170),    qRgb(0, 170, 0),    qRgb(0, 170, 170),
        qRgb(170, 0, 0),   qRgb(170, 0, 170),  qRgb(170, 85, 0),   qRgb(170, 170, 170),
        qRgb(85, 85, 85),  qRgb(85, 85, 255),  qRgb(85, 255, 85),  qRgb(85, 255, 255),
        qRgb(255, 85, 85), qRgb(255, 85, 255), qRgb(255, 255, 85), qRgb(255, 255, 255)};
    return table;
}

// Bytes of one row, rounded up to a multiple of 4. Five pixels of 24 bits are 120 bits: (120 + 31)
// / 32 = 4 words, so 16 bytes for 15 bytes of pixels.
int64_t RowBytes(int64_t w, int bits) { return (w * bits + 31) / 32 * 4; }

// An image in an indexed format of at most MaxColors entries: through Table when it fits (nearest colour),
// otherwise with a table Qt chooses, or the 16 standard colours when 4 bits are asked.
QImage ToIndexed(const QImage& image, QImage::Format format, const QList<QRgb>& table, int maxColors)
{
    if (image.format() == format && image.colorCount() <= maxColors)
        return image;
    // An image may already be in the wanted format but with too many colours, say 200 where 16 are
    // allowed. Going through RGB makes Qt map its pixels anew.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (!table.isEmpty() && table.size() <= maxColors)
        return rgb.convertToFormat(format, table, Qt::ThresholdDither | Qt::AvoidDither);
    QImage chosen = rgb.convertToFormat(format, Qt::ThresholdDither | Qt::AvoidDither);
    if (chosen.colorCount() > maxColors)
        chosen = rgb.convertToFormat(format, Vga16(), Qt::ThresholdDither | Qt::AvoidDither);
    return chosen;
}

// TColor keeps red in the lowest byte, QRgb keeps blue there: 0x336699 becomes red 0x99, green
// 0x66, blue 0x33. Bits above the lower 24 are dropped.
QRgb ColorToQRgb(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor QRgbToColor(QRgb c) { return TColor(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16); }

// What a BMP header says about the pixel data that follows it.
struct TBmpFacts {
    bool Valid = false;
    // 64 bits wide, so that the limit checks in LoadFromStream can multiply them without overflow.
    int64_t Width = 0, Height = 0;
    int BitCount = 0;
    uint32_t Compression = 0;
    uint32_t DataOffset = 0;
    uint32_t GreenMask = 0;
};

// Offsets count from the start of the file: a 14-byte file header, then the info header, whose
// first field is its own size. Valid stays false for a short head, a wrong signature or an unknown
// header size; the range of the values is left to the caller.
TBmpFacts ReadBmpFacts(const QByteArray& head)
{
    TBmpFacts f;
    const auto u16 = [&](int at) { return qFromLittleEndian<uint16_t>(head.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<uint32_t>(head.constData() + at); };
    if (head.size() < 26 || !head.startsWith("BM"))
        return f;
    f.DataOffset = u32(10);
    const uint32_t infoSize = u32(14);
    static constexpr uint32_t CInfoSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(CInfoSizes), std::end(CInfoSizes), infoSize) == std::end(CInfoSizes))
        return f;
    // The 12-byte header has unsigned 16-bit sizes and no compression field; the longer ones have
    // signed 32-bit sizes.
    if (infoSize == 12) {
        f.Width = u16(18);
        f.Height = u16(20);
        f.BitCount = head.size() >= 26 ? u16(24) : 0;
    } else if (head.size() >= 54) {
        f.Width = int32_t(u32(18));
        // A negative height marks rows stored top first. Widening before abs keeps -2147483648
        // from overflowing.
        f.Height = std::abs(int64_t(int32_t(u32(22))));
        f.BitCount = u16(28);
        f.Compression = infoSize > 16 ? u32(30) : 0;
        // The second colour mask sits at 14 + 40 + 4 = 58, whether the masks follow a 40-byte
        // header or belong to a longer one.
        if (head.size() >= 62)
            f.GreenMask = u32(58);
    } else {
        return f;
    }
    f.Valid = true;
    return f;
}

TPixelFormat FormatOfBitCount(const TBmpFacts& f)
{
    switch (f.BitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    // Only a bit-field file whose green mask has six bits (0x07E0) is 5-6-5; other 16-bit files
    // are taken as 5-5-5.
    case 16: return f.Compression == 3 && f.GreenMask == 0x07E0 ? pf16bit : pf15bit;
    case 24: return pf24bit;
    default: return pf32bit;
    }
}

[[noreturn]] void NotValid() { throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid")); }

}  // namespace

// ---- Pixels ---------------------------------------------------------------------------------------------

int TBitmap::BitsPerPixel() const { return CBitsPerPixel[FPixelFormat]; }

namespace {
int64_t HeldBytes(const std::vector<uint32_t>& pixels) { return int64_t(pixels.capacity()) * 4; }
}  // namespace

// MakePixels runs while FPixels is still the old block, so it may read the old rows. If the charge
// is refused or MakePixels throws, the old pixels and their charge remain; callers therefore
// update the size fields only afterwards.
template <class Make>
void TBitmap::ReplacePixels(int64_t Bytes, Make&& MakePixels)
{
    // Old and new pixels are both held while the new ones are made.
    const int64_t held = HeldBytes(FPixels);
    if (!FPixelsCharge.Set(held + Bytes))
        throw Exception(QStringLiteral("Out of resources"));
    try {
        std::vector<uint32_t> pixels = MakePixels();
        FPixels = std::move(pixels);
    } catch (...) {
        FPixelsCharge.Set(held);
        throw;
    }
    FPixelsCharge.Set(HeldBytes(FPixels));
}

void TBitmap::ReleasePixels()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity while
    // the charge says 0.
    std::vector<uint32_t>().swap(FPixels);
    FPixelsCharge.Set(0);
}

void TBitmap::SetSize(int Width, int Height)
{
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    if (Width == FWidth && Height == FHeight)
        return;
    const int64_t bpl = RowBytes(Width, BitsPerPixel());
    if (bpl * Height > CMaxBitmapBytes)
        throw EInvalidGraphic(QStringLiteral("The bitmap of %1 x %2 pixels is too large").arg(Width).arg(Height));
    ReplacePixels(bpl * Height, [&] {
        std::vector<uint32_t> pixels(size_t(bpl * Height / 4));
        // ScanLine, FHeight and FBytesPerLine still describe the old block here. The overlapping
        // top left part is kept and the rest stays zero.
        const int64_t keep = std::min<int64_t>(bpl, FBytesPerLine);
        for (int y = 0; keep > 0 && y < std::min(Height, FHeight); ++y)
            std::memcpy(reinterpret_cast<uint8_t*>(pixels.data()) + y * bpl, ScanLine(y), size_t(keep));
        return pixels;
    });
    FWidth = Width;
    FHeight = Height;
    FBytesPerLine = int(bpl);
    Changed(this);
}

QImage TBitmap::Image() const
{
    if (Empty())
        return QImage();
    QImage view;
    if (FPixelFormat == pf4bit) {
        // Qt has no 4-bit format: an 8-bit copy.
        view = QImage(FWidth, FHeight, QImage::Format_Indexed8);
        // The left pixel of a pair is in the high half of the byte: 0xA3 gives index 10, then 3.
        // Writing to this copy does not reach the bitmap.
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x)
                view.scanLine(y)[x] = uint8_t(x & 1 ? ScanLine(y)[x >> 1] & 15 : ScanLine(y)[x >> 1] >> 4);
    } else {
        // The pixels stay this bitmap's: the view writes through to them.
        view = QImage(reinterpret_cast<uchar*>(const_cast<uint32_t*>(FPixels.data())), FWidth, FHeight,
                      FBytesPerLine, CViewFormats[FPixelFormat]);
    }
    if (BitsPerPixel() <= 8) {
        QList<QRgb> table = FColorTable;
        // Gives each possible index an entry: an 8-bit bitmap with 10 colours gets 246 black ones
        // added.
        table.resize(1 << BitsPerPixel(), qRgb(0, 0, 0));
        view.setColorTable(table);
    }
    view.setDotsPerMeterX(FXPelsPerMeter);
    view.setDotsPerMeterY(FYPelsPerMeter);
    return view;
}

QRgb TBitmap::Pixel(int x, int y) const
{
    return Image().pixel(x, y) | 0xFF000000U;
}

// Image must not be a view of this bitmap's own pixels: when no conversion is needed, source still
// refers to the caller's memory, and ours is released before the rows are copied.
void TBitmap::SetFromImage(const QImage& Image, TPixelFormat Format)
{
    QImage source;
    const int bits = CBitsPerPixel[Format];
    if (bits <= 8) {
        const QImage::Format indexed = bits == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
        // The current FColorTable is the preferred palette, so a repainted bitmap keeps its
        // colours; it is replaced below by the table really used.
        source = ToIndexed(Image, indexed, FColorTable, 1 << bits);
    } else {
        source = Image.convertToFormat(CViewFormats[Format]);
    }
    FPixelFormat = Format;
    // With a zero size, SetSize allocates afresh and does not carry over rows laid out for the
    // former format.
    FWidth = FHeight = 0;
    ReleasePixels();
    FBytesPerLine = 0;
    SetSize(Image.width(), Image.height());
    if (bits <= 8)
        FColorTable = source.colorTable();
    for (int y = 0; y < FHeight; ++y) {
        if (Format == pf4bit) {
            uint8_t* row = ScanLine(y);
            // The OR relies on the zeroed rows from SetSize: indices 10 and 3 give 0xA0, then
            // 0xA3.
            for (int x = 0; x < FWidth; ++x)
                row[x >> 1] |= uint8_t((source.constScanLine(y)[x] & 15) << (x & 1 ? 0 : 4));
        } else {
            const qsizetype bytes = std::min<qsizetype>(FBytesPerLine, source.bytesPerLine());
            std::memcpy(ScanLine(y), source.constScanLine(y), size_t(bytes));
        }
    }
    if (Image.dotsPerMeterX() > 0 || Image.dotsPerMeterY() > 0)
        SetPelsPerMeter(Image.dotsPerMeterX(), Image.dotsPerMeterY());
    // SetSize has already reported a change, but with blank rows; this one follows the finished
    // pixels.
    Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == FPixelFormat)
        return;
    if (Empty()) {
        FPixelFormat = Value;
        return;
    }
    // The deep copy is needed because Image() can be a view of the memory SetFromImage releases.
    SetFromImage(Image().copy(), Value);
}

// ---- Transparency and drawing ------------------------------------------------------------------------------

TColor TBitmap::TransparentColor() const
{
    if (FTransparentMode == tmFixed)
        return FTransparentColor;
    // Without a fixed colour, the bottom left pixel decides.
    return Empty() ? clBlack : QRgbToColor(Pixel(0, FHeight - 1));
}

void TBitmap::Draw(QPainter& Canvas, const QRect& Rect)
{
    if (Empty())
        return;
    QImage image = Image();
    if (Transparent()) {
        // The conversion makes a separate image, so clearing the key pixels leaves the bitmap
        // itself unchanged.
        image = image.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = ColorToQRgb(TransparentColor()) | 0xFF000000U;
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((row[x] | 0xFF000000U) == key)
                    row[x] = 0;
        }
    }
    Canvas.drawImage(Rect, image);
}

// Qt cannot paint on 8-bit indexed images, so bitmaps of up to 8 bits are painted as an RGB copy
// and mapped back on destruction. Deeper ones are painted straight into their memory, so the
// bitmap must outlive the canvas and keep its size and format meanwhile.
TBitmapCanvas::TBitmapCanvas(TBitmap& Bitmap) : FBitmap(Bitmap), FMapsBack(Bitmap.BitsPerPixel() <= 8)
{
    if (Bitmap.Empty())
        throw EInvalidGraphic(QStringLiteral("Bitmap image is empty"));
    FTarget = FMapsBack ? Bitmap.Image().convertToFormat(QImage::Format_RGB32) : Bitmap.Image();
    FPainter.begin(&FTarget);
}

TBitmapCanvas::~TBitmapCanvas()
{
    FPainter.end();
    if (FMapsBack)
        FBitmap.SetFromImage(FTarget, FBitmap.FPixelFormat);
}

// ---- Streams and copying ------------------------------------------------------------------------------------

void TBitmap::LoadFromStream(QIODevice& Stream, int64_t MaxPixels)
{
    // Peeking leaves the position at the header, where the Qt reader has to start.
    const TBmpFacts facts = ReadBmpFacts(Stream.peek(70));
    static constexpr int CBitCounts[] = {1, 4, 8, 16, 24, 32};
    if (!facts.Valid || facts.Width < 1 || facts.Height < 1 ||
        std::find(std::begin(CBitCounts), std::end(CBitCounts), facts.BitCount) == std::end(CBitCounts))
        NotValid();
    // Uncompressed and bit-field rows must all be present before Qt allocates the image for them.
    const int64_t room = Stream.size() - Stream.pos() - int64_t(facts.DataOffset);
    // Dividing avoids a huge product. For 100 rows of 300 bytes, 30000 bytes give 300 and pass,
    // 29999 give 299 and fail. Run-length data may be shorter than its rows, so it skips this test
    // and gets the smaller allocation limit, in megabytes, below.
    if ((facts.Compression == 0 || facts.Compression == 3) &&
        (room < 0 || RowBytes(facts.Width, facts.BitCount) > room / facts.Height))
        NotValid();
    if (facts.Width * facts.Height > MaxPixels)
        throw EInvalidGraphic(QStringLiteral("Image too large: %1 x %2 pixels").arg(facts.Width).arg(facts.Height));
    QImageReader reader(&Stream, "bmp");
    reader.setAllocationLimit(facts.Compression == 0 || facts.Compression == 3 ? 2048 : 256);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        NotValid();
    // The file's bit count chooses the format, because Qt delivers 4-bit files as 8-bit indices;
    // SetFromImage packs them again.
    SetFromImage(image, FormatOfBitCount(facts));
}

void TBitmap::SaveToStream(QIODevice& Stream)
{
    if (Empty())
        throw EInvalidGraphic(QStringLiteral("Bitmap image is empty"));
    QImageWriter writer(&Stream, "bmp");
    if (!writer.write(Image()))
        throw EWriteError(QStringLiteral("Stream write error"));
}

void TBitmap::Assign(TPersistent* Source)
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
        if (bitmap == this)
            return;
        // Comes first because it can throw; until then no other field has changed.
        ReplacePixels(int64_t(bitmap->FPixels.size()) * 4, [&] { return bitmap->FPixels; });
        FPixelFormat = bitmap->FPixelFormat;
        FWidth = bitmap->FWidth;
        FHeight = bitmap->FHeight;
        FBytesPerLine = bitmap->FBytesPerLine;
        FColorTable = bitmap->FColorTable;
        FXPelsPerMeter = bitmap->FXPelsPerMeter;
        FYPelsPerMeter = bitmap->FYPelsPerMeter;
        FTransparentColor = bitmap->FTransparentColor;
        FTransparentMode = bitmap->FTransparentMode;
        SetTransparent(bitmap->Transparent());
        Changed(this);
    } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
        ReleasePixels();
        FWidth = FHeight = 0;
        FPixelFormat = pf24bit;
        SetSize(graphic->Width(), graphic->Height());
        if (!Empty()) {
            // The block ends the canvas, and with it the painting, before Assign returns. Parts
            // the graphic does not paint stay black, as the new pixels are zero.
            TBitmapCanvas canvas(*this);
            graphic->Draw(*canvas, QRect(0, 0, FWidth, FHeight));
        }
    } else {
        inherited::Assign(Source);
    }
}

void TBitmap::AssignImage(const QImage& Image)
{
    if (Image.isNull()) {
        ReleasePixels();
        FWidth = FHeight = FBytesPerLine = 0;
        Changed(this);
        return;
    }
    // Indexed images are tested before alpha, since a table with transparent entries also counts
    // as an alpha channel.
    TPixelFormat format = pf24bit;
    if (Image.format() == QImage::Format_Mono || Image.format() == QImage::Format_MonoLSB)
        format = pf1bit;
    else if (Image.format() == QImage::Format_Indexed8)
        format = pf8bit;
    else if (Image.hasAlphaChannel())
        format = pf32bit;
    // An old table must not survive a true-colour image: a later change to an indexed format would
    // map the new picture to it.
    FColorTable = format == pf1bit || format == pf8bit ? Image.colorTable() : QList<QRgb>();
    const QImage source = format == pf1bit ? Image.convertToFormat(QImage::Format_Mono)
                          : format == pf32bit ? Image.convertToFormat(QImage::Format_ARGB32)
                                              : Image;
    SetFromImage(source, format);
}

void TBitmap::LoadFromClipboardFormat(uint16_t AFormat, const TClipboardData& AData, const QList<QRgb>& APalette)
{
    if (AFormat != CF_BITMAP || !AData.Bitmap)
        TGraphic::LoadFromClipboardFormat(AFormat, AData, APalette);
    Assign(const_cast<TBitmap*>(AData.Bitmap.get()));
}

void TBitmap::SaveToClipboardFormat(uint16_t& AFormat, TClipboardData& AData, QList<QRgb>& APalette)
{
    // The clipboard gets its own copy, so later edits here do not reach it. The colour table
    // travels inside that copy, and APalette is left empty.
    auto copy = std::make_shared<TBitmap>();
    copy->Assign(this);
    AFormat = CF_BITMAP;
    AData = {std::move(copy), {}};
    APalette.clear();
}

}  // namespace brs
