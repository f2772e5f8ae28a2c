// How much pixel memory of large pictures (the blocks AllocatePixelMemory maps on their own, 2 MiB and more)
// is in use, now and at most since the last reset; the freed blocks kept for reuse do not count there and are
// counted apart. For benchmarks and diagnostics that ask how many pictures an operation holds at once.
#pragma once

#include "foundation/system/MemoryAccount.h"

#include <cstddef>

namespace brs {

size_t PixelMemoryInUse();
size_t PixelMemoryPeak();
// Starts the peak over from the memory in use now.
void ResetPixelMemoryPeak();
// The freed blocks kept for the next pictures (resident, not in use), and giving them back to the system.
size_t PixelMemoryKept();
void ReleaseKeptPixelMemory();

// Lets the heap keep what the codecs free for the next picture. The JPEG library takes its coefficient
// arrays (tens of MB for a camera picture) from malloc; by default the heap hands such stretches back to
// the system when they are freed, so every picture faults all its pages in afresh, which costs more than
// the lossless rotation itself. Called once at start, before threads run; a program that handles one
// picture after another keeps up to 256 MB of freed heap for reuse.
void KeepFreedHeapForPictures();

// Every block AllocatePixelMemory hands out, small or large, is charged to the memory account of the thread
// that allocates it (TMemoryAccount, when there is one) until the block is freed, on whichever thread; a
// charge the account refuses makes AllocatePixelMemory answer nullptr, as when memory runs out.

}  // namespace brs
