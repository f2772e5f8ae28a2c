// Row-parallel loops of the image transforms: rows are handed out one at a time to a bounded set of
// worker threads, progress is reported on the calling thread only, and the first error stops the loop
// and is raised again on the calling thread. Each row's result must not depend on the order of rows.
#pragma once

#include <cstdint>
#include <functional>

namespace brs {

// The number of workers used when a caller asks for 0 (automatic): the machine's cores, at most 8.
int DefaultImagingThreads();

// Runs Body (row) for every row 0 .. Count - 1 on up to MaxThreads threads, the calling thread being one
// of them. MaxThreads 0 means automatic: DefaultImagingThreads(), and serial when Count x CostPerRow
// (roughly the pixels touched) is too small to pay for threads. MaxThreads 1 is always serial.
// After each row that the calling thread finishes, Progress (rows done so far) runs on the calling
// thread; an exception from Progress or from any Body stops the loop and passes to the caller.
void ParallelRows(int Count, int64_t CostPerRow, int MaxThreads, const std::function<void(int)>& Body,
                  const std::function<void(int)>& Progress = {});

}  // namespace brs
