#include "ThreadPriority.h"

#include "foundation/base/SysUtils.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace brs {

void LowerCurrentThreadToIdle()
{
    // The lowest nice value there is. On Linux a nice value set for a task id belongs to that thread only.
    constexpr int IdleNice = 19;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), IdleNice) != 0) {
        const int error = errno;
        qCDebug(lcFoundation) << "the thread keeps its priority, error" << error;
    }
}

}  // namespace brs
