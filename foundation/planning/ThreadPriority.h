// The priorities the program gives its own threads (the values of TThreadPriority, ThreadTimer.h).
#pragma once

namespace brs {

// Gives the calling thread the idle priority (tpIdle): the lowest of the normal time-sharing priorities, nice 19
// for this thread alone (the rest of the process keeps its own). Unlike the scheduler's idle class, a thread at
// this priority still gets its turn on a machine kept busy by others. A thread that cannot be lowered keeps its
// priority; that is logged at debug level and otherwise ignored.
void LowerCurrentThreadToIdle();

}  // namespace brs
