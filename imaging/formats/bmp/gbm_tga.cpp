// GBM handler for Truevision Targa files: reads colour-mapped (8 bits, 24-bit map entries), true-colour
// (16, 24, 32 bits) and grey (8 bits) images, plain or run-length encoded, with either row origin; writes
// plain colour-mapped 8-bit and true-colour 24-bit images.
#include "gbm.h"

#include <algorithm>
#include <cstring>

namespace brs {

namespace {

constexpr int CHeaderBytes = 18;
constexpr uint8_t CTopOriginBit = 0x20;

// The 18-byte header's fields.
struct TTgaHeader {
    // A view only: it holds no copy, so the 18 bytes must outlive it. The entries below point it
    // at the header kept in the GBM.
    const uint8_t* b;
    int IdLength() const { return b[0]; }
    int ImageType() const { return b[2]; }
    int MapFirst() const { return GbmGet16(b + 3); }
    int MapLength() const { return GbmGet16(b + 5); }
    int MapEntryBits() const { return b[7]; }
    int Width() const { return GbmGet16(b + 12); }
    int Height() const { return GbmGet16(b + 14); }
    int Depth() const { return b[16]; }
    bool TopFirst() const { return (b[17] & CTopOriginBit) != 0; }
    // Holds only after ValidTypeAndDepth has accepted the type, which leaves 9, 10 and 11 as the
    // values from 9 up.
    bool Rle() const { return ImageType() >= 9; }
    // 15-bit entries occupy two bytes each, hence the 16. A map of 256 entries of 24 bits gives
    // 256 x 24 / 8 = 768 bytes.
    int64_t MapBytes() const { return int64_t(MapLength()) * (MapEntryBits() == 15 ? 16 : MapEntryBits()) / 8; }
    // Counts a colour map even for true-colour and grey images, so that a map they carry is
    // skipped. With no identification field and a 768-byte map the pixels start at 18 + 0 + 768 =
    // 786.
    int64_t DataOffset() const { return CHeaderBytes + IdLength() + MapBytes(); }
};

// The later entries lean on this check: ReadPalette takes three bytes per map entry, and pixels
// are one to four whole bytes.
bool ValidTypeAndDepth(const TTgaHeader& t)
{
    switch (t.ImageType()) {
    case 1:
    case 9: return t.Depth() == 8 && t.MapEntryBits() == 24;
    case 2:
    case 10: return t.Depth() == 16 || t.Depth() == 24 || t.Depth() == 32;
    case 3:
    case 11: return t.Depth() == 8;
    default: return false;
    }
}

}  // namespace

bool GbmTgaTypeSupported(const uint8_t* Header) { return ValidTypeAndDepth(TTgaHeader{Header}); }

namespace {

GBM_ERR ReadHeader(QIODevice& s, GBM& gbm, const QString&)
{
    gbm = GBM{};
    uint8_t* h = gbm.tga.Header;
    if (!GbmReadAt(s, 0, h, CHeaderBytes))
        return GBM_ERR_READ;
    const TTgaHeader t{h};
    if (!ValidTypeAndDepth(t))
        return GBM_ERR_NOT_SUPP;
    if (t.Width() < 1 || t.Height() < 1)
        return GBM_ERR_BAD_SIZE;
    // The identification field and the colour map must lie inside the stream.
    if (t.DataOffset() > s.size())
        return GBM_ERR_BAD_SIZE;
    gbm.w = t.Width();
    gbm.h = t.Height();
    // 16-bit and 32-bit pixels are widened or cut to 24 bits by ConvertRow, so the caller's rows
    // need three bytes per pixel, not the file's depth.
    gbm.bpp = t.Depth() == 8 ? 8 : 24;
    return GBM_ERR_OK;
}

GBM_ERR ReadPalette(QIODevice& s, GBM& gbm, GBMRGB* palette)
{
    const TTgaHeader t{gbm.tga.Header};
    std::fill_n(palette, GBM_PALETTE_SIZE, GBMRGB{});
    // Grey images have no palette of their own to use; a ramp makes each pixel value its own grey
    // level.
    if (t.ImageType() == 3 || t.ImageType() == 11) {
        for (int i = 0; i < 256; ++i)
            palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        return GBM_ERR_OK;
    }
    if (gbm.bpp != 8)
        return GBM_ERR_OK;
    std::vector<uint8_t> map(size_t(t.MapLength()) * 3);
    if (!GbmReadAt(s, CHeaderBytes + t.IdLength(), map.data(), int64_t(map.size())))
        return GBM_ERR_READ;
    // Entries land at their own index, so pixel values need no offset later. Those past 255 are
    // dropped: with a first index of 250 and 10 entries, only the first six are kept.
    for (int i = 0; i < t.MapLength() && t.MapFirst() + i < 256; ++i)
        palette[t.MapFirst() + i] = {map[3 * i + 2], map[3 * i + 1], map[3 * i]};
    return GBM_ERR_OK;
}

// One file row of raw pixels into a bitmap row: 8 and 24 bits as stored, 16 bits (blue in bits 0-4, green
// 5-9, red 10-14) as bytes of the 5-bit value times 8, 32 bits without their fourth byte.
void ConvertRow(const uint8_t* in, int w, int depth, uint8_t* row)
{
    switch (depth) {
    case 8: std::memcpy(row, in, size_t(w)); break;
    case 24: std::memcpy(row, in, size_t(w) * 3); break;
    case 16:
        for (int x = 0; x < w; ++x) {
            const uint16_t v = GbmGet16(in + 2 * x);
            // The low three bits stay 0, so the largest value 31 becomes 248, not 255.
            row[3 * x] = uint8_t((v & 31) << 3);
            row[3 * x + 1] = uint8_t(((v >> 5) & 31) << 3);
            row[3 * x + 2] = uint8_t(((v >> 10) & 31) << 3);
        }
        break;
    default:
        for (int x = 0; x < w; ++x)
            std::memcpy(row + 3 * x, in + 4 * x, 3);
    }
}

// Run-length packets read row by row: a packet header with bit 7 set repeats the one pixel that follows
// (header - 128) + 1 times, otherwise (header + 1) pixels follow as stored; packets run on across rows.
class TTgaRleReader {
public:
    TTgaRleReader(QIODevice& s, int pixelBytes) : FIn(s), FPixelBytes(pixelBytes) {}

    // Fills one file row of Width raw pixels; false when the stream ends inside it.
    bool Row(uint8_t* out, int width)
    {
        for (int x = 0; x < width; ++x, out += FPixelBytes) {
            // FLeft outlives the call, so a packet longer than the rest of this row goes on in the
            // next one.
            if (FLeft == 0 && !StartPacket())
                return false;
            --FLeft;
            if (FRepeat)
                std::memcpy(out, FPixel, size_t(FPixelBytes));
            else if (!ReadPixel(out))
                return false;
        }
        return true;
    }

private:
    bool StartPacket()
    {
        const int header = FIn.Get();
        if (header < 0)
            return false;
        // Header 0x83 gives (0x83 & 0x7F) + 1 = 4 pixels, repeated because bit 7 is set; 0x03
        // gives 4 pixels stored one by one.
        FLeft = (header & 0x7F) + 1;
        FRepeat = (header & 0x80) != 0;
        return !FRepeat || ReadPixel(FPixel);
    }
    bool ReadPixel(uint8_t* p)
    {
        for (int i = 0; i < FPixelBytes; ++i) {
            const int b = FIn.Get();
            if (b < 0)
                return false;
            p[i] = uint8_t(b);
        }
        return true;
    }

    TGbmReadAhead FIn;
    int FPixelBytes;
    int FLeft = 0;
    bool FRepeat = false;
    // Four bytes hold the largest pixel, 32 bits.
    uint8_t FPixel[4] = {};
};

GBM_ERR ReadData(QIODevice& s, GBM& gbm, const GBM_ROWS& rows, TGbmProgress& progress)
{
    const TTgaHeader t{gbm.tga.Header};
    progress.Report(0, 0, 100);
    if (gbm_file_lseek(s, t.DataOffset(), 0) != t.DataOffset())
        return GBM_ERR_READ;
    const int pixelBytes = t.Depth() / 8;
    const int64_t fileRow = int64_t(gbm.w) * pixelBytes;
    // Rows count from the bottom, so a top-first file is turned over: with a height of 100, file
    // row 0 goes to row 99.
    const auto target = [&](int y) { return rows.Row(t.TopFirst() ? gbm.h - 1 - y : y); };
    std::vector<uint8_t> in(static_cast<size_t>(fileRow));
    // Takes no bytes until Row is called, so plain files can still be read straight from the
    // stream.
    TTgaRleReader rle(s, pixelBytes);
    for (int y = 0; y < gbm.h; ++y) {
        // Unlike the PCX handler, a short file is an error here; rows converted before that point
        // stay filled.
        const bool read = t.Rle() ? rle.Row(in.data(), gbm.w) : GbmReadAll(s, in.data(), fileRow);
        if (!read)
            return GBM_ERR_READ;
        ConvertRow(in.data(), gbm.w, t.Depth(), target(y));
        // The last row already reports 100, except in a one-row image, where high equals low and
        // the percentage is 0; the report after the loop covers that case.
        progress.Report(y, 0, gbm.h - 1);
    }
    progress.Report(100, 0, 100);
    return GBM_ERR_OK;
}

GBM_ERR Write(QIODevice& s, const GBM& gbm, const GBMRGB* palette, const GBM_CROWS& rows, const QString&,
              TGbmProgress& progress)
{
    if (gbm.bpp != 8 && gbm.bpp != 24)
        return GBM_ERR_NOT_SUPP;
    // Width and height are stored in 16-bit fields.
    if (gbm.w < 1 || gbm.h < 1 || gbm.w > 0xFFFF || gbm.h > 0xFFFF)
        return GBM_ERR_BAD_SIZE;
    progress.Report(0, 0, 100);
    const bool mapped = gbm.bpp == 8;
    // Byte 17 stays 0, which marks the bottom row as first and lets the rows go out in memory
    // order.
    uint8_t h[CHeaderBytes] = {0, uint8_t(mapped ? 1 : 0), uint8_t(mapped ? 1 : 2)};
    if (mapped) {
        // The map is written with all 256 entries, matching the table below, however many colours
        // the image uses.
        GbmPut16(h + 5, 256);
        h[7] = 24;
    }
    GbmPut16(h + 12, uint32_t(gbm.w));
    GbmPut16(h + 14, uint32_t(gbm.h));
    h[16] = uint8_t(gbm.bpp);
    if (!GbmWriteAll(s, h, sizeof h))
        return GBM_ERR_WRITE;
    if (mapped) {
        uint8_t map[3 * 256];
        for (int i = 0; i < 256; ++i) {
            map[3 * i] = palette[i].b;
            map[3 * i + 1] = palette[i].g;
            map[3 * i + 2] = palette[i].r;
        }
        if (!GbmWriteAll(s, map, sizeof map))
            return GBM_ERR_WRITE;
    }
    // File rows carry no padding: 5 pixels of 24 bits write 15 bytes, though the row takes 16 in
    // memory.
    const int64_t rowBytes = int64_t(gbm.w) * (gbm.bpp / 8);
    for (int r = 0; r < gbm.h; ++r) {
        if (!GbmWriteAll(s, rows.Row(r), rowBytes))
            return GBM_ERR_WRITE;
        progress.Report(r, 0, gbm.h - 1);
    }
    progress.Report(100, 0, 100);
    return GBM_ERR_OK;
}

}  // namespace

const TGbmHandler CGbmTgaHandler = {
    {"Targa", "Truevision Targa/Vista bitmap", "TGA VST AFI"}, ReadHeader, ReadPalette, ReadData, Write};

}  // namespace brs
