// The nice value of one thread of this process, read from outside it by its task id.
#pragma once

#include <cerrno>
#include <sys/resource.h>
#include <sys/types.h>

namespace brs::test {

// -100 when it cannot be read.
inline int NiceOf(pid_t Tid)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(Tid));
    return errno == 0 ? nice : -100;
}

}  // namespace brs::test
