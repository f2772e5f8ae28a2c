// Row-parallel loops of the image library: rows are handed out one at a time to the calling thread and
// to helpers from one shared pool of worker threads, progress is reported on the calling thread only,
// and the first error stops the loop and is raised again on the calling thread. Each row's result must
// not depend on the order of rows, so a parallel run gives the same result as a serial one.
//
// The pool is shared by every loop of the process and has one limit: however many threads run loops at
// once (a batch working on several images), at most ImagingThreadLimit() - 1 pool workers help them, so
// the threads at work are the callers plus that many. A child process made by fork starts with a pool of
// its own without workers and with the limit 1: its loops run on the calling thread.
#pragma once

#include <cstdint>
#include <functional>

namespace brs {

// The number of threads used when a caller asks for 0 (automatic): the processors this process may run on
// (its affinity mask, so a taskset is followed), whatever their number.
int DefaultImagingThreads();

// The most threads one loop uses and the size of the shared pool plus one (its caller); at start
// DefaultImagingThreads(). Values below 1 count as 1 (every loop serial). Lowering it lets surplus
// workers end once they are idle.
int ImagingThreadLimit();
void SetImagingThreadLimit(int Threads);

// The most threads ParallelRows (Count, CostPerRow, MaxThreads) works with (fewer when the pool has none
// free): for a caller that cuts its work into pieces of its own.
int ParallelThreads(int Count, int64_t CostPerRow, int MaxThreads);

// Runs Body (row) for every row 0 .. Count - 1 on up to MaxThreads threads, the calling thread being one
// of them and the others from the shared pool. MaxThreads 0 means automatic: DefaultImagingThreads(), and
// serial when Count x CostPerRow (roughly the pixels touched) is too small to pay for threads. MaxThreads
// 1 is always serial; no loop uses more than ImagingThreadLimit() threads.
// After each row that the calling thread finishes, Progress (rows done so far) runs on the calling
// thread; an exception from Progress or from any Body stops the loop and passes to the caller.
void ParallelRows(int Count, int64_t CostPerRow, int MaxThreads, const std::function<void(int)>& Body,
                  const std::function<void(int)>& Progress = {});

}  // namespace brs
