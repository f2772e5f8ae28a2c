#include "EnJpgBands.h"

#include "imaging/core/EnParallel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brs {

namespace {

// Eight 32-bit lanes. Sums wrap as unsigned values (damaged data may overflow them); the shifts that
// scale results down are arithmetic.
using TLanes = uint32_t __attribute__((vector_size(32)));
using TSignedLanes = int32_t __attribute__((vector_size(32)));

// The accurate integer inverse DCT: 13-bit constants, two extra bits kept between the passes.
constexpr int CConstBits = 13;
constexpr int CPass1Bits = 2;
constexpr uint32_t Fix(double x) { return uint32_t(int32_t(x * (1 << CConstBits) + 0.5)); }
constexpr uint32_t Neg(uint32_t x) { return 0u - x; }
constexpr uint32_t F0_298631336 = Fix(0.298631336), F0_390180644 = Fix(0.390180644), F0_541196100 = Fix(0.541196100),
                   F0_765366865 = Fix(0.765366865), F0_899976223 = Fix(0.899976223), F1_175875602 = Fix(1.175875602),
                   F1_501321110 = Fix(1.501321110), F1_847759065 = Fix(1.847759065), F1_961570560 = Fix(1.961570560),
                   F2_053119869 = Fix(2.053119869), F2_562915447 = Fix(2.562915447), F3_072711026 = Fix(3.072711026);

// One pass over eight lines at once: In [k] holds frequency k of each line, Out [j] position j, scaled down
// by Shift bits with rounding.
template <int Shift>
inline void InverseDct8(const TLanes* In, TLanes* Out)
{
    TLanes z2 = In[2], z3 = In[6];
    TLanes z1 = (z2 + z3) * F0_541196100;
    TLanes tmp2 = z1 + z3 * Neg(F1_847759065);
    TLanes tmp3 = z1 + z2 * F0_765366865;
    z2 = In[0];
    z3 = In[4];
    TLanes tmp0 = (z2 + z3) << CConstBits;
    TLanes tmp1 = (z2 - z3) << CConstBits;
    const TLanes tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    tmp0 = In[7];
    tmp1 = In[5];
    tmp2 = In[3];
    tmp3 = In[1];
    z1 = tmp0 + tmp3;
    z2 = tmp1 + tmp2;
    z3 = tmp0 + tmp2;
    TLanes z4 = tmp1 + tmp3;
    const TLanes z5 = (z3 + z4) * F1_175875602;
    tmp0 *= F0_298631336;
    tmp1 *= F2_053119869;
    tmp2 *= F3_072711026;
    tmp3 *= F1_501321110;
    z1 *= Neg(F0_899976223);
    z2 *= Neg(F2_562915447);
    z3 *= Neg(F1_961570560);
    z4 *= Neg(F0_390180644);
    z3 += z5;
    z4 += z5;
    tmp0 += z1 + z3;
    tmp1 += z2 + z4;
    tmp2 += z2 + z3;
    tmp3 += z1 + z4;

    constexpr uint32_t round = 1u << (Shift - 1);
    Out[0] = TLanes(TSignedLanes(tmp10 + tmp3 + round) >> Shift);
    Out[7] = TLanes(TSignedLanes(tmp10 - tmp3 + round) >> Shift);
    Out[1] = TLanes(TSignedLanes(tmp11 + tmp2 + round) >> Shift);
    Out[6] = TLanes(TSignedLanes(tmp11 - tmp2 + round) >> Shift);
    Out[2] = TLanes(TSignedLanes(tmp12 + tmp1 + round) >> Shift);
    Out[5] = TLanes(TSignedLanes(tmp12 - tmp1 + round) >> Shift);
    Out[3] = TLanes(TSignedLanes(tmp13 + tmp0 + round) >> Shift);
    Out[4] = TLanes(TSignedLanes(tmp13 - tmp0 + round) >> Shift);
}

#if defined(__clang__)
#define BRS_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define BRS_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, TIndex{__VA_ARGS__})
#endif
using TIndex = int32_t __attribute__((vector_size(32)));

// Rows become columns: pairs of lanes, then pairs of pairs, then halves interleaved.
inline void Transpose(TLanes* V)
{
    TLanes t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = BRS_SHUFFLE(V[i], V[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = BRS_SHUFFLE(V[i], V[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = BRS_SHUFFLE(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = BRS_SHUFFLE(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = BRS_SHUFFLE(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = BRS_SHUFFLE(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i) {
        V[i] = BRS_SHUFFLE(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        V[i + 4] = BRS_SHUFFLE(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
// Once for the baseline and once for AVX2 (integer only: the results are the same); the loader picks one.
#define BRS_BANDS_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BRS_BANDS_CLONES
#endif

using TBytes8 = uint8_t __attribute__((vector_size(8)));

// One block: dequantized, transformed, centred on 128 and bounded, into eight rows of Stride bytes.
BRS_BANDS_CLONES
void InverseDctBlock(const JCOEF* Block, const TLanes* Quant, uint8_t* Out, size_t Stride)
{
    using TShorts = int16_t __attribute__((vector_size(16)));
    TLanes in[8], work[8];
    for (int k = 0; k < 8; ++k) {
        TShorts row;
        std::memcpy(&row, Block + k * 8, sizeof row);
        in[k] = TLanes(__builtin_convertvector(row, TSignedLanes)) * Quant[k];
    }
    InverseDct8<CConstBits - CPass1Bits>(in, work);  // columns: work [j] is row j
    Transpose(work);                                 // work [k] is frequency k of every row
    InverseDct8<CConstBits + CPass1Bits + 3>(work, in);  // rows: in [j] is column j of every row
    Transpose(in);
    for (int r = 0; r < 8; ++r) {
        TSignedLanes v = TSignedLanes(in[r]) + 128;
        v &= TSignedLanes(v > 0);
        const TSignedLanes high = TSignedLanes(v > 255);
        v = (v & ~high) | (high & 255);
        const TBytes8 bytes = __builtin_convertvector(v, TBytes8);
        std::memcpy(Out + Stride * size_t(r), &bytes, sizeof bytes);
    }
}

// The codec's fixed-point YCbCr to RGB conversion (16-bit constants, rounded at half).
constexpr int CColorBits = 16;
constexpr int32_t ColorFix(double x) { return int32_t(x * (1 << CColorBits) + 0.5); }
constexpr int32_t CHalf = 1 << (CColorBits - 1);

BRS_BANDS_CLONES
void ConvertRow(const uint8_t* Y, const uint8_t* Cb, const uint8_t* Cr, uint8_t* Bgr, int Width)
{
    for (int x = 0; x < Width; ++x) {
        const int y = Y[x], cb = Cb[x] - 128, cr = Cr[x] - 128;
        const int r = y + ((ColorFix(1.40200) * cr + CHalf) >> CColorBits);
        const int g = y + ((-ColorFix(0.34414) * cb + CHalf - ColorFix(0.71414) * cr) >> CColorBits);
        const int b = y + ((ColorFix(1.77200) * cb + CHalf) >> CColorBits);
        Bgr[3 * x] = uint8_t(std::clamp(b, 0, 255));
        Bgr[3 * x + 1] = uint8_t(std::clamp(g, 0, 255));
        Bgr[3 * x + 2] = uint8_t(std::clamp(r, 0, 255));
    }
}

// The codec's triangle upsampling across: each output pixel three quarters of its nearer input sample and
// a quarter of the other; Rows 2: Near and Far are the input row and its vertical neighbour, weighted 3 and
// 1 first (rounding alternately up and down), Rows 1: a row doubled across only.
BRS_BANDS_CLONES
void UpsampleAcross2x2(const uint8_t* Near, const uint8_t* Far, int Width, uint8_t* Out)
{
    int thisSum = Near[0] * 3 + Far[0];
    int nextSum = Near[1] * 3 + Far[1];
    Out[0] = uint8_t((thisSum * 4 + 8) >> 4);
    Out[1] = uint8_t((thisSum * 3 + nextSum + 7) >> 4);
    int lastSum = thisSum;
    thisSum = nextSum;
    for (int x = 1; x < Width - 1; ++x) {
        nextSum = Near[x + 1] * 3 + Far[x + 1];
        Out[2 * x] = uint8_t((thisSum * 3 + lastSum + 8) >> 4);
        Out[2 * x + 1] = uint8_t((thisSum * 3 + nextSum + 7) >> 4);
        lastSum = thisSum;
        thisSum = nextSum;
    }
    Out[2 * (Width - 1)] = uint8_t((thisSum * 3 + lastSum + 8) >> 4);
    Out[2 * (Width - 1) + 1] = uint8_t((thisSum * 4 + 7) >> 4);
}

BRS_BANDS_CLONES
void UpsampleAcross2x1(const uint8_t* In, int Width, uint8_t* Out)
{
    Out[0] = In[0];
    Out[1] = uint8_t((In[0] * 3 + In[1] + 2) >> 2);
    for (int x = 1; x < Width - 1; ++x) {
        const int v = In[x] * 3;
        Out[2 * x] = uint8_t((v + In[x - 1] + 1) >> 2);
        Out[2 * x + 1] = uint8_t((v + In[x + 1] + 2) >> 2);
    }
    Out[2 * (Width - 1)] = uint8_t((In[Width - 1] * 3 + In[Width - 2] + 1) >> 2);
    Out[2 * (Width - 1) + 1] = In[Width - 1];
}

// A component's blocks, its quantization steps and its size in samples.
struct TPlane {
    std::vector<JBLOCKROW> Rows;  // one per block row
    TLanes Quant[8];
    int BlocksAcross = 0;
    int Width = 0, Height = 0;  // in samples, without the padding of the last blocks
    size_t Stride() const { return size_t(BlocksAcross) * 8; }
    // Block rows First .. Last (inclusive, bounded to the plane) into Out, whose row 0 is sample row 8 x First.
    void Rebuild(int First, int Last, uint8_t* Out) const
    {
        First = std::max(First, 0);
        Last = std::min(Last, int(Rows.size()) - 1);
        for (int br = First; br <= Last; ++br) {
            uint8_t* out = Out + Stride() * 8 * size_t(br - First);
            for (int bx = 0; bx < BlocksAcross; ++bx)
                InverseDctBlock(Rows[size_t(br)][bx], Quant, out + 8 * size_t(bx), Stride());
        }
    }
};

}  // namespace

bool JpegBandsFit(TJpegDecompress& D, int Threads)
{
    jpeg_decompress_struct& info = *D.Info();
    if (info.jpeg_color_space != JCS_YCbCr || info.num_components != 3 || info.data_precision != 8 ||
        jpeg_has_multiple_scans(&info) || info.progressive_mode || info.CCIR601_sampling ||
        !info.do_fancy_upsampling || info.dct_method != JDCT_ISLOW || info.scale_num != info.scale_denom)
        return false;
    const jpeg_component_info* c = info.comp_info;
    if (c[1].h_samp_factor != 1 || c[1].v_samp_factor != 1 || c[2].h_samp_factor != 1 || c[2].v_samp_factor != 1)
        return false;
    const int h = c[0].h_samp_factor, v = c[0].v_samp_factor;
    if (!((h == 1 && v == 1) || (h == 2 && v == 1) || (h == 2 && v == 2)))
        return false;
    // The codec doubles chroma of one or two samples across without the triangle; such pictures are tiny.
    if (h == 2 && (info.image_width + 1) / 2 <= 2)
        return false;
    const int bands = int((info.image_height + 8 * v - 1) / (8 * v));
    return ParallelThreads(bands, int64_t(info.image_width) * 8 * v * 3, Threads) > 1;
}

void JpegReadBgrInBands(TJpegDecompress& D, const std::function<uint8_t*(int)>& RowOf, int Threads,
                        const std::function<void(int)>& Progress)
{
    jpeg_decompress_struct& info = *D.Info();
    jvirt_barray_ptr* arrays = D.ReadCoefficients();
    const int width = int(info.image_width), height = int(info.image_height);
    const int hs = info.comp_info[0].h_samp_factor, vs = info.comp_info[0].v_samp_factor;

    // Every block row's address, taken here: the codec's array calls are not for several threads.
    TPlane planes[3];
    for (int ci = 0; ci < 3; ++ci) {
        jpeg_component_info& comp = info.comp_info[ci];
        TPlane& p = planes[ci];
        p.BlocksAcross = int(comp.width_in_blocks);
        p.Width = ci == 0 ? width : (width + hs - 1) / hs;
        p.Height = ci == 0 ? height : (height + vs - 1) / vs;
        const JQUANT_TBL* table = comp.quant_table;
        if (!table || !arrays || !arrays[ci])
            throw EJpegCodecError(QStringLiteral("Bogus virtual array access"), 0);
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 8; ++c)
                p.Quant[k][c] = table->quantval[k * 8 + c];
        const int blockRows = int(comp.height_in_blocks);
        p.Rows.reserve(size_t(blockRows));
        for (int r = 0; r < blockRows; r += comp.v_samp_factor) {
            const int n = std::min(comp.v_samp_factor, blockRows - r);
            JBLOCKARRAY got = nullptr;
            D.Run([&] {
                got = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[ci], JDIMENSION(r),
                                                   JDIMENSION(n), FALSE);
            });
            for (int i = 0; i < n; ++i)
                p.Rows.push_back(got[i]);
        }
    }
    std::vector<uint8_t*> out(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        out[size_t(y)] = RowOf(y);

    // Bands of whole rows of MCUs, about four per thread.
    const int mcuRows = 8 * vs;
    const int mcus = (height + mcuRows - 1) / mcuRows;
    const int threads = std::max(1, ParallelThreads(mcus, int64_t(width) * mcuRows * 3, Threads));
    const int perBand = std::max(1, mcus / (4 * threads));
    const int bands = (mcus + perBand - 1) / perBand;
    const TPlane &luma = planes[0], &blue = planes[1], &red = planes[2];
    std::vector<char> finished(size_t(bands), 0);  // each band's own flag, read after every thread stopped

    auto band = [&](int b) {
        thread_local std::vector<uint8_t> lumaRows, chromaRows, cbRow, crRow;
        const int y0 = b * perBand * mcuRows, y1 = std::min(height, (b + 1) * perBand * mcuRows);
        // Luma: the band's block rows.
        const int lb0 = y0 / 8, lb1 = (y1 - 1) / 8;
        lumaRows.resize(luma.Stride() * 8 * size_t(lb1 - lb0 + 1));
        luma.Rebuild(lb0, lb1, lumaRows.data());
        // Chroma: the rows the band's rows use, with the row above and below for vertical upsampling,
        // bounded by the picture: above the first row is the first row, below the last real row that row.
        const int c0 = std::max(0, y0 / vs - (vs - 1)), c1 = std::min(blue.Height - 1, (y1 - 1) / vs + (vs - 1));
        const int cb0 = c0 / 8, cb1 = c1 / 8;
        const size_t cStride = blue.Stride(), cPlane = cStride * 8 * size_t(cb1 - cb0 + 1);
        chromaRows.resize(2 * cPlane);
        blue.Rebuild(cb0, cb1, chromaRows.data());
        red.Rebuild(cb0, cb1, chromaRows.data() + cPlane);
        const auto chroma = [&](int plane, int row) {
            return chromaRows.data() + cPlane * size_t(plane) + cStride * size_t(row - 8 * cb0);
        };
        cbRow.resize(size_t(blue.Width) * 2 + 2);
        crRow.resize(size_t(blue.Width) * 2 + 2);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* yRow = lumaRows.data() + luma.Stride() * size_t(y - 8 * lb0);
            const uint8_t *cb, *cr;
            if (hs == 1) {
                cb = chroma(0, y);
                cr = chroma(1, y);
            } else if (vs == 1) {
                UpsampleAcross2x1(chroma(0, y), blue.Width, cbRow.data());
                UpsampleAcross2x1(chroma(1, y), red.Width, crRow.data());
                cb = cbRow.data();
                cr = crRow.data();
            } else {
                const int near = y / 2;
                const int far = std::clamp(y % 2 == 0 ? near - 1 : near + 1, 0, blue.Height - 1);
                UpsampleAcross2x2(chroma(0, near), chroma(0, far), blue.Width, cbRow.data());
                UpsampleAcross2x2(chroma(1, near), chroma(1, far), red.Width, crRow.data());
                cb = cbRow.data();
                cr = crRow.data();
            }
            ConvertRow(yRow, cb, cr, out[size_t(y)], width);
        }
        finished[size_t(b)] = 1;
    };
    try {
        ParallelRows(bands, int64_t(width) * perBand * mcuRows * 3, threads, band,
                     Progress ? std::function<void(int)>(
                                    [&](int done) { Progress(std::min(height, done * perBand * mcuRows)); })
                              : std::function<void(int)>());
    } catch (...) {
        // Every thread has stopped: rows of bands left unfinished are cleared, as a picture decoded in
        // part keeps its decoded rows and nothing of what its memory held before.
        for (int b = 0; b < bands; ++b)
            if (!finished[size_t(b)])
                for (int y = b * perBand * mcuRows; y < std::min(height, (b + 1) * perBand * mcuRows); ++y)
                    std::memset(out[size_t(y)], 0, size_t(width) * 3);
        throw;
    }
}

}  // namespace brs
