// Our ICO codec behind TIcon: the icon directory, the choice of entry, BMP entries with their AND mask,
// PNG entries through Qt's PNG reader (their chunks checked against the entry first), and the one-entry
// icon that saving writes.
#include "EnIcoGr.h"

#include "imaging/core/EnForeignRead.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace brs {

BRS_PUBLISHED(TIcon)

namespace {

[[noreturn]] void InvalidIcon() { throw EImageFormatError(QStringLiteral("Invalid icon")); }

int64_t RowBytes(int64_t Width, int BitCount) { return (Width * BitCount + 31) / 32 * 4; }

uint16_t U16(const uint8_t* p) { return qFromLittleEndian<uint16_t>(p); }
uint32_t U32(const uint8_t* p) { return qFromLittleEndian<uint32_t>(p); }

constexpr int CDirectorySize = 6;
constexpr int CEntrySize = 16;
const QByteArray CPngSignature("\x89PNG\r\n\x1a\n", 8);

struct TIconEntry {
    int Width = 0, Height = 0;  // from the directory (0 there means 256)
    int Depth = 0;              // bits per pixel of the entry's own data (32 for PNG)
    QByteArray Data;
};

// The entries of an icon file, each checked to lie inside it.
std::vector<TIconEntry> ReadDirectory(const QByteArray& file)
{
    const auto* p = reinterpret_cast<const uint8_t*>(file.constData());
    if (file.size() < CDirectorySize || U16(p) != 0 || U16(p + 2) != 1) InvalidIcon();
    const int count = U16(p + 4);
    if (count == 0 || file.size() < CDirectorySize + int64_t(count) * CEntrySize) InvalidIcon();
    std::vector<TIconEntry> entries;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = p + CDirectorySize + i * CEntrySize;
        const int64_t bytes = U32(e + 8), offset = U32(e + 12);
        if (bytes < 1 || offset < CDirectorySize || offset > file.size() || bytes > file.size() - offset)
            InvalidIcon();
        TIconEntry entry;
        entry.Width = e[0] ? e[0] : 256;
        entry.Height = e[1] ? e[1] : 256;
        entry.Data = file.mid(offset, bytes);
        if (entry.Data.startsWith(CPngSignature))
            entry.Depth = 32;
        else if (entry.Data.size() >= 40)
            entry.Depth = U16(reinterpret_cast<const uint8_t*>(entry.Data.constData()) + 14);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The 32 x 32 entry with the most colours; without one, the nearest size (larger first), most colours.
const TIconEntry& ChooseEntry(const std::vector<TIconEntry>& entries)
{
    const auto rank = [](const TIconEntry& e) {
        const bool exact = e.Width == CSystemIconSize && e.Height == CSystemIconSize;
        const int distance = std::abs(e.Width - CSystemIconSize);
        const bool smaller = e.Width < CSystemIconSize;
        // Lower is better, compared in order.
        return std::make_tuple(exact ? 0 : 1, distance, smaller ? 1 : 0, -e.Depth);
    };
    const TIconEntry* best = &entries.front();
    for (const TIconEntry& e : entries)
        if (rank(e) < rank(*best)) best = &e;
    return *best;
}

// A PNG entry, decoded as its samples stand: an icon's PNG image is shown without gamma correction (the
// file's opaque pixels keep their values whatever gAMA chunk it holds), with its own alpha. Qt's PNG
// reader converts no gamma unless asked to. What the entry's chunks declare is checked against the entry
// before libpng sees them: libpng takes memory for a chunk's declared length.
QImage DecodePngEntry(const QByteArray& data)
{
    QByteArray copy = data;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, "png");
    try {
        CheckForeignImage(copy, reader);
    } catch (const EImageSizeError& e) {
        // Icons say only that they are invalid; the log keeps what the entry claimed.
        qCInfo(lcImaging).noquote() << "icon PNG entry refused:" << e.Message();
        InvalidIcon();
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || !WithinImageReadLimits(size.width(), size.height())) InvalidIcon();
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) InvalidIcon();
    return picture.convertToFormat(QImage::Format_ARGB32);
}

// A BMP entry: header, colour table, colour rows and AND-mask rows, both bottom-up.
QImage DecodeBmpEntry(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const int64_t size = data.size();
    if (size < 40) InvalidIcon();
    const uint32_t headerSize = U32(p);
    const int64_t width = int32_t(U32(p + 4)), fullHeight = int32_t(U32(p + 8));
    const int bits = U16(p + 14);
    const uint32_t compression = U32(p + 16), colorsUsed = U32(p + 32);
    if (headerSize < 40 || headerSize > size || width < 1 || fullHeight < 2 || compression != 0) InvalidIcon();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) InvalidIcon();
    const int64_t height = fullHeight / 2;
    if (!WithinImageReadLimits(width, height)) InvalidIcon();
    // Palette entries; a true-colour entry's optional table of colours-used entries is skipped.
    const int64_t colors = bits <= 8 ? (colorsUsed ? int64_t(colorsUsed) : 1 << bits) : 0;
    const int64_t tableEntries = bits <= 8 ? colors : int64_t(colorsUsed);
    if (colors > (int64_t(1) << std::min(bits, 8)) || tableEntries > 256) InvalidIcon();
    const int64_t tableAt = headerSize, colorAt = tableAt + 4 * tableEntries;
    const int64_t colorRow = RowBytes(width, bits), maskRow = RowBytes(width, 1);
    const int64_t maskAt = colorAt + colorRow * height;
    if (colorAt > size || colorRow * height > size - colorAt) InvalidIcon();
    // 32-bit entries may carry their transparency in alpha alone and leave the mask out.
    const bool hasMask = maskRow * height <= size - maskAt;
    if (!hasMask && bits != 32) InvalidIcon();

    QList<QRgb> table;
    for (int64_t i = 0; i < colors; ++i) {
        const uint8_t* q = p + tableAt + 4 * i;
        table.append(qRgb(q[2], q[1], q[0]));
    }
    bool anyAlpha = false;
    if (bits == 32)
        for (int64_t y = 0; y < height && !anyAlpha; ++y)
            for (int64_t x = 0; x < width && !anyAlpha; ++x) anyAlpha = p[colorAt + y * colorRow + 4 * x + 3] != 0;

    QImage picture(int(width), int(height), QImage::Format_ARGB32);
    if (picture.isNull()) throw Exception(QStringLiteral("Out of resources"));
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = p + colorAt + (height - 1 - y) * colorRow;
        const uint8_t* mask = hasMask ? p + maskAt + (height - 1 - y) * maskRow : nullptr;
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(int(y)));
        for (int64_t x = 0; x < width; ++x) {
            QRgb c = 0;
            int alpha = 255;
            switch (bits) {
            case 1: c = table.value((row[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: c = table.value(x & 1 ? row[x >> 1] & 15 : row[x >> 1] >> 4); break;
            case 8: c = table.value(row[x]); break;
            case 24: c = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
            default:
                c = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
                if (anyAlpha) alpha = row[4 * x + 3];
                break;
            }
            if (!anyAlpha && mask && (mask[x >> 3] >> (7 - (x & 7))) & 1) alpha = 0;
            out[x] = qRgba(qRed(c), qGreen(c), qBlue(c), alpha);
        }
    }
    return picture;
}

// 1 where the picture is less than half opaque.
QImage MaskOf(const QImage& picture)
{
    QImage mask(picture.size(), QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        uint8_t* out = mask.scanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(row[x]) < 128) out[x >> 3] |= uint8_t(0x80U >> (x & 7));
    }
    return mask;
}

}  // namespace

int TIconGraphic::GetImageCount(QIODevice& Stream)
{
    // The directory's entry count, as far as the entries it declares are present.
    const QByteArray head = Stream.peek(CDirectorySize);
    if (head.size() < CDirectorySize) return 1;
    const int declared = U16(reinterpret_cast<const uint8_t*>(head.constData()) + 4);
    const qint64 present = (Stream.size() - Stream.pos() - CDirectorySize) / CEntrySize;
    return int(std::max<qint64>(1, std::min<qint64>(declared, present)));
}

bool IsIconStream(QIODevice& Stream)
{
    const QByteArray head = Stream.peek(CDirectorySize + CEntrySize);
    if (head.size() < CDirectorySize + CEntrySize) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(head.constData());
    const auto fits = [](uint8_t size) { return size == 16 || size == 32 || size == 64; };
    return U16(p + 2) < 2 && U16(p + 4) > 0 && fits(p[6]) && fits(p[7]);
}

void TIcon::SetPicture(const QImage& Color, const QImage& Mask)
{
    if (Color.isNull()) {
        FPicture = FMask = QImage();
        Changed(this);
        return;
    }
    if (Color.width() > 256 || Color.height() > 256 || (!Mask.isNull() && Mask.size() != Color.size()))
        InvalidIcon();
    QImage picture = Color.convertToFormat(QImage::Format_ARGB32);
    const QImage mask = Mask.isNull() ? QImage() : Mask.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const bool transparent = !mask.isNull() && mask.pixelIndex(x, y) == 1;
            row[x] = transparent ? (row[x] & 0x00FFFFFFU) : (row[x] | 0xFF000000U);
        }
    }
    FPicture = picture;
    FMask = MaskOf(picture);
    Changed(this);
}

void TIcon::SetWidth(int) { throw EInvalidGraphic(QStringLiteral("Changing the size of an icon is not supported")); }
void TIcon::SetHeight(int) { throw EInvalidGraphic(QStringLiteral("Changing the size of an icon is not supported")); }

void TIcon::Draw(QPainter& Canvas, const QRect& Rect)
{
    if (FPicture.isNull()) return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Canvas.drawImage(Rect, FPicture);
    Canvas.restore();
}

void TIcon::LoadFromStream(QIODevice& Stream)
{
    // Icons are small: a stream larger than a codec may take for one image is no icon.
    if (Stream.size() - Stream.pos() > ImageReadLimits().MaxBytes) InvalidIcon();
    const QByteArray file = Stream.readAll();
    const std::vector<TIconEntry> entries = ReadDirectory(file);
    const TIconEntry& entry = ChooseEntry(entries);
    QImage picture = entry.Data.startsWith(CPngSignature) ? DecodePngEntry(entry.Data) : DecodeBmpEntry(entry.Data);
    FMask = MaskOf(picture);
    FPicture = std::move(picture);
    Changed(this);
}

void TIcon::SaveToStream(QIODevice& Stream)
{
    if (FPicture.isNull()) throw EInvalidGraphic(QStringLiteral("Icon image is empty"));
    const int w = FPicture.width(), h = FPicture.height();
    const int64_t colorRow = RowBytes(w, 24), maskRow = RowBytes(w, 1);
    const int64_t imageBytes = (colorRow + maskRow) * h;
    QByteArray file(CDirectorySize + CEntrySize + 40, '\0');
    auto* p = reinterpret_cast<uint8_t*>(file.data());
    qToLittleEndian<uint16_t>(1, p + 2);  // an icon
    qToLittleEndian<uint16_t>(1, p + 4);  // one entry
    uint8_t* e = p + CDirectorySize;
    e[0] = uint8_t(w & 0xFF);  // 256 is written as 0
    e[1] = uint8_t(h & 0xFF);
    qToLittleEndian<uint16_t>(1, e + 4);
    qToLittleEndian<uint16_t>(24, e + 6);
    qToLittleEndian<uint32_t>(uint32_t(40 + imageBytes), e + 8);
    qToLittleEndian<uint32_t>(CDirectorySize + CEntrySize, e + 12);
    uint8_t* b = e + CEntrySize;
    qToLittleEndian<uint32_t>(40, b);
    qToLittleEndian<int32_t>(w, b + 4);
    qToLittleEndian<int32_t>(2 * h, b + 8);  // colour rows and mask rows
    qToLittleEndian<uint16_t>(1, b + 12);
    qToLittleEndian<uint16_t>(24, b + 14);
    qToLittleEndian<uint32_t>(uint32_t(imageBytes), b + 20);
    QByteArray rows(imageBytes, '\0');
    auto* colors = reinterpret_cast<uint8_t*>(rows.data());
    uint8_t* masks = colors + colorRow * h;
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(FPicture.constScanLine(y));
        const uint8_t* maskIn = FMask.constScanLine(y);
        uint8_t* out = colors + (h - 1 - y) * colorRow;
        for (int x = 0; x < w; ++x) {
            out[3 * x] = uint8_t(qBlue(in[x]));
            out[3 * x + 1] = uint8_t(qGreen(in[x]));
            out[3 * x + 2] = uint8_t(qRed(in[x]));
        }
        std::memcpy(masks + (h - 1 - y) * maskRow, maskIn, size_t(std::min<int64_t>(maskRow, FMask.bytesPerLine())));
    }
    file.append(rows);
    if (Stream.write(file) != file.size()) throw EWriteError(QStringLiteral("Stream write error"));
}

void TIcon::Assign(TPersistent* Source)
{
    if (auto* icon = dynamic_cast<TIcon*>(Source)) {
        if (icon == this) return;
        FPicture = icon->FPicture;
        FMask = icon->FMask;
        Changed(this);
    } else {
        inherited::Assign(Source);
    }
}

}  // namespace brs
