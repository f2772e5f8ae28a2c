// The record check of metafiles: nothing reaches libwmf or libemf2svg before every record of it has
// been walked here (sizes, counts, object indices, embedded bitmaps) and, for EMF, passed libuemf's
// U_emf_record_safe.
#include "EnWmfGr_metafile.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include <uemf.h>
#include <uemf_safe.h>

namespace brs::metafile {

// libwmf's scan: the bounds of the drawing and its size at Dpi (EnWmfGr_render.cpp).
void ScanWmf(const QByteArray& Data, int Dpi, QRectF& Bounds, int& Width, int& Height);

namespace {

constexpr uint32_t CPlaceableKey = 0x9AC6CDD7;
constexpr int CPlaceableSize = 22;
constexpr int CWmfHeaderSize = 18;
constexpr int CEmfHeaderSize = 88;
constexpr uint32_t CEmrHeader = 1, CEmrEof = 14;
// The most bytes one metafile may hold, and the most pixels an embedded bitmap may have.
constexpr int64_t CMaxDibPixels = int64_t(64) << 20;

[[noreturn]] void Invalid(const QString& Why)
{
    throw EImageFormatError(QStringLiteral("Metafile is not valid (%1)").arg(Why));
}

// Little-endian reads inside a block; a read past its end is a damaged file.
class TReader {
public:
    TReader(const QByteArray& Data, int64_t Start, int64_t Size)
        : FBytes(reinterpret_cast<const uchar*>(Data.constData()) + Start), FSize(Size)
    {
    }
    int64_t Size() const { return FSize; }
    template <class T>
    T At(int64_t Offset) const
    {
        if (Offset < 0 || Offset + int64_t(sizeof(T)) > FSize) Invalid(QStringLiteral("a record ends early"));
        T value;
        std::memcpy(&value, FBytes + Offset, sizeof(T));
        return qFromLittleEndian(value);
    }
    uint16_t U16(int64_t Offset) const { return At<uint16_t>(Offset); }
    int16_t I16(int64_t Offset) const { return At<int16_t>(Offset); }
    uint32_t U32(int64_t Offset) const { return At<uint32_t>(Offset); }
    int32_t I32(int64_t Offset) const { return At<int32_t>(Offset); }
    const char* Bytes(int64_t Offset) const { return reinterpret_cast<const char*>(FBytes + Offset); }

private:
    const uchar* FBytes;
    int64_t FSize;
};

// A packed DIB at Offset of a record, checked to lie inside it: header size, dimensions, bit count,
// colour table and pixel rows.
void CheckDib(const TReader& Record, int64_t Offset)
{
    const int64_t room = Record.Size() - Offset;
    const uint32_t headerSize = Record.U32(Offset);
    int64_t width, height;
    int bits;
    uint32_t compression = 0, colorsUsed = 0;
    int entrySize = 4;
    if (headerSize == 12) {
        width = Record.U16(Offset + 4);
        height = Record.U16(Offset + 6);
        bits = Record.U16(Offset + 10);
        entrySize = 3;
    } else if (headerSize >= 40 && headerSize <= 124) {
        width = Record.I32(Offset + 4);
        height = Record.I32(Offset + 8);
        bits = Record.U16(Offset + 14);
        compression = Record.U32(Offset + 16);
        colorsUsed = Record.U32(Offset + 32);
    } else {
        Invalid(QStringLiteral("a bitmap header of %1 bytes").arg(headerSize));
    }
    if (headerSize > room) Invalid(QStringLiteral("a bitmap header past its record"));
    height = std::abs(height);
    if (width < 1 || height < 1 || width * height > CMaxDibPixels || !WithinImageReadLimits(width, height))
        Invalid(QStringLiteral("a bitmap of %1 x %2 pixels").arg(width).arg(height));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        Invalid(QStringLiteral("a bitmap of %1 bits per pixel").arg(bits));
    if (compression > 3 || ((compression == 1 && bits != 8) || (compression == 2 && bits != 4)) ||
        (compression == 3 && bits != 16 && bits != 32))
        Invalid(QStringLiteral("a bitmap compression %1").arg(compression));
    const int64_t maxColors = bits <= 8 ? int64_t(1) << bits : 0;
    if (colorsUsed > 256 || (bits <= 8 && colorsUsed > maxColors))
        Invalid(QStringLiteral("a colour table of %1 entries").arg(colorsUsed));
    int64_t table = (bits <= 8 ? (colorsUsed ? colorsUsed : maxColors) : colorsUsed) * entrySize;
    if (compression == 3 && headerSize == 40) table += 12;  // the three colour masks
    const int64_t pixels = headerSize + table;
    if (pixels > room) Invalid(QStringLiteral("a colour table past its record"));
    // Run-length data needs at least its end code; plain rows all of their bytes.
    const int64_t rows = compression == 1 || compression == 2 ? 2 : (width * bits + 31) / 32 * 4 * height;
    if (rows > room - pixels) Invalid(QStringLiteral("bitmap rows past their record"));
}

// The fixed start of the next record (Size bytes); "no end record" when the data ends first.
QByteArray ReadRecordHead(QIODevice& Stream, int Size)
{
    const QByteArray head = Stream.read(Size);
    if (head.size() < Size) Invalid(QStringLiteral("no end record"));
    return head;
}

// Appends the record whose start is Head and whose whole size is Size (checked by the caller).
void AppendRecord(QIODevice& Stream, QByteArray& Data, const QByteArray& Head, int64_t Size)
{
    const QByteArray rest = Stream.read(Size - Head.size());
    if (rest.size() != Size - Head.size()) Invalid(QStringLiteral("a record ends early"));
    Data += Head + rest;
}

// ---- WMF -------------------------------------------------------------------------------------------------

// Records by function number: the fewest parameter words, and where a packed DIB starts (in parameter
// words; -1 for none).
struct TWmfRecord {
    uint16_t Function;
    int MinParams;
    int DibAt;
};
constexpr TWmfRecord CWmfRecords[] = {
    {0x0201, 2, -1}, {0x0102, 1, -1}, {0x0103, 1, -1}, {0x0104, 1, -1}, {0x0106, 1, -1}, {0x0107, 1, -1},
    {0x0108, 1, -1}, {0x0209, 2, -1}, {0x020A, 2, -1}, {0x020B, 2, -1}, {0x020C, 2, -1}, {0x020D, 2, -1},
    {0x020E, 2, -1}, {0x020F, 2, -1}, {0x0410, 4, -1}, {0x0211, 2, -1}, {0x0412, 4, -1}, {0x0213, 2, -1},
    {0x0214, 2, -1}, {0x0415, 4, -1}, {0x0416, 4, -1}, {0x0817, 8, -1}, {0x0418, 4, -1}, {0x0419, 4, -1}, {0x081A, 8, -1}, {0x0105, 0, -1},
    {0x041B, 4, -1}, {0x061C, 6, -1}, {0x061D, 6, -1}, {0x001E, 0, -1}, {0x041F, 4, -1}, {0x0220, 2, -1},
    {0x0521, 1, -1}, {0x0922, 8, -1}, {0x0B23, 10, -1}, {0x0324, 1, -1}, {0x0325, 1, -1}, {0x0626, 2, -1},
    {0x0127, 1, -1}, {0x0228, 2, -1}, {0x0429, 4, -1}, {0x012A, 1, -1}, {0x012B, 1, -1}, {0x012C, 1, -1},
    {0x012D, 1, -1}, {0x012E, 1, -1}, {0x0830, 8, -1}, {0x0231, 2, -1}, {0x0A32, 4, -1}, {0x0D33, 9, 9},
    {0x0234, 1, -1}, {0x0035, 0, -1}, {0x0436, 2, -1}, {0x0037, 2, -1}, {0x0538, 1, -1}, {0x0139, 1, -1},
    {0x0940, 8, 8}, {0x0B41, 10, 10}, {0x0142, 2, 2}, {0x0F43, 11, 11}, {0x0548, 5, -1}, {0x0149, 1, -1},
    {0x01F0, 1, -1}, {0x00F7, 2, -1}, {0x01F9, 5, -1}, {0x02FA, 5, -1}, {0x02FB, 9, -1}, {0x02FC, 4, -1},
    {0x06FF, 11, -1}, {0x0000, 0, -1},
};

const TWmfRecord* FindWmfRecord(uint16_t Function)
{
    for (const TWmfRecord& r : CWmfRecords)
        if (r.Function == Function) return &r;
    return nullptr;
}

// The object table as the records fill it: a new object takes the lowest free slot.
class TWmfObjects {
public:
    explicit TWmfObjects(int Count) : FSlots(size_t(Count), false) {}
    void Create()
    {
        auto free = std::find(FSlots.begin(), FSlots.end(), false);
        if (free == FSlots.end()) Invalid(QStringLiteral("more objects than its header declares"));
        *free = true;
    }
    void Check(int Index) const
    {
        if (Index < 0 || size_t(Index) >= FSlots.size()) Invalid(QStringLiteral("object %1 out of range").arg(Index));
    }
    void Delete(int Index)
    {
        Check(Index);
        FSlots[size_t(Index)] = false;
    }

private:
    std::vector<bool> FSlots;
};

// The parameters of one record: counts and strings inside it, object indices in range.
void CheckWmfParams(uint16_t Function, const TReader& Record, TWmfObjects& Objects)
{
    const int64_t params = Record.Size() - 6;  // bytes after the size and function
    const auto word = [&](int i) { return Record.U16(6 + int64_t(i) * 2); };
    const auto need = [&](int64_t bytes) {
        if (bytes > params) Invalid(QStringLiteral("record 0x%1 too short").arg(Function, 4, 16, QLatin1Char('0')));
    };
    switch (Function) {
    case 0x0324: case 0x0325:  // POLYGON, POLYLINE
        need(2 + int64_t(word(0)) * 4);
        break;
    case 0x0538: {  // POLYPOLYGON
        const int polys = word(0);
        need(2 + int64_t(polys) * 2);
        int64_t points = 0;
        for (int i = 0; i < polys; ++i) points += word(1 + i);
        need(2 + int64_t(polys) * 2 + points * 4);
        break;
    }
    case 0x0521:  // TEXTOUT: count, string (even length), y, x
        need(2 + (int64_t(word(0)) + 1) / 2 * 2 + 4);
        break;
    case 0x0A32: {  // EXTTEXTOUT: y, x, count, options, [rectangle], string
        const int count = word(2);
        const int options = word(3);
        need(8 + ((options & 0x0006) ? 8 : 0) + count);
        break;
    }
    case 0x0626:  // ESCAPE: function, count, data
        need(4 + int64_t(word(1)));
        break;
    case 0x00F7: case 0x0037: case 0x0436:  // CREATEPALETTE, SETPALENTRIES, ANIMATEPALETTE: start, count
        need(4 + int64_t(word(1)) * 4);
        break;
    case 0x01F9: {  // CREATEPATTERNBRUSH: a BITMAP16 (type, width, height, bytes a row, planes, bits)
        need(10 + 18);
        const int64_t rowBytes = word(3), height = word(2);
        need(10 + 18 + rowBytes * height);
        break;
    }
    case 0x0922: case 0x0B23: {  // BITBLT, STRETCHBLT with a BITMAP16
        if (uint32_t(Record.Size() / 2) == uint32_t((Function >> 8) + 3)) break;  // without a bitmap
        const int at = Function == 0x0922 ? 8 : 10;
        need(int64_t(at) * 2 + 10);
        const int64_t height = word(at + 2), rowBytes = word(at + 3);
        need(int64_t(at) * 2 + 10 + rowBytes * height);
        break;
    }
    case 0x02FB: {  // CREATEFONTINDIRECT: the face name ends inside the record
        need(18);
        const char* face = Record.Bytes(6 + 18);
        if (std::find(face, face + (params - 18), '\0') == face + (params - 18))
            Invalid(QStringLiteral("a font name without its end"));
        break;
    }
    case 0x06FF: {  // CREATEREGION: header, then scans of (count, top, bottom, values, count), taking up to
                    // count pairs of values
        const int scans = word(5);
        int64_t at = 22;
        for (int i = 0; i < scans; ++i) {
            need(at + 6);
            const int count = Record.U16(6 + at);
            at += 6 + int64_t(count) * 4 + 2;
            need(at);
        }
        break;
    }
    default:
        break;
    }
    switch (Function) {
    case 0x02FA: case 0x02FB: case 0x02FC: case 0x00F7: case 0x01F9: case 0x0142: case 0x06FF:
        Objects.Create();
        break;
    case 0x01F0:
        Objects.Delete(word(0));
        break;
    case 0x012D: case 0x0234: case 0x012C: case 0x012A: case 0x012B: case 0x0139: case 0x0037: case 0x0436:
        Objects.Check(word(0));
        break;
    case 0x0228:  // FILLREGION: region, brush
        Objects.Check(word(0));
        Objects.Check(word(1));
        break;
    case 0x0429:  // FRAMEREGION: region, brush, height, width
        Objects.Check(word(0));
        Objects.Check(word(1));
        break;
    default:
        break;
    }
}

// libwmf draws a wide pen by stamping it at every point of a line, and FreeType makes a bitmap of every
// glyph: a pen or a font as big as the coordinates allow keeps it busy for minutes or takes gigabytes. Pens
// are kept to 16 pixels and fonts to twice the picture's height (4096 pixels at most), measured with the
// smallest window extent the records set (the one that magnifies most).
constexpr double CMaxPenPixels = 16;

// libwmf's picture device fills a rectangle point by point over all of its extent, the part outside the
// picture included: a rectangle of 28000 x 13000 pixels on a picture of 300 x 200 keeps it busy for
// seconds. A rectangle may cover at most CMaxRectanglePictures pictures (or CMinRectanglePixels pixels on
// a small one); a file with a larger one is refused.
constexpr double CMaxRectanglePictures = 64;
constexpr double CMinRectanglePixels = 1 << 22;

struct TWmfMagnitudes {
    std::vector<int64_t> Pens, Fonts;  // record starts
    double ExtentX = 0, ExtentY = 0;   // the smallest window extent, 0 while none is set
    double CurrentX = 0, CurrentY = 0;
    double LargestRectangle = 0;       // in logical units squared

    void Note(uint16_t Function, const TReader& Record, int64_t Start)
    {
        if (Function == 0x02FA) Pens.push_back(Start);
        if (Function == 0x02FB) Fonts.push_back(Start);
        if (Function == 0x041B) {  // RECTANGLE: bottom, right, top, left
            const double height = std::abs(int(Record.I16(6)) - int(Record.I16(10)));
            const double width = std::abs(int(Record.I16(8)) - int(Record.I16(12)));
            LargestRectangle = std::max(LargestRectangle, width * height);
        }
        if (Function == 0x020C) {  // SETWINDOWEXT: y, x
            CurrentY = std::max(1, std::abs(int(Record.I16(6))));
            CurrentX = std::max(1, std::abs(int(Record.I16(8))));
        } else if (Function == 0x0410 && CurrentX > 0) {  // SCALEWINDOWEXT: y denominator, y, x denominator, x
            const int yDen = Record.I16(6), yNum = Record.I16(8), xDen = Record.I16(10), xNum = Record.I16(12);
            if (yDen != 0) CurrentY = std::max(1.0, std::abs(CurrentY * yNum / yDen));
            if (xDen != 0) CurrentX = std::max(1.0, std::abs(CurrentX * xNum / xDen));
        } else {
            return;
        }
        ExtentX = ExtentX > 0 ? std::min(ExtentX, CurrentX) : CurrentX;
        ExtentY = ExtentY > 0 ? std::min(ExtentY, CurrentY) : CurrentY;
    }

    // Logical units a pixel at the most magnifying window; Units x Units is the drawing's own extent when
    // no window is set.
    double PerPixel(double UnitsX, double UnitsY, int Width, int Height) const
    {
        return std::min((ExtentX > 0 ? ExtentX : UnitsX) / std::max(1, Width),
                        (ExtentY > 0 ? ExtentY : UnitsY) / std::max(1, Height));
    }

    // Refuses a rectangle whose filling costs more than the picture allows.
    void CheckRectangles(double UnitsX, double UnitsY, int Width, int Height) const
    {
        const double perPixel = std::max(PerPixel(UnitsX, UnitsY, Width, Height), 1e-9);
        const double pixels = LargestRectangle / (perPixel * perPixel);
        if (pixels > std::max(CMaxRectanglePictures * Width * Height, CMinRectanglePixels))
            Invalid(QStringLiteral("a rectangle of %1 million pixels on a picture of %2 x %3")
                        .arg(pixels / 1e6, 0, 'f', 0).arg(Width).arg(Height));
    }

    // Clamps the pens and fonts of Data.
    void Clamp(QByteArray& Data, double UnitsX, double UnitsY, int Width, int Height) const
    {
        const double perPixel = PerPixel(UnitsX, UnitsY, Width, Height);
        const auto limit = [&](int64_t at, double cap) {
            const int16_t value = qFromLittleEndian<int16_t>(Data.constData() + at);
            const int16_t bound = int16_t(std::clamp(cap, 1.0, 32767.0));
            if (std::abs(int(value)) > bound) qToLittleEndian<int16_t>(value < 0 ? int16_t(-bound) : bound, Data.data() + at);
        };
        for (int64_t pen : Pens) limit(pen + 8, CMaxPenPixels * perPixel);  // style, then the width's x
        const double glyphs = std::min(4096.0, 2.0 * Height) * perPixel;
        for (int64_t font : Fonts) {  // height, width
            limit(font + 6, glyphs);
            limit(font + 8, glyphs);
        }
    }
};

TMetafile ReadWmf(QIODevice& Stream, bool Placeable, int Dpi)
{
    TMetafile m;
    m.Kind = Placeable ? TKind::PlaceableWmf : TKind::Wmf;
    const QByteArray head = Stream.read((Placeable ? CPlaceableSize : 0) + CWmfHeaderSize);
    if (head.size() < (Placeable ? CPlaceableSize : 0) + CWmfHeaderSize) Invalid(QStringLiteral("a short header"));
    const int at = Placeable ? CPlaceableSize : 0;
    const TReader h(head, 0, head.size());
    if (Placeable) {
        const int left = h.I16(6), top = h.I16(8), right = h.I16(10), bottom = h.I16(12), inch = h.U16(14);
        if (inch == 0) Invalid(QStringLiteral("no units per inch"));
        if (right == left || bottom == top) Invalid(QStringLiteral("an empty picture box"));
        const int64_t width = (std::abs(right - left) * int64_t(Dpi) + inch / 2) / inch;
        const int64_t height = (std::abs(bottom - top) * int64_t(Dpi) + inch / 2) / inch;
        if (!WithinImageReadLimits(width, height))
            Invalid(QStringLiteral("a picture of %1 x %2 pixels").arg(width).arg(height));
        m.Width = int(width);
        m.Height = int(height);
        // libwmf's units are points.
        const double scale = 72.0 / inch;
        m.Frame = QRectF(QPointF(std::min(left, right) * scale, std::min(top, bottom) * scale),
                         QPointF(std::max(left, right) * scale, std::max(top, bottom) * scale));
    }
    const uint16_t type = h.U16(at), headerWords = h.U16(at + 2);
    if ((type != 1 && type != 2) || headerWords != 9) Invalid(QStringLiteral("a wrong header"));
    const int objects = h.U16(at + 10);
    // The records, read as far as their sizes say, up to the end record.
    QByteArray data = head;
    TWmfObjects table(objects);
    TWmfMagnitudes magnitudes;
    uint32_t largest = 0;
    const int64_t maxBytes = ImageReadLimits().MaxBytes;
    for (;;) {
        const int64_t start = data.size();
        const QByteArray recordHead = ReadRecordHead(Stream, 6);
        const uint32_t words = qFromLittleEndian<uint32_t>(recordHead.constData());
        const uint16_t function = qFromLittleEndian<uint16_t>(recordHead.constData() + 4);
        if (words < 3 || int64_t(words) * 2 > maxBytes - start) Invalid(QStringLiteral("a record of %1 words").arg(words));
        AppendRecord(Stream, data, recordHead, int64_t(words) * 2);
        largest = std::max(largest, words);
        const TReader record(data, start, int64_t(words) * 2);
        const TWmfRecord* known = FindWmfRecord(function);
        if (!known) Invalid(QStringLiteral("an unknown record 0x%1").arg(function, 4, 16, QLatin1Char('0')));
        if (int64_t(words) - 3 < known->MinParams)
            Invalid(QStringLiteral("record 0x%1 too short").arg(function, 4, 16, QLatin1Char('0')));
        // The block transfers without a bitmap have exactly their fixed words.
        const bool optionalDib = function == 0x0940 || function == 0x0B41;
        if (known->DibAt >= 0 && !(optionalDib && words == uint32_t((function >> 8) + 3)))
            CheckDib(record, 6 + int64_t(known->DibAt) * 2);
        CheckWmfParams(function, record, table);
        magnitudes.Note(function, record, start);
        if (function == 0) break;
    }
    // The header's sizes made to agree with the records (libwmf trusts them).
    qToLittleEndian<uint32_t>(uint32_t((data.size() - at) / 2), data.data() + at + 6);
    qToLittleEndian<uint32_t>(largest, data.data() + at + 12);
    double unitsX = 0, unitsY = 0;
    if (Placeable) {
        unitsX = std::abs(h.I16(10) - h.I16(6));
        unitsY = std::abs(h.I16(12) - h.I16(8));
    } else {
        int width = 0, height = 0;
        ScanWmf(data, Dpi, m.Frame, width, height);
        if (!WithinImageReadLimits(width, height))
            Invalid(QStringLiteral("a picture of %1 x %2 pixels").arg(width).arg(height));
        m.Width = width;
        m.Height = height;
        unitsX = m.Frame.width();
        unitsY = m.Frame.height();
    }
    magnitudes.CheckRectangles(unitsX, unitsY, m.Width, m.Height);
    magnitudes.Clamp(data, unitsX, unitsY, m.Width, m.Height);
    m.Data = data;
    return m;
}

// ---- EMF -------------------------------------------------------------------------------------------------

// Records that name an object table entry, and where (byte offset in the record): the creating ones and
// those that select, delete or use one. Stock objects (bit 31 set) are not in the table.
struct TEmfObjectRecord {
    uint32_t Type;
    int At;
    bool Creates;
};
constexpr TEmfObjectRecord CEmfObjectRecords[] = {
    {37, 8, false},  {40, 8, false},  {48, 8, false},  {50, 8, false},  {51, 8, false},  {71, 24, false},
    {72, 24, false}, {38, 8, true},   {39, 8, true},   {49, 8, true},   {82, 8, true},   {93, 8, true},
    {94, 8, true},   {95, 8, true},   {99, 8, true},   {122, 8, true},
};

// Text given as glyph indices sends libemf2svg to fontconfig, which it then shuts down (FcFini) under
// Qt's feet: such text is dropped (no characters) in our copy of the record.
constexpr uint32_t CEtoGlyphIndex = 0x0010;

void DropGlyphIndexText(QByteArray& Data, int64_t Start, uint32_t Type, uint32_t Size)
{
    const auto dropAt = [&](int64_t text) {  // an EMRTEXT: reference (8), characters, offset, options
        if (text + 16 > Size) return;
        const uint32_t options = qFromLittleEndian<uint32_t>(Data.constData() + Start + text + 16);
        if (options & CEtoGlyphIndex) qToLittleEndian<uint32_t>(0, Data.data() + Start + text + 8);
    };
    if (Type == 83 || Type == 84) {  // EMR_EXTTEXTOUTA / W: bounds, mode, scales, then the text
        dropAt(36);
    } else if ((Type == 96 || Type == 97) && Size >= 40) {  // EMR_POLYTEXTOUTA / W: a count of them
        const uint32_t count = qFromLittleEndian<uint32_t>(Data.constData() + Start + 36);
        for (uint32_t i = 0; i < count && 40 + int64_t(i) * 40 + 40 <= Size; ++i) dropAt(40 + int64_t(i) * 40);
    }
}

void CheckEmfObject(const TReader& Record, uint32_t Type, uint32_t Handles)
{
    for (const TEmfObjectRecord& r : CEmfObjectRecords) {
        if (r.Type != Type) continue;
        const uint32_t index = Record.U32(r.At);
        if (!r.Creates && (index & 0x80000000u)) return;
        if (index == 0 || index >= Handles) Invalid(QStringLiteral("object %1 out of range").arg(index));
        return;
    }
}

// The header's description (nDescription UTF-16 units at offDescription) is only text, which renderers
// convert without looking where it lies: one that does not lie wholly inside the header record, or an
// offset without a length, is dropped (both fields zero) and the picture is read without it.
void KeepDescriptionInHeader(QByteArray& Data, uint32_t HeaderSize)
{
    const int64_t count = qFromLittleEndian<uint32_t>(Data.constData() + 60);
    const int64_t offset = qFromLittleEndian<uint32_t>(Data.constData() + 64);
    const bool inside = count > 0 && offset >= CEmfHeaderSize && offset <= HeaderSize && 2 * count <= HeaderSize - offset;
    if (inside || (count == 0 && offset == 0)) return;
    qToLittleEndian<uint32_t>(0, Data.data() + 60);
    qToLittleEndian<uint32_t>(0, Data.data() + 64);
}

// Where the records that carry bitmaps keep each bitmap's header and bits (offset and size fields, both
// counted from the record's start; a size of 0: no bitmap).
struct TEmfBitmapField {
    uint32_t Type;
    size_t OffBmi, CbBmi, OffBits, CbBits;
};
#define BRS_EMF_BITMAP(type, record, prefix, suffix)                                                     \
    TEmfBitmapField                                                                                       \
    {                                                                                                     \
        type, offsetof(record, prefix##Bmi##suffix), offsetof(record, cb##Bmi##suffix),                   \
            offsetof(record, prefix##Bits##suffix), offsetof(record, cb##Bits##suffix)                    \
    }
const TEmfBitmapField CEmfBitmapFields[] = {
    BRS_EMF_BITMAP(U_EMR_BITBLT, U_EMRBITBLT, off, Src),
    BRS_EMF_BITMAP(U_EMR_STRETCHBLT, U_EMRSTRETCHBLT, off, Src),
    BRS_EMF_BITMAP(U_EMR_MASKBLT, U_EMRMASKBLT, off, Src),
    BRS_EMF_BITMAP(U_EMR_MASKBLT, U_EMRMASKBLT, off, Mask),
    BRS_EMF_BITMAP(U_EMR_PLGBLT, U_EMRPLGBLT, off, Src),
    BRS_EMF_BITMAP(U_EMR_PLGBLT, U_EMRPLGBLT, off, Mask),
    BRS_EMF_BITMAP(U_EMR_SETDIBITSTODEVICE, U_EMRSETDIBITSTODEVICE, off, Src),
    BRS_EMF_BITMAP(U_EMR_STRETCHDIBITS, U_EMRSTRETCHDIBITS, off, Src),
    BRS_EMF_BITMAP(U_EMR_CREATEMONOBRUSH, U_EMRCREATEMONOBRUSH, off, ),
    BRS_EMF_BITMAP(U_EMR_CREATEDIBPATTERNBRUSHPT, U_EMRCREATEDIBPATTERNBRUSHPT, off, ),
    BRS_EMF_BITMAP(U_EMR_ALPHABLEND, U_EMRALPHABLEND, off, Src),
    BRS_EMF_BITMAP(U_EMR_TRANSPARENTBLT, U_EMRTRANSPARENTBLT, off, Src),
};
#undef BRS_EMF_BITMAP

// The pixels of the bitmaps one record holds, each within the read limits: the renderer decodes every one
// of them into a picture of its own beside the drawing. A JPEG or PNG bitmap counts by the size its own
// header declares when that is the larger.
int64_t EmfBitmapPixels(const TReader& Record, uint32_t Type)
{
    int64_t pixels = 0;
    for (const TEmfBitmapField& f : CEmfBitmapFields) {
        if (f.Type != Type) continue;
        const uint32_t offBmi = Record.U32(int64_t(f.OffBmi)), cbBmi = Record.U32(int64_t(f.CbBmi));
        if (cbBmi == 0) continue;
        if (cbBmi < 12 || int64_t(offBmi) + 12 > Record.Size()) Invalid(QStringLiteral("a bitmap header past its record"));
        const uint32_t headerSize = Record.U32(offBmi);
        int64_t width = 0, height = 0;
        uint32_t compression = 0;
        if (headerSize == 12) {
            width = Record.U16(offBmi + 4);
            height = Record.U16(offBmi + 6);
        } else {
            width = std::abs(int64_t(Record.I32(offBmi + 4)));
            height = std::abs(int64_t(Record.I32(offBmi + 8)));
            compression = Record.U32(offBmi + 16);
        }
        if (compression == U_BI_JPEG || compression == U_BI_PNG) {
            const uint32_t offBits = Record.U32(int64_t(f.OffBits)), cbBits = Record.U32(int64_t(f.CbBits));
            if (int64_t(offBits) + cbBits > Record.Size()) Invalid(QStringLiteral("bitmap bits past their record"));
            QByteArray bits = QByteArray::fromRawData(Record.Bytes(offBits), qsizetype(cbBits));
            QBuffer in(&bits);
            in.open(QIODevice::ReadOnly);
            const QSize declared = QImageReader(&in, compression == U_BI_PNG ? "png" : "jpeg").size();
            if (declared.isValid() && int64_t(declared.width()) * declared.height() > width * height) {
                width = declared.width();
                height = declared.height();
            }
        }
        if (width == 0 || height == 0) continue;  // nothing to decode
        if (!WithinImageReadLimits(width, height))
            Invalid(QStringLiteral("a bitmap of %1 x %2 pixels").arg(width).arg(height));
        pixels += width * height;
    }
    return pixels;
}

TMetafile ReadEmf(QIODevice& Stream, int Dpi)
{
    TMetafile m;
    m.Kind = TKind::Emf;
    QByteArray data;
    const int64_t maxBytes = ImageReadLimits().MaxBytes;
    int64_t records = 0;
    uint32_t handles = 0;
    for (;;) {
        const int64_t start = data.size();
        const QByteArray recordHead = ReadRecordHead(Stream, 8);
        const uint32_t type = qFromLittleEndian<uint32_t>(recordHead.constData());
        const uint32_t size = qFromLittleEndian<uint32_t>(recordHead.constData() + 4);
        if (size < 8 || size % 4 != 0 || int64_t(size) > maxBytes - start)
            Invalid(QStringLiteral("a record of %1 bytes").arg(size));
        if ((records == 0) != (type == CEmrHeader)) Invalid(QStringLiteral("a misplaced header"));
        if (type < 1 || type > 122) Invalid(QStringLiteral("an unknown record %1").arg(type));
        AppendRecord(Stream, data, recordHead, size);
        ++records;
        if (!U_emf_record_safe(data.constData() + start)) Invalid(QStringLiteral("a damaged record %1").arg(type));
        if (records == 1) {
            if (size < CEmfHeaderSize) Invalid(QStringLiteral("a wrong header"));
            handles = qFromLittleEndian<uint16_t>(data.constData() + 56);
            KeepDescriptionInHeader(data, size);
        }
        CheckEmfObject(TReader(data, start, size), type, handles);
        m.BitmapPixels += EmfBitmapPixels(TReader(data, start, size), type);
        DropGlyphIndexText(data, start, type, size);
        if (type == CEmrEof) break;
    }
    const TReader h(data, 0, qFromLittleEndian<uint32_t>(data.constData() + 4));
    if (h.Size() < CEmfHeaderSize || h.U32(40) != 0x464D4520) Invalid(QStringLiteral("a wrong header"));
    if (h.U16(56) == 0) Invalid(QStringLiteral("no object table"));
    const int64_t frameLeft = h.I32(24), frameTop = h.I32(28), frameRight = h.I32(32), frameBottom = h.I32(36);
    const int64_t devWidth = h.I32(72), devHeight = h.I32(76), mmWidth = h.I32(80), mmHeight = h.I32(84);
    if (devWidth <= 0 || devHeight <= 0 || mmWidth <= 0 || mmHeight <= 0)
        Invalid(QStringLiteral("no reference device"));
    const int64_t frameWidth = frameRight - frameLeft, frameHeight = frameBottom - frameTop;
    if (frameWidth <= 0 || frameHeight <= 0) Invalid(QStringLiteral("an empty frame"));
    const int64_t width = (frameWidth * Dpi + 1270) / 2540, height = (frameHeight * Dpi + 1270) / 2540;
    if (!WithinImageReadLimits(width, height))
        Invalid(QStringLiteral("a picture of %1 x %2 pixels").arg(width).arg(height));
    m.Width = int(width);
    m.Height = int(height);
    // The frame in the reference device's pixels, whole pixels as the device draws them, relative to the
    // bounds, whose corner is the SVG's origin.
    const double sx = double(devWidth) / (mmWidth * 100.0), sy = double(devHeight) / (mmHeight * 100.0);
    const double left = std::round(frameLeft * sx) - h.I32(8), top = std::round(frameTop * sy) - h.I32(12);
    m.Frame = QRectF(left, top, std::max(1.0, std::round(frameWidth * sx)), std::max(1.0, std::round(frameHeight * sy)));
    // The header's sizes made to agree with the records read.
    qToLittleEndian<uint32_t>(uint32_t(data.size()), data.data() + 48);
    qToLittleEndian<uint32_t>(uint32_t(records), data.data() + 52);
    m.Data = data;
    return m;
}

}  // namespace

bool IsMetafileSignature(const QByteArray& First100)
{
    if (First100.size() < 4) return false;
    const uint32_t first = qFromLittleEndian<uint32_t>(First100.constData());
    if (first == CPlaceableKey) return true;
    return first == 1 && First100.size() >= 44 && First100.mid(40, 4) == QByteArray(" EMF");
}

TMetafile ReadMetafile(QIODevice& Stream, int Dpi)
{
    const QByteArray first = Stream.peek(44);
    if (first.size() < 4) Invalid(QStringLiteral("no header"));
    const uint32_t key = qFromLittleEndian<uint32_t>(first.constData());
    if (key == CPlaceableKey) return ReadWmf(Stream, true, Dpi);
    if (key == CEmrHeader) return ReadEmf(Stream, Dpi);
    return ReadWmf(Stream, false, Dpi);
}

}  // namespace brs::metafile
