// GBM handler for Windows 3.0 and OS/2 1.x and 2.0 bitmaps (reading only): 1, 4, 8 and 24 bits, bottom-up,
// uncompressed, RLE8 and RLE4, OS/2 bitmap arrays ("BA"). Everything else (16 and 32 bits, bit fields,
// top-down rows) is refused; the BMP format class reads those another way.
#include "gbm.h"

#include <algorithm>
#include <cstring>

namespace brs {

namespace {

constexpr uint16_t CBm = 'B' | 'M' << 8;
constexpr uint16_t CBa = 'B' | 'A' << 8;
enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2 };

bool ReadWord(QIODevice& s, uint16_t& w)
{
    uint8_t b[2];
    if (!GbmReadAll(s, b, 2))
        return false;
    w = GbmGet16(b);
    return true;
}

bool ValidInfoSize(uint32_t size) { return (size >= 16 && size <= 64 && size % 4 == 0) || size == 42 || size == 46; }

// The info header after its size field: width, height, planes and bit count, then the optional fields as
// far as the header reaches.
GBM_ERR ReadInfoHeader(QIODevice& s, GBM& gbm, uint32_t& planes, uint32_t& bitCount)
{
    TGbmBmpPrivate& p = gbm.bmp;
    if (p.Os2Old) {
        uint8_t b[8];
        if (!GbmReadAll(s, b, 8))
            return GBM_ERR_READ;
        gbm.w = GbmGet16(b);
        gbm.h = GbmGet16(b + 2);
        planes = GbmGet16(b + 4);
        bitCount = GbmGet16(b + 6);
        p.PaletteCount = bitCount <= 8 ? 1U << bitCount : 0;
        return GBM_ERR_OK;
    }
    if (!ValidInfoSize(p.InfoSize))
        return GBM_ERR_NOT_SUPP;
    uint8_t b[64] = {};
    if (!GbmReadAll(s, b + 4, p.InfoSize - 4))
        return GBM_ERR_READ;
    gbm.w = int32_t(GbmGet32(b + 4));
    gbm.h = int32_t(GbmGet32(b + 8));
    planes = GbmGet16(b + 12);
    bitCount = GbmGet16(b + 14);
    p.Compression = p.InfoSize > 16 ? GbmGet32(b + 16) : BI_RGB;
    const uint32_t most = bitCount <= 8 ? 1U << bitCount : 0;
    uint32_t used = p.InfoSize >= 33 ? GbmGet32(b + 32) : most;
    if (used == 0 && bitCount != 24)
        used = most;
    p.PaletteCount = std::min(used, most);
    return GBM_ERR_OK;
}

// Where the palette starts and how many bytes an entry takes.
int64_t PaletteOffset(const TGbmBmpPrivate& p) { return p.FileHeader + 14 + (p.Os2Old ? 12 : p.InfoSize); }
int PaletteEntryBytes(const TGbmBmpPrivate& p) { return p.Os2Old ? 3 : 4; }

GBM_ERR ReadHeader(QIODevice& s, GBM& gbm, const QString& options)
{
    gbm = GBM{};
    TGbmBmpPrivate& p = gbm.bmp;
    p.Inv = gbm_find_word(options, QStringLiteral("inv"));
    uint16_t magic = 0;
    if (!ReadWord(s, magic))
        return GBM_ERR_READ;
    if (magic == CBa) {
        uint8_t skip[12];
        if (!GbmReadAll(s, skip, 12) || !ReadWord(s, magic))
            return GBM_ERR_READ;
    }
    if (magic != CBm)
        return GBM_ERR_BAD_MAGIC;
    p.FileHeader = s.pos() - 2;
    uint8_t h[16];
    if (!GbmReadAll(s, h, 16))
        return GBM_ERR_READ;
    p.DataOffset = GbmGet32(h + 8);
    p.InfoSize = GbmGet32(h + 12);
    p.Os2Old = p.InfoSize == 12;
    uint32_t planes = 0, bitCount = 0;
    if (const GBM_ERR rc = ReadInfoHeader(s, gbm, planes, bitCount))
        return rc;
    if (gbm.w <= 0 || gbm.h <= 0 || planes != 1)
        return GBM_ERR_BAD_SIZE;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        return GBM_ERR_NOT_SUPP;
    gbm.bpp = int(bitCount);
    const bool compressionFits = p.Compression == BI_RGB || (p.Compression == BI_RLE8 && gbm.bpp == 8) ||
                                 (p.Compression == BI_RLE4 && gbm.bpp == 4);
    if (p.Os2Old ? p.Compression != BI_RGB : !compressionFits)
        return GBM_ERR_NOT_SUPP;
    // What the header points at must lie inside the stream: the palette, the pixel data, and for
    // uncompressed files every row of it.
    const int64_t size = s.size();
    const int64_t paletteEnd = PaletteOffset(p) + int64_t(p.PaletteCount) * PaletteEntryBytes(p);
    if (paletteEnd > size || p.DataOffset >= size)
        return GBM_ERR_BAD_SIZE;
    if (p.Compression == BI_RGB && GbmRowBytes(gbm.w, gbm.bpp) > (size - p.DataOffset) / gbm.h)
        return GBM_ERR_BAD_SIZE;
    return GBM_ERR_OK;
}

GBM_ERR ReadPalette(QIODevice& s, GBM& gbm, GBMRGB* palette)
{
    const TGbmBmpPrivate& p = gbm.bmp;
    std::fill_n(palette, GBM_PALETTE_SIZE, GBMRGB{});
    if (gbm.bpp > 8)
        return GBM_ERR_OK;
    const int entry = PaletteEntryBytes(p);
    std::vector<uint8_t> table(size_t(p.PaletteCount) * entry);
    if (!GbmReadAt(s, PaletteOffset(p), table.data(), int64_t(table.size())))
        return GBM_ERR_READ;
    for (uint32_t i = 0; i < p.PaletteCount; ++i) {
        const uint8_t* e = table.data() + size_t(i) * entry;
        palette[i] = {e[2], e[1], e[0]};
    }
    if (gbm.bpp == 1 && !p.Inv)
        std::swap(palette[0], palette[1]);
    return GBM_ERR_OK;
}

// Decodes RLE8 or RLE4 data into zeroed rows; skipped pixels stay 0 and writes outside the image are
// dropped. Stops at the end of the bitmap, past the last row, or at the end of the stream.
class TRleDecoder {
public:
    TRleDecoder(const GBM& gbm, const GBM_ROWS& rows, TGbmReadAhead& in) : FGbm(gbm), FRows(rows), FIn(in) {}

    void Run(bool four)
    {
        while (FRow < FGbm.h) {
            const int count = FIn.Get(), value = FIn.Get();
            if (count < 0 || value < 0)
                return;
            if (count > 0) {
                for (int i = 0; i < count; ++i)
                    Put(four ? (i & 1 ? value & 15 : value >> 4) : value);
                continue;
            }
            switch (value) {
            case 0: NextLine(); break;
            case 1: return;
            case 2: {
                const int dx = FIn.Get(), dy = FIn.Get();
                if (dx < 0 || dy < 0)
                    return;
                FX = std::min(FX + dx, FGbm.w);
                FRow = std::min(FRow + dy, FGbm.h);
                break;
            }
            default:
                if (!Absolute(value, four))
                    return;
            }
        }
    }

private:
    // An absolute run of n pixels, padded to 16 bits in the file.
    bool Absolute(int n, bool four)
    {
        const int bytes = four ? (n + 1) / 2 : n;
        int b = 0;
        for (int i = 0; i < n; ++i) {
            if (!four || !(i & 1))
                if ((b = FIn.Get()) < 0)
                    return false;
            Put(four ? (i & 1 ? b & 15 : b >> 4) : b);
        }
        if (bytes & 1)
            return FIn.Get() >= 0;
        return true;
    }

    void Put(int v)
    {
        if (FRow < FGbm.h && FX < FGbm.w) {
            uint8_t* row = FRows.Row(FRow);
            if (FGbm.bpp == 8)
                row[FX] = uint8_t(v);
            else
                row[FX >> 1] |= uint8_t(FX & 1 ? v & 15 : (v & 15) << 4);
            ++FX;
        }
    }

    void NextLine()
    {
        FX = 0;
        ++FRow;
    }

    const GBM& FGbm;
    const GBM_ROWS& FRows;
    TGbmReadAhead& FIn;
    int FX = 0;
    int FRow = 0;
};

GBM_ERR ReadData(QIODevice& s, GBM& gbm, const GBM_ROWS& rows, TGbmProgress& progress)
{
    const TGbmBmpPrivate& p = gbm.bmp;
    progress.Report(0, 0, 100);
    const int64_t rowBytes = GbmRowBytes(gbm.w, gbm.bpp);
    if (gbm_file_lseek(s, p.DataOffset, 0) != p.DataOffset)
        return GBM_ERR_READ;
    if (p.Compression == BI_RGB) {
        for (int r = 0; r < gbm.h; ++r)
            if (!GbmReadAll(s, rows.Row(r), rowBytes))
                return GBM_ERR_READ;
    } else {
        for (int r = 0; r < gbm.h; ++r)
            std::memset(rows.Row(r), 0, size_t(rowBytes));
        TGbmReadAhead in(s);
        TRleDecoder(gbm, rows, in).Run(p.Compression == BI_RLE4);
    }
    progress.Report(100, 0, 100);
    return GBM_ERR_OK;
}

GBM_ERR Write(QIODevice&, const GBM&, const GBMRGB*, const GBM_CROWS&, const QString&, TGbmProgress&)
{
    return GBM_ERR_NOT_SUPP;
}

}  // namespace

const TGbmHandler CGbmBmpHandler = {
    {"Bitmap", "OS/2 1.1, 1.2, 2.0 / Windows 3.0 bitmap", "BMP VGA BGA RLE DIB RL4 RL8"},
    ReadHeader, ReadPalette, ReadData, Write};

}  // namespace brs
