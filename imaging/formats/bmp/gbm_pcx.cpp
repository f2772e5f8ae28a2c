// GBM handler for ZSoft PCX files: reads 1 bit, 4 bits (one plane or four bit planes), 8 bits and 24 bits
// (three planes); writes version 5 files of 1, 4, 8 and 24 bits, run-length encoded.
#include "gbm.h"

#include <algorithm>
#include <cstring>

namespace brs {

namespace {

constexpr int CHeaderBytes = 128;
constexpr int CReadHeaderBytes = 70;
constexpr int CPaletteMarker = 12;

// The bits per plane and plane counts a file may have, with the image bits they give.
struct TPcxLayout {
    uint8_t BitsPerPlane, Planes;
    int Bpp;
};
constexpr TPcxLayout CLayouts[] = {{1, 1, 1}, {1, 4, 4}, {4, 1, 4}, {8, 1, 8}, {8, 3, 24}};

// Bytes one plane line needs for the width: bits rounded up to bytes.
int64_t LineBytesNeeded(int64_t w, int bitsPerPlane) { return (w * bitsPerPlane + 7) / 8; }

GBM_ERR ReadHeader(QIODevice& s, GBM& gbm, const QString&)
{
    gbm = GBM{};
    uint8_t h[CReadHeaderBytes];
    if (!GbmReadAt(s, 0, h, sizeof h))
        return GBM_ERR_READ;
    TGbmPcxPrivate& p = gbm.pcx;
    p.Version = h[1];
    if (h[0] != 10 || p.Version == 4 || p.Version > 5 || h[2] != 1)
        return GBM_ERR_BAD_MAGIC;
    p.BitsPerPlane = h[3];
    p.Planes = h[65];
    const auto layout = std::find_if(std::begin(CLayouts), std::end(CLayouts), [&](const TPcxLayout& l) {
        return l.BitsPerPlane == p.BitsPerPlane && l.Planes == p.Planes;
    });
    if (layout == std::end(CLayouts))
        return GBM_ERR_NOT_SUPP;
    gbm.bpp = layout->Bpp;
    const int w = int(GbmGet16(h + 8)) - GbmGet16(h + 4) + 1;
    const int hgt = int(GbmGet16(h + 10)) - GbmGet16(h + 6) + 1;
    if (w < 1 || hgt < 1)
        return GBM_ERR_BAD_SIZE;
    gbm.w = w;
    gbm.h = hgt;
    p.BytesPerLine = GbmGet16(h + 66);
    if (p.BytesPerLine < LineBytesNeeded(w, p.BitsPerPlane))
        return GBM_ERR_BAD_SIZE;
    return GBM_ERR_OK;
}

GBM_ERR ReadPalette(QIODevice& s, GBM& gbm, GBMRGB* palette)
{
    std::fill_n(palette, GBM_PALETTE_SIZE, GBMRGB{});
    uint8_t table[1 + 3 * 256];
    switch (gbm.bpp) {
    case 1:
        palette[1] = {255, 255, 255};
        return GBM_ERR_OK;
    case 4:
        if (!GbmReadAt(s, 16, table, 48))
            return GBM_ERR_READ;
        for (int i = 0; i < 16; ++i)
            palette[i] = {table[3 * i], table[3 * i + 1], table[3 * i + 2]};
        return GBM_ERR_OK;
    case 8:
        if (s.size() < CHeaderBytes + int64_t(sizeof table) || !GbmReadAt(s, s.size() - 769, table, sizeof table))
            return GBM_ERR_READ;
        if (table[0] != CPaletteMarker)
            return GBM_ERR_BAD_MAGIC;
        for (int i = 0; i < 256; ++i)
            palette[i] = {table[1 + 3 * i], table[2 + 3 * i], table[3 + 3 * i]};
        return GBM_ERR_OK;
    default:
        return GBM_ERR_OK;
    }
}

// The run-length decoder: runs go on across line ends; past the end of the stream every byte is 255.
class TPcxDecoder {
public:
    explicit TPcxDecoder(QIODevice& s) : FIn(s) {}
    uint8_t Next()
    {
        while (FRun == 0) {
            const uint8_t b = Raw();
            if ((b & 0xC0) != 0xC0)
                return b;
            FRun = b - 0xC0;  // a run of 0 copies gives nothing
            FValue = Raw();
        }
        --FRun;
        return FValue;
    }
    void Line(uint8_t* line, int n)
    {
        for (int i = 0; i < n; ++i)
            line[i] = Next();
    }
    // Every further byte is 255: the stream is exhausted and no run of another value is pending.
    bool OnlyFillLeft() const { return FEnded && (FRun == 0 || FValue == 255); }
    // The stream ran out: bytes of 255 stood in for the missing ones.
    bool Ended() const { return FEnded; }

private:
    uint8_t Raw()
    {
        const int b = FIn.Get();
        FEnded = FEnded || b < 0;
        return b < 0 ? 255 : uint8_t(b);
    }
    TGbmReadAhead FIn;
    int FRun = 0;
    uint8_t FValue = 0;
    bool FEnded = false;
};

// One decoded file line (all its planes) into a bitmap row.
void PlanesToRow(const GBM& gbm, const uint8_t* line, uint8_t* row)
{
    const int bpl = gbm.pcx.BytesPerLine;
    const int64_t rowBytes = GbmRowBytes(gbm.w, gbm.bpp);
    std::memset(row, 0, size_t(rowBytes));
    if (gbm.pcx.Planes == 1) {
        std::memcpy(row, line, size_t(std::min<int64_t>(LineBytesNeeded(gbm.w, gbm.bpp), bpl)));
    } else if (gbm.bpp == 4) {
        for (int x = 0; x < gbm.w; ++x) {
            int v = 0;
            for (int k = 0; k < 4; ++k)
                v |= ((line[k * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << k;
            row[x >> 1] |= uint8_t(x & 1 ? v : v << 4);
        }
    } else {
        for (int x = 0; x < gbm.w; ++x) {
            row[3 * x] = line[2 * bpl + x];
            row[3 * x + 1] = line[bpl + x];
            row[3 * x + 2] = line[x];
        }
    }
}

GBM_ERR ReadData(QIODevice& s, GBM& gbm, const GBM_ROWS& rows, TGbmProgress& progress)
{
    progress.Report(0, 0, 100);
    if (gbm_file_lseek(s, CHeaderBytes, 0) != CHeaderBytes)
        return GBM_ERR_READ;
    const int lineBytes = gbm.pcx.BytesPerLine * gbm.pcx.Planes;
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    TPcxDecoder decoder(s);
    for (int y = 0; y < gbm.h; ++y) {
        uint8_t* row = rows.Row(gbm.h - 1 - y);
        if (decoder.OnlyFillLeft()) {
            // A file cut short: the rest are rows of 255 bytes, made once (a tiny file may claim many long lines).
            std::fill(line.begin(), line.end(), uint8_t(255));
            PlanesToRow(gbm, line.data(), row);
            for (int rest = y + 1; rest < gbm.h; ++rest)
                std::memcpy(rows.Row(gbm.h - 1 - rest), row, size_t(GbmRowBytes(gbm.w, gbm.bpp)));
            break;
        }
        decoder.Line(line.data(), lineBytes);
        PlanesToRow(gbm, line.data(), row);
        progress.Report(y, 0, gbm.h - 1);
    }
    gbm.DataEnded = decoder.Ended();
    progress.Report(100, 0, 100);
    return GBM_ERR_OK;
}

// ---- Writing ------------------------------------------------------------------------------------------

// Appends one line's bytes, encoded: up to 63 equal bytes form a run; a run of 2 or more, or a single
// byte of 192 or above, is written as 192 + count and the byte.
void EncodeLine(const uint8_t* line, int n, std::vector<uint8_t>& out)
{
    for (int i = 0; i < n;) {
        int run = 1;
        while (i + run < n && run < 63 && line[i + run] == line[i])
            ++run;
        if (run > 1 || line[i] >= 0xC0)
            out.push_back(uint8_t(0xC0 + run));
        out.push_back(line[i]);
        i += run;
    }
}

int Brightness(const GBMRGB& c) { return 30 * c.r + 60 * c.g + 10 * c.b; }

// The file line of bitmap row `row`: the row's bytes, or three plane lines red, green, blue for 24 bits.
void RowToPlanes(const GBM& gbm, const uint8_t* row, int bpl, bool invert, uint8_t* line)
{
    if (gbm.bpp == 24) {
        std::memset(line, 0, size_t(bpl) * 3);
        for (int x = 0; x < gbm.w; ++x) {
            line[x] = row[3 * x + 2];
            line[bpl + x] = row[3 * x + 1];
            line[2 * bpl + x] = row[3 * x];
        }
        return;
    }
    std::memcpy(line, row, size_t(bpl));
    if (invert)
        for (int i = 0; i < bpl; ++i)
            line[i] = uint8_t(~line[i]);
}

GBM_ERR Write(QIODevice& s, const GBM& gbm, const GBMRGB* palette, const GBM_CROWS& rows, const QString&,
              TGbmProgress& progress)
{
    if (gbm.bpp != 1 && gbm.bpp != 4 && gbm.bpp != 8 && gbm.bpp != 24)
        return GBM_ERR_NOT_SUPP;
    if (gbm.w < 1 || gbm.h < 1 || gbm.w > 65536 || gbm.h > 65536)
        return GBM_ERR_BAD_SIZE;
    progress.Report(0, 0, 100);
    const int bitsPerPlane = gbm.bpp == 24 ? 8 : gbm.bpp;
    const int planes = gbm.bpp == 24 ? 3 : 1;
    const int bpl = int((LineBytesNeeded(gbm.w, bitsPerPlane) + 1) & ~int64_t(1));
    if (bpl > 0xFFFF)
        return GBM_ERR_BAD_SIZE;
    uint8_t h[CHeaderBytes] = {10, 5, 1, uint8_t(bitsPerPlane)};
    GbmPut16(h + 8, uint32_t(gbm.w - 1));
    GbmPut16(h + 10, uint32_t(gbm.h - 1));
    // 1-bit lines are inverted when entry 1 is the darker colour, so that 1 stands for the brighter one.
    const bool invert = gbm.bpp == 1 && Brightness(palette[1]) < Brightness(palette[0]);
    // The header palette: 16 colours for 4 bits; for 1 bit the colours of the bit values 0 and 1 as written
    // (readers that take a 1-bit file's colours from there would show it inverted otherwise).
    const int headerColours = gbm.bpp == 4 ? 16 : gbm.bpp == 1 ? 2 : 0;
    for (int i = 0; i < headerColours; ++i) {
        const GBMRGB& c = palette[invert ? 1 - i : i];
        h[16 + 3 * i] = c.r;
        h[17 + 3 * i] = c.g;
        h[18 + 3 * i] = c.b;
    }
    h[65] = uint8_t(planes);
    GbmPut16(h + 66, uint32_t(bpl));
    GbmPut16(h + 68, 1);
    if (!GbmWriteAll(s, h, sizeof h))
        return GBM_ERR_WRITE;

    std::vector<uint8_t> line(size_t(bpl) * planes), encoded;
    for (int y = 0; y < gbm.h; ++y) {
        RowToPlanes(gbm, rows.Row(gbm.h - 1 - y), bpl, invert, line.data());
        encoded.clear();
        for (int k = 0; k < planes; ++k)
            EncodeLine(line.data() + size_t(k) * bpl, bpl, encoded);
        if (!GbmWriteAll(s, encoded.data(), int64_t(encoded.size())))
            return GBM_ERR_WRITE;
        progress.Report(y, 0, gbm.h - 1);
    }
    if (gbm.bpp == 8) {
        uint8_t table[1 + 3 * 256] = {CPaletteMarker};
        for (int i = 0; i < 256; ++i) {
            table[1 + 3 * i] = palette[i].r;
            table[2 + 3 * i] = palette[i].g;
            table[3 + 3 * i] = palette[i].b;
        }
        if (!GbmWriteAll(s, table, sizeof table))
            return GBM_ERR_WRITE;
    }
    progress.Report(100, 0, 100);
    return GBM_ERR_OK;
}

}  // namespace

const TGbmHandler CGbmPcxHandler = {
    {"PCX", "ZSoft PC Paintbrush Image format", "PCX PCC"}, ReadHeader, ReadPalette, ReadData, Write};

}  // namespace brs
