// The optimized palette: at most 256 colours chosen to represent an image, from a 15-bit colour histogram
// with rare colours dropped and a greedy farthest-first choice among the rest.
#pragma once

#include "EnDiGrph.h"

namespace brs {

// Fills Palette (version 0x300, Count entries; Count above 256 is taken as 256) with colours chosen for
// Graphic. Entries beyond the colours found stay black but are counted. Progress goes to Event with Sender
// nil; LastPercent is updated in place. Runs in time linear in the pixel count.
void BuildOptimizedPalette(const TDibGraphic& Graphic, TMaxLogPalette& Palette, uint16_t Count, uint8_t& LastPercent,
                           const TVavuvuroProgressEvent& Event);

}  // namespace brs
