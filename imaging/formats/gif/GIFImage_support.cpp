// The GIF code's shared routines: its error, byte and sub-block I/O on streams, row arithmetic and row
// access to bitmaps.
#include "GIFImage.h"

#include "foundation/base/Win1252.h"

#include <cstring>

namespace brs {

// Gives the GIF code its stream helpers and its access to bitmap rows. Short writes raise
// EWriteError and short block reads raise a GIFException, while a single-byte read yields 0 at the
// end of the data. TDIBReader converts its bitmap as soon as it is constructed, whereas TDIBWriter
// only checks its arguments then and sets up the target on the first ScanLine call.
void RaiseGIFError(const QString& Message) { throw GIFException(Message); }

// Returns the smallest n of at least 1 for which 2^n reaches Colors: 1 and 2 give 1, 5 gives 3,
// 256 gives 8. The 64-bit shift avoids overflow for very large counts.
int BitsForColorCount(int Colors)
{
    if (Colors <= 0)
        return 0;
    int n = 1;
    while ((int64_t(1) << n) < Colors)
        ++n;
    return n;
}

void WriteStreamByte(QIODevice& Stream, uint8_t Value)
{
    const char c = char(Value);
    if (Stream.write(&c, 1) != 1)
        throw EWriteError(QStringLiteral("Stream write error"));
}

// A 0 can be a real byte or the end of the stream; the caller cannot tell them apart from the
// result.
uint8_t ReadStreamByte(QIODevice& Stream)
{
    char c = 0;
    return Stream.getChar(&c) ? uint8_t(c) : 0;
}

void ReadExact(QIODevice& Stream, void* Buffer, qint64 Size)
{
    if (Size > 0 && Stream.read(static_cast<char*>(Buffer), Size) != Size)
        RaiseGIFError(QStringLiteral("Premature end of data"));
}

// Each string is cut into blocks of a length byte and up to 255 bytes, so 600 bytes become 255,
// 255 and 90. An empty string writes no block, since a zero length ends the list.
void WriteSubBlockStrings(QIODevice& Stream, const TStrings& Strings)
{
    QByteArray out;
    for (int i = 0; i < Strings.Count(); ++i) {
        const QByteArray text = StringToWin1252(Strings[i]);
        for (qsizetype at = 0; at < text.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, text.size() - at);
            out.append(char(n)).append(text.constData() + at, n);
        }
    }
    out.append('\0');
    if (Stream.write(out) != out.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

// Each block becomes its own string, so text split on writing is not joined again. A stream ending
// where a length is expected ends the list quietly, but one ending inside a block raises an error.
void ReadSubBlockStrings(QIODevice& Stream, TStrings& Strings)
{
    Strings.Clear();
    char size = 0;
    while (Stream.getChar(&size) && size != 0) {
        // The cast matters where char is signed: a length of 200 would otherwise turn negative.
        QByteArray bytes(uint8_t(size), Qt::Uninitialized);
        ReadExact(Stream, bytes.data(), bytes.size());
        Strings.Add(Win1252ToString(bytes));
    }
}

TPixelFormat BitmapPixelFormat(const TBitmap& Bitmap) { return Bitmap.PixelFormat(); }

void SetBitmapPixelFormat(TBitmap& Bitmap, TPixelFormat PixelFormat) { Bitmap.SetPixelFormat(PixelFormat); }

// ---- Row access ------------------------------------------------------------------------------------

TDIBReader::TDIBReader(TBitmap& Bitmap, TPixelFormat PixelFormat) : TDIB(Bitmap, PixelFormat)
{
    SetBitmapPixelFormat(Bitmap, PixelFormat);
}

TDIBWriter::TDIBWriter(TBitmap& Bitmap, TPixelFormat PixelFormat, int Width, int Height,
                       const TMaxLogPalette* Palette)
    : TDIB(Bitmap, PixelFormat), ImageWidth(Width), ImageHeight(Height), FSourcePalette(Palette)
{
    if (PixelFormat != pf8bit && PixelFormat != pf24bit)
        RaiseGIFError(QStringLiteral("Unsupported PixelFormat"));
    if (Width <= 0 || Height <= 0)
        RaiseGIFError(QStringLiteral("Invalid image dimensions"));
}

void TDIBWriter::Allocate()
{
    const bool paletted = RowFormat == pf8bit;
    FInfo = TBitmapInfo();
    TBitmapInfoHeader& h = FInfo.bmiHeader;
    h.biSize = 40;
    h.biWidth = ImageWidth;
    h.biHeight = ImageHeight;
    h.biPlanes = 1;
    h.biBitCount = paletted ? 8 : 24;
    QList<QRgb> table;
    if (paletted) {
        const int entries = FSourcePalette ? std::min<int>(FSourcePalette->palNumEntries, 256) : 0;
        h.biClrUsed = 256;
        h.biClrImportant = uint32_t(entries);
        // All 256 entries start black, so indices beyond the source palette still have a defined
        // colour.
        table.fill(qRgb(0, 0, 0), 256);
        for (int i = 0; i < entries; ++i) {
            const TPaletteEntry& e = FSourcePalette->palPalEntry[i];
            FInfo.bmiColors[i] = {e.peBlue, e.peGreen, e.peRed, 0};
            table[i] = qRgb(e.peRed, e.peGreen, e.peBlue);
        }
    }
    // Shrinking to nothing first drops the old pixels, so the format change has none to convert.
    Target->SetSize(0, 0);
    Target->SetPixelFormat(RowFormat);
    Target->SetSize(ImageWidth, ImageHeight);
    if (paletted)
        Target->SetColorTable(table);
    FAllocated = true;
}

// The first call replaces the target's contents, even if Row then proves out of range.
uint8_t* TDIBWriter::ScanLine(int Row)
{
    if (!FAllocated)
        Allocate();
    if (Target->Empty())
        RaiseGIFError(QStringLiteral("Image has no DIB"));
    if (Row < 0 || Row >= ImageHeight)
        throw EInvalidGraphicOperation(QStringLiteral("Scan line index out of range"));
    return Target->ScanLine(Row);
}

}  // namespace brs
