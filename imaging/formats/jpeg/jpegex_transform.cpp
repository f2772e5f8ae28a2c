// Lossless JPEG transforms on the DCT coefficients: geometry with trimming of partial edge iMCUs,
// block moves with coefficient sign changes, marker copying and the EXIF dimension update.
#include "imaging/formats/EnCLib.h"
#include "jpegex.h"

#include <QBuffer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace brs {

namespace {

long DivRoundUp(long a, long b)
{
    return (a + b - 1) / b;
}

long RoundUp(long a, long b)
{
    return DivRoundUp(a, b) * b;
}

// Every transform is a transposition (or none) followed by mirroring in the output's x and/or y.
struct TTransformGeometry {
    bool Transpose;
    bool MirrorX;
    bool MirrorY;
};

constexpr TTransformGeometry CGeometry[8] = {
    {false, false, false},  // none
    {false, true, false},   // flip horizontal
    {false, false, true},   // flip vertical
    {true, false, false},   // transpose
    {true, true, true},     // transverse
    {true, true, false},    // rotate 90 clockwise
    {false, true, true},    // rotate 180
    {true, false, true},    // rotate 270 clockwise
};

// Output size and the part of it that is mirrored, in pixels and iMCUs.
struct TTransformPlan {
    TTransformGeometry Geometry;
    int OutWidth = 0;
    int OutHeight = 0;
    int iMCUWidth = 8;   // pixels of one iMCU in the output's x
    int iMCUHeight = 8;
    int MirrorCols = 0;  // whole iMCUs across the untrimmed output width
    int MirrorRows = 0;
};

TTransformPlan PlanTransform(const jpeg_decompress_struct& src, TJpegTransformCode code)
{
    TTransformPlan p;
    p.Geometry = CGeometry[code];
    const bool single = src.num_components == 1;
    int iMCUx = single ? DCTSIZE : src.max_h_samp_factor * DCTSIZE;
    int iMCUy = single ? DCTSIZE : src.max_v_samp_factor * DCTSIZE;
    int w = int(src.image_width), h = int(src.image_height);
    if (p.Geometry.Transpose) {
        std::swap(w, h);
        std::swap(iMCUx, iMCUy);
    }
    p.iMCUWidth = iMCUx;
    p.iMCUHeight = iMCUy;
    p.MirrorCols = w / iMCUx;
    p.MirrorRows = h / iMCUy;
    // A partial iMCU cannot move to the opposite edge: it is dropped where mirroring would move it,
    // unless the image is narrower than one iMCU.
    p.OutWidth = p.Geometry.MirrorX && p.MirrorCols > 0 ? p.MirrorCols * iMCUx : w;
    p.OutHeight = p.Geometry.MirrorY && p.MirrorRows > 0 ? p.MirrorRows * iMCUy : h;
    return p;
}

// Swaps the sampling factors and transposes the quantisation tables for a transposing transform.
void TransposeCriticalParameters(jpeg_compress_struct& dst)
{
    for (int ci = 0; ci < dst.num_components; ++ci)
        std::swap(dst.comp_info[ci].h_samp_factor, dst.comp_info[ci].v_samp_factor);
    for (JQUANT_TBL* table : dst.quant_tbl_ptrs) {
        if (!table)
            continue;
        for (int i = 0; i < DCTSIZE; ++i)
            for (int j = 0; j < i; ++j)
                std::swap(table->quantval[i * DCTSIZE + j], table->quantval[j * DCTSIZE + i]);
    }
}

bool IsExifSegment(const jpeg_saved_marker_ptr m)
{
    return m && m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0;
}

bool IsJfifSegment(const jpeg_saved_marker_ptr m)
{
    return m->marker == JPEG_APP0 && m->data_length >= 5 && std::memcmp(m->data, "JFIF\0", 5) == 0;
}

bool IsAdobeSegment(const jpeg_saved_marker_ptr m)
{
    return m->marker == JPEG_APP0 + 14 && m->data_length >= 5 && std::memcmp(m->data, "Adobe", 5) == 0;
}

void CopyMarkers(jpeg_decompress_struct& src, jpeg_compress_struct& dst)
{
    for (jpeg_saved_marker_ptr m = src.marker_list; m; m = m->next) {
        if (dst.write_JFIF_header && IsJfifSegment(m))
            continue;
        if (dst.write_Adobe_marker && IsAdobeSegment(m))
            continue;
        jpeg_write_marker(&dst, m->marker, m->data, m->data_length);
    }
}

// One 8 x 8 block: optional transposition, then sign changes of the odd columns (mirror in x) and odd
// rows (mirror in y).
void TransformBlock(const JCOEF* in, JCOEF* out, bool transpose, bool mirrorX, bool mirrorY)
{
    for (int r = 0; r < DCTSIZE; ++r)
        for (int c = 0; c < DCTSIZE; ++c) {
            JCOEF v = transpose ? in[c * DCTSIZE + r] : in[r * DCTSIZE + c];
            if ((mirrorX && (c & 1)) != (mirrorY && (r & 1)))
                v = JCOEF(-v);
            out[r * DCTSIZE + c] = v;
        }
}

// Fills the output coefficient arrays. Output block (bx, by) inside the mirrored area takes the block
// mirrored across it; outside (a partial edge that was not trimmed) the block stays where it is.
void MoveBlocks(jpeg_decompress_struct& src, jpeg_compress_struct& dst, const TTransformPlan& p,
                jvirt_barray_ptr* srcArrays, jvirt_barray_ptr* dstArrays)
{
    const TTransformGeometry& g = p.Geometry;
    const bool single = dst.num_components == 1;
    for (int ci = 0; ci < dst.num_components; ++ci) {
        const jpeg_component_info& dc = dst.comp_info[ci];
        const jpeg_component_info& sc = src.comp_info[ci];
        const int bw = int(DivRoundUp(long(p.OutWidth) * dc.h_samp_factor, long(dst.max_h_samp_factor) * DCTSIZE));
        const int bh = int(DivRoundUp(long(p.OutHeight) * dc.v_samp_factor, long(dst.max_v_samp_factor) * DCTSIZE));
        const int mirrorW = p.MirrorCols * (single ? 1 : dc.h_samp_factor);
        const int mirrorH = p.MirrorRows * (single ? 1 : dc.v_samp_factor);
        const int srcBW = int(sc.width_in_blocks), srcBH = int(sc.height_in_blocks);
        for (int by = 0; by < bh; ++by) {
            JBLOCKROW out = src.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&src), dstArrays[ci],
                                                        JDIMENSION(by), 1, TRUE)[0];
            const bool my = g.MirrorY && by < mirrorH;
            const int ty = my ? mirrorH - 1 - by : by;
            for (int bx = 0; bx < bw; ++bx) {
                const bool mx = g.MirrorX && bx < mirrorW;
                const int tx = mx ? mirrorW - 1 - bx : bx;
                const int sx = g.Transpose ? ty : tx, sy = g.Transpose ? tx : ty;
                if (sx >= srcBW || sy >= srcBH)
                    continue;  // cannot happen for consistent sizes; the block stays zero
                JBLOCKROW in = src.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&src), srcArrays[ci],
                                                           JDIMENSION(sy), 1, FALSE)[0];
                TransformBlock(in[sx], out[bx], g.Transpose, mx, my);
            }
        }
    }
}

jvirt_barray_ptr* RequestOutputArrays(jpeg_decompress_struct& src, const jpeg_compress_struct& dst,
                                      const TTransformPlan& p)
{
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&src);
    auto* arrays = static_cast<jvirt_barray_ptr*>(
        src.mem->alloc_small(common, JPOOL_IMAGE, sizeof(jvirt_barray_ptr) * size_t(dst.num_components)));
    for (int ci = 0; ci < dst.num_components; ++ci) {
        const jpeg_component_info& dc = dst.comp_info[ci];
        long bw = DivRoundUp(long(p.OutWidth) * dc.h_samp_factor, long(dst.max_h_samp_factor) * DCTSIZE);
        long bh = DivRoundUp(long(p.OutHeight) * dc.v_samp_factor, long(dst.max_v_samp_factor) * DCTSIZE);
        arrays[ci] = src.mem->request_virt_barray(common, JPOOL_IMAGE, TRUE,
                                                  JDIMENSION(RoundUp(bw, dc.h_samp_factor)),
                                                  JDIMENSION(RoundUp(bh, dc.v_samp_factor)),
                                                  JDIMENSION(dc.v_samp_factor));
    }
    return arrays;
}

// Output parameters: the source's critical parameters, the new size, transposed sampling and tables,
// and no JFIF header when the source begins with EXIF (whose dimensions then follow the new size).
void SetupOutput(jpeg_decompress_struct& src, jpeg_compress_struct& dst, const TTransformPlan& p)
{
    jpeg_copy_critical_parameters(&src, &dst);
    dst.image_width = JDIMENSION(p.OutWidth);
    dst.image_height = JDIMENSION(p.OutHeight);
    if (p.Geometry.Transpose)
        TransposeCriticalParameters(dst);
    // The output has max sampling factors of its own once they are swapped.
    dst.max_h_samp_factor = dst.max_v_samp_factor = 1;
    for (int ci = 0; ci < dst.num_components; ++ci) {
        dst.max_h_samp_factor = std::max(dst.max_h_samp_factor, dst.comp_info[ci].h_samp_factor);
        dst.max_v_samp_factor = std::max(dst.max_v_samp_factor, dst.comp_info[ci].v_samp_factor);
    }
    jpeg_saved_marker_ptr first = src.marker_list;
    if (IsExifSegment(first)) {
        dst.write_JFIF_header = FALSE;
        if (dst.image_width != src.image_width || dst.image_height != src.image_height)
            JpegUpdateExifDimensions(first->data, first->data_length, dst.image_width, dst.image_height);
    }
}

// EXIF (TIFF) field access with the segment's byte order; every read is checked by the caller.
struct TTiffView {
    uint8_t* Data;
    size_t Length;
    bool Motorola;

    uint32_t Get(size_t at, int bytes) const
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            int k = Motorola ? i : bytes - 1 - i;
            v = (v << 8) | Data[at + size_t(k)];
        }
        return v;
    }
    void Put(size_t at, int bytes, uint32_t v) const
    {
        for (int i = 0; i < bytes; ++i) {
            int k = Motorola ? bytes - 1 - i : i;
            Data[at + size_t(k)] = uint8_t(v >> (8 * i));
        }
    }
    bool Fits(size_t at, size_t size) const { return at <= Length && size <= Length - at; }
};

// Calls f (entry offset, tag) for each entry of the directory at offset; false when it does not fit.
template <class F>
bool ForEachEntry(const TTiffView& t, size_t offset, F&& f)
{
    if (!t.Fits(offset, 2))
        return false;
    size_t count = t.Get(offset, 2);
    if (!t.Fits(offset + 2, count * 12))
        return false;
    for (size_t i = 0; i < count; ++i) {
        size_t entry = offset + 2 + i * 12;
        f(entry, t.Get(entry, 2));
    }
    return true;
}

}  // namespace

bool JpegUpdateExifDimensions(uint8_t* data, size_t length, uint32_t width, uint32_t height)
{
    if (length < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return false;
    TTiffView t{data + 6, length - 6, false};
    if (std::memcmp(t.Data, "MM", 2) == 0)
        t.Motorola = true;
    else if (std::memcmp(t.Data, "II", 2) != 0)
        return false;
    if (t.Get(2, 2) != 0x2A)
        return false;
    size_t exifIfd = 0;
    ForEachEntry(t, t.Get(4, 4), [&](size_t entry, uint32_t tag) {
        if (tag == 0x8769)
            exifIfd = t.Get(entry + 8, 4);
    });
    if (exifIfd == 0)
        return false;
    int found = 0;
    ForEachEntry(t, exifIfd, [&](size_t entry, uint32_t tag) {
        if (tag != 40962 && tag != 40963)
            return;
        t.Put(entry + 2, 2, 4);  // LONG
        t.Put(entry + 4, 4, 1);
        t.Put(entry + 8, 4, tag == 40962 ? width : height);
        ++found;
    });
    return found == 2;
}

QByteArray JpegTransformLossless(const QByteArray& jpeg, TJpegTransformCode code, bool* DataEnded)
{
    if (code < jxFlipHorizontal || code > jxRotate270)
        throw Exception(QStringLiteral("Invalid lossless transform %1").arg(int(code)));
    QByteArray source = jpeg;  // shared, read only
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray result;
    QBuffer out(&result);
    out.open(QIODevice::WriteOnly);

    TJpegDecompress d;
    TJpegCompress c;
    d.SetSource(in);
    d.SaveMarkers(JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m)
        d.SaveMarkers(JPEG_APP0 + m, 0xFFFF);
    d.ReadHeader();
    jpeg_decompress_struct& src = *d.Info();
    jpeg_compress_struct& dst = *c.Info();
    d.CheckClaimedSize();
    const TTransformPlan plan = PlanTransform(src, code);

    jvirt_barray_ptr* dstArrays = nullptr;
    c.Run([&] { SetupOutput(src, dst, plan); });
    d.Run([&] { dstArrays = RequestOutputArrays(src, dst, plan); });
    jvirt_barray_ptr* srcArrays = d.ReadCoefficients();
    c.SetDest(out);
    c.Run([&] {
        jpeg_write_coefficients(&dst, dstArrays);
        CopyMarkers(src, dst);
    });
    d.Run([&] { MoveBlocks(src, dst, plan, srcArrays, dstArrays); });
    c.FinishCompress();
    d.FinishDecompress();
    if (DataEnded)
        *DataEnded = d.DataEnded();
    return result;
}

}  // namespace brs
