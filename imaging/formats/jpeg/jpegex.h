// The second JPEG class: a graphic that keeps the compressed file and decodes it only when asked, with
// CMYK and YCCK files decoded to correct colours and the lossless transforms (flip, transpose, rotate)
// done on the stored DCT coefficients, never on decoded pixels.
#pragma once

#include "imaging/core/EnDiGrph.h"
#include "imaging/core/Graphics.h"

#include <QByteArray>
#include <QRect>
#include <cstdint>
#include <memory>

namespace brs {

// The lossless transforms, numbered as the transformation codes of the IJG tools.
enum TJpegTransformCode : uint8_t {
    jxFlipHorizontal = 1,
    jxFlipVertical = 2,
    jxTranspose = 3,
    jxTransverse = 4,
    jxRotate90 = 5,
    jxRotate180 = 6,
    jxRotate270 = 7,
};

// Applies a lossless transform to a complete JPEG file and returns the new file. Partial edge iMCUs
// that the transform would move to the opposite edge are trimmed; every COM and APPn segment is copied
// in the source's order (a JFIF or Adobe segment the output writes itself is not repeated); when the
// first segment is EXIF no JFIF header is written and the EXIF pixel dimensions are set to the new size.
// The output is sequential with standard Huffman tables; quantisation and sampling are the source's.
// Raises EJpegCodecError (or the stream's error) on failure; the source is never changed. DataEnded (when
// given) tells whether the source's data ended before its end-of-image marker (the missing blocks are
// then written as empty).
QByteArray JpegTransformLossless(const QByteArray& jpeg, TJpegTransformCode code, bool* DataEnded = nullptr);

// Rewrites the pixel-dimension tags 40962 and 40963 of the EXIF sub-directory of an APP1 EXIF segment's
// data (beginning "Exif" and two zero bytes) in place, as one LONG each. Returns whether both were found.
// Every offset is checked against the segment; damaged data is left as it is.
bool JpegUpdateExifDimensions(uint8_t* data, size_t length, uint32_t width, uint32_t height);

// Codec failures of TJPEGImage: "JPEG error #%d" with the codec's message number.
class EJPEG : public EImageFormatError { using EImageFormatError::EImageFormatError; };
// An operation a graphic does not allow (changing the size of a JPEG image).
class EInvalidGraphicOperation : public Exception { using Exception::Exception; };

BRS_ENUM(TProgressStage, psStarting, psRunning, psEnding)
// Progress of decoding, encoding and transforming: the stage, the percentage, whether the band R of
// the picture (rows decoded since the last report) is worth redrawing now, and a message.
using TProgressEvent = TEvent<void(TPersistent* Sender, TProgressStage Stage, uint8_t PercentDone,
                                   bool RedrawNow, const QRect& R, const QString& Msg)>;

// The compressed file and what its header says; shared by TJPEGImage objects assigned from each other.
struct TJPEGData {
    std::shared_ptr<const QByteArray> Data;  // the complete file, SOI to EOI; null when there is none
    int Height = 0;
    int Width = 0;
    bool Gray = false;  // the file is grayscale
    bool CMYK = false;  // four components decoded as CMYK (CMYK and YCCK files)
};

// A graphic holding a JPEG file in memory, decoded to a bitmap only when drawn or converted, so that it
// can be loaded, transformed losslessly and saved without re-encoding. Grey files decode to a 256-level
// grey bitmap, colour and CMYK/YCCK files to a true-colour bitmap.
class TJPEGImage : public TGraphic {
    BRS_CLASS(TJPEGImage, TGraphic)
public:
    // Encoding quality of EncodeBitmap.
    static constexpr int CompressionQuality = 90;

    TJPEGImage();
    ~TJPEGImage() override;

    // Reads the rest of the stream as the JPEG file.
    void LoadFromStream(QIODevice& Stream) override;
    // Writes the JPEG file (encoding the bitmap first when there is no file).
    void SaveToStream(QIODevice& Stream) override;
    // Form streaming: a 4-byte little-endian byte count, then that many bytes of JPEG data.
    void ReadData(QIODevice& Stream);
    void WriteData(QIODevice& Stream);

    // From a TJPEGImage: shares its file and copies its decoded bitmap; from a TDibGraphic: a copy of it
    // as the bitmap (encoded when first needed); anything else: the inherited conversion error.
    void Assign(TPersistent* Source) override;
    void Draw(QPainter& Canvas, const QRect& Rect) override;
    // False unless Graphic is a TJPEGImage; files are compared by their bytes, images without files by
    // sharing the same data.
    bool Equals(const TGraphic* Graphic);

    // Both raise EInvalidGraphicOperation "Cannot change the size of a JPEG image".
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;

    // Takes Size bytes of the stream as the new file and reads its header (size, grey, CMYK, progressive).
    // A header that cannot be read raises EJPEG and leaves the file, bitmap and settings as they were.
    void ReadJpegStream(int64_t Size, QIODevice& Stream);
    void EnsureEncoded();
    // The decoded bitmap, decoded first when there is none. Owned by this image.
    TDibGraphic* DecodeBitmap();
    void EncodeBitmap();
    // Index 0 flip horizontal, 1 flip vertical, 2 transpose, 3 transverse, 4 rotate 90, 5 rotate 180,
    // 6 rotate 270 (clockwise). Nothing without a file. A file whose data ends early is refused with
    // EJPEG (its damage would be written as picture); any error leaves the file unchanged. The decoded
    // bitmap is dropped in every case.
    void TransformLossless(uint8_t Index);
    bool IsCmyk() const { return FData->CMYK; }
    bool IsGray() const { return FData->Gray; }
    // Set by every read to whether the file has more than one scan; EncodeBitmap follows it.
    bool ProgressiveEncoding() const { return FProgressiveEncoding; }
    void SetProgressiveEncoding(bool Value) { FProgressiveEncoding = Value; }
    // The file's bytes (empty when there is none).
    QByteArray Data() const { return FData->Data ? *FData->Data : QByteArray(); }
    bool HasData() const { return FData->Data != nullptr; }

    TProgressEvent OnProgress;

protected:
    // A TDibGraphic destination receives a copy of the decoded bitmap.
    void AssignTo(TPersistent* Dest) override;
    bool GetEmpty() const override;
    int GetWidth() const override;
    int GetHeight() const override;

private:
    friend class TJPEGProgress;
    void Progress(TProgressStage Stage, uint8_t Percent, bool RedrawNow, const QRect& R);
    void NewData();

    std::shared_ptr<TJPEGData> FData;
    std::unique_ptr<TDibGraphic> FBitmap;
    bool FProgressiveEncoding = false;
};

}  // namespace brs
