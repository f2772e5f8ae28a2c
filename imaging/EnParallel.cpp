#include "EnParallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace brs {

namespace {
constexpr int CMaxWorkers = 8;
constexpr int64_t CMinParallelWork = 64 * 1024;  // below this many pixels, threads cost more than they save
}  // namespace

int DefaultImagingThreads()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, CMaxWorkers);
}

void ParallelRows(int Count, int64_t CostPerRow, int MaxThreads, const std::function<void(int)>& Body,
                  const std::function<void(int)>& Progress)
{
    if (Count <= 0)
        return;
    int threads = MaxThreads > 0 ? MaxThreads : DefaultImagingThreads();
    if (MaxThreads <= 0 && int64_t(Count) * std::max<int64_t>(CostPerRow, 1) < CMinParallelWork)
        threads = 1;
    threads = std::clamp(threads, 1, std::min(Count, CMaxWorkers));

    std::atomic<int> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex lock;  // guards failure and finished
    std::condition_variable changed;
    int finished = 0;  // workers that have ended
    auto fail = [&](std::exception_ptr e) {
        std::lock_guard<std::mutex> guard(lock);
        if (!failure)
            failure = e;
        stop = true;
    };
    int reported = 0;  // rows done at the last report (calling thread only)
    auto report = [&] {
        const int now = done;
        if (Progress && now > reported && !stop) {
            reported = now;
            Progress(now);
        }
    };
    // Takes rows until none is left; the calling thread reports progress after each of its rows.
    auto work = [&](bool caller) {
        try {
            for (;;) {
                if (stop)
                    return;
                const int row = next.fetch_add(1);
                if (row >= Count)
                    return;
                Body(row);
                done.fetch_add(1);
                if (caller)
                    report();
                else
                    changed.notify_one();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    };
    auto worker = [&] {
        work(false);
        std::lock_guard<std::mutex> guard(lock);
        ++finished;
        changed.notify_one();
    };

    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (int i = 1; i < threads; ++i) {
        try {
            workers.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // the system has no more threads to give: the ones started do the work
        }
    }
    work(true);
    // No rows left for the calling thread: it goes on reporting the workers' rows until they end.
    {
        std::unique_lock<std::mutex> guard(lock);
        while (finished < int(workers.size())) {
            changed.wait_for(guard, std::chrono::milliseconds(50));
            guard.unlock();
            try {
                report();
            } catch (...) {
                fail(std::current_exception());
            }
            guard.lock();
        }
    }
    try {
        report();
    } catch (...) {
        fail(std::current_exception());
    }
    for (auto& t : workers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace brs
