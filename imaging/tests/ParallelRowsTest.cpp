// The row-parallel loop: every row once, progress on the calling thread, errors stop the loop.
#include "imaging/core/EnParallel.h"

#include "foundation/base/SysUtils.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brs;

TEST(ParallelRows, RunsEveryRowOnceAndReportsProgressOnTheCallingThread)
{
    for (int threads : {0, 1, 3, 8, 50}) {
        std::vector<std::atomic<int>> runs(1000);
        std::vector<int> progress;
        const auto caller = std::this_thread::get_id();
        ParallelRows(
            1000, 1000, threads, [&](int row) { runs[row]++; },
            [&](int done) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                progress.push_back(done);
            });
        for (auto& r : runs)
            ASSERT_EQ(r.load(), 1) << threads << " threads";
        ASSERT_FALSE(progress.empty());
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_LT(progress[i - 1], progress[i]);
        EXPECT_EQ(progress.back(), 1000);
    }
}

TEST(ParallelRows, AnErrorInARowOrInTheProgressStopsTheLoopAndReachesTheCaller)
{
    // Rows take a while, so the loop would run long without the stop.
    auto slowRow = [] { std::this_thread::sleep_for(std::chrono::microseconds(50)); };
    std::atomic<int> ran{0};
    EXPECT_THROW(ParallelRows(20000, 1000, 4,
                              [&](int row) {
                                  slowRow();
                                  ran++;
                                  if (row == 10)
                                      throw EConvertError(QStringLiteral("bad row"));
                              }),
                 EConvertError);
    EXPECT_LT(ran.load(), 10000);

    ran = 0;
    EXPECT_THROW(ParallelRows(
                     20000, 1000, 4,
                     [&](int) {
                         slowRow();
                         ran++;
                     },
                     [](int done) {
                         if (done >= 5)
                             throw EAbort(QStringLiteral("cancelled"));
                     }),
                 EAbort);
    EXPECT_LT(ran.load(), 10000);
}

TEST(ParallelRows, NothingToDo)
{
    bool called = false;
    ParallelRows(0, 10, 4, [&](int) { called = true; }, [&](int) { called = true; });
    EXPECT_FALSE(called);
}

// Sets the shared pool's limit for one scope.
struct TThreadLimitScope {
    explicit TThreadLimitScope(int threads) : Old(ImagingThreadLimit()) { SetImagingThreadLimit(threads); }
    ~TThreadLimitScope() { SetImagingThreadLimit(Old); }
    int Old;
};

TEST(ParallelRows, LoopsOfSeveralCallersShareOnePoolUnderTheGlobalLimit)
{
    TThreadLimitScope limit(3);
    EXPECT_EQ(ImagingThreadLimit(), 3);
    std::mutex lock;
    std::set<std::thread::id> seen;
    std::set<std::thread::id> callers;
    std::vector<std::thread> batch;
    for (int image = 0; image < 6; ++image)
        batch.emplace_back([&] {
            {
                std::lock_guard guard(lock);
                callers.insert(std::this_thread::get_id());
            }
            ParallelRows(200, 100000, 8, [&](int) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::lock_guard guard(lock);
                seen.insert(std::this_thread::get_id());
            });
        });
    for (auto& t : batch)
        t.join();
    size_t helpers = 0;
    for (const auto& id : seen)
        helpers += callers.count(id) == 0;
    // Six callers asking for eight threads each get at most two pool workers between them.
    EXPECT_LE(helpers, 2u);
}

TEST(ParallelRows, ALimitOfOneRunsEveryRowOnTheCallingThread)
{
    TThreadLimitScope limit(1);
    const auto caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    ParallelRows(500, 100000, 8, [&](int) { elsewhere += std::this_thread::get_id() != caller; });
    EXPECT_EQ(elsewhere.load(), 0);
}

// A program started from the calling thread (as the peer-tool tests and the shell's external tools do) leaves
// the hand-offs between that thread and the pool's workers as they were: plain writes of the rows are seen by
// the caller once the loop returns, and the pool's own bookkeeping stays ordered. Under ThreadSanitizer this
// also checks that starting a program leaves its view of the calling thread intact.
TEST(ParallelRows, ResultsReachTheCallerAfterAProgramWasStarted)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
    ASSERT_FALSE(program.isEmpty()) << "the true command (coreutils) is not installed";
    for (int run = 0; run < 3; ++run) {
        QProcess process;
        process.start(program, {});
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0);

        std::vector<int> rows(4000, -1);
        int total = 0;
        std::mutex lock;
        ParallelRows(int(rows.size()), 100000, 4, [&](int row) {
            rows[row] = row * 3;
            std::lock_guard guard(lock);
            total += 1;
        });
        EXPECT_EQ(total, int(rows.size()));
        for (int row = 0; row < int(rows.size()); ++row)
            ASSERT_EQ(rows[row], row * 3) << row;
    }
}

// A child made by fork while the pool's workers are busy (and take its lock all the time) has a pool of its
// own: no worker of the parent is waited for or handed work, and its loops run on its one thread.
TEST(ParallelRows, AForkedChildRunsItsLoopsOnItsOwnThreadWhateverThePoolWasDoing)
{
    const int limit = ImagingThreadLimit();
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop)
            ParallelRows(64, 100000, 8, [](int) { std::this_thread::sleep_for(std::chrono::microseconds(20)); });
    });
    int failed = 0;
    for (int i = 0; i < 40; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(30);  // a child stuck on a lock of the parent's workers fails instead of hanging
            std::atomic<int> rows{0}, elsewhere{0};
            const auto caller = std::this_thread::get_id();
            ParallelRows(1000, 100000, 8, [&](int) {
                rows++;
                elsewhere += std::this_thread::get_id() != caller;
            });
            ::_exit(rows == 1000 && elsewhere == 0 && ImagingThreadLimit() == 1 ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    stop = true;
    busy.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(ImagingThreadLimit(), limit) << "the parent's pool is as it was";
}

// The automatic thread count follows the processors the caller may run on, however many there are: the
// whole mask, and masks of one and of two processors set on a thread of its own.
TEST(ParallelRows, AutomaticThreadsFollowTheProcessorsTheCallerMayRunOn)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    const int available = CPU_COUNT(&all);
    EXPECT_EQ(DefaultImagingThreads(), available);
    {
        TThreadLimitScope limit(available);
        EXPECT_EQ(ParallelThreads(100000, 100000, 0), available) << "no cap below the machine's processors";
    }

    std::vector<int> present;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) present.push_back(cpu);
    for (size_t wanted : {size_t(1), size_t(2)}) {
        if (present.size() < wanted) continue;
        int seen = -1;
        std::thread probe([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t k = 0; k < wanted; ++k) CPU_SET(present[k], &some);
            if (pthread_setaffinity_np(pthread_self(), sizeof(some), &some) == 0) seen = DefaultImagingThreads();
        });
        probe.join();
        EXPECT_EQ(seen, int(wanted)) << "a mask of " << wanted << " processor(s)";
    }
}
