// A count that moves on whenever an object that was given a handle is destroyed. A holder that resolved
// a handle once and finds the count unchanged knows its object still lives, without resolving the
// handle again (the script engine's member caches).
#pragma once

#include <atomic>
#include <cstdint>

namespace brs {

extern std::atomic<uint64_t> GHandleRetirements;

inline uint64_t HandleRetirements()
{
    return GHandleRetirements.load(std::memory_order_acquire);
}

}  // namespace brs
