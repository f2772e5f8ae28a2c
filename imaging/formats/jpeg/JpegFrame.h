// The frame header of a JPEG file read without decoding it: its size, its sampling and whether its scans are
// progressive, and whether a lossless turn of it keeps every pixel.
#pragma once

#include <QString>

namespace brs {

// The frame header (SOFn) of a JPEG file: its size, its largest sampling factors and whether its scans are
// progressive (their decode holds every coefficient of the picture, whatever size it is decoded at). Found
// stays false for a file that is no JPEG or whose frame header cannot be reached.
struct TJpegFrame {
    bool Found = false;
    bool Progressive = false;
    int Width = 0, Height = 0;
    int MaxH = 1, MaxV = 1;
};
TJpegFrame JpegFrameOf(const QString& FileName);

// Whether a JPEG file's sides are whole blocks of its largest sampling, so that a lossless turn or flip of
// the file keeps every pixel (it cuts a part block off the side it would move); false when its frame
// header is not found.
bool LosslessTurnKeepsEveryPixel(const QString& FileName);

}  // namespace brs
