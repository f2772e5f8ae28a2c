// libjpeg glue: error manager, stream source and destination, decompression and compression objects,
// and decoding into grey or blue-green-red rows.
#include "imaging/formats/EnCLib.h"

#include <jerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace brs {

namespace {


// Lets libjpeg read and write QIODevice streams and turns its failures into C++ exceptions. The
// codec calls back through function pointers; a callback that fails leaves by longjmp to the point
// saved in Jump, and RaiseFailure then throws either the parked exception or the codec's own
// message. Decoding goes SetSource, ReadHeader, JpegChooseOutput, StartDecompress, JpegReadRows,
// FinishDecompress, since each step uses fields the one before has filled. Encoding goes SetDest,
// Setup, StartCompress, WriteScanlines, FinishCompress.
TJpegErrorManager& ErrorManagerOf(j_common_ptr cinfo)
{
    // Mgr is the first member, so the codec's err pointer is the manager's address.
    return *reinterpret_cast<TJpegErrorManager*>(cinfo->err);
}

// Stream source ---------------------------------------------------------------------------------

TJpegStreamSource& SourceOf(j_decompress_ptr cinfo)
{
    // The cast holds only while Pub is the first member, because src is set to the address of Pub.
    return *reinterpret_cast<TJpegStreamSource*>(cinfo->src);
}

void InitSource(j_decompress_ptr cinfo)
{
    SourceOf(cinfo).StartOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    TJpegStreamSource& src = SourceOf(cinfo);
    qint64 n = src.Stream->read(reinterpret_cast<char*>(src.Buffer), sizeof src.Buffer);
    if (n < 0) {
        // The exception is parked rather than thrown, so it doesn't unwind through the codec's C
        // frames. The temporary is gone by the end of this statement, before the jump that runs no
        // destructors.
        JpegSetPending(reinterpret_cast<j_common_ptr>(cinfo), std::make_exception_ptr(EReadError("Stream read error")));
        JpegJumpBack(reinterpret_cast<j_common_ptr>(cinfo));
    }
    if (n == 0) {
        // An empty stream is an error, but one that ends later only warns and gets a made-up
        // end-of-image marker, so a truncated picture keeps the rows decoded so far.
        if (src.StartOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src.Buffer[0] = 0xFF;
        src.Buffer[1] = JPEG_EOI;
        n = 2;
        src.DataEnded = true;
    }
    src.Pub.next_input_byte = src.Buffer;
    src.Pub.bytes_in_buffer = size_t(n);
    src.StartOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    TJpegStreamSource& src = SourceOf(cinfo);
    if (count <= 0)
        return;
    // With 100 bytes buffered and 300 to skip, the first turn leaves count at 200 and refills.
    // Past the end of the stream each refill supplies two marker bytes, so the loop still
    // finishes.
    while (count > long(src.Pub.bytes_in_buffer)) {
        count -= long(src.Pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src.Pub.next_input_byte += count;
    src.Pub.bytes_in_buffer -= size_t(count);
}

// Gives back what was read ahead past the end of the image, so the stream stands right after it.
void TermSource(j_decompress_ptr cinfo)
{
    TJpegStreamSource& src = SourceOf(cinfo);
    // After DataEnded the buffer holds the invented marker, not stream bytes, so nothing is given
    // back. Otherwise, at position 5000 with 120 bytes unused, the stream goes back to 4880.
    if (!src.DataEnded && src.Pub.bytes_in_buffer > 0 && !src.Stream->isSequential())
        src.Stream->seek(src.Stream->pos() - qint64(src.Pub.bytes_in_buffer));
    src.Pub.bytes_in_buffer = 0;
}

// Stream destination ----------------------------------------------------------------------------

TJpegStreamDest& DestOf(j_compress_ptr cinfo)
{
    return *reinterpret_cast<TJpegStreamDest*>(cinfo->dest);
}

void WriteAll(j_compress_ptr cinfo, const JOCTET* data, size_t size)
{
    // A short write counts as a failure, just like an error return.
    if (size > 0 && DestOf(cinfo).Stream->write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
        JpegSetPending(reinterpret_cast<j_common_ptr>(cinfo), std::make_exception_ptr(EWriteError("Stream write error")));
        JpegJumpBack(reinterpret_cast<j_common_ptr>(cinfo));
    }
}

void InitDestination(j_compress_ptr cinfo)
{
    TJpegStreamDest& dest = DestOf(cinfo);
    dest.Pub.next_output_byte = dest.Buffer;
    dest.Pub.free_in_buffer = sizeof dest.Buffer;
}

// Called when the buffer is full, so all of it is written and free_in_buffer is ignored, as
// libjpeg doesn't keep that field current here.
boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    TJpegStreamDest& dest = DestOf(cinfo);
    WriteAll(cinfo, dest.Buffer, sizeof dest.Buffer);
    InitDestination(cinfo);
    return TRUE;
}

// Writes just the filled part, the buffer size less what is still free. It runs from
// jpeg_finish_compress; without it the tail of the file would stay in the buffer.
void TermDestination(j_compress_ptr cinfo)
{
    TJpegStreamDest& dest = DestOf(cinfo);
    WriteAll(cinfo, dest.Buffer, sizeof dest.Buffer - dest.Pub.free_in_buffer);
    InitDestination(cinfo);
}

}  // namespace

void JpegCheckImageSize(int width, int height)
{
    if (!WithinImageReadLimits(width, height))
        throw EJpegCodecError(QStringLiteral("JPEG image of %1 x %2 pixels is too large").arg(width).arg(height), 0);
}

// Error manager ---------------------------------------------------------------------------------

TJpegCodec::TJpegCodec()
{
    jpeg_std_error(&FErr.Mgr);
    FErr.Mgr.error_exit = ErrorExit;
    FErr.Mgr.emit_message = EmitMessage;
    FErr.Mgr.output_message = OutputMessage;
}

// Must come before jpeg_create_*, which can already fail and report through err. That call clears
// the rest of the structure but keeps err and client_data.
void TJpegCodec::Attach(j_common_ptr common)
{
    FCommon = common;
    common->err = &FErr.Mgr;
    common->client_data = this;
}

void TJpegCodec::Limit()
{
    // The memory manager exists only after jpeg_create_*, hence the call at the end of the
    // constructors. The cap matters where long has 32 bits.
    FCommon->mem->max_memory_to_use = long(std::min<int64_t>(ImageReadLimits().MaxBytes, LONG_MAX));
}

void TJpegCodec::ErrorExit(j_common_ptr cinfo)
{
    longjmp(ErrorManagerOf(cinfo).Jump, 1);
}

// Negative levels are warnings about damaged data; they are counted and decoding goes on.
void TJpegCodec::EmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++cinfo->err->num_warnings;
    // Trace messages are never shown.
}

void TJpegCodec::OutputMessage(j_common_ptr) {}

void TJpegCodec::RaiseFailure()
{
    if (FErr.Pending) {
        std::exception_ptr e = FErr.Pending;
        // Cleared before the rethrow, so a later codec error isn't reported as this old one.
        FErr.Pending = nullptr;
        std::rethrow_exception(e);
    }
    char text[JMSG_LENGTH_MAX];
    (*FErr.Mgr.format_message)(FCommon, text);
    throw EJpegCodecError(QString::fromLatin1(text), FErr.Mgr.msg_code);
}

void JpegSetPending(j_common_ptr cinfo, std::exception_ptr e)
{
    ErrorManagerOf(cinfo).Pending = std::move(e);
}

void JpegJumpBack(j_common_ptr cinfo)
{
    longjmp(ErrorManagerOf(cinfo).Jump, 1);
}

// Decompression ---------------------------------------------------------------------------------

TJpegDecompress::TJpegDecompress()
{
    // Zeroing leaves mem null, which jpeg_destroy_decompress accepts if creation fails early. It
    // also makes output_width 0, which GetHeaderInfo relies on.
    std::memset(&FInfo, 0, sizeof FInfo);
    Attach(reinterpret_cast<j_common_ptr>(&FInfo));
    try {
        Run([&] { jpeg_create_decompress(&FInfo); });
    } catch (...) {
        jpeg_destroy_decompress(&FInfo);
        throw;
    }
    Limit();
}

TJpegDecompress::~TJpegDecompress()
{
    jpeg_destroy_decompress(&FInfo);
}

void TJpegDecompress::SetSource(QIODevice& stream)
{
    FSource.Pub.init_source = InitSource;
    FSource.Pub.fill_input_buffer = FillInputBuffer;
    FSource.Pub.skip_input_data = SkipInputData;
    FSource.Pub.resync_to_restart = jpeg_resync_to_restart;
    FSource.Pub.term_source = TermSource;
    // An empty buffer makes the codec's first read call FillInputBuffer.
    FSource.Pub.bytes_in_buffer = 0;
    FSource.Pub.next_input_byte = nullptr;
    FSource.Stream = &stream;
    FSource.StartOfFile = true;
    FSource.DataEnded = false;
    FInfo.src = &FSource.Pub;
    FSourceBytes = StreamBytesLeft(stream);
}

void TJpegDecompress::CheckClaimedSize()
{
    const int64_t width = FInfo.image_width, height = FInfo.image_height;
    // The header's sizes are unsigned; capping them before the cast keeps a huge value from
    // turning negative and passing as small.
    JpegCheckImageSize(int(std::min<int64_t>(width, INT32_MAX)), int(std::min<int64_t>(height, INT32_MAX)));
    if (FInfo.arith_code) return;
    // Partial blocks count as whole ones: 17 x 9 pixels give 3 x 2 = 6 blocks.
    const int64_t blocks = (width + 7) / 8 * ((height + 7) / 8);
    try {
        CheckImageData(width, height, blocks, FSourceBytes, 8);
    } catch (const EImageFormatError& e) {
        throw EJpegCodecError(e.Message(), 0);
    }
}

void TJpegDecompress::SaveMarkers(int marker, unsigned maxLength)
{
    Run([&] { jpeg_save_markers(&FInfo, marker, maxLength); });
}

void TJpegDecompress::ReadHeader()
{
    Run([&] { jpeg_read_header(&FInfo, TRUE); });
}

// Before decompression starts the output fields are still 0, so the sizes and component count come
// from the file header; afterwards they describe the rows really delivered.
TJpegHeaderInfo TJpegDecompress::GetHeaderInfo() const
{
    TJpegHeaderInfo h;
    bool started = FInfo.output_width > 0;
    h.Width = int(started ? FInfo.output_width : FInfo.image_width);
    h.Height = int(started ? FInfo.output_height : FInfo.image_height);
    h.Components = started ? FInfo.output_components : FInfo.num_components;
    h.DensityUnit = FInfo.density_unit;
    h.XDensity = FInfo.X_density;
    h.YDensity = FInfo.Y_density;
    h.ColorSpace = FInfo.jpeg_color_space;
    return h;
}

void TJpegDecompress::SetOutColorSpace(J_COLOR_SPACE space)
{
    FInfo.out_color_space = space;
}

void TJpegDecompress::StartDecompress()
{
    Run([&] { jpeg_start_decompress(&FInfo); });
}

int TJpegDecompress::ReadScanlines(JSAMPARRAY rows, int maxRows)
{
    JDIMENSION n = 0;
    Run([&] { n = jpeg_read_scanlines(&FInfo, rows, JDIMENSION(maxRows)); });
    return int(n);
}

// Calls TermSource at the end. libjpeg raises an error here if rows remain unread after
// StartDecompress.
void TJpegDecompress::FinishDecompress()
{
    Run([&] { jpeg_finish_decompress(&FInfo); });
}

// Takes the place of StartDecompress and ReadScanlines. The arrays, one per component, belong to
// the codec and go when it is finished or destroyed.
jvirt_barray_ptr* TJpegDecompress::ReadCoefficients()
{
    jvirt_barray_ptr* arrays = nullptr;
    Run([&] { arrays = jpeg_read_coefficients(&FInfo); });
    return arrays;
}

// Compression -----------------------------------------------------------------------------------

TJpegCompress::TJpegCompress()
{
    std::memset(&FInfo, 0, sizeof FInfo);
    Attach(reinterpret_cast<j_common_ptr>(&FInfo));
    try {
        Run([&] { jpeg_create_compress(&FInfo); });
    } catch (...) {
        jpeg_destroy_compress(&FInfo);
        throw;
    }
    Limit();
}

TJpegCompress::~TJpegCompress()
{
    jpeg_destroy_compress(&FInfo);
}

void TJpegCompress::SetDest(QIODevice& stream)
{
    FDest.Pub.init_destination = InitDestination;
    FDest.Pub.empty_output_buffer = EmptyOutputBuffer;
    FDest.Pub.term_destination = TermDestination;
    FDest.Stream = &stream;
    FInfo.dest = &FDest.Pub;
}

void TJpegCompress::Setup(const TJpegCompressSetup& s)
{
    Run([&] {
        FInfo.image_width = JDIMENSION(s.Width);
        FInfo.image_height = JDIMENSION(s.Height);
        FInfo.input_components = s.InputComponents;
        FInfo.in_color_space = s.InputColorSpace;
        // Needs in_color_space set first, and resets density, quality and coding options, so those
        // are assigned after it.
        jpeg_set_defaults(&FInfo);
        FInfo.density_unit = UINT8(s.DensityUnit);
        FInfo.X_density = UINT16(s.XDensity);
        FInfo.Y_density = UINT16(s.YDensity);
        jpeg_set_quality(&FInfo, s.Quality, TRUE);
        if (s.Progressive)
            jpeg_simple_progression(&FInfo);
        FInfo.optimize_coding = s.OptimizeCoding ? TRUE : FALSE;
    });
}

void TJpegCompress::StartCompress()
{
    Run([&] { jpeg_start_compress(&FInfo, TRUE); });
}

void TJpegCompress::WriteScanlines(JSAMPARRAY rows, int count)
{
    Run([&] { jpeg_write_scanlines(&FInfo, rows, JDIMENSION(count)); });
}

void TJpegCompress::FinishCompress()
{
    Run([&] { jpeg_finish_compress(&FInfo); });
}

// Decoding into rows ----------------------------------------------------------------------------

TJpegRowKind JpegChooseOutput(TJpegDecompress& d)
{
    jpeg_decompress_struct* info = d.Info();
    switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
        d.SetOutColorSpace(JCS_GRAYSCALE);
        return TJpegRowKind::Gray;
    case JCS_RGB:
    case JCS_YCbCr:
        d.SetOutColorSpace(JCS_EXT_BGR);
        return TJpegRowKind::Bgr;
    case JCS_CMYK:
    case JCS_YCCK:
        d.SetOutColorSpace(JCS_CMYK);
        return TJpegRowKind::Cmyk;
    default:
        return TJpegRowKind::Unsupported;
    }
}

void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, int width)
{
    // With c = 255 - C and k = 255 - K, 255 - (c + k) clamped at 0 is C + K - 255 clamped at 0.
    for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        // k is never positive, so sums can't exceed 255 and only the lower bound is needed. C =
        // 200, K = 100 gives 200 - 155 = 45; C = 100 gives -55, stored as 0.
        int k = cmyk[3] - 255;
        bgr[0] = uint8_t(std::max(cmyk[2] + k, 0));
        bgr[1] = uint8_t(std::max(cmyk[1] + k, 0));
        bgr[2] = uint8_t(std::max(cmyk[0] + k, 0));
    }
}

// Grey and colour rows are decoded straight into the sink's memory; only CMYK passes through a
// buffer of its own, having four bytes per pixel against three.
void JpegReadRows(TJpegDecompress& d, TJpegRowKind kind, TJpegRowSink& sink)
{
    jpeg_decompress_struct* info = d.Info();
    const int width = int(info->output_width);
    const int height = int(info->output_height);
    constexpr int CBatch = 16;
    JSAMPROW rows[CBatch];
    std::vector<uint8_t> cmyk;
    if (kind == TJpegRowKind::Cmyk)
        cmyk.resize(size_t(width) * 4 * CBatch);
    int y = 0;
    while (y < height) {
        int batch = std::min(CBatch, height - y);
        for (int i = 0; i < batch; ++i)
            rows[i] = kind == TJpegRowKind::Cmyk ? cmyk.data() + size_t(i) * width * 4 : sink.RowAddress(y + i);
        // The codec may deliver fewer rows than asked for, so y advances by got and the rest are
        // requested again. A height of 40 is asked for as 16, 16 and 8 if each batch comes back
        // full.
        int got = d.ReadScanlines(rows, batch);
        // Without this stop, a call that delivers nothing would repeat forever.
        if (got <= 0)
            break;
        if (kind == TJpegRowKind::Cmyk)
            for (int i = 0; i < got; ++i)
                CmykToBgr(rows[i], sink.RowAddress(y + i), width);
        y += got;
        sink.RowsDone(y);
    }
}

}  // namespace brs
