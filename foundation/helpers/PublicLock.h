// The helper unit's re-entrant lock: taken around the settings store and the shared helper routines
// that keep state, from any thread.
#pragma once

#ifndef BRS_INSIDE_FOUNDATION
#error "a header private to the foundation library: include its public headers instead"
#endif

#include <mutex>

namespace brs {

inline std::recursive_mutex& PublicLock()
{
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace brs
