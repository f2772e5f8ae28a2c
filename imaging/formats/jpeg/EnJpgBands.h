// Colour JPEG pictures rebuilt from their coefficients in bands on several threads. The codec's own pixel
// pass (inverse DCT, chroma upsampling, colour conversion) runs on one thread after its Huffman decoding;
// here only the Huffman decoding stays serial, and the pixels come out exactly as the codec gives them: the
// accurate integer inverse DCT, the codec's "fancy" (triangle) chroma upsampling with its rounding, its
// edge rows, and its fixed-point YCbCr to RGB conversion.
#pragma once

#include "imaging/formats/EnCLib.h"

#include <cstdint>
#include <functional>

namespace brs {

// Whether the picture whose header D has read (nothing started yet) is one this route rebuilds: 8-bit
// sequential YCbCr with chroma at full size, half width, or half width and height, decoded at full scale
// with the codec's default pixel pass, and large enough to share among Threads (0: automatic) threads.
bool JpegBandsFit(TJpegDecompress& D, int Threads = 0);

// Reads the coefficients of D (after JpegBandsFit) and writes the picture's rows, blue-green-red, into
// RowOf (y) for every y of the picture, on up to Threads threads; Progress (rows done) runs on this thread.
// The codec object is finished by the caller.
void JpegReadBgrInBands(TJpegDecompress& D, const std::function<uint8_t*(int)>& RowOf, int Threads = 0,
                        const std::function<void(int)>& Progress = {});

}  // namespace brs
