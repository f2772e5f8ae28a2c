// How much pixel memory of large pictures (the blocks AllocatePixelMemory maps on their own, 2 MiB and more)
// is in use, now and at most since the last reset; the freed blocks kept for reuse do not count there and are
// counted apart. For benchmarks and diagnostics that ask how many pictures an operation holds at once.
#pragma once

#include <cstddef>

namespace brs {

size_t PixelMemoryInUse();
size_t PixelMemoryPeak();
// Starts the peak over from the memory in use now.
void ResetPixelMemoryPeak();
// The freed blocks kept for the next pictures (resident, not in use), and giving them back to the system.
size_t PixelMemoryKept();
void ReleaseKeptPixelMemory();

}  // namespace brs
