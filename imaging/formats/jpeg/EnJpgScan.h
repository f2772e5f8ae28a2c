// The scan for a complete JPEG picture embedded in another file (the preview inside a RAW or Paint Shop Pro
// file): it finds the start and end bytes of a candidate, checks its length, decodes it and reports where
// it lies.
#pragma once

#include "imaging/core/EnDiGrph.h"

#include <QIODevice>
#include <cstdint>

namespace brs {

// Scans Stream for a JPEG picture (FF D8 FF up to the next FF D9, or up to the stream's end when there is
// none) whose length lies within [MinSize, MaxSize] (-1: 0 and 2,097,152 bytes), decodes it into Graphic
// (a scratch bitmap when none is given) and accepts it when MinPixels is 0 or width x height exceeds it.
// Forwards the scan starts at the stream's start and goes on right after a rejected candidate; backwards
// it starts at the stream's end and goes on before a rejected candidate's start. True with StartPos and
// EndPos (the position after FF D9) of the accepted picture; false when no candidate is left. Never raises
// for bad data: a candidate that does not decode or whose size is over the read limits is skipped, and a
// read error ends the scan. When the result is false, Graphic is empty if a rejected candidate was decoded
// into it, else as it was. Touches only Stream and Graphic, so threads with streams and graphics of their
// own may scan at the same time.
bool FindJpegInStream(QIODevice& Stream, int64_t& StartPos, int64_t& EndPos, TDibGraphic* Graphic,
                      int64_t MinPixels, bool Backwards, int64_t MinSize, int64_t MaxSize);

}  // namespace brs
