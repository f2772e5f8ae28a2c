// The row-parallel loop: every row once, progress on the calling thread, errors stop the loop.
#include "imaging/core/EnParallel.h"

#include "foundation/base/SysUtils.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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
