// Glue between the image library's format classes and the C codecs they hand their work to: codec
// objects bound to our streams (never to files), codec failures turned into exceptions carrying the
// codec's own message, warnings counted and never shown. This header holds the libjpeg part.
#pragma once

#ifndef BRS_INSIDE_IMAGING
#error "a header private to the image library: include its public headers instead"
#endif

#include "imaging/core/Graphics.h"
#include "foundation/base/SysUtils.h"

#include <QIODevice>
#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <exception>

#include <jpeglib.h>

namespace brs {

// A failure reported by libjpeg: the message is the codec's text with its parameters filled in,
// Code its message number (0 for an image over the read limits). The readers' image-size and working-
// memory limits are the library's ImageReadLimits.
class EJpegCodecError : public EImageFormatError {
public:
    EJpegCodecError(QString message, int code) : EImageFormatError(std::move(message)), Code(code) {}
    int Code;
};

// libjpeg's standard error manager with two differences: an error ends the call in progress by a long
// jump back to the C++ side (never unwinding through the codec), where it is raised as EJpegCodecError;
// a warning is counted and nothing else. An exception thrown by our own callbacks (stream, progress)
// is carried across the codec in Pending and raised unchanged.
struct TJpegErrorManager {
    jpeg_error_mgr Mgr;
    jmp_buf Jump;
    std::exception_ptr Pending;
    int Depth = 0;  // nesting of protected calls; only the outermost one holds Jump
};

// Common part of the decompression and compression objects: the error manager and protected calls.
class TJpegCodec {
public:
    TJpegCodec(const TJpegCodec&) = delete;
    TJpegCodec& operator=(const TJpegCodec&) = delete;

    // Runs codec calls; a codec failure or an exception of a callback leaves f at once and is raised
    // here. f must hold no object with a destructor across its codec calls.
    template <class F>
    void Run(F&& f)
    {
        if (FErr.Depth > 0) {  // an outer Run catches the jump
            f();
            return;
        }
        FErr.Pending = nullptr;
        if (setjmp(FErr.Jump) == 0) {
            ++FErr.Depth;
            f();
            --FErr.Depth;
            return;
        }
        FErr.Depth = 0;
        RaiseFailure();
    }
    long Warnings() const { return FErr.Mgr.num_warnings; }

protected:
    TJpegCodec();
    ~TJpegCodec() = default;
    // Before creating the codec object: gives it this error manager.
    void Attach(j_common_ptr common);
    // After creating it: the memory limit.
    void Limit();

private:
    [[noreturn]] void RaiseFailure();
    static void ErrorExit(j_common_ptr cinfo);
    static void EmitMessage(j_common_ptr cinfo, int level);
    static void OutputMessage(j_common_ptr cinfo);

    TJpegErrorManager FErr;
    j_common_ptr FCommon = nullptr;
};

// From inside a callback: JpegSetPending hands e to the protected call in progress, JpegJumpBack then
// ends the codec call. The jump skips destructors, so call JpegJumpBack outside any catch block and
// with no object of the callback left that needs its destructor.
void JpegSetPending(j_common_ptr cinfo, std::exception_ptr e);
[[noreturn]] void JpegJumpBack(j_common_ptr cinfo);

// What a decompressor knows after reading the header (output values once decompression started).
struct TJpegHeaderInfo {
    int Width = 0;
    int Height = 0;
    int Components = 0;
    int DensityUnit = 0;  // 0 aspect ratio only, 1 dots per inch, 2 dots per centimetre
    int XDensity = 0;
    int YDensity = 0;
    J_COLOR_SPACE ColorSpace = JCS_UNKNOWN;  // of the file
};

// The stream source: reads the stream in blocks of 4096 bytes. An empty stream fails with the codec's
// "Empty input file"; a stream that ends early gets a fake end-of-image marker and a warning, so the
// image decodes as far as its data go (DataEnded then tells).
struct TJpegStreamSource {
    jpeg_source_mgr Pub;
    QIODevice* Stream = nullptr;
    bool StartOfFile = true;
    bool DataEnded = false;
    JOCTET Buffer[4096];
};

// The stream destination: writes blocks of 4096 bytes and the rest at the end; a write the stream
// cannot complete raises EWriteError "Stream write error".
struct TJpegStreamDest {
    jpeg_destination_mgr Pub;
    QIODevice* Stream = nullptr;
    JOCTET Buffer[4096];
};

// A libjpeg decompression object with its error manager (JpegCreateDecompress on construction,
// JpegDestroyDecompress on destruction, also when an exception passes).
class TJpegDecompress : public TJpegCodec {
public:
    TJpegDecompress();
    ~TJpegDecompress();
    jpeg_decompress_struct* Info() { return &FInfo; }

    void SetSource(QIODevice& stream);
    void SaveMarkers(int marker, unsigned maxLength);
    void ReadHeader();  // an image is required
    TJpegHeaderInfo GetHeaderInfo() const;
    void SetOutColorSpace(J_COLOR_SPACE space);
    void StartDecompress();
    int ReadScanlines(JSAMPARRAY rows, int maxRows);
    void FinishDecompress();
    jvirt_barray_ptr* ReadCoefficients();
    // The source ran out of data before the end-of-image marker.
    bool DataEnded() const { return FSource.DataEnded; }
    // After ReadHeader: fails with EJpegCodecError when the image is outside ImageReadLimits, or when the
    // source's bytes cannot hold the blocks the header claims (a Huffman-coded block takes at least one
    // bit). Arithmetic-coded data has no such bound; only the limits apply to it.
    void CheckClaimedSize();

private:
    jpeg_decompress_struct FInfo;
    TJpegStreamSource FSource;
    int64_t FSourceBytes = 0;
};

// The parameters JpegSetupCompress applies after the codec's defaults.
struct TJpegCompressSetup {
    int Width = 0;
    int Height = 0;
    int InputComponents = 3;
    J_COLOR_SPACE InputColorSpace = JCS_EXT_BGR;
    int DensityUnit = 1;
    int XDensity = 0;
    int YDensity = 0;
    int Quality = 75;
    bool Progressive = false;
    bool OptimizeCoding = false;
};

// A libjpeg compression object with its error manager (JpegCreateCompress / JpegDestroyCompress).
class TJpegCompress : public TJpegCodec {
public:
    TJpegCompress();
    ~TJpegCompress();
    jpeg_compress_struct* Info() { return &FInfo; }

    void SetDest(QIODevice& stream);
    // Size, components and colour space, the codec's defaults, then density, quality (baseline
    // tables forced), the simple progression script when asked, and the optimise-coding flag.
    void Setup(const TJpegCompressSetup& setup);
    void StartCompress();  // writes all tables
    void WriteScanlines(JSAMPARRAY rows, int count);
    void FinishCompress();

private:
    jpeg_compress_struct FInfo;
    TJpegStreamDest FDest;
};

// How decoded rows come out for a file's colour space: grey rows (1 byte a pixel), blue-green-red rows
// (3 bytes, decoded straight in that order) or CMYK rows converted to blue-green-red by us.
enum class TJpegRowKind { Unsupported, Gray, Bgr, Cmyk };

// Chooses and sets the output colour space from the file's: grey stays grey; RGB and YCbCr give
// blue-green-red; CMYK and YCCK give CMYK (the codec turns YCCK into CMYK). Call after ReadHeader.
TJpegRowKind JpegChooseOutput(TJpegDecompress& d);

// Fails with EJpegCodecError when the image is outside ImageReadLimits.
void JpegCheckImageSize(int width, int height);

// Receives the decoded rows of one image: grey rows of one byte a pixel or blue-green-red rows of three.
class TJpegRowSink {
public:
    virtual ~TJpegRowSink() = default;
    // Address of row y (0 = top) to decode into, width x bytes a pixel long.
    virtual uint8_t* RowAddress(int y) = 0;
    // Rows 0 .. y - 1 are decoded.
    virtual void RowsDone(int y) {}
};

// Reads every output row into the sink (decompression started; kind from JpegChooseOutput). CMYK rows
// go through one row buffer and CmykToBgr. Stops early, without error, when the codec delivers no rows.
void JpegReadRows(TJpegDecompress& d, TJpegRowKind kind, TJpegRowSink& sink);

// Adobe CMYK samples (stored inverted) to blue-green-red: c = 255 - C, k = 255 - K,
// red = 255 - (c + k) when c + k < 255, else 0; green and blue likewise from M and Y.
void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, int width);

}  // namespace brs
