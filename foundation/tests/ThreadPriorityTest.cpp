// The idle thread priority, looked at from outside the lowered thread.
#include "foundation/planning/ThreadPriority.h"
#include "testing/ThreadNice.h"

#include <cerrno>
#include <future>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace brs {
namespace {

using test::NiceOf;

// The idle priority is the lowest of the normal time-sharing class, not the scheduler's idle class (which a busy
// machine never serves), and it goes to the calling thread alone.
TEST(IdleThreadPriority, IsNiceNineteenInTheNormalClassForTheCallingThreadAlone)
{
    const int ownNice = NiceOf(gettid());
    ASSERT_NE(ownNice, -100);
    std::promise<pid_t> lowered;
    std::promise<void> release;
    std::thread thread([&] {
        LowerCurrentThreadToIdle();
        lowered.set_value(gettid());
        release.get_future().wait();
    });
    const pid_t tid = lowered.get_future().get();
    EXPECT_EQ(sched_getscheduler(tid), SCHED_OTHER);
    EXPECT_EQ(NiceOf(tid), 19);
    EXPECT_EQ(NiceOf(gettid()), ownNice);
    release.set_value();
    thread.join();
}

}  // namespace
}  // namespace brs
