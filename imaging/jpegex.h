// The second JPEG class: a graphic that keeps the compressed file and decodes it only when asked, with
// CMYK and YCCK files decoded to correct colours and the lossless transforms (flip, transpose, rotate)
// done on the stored DCT coefficients, never on decoded pixels.
#pragma once

#include <QByteArray>
#include <cstdint>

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
// Raises EJpegCodecError (or the stream's error) on failure; the source is never changed.
QByteArray JpegTransformLossless(const QByteArray& jpeg, TJpegTransformCode code);

// Rewrites the pixel-dimension tags 40962 and 40963 of the EXIF sub-directory of an APP1 EXIF segment's
// data (beginning "Exif" and two zero bytes) in place, as one LONG each. Returns whether both were found.
// Every offset is checked against the segment; damaged data is left as it is.
bool JpegUpdateExifDimensions(uint8_t* data, size_t length, uint32_t width, uint32_t height);

}  // namespace brs
