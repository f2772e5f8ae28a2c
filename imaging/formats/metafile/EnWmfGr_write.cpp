// Our EMF writer: a header, the image as one 24-bit EMR_STRETCHDIBITS, and the end record.
#include "EnWmfGr_metafile.h"

#include <QtEndian>
#include <vector>

namespace brs::metafile {

namespace {

constexpr uint32_t CEmrHeader = 1, CEmrEof = 14, CEmrStretchDIBits = 81;
constexpr int CHeaderSize = 88, CStretchSize = 80, CInfoSize = 40, CEofSize = 20;
constexpr uint32_t CSrcCopy = 0x00CC0020;

// Little-endian fields appended to a block.
class TRecordWriter {
public:
    void U32(uint32_t v)
    {
        char b[4];
        qToLittleEndian(v, b);
        FBytes.append(b, 4);
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void U16(uint16_t v)
    {
        char b[2];
        qToLittleEndian(v, b);
        FBytes.append(b, 2);
    }
    void Rect(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        I32(l);
        I32(t);
        I32(r);
        I32(b);
    }
    QByteArray& Bytes() { return FBytes; }

private:
    QByteArray FBytes;
};

void Write(QIODevice& Stream, const QByteArray& Bytes)
{
    if (Stream.write(Bytes) != Bytes.size())
        throw EVavuvuroError(QStringLiteral("Cannot write the metafile: %1").arg(Stream.errorString()));
}

}  // namespace

void WriteEnhMetafile(const TDibGraphic& Image, QIODevice& Stream, int Dpi)
{
    if (Image.IsEmpty()) throw EVavuvuroError(QStringLiteral("Graphic is empty"));
    const int width = Image.Width(), height = Image.Height();
    const int64_t rowBytes = (int64_t(width) * 3 + 3) / 4 * 4;
    const int64_t bitsSize = rowBytes * height;
    const int64_t recordSize = CStretchSize + CInfoSize + bitsSize;
    if (CHeaderSize + recordSize + CEofSize > int64_t(0xFFFFFFFF))
        throw EVavuvuroError(QStringLiteral("Image too large for a metafile: %1 x %2 pixels").arg(width).arg(height));
    // The reference device: 10 inches square at Dpi, so that a pixel is 25.4 / Dpi mm; the frame in
    // 0.01 mm covers the image exactly.
    const int32_t frameRight = int32_t((int64_t(width) * 2540 + Dpi / 2) / Dpi);
    const int32_t frameBottom = int32_t((int64_t(height) * 2540 + Dpi / 2) / Dpi);

    TRecordWriter header;
    header.U32(CEmrHeader);
    header.U32(CHeaderSize);
    header.Rect(0, 0, width - 1, height - 1);  // bounds, inclusive
    header.Rect(0, 0, frameRight, frameBottom);
    header.U32(0x464D4520);  // " EMF"
    header.U32(0x00010000);
    header.U32(uint32_t(CHeaderSize + recordSize + CEofSize));
    header.U32(3);  // records
    header.U16(1);  // handles: the reserved one
    header.U16(0);
    header.U32(0);  // no description
    header.U32(0);
    header.U32(0);  // no palette
    header.I32(Dpi * 10);
    header.I32(Dpi * 10);
    header.I32(254);
    header.I32(254);
    Write(Stream, header.Bytes());

    TRecordWriter stretch;
    stretch.U32(CEmrStretchDIBits);
    stretch.U32(uint32_t(recordSize));
    stretch.Rect(0, 0, width - 1, height - 1);
    stretch.I32(0);  // destination
    stretch.I32(0);
    stretch.I32(0);  // source
    stretch.I32(0);
    stretch.I32(width);
    stretch.I32(height);
    stretch.U32(CStretchSize);  // the bitmap header
    stretch.U32(CInfoSize);
    stretch.U32(CStretchSize + CInfoSize);  // the rows
    stretch.U32(uint32_t(bitsSize));
    stretch.U32(0);  // DIB_RGB_COLORS
    stretch.U32(CSrcCopy);
    stretch.I32(width);
    stretch.I32(height);
    stretch.U32(CInfoSize);
    stretch.I32(width);
    stretch.I32(height);  // rows bottom-up
    stretch.U16(1);
    stretch.U16(24);
    stretch.U32(0);  // BI_RGB
    stretch.U32(uint32_t(bitsSize));
    const int32_t pelsPerMeter = int32_t((int64_t(Dpi) * 10000 + 127) / 254);
    stretch.I32(pelsPerMeter);
    stretch.I32(pelsPerMeter);
    stretch.U32(0);
    stretch.U32(0);
    Write(Stream, stretch.Bytes());
    std::vector<TRgb> colors(static_cast<size_t>(width));
    QByteArray row(qsizetype(rowBytes), '\0');
    for (int y = height - 1; y >= 0; --y) {
        Image.ReadRgbRow(y, colors.data());
        for (int x = 0; x < width; ++x) {
            row[3 * x] = char(colors[size_t(x)].Blue);
            row[3 * x + 1] = char(colors[size_t(x)].Green);
            row[3 * x + 2] = char(colors[size_t(x)].Red);
        }
        Write(Stream, row);
    }

    TRecordWriter eof;
    eof.U32(CEmrEof);
    eof.U32(CEofSize);
    eof.U32(0);          // no palette
    eof.U32(16);         // where it would start
    eof.U32(CEofSize);   // the record's size, last
    Write(Stream, eof.Bytes());
}

}  // namespace brs::metafile
